/*
 * Allocates zero-filled grids and buffers and turns a failed request into a message and a model
 * error. Grid sizes are widened to 64 bits and checked against the row limit and the address space
 * before the allocation is tried. Messages go through two virtual methods, so a derived class can
 * choose the stream and the name shown.
 */
#include "framework/memory_handling.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <new>
#include <stdexcept>

#include "framework/ModelError.h"

namespace {
// Longest row (bytes, plus the allocator's bookkeeping) that a matrix may have.
constexpr std::int64_t kMaxRowBytes = 2147480000;
constexpr std::int64_t kRowOverhead = 24;

// True when rows x columns x cell bytes fits the address space (computed without wrap-around).
bool Addressable(std::int64_t rows, std::int64_t columns, std::int64_t cellBytes) {
  // Negative counts would become huge when cast to unsigned, so callers reject them before they
  // call this.
  const unsigned __int128 total = static_cast<unsigned __int128>(rows) * static_cast<unsigned __int128>(columns) *
                                  static_cast<unsigned __int128>(cellBytes);
  return total <= static_cast<unsigned __int128>(PTRDIFF_MAX);
}
}  // namespace

template <typename T>
Matrix<T> memory_handling::Allocate(int nrh, int nch, const char* tooLongMessage) {
  // One more than the highest index, because index 0 exists too. Widening comes before the
  // addition, so the largest int does not overflow.
  const std::int64_t rows = static_cast<std::int64_t>(nrh) + 1;
  const std::int64_t cols = static_cast<std::int64_t>(nch) + 1;
  const std::int64_t rowBytes = static_cast<std::int64_t>(sizeof(T)) * cols;
  // For floats, 536869994 columns are the most that pass: 4 bytes each plus 24 is exactly the
  // limit.
  if (rowBytes + kRowOverhead > kMaxRowBytes) Fail(MemoryMessages(), tooLongMessage, 1);
  if (rows <= 0 || cols <= 0) Fail(MemoryMessages(), "memory allocation error 1 in matrix()\n", 1);
  if (!Addressable(rows, cols, sizeof(T))) Fail(MemoryMessages(), "memory allocation error 2 in matrix()\n", 1);
  // Both handlers are empty on purpose: either exception falls through to the common error below.
  try {
    return Matrix<T>(nrh, nch);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  Fail(MemoryMessages(), "memory allocation error 2 in matrix()\n", 1);
}

FloatGrid memory_handling::matrix(int, int nrh, int, int nch) {
  return Allocate<float>(nrh, nch, "too long matrix rows\n");
}

DoubleGrid memory_handling::DoubleMatrix(int, int nrh, int, int nch) {
  return Allocate<double>(nrh, nch, "too long grid rows\n");
}

void memory_handling::FreeMatrix(FloatGrid& grid) { grid.Release(); }

void memory_handling::FreeDoubleMatrix(DoubleGrid& grid) { grid.Release(); }

Grid3D memory_handling::Matrix3D(int, int nrh, int, int nch, int nl) {
  // Here the row limit applies to the layers of one cell: nl = 3 gives 4 * (3 + 1) = 16 bytes.
  const std::int64_t cellBytes = static_cast<std::int64_t>(sizeof(float)) * (static_cast<std::int64_t>(nl) + 1);
  if (cellBytes + kRowOverhead > kMaxRowBytes) Fail(MemoryMessages(), "too long matrix rows\n", 1);
  if (nrh < 0 || nch < 0 || nl < 0) Fail(MemoryMessages(), "memory allocation error (1) in 3_d_matrix()\n", 1);
  if (!Addressable(static_cast<std::int64_t>(nrh) + 1, static_cast<std::int64_t>(nch) + 1, cellBytes))
    Fail(MemoryMessages(), "memory allocation error 2 in matrix()\n", 1);
  try {
    return Grid3D(nrh, nch, nl);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  Fail(MemoryMessages(), "memory allocation error 2 in matrix()\n", 1);
}

void memory_handling::FreeMatrix3D(Grid3D& grid) { grid.Release(); }

std::vector<char> memory_handling::AllocBuffer(std::size_t bytes, int code) {
  try {
    return std::vector<char>(bytes);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  MemoryError(code);
}

void memory_handling::MemoryError(int code) {
  MemoryMessages() << "Speicherbelegungsfehler in " << MemoryOwnerName() << " (" << code << "\n";
  // Flushed before the throw, so the text is out even if the error ends the program.
  MemoryMessages().flush();
  throw ModelError(code);
}

double memory_handling::CeilLog2(double x) {
  double count = 0;
  // Halves until x is at most 1: 5 goes to 2.5, 1.25 and 0.625, so the result is 3, and 8 also
  // gives 3.
  while (x > 1) {
    x *= 0.5;
    count += 1;
  }
  return count;
}

std::ostream& memory_handling::MemoryMessages() { return std::cout; }

std::string_view memory_handling::MemoryOwnerName() const { return {}; }
