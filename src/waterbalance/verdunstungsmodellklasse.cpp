// Set-up of the evapotranspiration module: "[evapotranspiration]", its checks, the
// inputs, the grids and statistics of every layer, "[lake_model]" and the clean-up.

#include "waterbalance/verdunstungsmodellklasse.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/gridinfo.h"
#include "setup/multilayer_landuse_entry.h"

namespace {

// Sets up the evapotranspiration module. The constructor runs Construct, which reads and checks
// the control section, looks up the input grids, creates the output grids and their statistics,
// and then sizes the work arrays of the steps. That order is needed: the method and the layer
// count decide which inputs are looked up, and the names and codes just read go into the outputs.
// The soil, exposure, snow and lake links come afterwards through separate calls, which do nothing
// when flow control is 0. FlushStatistics and ClearMemory work on the statistics and grid indices
// stored here.
constexpr const char* kModuleName = "evapotranspiration";
constexpr char kErrorHead[] = "\n\n---------------------- error in evapotranspiration model ------------------- \n";
constexpr char kErrorFoot[] = "\n\n-----------------------------------------------------------------------\n\n";
constexpr char kDashes[] = "-------------------------------------------------------------------\n";
// Steps longer than this split the day temperature into a day and a night part.
constexpr float kLongStep = 720;

// Layers, months and zones are counted as int, the arrays by size_t. The index must not be
// negative, because the cast would turn it into a huge position.
constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

// Goes into the statistics title of the potential transpiration. ReadSection has accepted only
// methods 1 to 4 by then, so the default case is a fallback.
const char* MethodTitle(int method) {
  switch (method) {
    case verdunstungsmodellklasse::kPenmanMonteith:
      return "(Penman/Monteith)_";
    case verdunstungsmodellklasse::kHamon:
      return "(HAMON)_";
    case verdunstungsmodellklasse::kWendling:
      return "(WENDLING)_";
    case verdunstungsmodellklasse::kHaude:
      return "(HAUDE)_";
    default:
      return "(unknown_method)_";
  }
}

}  // namespace

// The try block encloses the base class initialisation as well as the body, so a failure in either
// ends in the same handler with a status code.
verdunstungsmodellklasse::verdunstungsmodellklasse(int& status, const SubmodelSettings& settings) try
    : teilmodellklasse(kModuleName, settings) {
  status = 0;
  Construct(settings);
} catch (...) {
  // The members are already destroyed when this handler runs, so it may touch only the parameters.
  // The caller gets the code twice, in status and in the ModelError.
  status = SetupErrorCode(std::current_exception());
  throw ModelError(status);
}

verdunstungsmodellklasse::~verdunstungsmodellklasse() = default;

void verdunstungsmodellklasse::Construct(const SubmodelSettings& settings) {
  // A module that is switched off keeps its default members: null grid pointers and empty layer
  // arrays. This is why the later entry points test the flow control first.
  if (!Grids() || GetFlowControl() == 0) return;
  Messages() << "file " << __FILE__ << ", compiled at " << __DATE__ << ", " << __TIME__ << "\n";
  registry_ = settings.registry;
  registryHighest_ = settings.registryHighest;
  const auto* multilayer = Tables().multilayer;
  // Must be known before ReadSection, which rejects methods 2 to 4 for more than one layer, and
  // before any array is sized with it.
  layers_ = setuptables::VegetationLayerCount(multilayer);
  ReadSection();
  LookUpInputs();
  RegisterOutputs();

  // The clear-sky sub-steps are hours of daylight: at most one per hour of the step.
  const int longest = std::max(1, static_cast<int>(std::ceil(TimeIntervalMinutes() / 60)));
  // One slot more than the longest count: a daily step of 1440 minutes gives 24 sub-steps and 25
  // entries, a step of 10 minutes gives 1 sub-step and 2 entries.
  sines_.assign(At(longest) + 1, 0.0f);
  // Each zone starts with the struct's defaults, a mean of 0.5, so there is a sunshine value to
  // carry before any daylight step has been summed.
  zoneSunshine_.assign(At(Zones().count) + 1, ZoneSunshine{});
  layerRows_.assign(At(layers_) + 1, LayerRow{});
  // The cells and terms have exactly n entries, 0 to n-1, whereas the rows and outputs around them
  // have n+1 because their slot 0 belongs to the total. The same index does not fit both kinds.
  layerCells_.assign(At(layers_), evapotranspiration::LayerCell{});
  layerTerms_.assign(At(layers_), evapotranspiration::LayerTerms{});
  layerOutputs_.assign(At(layers_) + 1, evapotranspiration::LayerOutput{});
  step_.terms.dtMinutes = TimeIntervalMinutes();
  // The constant is scaled with the step length in hours, a factor of 24 for 1440 minutes.
  step_.terms.sigmaDt = evapotranspiration::kStefanBoltzmann * TimeIntervalMinutes() / 60;
  // These two are copies, taken once the section and the inputs are settled. A later change of
  // radiation_ or netRadiation_ would not reach the step's terms.
  step_.terms.a = radiation_.a;
  step_.terms.netRadiation = netRadiation_;
}

// ---------------------------------------------------------------------------
// The section

void verdunstungsmodellklasse::ReadSection() {
  std::ostream& messages = Messages();
  std::FILE* file = ControlFileHandle();
  // The section is read strictly in sequence, and the named reads and the plain scans below
  // advance the same file. Adding, dropping or moving one read shifts the meaning of everything
  // after it.
  ReadParameter(method_, "Methode fuer ");
  if (method_ < kPenmanMonteith || method_ > kHaude) {
    std::ostringstream text;
    text << kErrorHead
         << "\nThe method of evapotranspiration must be 1 (Penman-Monteith), 2 (HAMON), 3 (WENDLING) or 4 (HAUDE)."
            "\nactual parameters: method: "
         << method_ << kErrorFoot;
    Fail(messages, text.str(), 44);
  }
  // This and the next test rely on Penman-Monteith having the lowest number, so that "greater"
  // means one of the three simpler methods.
  if (method_ > kPenmanMonteith && layers_ > 1) {
    std::ostringstream text;
    text << kErrorHead
         << "\nModelling evapotranspiration after HAMON, WENDLING or HAUDE is only possible\nfor unlayered "
            "Vegetation. Actual parameters: method: "
         << method_ << ", number of layers: " << layers_ << kErrorFoot;
    Fail(messages, text.str(), 44);
  }
  // A 60-minute step with method 2 ends here with code 44, while method 1 accepts any step length.
  if (method_ > kPenmanMonteith && TimeIntervalMinutes() < 1440) {
    std::ostringstream text;
    text << kErrorHead
         << "\nModelling evapotranspiration after HAMON, WENDLING or HAUDE is only possible\nfor daily time steps or "
            "larger. The actual time step is less than 1440 min.\nactual parameters: method: "
         << method_ << ", timestep: " << TimeIntervalMinutes() << " minutes" << kErrorFoot;
    Fail(messages, text.str(), 44);
  }

  // Twelve monthly values each on lines 4 and 5, read as 24 numbers in a row.
  const auto monthly = [&](std::array<float, 14>& values, std::string_view parameter, std::string_view method) {
    for (int m = 1; m <= 12; ++m) {
      // A row that breaks off early, for example after 11 numbers, ends with code 45. Line ends do
      // not matter to this loop, only the count of numbers.
      if (controlfile::Scan(file, values[At(m)]) != 1) {
        std::ostringstream text;
        text << kErrorHead << "there have to be 12 (monthly) values for the " << parameter << " for \n"
             << method << " in the control file." << kErrorFoot;
        Fail(messages, text.str(), 45);
      }
    }
    // Slot 0 repeats December and slot 13 January, so month - 1 and month + 1 are valid indices
    // all year round without a wrap-around test.
    values[0] = values[12];
    values[13] = values[1];
  };
  // Both monthly rows and the coast factor are read whatever the method is, so they have to be in
  // the section even for Penman-Monteith.
  monthly(PEC_, "PEC-parameter", "HAMON-evaporation");
  monthly(fh_, "fh-parameter", "HAUDE-evaporation");
  ReadParameter(fk_, "fk - Coastfactor (WENDLING) for");

  // Each output takes three entries in this order: grid name, write code, and the pair of
  // statistics name and code.
  const auto output = [&](Output& out, std::string_view grid, std::string_view code, std::string_view statistics) {
    ReadParameter(out.gridName, grid);
    ReadParameter(out.writeCode, code);
    ReadParameterPair(out.statisticsName, out.statisticsCode, statistics);
  };
  output(etpOut_, "Name of the ETP-Grids for ", "Writegrid ETP for ", "Name of ETP-stat.file for ");
  output(etrOut_, "Name of the ETR-Grids for ", "Writegrid ETR for    ", "Name of the ETR-stat.file for ");
  output(evapOut_, "Name of the evaporation_potential-grid for ", "Writegrid EVAP for    ",
         "Name of the evaporation_potential-stat.files for ");
  output(evarOut_, "Name of the evaporation_real grid for ", "Writegrid evaporation real for    ",
         "Name of the evaporation_real-stat.files for ");
  output(snowOut_, "Name of the snow evaporation grid for ", "Writegrid snow evaporation for    ",
         "Name of the evaporation_real-stat.files for ");
  output(eipOut_, "Name of the EIP-Grids for ", "Writegrid ETP for ", "Name of EIP-stat.file for ");
  ReadParameterPair(rgexStatisticsName_, rgexStatisticsCode_, "Name of the RGEX-stat.file for ");

  // Lines 26 to 29: numbers whose count is not checked, then the rest of the line.
  const auto numbers = [&](std::initializer_list<float*> targets) {
    // Stops at the first value that cannot be read, and the remaining targets keep their earlier
    // values. Skipping the rest of the line then puts the next group at the start of its own line.
    for (float* target : targets)
      if (controlfile::Scan(file, *target) != 1) break;
    ReadRestOfLine();
  };
  numbers({&radiation_.a, &radiation_.b, &radiation_.c, &radiation_.d});
  numbers({&radiation_.CS0, &radiation_.CS1, &radiation_.CS2, &radiation_.CS3});
  numbers({&tauMean_, &tauAmplitude_});
  numbers({&heightScale_});
  for (int m = 1; m <= 12; ++m)
    if (controlfile::Scan(file, amplitudes_[At(m)]) != 1) break;
  ReadRestOfLine();
  // The same wrap as for the monthly coefficients: December in slot 0, January in slot 13.
  amplitudes_[0] = amplitudes_[12];
  amplitudes_[13] = amplitudes_[1];
  // Unlike the lines before, the number of values counts here. dtj_ is tried only after s_ was
  // read, so the count is 0, 1 or 2, and CheckSection accepts only 2.
  int count = 0;
  if (controlfile::Scan(file, s_) == 1) {
    count = 1;
    if (controlfile::Scan(file, dtj_) == 1) count = 2;
  }
  ReadRestOfLine();
  // Besides checking, this call stores the sunshine threshold e0 in radiation_.
  CheckSection(count);
  // Derived only after s_ is known to lie in 0..1, so the night share does too: 0.6 for the day
  // leaves 0.4.
  oneMinusS_ = 1 - s_;
  if (!CloseControlFile()) Fail(messages, "Steuerdatei " + ControlFileName() + " laesst sich nicht schliessen\n", 11);
}

void verdunstungsmodellklasse::CheckSection(int line31Count) {
  std::ostream& messages = Messages();
  if (line31Count < 2)
    Fail(messages,
         "Fehler beim Lesen der Aufteilungsrate der Temperaturamplitude auf Tag/Nacht  \nbzw. des die "
         "Jahresschwankung dieses Parameters angebenden deltawertes dtj\n",
         10);
  // Written as a negated range so that a NaN, for which every comparison is false, is rejected as
  // well. The limits 0 and 1 are allowed.
  if (!(s_ >= 0 && s_ <= 1)) {
    std::ostringstream text;
    text << "\n\n---------------------------- Fehler in Steuerdatei --------------------\n\nDie Aufteilung der "
            "Temperatur-Amplitude zwischen Tag- und Nachttemperatur\nmuss so erfolgen, dass der Anteil fuer den Tag "
            "zwischen 0...1 liegt. \ngelesen: Amplitude_Anteil_Tag: "
         << s_ << "\n\n-----------------------------------------------------------------------\n";
    Fail(messages, text.str(), 10);
  }
  const evapotranspiration::RadiationCoefficients& k = radiation_;
  if (k.a < 0.05f || k.a > 0.5f) {
    std::ostringstream text;
    text << "Anteil diffuser Strahlung an max. moegl. Strahlung ist mit " << k.a
         << (k.a < 0.05f ? " zu klein (0.05 ... 0.5)\n" : " zu gross (0.05 ... 0.5)\n");
    Fail(messages, text.str(), 10);
  }
  const float sum = k.a + k.b + k.c + k.d;
  // The tolerance of 0.01 absorbs rounded coefficients: 0.25 + 0.5 + 0.2 + 0.055 = 1.005 passes,
  // while 0.1 as the last value gives 1.05 and code 10.
  if (std::fabs(sum - 1) > 0.01f) {
    std::ostringstream text;
    text << "die Koeffizienten fuer die Modellierung der Globalstrahlung muessen in ihrer Summe 1 ergeben\n"
         << " derzeitige Summe: " << k.a << " + " << k.b << " + " << k.c << " + " << k.d << " = " << sum << "\n";
    Fail(messages, text.str(), 10);
  }
  // Looks for the root of the sunshine relation between 0 and 1. The two failure states are
  // reported separately below, each with the four coefficients.
  const evapotranspiration::Threshold threshold = evapotranspiration::SunshineThreshold(k.CS0, k.CS1, k.CS2, k.CS3);
  const auto coefficients = [&](std::ostream& text) {
    text << "CS[0]=" << k.CS0 << ", CS[1]=" << k.CS1 << ", CS[2]=" << k.CS2 << ", CS[3]=" << k.CS3 << "\n\n";
  };
  if (threshold.status == evapotranspiration::Threshold::kNoRelation) {
    std::ostringstream text;
    text << "Die Koeffizienten zur SSD-Modellierung sind unsinnig!\nEs muss mindestens eine lineare Beziehung "
            "hergestellt werden\nzwischen der relativen Strahlung und der Sonnenscheindauer\n";
    coefficients(text);
    Fail(messages, text.str(), 10);
  }
  if (threshold.status == evapotranspiration::Threshold::kNoRoot) {
    std::ostringstream text;
    text
        << "\n----------------------------!! Fehler !! -----------------------\nDie Koeffizienten zur SSD-Modellierung "
           "sind unsinnig!\nEs wurde keine Nullstelle zwischen 0 und 1 gefunden!\n";
    coefficients(text);
    text << "Besser (z.B.): CS[0]=0.072, CS[1]=-0.808, CS[2]=1.749, CS[3]=-0.239\n\n" << std::string(64, '-');
    Fail(messages, text.str(), 10);
  }
  // Reached only when every check has passed. Threshold() returns this value.
  radiation_.e0 = threshold.e0;
}

// ---------------------------------------------------------------------------
// Inputs

void verdunstungsmodellklasse::LookUpInputs() {
  std::ostream& messages = Messages();
  // Index 0 means that no such grid is registered. The null returned then is a normal result, and
  // the tests below decide which combinations are enough.
  const auto optional = [&](std::string_view label) -> FloatGrid* {
    const int index = FindGrid(label);
    return index ? (*Grids())[index].data : nullptr;
  };
  const bool pm = method_ == kPenmanMonteith;
  // Methods 1 and 4 take humidity from different grids, HAUDE from those with the suffix "_14".
  // HAMON and WENDLING leave both pointers null.
  if (pm) {
    pressure_ = optional("air_pressure");
    humidity_ = optional("air_humidity");
    vapour_ = optional("vapor_pressure");
  } else if (method_ == kHaude) {
    humidity_ = optional("air_humidity_14");
    vapour_ = optional("vapor_pressure_14");
  }
  if (pm || method_ == kWendling) {
    // Net radiation has priority. When it is registered, global radiation is not even looked up,
    // and the flag tells the step which kind radiationGrid_ holds.
    if (FloatGrid* net = optional("net_radiation")) {
      netRadiation_ = true;
      radiationGrid_ = net;
    } else {
      radiationGrid_ = optional("global_radiation");
    }
    sunshine_ = optional("sunshine_duration");
    // Either radiation or sunshine alone is enough, so one of the two pointers may still be null
    // in the step. HAMON and HAUDE skip this block and leave both null.
    if (!radiationGrid_ && !sunshine_) {
      std::ostringstream text;
      text << kDashes << "Fehler!\n"
           << "Die Verdunstungsberechnung benoetigt mindestens eine der Datenarten\n"
           << "Sonnenscheindauer (SSD, in 1/1)  bzw.  Globalstrahlung  (RG, in Wh/m^2).\n"
           << "oder Nettostrahlung (RN, auch in Wh/m^2) (entweder RG oder RN!)\n"
           << kDashes;
      Fail(messages, text.str(), 46);
    }
  }
  // One of the two humidity measures is enough, and the other pointer may stay null.
  if ((pm || method_ == kHaude) && !humidity_ && !vapour_) {
    std::ostringstream text;
    text << kDashes << "Fehler!\n"
         << "Die Verdunstungsberechnung benoetigt mindestens eine der Datenarten\n"
         << "Dampfdruck (e, in mbar) bzw. relative Luftfeuchtigkeit (RLF, in 1/1).\n"
         << kDashes;
    Fail(messages, text.str(), 46);
  }
  if (method_ == kHaude)
    temperature_ = &RequireGrid("temperature_14");
  else
    temperature_ = (*Grids())[GetGridOneOf3("corr_temperature", "temperature", "temperature")].data;

  if (pm) {
    elevation_ = &RequireGrid("[elevation_model]");
    wind_ = &RequireGrid("wind_speed");
    // Stays null with a single layer.
    if (layers_ > 1) landuse0_ = &RequireGrid("landuse");
    // Slot 0 stays null in all of these arrays, since the parameters exist only for layers 1 to n.
    for (auto* array : {&landuse_, &rootDepth_, &LAI_, &VCF_, &rsc_, &rsi_, &z0_})
      array->assign(At(layers_) + 1, nullptr);
    // The layer number is appended to the label, so layer 2 needs "leaf_area_index2",
    // "root_depth2" and so on. All seven grids are required for every layer.
    for (int k = 1; k <= layers_; ++k) {
      const std::string n = std::to_string(k);
      landuse_[At(k)] = &RequireGrid("landuse" + n);
      LAI_[At(k)] = &RequireGrid("leaf_area_index" + n);
      rootDepth_[At(k)] = &RequireGrid("root_depth" + n);
      VCF_[At(k)] = &RequireGrid("vegetation_coverage_degree" + n);
      rsc_[At(k)] = &RequireGrid("SurfaceCanopyResistance" + n);
      rsi_[At(k)] = &RequireGrid("SurfaceIntercepResistance" + n);
      z0_[At(k)] = &RequireGrid("RoughnessLength" + n);
    }
    evaporationResistance_ = &RequireGrid("SurfaceEvaporationResistance");
  }
  if (!pm) {
    // One layer: the real rates take its land use when the grid is there.
    landuse_.assign(2, nullptr);
    landuse_[1] = optional("landuse1");
  }
  glacier_ = optional("ice_firn");
  if (pm || method_ == kWendling) albedo_ = &RequireGrid("albedo");
  // A step of exactly 720 minutes still counts as short. In short steps, and with methods 2 to 4
  // at any length, both temperature pointers refer to the same grid, so a write through one is
  // seen through the other.
  if (pm && TimeIntervalMinutes() > kLongStep)
    nightTemperature_ = &RequireGrid("temperature_night");
  else
    nightTemperature_ = temperature_;
}

// ---------------------------------------------------------------------------
// Grids and statistics

void verdunstungsmodellklasse::NoFreeRecord() {
  std::ostringstream text;
  text << "kein freies Grid mehr, gridmaxanzahl hoeher als " << GridTable::kNoFreeRecord << " setzen!\n";
  // Fail must not return, because this method is declared noreturn and NewGrid goes on without a
  // further test.
  Fail(Messages(), text.str(), 12);
}

FloatGrid& verdunstungsmodellklasse::NewGrid(int& index, const std::string& fileName, const std::string& label,
                                             int writeCode, bool allNodata) {
  // The record number goes back through the reference, and ClearMemory later frees the grid by it.
  // A result at or above kNoFreeRecord means that the table is full.
  index = Grids()->FindFree();
  if (index >= GridTable::kNoFreeRecord) NoFreeRecord();
  FloatGrid& grid = CreateGrid(index, fileName, label, writeCode);
  const FloatGrid& zone = *ZoneGrid();
  const float nodata = Nodata();
  // Rows and columns count from 1. Cells outside the zone grid get nodata and the others 0, unless
  // allNodata puts nodata everywhere.
  for (int r = 1; r <= Rows(); ++r)
    for (int c = 1; c <= Columns(); ++c) grid[r][c] = allNodata || zone[r][c] == nodata ? nodata : 0.0f;
  return grid;
}

std::unique_ptr<zonalstatistic> verdunstungsmodellklasse::NewStatistics(int code, const std::string& fileName,
                                                                        const std::string& title,
                                                                        const std::string& moduleName, int precision) {
  int status = 0;
  const std::vector<int>& list = OutputList();
  // The constructor reports its failure through status, so the header is written only after that
  // was tested. The output list needs at least one entry, because its first element is passed on
  // its own.
  auto statistics =
      std::make_unique<zonalstatistic>(code, Messages(), status, RelCellArea(), Rows(), Columns(), *Zones().records,
                                       Zones().count, precision, fileName, list[0], list);
  if (status != 0) throw ModelError(status);
  statistics->WriteHeader(title, moduleName, registry_, registryHighest_);
  return statistics;
}

// Layer 0 keeps the name from the control file, with or without an extension. For layer 2,
// "etp.grd" becomes "etp_Layer_2.grd".
std::string verdunstungsmodellklasse::LayerName(const std::string& name, int k) {
  if (k == 0) return name;
  // The extension is the part from the last "." of the file name (not of a directory).
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a directory: "run.1/etp" has no extension and ends with
  // code 17.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    std::ostringstream text;
    text << "error in control file, [" << kModuleName << "]: the file name " << name
         << " has no \".\": the names of the vegetation layers are made from it as <name>_Layer_<k>.<extension>\n";
    Fail(Messages(), text.str(), 17);
  }
  // Only the last dot splits the name, so "etp.m500.grd" becomes "etp.m500_Layer_1.grd".
  return name.substr(0, dot) + "_Layer_" + std::to_string(k) + name.substr(dot);
}

void verdunstungsmodellklasse::RegisterOutputs() {
  // All three arrays get n+1 slots, 0 for the total and 1 to n for the layers. An index of 0 marks
  // a slot without a grid, which ClearMemory relies on.
  for (LayerOutputs* out : {&etp_, &etr_, &eip_}) {
    out->grid.assign(At(layers_) + 1, nullptr);
    out->index.assign(At(layers_) + 1, 0);
    out->statistics.resize(At(layers_) + 1);
  }
  const std::string module = kModuleName;
  // A single layer still gets both slot 0 and slot 1. With the five single grids below, the module
  // takes 3 * (n + 1) + 5 records: 11 for one layer, 17 for three.
  for (int k = 0; k <= layers_; ++k) {
    const std::size_t K = At(k);
    const std::string n = std::to_string(k);
    etp_.grid[K] =
        &NewGrid(etp_.index[K], LayerName(etpOut_.gridName, k), "pot_transpiration" + n, etpOut_.writeCode, false);
    etp_.statistics[K] = NewStatistics(etpOut_.statisticsCode, LayerName(etpOut_.statisticsName, k),
                                       "pot_transpiration" + n + MethodTitle(method_), module, 5);
    etr_.grid[K] =
        &NewGrid(etr_.index[K], LayerName(etrOut_.gridName, k), "real_transpiration" + n, etrOut_.writeCode, false);
    // The title of layer 0 names the sum of transpiration, interception, soil and snow
    // evaporation, whereas layers 1 to n hold transpiration only.
    etr_.statistics[K] = NewStatistics(
        etrOut_.statisticsCode, LayerName(etrOut_.statisticsName, k),
        k == 0 ? "total_Evapotranspiration_as_sum_of_ETR1..n_EI1..n_EVAR_and_EVRS_" : "real_transpiration" + n, module,
        5);
    eip_.grid[K] = &NewGrid(eip_.index[K], LayerName(eipOut_.gridName, k), "potential_InterceptionEvap" + n,
                            eipOut_.writeCode, false);
    eip_.statistics[K] = NewStatistics(eipOut_.statisticsCode, LayerName(eipOut_.statisticsName, k),
                                       "potential_InterceptionEvap" + n, module, 5);
  }
  evap_ = &NewGrid(evapIndex_, evapOut_.gridName, "potential_evaporation", evapOut_.writeCode, false);
  evar_ = &NewGrid(evarIndex_, evarOut_.gridName, "real_evaporation", evarOut_.writeCode, false);
  snowEvaporation_ = &NewGrid(snowIndex_, snowOut_.gridName, "snow_evaporation", snowOut_.writeCode, false);
  // This grid and the next have fixed names and write code 0 instead of entries in the control
  // file.
  rgex_ = &NewGrid(rgexIndex_, "correctedradiation", "AspectCorrectedGlobalRadiation", 0, false);
  // Starts with nodata in every cell, the same value the grid carries at night, so no cell shows a
  // sunshine of 0 before it was computed.
  ssdTemp_ = &NewGrid(ssdIndex_, "SSDTemp", "SSDTemp", 0, true);
  evapStatistics_ = NewStatistics(evapOut_.statisticsCode, evapOut_.statisticsName, "potential_evaporation", "", 5);
  evarStatistics_ = NewStatistics(evarOut_.statisticsCode, evarOut_.statisticsName, "real_evaporation", "", 5);
  snowStatistics_ = NewStatistics(snowOut_.statisticsCode, snowOut_.statisticsName, "snow_evaporation", "", 5);
  rgexStatistics_ = NewStatistics(rgexStatisticsCode_, rgexStatisticsName_,
                                  "nach_Exposition_korrigierte_Globalstrahlung_", module, 2);
}

// ---------------------------------------------------------------------------
// Hand-overs

void verdunstungsmodellklasse::LinkSoilStorageGrids() {
  if (GetFlowControl() == 0) return;
  // Both grids must already be registered when this is called. The pointers are borrowed, and
  // ClearMemory does not free them.
  soilStorage_ = &RequireGrid("soil_storage");
  soilMoisture_ = &RequireGrid("available_soil_moisture");
}

void verdunstungsmodellklasse::SetRadiationCorrectionGrid(const FloatGrid* grid) {
  if (GetFlowControl() != 0) correction_ = grid;
}

void verdunstungsmodellklasse::SetSnowStorageGrid(FloatGrid* grid) {
  if (GetFlowControl() != 0) snowStorage_ = grid;
}

void verdunstungsmodellklasse::ReadLakeModelSection(const std::string& section) {
  if (GetFlowControl() == 0) return;
  std::ostream& messages = Messages();
  const int lake = FindGrid("lake_codes");
  if (!lake) {
    // A missing lake grid is not an error: the method returns before the file is opened,
    // lakeFlowControl_ stays 0, and the lake and pond pointers stay null.
    messages << "WARNING --> no LAKE-grid was found in " << ModuleName() << "\n"
             << "Lake modelling is switched off for " << ModuleName() << ".\n";
    return;
  }
  // ReadSection closed the control file at its end, so it has to be opened again here.
  if (!OpenControlFile()) Fail(messages, "error opening " + ControlFileName() + "\n", 28);
  FindSection(section, true);
  ReadParameter(lakeFlowControl_, "flow control parameter for ");
  // With flow control 0 the other three entries are not read and the grids are not linked, but the
  // file is still closed below.
  if (lakeFlowControl_ != 0) {
    ReadParameter(lakeInitialization_, "initialization method for ");
    ReadParameter(albedoOpenWater_, "Albedo_OpenWater for ");
    ReadParameter(z0OpenWater_, "z0_OpenWater for ");
    lakeCodes_ = (*Grids())[lake].data;
    // "ponding_storage_top" is only the fallback when "ponding_storage" is not registered. Lakes
    // cannot be used without one of them.
    int pond = FindGrid("ponding_storage");
    if (!pond) pond = FindGrid("ponding_storage_top");
    if (!pond) {
      messages << "\n\n=======================================\n"
               << "!!!! ERROR !!!! \n\n"
               << "\nLAKE-grid was found, but no POND-Grid. For using lakes,"
               << "\nboth grids as well as the MAXPOND grid must be present."
               << "\n\n=======================================\n"
               << std::flush;
      throw ModelError(28);
    }
    pond_ = (*Grids())[pond].data;
    if (lakeInitialization_ != 1 && lakeInitialization_ != 2) {
      std::ostringstream text;
      text << "\n\n=======================================\n"
           << "!!!! ERROR !!!! \n\n "
           << "Error in initialization method for " << section << ".\n"
           << "Allowed values are 1 (no change of grids) or 2 (adjust DEM, SLOPE, DRAIN).\n"
           << "In either case, theta_soil will be set to saturated, if the cell is marked as lake and POND is > 0."
           << "\n\n=======================================\n\n";
      Fail(messages, text.str(), 211);
    }
  }
  if (!CloseControlFile())
    Fail(messages, "error closing " + ControlFileName() + "after reading initialization method for " + section + "\n",
         11);
}

// ---------------------------------------------------------------------------
// Statistics and clean-up

void verdunstungsmodellklasse::FlushStatistics() {
  if (GetFlowControl() == 0) return;
  // The null tests let this run after ClearMemory has reset a statistics object.
  for (int k = 0; k <= layers_; ++k)
    for (LayerOutputs* out : {&etp_, &eip_, &etr_})
      if (out->statistics[At(k)]) out->statistics[At(k)]->FlushBuffer();
  for (zonalstatistic* s : {rgexStatistics_.get(), evarStatistics_.get(), evapStatistics_.get(), snowStatistics_.get()})
    if (s) s->FlushBuffer();
}

void verdunstungsmodellklasse::ClearMemory() {
  if (GetFlowControl() != 0) {
    zoneSunshine_.clear();
    sines_.clear();
    for (auto* array : {&landuse_, &rootDepth_, &LAI_, &VCF_, &rsc_, &rsi_, &z0_}) array->clear();
    for (std::unique_ptr<zonalstatistic>* s :
         {&rgexStatistics_, &evapStatistics_, &evarStatistics_, &snowStatistics_}) {
      // Lines still in the buffer are written here, so this has to come before the reset that
      // destroys the object.
      if (*s) (*s)->ClearMemory();
      s->reset();
    }
    for (LayerOutputs* out : {&etp_, &eip_, &etr_}) {
      // Counts by the size of the array, not by layers_, so nothing happens when the outputs were
      // never registered.
      for (std::size_t k = 0; k < out->statistics.size(); ++k) {
        if (out->statistics[k]) out->statistics[k]->ClearMemory();
        out->statistics[k].reset();
        // The index is set to 0 after the grid is freed, so a second call cannot free a record
        // that may belong to another grid by then.
        if (out->index[k] != 0) FreeGrid(out->index[k]);
        out->index[k] = 0;
        out->grid[k] = nullptr;
      }
    }
    for (int* index : {&evapIndex_, &evarIndex_, &snowIndex_, &rgexIndex_, &ssdIndex_}) {
      if (*index != 0) FreeGrid(*index);
      *index = 0;
    }
    // The freed grids must not stay reachable through these pointers. The input pointers are left
    // as they are, since their grids belong to others.
    evap_ = evar_ = snowEvaporation_ = rgex_ = ssdTemp_ = nullptr;
  }
  // Runs for a switched-off module too, because the base class has its own clean-up.
  teilmodellklasse::ClearMemory();
}
