/*
 * Turns one text line into a tracer_info by searching the line for each key and parsing what
 * stands behind it. LineReader keeps a view of the line and the tracer number for the messages;
 * its methods find a key, move an offset behind the "=" and let the number and word helpers read
 * from there. Each search starts at the beginning of the line, so the keys may stand in any order,
 * and the order of the calls only decides which error is reported first. The first error ends the
 * reading, and no partly filled record is returned.
 */
#include "setup/tracer_reader.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"

namespace tracer {

namespace {

constexpr int kCode = 56;

// The cast is needed because isspace is undefined for negative values other than EOF, which a
// signed char beyond ASCII would give.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The word that starts after leading blanks at the offset (empty when there is none).
std::string WordAt(std::string_view text, std::size_t offset) {
  std::size_t begin = offset;
  while (begin < text.size() && IsBlank(text[begin])) ++begin;
  std::size_t stop = begin;
  while (stop < text.size() && !IsBlank(text[stop])) ++stop;
  return std::string(text.substr(begin, stop - begin));
}

// A formatted read of one number at the offset; on success the offset moves behind it.
template <typename T>
std::optional<T> NumberAt(std::string_view text, std::size_t& offset, const char* format) {
  // sscanf needs a terminated string, which a string_view does not promise, hence the copy.
  const std::string rest(text.substr(offset));
  T value{};
  int used = 0;
  // The %n is not counted in the result, so 1 means that the number was read. It delivers the
  // characters used, leading blanks included: for " 5.3 d" that is 4, and the offset then stands
  // on the blank before the unit.
  if (std::sscanf(rest.c_str(), format, &value, &used) != 1) return std::nullopt;
  offset += static_cast<std::size_t>(used);
  return value;
}

std::optional<double> DoubleAt(std::string_view text, std::size_t& offset) {
  return NumberAt<double>(text, offset, "%lf%n");
}

std::optional<int> IntAt(std::string_view text, std::size_t& offset) { return NumberAt<int>(text, offset, "%d%n"); }

class LineReader {
 public:
  // Only a view of the line is kept, so the text must outlive the reader.
  LineReader(std::string_view line, int number, int count, std::ostream& messages)
      : line_(line), number_(number), count_(count), messages_(messages) {}

  // Since control does not come back from here, callers may use an optional's value right after
  // their check without a further branch.
  [[noreturn]] void Stop(const std::string& message) const { Fail(messages_, message, kCode); }

  std::string Number() const { return std::to_string(number_); }

  bool Has(std::string_view key) const { return line_.find(key) != std::string_view::npos; }

  // "radioactive"/"non_radioactive", "evaporating"/"non_evaporating": 1, 0 or a stop.
  int Switch(std::string_view yes, std::string_view no) const {
    // The plain word is also part of its "non_" form, so finding it proves nothing until the
    // negative form is ruled out. For "non_radioactive" both searches succeed and the result is 0;
    // a line that holds both forms also gives 0.
    if (Has(yes) && !Has(no)) return 1;
    if (Has(no)) return 0;
    std::ostringstream text;
    text << "\nerror reading parameters for tracer " << number_ << ":\n need a key word \"" << yes << "\" or \"" << no
         << "\"\n(may be, the number of tracers (" << count_ << ") is wrong?\n";
    Stop(text.str());
  }

  // Offset right after the first "=" that follows the key, or npos when either is missing.
  std::size_t KeyPosition(std::string_view key) const { return line_.find(key); }
  std::size_t AfterEquals(std::size_t keyPosition, std::string_view key) const {
    // The search starts behind the key and not at a fixed distance, so "half_time=5 d" and
    // "half_time   = 5 d" are read alike.
    const std::size_t equals = line_.find('=', keyPosition + key.size());
    return equals == std::string_view::npos ? equals : equals + 1;
  }

  double HalfTime() const {
    constexpr std::string_view key = "half_time";
    const std::size_t at = KeyPosition(key);
    if (at == std::string_view::npos)
      Stop("\n error in tracer_info_table tracer " + Number() + ": need a \"half_time = xxxx d\" sequence!\n");
    std::size_t offset = AfterEquals(at, key);
    if (offset == std::string_view::npos)
      Stop("\nerror reading half_time for tracer " + Number() + ": no \"half_time =\" found!\n");
    // DoubleAt moves the offset behind the number, and only then can WordAt find the unit: "= 5.3
    // d" gives 5.3 and "d". The unit is not looked for when the number is missing, because the
    // offset would still stand in front of it.
    const std::optional<double> value = DoubleAt(line_, offset);
    const std::string unit = value ? WordAt(line_, offset) : std::string();
    if (!value || unit.empty()) Stop("\nerror reading half_time for tracer " + Number() + "\n");
    if (unit != "d") Stop("\nerror reading half_time for tracer " + Number() + ": no \"d\" for measure found!\n");
    if (*value <= 0) Stop("\n error in half_time for tracer " + Number() + ": must be greater than 0!\n");
    return *value;
  }

  // The offset right after the "=" of a "key = value" pair, with the messages of
  // the concentration keys.
  std::size_t ConcentrationValue(std::string_view key) const {
    const std::size_t at = KeyPosition(key);
    if (at == std::string_view::npos)
      Stop("\nerror reading parameters for tracer " + Number() + ":\nneed a key word \"" + std::string(key) +
           " = xxxx\"\n");
    const std::size_t offset = AfterEquals(at, key);
    if (offset == std::string_view::npos)
      Stop("\nerror reading " + std::string(key) + " for tracer " + Number() + ": no \"" + std::string(key) +
           " =\" found!\n");
    return offset;
  }

  double MinConc() const {
    std::size_t offset = ConcentrationValue("min_conc");
    const std::optional<double> value = DoubleAt(line_, offset);
    if (!value) Stop("\nerror reading min_conc for tracer " + Number() + "\n");
    return *value;
  }

  double MaxConc() const {
    std::size_t offset = ConcentrationValue("max_conc");
    const std::optional<double> value = DoubleAt(line_, offset);
    // A limit that cannot be read stops like the lower limit does.
    if (!value) Stop("\nerror reading max_conc for tracer " + Number() + "\n");
    std::string unit = WordAt(line_, offset);
    // With nothing behind the number the limit counts as kg/kg. The unit is checked but does not
    // change the value: 10 mg/l and 10 g/l both return 10.
    if (unit.empty()) unit = "kg/kg";
    if (unit != "mg/l" && unit != "g/l" && unit != "kg/kg" && unit != "Kg/Kg")
      Stop("\nerror reading max_conc for tracer " + Number() +
           ":\nwrong measure (only mg/l, g/l or kg/kg resp. no measure are allowed!)\nread here: " + unit + "\n");
    return *value;
  }

  double InitialConcentration(std::string_view key) const {
    std::size_t offset = ConcentrationValue(key);
    const std::optional<double> value = DoubleAt(line_, offset);
    if (!value) Stop("\nerror reading " + std::string(key) + " for tracer " + Number() + "!\n");
    return *value;
  }

  // "statcode =", "gridcode =", "path =", ...: the offset right after the key.
  std::size_t OutputKey(std::string_view name) const {
    // Unlike the concentration keys, the search text here includes one blank and the "=", so "path
    // =" is found but "path=" is not.
    const std::string key = std::string(name) + " =";
    const std::size_t at = KeyPosition(key);
    if (at == std::string_view::npos)
      Stop("\nerror reading " + std::string(name) + " for tracer " + Number() + ":\nneed a key word \"" +
           std::string(name) + " = xxxx\"\n");
    return at + key.size();
  }

  int OutputCode(std::string_view name) const {
    std::size_t offset = OutputKey(name);
    const std::optional<int> value = IntAt(line_, offset);
    if (!value) Stop("\nerror reading " + std::string(name) + " for tracer " + Number() + "!\n");
    return *value;
  }

  std::string OutputWord(std::string_view name) const {
    const std::string word = WordAt(line_, OutputKey(name));
    if (word.empty()) Stop("\nerror reading " + std::string(name) + " for tracer " + Number() + "!\n");
    if (word.size() > kMaxWordLength)
      Stop("\nerror reading " + std::string(name) + " for tracer " + Number() + ": the value is longer than " +
           std::to_string(kMaxWordLength) + " characters!\n");
    return word;
  }

 private:
  std::string_view line_;
  int number_;
  int count_;
  std::ostream& messages_;
};

}  // namespace

std::string SubstanceName(std::string_view line) {
  std::string name = WordAt(line, 0);
  // The first resize cuts a long name, the second pads a short one; a name of exactly three
  // characters passes both unchanged.
  if (name.size() > kNameLength) name.resize(kNameLength);
  name.resize(kNameLength, '_');
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

tracer_info ReadTracerInfo(std::string_view line, int number, int count, std::ostream& messages) {
  const LineReader reader(line, number, count, messages);
  tracer_info info;
  info.name = SubstanceName(line);
  info.radioactive = reader.Switch("radioactive", "non_radioactive");
  // The half time is looked for only on a radioactive substance, so the line of any other may
  // leave the key out.
  info.half_time = info.radioactive ? reader.HalfTime() : -9999.0;
  info.evaporating = reader.Switch("evaporating", "non_evaporating");
  info.min_conc = reader.MinConc();
  info.max_conc = reader.MaxConc();
  info.soilini = reader.InitialConcentration("soilini");
  info.gwini = reader.InitialConcentration("gwini");
  info.statcode = reader.OutputCode("statcode");
  info.gridcode = reader.OutputCode("gridcode");
  info.path = reader.OutputWord("path");
  info.statext = reader.OutputWord("statext");
  info.gridext = reader.OutputWord("gridext");
  return info;
}

}  // namespace tracer
