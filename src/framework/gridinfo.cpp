/*
 * Keeps the shared grid records, the storage the table owns for them, and the output names a
 * record derives from its file name. Storage is made on first request and lives on the heap, so a
 * record can hold a plain pointer to it until it is released.
 */
#include "framework/gridinfo.h"

#include <algorithm>

GridTable::GridTable() : records_(kRecords), owned_(kRecords), owned3d_(kRecords) {
  // Record 0 is never used; it keeps the layer count and step count 0.
  records_[0].layers = 0;
  records_[0].stepCount = 0.0;
}

int GridTable::FindFree() const {
  // Taking the lowest free number refills gaps first, which matters because the label search in
  // modelobject stops at the first free record.
  for (int i = kFirst; i <= kLast; ++i)
    if (!records_[static_cast<std::size_t>(i)].label) return i;
  return kNoFreeRecord;
}

FloatGrid& GridTable::OwnedGrid(int index) {
  auto& slot = owned_.at(static_cast<std::size_t>(index));
  if (!slot) slot = std::make_unique<FloatGrid>();
  return *slot;
}

Grid3D& GridTable::OwnedGrid3D(int index) {
  auto& slot = owned3d_.at(static_cast<std::size_t>(index));
  if (!slot) slot = std::make_unique<Grid3D>();
  return *slot;
}

void GridTable::ReleaseOwned(int index) { owned_.at(static_cast<std::size_t>(index)).reset(); }

void GridTable::ReleaseOwned3D(int index) { owned3d_.at(static_cast<std::size_t>(index)).reset(); }

void gridinfo::BuildOutputNames() {
  // Both separators count: the backslash of names written for other hosts and '/'.
  const std::size_t separator = fileName.find_last_of("\\/");
  const std::size_t baseStart = separator == std::string::npos ? 0 : separator + 1;
  const std::string directory = fileName.substr(0, baseStart);
  std::string base = fileName.substr(baseStart);
  // The added '.' guarantees that the search below finds one. "out/precip.v2.grd" gives directory
  // "out/", stem length 6, outputStem "out/precip" and outputStem3d "out/prec".
  if (base.empty() || base.front() == '.' || base.find('.') == std::string::npos) base += '.';
  const std::size_t stemLength = base.find('.');
  outputStem = directory + base.substr(0, stemLength);
  outputStem3d = directory + base.substr(0, std::min<std::size_t>(stemLength, 4));
  runAggregateName = outputStem + (tens == 5 ? ".mit" : ".sum");
  minimumOutputName = outputStem + ".min";
  maximumOutputName = outputStem + ".max";
}
