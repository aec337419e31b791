/*
 * Checks that the codes of land use and soil grids occur in their control file tables, then
 * replaces them by table positions, which count from 1. Each check builds a map from code to
 * position, stops the run at an unknown code in a basin cell, and only then rewrites the grid in
 * place. The grid holds positions afterwards, so a second run on it would take positions for
 * codes. The multilayer check also resolves the layer codes of its entries against the land use
 * table.
 */
#include "setup/code_checks.h"

#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "setup/code_positions.h"

namespace codecheck {

namespace {

constexpr const char* kRule = "-----------------------------------------------------------------------";

// Stops at the first basin cell whose code the table does not hold.
void CheckBasinCells(std::ostream& messages, const CheckedGrid& in, const CodePositionMap& positions, const char* what,
                     const char* notPresent, int code) {
  // The search covers the basin rows only and yields the row and column of the first unknown code,
  // or nothing when all are known.
  const auto unknown =
      FindUnknownCode(*in.grid, *in.zones, in.nodata, BasinRows(in.rowExtents, in.nrows, in.ncols), positions);
  if (!unknown) return;
  std::ostringstream message;
  message << "\n\n"
          << kRule << "\n"
          << what << (*in.grid)[unknown->first][unknown->second] << " in grid " << in.fileName << " (" << in.label
          << notPresent << kRule << "\n\n";
  Fail(messages, message.str(), code);
}

// Prints the replacements in table order and replaces every code of the grid by
// its position.
template <typename Entry>
void ReplaceCodes(std::ostream& messages, const CheckedGrid& in, const std::vector<Entry>& table,
                  const CodePositionMap& positions, const char* heading) {
  messages << heading << in.fileName << "\n";
  // A code that equals its position needs no message. The replacement then runs over the whole
  // grid, not just the basin cells checked before.
  for (std::size_t p = 1; p < table.size(); ++p)
    if (table[p].code != static_cast<int>(p)) messages << table[p].code << " replaced by " << p << " ...\n";
  ReplaceCodesByPositions(*in.grid, in.nrows, in.ncols, positions);
}

}  // namespace

void CheckLanduseCodes(std::ostream& messages, const CheckedGrid& grid,
                       const std::vector<landuse_table_entry>& landuse) {
  const CodePositionMap positions = MapOfTable(landuse);
  messages << "1.: checking codes in land use grid\n";
  CheckBasinCells(messages, grid, positions, "land use ",
                  ")\nis not present in the land use table in the control file \n", 31);
  ReplaceCodes(messages, grid, landuse, positions, "2.:replacing codes in land use grid ");
}

void CheckMultilayerCodes(std::ostream& messages, const CheckedGrid& grid,
                          std::vector<multilayer_landuse_entry>& multilayer,
                          const std::vector<landuse_table_entry>& landuse) {
  const CodePositionMap positions = MapOfTable(multilayer);
  messages << "1.: checking codes in land use grid\n";
  CheckBasinCells(messages, grid, positions, "land use ",
                  "\nis not present in the multilayer-landuse-table in the control file \n", 311);
  ReplaceCodes(messages, grid, multilayer, positions, "2.:replacing codes in land use grid ");

  // The grid codes refer to the multilayer table, but the layers within an entry refer to the
  // plain land use table, so a second map is needed.
  const CodePositionMap landusePositions = MapOfTable(landuse);
  for (std::size_t k = 1; k < multilayer.size(); ++k) {
    const multilayer_landuse_entry& entry = multilayer[k];
    for (int j = 1; j <= entry.layer_count; ++j) {
      const int layerCode = entry.layer_codes_read[static_cast<std::size_t>(j)];
      std::ostringstream message;
      // Values at or below the grid's nodata value mark an empty layer. With nodata -9999, the
      // layers 5, -9999 pass, while -9999, 5 stop the run because the first layer must be a real
      // code.
      if (layerCode <= grid.nodata) {
        if (j > 1) continue;  // an empty layer below the first
        message << "\n\n"
                << kRule << "\nError: the first Layer code of each MultiLayer-Landuse Entry \n"
                << "must be a valid entry (not 9999 or larger):\nHere, line " << k << " contains " << layerCode
                << " as first layer code.\n"
                << kRule << "\n\n";
        Fail(messages, message.str(), 311);
      }
      // Find gives 0 for a missing code, which cannot be mistaken for a position because those
      // start at 1.
      if (landusePositions.Find(layerCode) == 0) {
        message << "\n\n"
                << kRule << "\nError: not all layer codes from landuse " << entry.code
                << " from MultiLayer_Landuse-Table\nare present in the landuse-table in the control file: Here, code "
                << layerCode << " is missing.\n"
                << kRule << "\n\n";
        Fail(messages, message.str(), 311);
      }
    }
  }
  // The codes as read are compared, so no layer code is replaced twice.
  for (std::size_t p = 1; p < landuse.size(); ++p) {
    // With code 2 at position 1 and code 1 at position 2, a layer read as 2 becomes 1 in the first
    // pass. The second pass looks for 1 in layer_codes_read, still finds 2 there and leaves the
    // layer alone.
    const int code = landuse[p].code;
    // Skipping these relies on Landuse_Layers already holding the code as read.
    if (code == static_cast<int>(p)) continue;
    for (std::size_t k = 1; k < multilayer.size(); ++k) {
      multilayer_landuse_entry& entry = multilayer[k];
      for (int j = 1; j <= entry.layer_count; ++j) {
        if (entry.layer_codes_read[static_cast<std::size_t>(j)] != code) continue;
        entry.Landuse_Layers[static_cast<std::size_t>(j)] = static_cast<int>(p);
        messages << "Code replacement in MultiLayer-Landuse " << k << ": changed Layer-Code #" << j << " from " << code
                 << " to " << p << "\n";
      }
    }
  }
}

void CheckSoilCodes(std::ostream& messages, const CheckedGrid& grid, const std::vector<soil_table_entry>& soil) {
  const CodePositionMap positions = MapOfTable(soil);
  messages << "1.: checking soil type codes\n";
  // The check must come before the replacement, since afterwards the original code could no longer
  // be named in the message.
  CheckBasinCells(messages, grid, positions, "soil type ", ")\nis not present in the control file \n", 32);
  ReplaceCodes(messages, grid, soil, positions, "2.:replacing soil type codes ");
}

}  // namespace codecheck
