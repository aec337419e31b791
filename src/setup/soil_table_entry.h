#pragma once
// One soil type of "[soil_table]": either one line (code, name and four scalar
// parameters) or a block of horizons, each of several layers, with van Genuchten
// parameters from which per-layer tables of water content and relative hydraulic
// conductivity over 30 fixed suction values are built.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "framework/memory_handling.h"

class modelobject;

class soil_table_entry {
 public:
  // Number of suction points of the hydraulic tables (elements 1..30).
  static constexpr int kSuctionPoints = 30;
  // The suction points psi[1..30]; element 0 is 0.
  static const double kSuction[kSuctionPoints + 1];

  // One-line entry: code (int), name (word), FCap, mSB, ksat, suction. An
  // unreadable value stops with code 30. Only model variant 1 exists.
  void ReadOldFormatLine(std::ostream& messages, const std::string& line, int modelVariant);
  // Block entry "code name method MultipleHorizons { key = values; ... }"; stops
  // with code 29 when it cannot be read, 110 for invalid grain-size fractions.
  void ReadMultipleHorizons(std::ostream& messages, std::string_view method, const std::string& text);
  // Water-content, conductivity and suction tables of one layer from its van
  // Genuchten / Mualem parameters.
  void BuildHydraulicTables(int layer);
  // Seven fractions after "GrainSizeDist"; the number of fractions read.
  int ReadGrainSizeDist(std::string_view text);
  // Reads the list of the last occurrence of the key (see the .cpp) and returns
  // the total layer count. With horizonCount 0 the list is "layers": it sets the
  // horizon count and the layers per horizon. Otherwise one value per horizon is
  // stored in every layer of that horizon.
  int ReadHorizonSeries(std::string_view text, std::string_view key, std::vector<double>* target, int& horizonCount);

  std::string name;              // at most 199 characters
  int code = 0;                  // the value in the grid "soil_types"; entry 0: the entry count
  int method = 0;                // not read
  float FCap = 0;                // field capacity, %
  float mSB = 0;                 // maximum soil water content, %
  float drainable_porosity = 0;  // (mSB - FCap) * 0.01
  float ksat = 0;                // saturated conductivity of the scalar description
  float suction = 0;             // suction at the wetting front
  int theta_table_size = 0;      // 30 for block entries, 0 for one-line entries
  int suction_table_size = 0;    // likewise
  int layer_count = 0;           // total number of layers L (0 for one-line entries)
  int horizon_count = 0;
  std::vector<int> layers_per_horizon;  // [0..horizon_count]; element 0 = L

  // Per layer [0..L] x suction point [0..30]; layer 0 repeats layer 1.
  DoubleGrid theta;         // water content at the suction points
  DoubleGrid conductivity;  // relative hydraulic conductivity
  DoubleGrid theta2;        // the same water contents, sized by the suction table
  DoubleGrid psi;           // the suction points

  // Per layer [0..L]; element 0 repeats element 1 unless said otherwise.
  std::vector<double> ksat_layer;  // "ksat", reduced with depth
  std::vector<double> thickness;   // metres
  std::vector<double> theta_sat;
  std::vector<double> theta_res;
  std::vector<double> Par_n;
  std::vector<double> Par_m;
  std::vector<double> alpha;
  std::vector<double> Par_tau;      // Mualem tortuosity exponent
  std::vector<double> k_recession;  // factor of the ksat reduction with depth (element 0 is 0 by default)

  double maxratio = 0;
  double PMacroThresh = 1.0;
  double MacroCapacity = 0;
  double MacroDepth = 0;
  double CapacityRedu = 1.0;
  double sand = 0.3333;
  double silt = 0.3333;
  double clay = 0.3334;
  double stones1 = 0;
  double stones2 = 0;
  double stones3 = 0;
  double stones4 = 0;

 private:
  void AllocateLayers();
  void ReduceConductivityWithDepth();
};

namespace setuptables {

// Reads "[soil_table]" from the reader's open control file (required: code 17 when
// missing). Element 0 of the result is entry 0, whose code holds the entry count n;
// elements 1..n are the soil types in the order of the section, so a table position
// of the grid "soil_types" indexes the vector directly.
std::vector<soil_table_entry> ReadSoilTable(modelobject& reader, int modelVariant);

}  // namespace setuptables
