/*
 * Computes how much water an abstraction takes at an outlet in a time step and records it for the
 * modes with a series file. Init comes first, since ReadParameters needs its message stream and
 * area; ReadParameters then reads numbers, keys or files by mode, and the rule modes also need
 * ReadAbstractionRule. In the run, ComputeAbstraction does the mode's calculation and adds the
 * result to a total that later abstractions of the same step see, so their order matters.
 * AddOutputLine collects rows in memory, and FlushOutput appends them to the file whose header was
 * written at set-up.
 */
#include "routing/AL_class.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/platform.h"
#include "routing/unit_conversion.h"

namespace abstraction {

// The share is taken from the whole available water, but the limit from x, which earlier
// abstractions have left. With available 10, minflow 2 and fraction 0.5 the share is 4; if x is
// only 4, taking it would leave 0, so the amount drops to 4 - 2 = 2.
float FractionAbstraction(float available, float x, float minflow, float fraction, float maxabstraction) {
  float a = x >= minflow ? (available - minflow) * fraction : 0.0f;
  if (x - a < minflow) a = x - minflow;
  // Below the minimum, x - minflow is negative and has to be brought back to 0: x 1 and minflow 2
  // give -1, then 0.
  if (a < 0) a = 0;
  if (a > maxabstraction) a = maxabstraction;
  return a;
}

// Looks for the spelling anywhere in the word, so extra characters around it do not matter, but
// upper case such as "M3/s" does not match and counts as mm.
bool IsCubicMetresPerSecond(const std::string& unit) {
  return unit.find("m^3/s") != std::string::npos || unit.find("m3/s") != std::string::npos ||
         unit.find("m3s") != std::string::npos;
}

}  // namespace abstraction

namespace {

constexpr long kInputBlockBytes = 1000000;

// Years below 1000 in a dated table count from 1900.
int FullYear(int year) { return year < 1000 ? year + 1900 : year; }

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The word after blanks at `at`, cut at a ")"; `at` moves behind the word.
std::string WordAt(const std::string& text, std::size_t& at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  const std::size_t start = at;
  while (at < text.size() && !IsBlank(text[at])) ++at;
  // The position already stands behind the whole word, bracket included, while the returned word
  // loses everything from the bracket on: "m3/s)" gives "m3/s" and a lone ")" gives an empty word.
  std::string word = text.substr(start, at - start);
  if (const std::size_t bracket = word.find(')'); bracket != std::string::npos) word.resize(bracket);
  return word;
}

}  // namespace

// Needs the stream set by Init, as messages_ is null until then.
void AL_class::Stop(const std::string& message, int code) const { Fail(*messages_, message, code); }

// Keeps only the address of the stream, so the stream must live as long as this object is used.
void AL_class::Init(std::ostream& messages, int outletCode, float tgarea, float tgfactor, float dt) {
  messages_ = &messages;
  outletCode_ = outletCode;
  tgarea_ = tgarea;
  tgfactor_ = tgfactor;
  dt_ = dt;
}

void AL_class::ReadParameters(const routingtext::AbstractionEntry& entry, int subintervals, int year, int month,
                              int day, int hour) {
  (void)subintervals;
  code_ = entry.code;
  mode_ = entry.mode;
  const std::string& text = entry.text;
  // The first "=" belongs to the mode. Without one the position starts at the end of the text, so
  // words read later are empty and the number and key readers stop with an error.
  const std::size_t eq = text.find('=');
  std::size_t at = eq == std::string::npos ? text.size() : eq + 1;
  // Reading the mode name moves the position to what follows it. The name itself serves only the
  // message for an unsupported mode, since entry.mode selects the case.
  const std::string word = WordAt(text, at);
  switch (mode_) {
    case routingtext::kAbsIntern:
      ReadFractionNumbers(text, at);
      break;
    case routingtext::kAbsExtern:
      outputFile_ = WordAt(text, at);
      ReadFractionNumbers(text, at);
      break;
    case routingtext::kAbsFromFile:
      ReadFromFileKeys(text, at);
      // The table can be opened only after the keys have given its file name.
      OpenInputTable(year, month, day, hour);
      break;
    // This mode has nothing more in its entry; its table comes from the control file through
    // ReadAbstractionRule.
    case routingtext::kAbsInternRule:
      break;
    case routingtext::kAbsExternRule:
      outputFile_ = WordAt(text, at);
      break;
    default: {
      std::ostringstream message;
      message << "the modus \"" << word << "\" is not supported for abstraction " << code_ << "\n";
      Stop(message.str(), 44);
    }
  }
  if (WritesSeries()) {
    // WordAt returns an empty string when the entry ends too early, so one check here covers every
    // mode that writes a series.
    if (outputFile_.empty()) {
      std::ostringstream message;
      message << "error in control file: abstraction " << code_ << " of subbasin " << outletCode_
              << " has no name of its output file after its mode\n";
      Stop(message.str(), 17);
    }
    WriteOutputHeader();
    // A row is five floats of 4 bytes, so 262143 / 20 gives 13107 rows. The lower limit of 1 keeps
    // the buffer usable if kBufferBytes is ever made smaller than a row.
    bufferRows_ = std::max(kBufferBytes / 20, 1);
    buffer_.assign(static_cast<std::size_t>(bufferRows_) * 5, 0.0f);
    bufferedRows_ = 0;
  }
}

// Commas are skipped before the first number only. strtod passes over blanks but not commas, so
// "0.5, 0.3" stops at the fraction. The position is a copy, and the caller's stays where it was.
void AL_class::ReadFractionNumbers(const std::string& text, std::size_t at) {
  while (at < text.size() && (IsBlank(text[at]) || text[at] == ',')) ++at;
  const char* names[3] = {"minflow", "fraction", "maxabstraction"};
  float values[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const char* start = text.c_str() + at;
    char* stop = nullptr;
    // strtod sets errno on overflow but does not clear it on success, so a leftover ERANGE would
    // reject a good number.
    errno = 0;
    const double v = std::strtod(start, &stop);
    // The finite check turns away "inf" and "nan", which strtod accepts as numbers.
    if (stop == start || errno == ERANGE || !std::isfinite(v)) {
      std::ostringstream message;
      message << "error in control file, abstraction " << code_ << " of subbasin " << outletCode_ << ": " << names[i]
              << " not found!\n"
              << "(minflow, fraction and maxabstraction follow the mode"
              << (mode_ == routingtext::kAbsExtern ? " and the output file" : "")
              << ", separated by blanks, then the unit)\n";
      Stop(message.str(), 17);
    }
    values[i] = static_cast<float>(v);
    at += static_cast<std::size_t>(stop - start);
  }
  // A negative threshold or maximum, or a fraction outside 0..1, would take more water
  // than flows or give water back.
  const char* bad = values[0] < 0                         ? names[0]
                    : !(values[1] >= 0 && values[1] <= 1) ? names[1]
                    : values[2] < 0                       ? names[2]
                                                          : nullptr;
  if (bad) {
    std::ostringstream message;
    // The pointer is one of those in names, so comparing addresses is enough to find the value
    // that belongs to it.
    message << "error in control file, abstraction " << code_ << " of subbasin " << outletCode_ << ": " << bad << " is "
            << (bad == names[0]   ? values[0]
                : bad == names[1] ? values[1]
                                  : values[2])
            << "; minflow and maxabstraction must not be negative, the fraction must lie within 0 and 1!\n";
    Stop(message.str(), 17);
  }
  // A missing unit gives an empty word, which counts as mm per time step.
  std::string unit = WordAt(text, at);
  if (unit.size() > 100) unit.resize(100);
  minflowRead_ = values[0];
  fraction_ = values[1];
  maxRead_ = values[2];
  cubicMetres_ = abstraction::IsCubicMetresPerSecond(unit);
  ConvertThresholds();
}

// Starts from the values as read, so repeated calls, first from ReadFractionNumbers and later from
// SetArea, do not convert a value twice. The fraction has no unit and stays as it is.
void AL_class::ConvertThresholds() {
  if (mode_ != routingtext::kAbsIntern && mode_ != routingtext::kAbsExtern) return;
  minflow_ = cubicMetres_ ? routingunits::M3sToMm(minflowRead_, tgarea_ / tgfactor_, dt_) : minflowRead_;
  maxabstraction_ = cubicMetres_ ? routingunits::M3sToMm(maxRead_, tgarea_ / tgfactor_, dt_) : maxRead_;
}

void AL_class::ReadFromFileKeys(const std::string& text, std::size_t at) {
  // Searches from the current position and leaves it behind the "=" of the key. The keys must
  // therefore stand in the order input_file, column, output_file; one that stands too early is
  // reported as not found.
  const auto key = [&](const char* name) {
    const std::size_t k = text.find(name, at);
    const std::size_t eq = k == std::string::npos ? std::string::npos : text.find('=', k);
    if (eq == std::string::npos) {
      std::ostringstream message;
      message << "error in control file, abstraction " << code_ << " of subbasin " << outletCode_ << " (from_file): \""
              << name << " =\" not found!\n";
      Stop(message.str(), 17);
    }
    at = eq + 1;
  };
  key("input_file");
  inputFile_ = WordAt(text, at);
  key("column");
  const char* start = text.c_str() + at;
  char* stop = nullptr;
  const long column = std::strtol(start, &stop, 10);
  // strtol returns its largest value on overflow, so the upper limit catches that too and keeps
  // the cast to int in range. A column past the end of a record shows up only in InputValue.
  if (stop == start || column < 0 || column > 100000) {
    std::ostringstream message;
    message << "error in control file, abstraction " << code_ << " of subbasin " << outletCode_
            << " (from_file): the column after \"column =\" is no number of 0 or more\n";
    Stop(message.str(), 17);
  }
  column_ = static_cast<int>(column);
  at += static_cast<std::size_t>(stop - start);
  key("output_file");
  outputFile_ = WordAt(text, at);
}

// Reads record by record until one matches the start date in all four parts and leaves it current,
// so that the first step can use it without advancing.
void AL_class::OpenInputTable(int year, int month, int day, int hour) {
  input_.Open(inputFile_, kInputBlockBytes);
  if (input_.GetState() == TimeSeriesTable::kNoFile) {
    std::ostringstream message;
    message << "error opening " << inputFile_ << " for abstraction " << code_ << "\n";
    Stop(message.str(), 37);
  }
  input_.StartBeforeFirst();
  for (;;) {
    input_.Next();
    if (input_.GetState() == TimeSeriesTable::kNoMoreData) {
      std::ostringstream message;
      message << "starting date " << day << "." << month << "." << year << ", " << hour << ". h in " << inputFile_
              << " not found."
              << "\n";
      Stop(message.str(), 38);
    }
    const TimeSeriesRecord& r = input_.Current();
    // A short year is widened before the comparison: 98 becomes 1998, while 2005 stays. The start
    // year itself must be given in full.
    date_[0] = FullYear(r.year);
    date_[1] = r.month;
    date_[2] = r.day;
    date_[3] = r.hour;
    if (date_[0] == year && date_[1] == month && date_[2] == day && date_[3] == hour) break;
  }
}

void AL_class::WriteOutputHeader() {
  // Opening with "w" empties a file left from an earlier run. FlushOutput only appends, so this
  // must happen before the first flush.
  std::FILE* file = std::fopen(outputFile_.c_str(), "w");
  if (!file) {
    std::ostringstream message;
    message << "error opening " << outputFile_ << " for abstraction " << code_ << "\n";
    Stop(message.str(), 37);
  }
  std::fprintf(file, "abstraction_%d\nYY\tMM\tDD\tHH\tm^3/s", code_);
  std::fprintf(file, "\nYY\tMM\tDD\tHH");
  std::fprintf(file, "\t----------");
  std::fprintf(file, "\n");
  std::fclose(file);
}

void AL_class::FindSection(std::FILE* controlFile, const std::string& name) {
  rules::FindSection(controlFile, name, *messages_);
}

// Returns at once for the other modes, so it can be called for any abstraction. The section name
// is built from code_, so ReadParameters must have run: code 4 looks for
// "[abstraction_rule_abstraction_4]".
void AL_class::ReadAbstractionRule(std::FILE* controlFile) {
  if (mode_ != routingtext::kAbsInternRule && mode_ != routingtext::kAbsExternRule) return;
  const std::string section = "[abstraction_rule_abstraction_" + std::to_string(code_) + "]";
  FindSection(controlFile, section);
  rules_ = rules::ReadRuleTable(controlFile, {section, "flow", "abstraction"}, true, *messages_);
}

void AL_class::SetArea(float tgarea) {
  tgarea_ = tgarea;
  ConvertThresholds();
}

// Until this is called targetIndex_ stays -1 and GetRuleAbstraction applies no cap.
void AL_class::SetTarget(int index, float area, float factor) {
  targetIndex_ = index;
  targetArea_ = area;
  targetFactor_ = factor;
}

// ---------------------------------------------------------------------------
// The step

float AL_class::InputValue(int year, int month, int day, int hour) {
  // With a month of 0 or less the date is not checked and ComputeAbstraction does not advance the
  // table, so such a call uses the current record without consuming it.
  if (month > 0) {
    // A step of the run takes the record of its own date.
    if (input_.GetState() == TimeSeriesTable::kNoMoreData) {
      std::ostringstream message;
      message << "error reading from " << inputFile_ << " (or from its buffer) for abstraction " << code_ << "\n"
              << "reached end of file!"
              << "\n";
      Stop(message.str(), 35);
    }
    const TimeSeriesRecord& r = input_.Current();
    const int readYear = FullYear(r.year);
    // The table must hold one record for each step, without gaps or extra rows, since a step takes
    // the current record and does not search for its date.
    if (readYear != year || r.month != month || r.day != day || r.hour != hour) {
      std::ostringstream message;
      message << "error comparing dates in " << inputFile_ << ":\n     read: " << readYear << "." << r.month << "."
              << r.day << ", " << r.hour << ". h,\nshould be: " << year << "." << month << "." << day << ", " << hour
              << ". h.\n";
      Stop(message.str(), 36);
    }
  }
  const TimeSeriesRecord& r = input_.Current();
  // A column beyond the values of the record is handled like a missing value and ends in an
  // abstraction of 0.
  const float v = column_ < static_cast<int>(r.values.size()) ? r.values[static_cast<std::size_t>(column_)] : -9999.0f;
  // A negative value (-9999 marks a missing one) is no abstraction: taken as it
  // stands it would add water to the outlet.
  if (v < 0) {
    *messages_ << "abstraction " << code_ << ": missing value " << v << " in " << inputFile_ << " at "
               << FullYear(r.year) << "." << r.month << "." << r.day << ", " << r.hour << ". h in value column "
               << column_ << "; nothing is abstracted\n";
    return 0.0f;
  }
  return v;
}

// The total holds what earlier abstractions of this step took. Available 10 and total 4 leave x =
// 6; a table amount of 8 is then cut to 6 and the total becomes 10.
float AL_class::ComputeAbstraction(const float* input, double& total, float available, int year, int month, int day,
                                   int hour) {
  date_[0] = year;
  date_[1] = month;
  date_[2] = day;
  date_[3] = hour;
  const float x = static_cast<float>(available - total);
  const float area = tgarea_ / tgfactor_;
  float a = 0;
  switch (mode_) {
    case routingtext::kAbsIntern:
    case routingtext::kAbsExtern:
      a = abstraction::FractionAbstraction(available, x, minflow_, fraction_, maxabstraction_);
      break;
    case routingtext::kAbsFromFile: {
      const float v = InputValue(year, month, day, hour);
      a = routingunits::M3sToMm(v, area, dt_);
      if (a > x) a = x;
      // Moves on to the record of the next step. Running out of data here is no error yet;
      // InputValue stops only if another step asks for a value.
      if (month > 0) input_.Next();
      break;
    }
    case routingtext::kAbsInternRule:
    case routingtext::kAbsExternRule: {
      // The rule is looked up with the whole available flow, not with what earlier abstractions
      // left; only its result is limited to x.
      const float q = routingunits::MmToM3s(available, area, dt_);
      a = GetRuleAbstraction(input, q, year, month, day, hour);
      if (a > x) a = x;
      break;
    }
    default:
      break;
  }
  total = total + a;
  return a;
}

float AL_class::GetRuleAbstraction(const float* input, float q, int year, int month, int day, int hour) {
  date_[0] = year;
  date_[1] = month;
  date_[2] = day;
  date_[3] = hour;
  if (rules_.rows < 1) return 0;  // modes 6 and 7 read their table at set-up
  const int c = rules::SeasonColumn(rules_, rules::DayOfYear(month, day));
  const std::size_t C = static_cast<std::size_t>(c);
  float c0 = 0;
  // Above the largest flow of the table the value of the last row holds, so nothing is
  // extrapolated.
  if (q > rules_.Largest())
    c0 = rules_.y[C][static_cast<std::size_t>(rules_.rows)];
  else
    c0 = static_cast<float>(rules::Interpolate(rules_, c, q));
  // Without a TargetCap line the rule has no cap.
  if (targetIndex_ > 0 && rules_.capped) {
    // The target's own inflow is converted with the target's area, not with that of this element.
    // The input array must have a slot at targetIndex_.
    const float d = routingunits::MmToM3s(input[targetIndex_], targetArea_ / targetFactor_, dt_);
    const float cap = rules_.targetCap[C];
    // The cap limits the target's inflow and the abstraction together: cap 5, inflow 3 and rule
    // value 4 give 7, so only 2 is taken. With inflow 6 the difference is -1 and nothing is taken.
    if (cap < d + c0) {
      c0 = cap - d;
      if (c0 < 0) c0 = 0;
    }
  }
  return routingunits::M3sToMm(c0, tgarea_ / tgfactor_, dt_);
}

// ---------------------------------------------------------------------------
// The series file

void AL_class::AddOutputLine(int year, int month, int day, int hour, float value) {
  // The value is stored as given. The column is in m3/s while ComputeAbstraction returns mm per
  // time step, so the caller has to convert it first.
  if (!WritesSeries()) return;
  if (bufferedRows_ >= bufferRows_) FlushOutput(1);
  float* row = buffer_.data() + static_cast<std::size_t>(bufferedRows_) * 5;
  row[0] = static_cast<float>(year);
  row[1] = static_cast<float>(month);
  row[2] = static_cast<float>(day);
  row[3] = static_cast<float>(hour);
  row[4] = value;
  ++bufferedRows_;
}

// The destructor does not write, so the rows left in the buffer at the end of a run need a call
// with a positive flag.
void AL_class::FlushOutput(int flag) {
  if (!WritesSeries() || flag <= 0 || bufferedRows_ == 0) return;
  platform::IgnoreInterrupts();
  *messages_ << "flushing to disk: " << outputFile_ << " (" << kBufferBytes << " buffersize)\n";
  std::FILE* file = std::fopen(outputFile_.c_str(), "a+");
  if (!file) Stop("error opening reservoir file " + outputFile_ + "\n", 61);
  for (int r = 0; r < bufferedRows_; ++r) {
    const float* row = buffer_.data() + static_cast<std::size_t>(r) * 5;
    std::fprintf(file, "%2.0lf\t%2.0lf\t%2.0lf\t%2.0lf", static_cast<double>(row[0]), static_cast<double>(row[1]),
                 static_cast<double>(row[2]), static_cast<double>(row[3]));
    std::fprintf(file, "\t%lg", static_cast<double>(row[4]));
    std::fprintf(file, "\n");
  }
  std::fclose(file);
  // Only the count is reset; the buffer keeps its size and new rows overwrite the old ones.
  bufferedRows_ = 0;
  platform::InstallApplicationHandler();
}
