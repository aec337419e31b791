#pragma once
// One land use of "[landuse_table]": its code and name, the method by which its
// parameters vary through the year, the sample days (Julian days) with one value
// per sample for every time-varying parameter, the parameters of the dynamic
// phenology, the balance vegetation period and a few scalars for other modules.
// An entry is either a block ("code name method <keyword> { key = values; }") or
// an older one-line format with monthly resistances.

#include <array>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

class modelobject;

class landuse_table_entry {
 public:
  // Fills the entry from a block; the keyword selects the method. Stops with
  // code 29 when the block cannot be read.
  void ReadBlock(std::ostream& messages, const std::string& text, std::string_view keyword);
  // Fills the entry from a one-line entry (method 1). Stops with code 29 when one
  // of its 35 values cannot be read. Only format variant 1 exists.
  void ReadOldFormatLine(std::ostream& messages, const std::string& line, int formatVariant);
  // "JulDays" of the block text after its brace: sample_count, JulDays, fixpoints.
  void ReadJulDays(std::string_view text, std::ostream& messages);
  // "SoilTillage" of the block text after its brace.
  void ReadSoilTillage(std::string_view text);

  std::string name;  // at most 199 characters
  int code = 0;      // the code in the land-use grid; entry 0: the entry count
  int method = 0;    // 1 one-line, 2 "VariableDayCount", 3..6 "DynamicPhenology_1".."_4"
  int sample_count = 0;
  int StartVegetationPeriodForBalance = 0;  // first sample of the balance period; 0 = none
  int StopVegetationPeriodForBalance = 1000;
  int JDVegetationResetForBalance = 1;
  int JDVegetationWriteForBalance = 0;
  // Per sample [0..sample_count]; element 0 is the value before the first sample.
  std::vector<int> JulDays;            // element 0 = JulDays[n] - 366
  std::vector<int> fixpoints;          // the sample days used for the current cell and day
  std::vector<float> rsc;              // canopy resistance, s/m (one-line format: 14 monthly values)
  std::vector<float> rs_interception;  // resistance of intercepted water, s/m
  std::vector<float> rs_evaporation;   // resistance of soil evaporation, s/m
  std::vector<float> Albedo;
  std::vector<float> LAI;
  std::vector<float> Z0;                // roughness length
  std::vector<float> VCF;               // vegetation cover fraction
  std::vector<float> RootDepth;         // m
  std::vector<float> AltDep;            // shift of the sample days with altitude, days per metre
  std::vector<float> ForcingThreshold;  // "DynamicPhenology_3" only
  float RootDist = 0;
  float HReduDry = 0;  // soil-moisture limit of the phenology stress factor
  float TReduWet = 0;
  float LimitReduWet = 0;
  float FStar = 0;  // "F*": forcing sum of the phenological start (model 1)
  int JDReset_TStart = 0;
  int DP1_t1_dorm = 0;
  float DP1_T_Bf = 0;
  int DP2_t0_dorm = 0;
  int DP2_t1_dorm = 0;
  float DP2_T_Bc = 0;
  float DP2_T_Bf = 0;
  float DP2_Par_a = 0;
  float DP2_Par_b = 0;
  float DP2_Offset_1 = 0;
  float DP2_Offset_2 = 0;
  int DP4_t0_dorm = 0;
  int DP4_t1_dorm = 0;
  float DP4_T0 = 0;
  float DP4_T1 = 0;
  float DP4_Par_a = 0;
  float DP4_Par_b = 0;
  float DP4_T_xylstop = 0;
  int DP4_t_xs1 = 0;
  int DP4_SPSLF = 0;  // the sample that marks the start of leaf fall: 1..sample_count - 1
  int maxStartJDforDP1 = 0;
  float StressFactorDynPhen = 1.0f;
  float IntercepCap = -1.0f;     // negative: the interception model's own parameter
  std::vector<int> SoilTillage;  // [0..tillage_count]; element 0 = last day - 366
  int tillage_count = 0;
  int SR_cultivation = 0;  // 1 "conserving", 2 "nonconserving", 3 "other"
  std::vector<float> SR_StemDiameter;
  std::vector<float> SR_ResidCovrg;
  float SR_CropDistX = 0;
  float SR_CropDistY = 0;
  float SR_K_ST = 0;
  float SR_C_WR = 0;
  std::vector<float> SR_rough_coeff1;  // [0..3]
  std::vector<float> SR_rough_coeff2;  // [0..3]
  // Days per month, element 0 = December of the year before; February is
  // rewritten for the year by the day-of-year routine.
  std::array<int, 13> month_days = {31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int tstart_default = 0;       // -1 for block entries
  int first_tstart_sample = 0;  // methods 3, 4, 6: first sample with a negative JulDays value, or -1
  unsigned char simple_start_phase = 0;
};

namespace setuptables {

// Reads "[landuse_table]" from the reader's open control file (required: code 17
// when missing). Element 0 of the result is entry 0, whose code holds the entry
// count n and whose JDVegetationResetForBalance / JDVegetationWriteForBalance hold
// the table-wide balance days; elements 1..n are the land uses in the order of the
// section, so a table position of the land-use grid indexes the vector directly.
std::vector<landuse_table_entry> ReadLanduseTable(modelobject& reader, int formatVariant);

}  // namespace setuptables
