#pragma once
// A C stdio file that is closed explicitly by its user (closing can fail and has
// its own error code); the destructor only releases a file left open by an error.

#include <cstdio>
#include <string>

class CFile {
 public:
  CFile() = default;
  ~CFile() {
    if (file_) std::fclose(file_);
  }
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  CFile(CFile&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
  CFile& operator=(CFile&& other) noexcept {
    if (this != &other) {
      if (file_) std::fclose(file_);
      file_ = other.file_;
      other.file_ = nullptr;
    }
    return *this;
  }

  bool Open(const std::string& name, const char* mode) {
    if (file_) std::fclose(file_);
    file_ = std::fopen(name.c_str(), mode);
    return file_ != nullptr;
  }
  // Returns false when closing fails (the file is gone either way).
  bool Close() {
    if (!file_) return true;
    const int result = std::fclose(file_);
    file_ = nullptr;
    return result == 0;
  }
  std::FILE* get() const { return file_; }
  bool isOpen() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
};
