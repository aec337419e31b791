/*
 * Reads the land-use table of the control file into entries numbered from 1, with element 0 kept
 * for values that hold for the whole table. ReadLanduseTable decides per entry between a one-line
 * form with fixed positions and a keyword block in braces, and hands the text to ReadOldFormatLine
 * or ReadBlock. In a block the day list is read before the series, because its length,
 * sample_count, sizes them. Series and day lists hold their values from element 1 on. ValueProblem
 * then checks the values, and an entry that can't be read is reported through Fail together with
 * its text.
 */
#include "setup/landuse_table_entry.h"

#include <ostream>
#include <limits>
#include <sstream>
#include <type_traits>

#include "framework/ModelError.h"
#include "framework/modelobject.h"
#include "setup/table_text.h"

using tabletext::EntryError;

namespace {

constexpr std::string_view kDayDelimiters = "\t ;,";

using tabletext::Contains;

// The message ends with a line break because the handlers append their own line with the land-use
// code directly behind it.
std::string UnreadableMessage(std::string_view key, int code) {
  std::ostringstream text;
  text << "parameter \"" << key << "\" couldn't be read for land use " << code << "\n";
  return text.str();
}

// The index counts from 1, as in the table text, so callers with a loop from 0 pass k + 1.
std::string UnreadableValueMessage(std::string_view key, int index, int count, int code) {
  std::ostringstream text;
  text << "parameter \"" << key << "\": value " << index << " of " << count << " couldn't be read for land use " << code
       << "\n";
  return text.str();
}

std::string NotFoundMessage(std::string_view key, int code) {
  std::ostringstream text;
  text << "parameter \"" << key << "\" not found for land use " << code << "\n";
  return text.str();
}

// Value text of a key that the entry cannot do without (no message of its own).
std::string RequiredText(std::string_view body, std::string_view key) {
  std::optional<std::string> value = tabletext::FirstValueText(body, key);
  // With the empty text the report of ReadBlock consists only of its general line and the quoted
  // block.
  if (!value) throw EntryError("");
  return *value;
}

// Phenology key read with a formatted read; absent or unreadable stops the entry.
template <typename T>
void ReadPhenologyKey(std::string_view body, std::string_view key, T& field, int code) {
  const std::optional<std::string> value = tabletext::FirstValueText(body, key);
  if (!value) throw EntryError(NotFoundMessage(key, code));
  std::istringstream in(*value);
  T number;
  // The read stops at the first character that doesn't fit the type, so an int field would take 12
  // from "12.7" and the rest is ignored. The local number keeps a failed read from touching the
  // field.
  if (!(in >> number)) throw EntryError(UnreadableMessage(key, code));
  field = number;
}

// Optional key read with a formatted read; an unreadable value leaves the field as it is.
template <typename T>
bool ReadOptionalKey(std::string_view body, std::string_view key, T& field) {
  const std::optional<std::string> value = tabletext::FirstValueText(body, key);
  if (!value) return false;
  std::istringstream in(*value);
  T number;
  // A failed read stores 0 in its target, so reading straight into the field would wipe out the
  // default that the caller has set before.
  if (in >> number) field = number;
  // True means that the key is present, even if its value was unreadable; a caller that reports a
  // default on false therefore reports only absent keys.
  return true;
}

// A series of count values; absent: required stops the entry, otherwise every
// element 0..count holds the default. A series given must be complete.
void ReadSeries(std::string_view body, std::string_view key, std::vector<float>& target, int count, int code,
                bool required, float fallback = 0.0f) {
  // One element more than count, so that values can be addressed from 1: four samples give five
  // elements. For an optional series the default fills them before the read and simply stays when
  // the key is absent.
  target.assign(static_cast<std::size_t>(count) + 1, required ? 0.0f : fallback);
  const int read = ReadFloatSeries(body, key, target, count);
  if (read < 0) {
    if (required) throw EntryError("");
    return;
  }
  // Applies to optional series too: a default never fills up a list that was begun. With 3 of 5
  // values read, the message names value 4.
  if (read < count) throw EntryError(UnreadableValueMessage(key, read + 1, count, code));
}

// Words of a day list, and its integers into elements 1..count of the arrays.
int CountWords(const std::string& value) {
  std::vector<std::string> words;
  SplitString(value, kDayDelimiters, words);
  int count = 0;
  // Neighbouring delimiters produce empty pieces; without this test two blanks between days would
  // raise the count and ReadDays would look for a day that isn't there.
  for (const std::string& word : words)
    if (!word.empty()) ++count;
  return count;
}

// The days of a day list into elements 1..count, element 0 the last day of the year
// before; returns the count.
int ReadDays(const std::string& value, std::string_view key, int code, std::vector<int>& days) {
  const int count = CountWords(value);
  // The array is sized from the word count before the read, so the loop below can store by index.
  days.assign(static_cast<std::size_t>(count) + 1, 0);
  std::istringstream in(value);
  for (int i = 1; i <= count; ++i) {
    int day;
    if (!(in >> day)) throw EntryError(UnreadableValueMessage(key, i, count, code));
    days[static_cast<std::size_t>(i)] = day;
  }
  // Moves the last day back by a fixed 366, whatever the year: a last day of 350 gives -16, and
  // 366 gives 0. With an empty list the only element is its own last one and becomes -366.
  days[0] = days[static_cast<std::size_t>(count)] - 366;
  return count;
}

}  // namespace

void landuse_table_entry::ReadJulDays(std::string_view text, std::ostream& messages) {
  const std::string value = RequiredText(text, "JulDays");
  // An empty list must stop here: the checks of method 5 read element 1, and a sample count of 0
  // would leave the later series without values.
  if (CountWords(value) == 0)
    throw EntryError("parameter \"JulDays\" holds no sample day for land use " + std::to_string(code) + "\n");
  const int n = ReadDays(value, "JulDays", code, JulDays);
  // The series reads, the start-sample search and ValueProblem take their length from this count,
  // so this method has to run before them.
  sample_count = n;
  // The samples of method 5 must span days 1 to 366. Both ends are tested before the entry is
  // stopped, so one run reports both mistakes. A single sample can't be 1 and 366 at once, so this
  // method needs at least two.
  if (method == 5) {
    bool wrong = false;
    if (JulDays[1] != 1) {
      messages << "Error in Landuse Table (Code: " << code
               << "): for Method DynamicPhenology_3 the first sample day (JulDay) must be 1 and not " << JulDays[1]
               << "\n";
      wrong = true;
    }
    if (JulDays[static_cast<std::size_t>(n)] != 366) {
      messages << "Error in Landuse Table (Code: " << code
               << "): for Method DynamicPhenology_3 the last sample day (JulDay) must be 366 and not "
               << JulDays[static_cast<std::size_t>(n)] << "\n";
      wrong = true;
    }
    if (wrong) throw EntryError("");
  }
}

void landuse_table_entry::ReadSoilTillage(std::string_view text) {
  const std::string value = RequiredText(text, "SoilTillage");
  // A key with an empty list gives a count of 0, which ValueProblem takes as no tillage days to
  // check.
  tillage_count = ReadDays(value, "SoilTillage", code, SoilTillage);
}

// The method number is the keyword's suffix plus two, so DynamicPhenology_3 is method 5. Method 1
// has no keyword because it belongs to the one-line form, and 0 stands for an unknown keyword.
int landuse_table_entry::MethodOfKeyword(std::string_view keyword) {
  if (keyword == "VariableDayCount") return 2;
  if (keyword == "DynamicPhenology_1") return 3;
  if (keyword == "DynamicPhenology_2") return 4;
  if (keyword == "DynamicPhenology_3") return 5;
  if (keyword == "DynamicPhenology_4") return 6;
  return 0;
}

void landuse_table_entry::ReadBlock(std::ostream& messages, const std::string& text, std::string_view keyword) {
  // An unknown keyword returns 0 and leaves the method as it was.
  if (const int m = MethodOfKeyword(keyword)) method = m;
  const std::size_t brace = text.find('{');
  // Without a brace the body stays empty, and the first required key then stops the entry. The
  // code and the name stand before the brace, so ReadHead gets the whole text instead.
  const std::string body = brace == std::string::npos ? std::string() : text.substr(brace);
  try {
    // The order matters: the head sets the code for later messages, the day list sets
    // sample_count, the phenology step finds the start sample, and ValueProblem needs all of them.
    ReadHead(text);
    ReadScalars(body);
    ReadJulDays(body, messages);
    ReadPhenologyParameters(body, messages);
    ReadSampleSeries(body);
    ReadSoilSurface(body);
    const std::string problem = ValueProblem();
    if (!problem.empty()) throw EntryError(problem);
  } catch (const ModelError&) {
    // Passes on unchanged, without the entry's text that the next handler would add.
    throw;
  } catch (const std::exception& error) {
    std::ostringstream message;
    // Only an EntryError carries text meant for the user; other exceptions are reported with the
    // general line alone.
    if (dynamic_cast<const EntryError*>(&error)) message << error.what();
    message << "landuse table code " << code << ": some values couldn't be read\n" << body << "\n";
    Fail(messages, message.str(), 29);
  }
}

// The code and the name in front of the brace.
void landuse_table_entry::ReadHead(const std::string& text) {
  std::istringstream head(text);
  int codeRead = 0;
  std::string word;
  // Until the code is read, messages can only show the value the entry held before; from the next
  // assignment on they show the one from the table.
  if (!(head >> codeRead)) throw EntryError(UnreadableMessage("code", code));
  code = codeRead;
  if (!(head >> word)) throw EntryError(UnreadableMessage("name", code));
  name = tabletext::CheckedName(word, "land use", code);
}

// The scalars of every method: root distribution, wetness limits, the balance
// vegetation period, interception capacity and stress factor.
void landuse_table_entry::ReadScalars(std::string_view body) {
  // The scalars are read like the numbers of the lists; a required one that is absent
  // stops the entry without a message of its own.
  const auto number = [&](std::string_view key, std::optional<float> fallback) {
    // An empty fallback marks a required key: absent, it stops the entry, while a given fallback
    // is used silently.
    const std::optional<double> value = tabletext::ReadNumber(body, key, "land use", code);
    if (!value && !fallback) throw EntryError("");
    return value ? static_cast<float>(*value) : *fallback;
  };
  RootDist = number("RootDist", std::nullopt);
  TReduWet = number("TReduWet", std::nullopt);
  LimitReduWet = number("LimitReduWet", 0.0f);
  HReduDry = number("HReduDry", std::nullopt);

  auto intOr = [&body](std::string_view key, int fallback) {
    const std::optional<std::string> value = tabletext::FirstValueText(body, key);
    return value ? tabletext::DecimalInt(*value) : fallback;
  };
  StartVegetationPeriodForBalance = intOr("StartVegetationPeriodForBalance", 0);
  StopVegetationPeriodForBalance = intOr("StopVegetationPeriodForBalance", 0);
  // The default of -1 means not configured: ReadLanduseTable takes only values from 1 on when it
  // looks for the table-wide day.
  JDVegetationResetForBalance = intOr("JDVegetationResetForBalance", -1);
  JDVegetationWriteForBalance = intOr("JDVegetationWriteForBalance", -1);
  IntercepCap = number("IntercepCap", -1.0f);
  StressFactorDynPhen = number("StressFactorDynPhen", -1.0f);
}

// The parameters of the dynamic phenology (methods 3 to 6) and the start sample.
void landuse_table_entry::ReadPhenologyParameters(std::string_view body, std::ostream& messages) {
  const int n = sample_count;
  tstart_default = -1;
  simple_start_phase = 0;
  const bool startSample = HasStartSample();
  if (startSample) {
    // Stays at -1 unless the search below finds a start sample; ValueProblem and the check of
    // method 6 rely on that.
    first_tstart_sample = -1;
    ReadPhenologyKey(body, "F*", FStar, code);
  }
  if (method >= 3 && method <= 6) {
    ReadPhenologyKey(body, "DP1_t1_dorm", DP1_t1_dorm, code);
    ReadPhenologyKey(body, "DP1_T_Bf", DP1_T_Bf, code);
    ReadPhenologyKey(body, "JDReset_TStart", JDReset_TStart, code);
    ReadPhenologyKey(body, "maxStartJDforDP1", maxStartJDforDP1, code);
  }
  if (startSample) {
    // The first negative day marks the start sample: for the days 1, -1, 30, 250, 366 it is sample
    // 2. The last sample is left out because a sample must follow the start; a negative day there
    // is not taken as a start, and ValueProblem refuses it.
    for (int i = 1; i <= n - 1; ++i) {
      if (JulDays[static_cast<std::size_t>(i)] < 0) {
        first_tstart_sample = i;
        break;
      }
    }
  }
  if (method == 4) {
    ReadPhenologyKey(body, "DP2_t0_dorm", DP2_t0_dorm, code);
    ReadPhenologyKey(body, "DP2_t1_dorm", DP2_t1_dorm, code);
    ReadPhenologyKey(body, "DP2_T_Bf", DP2_T_Bf, code);
    ReadPhenologyKey(body, "DP2_T_Bc", DP2_T_Bc, code);
    ReadPhenologyKey(body, "DP2_Par_a", DP2_Par_a, code);
    ReadPhenologyKey(body, "DP2_Par_b", DP2_Par_b, code);
    // The default goes in before the read, so an unreadable value also ends up with it, but then
    // without the message, which is written only for an absent key.
    DP2_Offset_1 = -3.4f;
    if (!ReadOptionalKey(body, "DP2_Offset_1", DP2_Offset_1))
      messages << "parameter \"DP2_Offset_1\" not found for land use " << code << "; Using default of " << -3.4
               << "\n";
    DP2_Offset_2 = 12.0f;
    if (!ReadOptionalKey(body, "DP2_Offset_2", DP2_Offset_2))
      messages << "parameter \"DP2_Offset_2\" not found for land use " << code << "; Using default of " << 12.0
               << "\n";
  }
  if (method == 6) {
    ReadPhenologyKey(body, "DP4_t0_dorm", DP4_t0_dorm, code);
    ReadPhenologyKey(body, "DP4_t1_dorm", DP4_t1_dorm, code);
    ReadPhenologyKey(body, "DP4_T0", DP4_T0, code);
    ReadPhenologyKey(body, "DP4_T1", DP4_T1, code);
    ReadPhenologyKey(body, "DP4_Par_a", DP4_Par_a, code);
    ReadPhenologyKey(body, "DP4_Par_b", DP4_Par_b, code);
    ReadPhenologyKey(body, "DP4_T_xylstop", DP4_T_xylstop, code);
    ReadPhenologyKey(body, "DP4_t_xs1", DP4_t_xs1, code);
    ReadPhenologyKey(body, "DP4_SPSLF", DP4_SPSLF, code);
    // The leaf-fall sample is a position in the sample arrays, and the sample after
    // it is moved with it.
    if (DP4_SPSLF < 1 || DP4_SPSLF > n - 1) {
      // With five samples 1 to 4 are allowed; with a single sample the range is empty and no value
      // passes.
      std::ostringstream message;
      message << "parameter \"DP4_SPSLF\" = " << DP4_SPSLF << " is not a sample from 1 to " << n - 1
              << " for land use " << code << "\n";
      throw EntryError(message.str());
    }
    // The start sample and the sample after it are moved to the cell's start day,
    // which needs a start sample before the last one.
    if (first_tstart_sample < 1) {
      std::ostringstream message;
      message << "parameter \"JulDays\" holds no start sample (a negative day among samples 1 to " << n - 1
              << ") for land use " << code << "\n";
      throw EntryError(message.str());
    }
  }
}

// The series with one value per sample day.
void landuse_table_entry::ReadSampleSeries(std::string_view body) {
  const int n = sample_count;
  // Forcing thresholds are read for method 5 only, one per sample; other methods don't touch the
  // array here.
  if (method == 5) ReadSeries(body, "ForcingThreshold", ForcingThreshold, n, code, true);
  ReadSeries(body, "Albedo", Albedo, n, code, true);
  ReadSeries(body, "rsc", rsc, n, code, true);
  ReadSeries(body, "LAI", LAI, n, code, true);
  ReadSeries(body, "Z0", Z0, n, code, true);
  ReadSeries(body, "VCF", VCF, n, code, true);
  ReadSeries(body, "RootDepth", RootDepth, n, code, true);
  ReadSeries(body, "AltDep", AltDep, n, code, true);
  // The two resistances are optional: if absent, each sample gets the same constant, but a list
  // that is given must still have a value for each sample day.
  ReadSeries(body, "rs_interception", rs_interception, n, code, false, 20.0f);
  ReadSeries(body, "rs_evaporation", rs_evaporation, n, code, false, 200.0f);
}

namespace {

// The first value of elements 1..count of the series outside low..high, as a message.
std::string SeriesOutside(std::string_view key, const std::vector<float>& series, int count, float low, float high,
                          std::string_view range, int code) {
  for (int i = 1; i <= count; ++i) {
    const float v = series[static_cast<std::size_t>(i)];
    // Written as a test for being inside, so that NaN, which fails both comparisons, falls through
    // and is reported. A test for v < low or v > high would let it pass.
    if (v >= low && v <= high) continue;
    std::ostringstream text;
    text << "parameter \"" << key << "\": value " << i << " of " << count << " (" << v << ") is " << range
         << " for land use " << code << "\n";
    return text.str();
  }
  return {};
}

// The first day of a list outside 1..366 or before the day before it (skip: a sample
// that holds no day), as a message.
std::string DaysOutOfOrder(std::string_view key, const std::vector<int>& days, int count, int skip1, int skip2,
                           int code) {
  // Starting at 1 makes the first compared day subject to the lower limit as well.
  int previous = 1;
  for (int i = 1; i <= count; ++i) {
    // A skipped sample doesn't change the day to compare with. For 1, -1, 30, 250, 366 with
    // samples 2 and 3 skipped, 250 is compared with 1. Positions start at 1, so a skip of 0
    // matches nothing.
    if (i == skip1 || i == skip2) continue;
    const int day = days[static_cast<std::size_t>(i)];
    // Equal neighbours pass: 1, 100, 100, 366 is accepted, while 1, 100, 99 stops at day 3.
    if (day >= previous && day <= 366) {
      previous = day;
      continue;
    }
    std::ostringstream text;
    text << "parameter \"" << key << "\": day " << i << " of " << count << " (" << day
         << ") is no Julian day from 1 to 366 after the day before it for land use " << code << "\n";
    return text.str();
  }
  return {};
}

}  // namespace

// Values that no land use can have: albedo and cover outside 0..1, a negative leaf
// area, roughness, root depth or canopy resistance, sample days that are no ascending
// Julian days (the start sample of the dynamic phenology and the sample after it,
// which counts days from the start, hold no day).
std::string landuse_table_entry::ValueProblem() const {
  // The largest finite number serves as the upper limit of series that have none of their own, so
  // infinity is still refused.
  constexpr float kBig = std::numeric_limits<float>::max();
  const int n = sample_count;
  const int monthly = method == 1 ? 12 : n;  // one-line entries give rsc per month
  // A one-line entry has a single albedo, and at the time of this check it stands in element 1
  // only. The checks run one after another while no problem is found, so the message names just
  // the first.
  std::string problem = SeriesOutside("Albedo", Albedo, method == 1 ? 1 : n, 0, 1, "not within 0..1", code);
  if (problem.empty()) problem = SeriesOutside("VCF", VCF, n, 0, 1, "not within 0..1", code);
  if (problem.empty()) problem = SeriesOutside("LAI", LAI, n, 0, kBig, "negative", code);
  if (problem.empty()) problem = SeriesOutside("Z0", Z0, n, 0, kBig, "negative", code);
  if (problem.empty()) problem = SeriesOutside("RootDepth", RootDepth, n, 0, kBig, "negative", code);
  if (problem.empty()) problem = SeriesOutside("rsc", rsc, monthly, 0, kBig, "negative", code);
  // Without a start sample both skips become 0 and the whole day list has to be in order.
  const bool startSample = HasStartSample() && first_tstart_sample >= 1;
  if (problem.empty())
    problem = DaysOutOfOrder("JulDays", JulDays, n, startSample ? first_tstart_sample : 0,
                             startSample ? first_tstart_sample + 1 : 0, code);
  if (problem.empty() && tillage_count > 0)
    problem = DaysOutOfOrder("SoilTillage", SoilTillage, tillage_count, 0, 0, code);
  return problem;
}

// Soil tillage days, cultivation and the parameters of the surface roughness.
void landuse_table_entry::ReadSoilSurface(std::string_view body) {
  if (Contains(body, "SoilTillage")) {
    ReadSoilTillage(body);
  } else {
    tillage_count = 0;
    // Without tillage days the list keeps one element, -9999, so element 0 exists in both cases.
    SoilTillage.assign(1, -9999);
  }

  const std::optional<std::string> cultivation = tabletext::FirstValueText(body, "SR_cultivation");
  // The order of the tests matters: "nonconserving" contains "conserving", so the longer word has
  // to be tested first or it would be taken as class 1. An absent key counts as "other"; a text
  // with none of the words stops the entry.
  if (!cultivation || Contains(*cultivation, "other"))
    SR_cultivation = 3;
  else if (Contains(*cultivation, "nonconserving"))
    SR_cultivation = 2;
  else if (Contains(*cultivation, "conserving"))
    SR_cultivation = 1;
  else
    throw EntryError("no valid value for parameter \"SR_cultivation\" for land use " + std::to_string(code) + "\n");

  // This default and the three after it are set first and survive an absent or unreadable value,
  // in both cases without a message.
  SR_CropDistX = 0.3f;
  ReadOptionalKey(body, "SR_CropDistX", SR_CropDistX);
  SR_CropDistY = 0.3f;
  ReadOptionalKey(body, "SR_CropDistY", SR_CropDistY);
  SR_K_ST = 10.0f;
  ReadOptionalKey(body, "SR_K_ST", SR_K_ST);
  SR_C_WR = 1.5f;
  ReadOptionalKey(body, "SR_C_WR", SR_C_WR);

  // Both keys go through the same steps: a key that is present must bring three readable numbers
  // for elements 1 to 3, otherwise the entry stops. Only an absent key gets the default set, whose
  // element 0 is a mere filler.
  for (auto [key, coefficients] : {std::pair<const char*, std::vector<float>*>{"SR_rough_coeff1", &SR_rough_coeff1},
                                   {"SR_rough_coeff2", &SR_rough_coeff2}}) {
    if (Contains(body, key))
      ReadSeries(body, key, *coefficients, 3, code, true);
    else
      *coefficients = {0.0f, 0.0198f, 0.712f, 0.142f};
  }
  ReadSeries(body, "SR_StemDiameter", SR_StemDiameter, sample_count, code, false, 0.01f);
  ReadSeries(body, "SR_ResidCovrg", SR_ResidCovrg, sample_count, code, false, 0.01f);
}

// The line has no keys, so position alone decides: code, name, one albedo, 12 monthly resistances,
// 4 sample days, then 4 values each of LAI, Z0, VCF and RootDepth, 35 fields in total. One missing
// field shifts those behind it.
void landuse_table_entry::ReadOldFormatLine(std::ostream& messages, const std::string& line, int /*formatVariant*/) {
  method = 1;
  sample_count = 4;
  std::istringstream in(line);
  // The callers go on without a return after this call, so the reading relies on Fail not coming
  // back.
  auto fail = [&](const std::string& own) {
    std::ostringstream message;
    message << own << "landuse table code " << code << ": some values couldn't be read\n" << line << "\n";
    Fail(messages, message.str(), 29);
  };
  // count values of the key into elements first..first + count - 1
  auto read = [&](std::string_view key, auto& target, int first, int count) {
    for (int k = 0; k < count; ++k) {
      // The type follows the target array: days are read as integers, the rest as floats. A day
      // written with decimals would leave its fraction in the stream for the next read.
      typename std::remove_reference_t<decltype(target)>::value_type value;
      if (!(in >> value))
        fail(count == 1 ? UnreadableMessage(key, code) : UnreadableValueMessage(key, k + 1, count, code));
      target[static_cast<std::size_t>(first + k)] = value;
    }
  };
  int codeRead = 0;
  if (!(in >> codeRead)) fail(UnreadableMessage("code", code));
  code = codeRead;
  std::string word;
  if (!(in >> word)) fail(UnreadableMessage("name", code));
  try {
    name = tabletext::CheckedName(word, "land use", code);
  } catch (const EntryError& error) {
    fail(error.what());
  }
  // The arrays get their full size first because the reads below store by index. Five elements
  // hold samples 0 to 4, fourteen hold the months with one neighbour on either side.
  Albedo.assign(5, 0.0f);
  rsc.assign(14, 0.0f);
  JulDays.assign(5, 0);
  LAI.assign(5, 0.0f);
  Z0.assign(5, 0.0f);
  VCF.assign(5, 0.0f);
  RootDepth.assign(5, 0.0f);
  read("Albedo", Albedo, 1, 1);
  read("rsc", rsc, 1, 12);
  read("JulDays", JulDays, 1, 4);
  read("LAI", LAI, 1, 4);
  read("Z0", Z0, 1, 4);
  read("VCF", VCF, 1, 4);
  read("RootDepth", RootDepth, 1, 4);
  // The check comes before the copies below, so it judges only values that stand in the line.
  if (const std::string problem = ValueProblem(); !problem.empty()) fail(problem);

  // The single albedo is spread over elements 0 to 4 and so holds for each sample.
  Albedo.assign(5, Albedo[1]);
  // Monthly values 1..12 with December before and January after the year.
  rsc[0] = rsc[12];
  rsc[13] = rsc[1];
  // Bare soil gets the monthly canopy resistances as well; the copy must come after elements 0 and
  // 13 are set, so that it includes them.
  rs_evaporation = rsc;
  // The line carries no resistance of intercepted water: the block format's default.
  rs_interception.assign(14, 20.0f);
  // The last sample is repeated as element 0 in front of the first, one year earlier: a last day
  // of 320 gives -46. The next line gives that element the values of sample 4, so day and values
  // belong together.
  JulDays[0] = JulDays[4] - 366;
  for (std::vector<float>* series : {&LAI, &Z0, &VCF, &RootDepth}) (*series)[0] = (*series)[4];
  TReduWet = 0.95f;
  LimitReduWet = 0.0f;
  // Element 0 repeats element 4 here too, as in the series above.
  AltDep = {0.025f, -0.025f, -0.025f, 0.025f, 0.025f};
}

namespace setuptables {

std::vector<landuse_table_entry> ReadLanduseTable(modelobject& reader, int formatVariant) {
  static constexpr std::string_view kKeywords[] = {"VariableDayCount", "DynamicPhenology_1", "DynamicPhenology_2",
                                                   "DynamicPhenology_3", "DynamicPhenology_4"};
  static constexpr std::string_view kCountText = "number of land use types in [landuse_table] of ";
  std::ostream& messages = reader.Messages();
  reader.FindSection("[landuse_table]", true);
  // The count is read right after the section is found, before the entries, since both take the
  // file from its current position.
  const int count = tabletext::ReadEntryCount(reader, kCountText);

  std::vector<landuse_table_entry> table = tabletext::ReadEntries<landuse_table_entry>(
      reader.ControlFileHandle(), count, messages, "[landuse_table]",
      [&](landuse_table_entry& entry, int i, const std::string& line, std::FILE* file, auto&) {
        // Adds the complaint about the line length in front of the usual report. The entry hasn't
        // been read at this point, so the code shown is the one it holds from its creation.
        const auto failLine = [&](const std::string& text) {
          std::ostringstream message;
          message << tabletext::LineTooLongMessage("land use table", i) << "landuse table code " << entry.code
                  << ": some values couldn't be read\n"
                  << text << "\n";
          Fail(messages, message.str(), 29);
        };
        std::string_view keyword;
        // An entry counts as a block only if "method", the opening brace and a known keyword stand
        // on its first line. Anything else is read as a one-line entry, including a block with a
        // misspelled keyword, which then fails there.
        if (Contains(line, "method") && Contains(line, "{")) {
          for (std::string_view candidate : kKeywords) {
            if (Contains(line, candidate)) {
              keyword = candidate;
              break;
            }
          }
        }
        if (keyword.empty()) {
          if (tabletext::LineTooLong(line)) failLine(line);
          entry.ReadOldFormatLine(messages, line, formatVariant);
          return;
        }
        // A keyword is found only in a line with a brace, so find can't fail here.
        if (tabletext::LineTooLong(line)) failLine(line.substr(line.find('{')));
        // Takes the file along because the block may continue on further lines; the next entry
        // starts where this one stops reading.
        const tabletext::BlockText block = tabletext::GatherBlock(file, line);
        const std::string fromBrace = block.text.substr(block.text.find('{'));
        // The problems of the block are settled before ReadBlock, which would otherwise report an
        // incomplete text as missing keys.
        if (block.problem == tabletext::BlockText::Problem::unclosed) {
          std::ostringstream message;
          message << "the block of land use table entry " << i << " ends without \"}\"\n"
                  << "landuse table code " << entry.code << ": some values couldn't be read\n"
                  << fromBrace << "\n";
          Fail(messages, message.str(), 29);
        }
        if (block.problem == tabletext::BlockText::Problem::lineTooLong) failLine(fromBrace);
        if (block.problem == tabletext::BlockText::Problem::openedTwice) {
          std::ostringstream message;
          message << tabletext::OpenedTwiceMessage("land use table", i) << "landuse table code " << entry.code
                  << ": some values couldn't be read\n"
                  << fromBrace << "\n";
          Fail(messages, message.str(), 29);
        }
        entry.ReadBlock(messages, block.text, keyword);
      });

  // Table-wide balance days: the first configured value of the entries.
  int reset = 0;
  // In both variables 0 means that no entry has set the day yet.
  int write = 0;
  for (int i = 1; i <= count; ++i) {
    const landuse_table_entry& entry = table[static_cast<std::size_t>(i)];
    // The first entry with a day from 1 on wins and later ones are ignored: -1, 60, 90 gives 60.
    // The two days are searched separately and may come from different entries.
    if (reset == 0 && entry.JDVegetationResetForBalance >= 1) reset = entry.JDVegetationResetForBalance;
    if (write == 0 && entry.JDVegetationWriteForBalance >= 1) write = entry.JDVegetationWriteForBalance;
  }
  // Element 0 carries the result for the whole table; without a configured day the reset falls on
  // day 1 and the writing on day 365.
  table[0].JDVegetationResetForBalance = reset != 0 ? reset : 1;
  table[0].JDVegetationWriteForBalance = write != 0 ? write : 365;
  return table;
}

}  // namespace setuptables
