/*
 * Gives a model its settings, its control-file input and its access to the shared grid table.
 * Reading works line by line: FindSection places the file behind a section head, and ReadParameter
 * then takes the first value of a line and stores the remainder in lineBuffer_. Grids are entered
 * under a label with a write code whose digits decide which aggregate matrices are allocated, and
 * are later found by that label. The grid table must be set before any grid method is used.
 * Missing input or grids end in an error with a numeric code.
 */
#include "framework/modelobject.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/platform.h"

namespace controlfile {

namespace {

// Reads an optionally signed decimal integer the way "%d" does, except that a value
// outside the target's range is a failed read rather than undefined behaviour.
template <typename T>
int ScanInteger(std::FILE* file, T& target) {
  // Follows the scanf results: 1 for a value, 0 for text that is no usable number, EOF when just
  // white space was left. The target changes only on 1.
  int c = std::getc(file);
  while (c != EOF && std::isspace(c)) c = std::getc(file);
  if (c == EOF) return EOF;
  std::string text;
  if (c == '+' || c == '-') {
    text.push_back(static_cast<char>(c));
    c = std::getc(file);
  }
  const std::size_t signLength = text.size();
  while (c != EOF && std::isdigit(c)) {
    text.push_back(static_cast<char>(c));
    c = std::getc(file);
  }
  // The character after the number goes back, so that RestOfLine still sees the line end. Without
  // this, reading "12" at the end of a line would make RestOfLine swallow the following line.
  if (c != EOF) std::ungetc(c, file);
  // No digit was found. A sign that was read stays consumed.
  if (text.size() == signLength) return 0;
  // strtoll sets errno on overflow but does not clear it, so an old ERANGE would reject a good
  // value. The limits of T are tested as well: 3000000000 fits long long but is refused for a
  // 32-bit int.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) return 0;
  target = static_cast<T>(value);
  return 1;
}

}  // namespace

int Scan(std::FILE* file, int& target) { return ScanInteger(file, target); }
int Scan(std::FILE* file, long& target) { return ScanInteger(file, target); }
int Scan(std::FILE* file, float& target) { return std::fscanf(file, "%f", &target); }
int Scan(std::FILE* file, double& target) { return std::fscanf(file, "%lf", &target); }

// Reads one word up to white space, of any length. At the end of the file the target keeps its old
// text.
int Scan(std::FILE* file, std::string& target) {
  int c = std::getc(file);
  while (c != EOF && std::isspace(c)) c = std::getc(file);
  if (c == EOF) return EOF;
  target.clear();
  while (c != EOF && !std::isspace(c)) {
    target.push_back(static_cast<char>(c));
    c = std::getc(file);
  }
  if (c != EOF) std::ungetc(c, file);
  return 1;
}

// Unlike the other overloads, "%c" does not skip white space, so a leading blank is itself the
// value.
int Scan(std::FILE* file, char& target) { return std::fscanf(file, "%c", &target); }

// Consumes the line end without returning it, so the next read starts on the following line. An
// empty result means an empty rest or the end of the file.
std::string RestOfLine(std::FILE* file) {
  std::string rest;
  int c;
  while ((c = std::getc(file)) != EOF && c != '\n') rest.push_back(static_cast<char>(c));
  return rest;
}

}  // namespace controlfile

modelobject::modelobject(std::ostream& messageStream, std::string controlFileName)
    : messages_(&messageStream), controlFileName_(std::move(controlFileName)) {}

void modelobject::TakeSettings(const SubmodelSettings& settings) {
  SetMinToIntEnd(settings.minToIntEnd);
  SetOutputInterval(settings.outputInterval);
  // Element 0 carries the number of entries behind it, whatever the caller put there: a list of 3
  // elements gets 2. An empty list becomes {0}, so element 0 exists before it is written.
  std::vector<int> list = settings.outputList.empty() ? std::vector<int>{0} : settings.outputList;
  list[0] = static_cast<int>(list.size()) - 1;
  SetOutputList(std::move(list));
  SetGridTable(settings.gridTable);
  SetZoneTables(settings.zones);
  SetRegionTables(settings.regions);
  SetGeometry(settings.geometry);
  SetStartDate(settings.period.start);
  SetEndDate(settings.period.end.year, settings.period.end.month, settings.period.end.day, settings.period.end.hour);
  SetTables(settings.tables);
  // Must come after SetGridTable, because FindGrid searches the member table. The grid is
  // optional: index 0 means not found and skips the call.
  if (settings.gridTable) {
    if (const int index = FindGrid("RelCellArea")) SetRelCellArea((*settings.gridTable)[index].data);
  }
}

bool modelobject::OpenControlFile() { return controlFile_.Open(controlFileName_, "r"); }

bool modelobject::CloseControlFile() { return controlFile_.Close(); }

void modelobject::WriteLog(std::string_view text) {
  CFile log;
  if (!log.Open("modell.log", "a")) Fail(*messages_, "error opening log file modell.log\n", 61);
  const std::string date = platform::WallClockDate();
  // The precision limits the output to the view's length, since a string_view need not end in a
  // null character.
  std::fprintf(log.get(), "%s\n: %.*s\n", date.c_str(), static_cast<int>(text.size()), text.data());
  log.Close();
}

void modelobject::SetEndDate(int year, int month, int day, int hour) {
  period_.end = ModelDate{hour, day, month, year};
  endKey_ = DateKey(year, month, day, hour);
}

// ---------------------------------------------------------------------------
// Control file

void modelobject::ControlFileError(std::string_view what, std::string_view where) {
  std::ostringstream text;
  text << "error in control file, " << what << where << "not found!\n";
  Fail(*messages_, text.str(), 17);
}

void modelobject::WriteError(std::string_view fileName, int code) {
  std::ostringstream text;
  text << "write error " << fileName << " ! (" << code << ")\n";
  Fail(*messages_, text.str(), code);
}

void modelobject::ReadError(std::string_view fileName, int code) {
  std::ostringstream text;
  text << "read error " << fileName << " ! (" << code << ")\n";
  Fail(*messages_, text.str(), code);
}

template <typename T>
int modelobject::ReadValue(std::FILE* file, T& target, const char* format, std::string_view what) {
  // A missing file is treated like the end of the file, so both take the same error path.
  const int result = file ? controlfile::Scan(file, target) : EOF;
  if (result != 1) {
    T* targetAddress = &target;
    std::cout << "--> In ." << std::endl;
    std::cout << " Status of read statement: " << result << std::endl;
    std::cout << "     Format of input read: " << format << std::endl;
    std::cout << "                   string: " << (lineBuffer_.empty() ? std::string() : lineBuffer_.substr(0, 1))
              << std::endl;
    std::cout << "                     &val: " << static_cast<const void*>(&targetAddress)
              << " or direct as var: " << static_cast<const void*>(targetAddress) << "\n"
              << std::endl;
    // Reads one more word to show where reading stopped, cut to 1000 characters. Moving the file
    // position does no harm here, because ControlFileError follows.
    std::string next;
    if (file) controlfile::Scan(file, next);
    if (next.size() > 1000) next.resize(1000);
    std::cout << "  Next line in Tarvel control file: " << next << "\n\n\n" << std::flush;
    ControlFileError(what, moduleName_);
  }
  // Anything behind the value is taken off the file, so a second value on the same line cannot be
  // read by the next call.
  lineBuffer_ = controlfile::RestOfLine(file);
  return result;
}

int modelobject::ReadParameter(std::FILE* file, int& target, std::string_view what) {
  return ReadValue(file, target, "%d", what);
}
int modelobject::ReadParameter(std::FILE* file, long& target, std::string_view what) {
  return ReadValue(file, target, "%ld", what);
}
int modelobject::ReadParameter(std::FILE* file, float& target, std::string_view what) {
  return ReadValue(file, target, "%f", what);
}
int modelobject::ReadParameter(std::FILE* file, double& target, std::string_view what) {
  return ReadValue(file, target, "%lf", what);
}
int modelobject::ReadParameter(std::FILE* file, std::string& target, std::string_view what) {
  return ReadValue(file, target, "%s", what);
}
int modelobject::ReadParameter(std::FILE* file, char& target, std::string_view what) {
  return ReadValue(file, target, "%c", what);
}

// Searches from the start of the file at each call, so sections may stand in any order. Only the
// first word of a line is compared, hence a section name with a blank in it cannot match. After a
// hit, the file stands at the line below the head.
bool modelobject::FindSection(std::string_view section, bool report) {
  std::FILE* file = controlFile_.get();
  bool found = false;
  if (file) {
    std::rewind(file);
    std::string word;
    while (controlfile::Scan(file, word) == 1) {
      lineBuffer_ = controlfile::RestOfLine(file);
      if (word == section) {
        found = true;
        break;
      }
    }
  }
  // A head on the last line without a line end leaves the file at its end: not found.
  if (!found || std::feof(file)) {
    if (report) ControlFileError(section, "(EOF)");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Grid table

void modelobject::CheckRecordIndex(int index) {
  // Index 500, which FindFree returns for a full table, is caught here, so callers can pass its
  // result on unchecked.
  if (index < GridTable::kFirst || index > GridTable::kLast) {
    std::ostringstream text;
    text << "no free grid in memory,(max. " << GridTable::kNoFreeRecord << ")!\n";
    Fail(*messages_, text.str(), 12);
  }
}

// Fills a record from scratch and allocates the aggregates that its write code asks for. The
// record stores the grid pointers without taking ownership. fileName and label must not refer to
// strings inside the same record, because the reset below clears them before they are copied.
void modelobject::RegisterGrid(int index, const std::string& fileName, FloatGrid* grid, Grid3D* grid3d, int layers,
                               const std::string& label, int writeCode) {
  CheckRecordIndex(index);
  gridinfo& record = (*gridTable_)[index];
  // Drops the matrices, flags and cached vegetation pointers of an earlier registration, so
  // nothing old enters the new aggregates.
  record = gridinfo{};
  record.fileName = fileName;
  record.label = label;
  record.data = grid;
  record.data3d = grid3d;
  record.layers = layers;
  // Splits the code into decimal digits: 2315 gives units 5, tens 1, hundreds 3 and thousands 2,
  // which means both extremes, a run sum and a vegetation mean.
  record.units = writeCode % 10;
  record.tens = (writeCode % 100) / 10;
  const int hundreds = (writeCode % 1000) / 100;
  record.thousands = (writeCode % 10000) / 1000;
  record.minimumFlag = (hundreds == 1 || hundreds == 3) ? 1 : 0;
  record.maximumFlag = (hundreds == 2 || hundreds == 3) ? 1 : 0;
  // Replaces the default of 1, because the output call counts a step before it uses the number.
  record.stepCount = 0;
  record.extremesStarted = 0;
  if (record.tens != 0) {
    record.sum = DoubleMatrix(1, geometry_.nrows, 1, geometry_.ncols);
    record.sumFileName = fileName;
  }
  if (record.minimumFlag) {
    record.minimum = matrix(1, geometry_.nrows, 1, geometry_.ncols);
    record.minimumFileName = fileName;
  }
  if (record.maximumFlag) {
    record.maximum = matrix(1, geometry_.nrows, 1, geometry_.ncols);
    record.maximumFileName = fileName;
  }
  if (record.thousands != 0) {
    record.vegetation = DoubleMatrix(1, geometry_.nrows, 1, geometry_.ncols);
    record.vegetationFileName = fileName;
  }
  // Needs fileName and the tens digit, so it has to follow their assignment.
  record.BuildOutputNames();
}

void modelobject::FreeGrid(int index) {
  if (index < 0 || index > GridTable::kNoFreeRecord) return;
  gridinfo& record = (*gridTable_)[index];
  // The record is cleared before the owned grids are released, so it does not keep pointers to
  // freed memory. A grid owned by a module is merely forgotten, not freed.
  record = gridinfo{};
  record.layers = 0;
  record.stepCount = 0;
  gridTable_->ReleaseOwned(index);
  gridTable_->ReleaseOwned3D(index);
}

FloatGrid& modelobject::CreateGrid(int index, const std::string& fileName, const std::string& label, int writeCode) {
  CheckRecordIndex(index);
  FloatGrid& grid = gridTable_->OwnedGrid(index);
  // Assigns into the existing grid object, so its address stays the same when a record is created
  // again, while the old contents are replaced by zeros.
  grid = matrix(1, geometry_.nrows, 1, geometry_.ncols);
  RegisterGrid(index, fileName, &grid, nullptr, 1, label, writeCode);
  return grid;
}

FloatGrid& modelobject::ReadRecordGrid(int index, int fillCode) {
  CheckRecordIndex(index);
  FloatGrid& grid = gridTable_->OwnedGrid(index);
  // The record must already hold its file name. The data pointer is set after the read, so it
  // stays unchanged if reading throws.
  ReadGrid((*gridTable_)[index].fileName, grid, fillCode, true, true);
  (*gridTable_)[index].data = &grid;
  return grid;
}

FloatGrid& modelobject::RequireGrid(std::string_view label) {
  // GetGrid handles an unknown label; the test below covers a label that is registered without a
  // grid.
  FloatGrid* grid = (*gridTable_)[GetGrid(label)].data;
  if (!grid) MissingGridError(label);
  return *grid;
}

int modelobject::FindGrid(std::string_view label) const {
  const GridTable& table = *gridTable_;
  // Record 1 is tested by label alone, so it is found even without data. From record 2 on, the
  // search stops at the first record without a grid, and labels behind it are not seen. The result
  // 0 means not found, as record 0 is unused.
  if (table[1].label && *table[1].label == label) return 1;
  for (int i = 2; i <= GridTable::kLast; ++i) {
    if (!table[i].data) break;
    if (table[i].label && *table[i].label == label) return i;
  }
  return 0;
}

int modelobject::FindLabel(std::string_view label) const {
  const GridTable& table = *gridTable_;
  for (int i = GridTable::kFirst; i <= GridTable::kLast; ++i) {
    // Stops at the first free record, so labels behind a gap are not found until the gap is filled
    // again. Unlike FindGrid, it does not ask whether a record has data.
    if (!table[i].label) break;
    if (*table[i].label == label) return i;
  }
  return 0;
}

int modelobject::GetGrid(std::string_view label) {
  if (const int index = FindLabel(label)) return index;
  MissingGridError(label);
}

void modelobject::MissingGridError(std::string_view label) {
  std::ostringstream text;
  text << "\n---------------- !!! ERROR !!!  --------------------------\n"
       << label << " not found in memory,\nThese data are needed within " << moduleName_
       << " \nif they are interpolated data, please specify an interpolator for\n"
       << label
       << " in the control file or read it in as a standardfile,\n"
          "-----------------------------------------------------------\n\n";
  Fail(*messages_, text.str(), 33);
}

int modelobject::GetGridOneOf(std::initializer_list<std::string_view> labels) {
  // The order of the labels sets the priority, not their order in the table: the first label that
  // is registered wins.
  for (std::string_view label : labels)
    if (const int index = FindLabel(label)) return index;
  // "a, b or c" / "a, b, c or d"
  std::ostringstream list;
  std::size_t i = 0;
  for (std::string_view label : labels) {
    // Uses " or " before the last label and a comma elsewhere. A single label gets no separator.
    if (i > 0) list << (i + 1 == labels.size() ? " or " : ", ");
    list << label;
    ++i;
  }
  std::ostringstream text;
  text << "\n---------------- !!! ERROR !!!  ------------------------------------\n"
       << "Wether " << list.str() << " \nwhere found in memory,\n"
       << "One of these data sets has to be present within " << moduleName_ << " \n"
       << "If the data are to be interpolated, please specify an interpolatior for\n"
       << list.str() << " in the control file,\n"
       << "or read it as a standard grid \n"
       << "-----------------------------------------------------------------------\n\n";
  Fail(*messages_, text.str(), 33);
}

int modelobject::GetGridOneOf3(std::string_view label1, std::string_view label2, std::string_view label3) {
  return GetGridOneOf({label1, label2, label3});
}

int modelobject::GetGridOneOf4(std::string_view label1, std::string_view label2, std::string_view label3,
                               std::string_view label4) {
  return GetGridOneOf({label1, label2, label3, label4});
}

// ---------------------------------------------------------------------------

void modelobject::ClearMemory() {
  // Clears just the texts; grid records, settings and the control file stay as they are.
  // OpenControlFile needs a new name afterwards.
  moduleName_.clear();
  controlFileName_.clear();
  lineBuffer_.clear();
}

int FindSubstringPos(std::string_view text, std::string_view part) {
  const std::size_t position = text.find(part);
  // 0 stands both for a match at the very start and for no match, so callers cannot tell these two
  // apart.
  return position == std::string_view::npos ? 0 : static_cast<int>(position);
}

std::string CutStringAt(const std::string& text, int start, int last) {
  // A negative last returns the whole text, even if start is out of range. Otherwise a start
  // outside the text gives an empty string.
  if (last < 0 || start < 0 || static_cast<std::size_t>(start) >= text.size()) return last < 0 ? text : std::string();
  // last counts from start, not from the beginning of the text: "abcdefgh" with start 2 and last 3
  // gives the 4 characters "cdef". substr shortens a length that runs past the end.
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(last) + 1);
}
