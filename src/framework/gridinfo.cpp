#include "framework/gridinfo.h"

GridTable::GridTable() : records_(kRecords) {
  // Record 0 is never used; it keeps the layer count and step count 0.
  records_[0].layers = 0;
  records_[0].stepCount = 0.0;
}

int GridTable::FindFree() const {
  for (int i = kFirst; i <= kLast; ++i)
    if (!records_[static_cast<std::size_t>(i)].label) return i;
  return kNoFreeRecord;
}
