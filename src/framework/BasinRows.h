#pragma once
// The one way to walk the basin: the rows 1..nrows of the model grid, each with its
// first and last basin column, so that a step reads
//
//   for (const BasinRow row : Basin()) {
//     const float* in = input[row.row];
//     for (int c = row.first; c <= row.last; ++c) ...
//   }
//
// Columns are clamped to 1..ncols; a row without basin cells has first > last.
// Without row extents every row is walked whole.

#include <cstddef>
#include <vector>

#include "framework/ZoneRecord.h"

struct BasinRow {
  int row = 0;
  int first = 1;
  int last = 0;
};

class BasinRows {
 public:
  BasinRows(const std::vector<RowExtent>* extents, int nrows, int ncols)
      : extents_(extents), nrows_(nrows), ncols_(ncols) {}

  // The columns of row r.
  BasinRow At(int r) const {
    if (!extents_ || extents_->size() <= static_cast<std::size_t>(r)) return {r, 1, ncols_};
    const RowExtent& extent = (*extents_)[static_cast<std::size_t>(r)];
    const int last = extent.last < ncols_ ? extent.last : ncols_;
    if (last <= 0) return {r, 1, 0};
    const int first = extent.first < 1 ? 1 : (extent.first > last + 1 ? last + 1 : extent.first);
    return {r, first, last};
  }

  class iterator {
   public:
    iterator(const BasinRows* rows, int r) : rows_(rows), r_(r) {}
    BasinRow operator*() const { return rows_->At(r_); }
    iterator& operator++() {
      ++r_;
      return *this;
    }
    bool operator!=(const iterator& other) const { return r_ != other.r_; }

   private:
    const BasinRows* rows_;
    int r_;
  };
  iterator begin() const { return iterator(this, 1); }
  iterator end() const { return iterator(this, nrows_ + 1); }
  int RowCount() const { return nrows_; }

 private:
  const std::vector<RowExtent>* extents_;
  int nrows_;
  int ncols_;
};
