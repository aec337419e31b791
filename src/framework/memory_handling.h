#pragma once
// Zero-filled matrices indexed from 1 (row 0 and column 0 exist and stay zero),
// layered grids and buffers, and the memory error that ends a run.

#include <algorithm>
#include <cstddef>
#include <iosfwd>
#include <string_view>
#include <utility>
#include <vector>

// A matrix of rows 0..maxRow and columns 0..maxCol in one contiguous block; m[r][c].
template <typename T>
class Matrix {
 public:
  Matrix() = default;
  Matrix(int maxRow, int maxCol)
      : cells_((static_cast<std::size_t>(maxRow) + 1) * (static_cast<std::size_t>(maxCol) + 1)),
        maxRow_(maxRow),
        maxCol_(maxCol),
        stride_(static_cast<std::size_t>(maxCol) + 1) {}

  T* operator[](int row) noexcept { return cells_.data() + static_cast<std::size_t>(row) * stride_; }
  const T* operator[](int row) const noexcept { return cells_.data() + static_cast<std::size_t>(row) * stride_; }

  bool empty() const noexcept { return cells_.empty(); }
  int maxRow() const noexcept { return maxRow_; }
  int maxCol() const noexcept { return maxCol_; }
  T* data() noexcept { return cells_.data(); }
  const T* data() const noexcept { return cells_.data(); }
  std::size_t size() const noexcept { return cells_.size(); }
  void Fill(T value) { std::fill(cells_.begin(), cells_.end(), value); }
  void Release() {
    std::vector<T>().swap(cells_);
    maxRow_ = maxCol_ = -1;
    stride_ = 0;
  }

 private:
  std::vector<T> cells_;
  int maxRow_ = -1;
  int maxCol_ = -1;
  std::size_t stride_ = 0;
};

using FloatGrid = Matrix<float>;
using DoubleGrid = Matrix<double>;

// A layered grid: for every row 0..maxRow and column 0..maxCol the values of layers 0..layers.
class Grid3D {
 public:
  Grid3D() = default;
  Grid3D(int maxRow, int maxCol, int layers)
      : cells_((static_cast<std::size_t>(maxRow) + 1) * (static_cast<std::size_t>(maxCol) + 1) *
               (static_cast<std::size_t>(layers) + 1)),
        maxRow_(maxRow),
        maxCol_(maxCol),
        layers_(layers) {}

  // The layer values 0..layers of one cell.
  float* operator()(int row, int col) noexcept { return cells_.data() + Offset(row, col); }
  const float* operator()(int row, int col) const noexcept { return cells_.data() + Offset(row, col); }

  bool empty() const noexcept { return cells_.empty(); }
  int maxRow() const noexcept { return maxRow_; }
  int maxCol() const noexcept { return maxCol_; }
  int layers() const noexcept { return layers_; }
  void Release() {
    std::vector<float>().swap(cells_);
    maxRow_ = maxCol_ = layers_ = -1;
  }

 private:
  std::size_t Offset(int row, int col) const noexcept {
    return (static_cast<std::size_t>(row) * (static_cast<std::size_t>(maxCol_) + 1) + static_cast<std::size_t>(col)) *
           (static_cast<std::size_t>(layers_) + 1);
  }
  std::vector<float> cells_;
  int maxRow_ = -1;
  int maxCol_ = -1;
  int layers_ = -1;
};

class memory_handling {
 public:
  virtual ~memory_handling() = default;

  // Layered grid [0..nrh][0..nch][0..nl]; the lower bounds are ignored.
  Grid3D Matrix3D(int nrl, int nrh, int ncl, int nch, int nl);
  void FreeMatrix3D(Grid3D& grid);
  DoubleGrid DoubleMatrix(int nrl, int nrh, int ncl, int nch);
  void FreeDoubleMatrix(DoubleGrid& grid);
  // Float matrix [0..nrh][0..nch], zero-filled; the lower bounds are ignored.
  FloatGrid matrix(int nrl, int nrh, int ncl, int nch);
  void FreeMatrix(FloatGrid& grid);
  std::vector<char> AllocBuffer(std::size_t bytes, int code);
  [[noreturn]] void MemoryError(int code);
  // Smallest h with 2^h >= x (0 for x <= 1).
  static double CeilLog2(double x);

 protected:
  // Where allocation messages go, and the name that the memory error names.
  virtual std::ostream& MemoryMessages();
  virtual std::string_view MemoryOwnerName() const;

 private:
  template <typename T>
  Matrix<T> Allocate(int nrh, int nch, const char* tooLongMessage);
};
