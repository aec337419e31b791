#pragma once
// Reading the two grid formats, shared by every grid reader: the ESRI ASCII raster
// (six keyword and value lines, then the rows) and the binary raster (twelve
// little-endian 32-bit floats: ncols, nrows, xllcorner, yllcorner, cellsize, nodata,
// then statistics or a layer count; then the rows as floats, top row first).

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace gridformat {

inline constexpr long kHeaderBytes = 48;

using Header = std::array<float, 12>;

// True when the open file begins, after blanks, with "ncol" in any letter case: an
// ASCII raster as GIS tools write it. The file is back at its start afterwards.
bool IsAscii(std::FILE* file);

// What the header check looks at besides the header itself.
struct SizeCheck {
  // Binary: values per cell of the rows the file must hold exactly (0: not checked).
  double binaryValuesPerCell = 1;
  // ASCII: the file must hold text enough for ncols x nrows values after the header.
  bool asciiValues = false;
};

// Reads the header into `header` and checks that it describes a grid: ncols and
// nrows whole numbers from 1 to 2^31 - 1, a positive cell size, finite corner and
// nodata, and a file of the size the header announces. An ASCII header may give
// "xllcenter" and "yllcenter": they become the corner, half a cell away. On failure
// returns false with the cause in words (empty when the header itself is cut short).
bool ReadHeader(std::FILE* file, bool ascii, const SizeCheck& size, Header& header, std::string& cause);

// Reads the rows of a grid one after the other from the open file, whose header has
// been read. ASCII values are taken from large blocks of the file and read as
// fscanf's "%f" reads them (the same floats, the same values refused); the common
// forms (digits with a sign, a point and an exponent) go through std::from_chars, the
// rest through sscanf. The reader owns its block for the whole grid: nothing is
// allocated per value or per row.
class RowReader {
 public:
  RowReader(std::FILE* file, bool ascii);

  // Reads the ncols values of the next row into values[1..ncols]. Returns 0 when all
  // of them were read and are finite numbers, else the column of the first value
  // missing (notFinite false) or not finite (notFinite true).
  int Read(int ncols, float* values, bool& notFinite);

 private:
  // The next value as fscanf "%f" reads it; false where fscanf would fail.
  bool NextValue(float& value);
  // Moves the unread bytes to the front and appends the next block; false at the end
  // of the file.
  bool Refill();

  std::FILE* file_;
  bool ascii_;
  std::vector<char> block_;
  std::size_t begin_ = 0;  // first unread byte of block_
  std::size_t end_ = 0;    // one past the last byte read into block_
  bool atEnd_ = false;     // the file has nothing more to give
  std::string token_;      // the odd value handed to sscanf
};

// Size of the open file in bytes (-1 when unknown); the read position is kept.
double FileSize(std::FILE* file);

}  // namespace gridformat
