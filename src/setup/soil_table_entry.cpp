/*
 * Reads the "[soil_table]" section into soil entries, written either as one line of six fields or
 * as a braced block with values per horizon. ReadSoilTable picks the form, and ReadOldFormatLine
 * or ReadMultipleHorizons parses it. The block path depends on its order: the "layers" list sets
 * the horizon and layer counts, AllocateLayers sizes the vectors by them, the series are spread
 * over the layers, and the hydraulic tables are built from the finished values. Parse errors
 * travel as EntryError and become a Fail message, with code 30 for lines and 29 for blocks.
 */
#include "setup/soil_table_entry.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/modelobject.h"
#include "setup/table_text.h"

using tabletext::EntryError;

// Element 0 only fills the place before point 1, so that point i has index i. Point 1 is suction
// 0, where the soil is saturated; the last point is 150, where BuildHydraulicTables sets the
// residual water content and no conductivity.
const double soil_table_entry::kSuction[kSuctionPoints + 1] = {
    0,   0,   0.0005, 0.001, 0.002, 0.005, 0.007, 0.01, 0.02, 0.03, 0.05, 0.07, 0.1, 0.15, 0.2, 0.3,
    0.4, 0.6, 0.8,    1.2,   1.6,   2.6,   3.45,  6.9,  20,   35,   50,   75,   100, 125,  150};

namespace {

std::string UnreadableMessage(std::string_view key, int code) {
  std::ostringstream text;
  text << "parameter \"" << key << "\" couldn't be read for soil type " << code << "\n";
  return text.str();
}

// The index counts from 1, as a user would count the values in the list.
std::string UnreadableValueMessage(std::string_view key, int index, int count, int code) {
  std::ostringstream text;
  text << "parameter \"" << key << "\": value " << index << " of " << count << " couldn't be read for soil type "
       << code << "\n";
  return text.str();
}

using tabletext::Contains;

// The most soil layers an entry may have.
constexpr long long kMaxLayers = 1000;

// The message of a value outside what the soil can be, or an empty text when it fits.
std::string OutOfRange(std::string_view key, double value, std::string_view range, int code) {
  std::ostringstream text;
  text << "parameter \"" << key << "\" = " << value << " is " << range << " for soil type " << code << "\n";
  return text.str();
}

// The scalars of every soil entry: field capacity and maximum water content in %
// within 0..100 with the maximum not below the field capacity (else the fillable
// porosity would be negative), conductivity and suction not negative.
std::string ScalarProblem(double fieldCapacity, double maximum, double conductivity, double suction, int code) {
  // The tests are written as negated conditions so that NaN, which fails every comparison, is
  // rejected too.
  if (!(fieldCapacity >= 0 && fieldCapacity <= 100))
    return OutOfRange("FCap", fieldCapacity, "not within 0..100 %", code);
  if (!(maximum >= 0 && maximum <= 100)) return OutOfRange("mSB", maximum, "not within 0..100 %", code);
  // Both values are known to lie within 0..100 here. FCap 30 with mSB 25 would give a drainable
  // porosity of -0.05.
  if (maximum < fieldCapacity)
    return OutOfRange("mSB", maximum, "below the field capacity FCap = " + std::to_string(fieldCapacity), code);
  if (!(conductivity >= 0) || !std::isfinite(conductivity))
    return OutOfRange("ksat", conductivity, "not a conductivity of 0 or more", code);
  if (!(suction >= 0) || !std::isfinite(suction))
    return OutOfRange("suction", suction, "not a suction of 0 or more", code);
  // An empty text tells the callers that all four values fit.
  return {};
}

}  // namespace

// The fields stand in a fixed order: code, name, FCap, mSB, ksat, suction. Anything after the
// sixth is not looked at.
void soil_table_entry::ReadOldFormatLine(std::ostream& messages, const std::string& line, int /*modelVariant*/) {
  std::istringstream in(line);
  int codeRead = 0;
  std::string word;
  float values[4] = {0, 0, 0, 0};
  static const char* const kKeys[4] = {"FCap", "mSB", "ksat", "suction"};
  try {
    // The message shows the preset code here; the messages after the next line show the code just
    // read.
    if (!(in >> codeRead)) throw EntryError(UnreadableMessage("code", code));
    code = codeRead;
    if (!(in >> word)) throw EntryError(UnreadableMessage("name", code));
    name = tabletext::CheckedName(word, "soil type", code);
    for (int k = 0; k < 4; ++k)
      if (!(in >> values[k])) throw EntryError(UnreadableMessage(kKeys[k], code));
    const std::string problem = ScalarProblem(values[0], values[1], values[2], values[3], code);
    if (!problem.empty()) throw EntryError(problem);
  } catch (const EntryError& error) {
    std::ostringstream text;
    text << error.what() << "soil table code " << code << ": some values couldn't be read\n" << line << "\n";
    Fail(messages, text.str(), 30);
  }
  // The members take the values only after all four were read and passed ScalarProblem.
  FCap = values[0];
  mSB = values[1];
  ksat = values[2];
  suction = values[3];
  // From percent to a fraction: mSB 35 and FCap 25 give 0.10.
  drainable_porosity = static_cast<float>((mSB - FCap) * 0.01);
}

void soil_table_entry::ReadMultipleHorizons(std::ostream& messages, std::string_view method, const std::string& text) {
  // This stands before the try, so its message goes out without the general closing text of the
  // handler below.
  if (!Contains(text, method)) Fail(messages, "soil table definition method unknown " + text + "\n", 29);
  try {
    std::istringstream head(text);
    int codeRead = 0;
    std::string word;
    if (!(head >> codeRead)) throw EntryError(UnreadableMessage("code", code));
    code = codeRead;
    if (!(head >> word)) throw EntryError(UnreadableMessage("name", code));
    name = tabletext::CheckedName(word, "soil type", code);

    // Keys are searched only from the first brace on, so the code and name cannot be mistaken for
    // one. Without a brace the body is empty and the search for "layers" fails the entry.
    const std::size_t brace = text.find('{');
    const std::string_view body =
        brace == std::string::npos ? std::string_view() : std::string_view(text).substr(brace);

    int horizons = 0;
    // Has to be the first series read: with horizons still 0 the call reads layer counts instead
    // of values, and it sets horizons for the calls that follow.
    layer_count = ReadHorizonSeries(body, "layers", nullptr, horizons);
    // Sizes and zeroes the layer vectors, so it has to run after the layer count is known and
    // before any series is stored.
    AllocateLayers();
    ReadHorizonSeries(body, "ksat", &ksat_layer, horizons);
    ReadHorizonSeries(body, "theta_sat", &theta_sat, horizons);
    ReadHorizonSeries(body, "theta_res", &theta_res, horizons);
    ReadHorizonSeries(body, "alpha", &alpha, horizons);
    ReadHorizonSeries(body, "Par_n", &Par_n, horizons);
    ReadHorizonSeries(body, "thickness", &thickness, horizons);
    for (int j = 1; j <= layer_count; ++j) {
      // The van Genuchten m = 1 - 1/n needs n above 1; conductivities are not negative.
      const std::size_t k = static_cast<std::size_t>(j);
      if (!(Par_n[k] > 1) || !std::isfinite(Par_n[k]))
        throw EntryError(OutOfRange("Par_n", Par_n[k], "not greater than 1", code));
      if (!(ksat_layer[k] >= 0) || !std::isfinite(ksat_layer[k]))
        throw EntryError(OutOfRange("ksat", ksat_layer[k], "not a conductivity of 0 or more", code));
    }

    if (Contains(body, "GrainSizeDist")) {
      const int read = ReadGrainSizeDist(body);
      // All seven fractions are required once the key is present; read + 1 is the position of the
      // first one that failed.
      if (read < 7) throw EntryError(UnreadableValueMessage("GrainSizeDist", read + 1, 7, code));
      // Holds the first rule broken. The sum may miss 1.0 by up to 0.0001, which leaves room for
      // rounded input.
      const char* problem = nullptr;
      if (sand <= 0)
        problem = " Grainsize distribution: fraction of sand must be > 0 \nsoil type: ";
      else if (silt < 0 || clay < 0 || stones1 < 0 || stones2 < 0 || stones3 < 0 || stones4 < 0)
        problem = " Grainsize distribution: all grain size fractions must be >= 0 (sand must be >0)\nsoil type: ";
      else if (std::fabs(sand + silt + clay + stones1 + stones2 + stones3 + stones4 - 1.0) > 0.0001)
        problem =
            " Grainsize distribution: sum of all fractions (sand, silt, clay, stones1..4) must be 1.0\n soil type: ";
      if (problem) {
        std::ostringstream message;
        message << problem << code << "\n" << text << "\n";
        Fail(messages, message.str(), 110);
      }
    } else {
      // Equal thirds, with the rest given to clay so that the default also sums to 1.0.
      sand = 0.3333;
      silt = 0.3333;
      clay = 0.3334;
      stones1 = stones2 = stones3 = stones4 = 0;
    }

    if (Contains(body, "Par_tau"))
      ReadHorizonSeries(body, "Par_tau", &Par_tau, horizons);
    else
      Par_tau.assign(static_cast<std::size_t>(layer_count) + 1, 0.5);
    if (Contains(body, "k_recession")) {
      ReadHorizonSeries(body, "k_recession", &k_recession, horizons);
    } else {
      // A factor of 1.0 raised to any power stays 1.0, so ReduceConductivityWithDepth then changes
      // nothing.
      for (int j = 1; j <= layer_count; ++j) k_recession[static_cast<std::size_t>(j)] = 1.0;
    }

    // An unreadable scalar keeps its default.
    PMacroThresh = 1000;
    ReadDoubleParameter(body, "PMacroThresh", PMacroThresh);
    MacroCapacity = 0;
    ReadDoubleParameter(body, "MacroCapacity", MacroCapacity);
    CapacityRedu = 1;
    ReadDoubleParameter(body, "CapacityRedu", CapacityRedu);
    MacroDepth = 1;
    ReadDoubleParameter(body, "MacroDepth", MacroDepth);
    // Scaled after reading, so that defaults and given values are treated alike: the default 1000
    // becomes about 0.000278.
    PMacroThresh /= 3600000.0;
    MacroCapacity /= 3600000.0;
    maxratio = 1000;
    ReadDoubleParameter(body, "maxratio", maxratio);

    // The buffer carries the default into each read and has to be set anew before the next one, or
    // the previous parameter's value would serve as the default.
    double value = 25;
    ReadDoubleParameter(body, "FCap", value);
    FCap = static_cast<float>(value);
    value = 35;
    ReadDoubleParameter(body, "mSB", value);
    mSB = static_cast<float>(value);
    value = 0.00001;
    ReadDoubleParameter(body, "ksat_quenzel", value);
    ksat = static_cast<float>(value);
    value = 300;
    ReadDoubleParameter(body, "suction", value);
    suction = static_cast<float>(value);
    // Checks defaults and given values together: an entry that gives only FCap = 40 fails, because
    // the default mSB of 35 lies below it.
    const std::string problem = ScalarProblem(FCap, mSB, ksat, suction, code);
    if (!problem.empty()) throw EntryError(problem);
    drainable_porosity = static_cast<float>((mSB - FCap) * 0.01);

    if (Contains(body, "Par_m")) {
      ReadHorizonSeries(body, "Par_m", &Par_m, horizons);
    } else {
      // Without its own series, m follows from n: n = 2 gives 0.5. This has to be done before the
      // tables are built, as they use m as an exponent.
      for (int j = 0; j <= layer_count; ++j) {
        const double n = Par_n[static_cast<std::size_t>(j)];
        Par_m[static_cast<std::size_t>(j)] = n == 0 ? 0.0 : 1.0 - 1.0 / n;
      }
    }

    theta_table_size = kSuctionPoints;
    suction_table_size = kSuctionPoints;
    // Starts at 0 because element 0 of the series repeats layer 1, so row 0 becomes a usable copy
    // of that layer's tables.
    for (int j = 0; j <= layer_count; ++j) BuildHydraulicTables(j);
    // The conductivity table is relative and does not contain ksat_layer, so the reduction can
    // follow the table building.
    ReduceConductivityWithDepth();
  } catch (const ModelError&) {
    // Passes a ModelError on as it is, so that a failure raised inside the block with its own
    // code, such as 110 for the grain sizes, is not reported again with code 29.
    throw;
  } catch (const std::exception& error) {
    std::ostringstream message;
    if (dynamic_cast<const EntryError*>(&error)) message << error.what();
    message << "Soil table code " << code << ": some values couldn't be read\n" << text << "\n";
    Fail(messages, message.str(), 29);
  }
}

// Works in two ways. With horizonCount at 0 it reads the layers per horizon and target may be
// null; afterwards it reads one value per horizon and repeats it for that horizon's layers. With
// layers 2 and 3, the values 5 and 7 fill elements 1 to 5 with 5, 5, 7, 7, 7. Both ways return the
// total layer count.
int soil_table_entry::ReadHorizonSeries(std::string_view text, std::string_view key, std::vector<double>* target,
                                        int& horizonCount) {
  // The last occurrence counts, so a key that starts a longer key ("ksat" in
  // "ksat_quenzel") must stand after it.
  const std::size_t position = text.rfind(key);
  // The empty text leaves only the handler's general message, which does not name the missing key.
  if (position == std::string_view::npos) throw EntryError("");
  const std::string value = tabletext::ValueTextAt(text, position);
  std::istringstream in(value);

  if (horizonCount <= 0) {
    std::vector<std::string> words;
    SplitString(value, "\t ;,", words);
    int horizons = 0;
    // Separators in a row yield empty words, which are no horizons.
    for (const std::string& word : words)
      if (!word.empty()) ++horizons;
    if (horizons == 0) throw EntryError(UnreadableValueMessage(key, 1, 1, code));
    std::vector<int> layers(static_cast<std::size_t>(horizons) + 1, 0);
    long long total = 0;
    for (int h = 1; h <= horizons; ++h) {
      int count;
      // A horizon may have 0 layers, but not a negative number.
      if (!(in >> count) || count < 0) throw EntryError(UnreadableValueMessage(key, h, horizons, code));
      layers[static_cast<std::size_t>(h)] = count;
      total += count;
      // Tested after each addition, so the total stays small enough for the int below and no huge
      // allocation can follow.
      if (total > kMaxLayers) {
        std::ostringstream message;
        message << "parameter \"" << key << "\" gives more than " << kMaxLayers << " layers for soil type " << code
                << "\n";
        throw EntryError(message.str());
      }
    }
    layers[0] = static_cast<int>(total);
    // At least one layer is needed, because element 1 of every series is copied to element 0
    // below.
    if (layers[0] < 1) {
      std::ostringstream message;
      message << "parameter \"" << key << "\" gives no layer for soil type " << code << "\n";
      throw EntryError(message.str());
    }
    // The members change only now, after the whole list has passed its checks.
    layers_per_horizon = std::move(layers);
    horizon_count = horizons;
    horizonCount = horizons;
    return layers_per_horizon[0];
  }

  std::vector<double>& layerValues = *target;
  std::size_t layer = 1;
  for (int h = 1; h <= horizonCount; ++h) {
    double number;
    if (!(in >> number)) throw EntryError(UnreadableValueMessage(key, h, horizonCount, code));
    // A horizon without layers still uses up its number. The index cannot leave the vector, since
    // the layers of all horizons add up to the layer_count it was sized for.
    for (int k = 0; k < layers_per_horizon[static_cast<std::size_t>(h)]; ++k) layerValues[layer++] = number;
  }
  layerValues[0] = layerValues[1];
  return layers_per_horizon[0];
}

// Returns how many fractions were read, 0 without the key. The order in the text is fixed, and
// fractions before an unreadable one are already stored, so the caller has to check for 7.
int soil_table_entry::ReadGrainSizeDist(std::string_view text) {
  const std::optional<std::string> value = tabletext::FirstValueText(text, "GrainSizeDist");
  if (!value) return 0;
  std::istringstream in(*value);
  double* const fractions[7] = {&sand, &silt, &clay, &stones1, &stones2, &stones3, &stones4};
  int read = 0;
  for (double* fraction : fractions) {
    double number;
    if (!(in >> number)) break;
    *fraction = number;
    ++read;
  }
  return read;
}

// The extra element makes room for index 0, with layers counted from 1. Earlier contents are lost.
void soil_table_entry::AllocateLayers() {
  const std::size_t size = static_cast<std::size_t>(layer_count) + 1;
  for (std::vector<double>* values :
       {&ksat_layer, &thickness, &theta_sat, &theta_res, &Par_n, &Par_m, &alpha, &Par_tau, &k_recession})
    values->assign(size, 0.0);
  theta = DoubleGrid(layer_count, kSuctionPoints);
  conductivity = DoubleGrid(layer_count, kSuctionPoints);
  theta2 = DoubleGrid(layer_count, kSuctionPoints);
  psi = DoubleGrid(layer_count, kSuctionPoints);
}

// Fills the rows of one layer: suction, water content and relative conductivity at each point.
// Needs the layer's theta, alpha, n, m and tau values to be final, because later changes to them
// are not carried over.
void soil_table_entry::BuildHydraulicTables(int layer) {
  const std::size_t j = static_cast<std::size_t>(layer);
  const double thetaS = theta_sat[j];
  const double thetaR = theta_res[j];
  const double a = alpha[j];
  const double n = Par_n[j];
  const double m = Par_m[j];
  const double tau = Par_tau[j];
  double* const th = theta[layer];
  double* const th2 = theta2[layer];
  double* const k = conductivity[layer];
  double* const ps = psi[layer];
  for (int i = 1; i <= kSuctionPoints; ++i) ps[i] = kSuction[i];
  th[0] = thetaS;
  th[kSuctionPoints] = thetaR;
  th2[kSuctionPoints] = thetaR;
  // The last point is left out, since its residual water content and zero conductivity are set
  // directly. At point 1 the suction is 0, which gives saturation 1, water content thetaS and
  // relative conductivity 1.
  for (int i = 1; i < kSuctionPoints; ++i) {
    // van Genuchten effective saturation and Mualem relative conductivity
    const double se = std::pow(1.0 / (1.0 + std::pow(a * kSuction[i], n)), m);
    const double value = thetaR + (thetaS - thetaR) * se;
    th[i] = value;
    th2[i] = value;
    // Example: a * suction = 1, n = 2, m = 0.5 and tau = 0.5 give se = 0.707, a bracket of 1 -
    // 0.707 = 0.293 and a conductivity of 0.841 * 0.086, about 0.072.
    const double bracket = 1.0 - std::pow(1.0 - std::pow(se, 1.0 / m), m);
    k[i] = std::pow(se, tau) * (bracket * bracket);
  }
  k[kSuctionPoints] = 0;
}

// Multiplies into ksat_layer itself, so it may run only once after the series is read. Element 0
// is not touched and keeps the unreduced value of layer 1.
void soil_table_entry::ReduceConductivityWithDepth() {
  // Layer centres: z within the horizon, depth below the surface; layers whose
  // centre lies deeper than 2 m keep their conductivity, and so do all below.
  const std::vector<double>& t = thickness;
  // Counts layers through all horizons and is not reset at a new one, whereas z is.
  std::size_t j = 1;
  double depth = 0;
  double z = 0;
  bool deep = false;
  for (int h = 1; h <= horizon_count; ++h) {
    const int layers = layers_per_horizon[static_cast<std::size_t>(h)];
    for (int k = 0; k < layers; ++k, ++j) {
      // The first layer of a horizon restarts z at half its thickness, while depth goes on. With
      // layers of 0.2 m and two in the first horizon, the centres lie at depths 0.1, 0.3 and 0.5
      // but at z 0.1, 0.3 and 0.1.
      if (k == 0) {
        z = t[j] / 2;
        depth = j == 1 ? t[1] / 2 : depth + t[j - 1] / 2 + t[j] / 2;
      } else {
        z = z + t[j - 1] / 2 + t[j] / 2;
        depth = depth + t[j - 1] / 2 + t[j] / 2;
      }
      if (depth > 2.0) deep = true;
      // A recession of 0.5 at z = 0.1 leaves 0.5^0.1, about 93 % of the conductivity.
      if (!deep) ksat_layer[j] *= std::pow(k_recession[j], z);
    }
  }
}

namespace setuptables {

std::vector<soil_table_entry> ReadSoilTable(modelobject& reader, int modelVariant) {
  std::ostream& messages = reader.Messages();
  reader.FindSection("[soil_table]", true);
  static constexpr std::string_view kCountText = "number of soil types in [soil_table] of ";
  const int count = tabletext::ReadEntryCount(reader, kCountText);

  return tabletext::ReadEntries<soil_table_entry>(
      reader.ControlFileHandle(), count, messages, "[soil_table]",
      [&](soil_table_entry& entry, int i, const std::string& line, std::FILE* file,
          const std::vector<soil_table_entry>& table) {
        // Runs before the line is parsed, so entry.code is still the preset. The caller passes the
        // closing words and the error code of its format, 29 or 30.
        const auto failLine = [&](const std::string& closing, const std::string& text, int code) {
          std::ostringstream message;
          message << tabletext::LineTooLongMessage("soil table", i) << closing << entry.code
                  << ": some values couldn't be read\n"
                  << text << "\n";
          Fail(messages, message.str(), code);
        };
        // Any one of these texts selects the block form, so an old-format line must not contain
        // them, not even within the soil's name.
        if (Contains(line, "MultipleHorizons") || Contains(line, "method") || Contains(line, "{")) {
          if (tabletext::LineTooLong(line)) failLine("Soil table code ", line, 29);
          const tabletext::BlockText block = tabletext::GatherBlock(file, line);
          if (block.problem == tabletext::BlockText::Problem::unclosed) {
            std::ostringstream message;
            message << "the block of soil table entry " << i << " ends without \"}\"\n"
                    << "Soil table code " << entry.code << ": some values couldn't be read\n"
                    << block.text << "\n";
            Fail(messages, message.str(), 29);
          }
          if (block.problem == tabletext::BlockText::Problem::lineTooLong) failLine("Soil table code ", block.text, 29);
          if (block.problem == tabletext::BlockText::Problem::openedTwice) {
            std::ostringstream message;
            message << tabletext::OpenedTwiceMessage("soil table", i) << "Soil table code " << entry.code
                    << ": some values couldn't be read\n"
                    << block.text << "\n";
            Fail(messages, message.str(), 29);
          }
          // A block without the word "MultipleHorizons" was let in by "method" or a brace and is
          // stopped inside this call with code 29.
          entry.ReadMultipleHorizons(messages, "MultipleHorizons", block.text);
        } else {
          if (tabletext::LineTooLong(line)) failLine("soil table code ", line, 30);
          entry.ReadOldFormatLine(messages, line, modelVariant);
        }
        if (i > 1) {
          const soil_table_entry& previous = table[static_cast<std::size_t>(i) - 1];
          // Neighbours are compared, which makes the count equal over the whole table.
          // ReadOldFormatLine does not set layer_count, so a one-line entry takes part with its
          // initial value.
          if (entry.layer_count != previous.layer_count) {
            std::ostringstream message;
            message << "the numbers of soil layers has to be equal for all soil types\n(here: soil type " << entry.code
                    << ": " << entry.layer_count << " layers, but soil type " << previous.code << ": "
                    << previous.layer_count << " layers)\n\n";
            Fail(messages, message.str(), 30);
          }
        }
      });
}

}  // namespace setuptables
