/*
 * Writes through stdio to a temporary file that Commit renames over the target; a pending one is
 * removed by Open, the destructor or a failed Commit.
 */
#include "framework/replaced_file.h"

#include <cstdio>

ReplacedFile::~ReplacedFile() { Discard(); }

bool ReplacedFile::Open(const std::string& name) {
  Discard();
  name_ = name;
  temporary_ = name + ".tmp";
  file_ = std::fopen(temporary_.c_str(), "w");
  return file_ != nullptr;
}

bool ReplacedFile::Commit() {
  if (!file_) return false;
  // fflush pushes out buffered text so that a full disk shows up here, and ferror catches an
  // earlier failed write. fclose follows in either case, and the rename is tried just when both
  // succeeded.
  const bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed || std::rename(temporary_.c_str(), name_.c_str()) != 0) {
    std::remove(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  return true;
}

void ReplacedFile::Discard() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  std::remove(temporary_.c_str());
  temporary_.clear();
}

bool ReplacedFile::ReadWhole(const std::string& name, std::string& text) {
  text.clear();
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) return false;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}
