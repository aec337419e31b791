#include "framework/grid_format.h"

#include <sys/types.h>

#include <bit>
#include <cctype>
#include <charconv>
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

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// The white space of the C locale.
bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A whole word of the decimal form with at most 19 significant digits, whose digits
// make a whole number up to 2^24 and whose point and exponent scale it by a power of
// ten from 10^-10 to 10^10. Both are exact floats, so the one float operation that
// scales gives the correctly rounded value, the same as fscanf's. This is the form of
// nearly every value of a grid, and the quickest to read.
bool ParseShort(const char* first, const char* last, float& value) {
  static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const char* p = first;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::uint64_t mantissa = 0;
  int digits = 0;    // significant digits taken into the mantissa
  int exponent = 0;  // power of ten that scales the mantissa
  auto take = [&](char digit) {
    if (digits == 19) return false;
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(digit - '0');
    if (mantissa != 0) ++digits;
    return true;
  };
  const char* integer = p;
  while (p != last && *p >= '0' && *p <= '9')
    if (!take(*p++)) return false;
  bool anyDigit = p != integer;
  if (p != last && *p == '.') {
    const char* fraction = ++p;
    while (p != last && *p >= '0' && *p <= '9') {
      if (!take(*p++)) return false;
      --exponent;
    }
    anyDigit = anyDigit || p != fraction;
  }
  if (!anyDigit) return false;
  if (p != last && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negativeExponent = false;
    if (p != last && (*p == '-' || *p == '+')) negativeExponent = *p++ == '-';
    const char* exponentDigits = p;
    int e = 0;
    while (p != last && *p >= '0' && *p <= '9') {
      // A long exponent could cancel a long fraction only if read whole: fscanf's
      // own reading decides.
      if (e >= 1000) return false;
      e = e * 10 + (*p - '0');
      ++p;
    }
    if (p == exponentDigits) return false;  // "1e": fscanf's own reading decides
    exponent += negativeExponent ? -e : e;
  }
  if (p != last || mantissa > (std::uint64_t{1} << 24)) return false;
  if (exponent < -10 || exponent > 10) {
    if (mantissa != 0) return false;
    exponent = 0;  // zero stays zero at any scale
  }
  const float whole = static_cast<float>(mantissa);
  const float scaled = exponent < 0 ? whole / kPowers[-exponent] : whole * kPowers[exponent];
  value = negative ? -scaled : scaled;
  return true;
}

// A whole word of the decimal form: an optional sign ('+' or '-'), digits with an
// optional point, an optional exponent, the value within the float range. There
// std::from_chars and fscanf give the same float: both round correctly to nearest.
// False for every other word, and where from_chars reports a value out of range.
bool ParseSimple(const char* first, const char* last, float& value) {
  const char* digits = first;
  if (*first == '+')
    digits = ++first;  // from_chars takes no '+'
  else if (*first == '-')
    ++digits;
  if (digits == last || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return false;
  float parsed = 0;
  const auto result = std::from_chars(first, last, parsed, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != last) return false;
  value = parsed;
  return true;
}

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

RowReader::RowReader(std::FILE* file, bool ascii) : file_(file), ascii_(ascii) {
  if (ascii_) block_.resize(kBlockBytes);
}

int RowReader::Read(int ncols, float* values, bool& notFinite) {
  notFinite = false;
  if (ascii_) {
    for (int c = 1; c <= ncols; ++c)
      if (!NextValue(values[c])) return c;
  } else {
    const std::size_t got = ReadFloats(file_, values + 1, static_cast<std::size_t>(ncols));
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

bool RowReader::Refill() {
  if (atEnd_) return false;
  if (begin_ > 0) {
    std::memmove(block_.data(), block_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // A word longer than the block (never seen in a grid, but legal) makes it grow.
  if (end_ == block_.size()) block_.resize(2 * block_.size());
  const std::size_t got = std::fread(block_.data() + end_, 1, block_.size() - end_, file_);
  end_ += got;
  if (got == 0) atEnd_ = true;
  return got > 0;
}

bool RowReader::NextValue(float& value) {
  // White space as fscanf skips it before a number.
  for (;;) {
    while (begin_ < end_ && IsBlank(block_[begin_])) ++begin_;
    if (begin_ < end_) break;
    if (!Refill()) return false;
  }
  // The word: up to the next white space or the end of the file.
  std::size_t end = begin_;
  for (;;) {
    while (end < end_ && !IsBlank(block_[end])) ++end;
    if (end < end_ || atEnd_) break;
    const std::size_t offset = end - begin_;
    const bool more = Refill();  // moves the word to the front of the block
    end = begin_ + offset;
    if (!more) break;
  }
  const char* first = block_.data() + begin_;
  const char* last = block_.data() + end;
  if (ParseShort(first, last, value) || ParseSimple(first, last, value)) {
    begin_ = end;
    return true;
  }
  // Anything else (hexadecimal, nan, inf, values beyond the float range, a word with
  // a number at its front only) as sscanf reads it: the same conversion as fscanf's,
  // and %n tells where the next value begins.
  token_.assign(first, last);
  int used = 0;
  if (std::sscanf(token_.c_str(), "%f%n", &value, &used) != 1) return false;
  begin_ += static_cast<std::size_t>(used);
  return true;
}

}  // namespace gridformat
