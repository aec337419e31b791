// The global sections of the control file: output interval and list, coordinates,
// meteorological variables, zone grid, elevation model, standard grids, model time,
// radiation-correction switch and variable grids.

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "setup/defaultini.h"

namespace {

// Longest names the model keeps: meteorological variables, grid file names, grid labels.
constexpr std::size_t kMaxMeteoName = 200;
constexpr std::size_t kMaxFileName = 1200;
constexpr std::size_t kMaxLabel = 100;

long Clamp(long value, long low, long high) { return value < low ? low : (value > high ? high : value); }

}  // namespace

// The limit itself is still allowed: a label of exactly 100 characters passes and one of 101 stops
// the run.
void defaultini::CheckNameLength(const std::string& name, std::size_t limit, std::string_view what) {
  if (name.size() <= limit) return;
  std::ostringstream text;
  text << "error in control file, " << what << " longer than " << limit << " characters: " << name << "\n";
  Fail(Messages(), text.str(), 17);
}

// A write code has the digits of the grid outputs: units 0 to 5, tens 0 to 8,
// hundreds 0 to 3, thousands 0 to 2. (Every read code is one: 1 reads the grid,
// any other fills it with the default.)
void defaultini::CheckWriteCode(int grid, const std::string& label, int writeCode) {
  if (IsKnownWriteCode(writeCode)) return;
  std::ostringstream text;
  text << "error in control file, [variable_grids]: grid " << grid << " (" << label << ") has the write code "
       << writeCode << ", which is none (" << kWriteCodeDigits << ")\n";
  Fail(Messages(), text.str(), 17);
}

// Both bounds belong to the allowed range. Infinite values and not-a-number are refused whatever
// the bounds are.
void defaultini::CheckRange(std::string_view section, std::string_view what, double value, double low, double high) {
  if (std::isfinite(value) && value >= low && value <= high) return;
  std::ostringstream text;
  text << "error in control file, " << section << ": " << what << " must lie within " << low << " and " << high
       << ", not " << value << "\n";
  Fail(Messages(), text.str(), 17);
}

// Reads one value and drops the rest of its line, even when the scan fails, so the next read
// starts on a new line. It returns false instead of stopping, which leaves the choice between a
// default and an error to the caller.
template <typename T>
bool defaultini::ReadPlain(T& target) {
  std::FILE* file = ControlFileHandle();
  const int result = file ? controlfile::Scan(file, target) : EOF;
  if (file) ReadRestOfLine();
  return result == 1;
}

// For values that have no default: a failed read ends in a control-file error.
template <typename T>
void defaultini::ReadStrict(T& target, std::string_view what) {
  if (!ReadPlain(target)) ControlFileError(what, "");
}

// Opens the given copy of the control file, reads its sections and closes it again. Methods that
// only call FindSection, such as ReadGridSections and ReadModelTime, therefore need the file to be
// opened again before they run.
void defaultini::ReadGeneralSections(const std::string& copyName) {
  if (!OpenControlFile(copyName, "r")) Fail(Messages(), "Fehler beim Oeffnen " + copyName + "\n", 28);

  FindSection("[output_interval]", true);
  ReadStrict(outputIntervalRead, "output control");
  // A missing value and a wrong one differ here: an unreadable switch becomes 0, but a number
  // other than 0 or 1 becomes 1. For the next switch both cases give 0.
  if (!ReadPlain(stationWarningSwitch)) stationWarningSwitch = 0;
  if (stationWarningSwitch < 0 || stationWarningSwitch > 1) stationWarningSwitch = 1;
  if (!ReadPlain(thirdOutputSwitch)) thirdOutputSwitch = 0;
  if (thirdOutputSwitch < 0 || thirdOutputSwitch > 1) thirdOutputSwitch = 0;
  if (!ReadPlain(minToIntEndRead)) minToIntEndRead = 0;
  // The shift must be a number of minutes within a day; a negative one counts as 0.
  if (!std::isfinite(minToIntEndRead) || minToIntEndRead > 1440)
    CheckRange("[output_interval]", "the fourth value (minutes from the time stamp of the data to the end of the step)",
               minToIntEndRead, 0, 1440);
  if (minToIntEndRead < 0) minToIntEndRead = 0;

  FindSection("[output_list]", true);
  int count = 0;
  // Only white space may follow the count: the codes are read from right behind it.
  std::FILE* file = ControlFileHandle();
  // Scan leaves the rest of the line unread, so the first code may stand on the same line as the
  // count. ReadStrict drops the line behind each code, so every further code needs a line of its
  // own.
  if (controlfile::Scan(file, count) != 1 || count < 0) ControlFileError("number of subbasins in output list", "");
  // Entry 0 holds the count, and the codes follow from index 1.
  std::vector<int> outputList(1, count);
  for (int i = 1; i <= count; ++i) {
    int code = 0;
    ReadStrict(code, "codes in output-list");
    // Codes must rise strictly, so 3, 7, 7 fails at the third. The first code is exempt because
    // the last entry is then still the count: with a count of 5, a first code of 2 would otherwise
    // be refused.
    if (i > 1 && code <= outputList.back())
      Fail(Messages(),
           "\nError in control file: order of subbasin codes in output_list!\n"
           "if output should be written for a specified set of subbasins,\n"
           "(specified by a statcode of 5 for averaging in time or 6 for summing in time)\n"
           "than the codes has to be arranged in ascendend order\n"
           ".look in [output_list]\n",
           97);
    outputList.push_back(code);
  }
  SetOutputList(std::move(outputList));

  FindSection("[coordinates]", true);
  ReadStrict(coordinates.latitude, "geographic latitude");
  ReadStrict(coordinates.longitude, "geographic longitude");
  ReadStrict(coordinates.referenceMeridian, "reference meridian");
  ReadStrict(coordinates.timeShift, "time shift of data time to lokal time");
  CheckRange("[coordinates]", "the latitude (degrees)", coordinates.latitude, -90, 90);
  // The range admits both ways of counting, from -180 to 180 and from 0 to 360 degrees.
  CheckRange("[coordinates]", "the longitude (degrees)", coordinates.longitude, -180, 360);
  // These two values have no bounds; they only have to be finite.
  for (auto [what, value] : {std::pair<const char*, float>{"the reference meridian", coordinates.referenceMeridian},
                             {"the time shift", coordinates.timeShift}}) {
    if (std::isfinite(value)) continue;
    std::ostringstream text;
    text << "error in control file, [coordinates]: " << what << " must be a finite number, not " << value << "\n";
    Fail(Messages(), text.str(), 17);
  }

  FindSection("[meteo_data_count]", true);
  ReadStrict(meteoCount, "number of meteorological variables");
  if (meteoCount < 0) CheckRange("[meteo_data_count]", "the number of meteorological variables", meteoCount, 0, 499);

  FindSection("[meteo_names]", true);
  // An empty entry 0 makes the index of a name equal to its number in the file.
  meteoNames.assign(1, std::string());
  for (int p = 1; p <= meteoCount; ++p) {
    std::string name;
    if (!ReadPlain(name)) {
      // The names are grown as they are read: a count beyond the file ends here.
      std::ostringstream text;
      text << "error in control file, [meteo_names]: the file ends before name " << p << " of the " << meteoCount
           << " that [meteo_data_count] announces\n";
      Fail(Messages(), text.str(), 17);
    }
    CheckNameLength(name, kMaxMeteoName, "[meteo_names]: name of meteorological variable " + std::to_string(p));
    meteoNames.push_back(name);
  }

  if (!CloseControlFile()) Fail(Messages(), "error closing " + copyName + "\n", 11);
}

// Expects an open control file. The zone grid always takes record 1 and the elevation model record
// 2, so the standard grids start at record 3. The grids are only registered here, not read.
void defaultini::ReadGridSections() {
  std::string fileName;
  FindSection("[zone_grid]", true);
  ReadParameter(fileName, " Name fuer ");
  CheckNameLength(fileName, kMaxFileName, "[zone_grid]: file name");
  RegisterGrid(1, fileName, nullptr, nullptr, 1, "[zone_grid]", 0);
  FindSection("[elevation_model]", true);
  ReadParameter(fileName, " Name fuer ");
  CheckNameLength(fileName, kMaxFileName, "[elevation_model]: file name");
  RegisterGrid(2, fileName, nullptr, nullptr, 1, "[elevation_model]", 0);

  FindSection("[standard_grids]", true);
  int count = 0;
  ReadParameter(count, "Anzahl der Grids fuer ");
  if (count < 0) ControlFileError("Anzahl der Grids fuer ", ModuleName());
  std::FILE* file = ControlFileHandle();
  for (int j = 1; j <= count; ++j) {
    std::string label;
    int fillCode = 0;
    // File name, label and fill code are scanned together, and what follows them on the line is
    // ignored.
    if (controlfile::Scan(file, fileName) != 1 || controlfile::Scan(file, label) != 1 ||
        controlfile::Scan(file, fillCode) != 1) {
      char what[160];
      std::snprintf(what, sizeof what,
                    "\nFehler beim Lesen des Standard-Gridnamens oder des Groessenbezeichners %d in\n", j);
      ControlFileError(what, ModuleName());
    }
    ReadRestOfLine();
    CheckNameLength(fileName, kMaxFileName, "[standard_grids]: file name of grid " + std::to_string(j));
    CheckNameLength(label, kMaxLabel, "[standard_grids]: label of grid " + std::to_string(j));
    RegisterGrid(j + 2, fileName, nullptr, nullptr, 1, label, 0);
    (*Grids())[j + 2].fillCode = fillCode;
  }
  // The two fixed grids are not included, so code that derives a record number from this count
  // adds 2.
  inputGridCount = count;
}

// Reads hour, day, month and year, first of the start and then of the end, from an open control
// file. The order of the steps matters: years are completed and checked first, then months are
// clamped, and only then can the days be limited by the length of their month.
void defaultini::ReadModelTime() {
  FindSection("[model_time]", true);
  long startHour = 0, startDay = 0, startMonth = 0, startYear = 0;
  long endHour = 0, endDay = 0, endMonth = 0, endYear = 0;
  ReadParameter(startHour, "starting hour in ");
  ReadParameter(startDay, "starting day in ");
  ReadParameter(startMonth, "starting month in ");
  ReadParameter(startYear, "starting year in ");
  ReadParameter(endHour, "end hour in ");
  ReadParameter(endDay, "and day in ");
  ReadParameter(endMonth, "end month in ");
  ReadParameter(endYear, "end year in ");

  // Two-digit years belong to the twentieth century.
  if (startYear < 1000) startYear += 1900;
  // An end year of 97 becomes 1997, while 1997 stays as it is. The range check has to follow this
  // step.
  if (endYear < 1000) endYear += 1900;
  // Dates beyond these compare wrongly (their date keys overflow).
  CheckRange("[model_time]", "the start year", static_cast<double>(startYear), 1, 9999);
  CheckRange("[model_time]", "the end year", static_cast<double>(endYear), 1, 9999);
  // The hours are not clamped, but their dates must have a date key.
  for (auto [what, hour] : {std::pair<const char*, long>{"the start hour", startHour}, {"the end hour", endHour}}) {
    // Takes the largest date, 31 December 9999, whose key without the hour is 89280744. Hours up
    // to 2058202903 therefore still fit a 32-bit int. The sum is formed in long long so that the
    // test itself cannot overflow.
    const long long key = 8928LL * 9999 + 744LL * 12 + 24LL * 31 + hour;
    if (hour >= std::numeric_limits<int>::min() / 2 && key <= std::numeric_limits<int>::max()) continue;
    std::ostringstream text;
    text << "error in control file, [model_time]: " << what << " " << hour << " gives a date beyond the calendar\n";
    Fail(Messages(), text.str(), 17);
  }
  // A month of 0 becomes 1 and one of 13 becomes 12, so MonthLength below gets a valid month.
  startMonth = Clamp(startMonth, 1, 12);
  endMonth = Clamp(endMonth, 1, 12);
  // The February of the end year decides both days.
  endYearFebruary = calendar::GregorianFebruary(endYear);
  // A day beyond the month is moved back to its last day: 31 April becomes 30 April.
  endDay = Clamp(endDay, 1, calendar::MonthLength(static_cast<int>(endMonth), endYearFebruary));
  startDay = Clamp(startDay, 1, calendar::MonthLength(static_cast<int>(startMonth), endYearFebruary));

  const ModelDate start{static_cast<int>(startHour), static_cast<int>(startDay), static_cast<int>(startMonth),
                        static_cast<int>(startYear)};
  const ModelDate end{static_cast<int>(endHour), static_cast<int>(endDay), static_cast<int>(endMonth),
                      static_cast<int>(endYear)};
  // A run that ends before it starts would do one step and report success.
  if (end.Key() < start.Key()) {
    std::ostringstream text;
    text << "error in control file, [model_time]: the end date " << end.day << "." << end.month << "." << end.year
         << " " << end.hour << ". h lies before the start date " << start.day << "." << start.month << "."
         << start.year << " " << start.hour << ". h\n";
    // Only an end before the start stops here; equal dates pass.
    Fail(Messages(), text.str(), 17);
  }
  SetStartDate(start);
  // The arguments run from year to hour, the reverse of the order in ModelDate.
  SetEndDate(end.year, end.month, end.day, end.hour);
}

// Expects an open control file. A value that cannot be read switches the correction off instead of
// stopping the run.
void defaultini::ReadRadiationCorrectionSwitch() {
  FindSection("[radiation_correction]", true);
  if (!ReadPlain(radiationCorrectionSwitch)) radiationCorrectionSwitch = 0;
}

// Opens the control file itself, then reads each grid from its file or fills it with its default.
// The zone grid must be loaded before, because it decides which cells get the default, and
// inputGridCount must already cover the earlier grids, because it fixes the record numbers.
void defaultini::ReadVariableGrids() {
  if (!OpenControlFile()) Fail(Messages(), "error opening " + ControlFileName() + "\n", 21);
  FindSection("[variable_grids]", true);
  int count = 0;
  ReadParameter(count, " number of variable grids ");
  if (count < 0) ControlFileError(" number of variable grids ", ModuleName());

  constexpr char kFullTable[] = "no free grid found in memory (an Position 500)\n";
  // WriteVariableGrids walks the records from this one on, so it has to be the record that the
  // loop below gives to its first grid. It is looked up before the loop starts to fill records.
  // With a count of 0 it is not set, and the writing loop has nothing to visit.
  if (count > 0) firstVariableRecord = FirstRecordWithoutFileName(GridTable::kNoFreeRecord, kFullTable);
  readCodes.assign(1, 0);  // grown per grid read, so a wrong count allocates nothing
  std::FILE* file = ControlFileHandle();
  for (int i = 1; i <= count; ++i) {
    std::string fileName;
    std::string label;
    int fillCode = 0;
    float defaultValue = 0;
    if (controlfile::Scan(file, fileName) != 1 || controlfile::Scan(file, label) != 1 ||
        controlfile::Scan(file, fillCode) != 1 || controlfile::Scan(file, defaultValue) != 1) {
      char what[200];
      std::snprintf(what, sizeof what,
                    "\nfile for vargrid %d or the identifier or the fillcode or the defaultvalue (which is new in "
                    "version 7.7) in ",
                    i);
      ControlFileError(what, ModuleName());
    }
    // The write code and the read code are read as parameters of their own, so the rest of the
    // entry line must be gone first.
    ReadRestOfLine();
    CheckNameLength(fileName, kMaxFileName, "[variable_grids]: file name of grid " + std::to_string(i));
    CheckNameLength(label, kMaxLabel, "[variable_grids]: label of grid " + std::to_string(i));
    int writeCode = 0;
    int readCode = 0;
    ReadParameter(writeCode, "Writegrid for a variable grid ");
    ReadParameter(readCode, "Readgrid for a variable grid ");
    CheckWriteCode(i, label, writeCode);
    readCodes.push_back(readCode);

    // With four standard grids in records 3 to 6, the first variable grid gets 4 + 2 + 1 = 7. The
    // number is checked before the table is touched.
    const int record = inputGridCount + 2 + i;
    CheckRecord(record, kFullTable);
    FloatGrid* grid = nullptr;
    // Only read code 1 loads the file. With other codes the file name is just stored with the new
    // grid, and the file need not exist yet.
    if (readCode == 1) {
      RegisterGrid(record, fileName, nullptr, nullptr, 1, label, writeCode);
      grid = &ReadRecordGrid(record, fillCode);
    } else {
      grid = &CreateGrid(record, fileName, label, writeCode);
      const FloatGrid& zone = *zoneGrid;
      // Cells without a zone get nodata instead of the default, so the new grid has the same
      // outline as the zone grid.
      for (int r = 1; r <= Rows(); ++r)
        for (int c = 1; c <= Columns(); ++c) (*grid)[r][c] = zone[r][c] > Nodata() ? defaultValue : Nodata();
    }
    (*Grids())[record].fillCode = fillCode;
    // The label must match exactly. The pointer and the flag are kept for the land-use parameter
    // grids, which are told whether the storage came from a file or from the default.
    if (label == "soil_storage") {
      soilStorageGrid = grid;
      soilStorageRead = readCode == 1;
    }
  }
  variableGridCount = count;
  // Added only after the loop, because the record numbers in it are computed from the old count
  // plus i; raising the count per grid would leave gaps.
  inputGridCount += count;
}

void defaultini::WriteVariableGrids(int hour, int day, int month, int year) {
  // The date is set first because the output call below receives only the record number.
  SetCurrentDate(ModelDate{hour, day, month, year});
  // Relies on the variable grids lying in one unbroken run of records, as ReadVariableGrids places
  // them.
  for (int record = firstVariableRecord; record < firstVariableRecord + variableGridCount; ++record)
    WriteGridOutputs(record);
}
