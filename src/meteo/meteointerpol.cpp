// The interpolator's construction, its section and description line, its
// statistics, the frame of each step and its life cycle.

#include "meteo/meteointerpol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/platform.h"

namespace {

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

}  // namespace

// The status goes to the caller's variable before the throw, so a failed setup can be read from it
// although no object comes into being.
meteointerpol::meteointerpol(int& status, const std::string& name, const SubmodelSettings& settings, int resultIndex)
    : modelobject(*settings.messages, settings.controlFileName), name_(name), resultIndex_(resultIndex) {
  status = GuardSetup([&] { Construct(settings); });
  if (status != 0) throw ModelError(status);
}

// Runs the setup in a fixed order: settings and input grids, the control section, the result grid,
// the statistics, and last the data files. Later steps use members that earlier ones set, above
// all method_ and the file names read by ReadControlSection.
void meteointerpol::Construct(const SubmodelSettings& settings) {
  std::ostream& messages = Messages();
  messages << "file " << __FILE__ << ", compiled at " << __DATE__ << ", " << __TIME__ << "\n";
  SetModuleName(name_);
  TakeSettings(settings);

  if (FindGrid("RelCellArea") == 0)
    Fail(messages,
         "\n-----------------------------------------------------------\nTarvel-QEL no longer works without a "
         "RelCellArea-Grid.\nIf this message appears, then something is wrong with the code,\nso please contact "
         "the author.\n-----------------------------------------------------------\n\n",
         74);
  coordX_ = &RequireGrid("CoordX");
  coordY_ = &RequireGrid("CoordY");
  cellX_ = coordX_;
  cellY_ = coordY_;
  elevation_ = (*Grids())[2].data;

  // Has to precede ReadControlSection, which reads one regression file name for each entry of
  // regressions_ from 1 on.
  SetupRegressionRegions();

  ReadControlSection();

  // The result grid, nodata until the first step fills it.
  result_ = &CreateGrid(resultIndex_, resultFileName_, name_, writeCode_);
  result_->Fill(Nodata());
  IndexBasinCells();

  // Methods 5 and 6 take the change from a grid per month, and the first one needed is that of the
  // start month.
  if (scenario_.use == 1 && (scenario_.method == 5 || scenario_.method == 6)) LoadScenarioGrid(Period().start.month);

  // No start date matches before a row is read.
  const int before = -static_cast<int>(nodataValue_) - 1;
  // For a nodata value of 9999 the fields become -10000, which no calendar date contains. The
  // range check in ReadControlSection keeps the cast within int.
  date_ = ModelDate{before, before, before, before};
  for (StationSet& s : sets_) s.date = date_;

  // Tested before BuildDescription, whose default case would describe an unknown method as grid
  // reading.
  if (method_ < 1 || method_ > 9) {
    std::ostringstream text;
    text << "error! interpolation method has to range from 1..9 (here: " << method_ << ")\n";
    Fail(messages, text.str(), 53);
  }
  // CreateStatistics writes the description into its header, so the text has to exist first.
  description_ = BuildDescription();
  CreateStatistics(settings);

  // Method 3 combines both sources and opens station and regression files; method 2 skips the
  // station files, and method 9 works from a list of grids instead.
  if (method_ == kIdw || (method_ >= kIdwRegression && method_ <= kSplineResiduals)) OpenStationInputs();
  if (method_ == kRegression || method_ == kIdwRegression) OpenRegressionInputs();
  if (method_ == kRegression) BuildNearestCaches();  // the scenario points of the cells
  if (method_ == kReadGrid) {
    FindStartDateInGridList();
    sets_[0].allValuesEqual = false;
    date_ = sets_[0].date;
    BuildNearestCaches();  // the scenario points of the cells
  }
}

// ---------------------------------------------------------------------------
// The section

void meteointerpol::ReadControlSection() {
  // The parameters are read one after another from the open file, so the order of the reads is the
  // format of the section. A read added, dropped or moved shifts the meaning of the values after
  // it.
  std::ostream& messages = Messages();
  if (!OpenControlFile(ControlFileName(), "rb")) Fail(messages, "error opening " + ControlFileName(), 28);
  FindSection("[" + name_ + "]", true);
  ReadParameter(method_,
                "1 [idw], 2 [regress], [3] [idw+regr], 4 [thiessen] 5 [bilinear] 6 [BIGRES] 7 [bicubic spline] 8 "
                "[SPLINERES] 9 [ReadGrid] for ");
  ReadStationFileLines();
  for (std::size_t r = 1; r < regressions_.size(); ++r)
    ReadParameter(regressions_[r].fileName, "name of the regression file in ");
  ReadParameter(resultFileName_, "name of the result grid in ");
  ReadParameter(writeCode_, "grid write code for result grid in ");
  if (!IsKnownWriteCode(writeCode_)) {
    std::ostringstream text;
    text << "error in control file, [" << name_ << "]: the write code " << writeCode_ << " of the result grid is none ("
         << kWriteCodeDigits << ")\n";
    Fail(messages, text.str(), 17);
  }
  ReadParameter(scaling_, "scaling factor for ");
  ReadParameterPair(statisticsFileName_, statcode_, "name of the statistic result file in ");
  ReadParameter(nodataValue_, "nodata value in ");
  // The marker of missing values lies below -nodata: a magnitude is needed.
  if (!(nodataValue_ > 0 && nodataValue_ < 2147483648.0f)) {
    std::ostringstream text;
    text << "error in control file, [" << name_
         << "]: the nodata value must be a positive magnitude below 2147483648, not " << nodataValue_ << "\n";
    Fail(messages, text.str(), 17);
  }
  // With 9999 the marker is -10000. FinishValue recognises it by equality, so a value has to carry
  // exactly this number to count as missing.
  missing_ = -nodataValue_ - 1;
  ReadParameter(idwWeight_, "idw-weight in ");
  ReadParameter(idwFraction_, "fraction of idw on weighted interpolation (method 3)");
  ReadParameter(maxDistance_, "maximum distance in ");
  ReadParameter(slope_, "slope of the main axis of the anisotropy ellipse in ");
  ReadParameter(ratio_, "anisotropy b/a in ");
  ReadParameter(limits_.lower, "lower limit of results in ");
  ReadParameter(limits_.lowerReplacement, "lower replacement for limit-exceeding results in ");
  ReadParameter(limits_.upper, "upper limit of results in ");
  ReadParameter(limits_.upperReplacement, "upper replacement for limit-exceeding results in ");
  ReadScenarioSection();
  // For weight 2 IdwWeight compares squared distances and needs no root, so a maximum of 300 is
  // kept as 90000. BuildDescription takes the root again for its text.
  if (idwWeight_ == 2.0f) maxDistance_ = maxDistance_ * maxDistance_;
  if (!CloseControlFile()) Fail(messages, "error closing " + ControlFileName(), 11);
}

// Needs method_ to be read already: methods 6 and 8 have two lines, the first for gradients and
// the second for residuals, the others one.
void meteointerpol::ReadStationFileLines() {
  const int count = (method_ == kBilinearResiduals || method_ == kSplineResiduals) ? 2 : 1;
  sets_.clear();
  sets_.resize(At(count));
  std::FILE* file = ControlFileHandle();
  for (int i = 0; i < count; ++i) {
    StationSet& s = sets_[At(i)];
    s.controlLine = controlfile::RestOfLine(file);
    std::istringstream words(s.controlLine);
    if (!(words >> s.fileName)) {
      std::ostringstream text;
      text << "error reading station data file name nr. " << i << " for interpolation of " << name_;
      Fail(Messages(), text.str(), 49);
    }
    const std::size_t at = s.controlLine.find("AdditionalColumns=");
    if (at != std::string::npos) {
      // 18 is the length of "AdditionalColumns=", so the stream starts at the number:
      // "AdditionalColumns=2" yields 2. Inside this block count names the stream, not the number
      // of sets.
      std::istringstream count(s.controlLine.substr(at + 18));
      int columns = 0;
      // The extra columns are tokens to skip: a count that is not one is refused.
      if (!(count >> columns) || columns < 0) {
        std::ostringstream text;
        text << "error in control file, [" << name_ << "]: \"AdditionalColumns=\" of station data file " << s.fileName
             << " gives no count of columns\n";
        Fail(Messages(), text.str(), 49);
      }
      s.additionalColumns = columns;
    }
  }
}

void meteointerpol::ReadScenarioSection() {
  std::ostream& messages = Messages();
  ReadParameter(scenario_.use, "SzenUse in ");
  // When use is not 1 the method is not read and keeps its initial 0, so the code goes on to the
  // point table.
  if (scenario_.use == 1) ReadParameter(scenario_.method, "SzenMeth in ");
  std::FILE* file = ControlFileHandle();
  if (scenario_.method == 5 || scenario_.method == 6) {
    // Thirteen entries let the month serve as index; entry 0 stays empty.
    scenarioGridNames_.assign(13, std::string());
    for (int month = 1; month <= 12; ++month) {
      if (controlfile::Scan(file, scenarioGridNames_[At(month)]) != 1) {
        std::ostringstream text;
        text << "error in the control file: scenariogrid for month " << month << " in " << name_
             << " not found!\nThere have to be exactly 12 filenames after the sceario application mode\nreferring to "
                "each of the 12 months if using scenario method 5.\nHowever, if methods 0..4 are used, NO FILENAMES "
                "are allowed there\n (for backwards compatibility reasons)\n";
        Fail(messages, text.str(), 17);
      }
      ReadRestOfLine();
    }
    return;
  }
  int points = 0;
  // The point count and its rows are read even when no scenario is used, since the reading
  // position has to move past them either way; a count of 0 leaves the table empty.
  ReadParameter(points, "SzenNum in ");
  // The table grows as its rows are read.
  for (int row = 1; row <= points; ++row) {
    interpolation::ScenarioPoint point;
    // The columns are x, y and the twelve months, so month m sits at values[m + 1]: January at 2,
    // December at 13.
    float values[14];
    for (int column = 1; column <= 14; ++column) {
      if (controlfile::Scan(file, values[column - 1]) != 1 || !std::isfinite(values[column - 1])) {
        std::ostringstream text;
        text << "\nerror! scenario-data row " << row << ", column " << column << " in " << name_ << ": read error!";
        Fail(messages, text.str(), 48);
      }
    }
    ReadRestOfLine();
    point.x = values[0];
    point.y = values[1];
    for (int month = 1; month <= 12; ++month) {
      const float v = values[month + 1];
      // Method 3 gives percentages, turned into factors here because ApplyScenario multiplies for
      // it: 10 becomes 1.1 and -5 becomes 0.95.
      point.monthly[At(month)] = scenario_.method == 3 ? v / 100 + 1 : v;
    }
    scenario_.points.push_back(point);
  }
}

std::string meteointerpol::BuildDescription() const {
  const StationSet& s0 = sets_[0];
  const std::string zoneFile = (*Grids())[1].fileName;
  const std::string& control = ControlFileName();
  // The distance as entered: the stored one is its square when the weight is 2.
  const double distance = idwWeight_ == 2.0f ? std::sqrt(static_cast<double>(maxDistance_)) : maxDistance_;
  // snprintf cuts longer texts at 8191 characters and still ends them with a zero, so long file
  // names shorten the description.
  char text[8192];
  switch (method_) {
    case kIdw:
      std::snprintf(text, sizeof text,
                    "%s interpolated with idw from %s, zones from %s, weighting = %4.1f,  maxentf = %8.0f, control "
                    "file %s, additional columns: %d",
                    name_.c_str(), s0.fileName.c_str(), zoneFile.c_str(), static_cast<double>(idwWeight_), distance,
                    control.c_str(), s0.additionalColumns);
      break;
    case kRegression: {
      // Each regression file is appended to the text so far ("%s %s,").
      std::string line = name_ + " interpolated with regression from ";
      for (std::size_t r = 1; r < regressions_.size(); ++r) line += " " + regressions_[r].fileName + ",";
      line += " zones from " + zoneFile + ", control file: " + control;
      // This text is built as a string because the number of files varies; it is cut to the same
      // length as the others.
      return line.substr(0, sizeof text - 1);
    }
    case kIdwRegression:
      std::snprintf(text, sizeof text,
                    "%s interpolated with idh+regression from %s, zones from %s,weighting = %4.1f, fraction distance: "
                    "= %4.1f max distance = %8.0f, control file %s, additional columns: %d",
                    name_.c_str(), s0.fileName.c_str(), zoneFile.c_str(), static_cast<double>(idwWeight_),
                    static_cast<double>(idwFraction_), distance, control.c_str(), s0.additionalColumns);
      break;
    case kThiessen:
      std::snprintf(text, sizeof text,
                    "%s interpolated with Thiessen from %s, zones from %s, control file %s, additional columns: %d",
                    name_.c_str(), s0.fileName.c_str(), zoneFile.c_str(), control.c_str(), s0.additionalColumns);
      break;
    case kBilinear:
      std::snprintf(text, sizeof text,
                    "%s interpolated with bilinear interpolation from %s, zones from %s, control file %s, additional "
                    "columns: %d",
                    name_.c_str(), s0.fileName.c_str(), zoneFile.c_str(), control.c_str(), s0.additionalColumns);
      break;
    case kBilinearResiduals:
      std::snprintf(text, sizeof text,
                    "%s interpolated with bilinear interpolation of gradients (%s, add. col.: %d) and residuals (%s, "
                    "add. col.: %d), linearly combined, zones from %s, control file %s",
                    name_.c_str(), s0.fileName.c_str(), s0.additionalColumns, sets_[1].fileName.c_str(),
                    sets_[1].additionalColumns, zoneFile.c_str(), control.c_str());
      break;
    case kSpline:
      std::snprintf(text, sizeof text,
                    "%s interpolated with bicubic spline interpolation (%s, add. col.: %d), zones from %s, control "
                    "file %s",
                    name_.c_str(), s0.fileName.c_str(), s0.additionalColumns, zoneFile.c_str(), control.c_str());
      break;
    case kSplineResiduals:
      std::snprintf(text, sizeof text,
                    "%s interpolated with bicubic spline interpolation of gradients (%s, add. col.: %d) and residuals "
                    "(%s, add. col.: %d), linearly combined, zones from %s, control file %s",
                    name_.c_str(), s0.fileName.c_str(), s0.additionalColumns, sets_[1].fileName.c_str(),
                    sets_[1].additionalColumns, zoneFile.c_str(), control.c_str());
      break;
    // Reached by method 9 only, as Construct has refused numbers outside 1..9 before.
    default:
      std::snprintf(text, sizeof text,
                    "%s read in from grids containing already interpolated data (%s, add. col.: %d) zones from %s, "
                    "control file %s",
                    name_.c_str(), s0.fileName.c_str(), s0.additionalColumns, zoneFile.c_str(), control.c_str());
      break;
  }
  return text;
}

void meteointerpol::CreateStatistics(const SubmodelSettings& settings) {
  int status = 0;
  const std::vector<int>& list = OutputList();
  const ZoneTables& zones = Zones();
  // The constructor reports failure through status, which has to be tested before the header is
  // written.
  statistics_ = std::make_unique<zonalstatistic>(statcode_, Messages(), status, RelCellArea(), Rows(), Columns(),
                                                 *zones.records, zones.count, 3, statisticsFileName_, list[0], list);
  if (status != 0) throw ModelError(status);
  statistics_->WriteHeader(description_, "", settings.registry, settings.registryHighest);
}

void meteointerpol::OpenStationInputs() {
  for (std::size_t i = 0; i < sets_.size(); ++i) {
    const int set = static_cast<int>(i);
    // The station description comes first because the comparison and the buffer sizes below need
    // the station count.
    ReadStationDescription(set);
    if (i == 1) CompareStationSets();
    FindStartDateInStationFile(set);
    StationSet& s = sets_[i];
    // The number of rows shrinks as stations are added, which holds the buffer near a fixed size:
    // 10 stations give 262143 / 60 = 4369 rows, 100 give 624. From 65531 stations on the quotient
    // is 0 and the minimum of 1 takes over.
    s.capacity = std::max(1, 262143 / (4 * s.count + 20));
    // An index past the last row, together with 0 buffered rows, marks the buffer as holding
    // nothing yet.
    s.readIndex = s.capacity + 1;
    s.buffered = 0;
    s.rowDates.assign(At(s.capacity) + 1, ModelDate{});
    // Each row has count + 1 places, so station numbers can index it from 1. The factors are
    // converted first to form the product in size_t.
    s.rowValues.assign(At(s.capacity) * (At(s.count) + 1), 0.0f);
  }
  if (method_ >= kBilinear && method_ <= kSplineResiduals) EstimateMeshOrientation();
  // The slope is entered in degrees and kept in radians from here on: 45 becomes about 0.785.
  // Running this twice would scale it twice.
  slope_ = static_cast<float>(slope_ * 0.017453292519944444);
  if (ratio_ < 1) CreateRotatedCoordinateGrids();
  SetupAnisotropy();
  ComputeAverageStationDistances();
  if (method_ == kBilinear || method_ == kBilinearResiduals) ChooseLookUpStations(static_cast<int>(sets_.size()));
  if (method_ == kSpline || method_ == kSplineResiduals) BuildSplineMesh();
  date_ = sets_[0].date;
  // The caches hold what follows from positions and parameters, not from station values, so they
  // are built once, after the steps that may rotate the coordinates.
  if (method_ == kIdw || method_ == kIdwRegression) BuildIdwCache();
  BuildNearestCaches();
}

void meteointerpol::CompareStationSets() const {
  const StationSet& first = sets_[0];
  const StationSet& second = sets_[1];
  const char* const kEnd = "------- Program terminated due to input data error ---------\n\n";
  // The counts are compared first because the loop below uses the count of the first set to index
  // the arrays of both.
  if (second.count != first.count) {
    std::ostringstream text;
    text << "\n\n------- Error 73 in Interpolation input data ---------\n"
         << "meteorological station files " << second.fileName << " \nand " << first.fileName
         << " contain a different number of stations \n(" << second.count << " and " << first.count << ", resp.)\n"
         << "these data has to be identical in both files for interpolation method 6\n"
         << kEnd;
    Fail(Messages(), text.str(), 73);
  }
  for (int k = 1; k <= first.count; ++k) {
    const std::size_t i = At(k);
    // The comparison has no tolerance: coordinates of 100 and 100.5 already count as different
    // stations. The first mismatch is the one reported.
    if (second.altitude[i] == first.altitude[i] && second.x[i] == first.x[i] && second.y[i] == first.y[i]) continue;
    std::ostringstream text;
    text << "\n\n------- Error 73 in Interpolation input data ---------\n"
         << "Altitude and/or coordinates of station " << k << " are different in\nmeteorological station files "
         << second.fileName << "\nH: " << second.altitude[i] << ",\tX: " << second.x[i] << "\tY: " << second.y[i]
         << "\nand\n"
         << first.fileName << "\nH: " << first.altitude[i] << ",\tX: " << first.x[i] << "\tY: " << first.y[i] << "\n"
         << "These data has to be identical in both files for interpolation method 6\n"
         << kEnd;
    Fail(Messages(), text.str(), 73);
  }
}

void meteointerpol::OpenRegressionInputs() {
  for (std::size_t set = 1; set < regressions_.size(); ++set) {
    FindStartDateInRegressionFile(static_cast<int>(set));
    RegressionSet& r = regressions_[set];
    r.capacity = 4095;
    // One past the capacity, as for the station buffers, because no row has been read into the
    // buffer yet.
    r.readIndex = 4096;
    r.buffered = 0;
  }
}

// ---------------------------------------------------------------------------
// The step

void meteointerpol::Interpolate(int hour, int day, int month, int year) {
  std::ostream& messages = Messages();
  // date_ belongs to the data at hand. If it differs from the requested time, the values would be
  // assigned to the wrong step, so this is an error and nothing is interpolated.
  if (date_.hour != hour || date_.day != day || date_.month != month || date_.year != year) {
    std::ostringstream text;
    text << "-----------------------------------------------------------------------------\nerror in date columns of "
         << name_ << "\n\nfirst Meteo data set (this is the set from which data is get:\n"
         << day << "." << month << "." << year << " " << hour << ". h\n\nbut in " << name_ << ":\n"
         << date_.day << "." << date_.month << "." << date_.year << " " << date_.hour
         << ". h\n\n-----------------------------------------------------------------------------\n";
    Fail(messages, text.str(), 52);
  }
  SetCurrentDate(date_);
  const int interval = GetOutputInterval();
  // Interval 1 prints each step and 0 none; testing for 0 first keeps the remainder from dividing
  // by it. With interval 6 and no added hours the line comes at 0, 6, 12 and 18 h.
  if (interval == 1 || (interval != 0 && (hour + static_cast<int>(minToIntEndHoursOfData_)) % interval == 0)) {
    messages << std::setw(20) << name_ << " " << day << "." << month << "." << year << " " << hour << ". h ";
    if (scenario_.use == 1) messages << "using scenarios!";
    messages << "\n";
  }

  if (scenario_.use == 1) PrepareScenarios();
  if (method_ == kSpline || method_ == kSplineResiduals) ResampleSplines();
  if (method_ == kReadGrid) {
    // The step's grid is read into the result grid, the interrupt signal ignored.
    ReadGrid(sets_[0].gridFileName, *result_, 1, false, false);
    platform::InstallApplicationHandler();
  }
  // The validity flags have to match the current values before FillCells, since the interpolation
  // functions skip stations by them.
  UpdateValidity();
  // NewStep and EndStep enclose the filling of the cells, so the statistics cover exactly one
  // step.
  statistics_->NewStep();
  FillCells();
  statistics_->EndStep(date_.year, date_.month, date_.day, date_.hour);
}

void meteointerpol::WriteResultGrid() { WriteGridOutputs(resultIndex_); }

void meteointerpol::StopAtCurrentDate() { SetEndDate(date_.year, date_.month, date_.day, date_.hour); }

void meteointerpol::FlushStatistics() {
  // ClearMemory drops the statistics object; a flush after that does nothing.
  if (statistics_) statistics_->FlushBuffer();
}

void meteointerpol::ClearMemory() {
  if (statistics_) statistics_->ClearMemory();
  statistics_.reset();
  if (Grids()) {
    // The scenario grid uses the index after the result grid, so that index must not be given to
    // another grid.
    if (scenarioGrid_) FreeGrid(resultIndex_ + 1);
    if (rotatedXIndex_ > 0) FreeGrid(rotatedXIndex_);
    if (rotatedYIndex_ > 0) FreeGrid(rotatedYIndex_);
    if (result_) FreeGrid(resultIndex_);
  }
  // These members double as flags for the frees above; resetting them lets a second call pass
  // without freeing a grid twice.
  scenarioGrid_ = nullptr;
  result_ = nullptr;
  rotatedXIndex_ = rotatedYIndex_ = 0;
  // The lists are closed while the sets that own them still exist.
  for (StationSet& s : sets_) s.gridList.Close();
  sets_.clear();
  regressions_.clear();
  scenario_.points.clear();
  scenarioGridNames_.clear();
  idwCache_.Clear();
  nearestCache_.Clear();
  nearestScenario_.clear();
  lookUp_.clear();
  splines_.reset();
  meshStation_ = Matrix<int>();
  meshX_ = FloatGrid();
  meshY_ = FloatGrid();
  meshValues_ = FloatGrid();
  meshDerivatives_ = FloatGrid();
  residualSpline_ = FloatGrid();
  // The base class comes last, as the frees above still need the grid table.
  modelobject::ClearMemory();
}
