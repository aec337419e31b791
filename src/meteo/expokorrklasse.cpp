/*
 * Computes for the basin cells how slope, aspect and terrain shadow change the direct radiation of
 * a step, and corrects the temperature with the result. Construction reads the control section,
 * finds the input grids and registers the output grids; TimeStep then does the work. Within
 * ComputeFactor the factor grid serves as an accumulator: AddSubStep adds weighted radiation to
 * it, and a closing pass divides by the radiation of a horizontal plane. The factor grid, sunUp_
 * and stepCounter_ carry over between steps, so CorrectTemperature can work with a factor held
 * from an earlier one.
 */
#include "meteo/expokorrklasse.h"

#include <exception>
#include <initializer_list>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/ParallelRows.h"
#include "framework/gridinfo.h"

namespace {

constexpr const char* kModuleName = "radiation_correction";
// Steps longer than this have a night temperature of their own.
constexpr float kNightTemperatureInterval = 720;

}  // namespace

// The function try block also covers the base constructor, which a try inside the body could not.
// In the handler the base and the members are already destroyed, so it may touch only the
// parameters, and it can leave only by throwing.
expokorrklasse::expokorrklasse(int& status, const SubmodelSettings& settings) try
    : teilmodellklasse(kModuleName, settings) {
  status = 0;
  Construct();
} catch (...) {
  // A failure of the base's head of the section as well as of the rest.
  status = SetupErrorCode(std::current_exception());
  throw ModelError(status);
}

void expokorrklasse::Construct() {
  // Without zone tables the base has switched the module off and taken nothing.
  if (!Grids()) return;
  const bool on = GetFlowControl() != 0;
  if (on) {
    Messages() << "file " << __FILE__ << ", compiled at " << __DATE__ << ", " << __TIME__ << "\n";
    ReadSection();
    elevation_ = &RequireGrid("[elevation_model]");
    aspect_ = &RequireGrid("slope_aspect");
    slope_ = &RequireGrid("slope_angle");
    sunshine_ = FindLabelled("sunshine_duration");
  }
  // Outside the switch, because the night temperature is kept even with flow control 0. It must
  // precede RegisterOutputGrids, which creates the corrected temperature only when temperature_ is
  // set.
  temperature_ = FindLabelled("temperature");
  if (on) RegisterOutputGrids();
  // A step of 1440 minutes gets the grid, one of exactly 720 does not.
  if (TimeIntervalMinutes() > kNightTemperatureInterval && temperature_) RegisterNightTemperature();
  if (!on) return;

  // What the sub-steps need of the cells and of the walk, once.
  cellAngles_ = Matrix<exposure::CellAngles>(Rows(), Columns());
  // Slope and aspect are read here only; a later change to those grids would not reach the factor.
  for (const BasinRow row : Basin()) {
    const float* s = (*slope_)[row.row];
    const float* e = (*aspect_)[row.row];
    exposure::CellAngles* angles = cellAngles_[row.row];
    for (int c = row.first; c <= row.last; ++c) angles[c] = exposure::AnglesOfCell(s[c], e[c]);
  }
  // ComputeFactor selects shading by the same two methods. BuildWalk fills these arrays without
  // checking their size, so the two conditions must stay in agreement.
  if (method_ == kShading || method_ == kShadingTemperature) exposure::ReserveWalk(walk_, Rows(), Columns());
}

void expokorrklasse::ReadSection() {
  std::ostream& messages = Messages();
  const auto atLeastOne = [&](int value, std::string_view name, std::string_view meaning) {
    if (value >= 1) return;
    std::ostringstream text;
    text << "error in control file, [" << kModuleName << "]: " << name << " is " << value << ", it must be 1 or more ("
         << meaning << ")\n";
    Fail(messages, text.str(), 17);
  };
  ReadParameter(method_, "methode of correction for ");
  ReadParameter(tkorrFileName_, "name of the TKORR-Grid for");
  ReadParameter(tkorrWriteCode_, "Writegrid TKORR for ");
  ReadParameter(spreizfaktor_, "spreizfaktor for Tkorr for ");
  ReadParameter(exkorrFileName_, "name of the EXKORR-Grids for");
  ReadParameter(exkorrWriteCode_, "Writegrid EXKORR for ");
  ReadParameter(shapeFileName_, "name of the SHAPE-Grid for");
  ReadParameter(shapeWriteCode_, "Writegrid SHAPE for ");
  ReadParameter(N_, "number if timesteps for ");
  atLeastOne(N_, "the number if timesteps", "the factor is computed every N-th step");
  ReadParameter(W_, "number of splittings for ");
  // ComputeFactor divides the step length by W_, so 0 must not get through.
  atLeastOne(W_, "the number of splittings", "sub-steps of the step in each computation of the factor");
  if (method_ < kShading || method_ > kPlainTemperature) method_ = kShadingTemperature;
  if (!CloseControlFile()) Fail(messages, "error closing control file " + ControlFileName(), 11);
}

void expokorrklasse::NoFreeRecord(std::string_view what, int index) {
  std::ostringstream text;
  text << "kein freies Grid mehr" << what << ", gridmaxanzahl hoeher als " << index << " setzen!\n";
  Fail(Messages(), text.str(), 12);
}

// Fills the whole grid, because the later loops write only basin cells with a zone value above
// nodata. Nodata outside the zones therefore stays in place without being set again each step.
FloatGrid& expokorrklasse::CreateOutputGrid(int index, const std::string& fileName, const std::string& label,
                                            int writeCode) {
  FloatGrid& grid = CreateGrid(index, fileName, label, writeCode);
  const FloatGrid& zone = *ZoneGrid();
  const float nodata = Nodata();
  for (int r = 1; r <= Rows(); ++r)
    for (int c = 1; c <= Columns(); ++c) grid[r][c] = zone[r][c] != nodata ? 0.0f : nodata;
  return grid;
}

void expokorrklasse::RegisterOutputGrids() {
  GridTable& table = *Grids();
  factorIndex_ = table.FindFree();
  if (factorIndex_ == GridTable::kNoFreeRecord) NoFreeRecord("", factorIndex_);
  factor_ = &CreateOutputGrid(factorIndex_, exkorrFileName_, "radiation_correction", exkorrWriteCode_);
  // The shadow takes the record right after the factor's.
  const int shadowIndex = factorIndex_ + 1;
  // The neighbouring record can lie past the end of the table or carry a label already. No other
  // record is tried; both cases fail.
  if (shadowIndex > GridTable::kLast || table[shadowIndex].label) NoFreeRecord("", shadowIndex);
  shadowIndex_ = shadowIndex;
  shadow_ = &CreateOutputGrid(shadowIndex_, shapeFileName_, "Shadow", shapeWriteCode_);
  stepCounter_ = N_;  // the first step computes

  const FloatGrid& zone = *ZoneGrid();
  const float nodata = Nodata();
  maxElevation_ = -1e10f;
  for (const BasinRow row : Basin()) {
    const float* z = zone[row.row];
    const float* h = (*elevation_)[row.row];
    for (int c = row.first; c <= row.last; ++c)
      if (z[c] > nodata && h[c] > maxElevation_) maxElevation_ = h[c];
  }

  // Otherwise the pointer stays null and the index 0, which CorrectTemperature and WriteOutputs
  // test instead of the method.
  if ((method_ == kShadingTemperature || method_ == kPlainTemperature) && temperature_) {
    corrTemperatureIndex_ = table.FindFree();
    if (corrTemperatureIndex_ == GridTable::kNoFreeRecord) NoFreeRecord(" fuer Tkorr", corrTemperatureIndex_);
    corrTemperature_ = &CreateOutputGrid(corrTemperatureIndex_, tkorrFileName_, "corr_temperature", tkorrWriteCode_);
  }
}

void expokorrklasse::RegisterNightTemperature() {
  const int index = Grids()->FindFree();
  if (index == GridTable::kNoFreeRecord) NoFreeRecord(" fuer Tnacht", GridTable::kNoFreeRecord);
  nightTemperatureIndex_ = index;
  nightTemperature_ = &CreateOutputGrid(index, "$$temperature_night$$", "temperature_night", 0);
}

// The search ends at the first record without a label, so a grid behind a gap is not found. The
// result is kept as a pointer, so an input grid must be in the table before construction.
const FloatGrid* expokorrklasse::FindLabelled(std::string_view label) const {
  const GridTable& table = *Grids();
  for (int i = GridTable::kFirst; i <= GridTable::kLast; ++i) {
    if (!table[i].label) break;
    if (*table[i].label == label) return table[i].data;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The step

void expokorrklasse::TimeStep(int hour, int day, int month, int year) {
  // Comes before BeginStep, whose false result ends the step, so that the copy is made in either
  // case.
  if (nightTemperature_) CopyNightTemperature();
  if (!BeginStep(hour, day, month, year)) return;
  // The factor is held for N steps; the date, the corrected temperature and the grid
  // outputs follow every step.
  if (stepCounter_ < N_) {
    // With N = 3 the counter starts at 3, so step 1 computes and sets it to 1; steps 2 and 3 raise
    // it to 2 and 3, and step 4 computes again.
    ++stepCounter_;
  } else {
    stepCounter_ = 1;
    ComputeFactor(hour, day, month);
  }
  CorrectTemperature();
  WriteOutputs();
}

void expokorrklasse::ComputeFactor(int hour, int day, int month) {
  const solar::Day sunDay = solar::ForDay(day, month);
  const exposure::DayLimits limits = exposure::LimitsOfDay(sunDay, Site());
  const double dt = TimeIntervalMinutes() / 60;  // hours
  const double ds = dt / W_;                     // hours of a sub-step
  const bool shading = method_ == kShading || method_ == kShadingTemperature;
  const FloatGrid& zone = *ZoneGrid();
  const float nodata = Nodata();

  // The sub-steps add to this grid, so the factor of the last computation has to go first.
  parallel::ForBasinRows(Basin(), [&](const BasinRow row) {
    const float* z = zone[row.row];
    float* f = (*factor_)[row.row];
    for (int c = row.first; c <= row.last; ++c)
      if (z[c] > nodata) f[c] = 0;
  });
  double sum = 0;  // of R sin h over the sub-steps: the horizontal plane's radiation

  // The sub-steps' middles from the start of the step on; each one's time is taken on
  // the 24-hour circle, so a step that reaches back over midnight sees the sun of the
  // hours before it.
  double t = hour + GetMinToIntEndHours() - (1 - 0.5 / W_) * dt + TimeShift();
  // For hour 12, a step of 1 hour, W = 4 and both time offsets 0, t starts at 12 - 0.875 = 11.125
  // and goes on by 0.25 to 11.875.
  for (int k = 0; k < W_; ++k, t += ds) {
    const exposure::SubStepSun sun = exposure::SunOfSubStep(sunDay, Site(), limits, t, ds);
    sum += sun.radiation * sun.sinElevation;
    // ShadeTerrain skips cells that are already shaded, so a shadow left from the previous
    // sub-step would stay although the sun has moved. At night the grid is written as all lit in
    // the basin.
    ClearShadow();
    if (!sun.night) {
      if (shading) {
        exposure::BuildWalk(walk_, sun.azimuth, sun.elevation, Rows(), Columns(), CellSize());
        exposure::ShadeTerrain(walk_, sun.elevation <= exposure::kLowSun, *elevation_, zone, *shadow_, Basin(), Rows(),
                               Columns(), nodata, maxElevation_);
        shadowClear_ = false;
      }
      // Without radiation every cell adds c * 0.
      if (sun.radiation != 0) AddSubStep(sun);
    }
    // Every sub-step's shadow under a name of its own; the dates of the outputs stay
    // those of the step.
    WriteSubStepGridOutputs(shadowIndex_, 10 * hour + k);
  }

  // A lit flat cell has gathered the same R sin h as sum and ends at 1. The weight is capped at 5
  // sin h, so the factor ends at 5 at most, apart from rounding.
  parallel::ForBasinRows(Basin(), [&](const BasinRow row) {
    const float* z = zone[row.row];
    float* f = (*factor_)[row.row];
    for (int c = row.first; c <= row.last; ++c)
      if (z[c] > nodata) f[c] = sum > 0 ? static_cast<float>(f[c] / sum) : 0.0f;
  });
  // Lets CorrectedTemperature tell a factor of 0 without any sun, which leaves the temperature as
  // it is, from a 0 caused by shade, which lowers it.
  sunUp_ = sum > 0;
}

void expokorrklasse::AddSubStep(const exposure::SubStepSun& sun) {
  const exposure::SunTerms terms = exposure::TermsOf(sun);
  const double R = sun.radiation;
  const FloatGrid& zone = *ZoneGrid();
  const float nodata = Nodata();
  // Each cell adds to its own factor: the rows may go to any thread.
  parallel::ForBasinRows(Basin(), [&](const BasinRow row) {
    const float* z = zone[row.row];
    const float* shade = (*shadow_)[row.row];
    const float* sunshine = sunshine_ ? (*sunshine_)[row.row] : nullptr;
    const exposure::CellAngles* angles = cellAngles_[row.row];
    float* f = (*factor_)[row.row];
    for (int c = row.first; c <= row.last; ++c) {
      if (!(z[c] > nodata)) continue;
      // Without a sunshine grid no cell counts as dull, and the weight follows from the geometry
      // and the shadow alone.
      const bool dull = sunshine && sunshine[c] < 0.1f;
      f[c] = static_cast<float>(f[c] + exposure::CellWeight(angles[c], terms, shade[c], dull) * R);
    }
  });
}

void expokorrklasse::ClearShadow() {
  // The night sub-steps after the first find nothing to clear.
  if (shadowClear_) return;
  shadowClear_ = true;
  const FloatGrid& zone = *ZoneGrid();
  const float nodata = Nodata();
  parallel::ForBasinRows(Basin(), [&](const BasinRow row) {
    const float* z = zone[row.row];
    float* shade = (*shadow_)[row.row];
    for (int c = row.first; c <= row.last; ++c)
      if (z[c] > nodata) shade[c] = 0;
  });
}

// Runs every step, with the current temperature and sunshine but possibly a held factor. Without a
// sunshine grid the temperature is passed on unchanged. With factor 2, sunshine 0.5 and a
// spreading factor of 4, a cell gains 0.693 * 4 * 0.5 = 1.39 degrees.
void expokorrklasse::CorrectTemperature() {
  if (!corrTemperature_) return;
  const FloatGrid& zone = *ZoneGrid();
  const float nodata = Nodata();
  parallel::ForBasinRows(Basin(), [&](const BasinRow row) {
    const float* z = zone[row.row];
    const float* t = (*temperature_)[row.row];
    const float* f = (*factor_)[row.row];
    const float* s = sunshine_ ? (*sunshine_)[row.row] : nullptr;
    float* corrected = (*corrTemperature_)[row.row];
    for (int c = row.first; c <= row.last; ++c) {
      if (z[c] == nodata)
        corrected[c] = nodata;
      else if (s && z[c] > nodata)
        corrected[c] = exposure::CorrectedTemperature(t[c], f[c], s[c], spreizfaktor_, sunUp_);
      else
        corrected[c] = t[c];
    }
  });
}

void expokorrklasse::CopyNightTemperature() {
  const FloatGrid& zone = *ZoneGrid();
  const float nodata = Nodata();
  parallel::ForBasinRows(Basin(), [&](const BasinRow row) {
    const float* z = zone[row.row];
    const float* t = (*temperature_)[row.row];
    float* night = (*nightTemperature_)[row.row];
    for (int c = row.first; c <= row.last; ++c)
      if (z[c] > nodata) night[c] = t[c];
  });
}

void expokorrklasse::WriteOutputs() {
  WriteGridOutputs(factorIndex_);
  if (corrTemperatureIndex_ != 0) WriteGridOutputs(corrTemperatureIndex_);
  WriteGridOutputs(shadowIndex_);
}

// ---------------------------------------------------------------------------

FloatGrid* expokorrklasse::GetCorrectionFactorGrid() const { return GetFlowControl() == 1 ? factor_ : nullptr; }

// Setting each index to 0 keeps a second call from freeing a record again. The pointers go with
// the grids they point to; the null nightTemperature_ also stops the copy in TimeStep.
void expokorrklasse::ClearMemory() {
  for (int* index : {&nightTemperatureIndex_, &corrTemperatureIndex_, &shadowIndex_, &factorIndex_}) {
    if (*index != 0) FreeGrid(*index);
    *index = 0;
  }
  nightTemperature_ = corrTemperature_ = shadow_ = factor_ = nullptr;
  shadowClear_ = false;
  cellAngles_.Release();
  walk_ = exposure::Walk{};
  teilmodellklasse::ClearMemory();
}
