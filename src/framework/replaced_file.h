#pragma once
// A text file written under a temporary name and put in place of the file of its
// name by one rename, so that a reader never finds it half written: a run that
// stops while writing leaves the earlier file as it was.
//
//   ReplacedFile file;
//   if (!file.Open(name)) ...;          // "<name>.tmp", created anew
//   std::fprintf(file.get(), ...);
//   if (!file.Commit()) ...;            // everything written, closed and renamed
//
// Without Commit the temporary file is removed and the file of the name stays.

#include <cstdio>
#include <string>

class ReplacedFile {
 public:
  ReplacedFile() = default;
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Creates the temporary file; false when it cannot be created.
  bool Open(const std::string& name);
  // Closes the temporary file and renames it to the name; false when a write, the
  // close or the rename failed (the temporary file is then removed).
  bool Commit();
  std::FILE* get() const { return file_; }
  const std::string& TemporaryName() const { return temporary_; }

  // Everything the file of this name holds, or false when it cannot be read.
  static bool ReadWhole(const std::string& name, std::string& text);

 private:
  void Discard();

  std::FILE* file_ = nullptr;
  std::string name_;
  std::string temporary_;
};
