#include "framework/grid_format.h"

#include <sys/types.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

namespace gridformat {

namespace {

constexpr float kCountLimit = 2147483648.0f;

void SwapBytes(float* values, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, values + i, sizeof bits);
    bits = __builtin_bswap32(bits);
    std::memcpy(values + i, &bits, sizeof bits);
  }
}

// Files hold little-endian floats on every host. Returns the number of floats read.
std::size_t ReadFloats(std::FILE* file, float* values, std::size_t n) {
  const std::size_t got = std::fread(values, sizeof(float), n, file);
  if constexpr (std::endian::native != std::endian::little) SwapBytes(values, got);
  return got;
}

// The next word of the file (after white space); empty at the end of the file.
std::string NextWord(std::FILE* file) {
  int c = std::getc(file);
  while (c != EOF && std::isspace(c)) c = std::getc(file);
  std::string word;
  while (c != EOF && !std::isspace(c)) {
    word.push_back(static_cast<char>(c));
    c = std::getc(file);
  }
  if (c != EOF) std::ungetc(c, file);
  return word;
}

bool EqualsIgnoringCase(const std::string& word, const char* keyword) {
  const std::size_t n = std::strlen(keyword);
  if (word.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != keyword[i]) return false;
  return true;
}

// A count of the header: a whole number from 1 to 2^31 - 1.
bool ValidCount(float value) { return value >= 1 && value < kCountLimit && value == std::floor(value); }

std::string Number(float value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

double FileSize(std::FILE* file) {
  const off_t position = ::ftello(file);
  if (::fseeko(file, 0, SEEK_END) != 0) return -1;
  const off_t size = ::ftello(file);
  ::fseeko(file, position, SEEK_SET);
  return static_cast<double>(size);
}

bool IsAscii(std::FILE* file) {
  int c = std::getc(file);
  while (c != EOF && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) c = std::getc(file);
  bool ascii = true;
  for (int i = 0; i < 4 && ascii; ++i) {
    if (i > 0) c = std::getc(file);
    ascii = c != EOF && std::tolower(c) == "ncol"[i];
  }
  std::rewind(file);
  return ascii;
}

bool ReadHeader(std::FILE* file, bool ascii, const SizeCheck& size, Header& header, std::string& cause) {
  header.fill(0);
  cause.clear();
  bool xCenter = false;
  bool yCenter = false;
  if (ascii) {
    for (int i = 0; i < 6; ++i) {
      const std::string keyword = NextWord(file);
      if (keyword.empty() || std::fscanf(file, "%f", &header[static_cast<std::size_t>(i)]) != 1) return false;
      if (i == 2) xCenter = EqualsIgnoringCase(keyword, "xllcenter");
      if (i == 3) yCenter = EqualsIgnoringCase(keyword, "yllcenter");
    }
  } else if (ReadFloats(file, header.data(), 12) != 12) {
    return false;
  }
  if (!ValidCount(header[0])) {
    cause = "the number of columns (" + Number(header[0]) + ") is not a whole number from 1 to 2147483647";
    return false;
  }
  if (!ValidCount(header[1])) {
    cause = "the number of rows (" + Number(header[1]) + ") is not a whole number from 1 to 2147483647";
    return false;
  }
  if (!(header[4] > 0) || !std::isfinite(header[4])) {
    cause = "the cell size (" + Number(header[4]) + ") is not a positive number";
    return false;
  }
  if (!std::isfinite(header[2]) || !std::isfinite(header[3]) || !std::isfinite(header[5])) {
    cause = "the lower-left corner or the nodata value is not a finite number";
    return false;
  }
  if (xCenter) header[2] -= header[4] / 2;
  if (yCenter) header[3] -= header[4] / 2;

  const double cells = static_cast<double>(header[0]) * static_cast<double>(header[1]);
  if (!ascii && size.binaryValuesPerCell > 0) {
    const double expected = kHeaderBytes + 4.0 * cells * size.binaryValuesPerCell;
    const double actual = FileSize(file);
    if (actual != expected) {
      std::ostringstream text;
      text.precision(15);
      text << "the header announces " << header[0] << " columns and " << header[1] << " rows, which take " << expected
           << " bytes; the file holds " << actual << " bytes";
      cause = text.str();
      return false;
    }
  }
  if (ascii && size.asciiValues) {
    // Every value takes at least one character and one separator.
    const double rest = FileSize(file) - static_cast<double>(::ftello(file));
    if (rest < 2 * cells - 1) {
      std::ostringstream text;
      text.precision(15);
      text << "the header announces " << header[0] << " columns and " << header[1] << " rows, " << cells
           << " values, but the file holds only " << rest << " characters after it";
      cause = text.str();
      return false;
    }
  }
  return true;
}

int ReadRow(std::FILE* file, bool ascii, int ncols, float* values, bool& notFinite) {
  notFinite = false;
  if (ascii) {
    for (int c = 1; c <= ncols; ++c)
      if (std::fscanf(file, "%f", &values[c]) != 1) return c;
  } else {
    const std::size_t got = ReadFloats(file, values + 1, static_cast<std::size_t>(ncols));
    if (got != static_cast<std::size_t>(ncols)) return static_cast<int>(got) + 1;
  }
  for (int c = 1; c <= ncols; ++c) {
    if (!std::isfinite(values[c])) {
      notFinite = true;
      return c;
    }
  }
  return 0;
}

}  // namespace gridformat
