#pragma once
// One land use of "[landuse_table]": its code and name, the method by which its
// parameters vary through the year, the sample days (Julian days) with one value
// per sample for every time-varying parameter, the parameters of the dynamic
// phenology, the balance vegetation period and a few scalars for other modules.
// An entry is either a block ("code name method <keyword> { key = values; }") or
// an older one-line format with monthly resistances.
//
// The day routines turn an entry into the value of a parameter for one day and
// one cell: the sample days are shifted by the cell's altitude or by its
// phenological start ("fix points"), or taken from the cell's own array of reached
// sample days (methods 5 and 6), and the values of the two samples that enclose
// the day are interpolated linearly. One-line entries interpolate their monthly
// resistances instead.

#include <array>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "framework/calendar.h"
#include "framework/memory_handling.h"

class modelobject;

// (x - x0) / (x1 - x0) * y1 + (x1 - x) / (x1 - x0) * y0 in double precision,
// rounded to float.
float LinearInterpolateFloat(double x0, double y0, double x1, double y1, double x);

// Where one day lies among the samples of one entry for one cell and layer: found
// once, then every parameter series is evaluated at it (landuse_table_entry::ValueAt).
struct SamplePosition {
  int upper = 1;       // sample i at the upper end of the interval; the lower end is i - 1
  float day = 0;       // the day; Julian day - 366 after the last fix point of the year
  float lowerDay = 0;  // the day of sample i - 1 (fix point, or the cell's reached day)
  float upperDay = 0;  // the day of sample i
  double x0 = 0;       // interpolation: the interval's ends and the point on the same axis
  double x1 = 0;       // (days, or forcing sums for "DynamicPhenology_3")
  double x = 0;
  double w1 = 0;         // (x - x0) / (x1 - x0), the weight of sample i
  double w0 = 0;         // (x1 - x) / (x1 - x0), the weight of sample i - 1
  int held = -1;         // every parameter takes the value of this sample (-1: interpolate)
  int heldButRsc = -1;   // every parameter but rsc takes the value of this sample
  bool perCell = false;  // found on the cell's reached days ("MultipleStartTimes")
};

// The fix points of the cells, found once for a run: per layer [0..layers] and
// cell ((row - 1) * ncols + column - 1) the group of fix points of its entry (an
// id of the entries' groups, -1 for none) and the altitude it was found for.
struct CellFixpoints {
  int group = -1;
  float altitude = 0;
};
struct FixpointCells {
  int nrows = 0;
  int ncols = 0;
  std::vector<std::vector<CellFixpoints>> layers;
  const CellFixpoints* At(int layer, int row, int col) const {
    if (layer < 1 || static_cast<std::size_t>(layer) >= layers.size() || row < 1 || row > nrows || col < 1 ||
        col > ncols)
      return nullptr;
    return &layers[static_cast<std::size_t>(layer)][static_cast<std::size_t>((row - 1) * ncols + col - 1)];
  }
};

class landuse_table_entry {
 public:
  // Fills the entry from a block; the keyword selects the method. Stops with
  // code 29 when the block cannot be read.
  void ReadBlock(std::ostream& messages, const std::string& text, std::string_view keyword);
  // Fills the entry from a one-line entry (method 1). Stops with code 29 when one
  // of its 35 values cannot be read. Only format variant 1 exists.
  void ReadOldFormatLine(std::ostream& messages, const std::string& line, int formatVariant);
  // "JulDays" of the block text after its brace: sample_count and JulDays.
  void ReadJulDays(std::string_view text, std::ostream& messages);
  // "SoilTillage" of the block text after its brace.
  void ReadSoilTillage(std::string_view text);

  // Day routines. Cells are (layer, row, column) of the per-layer grids, altitude is
  // the cell's elevation (m). They change nothing: the day's February comes with the
  // date (february: the days of February in the day's year).

  // Julian day (1 January = 1) by the Gregorian calendar. Code 150 for a result
  // outside 0..366.
  static int JulianDayFromDate(int day, int month, int year);
  // Days of month 0..12: 0 is December of the year before.
  static constexpr int MonthDays(int month, int february) {
    return month == 0 ? 31 : calendar::MonthLength(month, february);
  }
  // The sample days of a cell: the table days shifted by the altitude, or by the
  // cell's phenological start for the start sample and the one after it (code 152
  // for a day outside -1..366); element 0 the last one - 366. Methods 5 and 6 use
  // the table days.
  std::vector<int> Fixpoints(std::ostream& messages, float altitude, int startDay) const;
  // The sample at the upper end of the day's interval (1..n), n + 1 after the last
  // fix point.
  int FindFixpointInterval(std::ostream& messages, int julianDay, float altitude, int startDay) const;
  // The cell's phenological start day for the fix points: the integer part of its
  // "Pheno_start" for methods 3, 4 and 6 when the grids exist, else -1.
  int StartDayOfCell(int layer, int row, int col) const;
  // Finds the day among the samples once for a cell and layer. With reportCell an
  // error of the fix points is reported with the cell before it is passed on.
  SamplePosition LocateDay(std::ostream& messages, int julianDay, float altitude, int layer, int row, int col,
                           bool reportCell = false) const;
  // A parameter series at a located day; rsc selects the rule of the canopy
  // resistance (not held at the phenological start of "DynamicPhenology_4").
  float ValueAt(const SamplePosition& position, const std::vector<float>& series, bool rsc = false) const {
    int held = position.held;
    if (held < 0 && !rsc) held = position.heldButRsc;
    if (held >= 0) return series[static_cast<std::size_t>(held)];
    // LinearInterpolateFloat with its quotients computed once for the position.
    const auto upper = static_cast<std::size_t>(position.upper);
    return static_cast<float>(position.w1 * series[upper] + position.w0 * series[upper - 1]);
  }
  // A monthly series of a one-line entry (each value stands for the 15th of its
  // month) by date (code 154 for a month outside 1..12) and by Julian day (code 153
  // for a day that gives no date).
  float MonthlyValue(const std::vector<float>& series, int day, int month, int february) const;
  float MonthlyValueByJulianDay(const std::vector<float>& series, int julianDay, int february) const;
  // The balance vegetation period at a located day: the Julian day, -1 or 0.
  float BalanceStartAt(const SamplePosition& position, int julianDay) const;
  float BalanceStopAt(const SamplePosition& position, int julianDay) const;

  // Parameters by Julian day for one cell; the resistances of one-line entries need
  // the days of February of the day's year.
  float GetRscByJulianDay(std::ostream& messages, int julianDay, int february, float altitude, int layer, int row,
                          int col) const;
  float GetRsInterceptionByJulianDay(std::ostream& messages, int julianDay, int february, float altitude, int layer,
                                     int row, int col) const;
  float GetRsEvaporationByJulianDay(std::ostream& messages, int julianDay, int february, float altitude, int layer,
                                    int row, int col) const;
  float GetZ0(std::ostream& messages, int julianDay, float altitude, int layer, int row, int col) const;
  float GetLAI(std::ostream& messages, int julianDay, float altitude, int layer, int row, int col) const;
  float GetVCF(std::ostream& messages, int julianDay, float altitude, int layer, int row, int col) const;
  float GetAlbedo(std::ostream& messages, int julianDay, float altitude, int layer, int row, int col) const;
  // Reports an error of the fix points with the cell before passing it on.
  float GetRootDepth(std::ostream& messages, int julianDay, float altitude, int layer, int row, int col) const;
  // The resistances by date (one-line entries: their monthly values).
  float GetRsc(std::ostream& messages, int day, int month, int year, float altitude, int layer, int row, int col) const;
  float GetRsInterception(std::ostream& messages, int day, int month, int year, float altitude, int layer, int row,
                          int col) const;
  float GetRsEvaporation(std::ostream& messages, int day, int month, int year, float altitude, int layer, int row,
                         int col) const;
  // The balance vegetation period: the Julian day when the day begins (lies in) the
  // period or ends it, -1 when not, 0 when the entry has no period.
  float IsInBalanceVegetationPeriod(int layer, int row, int col, std::ostream& messages, int julianDay,
                                    float altitude) const;
  float IsBalanceVegetationStop(int layer, int row, int col, std::ostream& messages, int julianDay,
                                float altitude) const;
  // True for the methods whose first sample with a negative day stands for the
  // cell's phenological start ("DynamicPhenology_1", "_2" and "_4").
  bool HasStartSample() const { return method == 3 || method == 4 || method == 6; }
  // True when the fix points of a cell are its table days shifted by its altitude alone.
  bool ShiftedFixpointsOnly() const { return method != 5 && method != 6 && !HasStartSample(); }
  // The shifted fix points 1..n of an altitude into days[0..n-1]; false (and no
  // message) when one lies outside -1..366.
  bool ShiftedFixpoints(float altitude, int* days) const;
  // The positions of the day for the groups of fix points are found once per day.
  void SetFixpointGroups(const FixpointCells* cells, int firstId, std::vector<int> groups);
  // The day's position for a cell whose fix points were found at the start for this
  // entry and altitude; null when they must be searched (LocateDay does both).
  const SamplePosition* FoundPosition(int julianDay, float altitude, int layer, int row, int col) const {
    if (fixpointCells == nullptr || !ShiftedFixpointsOnly()) return nullptr;
    const CellFixpoints* cell = fixpointCells->At(layer, row, col);
    if (cell == nullptr || !(cell->altitude == altitude)) return nullptr;
    const int group = cell->group - firstFixpointGroup;
    if (group < 0 || group >= fixpointGroupCount_) return nullptr;
    if (groupPositionsDay_ != julianDay) FindGroupPositions(julianDay);
    return &groupPositions_[static_cast<std::size_t>(group)];
  }
  // True for the methods whose values follow the cell's reached sample days.
  bool UsesCellStartTimes() const { return (method == 5 || method == 6) && MultipleStartTimes != nullptr; }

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

  // Run-time fields, set when the land-use parameter grids are created.
  int max_sample_count = 0;  // largest sample_count of the table (methods 3 to 6)
  // Per-layer grids [1..layers] owned by the set-up object; null when not in use.
  // MultipleStartTimes: per cell, elements 1..n the day on which each sample is
  // reached (negative until then), element 0 a forcing threshold.
  const std::vector<Grid3D*>* MultipleStartTimes = nullptr;
  const std::vector<FloatGrid*>* Pheno_start = nullptr;             // phenological start day, negative: none yet
  const std::vector<FloatGrid*>* FStar_ForcingThreshold = nullptr;  // the cell's forcing threshold
  const std::vector<FloatGrid*>* SumOfForcingUnits = nullptr;       // the cell's forcing sum
  int tstart_default = 0;                                           // -1 for block entries
  int first_tstart_sample = 0;           // methods 3, 4, 6: first sample with a negative JulDays value, or -1
  unsigned char simple_start_phase = 0;  // 1 while methods 4 and 6 find their start with model 1
  // The cells' groups of shifted fix points (null when not found); the entry's groups
  // have the ids firstFixpointGroup.. and n fix points each in fixpointGroups.
  const FixpointCells* fixpointCells = nullptr;
  int firstFixpointGroup = 0;
  std::vector<int> fixpointGroups;

 private:
  // The method of a block keyword, 0 for an unknown one.
  static int MethodOfKeyword(std::string_view keyword);
  // The parts of a block, in the order they are read.
  void ReadHead(const std::string& text);
  void ReadScalars(std::string_view body);
  void ReadPhenologyParameters(std::string_view body, std::ostream& messages);
  void ReadSampleSeries(std::string_view body);
  void ReadSoilSurface(std::string_view body);
  // The message of the first value no land use can have; empty when every value fits.
  std::string ValueProblem() const;
  // Sample i is the phenological start of methods 3, 4 and 6 or the sample after it,
  // where a negative fix point means "not reached yet".
  bool MarksStart(int i) const;
  // Fix point i of a cell (code 152 when it lies outside -1..366).
  int FixpointAt(std::ostream& messages, int i, float altitude, int startDay) const;
  SamplePosition LocateOnFixpoints(std::ostream& messages, int julianDay, float altitude, int startDay) const;
  // The day among the fix points fixpointOf(1..n), taken in this order.
  template <typename FixpointOf>
  SamplePosition PositionAmong(int julianDay, FixpointOf&& fixpointOf) const;
  // The day's position for every group of the cells' fix points.
  void FindGroupPositions(int julianDay) const;
  int fixpointGroupCount_ = 0;
  mutable int groupPositionsDay_ = -1000;  // the day of groupPositions_
  mutable std::vector<SamplePosition> groupPositions_;
  SamplePosition LocateOnCell(int julianDay, const float* cell, float forcingSum) const;
  float ResistanceByJulianDay(std::ostream& messages, const std::vector<float>& series, int julianDay, int february,
                              float altitude, int layer, int row, int col, bool rsc) const;
  float ResistanceByDate(std::ostream& messages, const std::vector<float>& series, int day, int month, int year,
                         float altitude, int layer, int row, int col, bool rsc) const;
};

namespace setuptables {

// Reads "[landuse_table]" from the reader's open control file (required: code 17
// when missing). Element 0 of the result is entry 0, whose code holds the entry
// count n and whose JDVegetationResetForBalance / JDVegetationWriteForBalance hold
// the table-wide balance days; elements 1..n are the land uses in the order of the
// section, so a table position of the land-use grid indexes the vector directly.
std::vector<landuse_table_entry> ReadLanduseTable(modelobject& reader, int formatVariant);

}  // namespace setuptables
