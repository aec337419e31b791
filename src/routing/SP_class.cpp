/*
 * Keeps the water volume of a reservoir or lake and updates it by time step from withdrawals,
 * inflow and a rule-based outflow. Init must run before ReadParameters, as it sizes the storage
 * vectors; InitLake and ReadAbstractionRule need the code that ReadParameters sets. In lake mode
 * ComputeTimeStep first takes the volume from the pond grid and, for a dated step, writes the new
 * level back at the end, so the grid and spcontent_ depend on each other. Its terms stay in
 * balance_, which AddOutputLine copies into a row buffer that FlushOutput appends to the series
 * file.
 */
#include "routing/SP_class.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>

#include "framework/BasinRows.h"
#include "framework/ModelError.h"
#include "framework/platform.h"

void SP_class::Stop(const std::string& message, int code) const { Fail(*messages_, message, code); }

// The stream, the zone index and the grids are held by pointer and belong to others, so they must
// outlive this object.
void SP_class::Init(const ReservoirSetting& setting) {
  messages_ = setting.messages;
  outletCode_ = setting.outletCode;
  zoneIndex_ = setting.zoneIndex;
  rowExtents_ = setting.rowExtents;
  geometry_ = setting.geometry;
  lakeMode_ = setting.lakeFlag != 0;
  readgrids_ = setting.readgrids;
  grids_ = setting.grids;
  // The volume calculations use index 0. The size also sets how many numbers ReadStorageState
  // expects, and ReadParameters writes into the vector, so it has to exist before both.
  spcontent_.assign(1, 0.0);
  previous_.assign(1, 0.0);
}

void SP_class::ReadParameters(const routingtext::ReservoirEntry& entry) {
  code_ = entry.code;
  fileName_ = entry.file;
  spcontent_[0] = entry.V0;
  // Rows of 35 doubles in 262143 bytes.
  bufferRows_ = std::max(kBufferBytes / 280, 1);
  // With 262143 / 280 the buffer has 936 rows. A buffer that is not empty also tells AddOutputLine
  // that the entry has been read.
  buffer_.assign(static_cast<std::size_t>(bufferRows_) * (4 + kValuesPerRow), 0.0);
  bufferedRows_ = 0;
}

void SP_class::FindSection(std::FILE* controlFile, const std::string& name) {
  rules::FindSection(controlFile, name, *messages_);
}

// The section name is built from code_, so ReadParameters must have run: code 2 looks for
// "[abstraction_rule_reservoir_2]".
void SP_class::ReadAbstractionRule(std::FILE* controlFile) {
  const std::string section = "[abstraction_rule_reservoir_" + std::to_string(code_) + "]";
  FindSection(controlFile, section);
  rules_ = rules::ReadRuleTable(controlFile, {section, "volume", "outflow"}, false, *messages_);
}

// ---------------------------------------------------------------------------
// Lake mode

float SP_class::CellSizeX(int row, int col) const {
  // Without a grid of cell sizes each cell has the uniform size of the geometry.
  return grids_.cellSizeX ? (*grids_.cellSizeX)[row][col] : geometry_.cellsize;
}

float SP_class::CellSizeY(int row, int col) const {
  return grids_.cellSizeY ? (*grids_.cellSizeY)[row][col] : geometry_.cellsize;
}

// Works in two passes: the first checks the lake cells and finds the box around them, the second
// collects the cells in that box and builds the level-volume table from their elevations and
// areas.
void SP_class::InitLake() {
  if (!lakeMode_) return;
  const FloatGrid& codes = *grids_.codes;
  const FloatGrid& zones = *grids_.soilZones;
  const FloatGrid& elevation = *grids_.elevation;
  const FloatGrid& maxPond = *grids_.maxPond;
  const float code = static_cast<float>(code_);
  const float nodata = geometry_.nodata;
  // Maps a subbasin code to its index. A negative code, or one past the end of the table, gives 0
  // instead of a read outside the vector.
  const auto indexOf = [&](float c) {
    const long v = static_cast<long>(c);
    return v >= 0 && static_cast<std::size_t>(v) < zoneIndex_->size() ? (*zoneIndex_)[static_cast<std::size_t>(v)] : 0;
  };
  const int outletIndex = indexOf(static_cast<float>(outletCode_));

  // The box starts inside out, so the first lake cell sets all four sides.
  int firstCol = geometry_.ncols + 1, lastCol = 0, firstRow = geometry_.nrows + 1, lastRow = 0;
  bool first = true;
  double h0 = 0;
  for (const BasinRow row : BasinRows(rowExtents_, geometry_.nrows, geometry_.ncols)) {
    const int i = row.row;
    for (int j = row.first; j <= row.last; ++j) {
      if (zones[i][j] == nodata || codes[i][j] != code) continue;
      // The pond depth is in mm and the elevation in m: a cell at 100.0 with 2500 and one at 101.5
      // with 1000 both give 102.5. This height of the full lake must agree between cells, because
      // the lake gets one flat level.
      const double h = maxPond[i][j] / 1000 + elevation[i][j];
      if (first) {
        h0 = h;
        first = false;
      }
      // One centimetre of difference is allowed, measured against the first cell found and not
      // between neighbours.
      if (std::fabs(h0 - h) > 0.01) {
        std::ostringstream text;
        text << "\n\n=======================================\n"
             << "!!!! ERROR !!!! \n\n"
             << "Error in initialization for lake " << code_ << "."
             << "\n"
             << "All Cells for a lake must have the same Altitude value for DEM + MAXPOND\n"
             << "Value at row " << i << ", col " << j << " is " << elevation[i][j] << "\n"
             << "but first value of dhm for this lake was " << h0 << "\n"
             << "\n\n=======================================\n"
             << "\n";
        Stop(text.str(), 213);
      }
      if (indexOf(zones[i][j]) != outletIndex) {
        std::ostringstream text;
        text << " error in routing description or LAKE grid:"
             << "\n"
             << " Lake " << code_ << " must be located completely within subbasin " << outletCode_ << "."
             << "\n";
        Stop(text.str(), 224);
      }
      firstCol = std::min(firstCol, j);
      lastCol = std::max(lastCol, j);
      firstRow = std::min(firstRow, i);
      lastRow = std::max(lastRow, i);
    }
  }
  // If the flag is still set, no cell matched; without this stop the box would be inside out and
  // the table would be built from no cells.
  if (first) {
    std::ostringstream text;
    text << " error in routing description or LAKE grid:"
         << "\n"
         << " Lake " << code_ << " of subbasin " << outletCode_
         << " has no cell with its code in the grid lake_codes within the subbasins of the soil model."
         << "\n";
    Stop(text.str(), 224);
  }

  // The lake cells: the cells of the box that carry the code.
  cells_.clear();
  std::vector<lake::Cell> basin;
  double bottom = 9999;
  double top = 0;
  for (int i = firstRow; i <= lastRow; ++i) {
    for (int j = firstCol; j <= lastCol; ++j) {
      if (codes[i][j] != code) continue;
      LakeCell cell{i, j, CellSizeX(i, j), CellSizeY(i, j)};
      cells_.push_back(cell);
      // Each cell enters the table with its ground elevation and its area. The bottom ends up at
      // the lowest ground and the top at the highest full level, which bound the table.
      basin.push_back({elevation[i][j], static_cast<double>(cell.sx * cell.sy)});
      bottom = std::min(bottom, static_cast<double>(elevation[i][j]));
      top = std::max(top, static_cast<double>(elevation[i][j] + maxPond[i][j] / 1000));
    }
  }
  table_ = lake::BuildTable(basin, top, bottom);

  char name[256];
  // Code 3 gives W_V_Table_03.dat in the working directory; an existing file of that name is
  // overwritten.
  std::snprintf(name, sizeof name, "W_V_Table_%02d.dat", code_);
  std::ofstream file(name);
  if (!file) {
    std::ostringstream text;
    text << "error opening " << name << " for writing the waterlevel-volume-relation to disk."
         << "\n";
    Stop(text.str(), 225);
  }
  file << "waterlevel-volume-table lake " << code_ << "\n"
       << "Level[m a.s.l.]\tVolume[m^3]"
       << "\n";
  for (int r = 0; r < table_.Rows(); ++r)
    file << table_.level[static_cast<std::size_t>(r)] << "\t" << table_.volume[static_cast<std::size_t>(r)] << "\n";
}

// Outside lake mode there is no table, so the level is 0, also in the W[m] column of the series
// file.
double SP_class::LevelFromVolume(double volume) const {
  return lakeMode_ ? lake::LevelFromVolume(table_, volume) : 0.0;
}

double SP_class::VolumeFromLevel(double level) const { return lakeMode_ ? lake::VolumeFromLevel(table_, level) : 0.0; }

// Turns a volume into one flat level and sets the pond of each lake cell to the depth above its
// ground in mm: level 102.5 over ground 101.0 gives 1500. Ground at or above the level gets 0, so
// old depths do not survive.
void SP_class::DistributeLakeLevel(double volume) {
  if (!lakeMode_) return;
  const double L = LevelFromVolume(volume);
  FloatGrid& pond = *grids_.pond;
  const FloatGrid& elevation = *grids_.elevation;
  for (const LakeCell& cell : cells_) {
    const float z = elevation[cell.row][cell.col];
    pond[cell.row][cell.col] = static_cast<float>(L) > z ? static_cast<float>((L - z) * 1000) : 0.0f;
  }
}

// Takes the level from the first wet cell alone, which is right only for a flat pond, as
// DistributeLakeLevel leaves it. A depth of 1500 on ground 101.0 means level 102.5, and the table
// gives its volume. With no wet cell the volume is 0.
void SP_class::LakeVolumeFromGrid() {
  if (!lakeMode_) return;
  const FloatGrid& pond = *grids_.pond;
  const FloatGrid& elevation = *grids_.elevation;
  spcontent_[0] = 0;
  for (const LakeCell& cell : cells_) {
    const float p = pond[cell.row][cell.col];
    if (p > 0) {
      spcontent_[0] = VolumeFromLevel(p / 1000 + elevation[cell.row][cell.col]);
      return;
    }
  }
}

// Adds depth times area over the wet cells and so, unlike LakeVolumeFromGrid, needs no flat
// surface: 1500 mm on a cell of 100 by 100 m counts 15000 m3.
double SP_class::SumLakeVolume() const {
  if (!lakeMode_) return 0;
  const FloatGrid& pond = *grids_.pond;
  double c = 0;
  for (const LakeCell& cell : cells_) {
    const float p = pond[cell.row][cell.col];
    if (p > 0) c += cell.sx * (p / 1000 * cell.sy);
  }
  return c;
}

// ---------------------------------------------------------------------------
// Rule outflow and the step

double SP_class::GetRuleOutflow(double Q, float dt, int year, int month, int day, int hour) {
  date_[0] = year;
  date_[1] = month;
  date_[2] = day;
  date_[3] = hour;
  // The module reads every rule table at set-up; a reservoir without one releases nothing.
  if (rules_.rows < 1) return 0;
  const int c = rules::SeasonColumn(rules_, rules::DayOfYear(month, day));
  const double V = spcontent_[0];
  // When the volume plus the inflow of the step passes the largest volume of the table, the inflow
  // is released unchanged. With a largest volume of 1000 m3, V 900, Q 0.05 and dt 60 the sum is
  // 180 + 900 = 1080, so the result is 0.05.
  if (rules_.Largest() < Q * 60 * dt + V) return Q;
  return rules::Interpolate(rules_, c, V);
}

// Irrigation and abstraction are volumes in m3 for the step, while inflow is a rate in m3/s and dt
// is in minutes. The step length must not be 0, as rates are found by dividing by it.
void SP_class::ComputeTimeStep(float dt, double irrigation, double abstraction, double inflow, int year, int month,
                               int day, int hour) {
  const double T = 60.0 * dt;
  const double Q = inflow;
  // The lake terms below are running sums, so they must start from 0; outside lake mode they stay
  // there.
  balance_ = Balance{};
  balance_.Irrig.m3 = irrigation;
  balance_.Abstr.m3 = abstraction;
  balance_.Qin.m3 = T * Q;
  balance_.Qin.m3s = Q;

  if (lakeMode_) {
    const FloatGrid& pond = *grids_.pond;
    // Both grids are needed, since a cell falls back from the layer flow to the baseflow.
    const bool groundwater = grids_.layerOutflow && grids_.baseflow;
    for (const LakeCell& cell : cells_) {
      if (!(pond[cell.row][cell.col] > 0)) continue;
      const float a = cell.sx * cell.sy;
      balance_.ETR.m3 += (*grids_.realTranspiration)[cell.row][cell.col] * a / 1000;
      balance_.PREC.m3 += (*grids_.inputWater)[cell.row][cell.col] * a / 1000;
      if (groundwater) {
        // A layer flow that is not practically 0 counts with its own sign. Otherwise the baseflow
        // is taken with its sign reversed, so a positive baseflow is a loss from the lake.
        const float q = (*grids_.layerOutflow)(cell.row, cell.col)[0];
        if (std::fabs(q) > 0.0000000001f)
          balance_.QGW.m3 += T * a * q;
        else
          balance_.QGW.m3 -= T * a * (*grids_.baseflow)[cell.row][cell.col];
      }
    }
    // In lake mode the step starts from the pond grid and not from spcontent_, so changes made to
    // the grid since the last step enter the volume.
    const double grid = SumLakeVolume();
    // The level is made flat over the lake.
    DistributeLakeLevel(grid);
    // The wet area is summed after levelling, because levelling can wet or dry cells at the shore.
    for (const LakeCell& cell : cells_)
      if (pond[cell.row][cell.col] > 0) balance_.A += cell.sx * cell.sy;
    // The old volume has to be saved before it is replaced, as Err is measured against it.
    previous_[0] = spcontent_[0];
    spcontent_[0] = grid;
  }

  spcontent_[0] = spcontent_[0] - irrigation - abstraction;
  // Withdrawals may ask for more than is stored. The storage then stops at 0, while balance_ keeps
  // the full requested amounts.
  if (spcontent_[0] < 0) spcontent_[0] = 0;
  if (lakeMode_) {
    // Inflow and outflow have not touched the storage yet, so they are absent from dV too. With
    // 1000 m3 before, 1010 from the grid, abstraction 4, rain 12 and evaporation 1, dV is 7, the
    // storage changed by 6 and Err is -1.
    balance_.dV.m3 = balance_.QGW.m3 - balance_.ETR.m3 - irrigation - abstraction + balance_.PREC.m3;
    balance_.Err.m3 = spcontent_[0] - previous_[0] - balance_.dV.m3;
  }

  date_[0] = year;
  date_[1] = month;
  date_[2] = day;
  date_[3] = hour;
  // With a year of 0 or less neither inflow nor outflow changes the storage, but the outflow is
  // still computed and kept in balance_.
  if (year > 0) spcontent_[0] += T * Q;

  double O = GetRuleOutflow(Q, dt, year, month, day, hour);
  // No more than the stored volume can leave: 1800 m3 in a step of 60 minutes limits an outflow of
  // 1 m3/s to 0.5.
  if (dt * O * 60 > spcontent_[0]) O = spcontent_[0] / 60 / dt;
  ruleOutflow_ = O;

  if (year > 0) {
    spcontent_[0] -= T * O;
    DistributeLakeLevel(spcontent_[0]);
  }

  const double A = balance_.A;
  // Spreads a volume over the wet area: 500 m3 on 10000 m2 is 50 mm. Outside lake mode, or for a
  // dry lake, the area is 0 and the depth is set to 0 to avoid the division.
  const auto depth = [&](double m3) { return A > 0 ? m3 / A * 1000 : 0.0; };
  balance_.Qin.mm = depth(balance_.Qin.m3);
  balance_.Qout.m3 = T * O;
  balance_.Qout.m3s = O;
  balance_.Qout.mm = depth(T * O);
  // Qin and Qout are not in this list because their volumes were derived from known rates; for the
  // terms here the rate follows from the volume.
  for (Term* term :
       {&balance_.Irrig, &balance_.QGW, &balance_.ETR, &balance_.PREC, &balance_.dV, &balance_.Abstr, &balance_.Err}) {
    term->mm = depth(term->m3);
    term->m3s = term->m3 / T;
  }
}

// Mean weighted by the size of the flows, whatever their direction: c1 2, c2 6, Q1 -1 and Q2 3
// give (2 + 18) / 4 = 5. Without flow the result is 0.
double SP_class::Mix(double c1, double c2, double Q1, double Q2) {
  const double w = std::fabs(Q1) + std::fabs(Q2);
  return w > 0 ? (std::fabs(Q1) * c1 + std::fabs(Q2) * c2) / w : 0.0;
}

// ---------------------------------------------------------------------------
// The series file

namespace {

// The order of the columns must match the array of values in AddOutputLine.
const char* const kHeader =
    "YY\tMM\tDD\tHH\tW[m]\tA[m2]\tV[m3]\tQin[m3]\tQin[mm]\tQin[m3s]\tQout[m3]\tQout[mm]\tQout[m3s]\tIrrig[m3]\tIrrig["
    "mm]\tIrrig[m3s]\tQGW[m3]\tQGW[mm]\tQGW[m3s]\tETR[m3]\tETR[mm]\tETR[m3s]\tPREC[m3]\tPREC[mm]\tPREC[m3s]\tdV[m3]"
    "\tdV[mm]\tdV[m3s]\tAbstr[m3]\tAbstr[mm]\tAbstr[m3s]\tErr[m3]\tErr[mm]\tErr[m3s]";

}  // namespace

// Has to run before the first FlushOutput, because "w" empties the file and the flush appends to
// it. ReadParameters does not call it.
void SP_class::WriteOutputHeader() {
  std::FILE* file = std::fopen(fileName_.c_str(), "w");
  if (!file) {
    std::ostringstream text;
    text << "error opening " << fileName_ << " for reservoir " << code_ << "\n";
    Stop(text.str(), 37);
  }
  std::fprintf(file, "%s", kHeader);
  std::fprintf(file, "\nreservoir_%d\n", code_);
  std::fprintf(file, "%s", kHeader);
  std::fprintf(file, "\n");
  std::fclose(file);
}

void SP_class::AddOutputLine(int year, int month, int day, int hour) {
  if (buffer_.empty()) return;  // no series file before the entry is read
  // A full buffer is written out first, so the new row fits.
  if (bufferedRows_ >= bufferRows_) FlushOutput(1);
  double* row = buffer_.data() + static_cast<std::size_t>(bufferedRows_) * (4 + kValuesPerRow);
  const Balance& b = balance_;
  // Level and volume are those after the outflow of the step, whereas the area was summed before
  // inflow and outflow.
  const double values[4 + kValuesPerRow] = {static_cast<double>(year),
                                            static_cast<double>(month),
                                            static_cast<double>(day),
                                            static_cast<double>(hour),
                                            LevelFromVolume(spcontent_[0]),
                                            b.A,
                                            spcontent_[0],
                                            b.Qin.m3,
                                            b.Qin.mm,
                                            b.Qin.m3s,
                                            b.Qout.m3,
                                            b.Qout.mm,
                                            b.Qout.m3s,
                                            b.Irrig.m3,
                                            b.Irrig.mm,
                                            b.Irrig.m3s,
                                            b.QGW.m3,
                                            b.QGW.mm,
                                            b.QGW.m3s,
                                            b.ETR.m3,
                                            b.ETR.mm,
                                            b.ETR.m3s,
                                            b.PREC.m3,
                                            b.PREC.mm,
                                            b.PREC.m3s,
                                            b.dV.m3,
                                            b.dV.mm,
                                            b.dV.m3s,
                                            b.Abstr.m3,
                                            b.Abstr.mm,
                                            b.Abstr.m3s,
                                            b.Err.m3,
                                            b.Err.mm,
                                            b.Err.m3s};
  std::copy(std::begin(values), std::end(values), row);
  ++bufferedRows_;
}

void SP_class::FlushOutput(int flag) {
  if (flag <= 0 || bufferedRows_ == 0) return;
  platform::IgnoreInterrupts();
  *messages_ << "flushing to disk: " << fileName_ << " (" << kBufferBytes << " buffersize)\n";
  std::FILE* file = std::fopen(fileName_.c_str(), "a+");
  if (!file) Stop("error opening reservoir file " + fileName_ + "\n", 61);
  for (int r = 0; r < bufferedRows_; ++r) {
    const double* row = buffer_.data() + static_cast<std::size_t>(r) * (4 + kValuesPerRow);
    std::fprintf(file, "%2.0lf\t%2.0lf\t%2.0lf\t%2.0lf", row[0], row[1], row[2], row[3]);
    for (int k = 4; k < 4 + kValuesPerRow; ++k) std::fprintf(file, "\t%lg", row[k]);
    std::fprintf(file, "\n");
  }
  std::fclose(file);
  // Without this reset the next flush would write the same rows again.
  bufferedRows_ = 0;
  platform::InstallApplicationHandler();
}

// ---------------------------------------------------------------------------
// The storage-content file

void SP_class::WriteStorageState(std::FILE* file, int index) const {
  // The values go on one line, followed by a remark that ReadStorageState skips. The format keeps
  // six significant digits, so 1234567 is written as 1.23457e+06.
  for (const double c : spcontent_) std::fprintf(file, "%lg ", c);
  std::fprintf(file, " (reservoir %d)\n", index);
}

// Reads as many numbers as spcontent_ has entries, so Init must have sized it, and returns false
// at the first one that cannot be read. Only the volume is set; the pond grid is left as it is.
bool SP_class::ReadStorageState(std::FILE* file) {
  for (double& c : spcontent_)
    if (std::fscanf(file, "%lf ", &c) != 1) return false;
  // The rest of the line: the comment.
  int ch = std::getc(file);
  while (ch != EOF && ch != '\n') ch = std::getc(file);
  return true;
}
