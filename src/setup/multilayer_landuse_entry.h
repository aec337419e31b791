#pragma once
// One stack of vegetation layers of "[multilayer_landuse]": the code that stands
// in the land-use grid and the land uses (land-use table codes) of its layers,
// first layer first.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

class modelobject;

class multilayer_landuse_entry {
 public:
  // Fills the entry from its block "code name Landuse_Layers = c1, c2, ...; ... }".
  // Stops with code 110 when the code or the layer list cannot be read.
  void ReadBlock(std::ostream& messages, const std::string& text);

  std::string name;  // at most 199 characters
  int code = 0;      // the code in the land-use grid; preset to the entry's position; entry 0: the count
  int layer_count = 1;
  std::vector<int> Landuse_Layers;    // [0] = layer count, [1..] land-use codes, later table positions
  std::vector<int> layer_codes_read;  // the codes as read, for the code checks and their messages
  int code_read = 0;
  double k_extinct = 0.3;   // used by the Penman-Monteith method
  double LAI_scale = 10.0;  // used by the Penman-Monteith method
};

namespace setuptables {

// Reads the optional "[multilayer_landuse]" from the reader's open control file;
// nothing when the section is absent. Element 0 of a table is entry 0, whose code
// holds the entry count n; elements 1..n are the stacks in the order of the
// section, so a table position of the land-use grid indexes the vector directly.
// Every entry has the same layer count (code 111 otherwise).
std::optional<std::vector<multilayer_landuse_entry>> ReadMultilayerLanduse(modelobject& reader, int formatVariant);

// The vegetation layers of a cell: the layer count of the stacks (the same for all,
// at least 1), 1 without a table.
inline int VegetationLayerCount(const std::vector<multilayer_landuse_entry>* table) {
  return table && table->size() > 1 ? (*table)[1].layer_count : 1;
}

}  // namespace setuptables
