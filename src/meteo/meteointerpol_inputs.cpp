// The inputs of an interpolator: station data files, the grid list of method 9 and
// the regression files; their start-date search, the buffered refills and the
// advance from record to record with the date checks and the end of the data.

#include <sys/types.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "framework/ModelError.h"
#include "meteo/meteointerpol.h"

namespace {

// Station and record numbers are ints while the vectors index by size_t. The index must not be
// negative, since the cast would turn it into a huge one.
constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

// Whole lines of a file, however long, with their numbers.
class LineReader {
 public:
  // The file is borrowed, not closed here. A reader that starts in mid-file is given the number of
  // the line already reached, so that messages still count from the top of the file.
  explicit LineReader(std::FILE* file, long lineNumber = 0) : file_(file), lineNumber_(lineNumber) {}
  // getline allocates buffer_ with malloc, hence free rather than delete. Copying is deleted
  // because two readers would free the same buffer.
  ~LineReader() { std::free(buffer_); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line without its line end; false at the end of the file.
  bool Next(std::string_view& line) {
    // getline may move buffer_ when a line is longer than capacity_, so a view from an earlier
    // call is invalid from here on. Callers copy what they keep.
    const ssize_t length = ::getline(&buffer_, &capacity_, file_);
    if (length < 0) return false;
    // Counted after a successful read, so at the end of the file LineNumber() still names the last
    // line read.
    ++lineNumber_;
    std::size_t n = static_cast<std::size_t>(length);
    while (n > 0 && (buffer_[n - 1] == '\n' || buffer_[n - 1] == '\r')) --n;
    line = std::string_view(buffer_, n);
    return true;
  }
  long LineNumber() const { return lineNumber_; }

 private:
  std::FILE* file_;
  long lineNumber_;
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
};

// The problem of a word that should have been a number.
std::string NotANumber(std::string_view word) {
  std::string text = "\"";
  text.append(word);
  text.append("\" is not a number");
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The white-space separated words of a line.
class Words {
 public:
  explicit Words(std::string_view line) : line_(line) {}
  // The next word; false when the line has no more.
  bool Next(std::string_view& word) {
    while (at_ < line_.size() && IsBlank(line_[at_])) ++at_;
    if (at_ >= line_.size()) return false;
    const std::size_t start = at_;
    while (at_ < line_.size() && !IsBlank(line_[at_])) ++at_;
    word = line_.substr(start, at_ - start);
    return true;
  }
  // Skips count words; false when the line has fewer.
  bool Skip(int count) {
    // A count of 0 skips nothing and succeeds, which is the normal case of a file without
    // additional columns.
    std::string_view word;
    for (int i = 0; i < count; ++i)
      if (!Next(word)) return false;
    return true;
  }

 private:
  std::string_view line_;
  std::size_t at_ = 0;
};

bool LineIsBlank(std::string_view line) {
  for (char c : line)
    if (!IsBlank(c)) return false;
  return true;
}

// A whole word as a number (an optional leading "+" as the formatted reads allow).
template <typename T>
bool ParseNumber(std::string_view word, T& value) {
  // from_chars does not accept a leading "+", so it is taken off first; a lone "+" is then empty
  // and no number.
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  if (word.empty()) return false;
  const char* end = word.data() + word.size();
  const auto result = std::from_chars(word.data(), end, value);
  // The number must use up the whole word: "12abc" fails, and so does "3.5" read as an int, where
  // parsing stops at the dot.
  if (result.ptr != end) return false;
  if constexpr (std::is_floating_point_v<T>) {
    // A number beyond the type's range is still a number: it reads as the C library
    // reads it (an infinity, or 0 for the tiniest) and is then judged like any value.
    if (result.ec == std::errc::result_out_of_range) {
      // strtof needs a terminated string, which a view into the line buffer is not. For example
      // 1e50 read as a float becomes infinity.
      const std::string text(word);
      if constexpr (std::is_same_v<T, float>)
        value = std::strtof(text.c_str(), nullptr);
      else
        value = static_cast<T>(std::strtod(text.c_str(), nullptr));
      return true;
    }
  }
  // An integer out of range ends here as a failure; the C library fallback above is for
  // floating-point types.
  return result.ec == std::errc();
}

// Reads the date of a row as it stands: year, month, day, hour.
bool ParseDate(Words& words, ModelDate& date, std::string_view& bad) {
  // On failure `bad` tells the two cases apart: empty when the row has too few words, otherwise
  // the unreadable word. The callers build their message from that, and `date` keeps its old
  // value.
  int values[4];
  for (int& v : values) {
    std::string_view word;
    if (!words.Next(word)) {
      bad = {};
      return false;
    }
    if (!ParseNumber(word, v)) {
      bad = word;
      return false;
    }
  }
  // The file gives the year first, ModelDate takes the hour first. A row "1985 7 14 6" fills
  // values with {1985, 7, 14, 6} and becomes ModelDate{6, 14, 7, 1985}.
  date = ModelDate{values[3], values[2], values[1], values[0]};
  return true;
}

// Two-digit years of station rows count from 1900.
ModelDate WithCentury(ModelDate date) {
  // 85 becomes 1985 and 100 stays 100. Year 0 becomes 1900, so EndMark has to be asked about the
  // date as read, before this conversion.
  if (date.year < 100) date.year += 1900;
  return date;
}

// A row of year, month and day 0 marks the end of the data.
bool EndMark(const ModelDate& date) { return date.year == 0 && date.month == 0 && date.day == 0; }

bool SameDate(const ModelDate& a, const ModelDate& b) {
  return a.hour == b.hour && a.day == b.day && a.month == b.month && a.year == b.year;
}

// The dot of the start-date search: one for each first day of a month at its first hour.
bool MonthMark(const ModelDate& d) { return d.day == 1 && (d.hour == 0 || d.hour > 23); }

std::string DateText(const ModelDate& d) {
  std::ostringstream text;
  text << d.day << "." << d.month << "." << d.year << " " << d.hour << ". h";
  return text.str();
}

}  // namespace

// ---------------------------------------------------------------------------
// Station data files

void meteointerpol::ReadStationDescription(int set) {
  StationSet& s = sets_.at(At(set));
  std::ostream& messages = Messages();
  messages << "reading station description for " << name_ << " from " << s.fileName << " ...";
  CFile file;
  if (!file.Open(s.fileName, "r")) Fail(messages, "\nerror opening " + s.fileName, 49);
  LineReader lines(file.get());
  std::string_view line;
  // The four date columns come before the additional ones. With two additional columns the first
  // station stands in the seventh word of each line.
  const int skipped = 4 + s.additionalColumns;
  std::vector<std::string> heads(4);
  for (int k = 1; k <= 4; ++k) {
    if (!lines.Next(line)) line = {};
    heads[At(k - 1)] = std::string(line);
  }
  // The stations: the numbers of line 2 after the headings.
  {
    Words words(heads[1]);
    words.Skip(skipped);
    std::string_view word;
    double value = 0;
    int n = 0;
    while (words.Next(word) && ParseNumber(word, value)) ++n;
    // When the line simply ends, `word` still holds the last altitude, which parses again, and the
    // check below passes. When the loop stopped at a word that is no number, the check fails and
    // reports it as station n + 1.
    s.count = n;
    // A word among the altitudes would drop the stations after it unseen.
    if (!word.empty() && !ParseNumber(word, value)) {
      std::ostringstream text;
      text << "\nerror reading " << s.fileName << ", line 2: " << NotANumber(word) << " as the altitude of station "
           << n + 1 << "\n";
      Fail(messages, text.str(), 49);
    }
  }
  messages << " (" << s.count << ") Stationen \n";
  const int n = s.count;
  // Element 0 is unused so that station k sits at index k. The current values start as the missing
  // marker until a record is taken.
  s.altitude.assign(At(n) + 1, 0.0);
  s.x.assign(At(n) + 1, 0.0);
  s.y.assign(At(n) + 1, 0.0);
  s.current.assign(At(n) + 1, missing_);
  std::vector<double>* targets[3] = {&s.altitude, &s.x, &s.y};
  for (int k = 0; k < 3; ++k) {
    // Every station needs its altitude and coordinates: a missing or unreadable one
    // would put the station somewhere else.
    Words words(heads[At(k + 1)]);
    words.Skip(skipped);
    for (int i = 1; i <= n; ++i) {
      std::string_view word;
      double value = 0;
      const bool read = words.Next(word);
      if (!read || !ParseNumber(word, value)) {
        std::ostringstream text;
        text << "\nerror reading " << s.fileName << ", line " << k + 2 << ": "
             << (read ? NotANumber(word) : "the value") << " of station " << i << " of " << n
             << (read ? "" : " is missing") << "\n";
        Fail(messages, text.str(), 49);
      }
      (*targets[k])[At(i)] = value;
    }
  }
  if (!file.Close()) Fail(messages, "error closing " + s.fileName, 50);
}

namespace {

// One station row: the date, the skipped columns and the n values (a value outside
// [-nodata, nodata] becomes the missing marker). On failure the message names the
// file and the line.
bool ParseStationRow(std::string_view line, int skipped, int n, float nodata, float missing, ModelDate& date,
                     float* values, std::string& problem) {
  // Parses the line from its first word, date included, and stores station k at values[k];
  // values[0] is not touched. The date comes back as it stands in the row, without the century.
  // After a failure the outputs may be partly written.
  Words words(line);
  std::string_view bad;
  if (!ParseDate(words, date, bad)) {
    problem = bad.empty() ? "the date is incomplete" : NotANumber(bad);
    return false;
  }
  if (!words.Skip(skipped)) {
    problem = "the row ends before its values";
    return false;
  }
  for (int k = 1; k <= n; ++k) {
    std::string_view word;
    float value = 0;
    if (!words.Next(word)) {
      std::ostringstream text;
      text << "the row holds " << k - 1 << " of its " << n << " values";
      problem = text.str();
      return false;
    }
    if (!ParseNumber(word, value)) {
      problem = NotANumber(word);
      return false;
    }
    // The limits themselves are valid. With nodata 9999, both 9999 and -9999 are kept while -10000
    // becomes the marker. A NaN fails both comparisons and so becomes the marker too.
    values[k] = (value >= -nodata && value <= nodata) ? value : missing;
  }
  return true;
}

[[noreturn]] void RowError(std::ostream& messages, const std::string& file, long line, const std::string& problem) {
  std::ostringstream text;
  text << "\nerror reading " << file << ", line " << line << ": " << problem << "\n";
  Fail(messages, text.str(), 49);
}

}  // namespace

// Scans from the top for the row whose date equals the start of the run, makes it the current
// record and remembers the place behind it for FillStationBuffer. The station count must be known
// already, so ReadStationDescription has to come first.
void meteointerpol::FindStartDateInStationFile(int set) {
  StationSet& s = sets_.at(At(set));
  std::ostream& messages = Messages();
  const ModelDate& start = Period().start;
  messages << "looking for starting date " << start.day << "." << start.month << "." << start.year << " for " << name_
           << " in " << s.fileName;
  CFile file;
  if (!file.Open(s.fileName, "rb")) Fail(messages, "\nerror opening file " + s.fileName + "\n", 49);
  LineReader lines(file.get());
  std::string_view line;
  for (int k = 0; k < 5; ++k) lines.Next(line);
  const int skipped = s.additionalColumns;
  const int n = s.count;
  std::vector<float> values(At(n) + 1, missing_);
  bool found = false;
  while (lines.Next(line)) {
    if (LineIsBlank(line)) continue;
    // Rows before the start date have just their date parsed. An unreadable value there does not
    // stop the run, an unreadable date does.
    Words words(line);
    ModelDate date;
    std::string_view bad;
    if (!ParseDate(words, date, bad))
      RowError(messages, s.fileName, lines.LineNumber(), bad.empty() ? "the date is incomplete" : NotANumber(bad));
    // Needed before the comparison, so that a row with year 85 matches a start in 1985.
    date = WithCentury(date);
    if (MonthMark(date)) messages << ".";
    if (!SameDate(date, start)) continue;
    std::string problem;
    if (!ParseStationRow(line, skipped, n, nodataValue_, missing_, date, values.data(), problem))
      RowError(messages, s.fileName, lines.LineNumber(), problem);
    found = true;
    // ParseStationRow has put the date as read back into `date`, so the century must be added once
    // more.
    s.date = WithCentury(date);
    break;
  }
  if (!found) {
    std::ostringstream text;
    text << "\nfile " << s.fileName << " dosnt contain date " << start.day << "." << start.month << "." << start.year
         << ", hour " << start.hour << "(feof)!\n";
    Fail(messages, text.str(), 51);
  }
  for (int k = 1; k <= n; ++k) s.current[At(k)] = values[At(k)];
  // The flag is not worked out for the start record; TakeStationRecord does so for each later one.
  // False claims nothing about the values.
  s.allValuesEqual = false;
  messages << "\n";
  // ftello gives the position behind the last line handed out, not behind what stdio has read
  // ahead, so the first refill begins with the row after the start date.
  s.offset = static_cast<long>(::ftello(file.get()));
  s.lineNumber = lines.LineNumber();
  if (!file.Close()) Fail(messages, "error closing " + s.fileName + "\n", 50);
}

// Reads the next block of rows and closes the file again; offset and lineNumber carry the position
// from one refill to the next. rowDates and rowValues must already have room for `capacity`
// records, since nothing is resized here.
void meteointerpol::FillStationBuffer(int set) {
  StationSet& s = sets_.at(At(set));
  std::ostream& messages = Messages();
  CFile file;
  if (!file.Open(s.fileName, "rb")) Fail(messages, "\nerror opening file " + s.fileName, 49);
  ::fseeko(file.get(), static_cast<off_t>(s.offset), SEEK_SET);
  LineReader lines(file.get(), s.lineNumber);
  std::string_view line;
  const int n = s.count;
  // Each record takes n + 1 places, the first of them unused. With three stations the stride is 4,
  // so record 2 has base 4 and its values stand at 5, 6 and 7.
  const std::size_t stride = At(n) + 1;
  int rows = 0;
  std::string problem;
  // The capacity is tested before the read. The other way round, a full buffer would swallow one
  // more line, and that row would be lost to the next refill.
  while (rows < s.capacity && lines.Next(line)) {
    if (LineIsBlank(line)) continue;
    const std::size_t base = At(rows) * stride;
    // Values 1..n of record rows + 1 take the places base + 1 .. base + n.
    if (!ParseStationRow(line, s.additionalColumns, n, nodataValue_, missing_, s.rowDates[At(rows) + 1],
                         s.rowValues.data() + base, problem))
      RowError(messages, s.fileName, lines.LineNumber(), problem);
    // Counted before the end test below, so the end mark row itself is in the buffer, where
    // TakeStationRecord finds it.
    ++rows;
    // The rows after an end mark or after the end of the run are never taken, so
    // they are not read (a footer there is no error).
    const ModelDate& date = s.rowDates[At(rows)];
    if (EndMark(date) || WithCentury(date).Key() >= EndKey()) break;
  }
  s.buffered = rows;
  s.readIndex = 1;
  s.offset = static_cast<long>(::ftello(file.get()));
  s.lineNumber = lines.LineNumber();
  if (!file.Close()) Fail(messages, "error closing " + s.fileName, 50);
}

// Makes the buffered record at readIndex the current one. At an end mark the date, the values and
// readIndex stay as they are, so the set keeps its last real record.
void meteointerpol::TakeStationRecord(StationSet& s) {
  const std::size_t base = At(s.readIndex - 1) * (At(s.count) + 1);
  const ModelDate& date = s.rowDates[At(s.readIndex)];
  if (EndMark(date)) {
    EndData(s.fileName + " holds a row of year, month and day 0");
    return;
  }
  s.date = WithCentury(date);
  for (int k = 1; k <= s.count; ++k) s.current[At(k)] = s.rowValues[base + At(k)];
  UpdateAllValuesEqual(s);
  ++s.readIndex;
}

// Tracks the lowest and highest valid value. With nodata 9999, the values 5, -10000, 5 give true
// because the missing one is passed over; 5 and 6 give false; all missing gives true.
void meteointerpol::UpdateAllValuesEqual(StationSet& s) const {
  // Every valid value the same (or none valid): the cells need no interpolation.
  float lowest = 0;
  float highest = 0;
  bool any = false;
  for (int k = 1; k <= s.count; ++k) {
    const float v = static_cast<float>(s.current[At(k)]);
    if (v < -nodataValue_) continue;
    if (!any) {
      lowest = highest = v;
      any = true;
    } else if (v < lowest) {
      lowest = v;
    } else if (v > highest) {
      highest = v;
    }
  }
  s.allValuesEqual = !any || lowest == highest;
}

// Takes the next row of one station file, refilling the buffer when it is used up. A fresh set has
// buffered 0 and readIndex 1, so its first advance refills. Reaching the end date sets the flag
// quietly, while a file that stops earlier goes through EndData and its message.
void meteointerpol::NextStationRecord(int set) {
  StationSet& s = sets_.at(At(set));
  // The end date itself is interpolated; the advance after it ends the data.
  if (s.date.Key() >= EndKey()) {
    endOfData_ = true;
    return;
  }
  if (s.readIndex > s.buffered) {
    FillStationBuffer(set);
    // No further row: the data end with the record in hand.
    if (s.buffered == 0) {
      EndData("the rows of " + s.fileName + " end");
      return;
    }
  }
  TakeStationRecord(s);
}

// For data that stop before the run does. The message is written once, even if several inputs end
// in the same step, and it names date_, the last date taken over by the interpolator.
void meteointerpol::EndData(const std::string& what) {
  if (!endOfData_)
    Messages() << name_ << ": " << what << " after " << DateText(date_) << ", before the end of the run ("
               << DateText(Period().end) << "): the run ends there\n";
  endOfData_ = true;
}

// ---------------------------------------------------------------------------
// The grid list of method 9

void meteointerpol::FindStartDateInGridList() {
  StationSet& s = sets_.at(0);
  std::ostream& messages = Messages();
  const ModelDate& start = Period().start;
  messages << "looking for starting date " << start.day << "." << start.month << "." << start.year << " for " << name_
           << " in " << s.fileName;
  CFile file;
  if (!file.Open(s.fileName, "rb")) Fail(messages, "\nerror opening file " + s.fileName + "\n", 49);
  LineReader lines(file.get());
  std::string_view line;
  for (int k = 0; k < 5; ++k) lines.Next(line);
  bool found = false;
  while (lines.Next(line)) {
    if (LineIsBlank(line)) continue;
    Words words(line);
    ModelDate date;
    std::string_view bad;
    if (!ParseDate(words, date, bad))
      RowError(messages, s.fileName, lines.LineNumber(), bad.empty() ? "the date is incomplete" : NotANumber(bad));
    date = WithCentury(date);
    if (MonthMark(date)) messages << ".";
    if (!SameDate(date, start)) continue;
    std::string_view name;
    // The file name is the first word after the additional columns, so it cannot contain blanks.
    if (!words.Skip(s.additionalColumns) || !words.Next(name))
      RowError(messages, s.fileName, lines.LineNumber(), "the row names no grid file");
    // Copied, because the view points into the line buffer of the reader.
    s.gridFileName = std::string(name);
    s.date = date;
    found = true;
    break;
  }
  if (!found) {
    std::ostringstream text;
    text << "\nfile " << s.fileName << " dosnt contain date " << start.day << "." << start.month << "." << start.year
         << ", hour " << start.hour << "(feof)!\n";
    Fail(messages, text.str(), 51);
  }
  messages << "\n";
  // ReadNextGridName seeks to this position once, when it opens the list.
  s.offset = static_cast<long>(::ftello(file.get()));
  s.lineNumber = lines.LineNumber();
  if (!file.Close()) Fail(messages, "error closing " + s.fileName + "\n", 50);
}

void meteointerpol::ReadNextGridName() {
  StationSet& s = sets_.at(0);
  if (endOfData_) return;
  if (s.date.Key() >= EndKey()) {
    endOfData_ = true;
    s.gridList.Close();
    return;
  }
  // The list stays open between steps, so the seek is needed just on the first advance; afterwards
  // the stream itself holds the position.
  if (!s.gridList.isOpen()) {
    if (!s.gridList.Open(s.fileName, "rb")) Fail(Messages(), "\nerror opening file " + s.fileName + "\n", 49);
    ::fseeko(s.gridList.get(), static_cast<off_t>(s.offset), SEEK_SET);
  }
  // A new reader per call loses nothing: the read-ahead belongs to the FILE, not to the reader.
  // The line number would be lost, so it is stored back after the read.
  LineReader lines(s.gridList.get(), s.lineNumber);
  std::string_view line;
  bool read = false;
  while (lines.Next(line)) {
    if (LineIsBlank(line)) continue;
    read = true;
    break;
  }
  s.lineNumber = lines.LineNumber();
  if (!read) {
    EndData("the rows of " + s.fileName + " end");
    s.gridList.Close();
    return;
  }
  Words words(line);
  ModelDate date;
  std::string_view bad;
  std::string_view name;
  if (!ParseDate(words, date, bad) || !words.Skip(s.additionalColumns) || !words.Next(name))
    RowError(Messages(), s.fileName, s.lineNumber, "the row gives no date and grid file");
  // Tested on the year as read; WithCentury below would turn the 0 into 1900 and hide the mark.
  if (EndMark(date)) {
    EndData(s.fileName + " holds a row of year, month and day 0");
    s.gridList.Close();
    return;
  }
  s.date = WithCentury(date);
  s.gridFileName = std::string(name);
}

// ---------------------------------------------------------------------------
// Regression files

namespace {

// 15 words of 4 bytes: 4 ints of the date and 11 coefficients.
constexpr std::size_t kRegressionRecordBytes = 60;

// One ASCII record: year, month, day, hour, then a1, b1, h1, a2, b2, h2, a3, b3,
// c0, cx, cy; the rest of the line is skipped.
bool ParseRegressionLine(std::string_view line, RegressionSet::Record& record) {
  // False for a blank, short or unreadable line. Both callers take that as the end of the records.
  Words words(line);
  int values[4];
  for (int& v : values) {
    std::string_view word;
    if (!words.Next(word) || !ParseNumber(word, v)) return false;
  }
  record.date = ModelDate{values[3], values[2], values[1], values[0]};
  for (int k = 1; k <= 11; ++k) {
    std::string_view word;
    if (!words.Next(word) || !ParseNumber(word, record.values[At(k)])) return false;
  }
  return true;
}

// One binary record: four little-endian 32-bit ints and 11 32-bit floats.
bool ReadRegressionRecord(std::FILE* file, RegressionSet::Record& record) {
  unsigned char bytes[kRegressionRecordBytes];
  // A partial record at the end of the file counts as no record.
  if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return false;
  const auto word = [&](std::size_t i) {
    // Built by shifts, so the result does not depend on the byte order of the machine. The bytes
    // 1, 2, 0, 0 give 1 + 2 * 256 = 513.
    return static_cast<std::uint32_t>(bytes[4 * i]) | static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
  };
  int date[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint32_t w = word(i);
    std::memcpy(&date[i], &w, sizeof w);
  }
  record.date = ModelDate{date[3], date[2], date[1], date[0]};
  for (std::size_t k = 1; k <= 11; ++k) {
    // Words 0 to 3 are the date, so coefficient 1 is word 4 and coefficient 11 is word 14, the
    // last. memcpy keeps the bit pattern, where a cast would convert the integer's value.
    const std::uint32_t w = word(3 + k);
    std::memcpy(&record.values[k], &w, sizeof w);
  }
  return true;
}

// The two-digit years of regression files: below 1000 count from 1900.
void CenturyOfYear(ModelDate& date) {
  // The limit differs from that of station rows: 150 becomes 2050 here but stays 150 in
  // WithCentury. Year 0 becomes 1900, so the end mark has to be tested first.
  if (date.year < 1000) date.year += 1900;
}

// The zone limits stand between the coefficient pairs in the record, h1 after the first and h2
// after the second. Elements 0 and 4 of a and b are not written.
void TakeCoefficients(RegressionSet& r, const RegressionSet::Record& record) {
  const auto& v = record.values;
  r.a[1] = v[1];
  r.b[1] = v[2];
  r.h1 = v[3];
  r.a[2] = v[4];
  r.b[2] = v[5];
  r.h2 = v[6];
  r.a[3] = v[7];
  r.b[3] = v[8];
  r.c0 = v[9];
  r.cx = v[10];
  r.cy = v[11];
}

}  // namespace

// Finds out whether the file is text or binary, then reads record by record up to the start date.
// FillRegressionBuffer relies on the `ascii` flag and the offset left here.
void meteointerpol::FindStartDateInRegressionFile(int set) {
  RegressionSet& r = regressions_.at(At(set));
  std::ostream& messages = Messages();
  const ModelDate& start = Period().start;
  messages << "looking for starting date " << start.day << "." << start.month << "." << start.year << " for " << name_
           << " in " << r.fileName;
  CFile file;
  if (!file.Open(r.fileName, "rb")) Fail(messages, "\nerror opening file " + r.fileName, 49);
  std::FILE* f = file.get();
  char head[5] = {};
  const std::size_t got = std::fread(head, 1, 5, f);
  // The first five bytes decide the format, and the third of them may be anything. A file shorter
  // than five bytes counts as binary.
  r.ascii = got == 5 && head[0] == 'j' && head[1] == 'r' && head[3] == 'm' && head[4] == 'o';
  LineReader lines(f);
  std::string_view line;
  if (r.ascii) {
    lines.Next(line);  // the rest of the heading
  } else {
    // In a binary file the five bytes belong to the first record and must be read again.
    std::rewind(f);
  }
  bool found = false;
  RegressionSet::Record record;
  for (;;) {
    if (r.ascii) {
      if (!lines.Next(line) || !ParseRegressionLine(line, record)) break;
    } else if (!ReadRegressionRecord(f, record)) {
      break;
    }
    CenturyOfYear(record.date);
    date_ = record.date;
    // Each record passed is taken over, date_ included, so at the match the coefficients of the
    // start date are already in place.
    TakeCoefficients(r, record);
    if (MonthMark(record.date)) messages << ".";
    if (SameDate(record.date, start)) {
      found = true;
      break;
    }
  }
  messages << "\n";
  if (!found) {
    std::ostringstream text;
    text << "\nEOF reached: " << r.fileName << ", date " << start.day << "." << start.month << "." << start.year << ", "
         << start.hour << ". h not found!\n";
    Fail(messages, text.str(), 51);
  }
  r.offset = static_cast<long>(::ftello(f));
  r.lineNumber = lines.LineNumber();
  if (!file.Close()) Fail(messages, "error closing " + r.fileName, 50);
}

void meteointerpol::FillRegressionBuffer(int set) {
  RegressionSet& r = regressions_.at(At(set));
  std::ostream& messages = Messages();
  CFile file;
  if (!file.Open(r.fileName, "rb"))
    Fail(messages,
         r.ascii ? "\nerror opening file " + r.fileName
                 : "error opening regression file " + r.fileName + " in binary mode\n",
         49);
  std::FILE* f = file.get();
  ::fseeko(f, static_cast<off_t>(r.offset), SEEK_SET);
  // Element 0 is unused, records count from 1. The memory is allocated at the first refill and
  // keeps its size afterwards.
  r.records.resize(At(r.capacity) + 1);
  LineReader lines(f, r.lineNumber);
  std::string_view line;
  int count = 0;
  while (count < r.capacity) {
    // Parsed straight into its place in the buffer. A record that fails halfway leaves remains
    // there, but it is not counted and so is not taken.
    RegressionSet::Record& record = r.records[At(count) + 1];
    if (r.ascii) {
      if (!lines.Next(line) || !ParseRegressionLine(line, record)) break;
    } else if (!ReadRegressionRecord(f, record)) {
      break;
    }
    ++count;
  }
  r.buffered = count;
  r.readIndex = 1;
  r.offset = static_cast<long>(::ftello(f));
  r.lineNumber = lines.LineNumber();
  if (!file.Close()) Fail(messages, "error closing " + r.fileName, 50);
}

void meteointerpol::NextRegressionRecord(int set) {
  RegressionSet& r = regressions_.at(At(set));
  // Method 2 has no station file whose date would end the run, so its first regression set checks
  // the end date. Later sets must not: set 1 has already moved date_ on, and a check by set 2
  // would end the data one step early, before the end date was interpolated.
  if (method_ == kRegression && set == 1 && date_.Key() >= EndKey()) endOfData_ = true;
  if (endOfData_) return;
  if (r.readIndex > r.buffered) {
    FillRegressionBuffer(set);
    if (r.buffered == 0) {
      EndData("the records of " + r.fileName + " end");
      return;
    }
  }
  // A copy, so that the century is added to it and the buffer keeps the date as read.
  RegressionSet::Record record = r.records[At(r.readIndex)];
  if (record.date.year == 0 && record.date.month == 0 && record.date.day == 0) {
    EndData(r.fileName + " holds a record of year, month and day 0");
    return;
  }
  CenturyOfYear(record.date);
  date_ = record.date;
  TakeCoefficients(r, record);
  ++r.readIndex;
}

// ---------------------------------------------------------------------------
// The advance of every step

void meteointerpol::ReadNextTimeStep() {
  // Stations advance first and give date_, then the regression sets, whose dates are checked
  // against it. Method 3 passes through both blocks, method 2 through the second alone.
  std::ostream& messages = Messages();
  if (method_ == kIdw || (method_ >= kIdwRegression && method_ <= kSplineResiduals)) {
    for (std::size_t i = 0; i < sets_.size(); ++i) {
      NextStationRecord(static_cast<int>(i));
      // Set 0 leads: its date becomes the date of the step, and the loop below holds every set
      // against it.
      if (i == 0) date_ = sets_[0].date;
    }
    for (const StationSet& s : sets_) {
      if (SameDate(s.date, date_)) continue;
      std::ostringstream text;
      text << "error reading date from stationfiles:\n";
      for (const StationSet& t : sets_)
        text << "file " << t.fileName << ": YYYY=" << t.date.year << ", MM=" << t.date.month << ", DD=" << t.date.day
             << ", HH=" << t.date.hour << "\n";
      Fail(messages, text.str(), 73);
    }
  }
  if (method_ == kRegression || method_ == kIdwRegression) {
    for (std::size_t set = 1; set < regressions_.size(); ++set) {
      // NextRegressionRecord overwrites date_, so the date to compare with is saved first: that of
      // the stations in method 3, that of the preceding set in method 2. For set 1 of method 2 it
      // is still the previous step's date, hence no comparison there.
      const ModelDate remembered = date_;
      NextRegressionRecord(static_cast<int>(set));
      // Before the comparison, because at the end of the data no new record was taken.
      if (endOfData_) break;
      if ((method_ == kIdwRegression || set > 1) && !SameDate(remembered, date_)) {
        const std::string& before = method_ == kIdwRegression ? sets_[0].fileName : regressions_[set - 1].fileName;
        std::ostringstream text;
        text
            << "-----------------------------------------------------------------------------\nerror in date column of "
            << name_ << " for IDW*Regress \n\nDate from station/regress file " << before << ":\n"
            << remembered.day << "." << remembered.month << "." << remembered.year << " " << remembered.hour
            << " h\n\nbut date from regres file " << regressions_[set].fileName << ":\n"
            << date_.day << "." << date_.month << "." << date_.year << " " << date_.hour
            << " h\n\n-----------------------------------------------------------------------------\n";
        Fail(messages, text.str(), 52);
      }
    }
  }
  if (method_ == kReadGrid) {
    ReadNextGridName();
    // At the end of the list the set keeps its last date, so date_ does not change then.
    date_ = sets_[0].date;
  }
}
