// Grid files of modelobject: the binary raster (read and written, also layered) and
// the ASCII raster (read only), the measures check against the model grid, the
// filling of nodata holes, and the running statistics stamped into written headers.

#include <sys/types.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <system_error>
#include <type_traits>
#include <vector>

#include "framework/ModelError.h"
#include "framework/grid_format.h"
#include "framework/modelobject.h"
#include "framework/platform.h"

namespace {

constexpr int kOpenAttempts = 6;
constexpr int kRetryMilliseconds = 200;
constexpr int kFillRings = 10;
constexpr long kHeaderBytes = 48;
constexpr float kNoStatistic = -9999.0f;

constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

// The shortest text that reads back as the same float: map coordinates such as
// 5479000 and 5479001 stay apart (a six-digit print shows both as 5.479e+06).
std::string Exact(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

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
  if constexpr (!kLittleEndianHost) SwapBytes(values, got);
  return got;
}

// Writes n floats in one block; scratch holds the swapped copy on big-endian hosts.
bool WriteFloats(std::FILE* file, const float* values, std::size_t n, std::vector<float>& scratch) {
  if constexpr (!kLittleEndianHost) {
    scratch.assign(values, values + n);
    SwapBytes(scratch.data(), n);
    values = scratch.data();
  }
  return std::fwrite(values, sizeof(float), n, file) == n;
}

// Rows of a written grid gather in a block of this size before they reach the file:
// a few large writes per grid instead of one or more per row, from a buffer small
// enough to stay in the cache.
constexpr std::size_t kWriteBlockBytes = std::size_t{256} << 10;

// The write block of this thread, kept from grid to grid. Only one grid file at a
// time uses it: the stream is closed before its write returns.
char* WriteBlock() {
  thread_local std::vector<char> block(kWriteBlockBytes);
  return block.data();
}

// The float copy of a row of a double grid, kept from grid to grid (it only grows).
float* ConvertedRow(std::size_t columns) {
  thread_local std::vector<float> row;
  if (row.size() < columns + 1) row.resize(columns + 1);
  return row.data();
}

// Opens file for writing from its start, as "wb" does. An existing regular file is
// written over in place (cut first to the given length when it is longer):
// emptying it would drop its cached pages, and some file systems then force every
// rewrite of a file out to the disk at once.
bool OpenForRewrite(CFile& out, const std::string& file, std::uintmax_t bytes) {
  std::error_code error;
  if (std::filesystem::is_regular_file(file, error) && out.Open(file, "r+b")) {
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && size > bytes) std::filesystem::resize_file(file, bytes, error);
    if (!error) return true;
    out.Close();
  }
  return out.Open(file, "wb");
}

// Bytes of a binary raster of the model grid with the given values per cell.
std::uintmax_t ModelGridBytes(const GridGeometry& g, std::uintmax_t valuesPerCell) {
  return kHeaderBytes + 4 * static_cast<std::uintmax_t>(g.nrows) * static_cast<std::uintmax_t>(g.ncols) * valuesPerCell;
}

// Bytes of the rows of a binary raster with the header's size and values per cell.
double RowBytes(const std::array<float, 12>& header, double valuesPerCell) {
  return 4.0 * std::floor(header[0]) * std::floor(header[1]) * valuesPerCell;
}

// The header of a grid written on the model grid: its measures, the statistics
// zero (filled in later), the last value given.
std::array<float, 12> ModelGridHeader(const GridGeometry& g, float last) {
  return {static_cast<float>(g.ncols),
          static_cast<float>(g.nrows),
          g.xllcorner,
          g.yllcorner,
          g.cellsize,
          g.nodata,
          0,
          0,
          0,
          0,
          0,
          last};
}

// Names in the measures block are cut to their last 35 characters.
std::string Last35(const std::string& name) { return name.size() > 35 ? name.substr(name.size() - 35) : name; }

}  // namespace

const FloatGrid& modelobject::ZoneGrid() {
  if (!gridTable_ || !(*gridTable_)[1].data) MissingGridError("[zone_grid]");
  return *(*gridTable_)[1].data;
}

// ---------------------------------------------------------------------------
// Reading

void modelobject::CheckMeasures(const std::string& file, CFile& in, bool exact) {
  const std::array<float, 12>& h = gridHeader_;
  const bool sizeFits = geometry_.ncols == std::floor(h[0]) && geometry_.nrows == std::floor(h[1]);
  const bool fits = exact ? sizeFits && h[2] == geometry_.xllcorner && h[3] == geometry_.yllcorner &&
                                h[4] == geometry_.cellsize && h[5] == geometry_.nodata
                          : sizeFits && std::floor(geometry_.xllcorner) == h[2] &&
                                std::floor(geometry_.yllcorner) == h[3] && h[4] == geometry_.cellsize &&
                                h[5] <= geometry_.nodata;
  if (fits) return;
  const std::string zoneFile = gridTable_ ? (*gridTable_)[1].fileName : std::string();
  std::ostringstream text;
  text << file << " has not the specified grid measures (in " << moduleName_ << (exact ? ")\n" : ")!\n")
       << Last35(zoneFile) << " " << Last35(file) << "\n"
       << geometry_.ncols << " " << Exact(h[0]) << "\n"
       << geometry_.nrows << " " << Exact(h[1]) << "\n"
       << Exact(geometry_.xllcorner) << " " << Exact(h[2]) << "\n"
       << Exact(geometry_.yllcorner) << " " << Exact(h[3]) << "\n"
       << Exact(geometry_.cellsize) << " " << Exact(h[4]) << "\n"
       << Exact(geometry_.nodata) << " " << Exact(h[5]) << "\n";
  if (!in.Close()) {
    text << (exact ? "erro closing grid grid " : "error closing grid ") << file << "\n";
    Fail(*messages_, text.str(), 23);
  }
  Fail(*messages_, text.str(), 24);
}

void modelobject::ReadGrid(const std::string& file, FloatGrid& grid, int fillCode, bool allocate, bool verbose) {
  platform::InterruptsIgnored quiet;
  CFile in;
  for (int attempt = 1; !in.Open(file, "rb"); ++attempt) {
    if (attempt >= kOpenAttempts) Fail(*messages_, "still error opening " + file + " - no retry.\n", 21);
    *messages_ << "error opening " << file << ". Will try again in 200ms... (retriesleft = " << kOpenAttempts - attempt
               << ")\n"
               << std::flush;
    platform::SleepMilliseconds(kRetryMilliseconds);
  }
  std::FILE* f = in.get();
  const bool ascii = gridformat::IsAscii(f);
  if (verbose) *messages_ << "reading " << file << " for " << moduleName_ << "...\n";

  // Header: six keyword/value pairs (only their order counts) or twelve floats.
  std::string cause;
  if (!gridformat::ReadHeader(f, ascii, gridformat::SizeCheck{}, gridHeader_, cause))
    Fail(*messages_, "error reading " + file + (ascii ? " \n" : "\n") + (cause.empty() ? "" : cause + "\n"), 22);
  const float fileNodata = gridHeader_[5];
  gridHeader_[2] = std::floor(gridHeader_[2]);
  gridHeader_[3] = std::floor(gridHeader_[3]);
  CheckMeasures(file, in, false);

  if (allocate) {
    grid = matrix(1, geometry_.nrows, 1, geometry_.ncols);
  } else if (grid.maxRow() < geometry_.nrows || grid.maxCol() < geometry_.ncols) {
    Fail(*messages_, "error reading grid " + file + " no memory allocated (pointer given to function is NULL)", 22);
  }

  gridformat::RowReader rows(f, ascii);
  for (int r = 1; r <= geometry_.nrows; ++r) {
    bool notFinite = false;
    const int column = rows.Read(geometry_.ncols, grid[r], notFinite);
    if (column == 0) continue;
    std::ostringstream text;
    if (notFinite)
      text << "error reading grid " << file << ": the value in row " << r << ", column " << column << " ("
           << grid[r][column] << ") is not a finite number\n";
    else if (ascii)
      text << "error reading grid " << file << " in ASCII-Format in row " << r << ", col " << column << "\n";
    else
      text << "error reading grid " << file << "\n";
    Fail(*messages_, text.str(), 22);
  }
  if (!in.Close()) Fail(*messages_, "error closing grid " + file + "\n", 23);
  if (fillCode == 1) FillHoles(file, grid, fileNodata, verbose);
}

void modelobject::FillHoles(const std::string& file, FloatGrid& grid, float fileNodata, bool verbose) {
  if (verbose) *messages_ << "... " << file << " checking nodata values and replace\n";
  const FloatGrid& zone = ZoneGrid();
  CFile log;
  if (!log.Open("modell.log", "a")) Fail(*messages_, "error opening log file modell.log\n", 61);

  for (int r = 1; r <= geometry_.nrows; ++r)
    for (int c = 1; c <= geometry_.ncols; ++c)
      if (grid[r][c] == fileNodata) grid[r][c] = geometry_.nodata;
  // Holes are filled in the copy from values of the grid, so a filled hole never
  // feeds another one; outside the basin the copy holds nodata.
  FloatGrid copy = matrix(1, geometry_.nrows, 1, geometry_.ncols);
  for (int r = 1; r <= geometry_.nrows; ++r)
    for (int c = 1; c <= geometry_.ncols; ++c)
      copy[r][c] = zone[r][c] == geometry_.nodata ? geometry_.nodata : grid[r][c];

  // Ring k covers rows r - k .. r + k; its row r - k + t covers columns c - t .. c + t.
  auto search = [&](int r, int c, float& found) {
    for (int k = 1; k <= kFillRings; ++k) {
      for (int t = 0; t <= 2 * k; ++t) {
        const int row = r - k + t;
        if (row < 1 || row > geometry_.nrows) continue;
        for (int col = std::max(c - t, 1); col <= std::min(c + t, geometry_.ncols); ++col) {
          if (grid[row][col] != geometry_.nodata) {
            found = grid[row][col];
            return true;
          }
        }
      }
    }
    return false;
  };

  long holes = 0;
  for (int r = 1; r <= geometry_.nrows; ++r) {
    for (int c = 1; c <= geometry_.ncols; ++c) {
      if (zone[r][c] == geometry_.nodata || grid[r][c] != geometry_.nodata) continue;
      ++holes;
      float value = geometry_.nodata;
      if (!search(r, c, value)) {
        std::fprintf(log.get(), "In %s is a too big hole at x/y = %d/%d\n!\n", file.c_str(), c, r);
        log.Close();
        std::ostringstream text;
        text << "In " << file << " is a too big hole at x/y = " << c << "/" << r << "\n!\n";
        Fail(*messages_, text.str(), 25);
      }
      copy[r][c] = value;
      std::fprintf(log.get(), "y: %d x: %d  in %s %f replaced by %f!\n", r, c, file.c_str(),
                   static_cast<double>(grid[r][c]), static_cast<double>(value));
    }
  }
  if (holes > 0) {
    std::fprintf(log.get(), "in %s: %ld nodata values replaced!\n\n", file.c_str(), holes);
    for (int r = 1; r <= geometry_.nrows; ++r) std::copy(copy[r] + 1, copy[r] + geometry_.ncols + 1, grid[r] + 1);
  }
  log.Close();
}

int modelobject::Read3DGrid(const std::string& file, Grid3D& grid) {
  platform::InterruptsIgnored quiet;
  CFile in;
  if (!in.Open(file, "rb")) Fail(*messages_, "error opening " + file, 26);
  std::FILE* f = in.get();
  *messages_ << "reading " << file << " for " << moduleName_ << "...\n";
  const std::string headerError = "error reading from " + file;
  std::string cause;
  if (!gridformat::ReadHeader(f, false, gridformat::SizeCheck{0, false}, gridHeader_, cause))
    Fail(*messages_, headerError + (cause.empty() ? "" : "\n" + cause + "\n"), 22);
  // The layer count must be a whole number that the file size confirms.
  const float layerValue = gridHeader_[11];
  if (!(layerValue >= 0) || layerValue >= 2147483648.0f || layerValue != std::floor(layerValue) ||
      gridformat::FileSize(f) != kHeaderBytes + RowBytes(gridHeader_, static_cast<double>(layerValue) + 1))
    Fail(*messages_, headerError, 22);
  const int layers = static_cast<int>(layerValue);
  CheckMeasures(file, in, true);

  grid = Matrix3D(1, geometry_.nrows, 1, geometry_.ncols, layers);
  const std::size_t perCell = static_cast<std::size_t>(layers) + 1;
  const std::size_t perRow = static_cast<std::size_t>(geometry_.ncols) * perCell;
  for (int r = 1; r <= geometry_.nrows; ++r) {
    float* values = grid(r, 1);
    const std::size_t got = ReadFloats(f, values, perRow);
    if (got != perRow) {
      std::ostringstream text;
      text << "error reading grid " << file << "at row " << r << ", column " << 1 + got / perCell << "\n";
      Fail(*messages_, text.str(), 22);
    }
    for (std::size_t k = 0; k < perRow; ++k) {
      if (std::isfinite(values[k])) continue;
      std::ostringstream text;
      text << "error reading grid " << file << ": the value in row " << r << ", column " << 1 + k / perCell
           << ", layer " << k % perCell << " (" << values[k] << ") is not a finite number\n";
      Fail(*messages_, text.str(), 22);
    }
  }
  if (!in.Close()) Fail(*messages_, "error closing grid " + file, 23);
  return layers;
}

// ---------------------------------------------------------------------------
// Writing

template <typename T>
void modelobject::WriteGridRows(const std::string& file, Matrix<T>& grid, bool lineEnds) {
  platform::InterruptsIgnored quiet;
  if (grid.maxRow() < geometry_.nrows || grid.maxCol() < geometry_.ncols) WriteError(file, 18);
  CFile out;
  if (!OpenForRewrite(out, file, ModelGridBytes(geometry_, 1)))
    Fail(*messages_, "error opening " + file + (lineEnds ? "\n" : ""), 26);
  std::setvbuf(out.get(), WriteBlock(), _IOFBF, kWriteBlockBytes);
  // A grid that cannot be written whole does not stay behind with a header that
  // claims it.
  try {
    WriteOpenGridRows(file, out, grid, lineEnds);
  } catch (...) {
    RemoveUnfinished(file, out);
    throw;
  }
}

template <typename T>
void modelobject::WriteOpenGridRows(const std::string& file, CFile& out, Matrix<T>& grid, bool lineEnds) {
  std::FILE* f = out.get();
  gridHeader_ = ModelGridHeader(geometry_, 0);
  std::vector<float> scratch;
  if (!WriteFloats(f, gridHeader_.data(), 12, scratch)) WriteError(file, 18);

  // Cells outside the row extents become nodata; those inside are counted,
  // weighted by their relative area when the object has "RelCellArea".
  InitGridStats(geometry_.nodata);
  RunningGridStats stats = gridStats_;
  const std::size_t columns = static_cast<std::size_t>(geometry_.ncols);
  float* converted = std::is_same_v<T, float> ? nullptr : ConvertedRow(columns);
  for (const BasinRow extent : Basin()) {
    const int r = extent.row;
    T* row = grid[r];
    std::fill(row + 1, row + extent.first, static_cast<T>(geometry_.nodata));
    std::fill(row + extent.last + 1, row + geometry_.ncols + 1, static_cast<T>(geometry_.nodata));
    const float* values;
    if constexpr (std::is_same_v<T, float>) {
      values = row;
    } else {
      for (int c = 1; c <= geometry_.ncols; ++c) converted[c] = static_cast<float>(row[c]);
      values = converted;
    }
    if (relCellArea_) {
      const float* weights = (*relCellArea_)[r];
      for (int c = extent.first; c <= extent.last; ++c) stats.Add(values[c], weights[c]);
    } else {
      for (int c = extent.first; c <= extent.last; ++c) stats.Add(values[c], 1.0);
    }
    if (!WriteFloats(f, values + 1, columns, scratch)) WriteError(file, 18);
  }
  gridStats_ = stats;

  const GridStats s = GetGridStats();
  gridHeader_[6] = s.count;
  gridHeader_[7] = s.minimum;
  gridHeader_[8] = s.maximum;
  gridHeader_[9] = s.sum;
  gridHeader_[10] = s.mean;
  gridHeader_[11] = s.standardDeviation;
  if (std::fseek(f, 24, SEEK_SET) != 0 || !WriteFloats(f, gridHeader_.data() + 6, 6, scratch)) WriteError(file, 18);
  if (!out.Close()) Fail(*messages_, "error closing " + file + (lineEnds ? "\n" : ""), 27);
}

void modelobject::WriteGrid(const std::string& file, FloatGrid& grid) { WriteGridRows(file, grid, true); }

void modelobject::WriteDoubleGrid(const std::string& file, DoubleGrid& grid) { WriteGridRows(file, grid, false); }

void modelobject::Write3DGrid(const std::string& file, const Grid3D& grid, int layers) {
  platform::InterruptsIgnored quiet;
  if (layers < 0 || layers > grid.layers() || grid.maxRow() < geometry_.nrows || grid.maxCol() < geometry_.ncols)
    WriteError(file, 18);
  CFile out;
  if (!OpenForRewrite(out, file, ModelGridBytes(geometry_, static_cast<std::uintmax_t>(layers) + 1)))
    Fail(*messages_, "error opening " + file, 26);
  try {
    WriteOpen3DGrid(file, out, grid, layers);
  } catch (...) {
    RemoveUnfinished(file, out);
    throw;
  }
}

void modelobject::RemoveUnfinished(const std::string& file, CFile& out) {
  out.Close();
  // Only a file of its own is removed, never a device or anything else the name
  // may stand for.
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return;
  std::filesystem::remove(file, error);
  *messages_ << file << " is removed: it could not be written whole\n" << std::flush;
}

void modelobject::WriteOpen3DGrid(const std::string& file, CFile& out, const Grid3D& grid, int layers) {
  std::FILE* f = out.get();
  gridHeader_ = ModelGridHeader(geometry_, static_cast<float>(layers));
  std::vector<float> scratch;
  if (!WriteFloats(f, gridHeader_.data(), 12, scratch)) WriteError(file, 18);
  const std::size_t perCell = static_cast<std::size_t>(layers) + 1;
  const std::size_t perRow = static_cast<std::size_t>(geometry_.ncols) * perCell;
  std::vector<float> row(layers == grid.layers() ? 0 : perRow);
  for (int r = 1; r <= geometry_.nrows; ++r) {
    const float* values = grid(r, 1);
    if (!row.empty()) {  // fewer layers than the grid holds: gather them
      for (int c = 1; c <= geometry_.ncols; ++c)
        std::copy_n(grid(r, c), perCell, row.begin() + static_cast<std::ptrdiff_t>((c - 1) * perCell));
      values = row.data();
    }
    if (!WriteFloats(f, values, perRow, scratch)) WriteError(file, 18);
  }
  if (!out.Close()) Fail(*messages_, "error closing " + file, 27);
}

// ---------------------------------------------------------------------------
// Statistics

void modelobject::InitGridStats(double nodataValue) {
  gridStats_ = RunningGridStats{};
  gridStats_.nodata = nodataValue;
}

GridStats modelobject::GetGridStats() const {
  GridStats s;
  s.count = static_cast<float>(gridStats_.count);
  s.minimum = static_cast<float>(gridStats_.minimum);
  s.maximum = static_cast<float>(gridStats_.maximum);
  s.sum = static_cast<float>(gridStats_.sum);
  s.mean = gridStats_.count > 0 ? s.sum / s.count : kNoStatistic;
  if (gridStats_.count > 2) {
    const float variance = (static_cast<float>(gridStats_.sumSquares) - s.sum * s.sum / s.count) / (s.count - 1.0f);
    // Rounding can push the variance of nearly equal values below 0.
    s.standardDeviation = variance > 0 ? std::sqrt(variance) : 0.0f;
  } else {
    s.standardDeviation = kNoStatistic;
  }
  return s;
}
