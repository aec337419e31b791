// Set-up of the snow model: "[snow_model]", "[ice_firn]" with the glacier subbasins,
// the inputs, the grids and statistics, "[lake_model]", the hand-overs, the flush and
// the clean-up.

#include "waterbalance/schneemodellklasse.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/gridinfo.h"
#include "setup/multilayer_landuse_entry.h"

namespace {

constexpr const char* kModuleName = "snow_model";
// Steps longer than this melt in a night and a day part.
constexpr float kLongStep = 720;

// Codes, ranks and enum values are int here, while the containers index by std::size_t. A negative
// index would wrap to a huge position, so MarkGlacierSubbasins tests code < 0 before it converts.
constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

// Zone codes are whole numbers held as float. Adding 0.5 before the floor rounds to the nearest
// code instead of cutting: 6.9999 and 7.2 both give 7, and -1 stays -1, which the callers reject.
int CodeOf(float value) { return static_cast<int>(std::floor(value + 0.5f)); }

// A glacier cell of "ice_firn": 1 ice, 2 firn.
bool IsGlacierCell(float value) { return value >= 1 && value <= 2; }

// Indexed by the enum Grid, so the order has to follow it: position 0 is kSSNOW, position 10 is
// kIce. CreateGrids registers each grid under its label, and a swapped pair would publish one
// quantity under the name of another.
constexpr const char* kLabels[] = {
    "snowstorage_solid", "snowstorage_liquid", "snow_storage_total",  "days_snow",      "snow_age",     "snow_rate",
    "rain_rate",         "snowcover_outflow",  "melt_from_snowcover", "melt_from_firn", "melt_from_ice"};

// The header text and the precision that CreateStatistics passes on for one statistic.
struct Title {
  const char* text;
  int precision;
};
// Indexed by the enum Statistic, which has another order than Grid: outflow and melt come first
// here, and the albedo has a title although the module creates no grid for it. An enum value added
// in the middle needs its title at the same position.
constexpr Title kTitles[] = {{"snow_melt_(effective_outflow_from_snow_cover)___", 4},
                             {"snow_melt_only(effective_outflow_from_snow_cover)___", 4},
                             {"snow_storage_in_mm___", 3},
                             {"snow_days____", 3},
                             {"snow_age____", 3},
                             {"p_snow____", 3},
                             {"p_rain____", 3},
                             {"albedo____", 3},
                             {"glacier_melt_from_firn_areas__", 4},
                             {"glacier_melt_from_ice_areas__", 4},
                             {"glacier_melt_total(firn+ice)__", 4}};

// exp(-1 / k) of a linear store of k steps; without retention (k <= 0) the melt
// leaves within its step.
double Decay(float k) { return k > 0 ? std::exp(static_cast<double>(-1 / k)) : 0.0; }

}  // namespace

// The try block encloses the initialiser list as well, so a failure in the base class constructor
// also ends in the handler below and sets the status.
schneemodellklasse::schneemodellklasse(int& status, const SubmodelSettings& settings) try
    : teilmodellklasse(kModuleName, settings) {
  status = 0;
  Construct(settings);
} catch (...) {
  // Whatever was thrown is reduced to one code, which the caller gets twice: in the status and in
  // the ModelError. In this handler the members are already destroyed, so it touches nothing but
  // the reference parameter.
  status = SetupErrorCode(std::current_exception());
  throw ModelError(status);
}

schneemodellklasse::~schneemodellklasse() = default;

void schneemodellklasse::Construct(const SubmodelSettings& settings) {
  // Without zone tables the base has switched the module off and taken nothing.
  if (!Grids()) return;
  // A module that is switched off leaves its section unread and creates no grids or statistics. It
  // still looks for glacier cells, because nothing else would supply their runoff.
  if (GetFlowControl() == 0) {
    StopForGlaciersWhileOff();
    return;
  }
  Messages() << "file " << __FILE__ << ", compiled at " << __DATE__ << ", " << __TIME__ << "\n";
  // Stored before the first CreateStatistics, which passes both on when it writes the headers.
  registry_ = settings.registry;
  registryHighest_ = settings.registryHighest;

  // The file names and codes read here are what CreateStatistics and CreateGrids work from, so the
  // section comes before both.
  ReadSection();
  CreateStatistics(kOutflowStatistic, kAlbedoStatistic);
  // Turns the two limits into a mean and an amplitude for snow::SeasonalFactor. With RMFMIN 1 and
  // RMFMAX 3 the mean is (3 - 1) * 0.5 + 1 = 2 and the amplitude 1, so mean minus and plus
  // amplitude give the limits back.
  rmfMean_ = (RMFMAX_ - RMFMIN_) * 0.5f + RMFMIN_;
  rmfAmplitude_ = (RMFMAX_ - RMFMIN_) * 0.5f;
  albedo_ = &RequireGrid("albedo");
  const auto* multilayer = Tables().multilayer;
  const int layers = setuptables::VegetationLayerCount(multilayer);
  landuse_.assign(At(layers) + 1, nullptr);
  // Layers count from 1, so entry 0 stays null. With two layers the grids "landuse1" and
  // "landuse2" must both exist.
  for (int k = 1; k <= layers; ++k) landuse_[At(k)] = &RequireGrid("landuse" + std::to_string(k));

  // Comes before CreateGrids, because glacierPart_, set in there, decides whether the firn and ice
  // grids are created.
  if (FindGrid("ice_firn")) ReadGlacierSection();
  LookUpInputs();
  CreateGrids();
  RaiseRainLimit();
}

// Ends the set-up with code 70 at the first glacier cell inside the basin. A missing "ice_firn"
// grid, one without data or a missing zone grid means there is nothing to test. Every value other
// than nodata counts as glacier here, not just 1 and 2.
void schneemodellklasse::StopForGlaciersWhileOff() {
  const int record = FindGrid("ice_firn");
  if (!record || !(*Grids())[record].data || !ZoneGrid()) return;
  const FloatGrid& ice = *(*Grids())[record].data;
  const FloatGrid& zone = *ZoneGrid();
  const float nodata = Nodata();
  for (const BasinRow row : Basin())
    for (int c = row.first; c <= row.last; ++c) {
      // Cells outside the basin may hold glacier codes without harm: they belong to no subbasin,
      // so no runoff is missing.
      if (zone[row.row][c] == nodata || ice[row.row][c] == nodata) continue;
      // The soil model leaves the runoff of glacier subbasins to this module.
      std::ostringstream text;
      text << "error in " << ModuleName() << ": the grid ice_firn (" << (*Grids())[record].fileName
           << ") has glacier cells (cell " << row.row << "," << c << ": " << ice[row.row][c] << "), but "
           << ModuleName() << " is switched off;\nthe glacier subbasins get their runoff from " << ModuleName()
           << " only: switch it on, or leave the grid ice_firn out\n";
      Fail(Messages(), text.str(), 70);
    }
}

// ---------------------------------------------------------------------------
// The sections

void schneemodellklasse::ReadSection() {
  // The values are taken in the order in which they stand in the section. Several labels below
  // occur more than once, so they cannot tell entries apart: moving or dropping a read shifts
  // every value after it.
  snow::Parameters& q = parameters_;
  ReadParameter(q.method, "Methode fuer ");
  if (!snow::IsMethod(q.method)) {
    std::ostringstream text;
    text << "error in control file, [" << ModuleName() << "]: the melt method must be 1 (degree-day), 2 (degree-day "
         << "with wind), 3 (energy balance with rain on snow) or 4 (as 3 with the vapour pressure grid); read "
         << q.method << "\n";
    Fail(Messages(), text.str(), 17);
  }
  ReadParameter(q.transzone, "transzone fuer ");
  ReadParameter(q.T0R, "T0R fuer ");
  ReadParameter(q.T0, "T0 fuer ");
  ReadParameter(q.CWH, "CWH fuer ");
  ReadParameter(q.CRFR, "CRFR fuer ");
  ReadParameter(q.C0, "C0 fuer ");
  ReadParameter(q.C1, "C1 fuer ");
  ReadParameter(q.C2, "C2 fuer ");
  // Nothing computes with this value, but its entry stands in the section and has to be consumed
  // so that RMFMIN gets its own.
  ReadParameter(z0_, "z0 fuer ");
  ReadParameter(RMFMIN_, "RMFMIN fuer ");
  ReadParameter(RMFMAX_, "RMFMAX fuer ");
  ReadParameter(q.ALBsnow_min, "ALBsnow_min fuer ");
  ReadParameter(q.ALBsnow_max, "ALBsnow_max fuer ");

  // Reads the usual group of one output: grid name, grid write code, then statistics file name
  // with its code. The groups for albedo, SSNOW, SLIQ and SSTO differ from this and are read
  // singly below.
  const auto output = [&](Grid grid, const char* name, const char* code, Statistic statistic, const char* file) {
    ReadParameter(gridFiles_[grid].name, name);
    ReadParameter(gridFiles_[grid].writeCode, code);
    ReadParameterPair(statisticsFiles_[statistic].name, statisticsFiles_[statistic].code, file);
  };
  output(kRainRate, "Name des Regen-Grid fuer ", "Writegrid des Regen-Grid fuer ", kRainStatistic,
         "Name der Regenstatistik fuer ");
  output(kSnowRate, "Name des Schnee-Grid fuer ", "Writegrid des Schnee-Grid fuer ", kSnowStatistic,
         "Name der Schneestatistik fuer ");
  output(kDays, "Name des Schnee-Tage-Grid fuer ", "Writegrid des Schnee-Tage-Grid fuer ", kDaysStatistic,
         "Name der Schnee-Tage-Statistik fuer ");
  output(kAge, "Name des Schneealter-Grid fuer ", "Writegrid des Schneealter-Grid fuer ", kAgeStatistic,
         "Name der Schneealter-Statistik fuer ");
  // The albedo grid is shared and created elsewhere, so there is a statistics entry but neither a
  // grid name nor a write code.
  ReadParameterPair(statisticsFiles_[kAlbedoStatistic].name, statisticsFiles_[kAlbedoStatistic].code,
                    "Albedo-Statistik fuer ");
  output(kOutflow, "Name des Schneeabflussgrids fuer ", "Writegrid Ausfluss fuer ", kOutflowStatistic,
         "Name der Schneeausflussstatistik fuer ");
  output(kMelt, "Name des Schneeabflussgrids fuer ", "Writegrid Ausfluss fuer ", kMeltStatistic,
         "Name der Schneeausflussstatistik fuer ");
  ReadParameter(gridFiles_[kSSNOW].name, "Name des SSNOWgrids  fuer ");
  ReadParameter(gridFiles_[kSSNOW].writeCode, "Writegrid Ausfluss fuer ");
  ReadParameter(gridFiles_[kSLIQ].name, "Name des SLIQgrids   fuer ");
  ReadParameter(gridFiles_[kSLIQ].writeCode, "Writegrid Ausfluss fuer ");
  // The statistics entry of the total storage stands before its grid entries, the reverse of the
  // groups read by the lambda.
  ReadParameterPair(statisticsFiles_[kStorageStatistic].name, statisticsFiles_[kStorageStatistic].code,
                    "Name des Schneespeichergrids fuer ");
  ReadParameter(gridFiles_[kSSTO].name, "name of the SSTOgrid for ");
  ReadParameter(gridFiles_[kSSTO].writeCode, "Writegrid snow storage solid and liquid for ");
  ReadParameter(storageSwitch_, "Einleseparameter fuer Speichergrids fuer ");
  SetReadStorageSwitch(storageSwitch_);
  if (!CloseControlFile()) Fail(Messages(), "Fehler beim schliessen " + ControlFileName() + "\n", 11);
}

// Creates the statistics first to last, both included. Construct calls it for outflow to albedo
// and ReadGlacierSection for the three glacier ones; without a glacier part those three slots stay
// null, which is why FlushStatistics and ClearMemory test each pointer.
void schneemodellklasse::CreateStatistics(int first, int last) {
  const std::vector<int>& list = OutputList();
  for (int k = first; k <= last; ++k) {
    const StatisticsFile& file = statisticsFiles_[At(k)];
    int status = 0;
    auto statistics = std::make_unique<zonalstatistic>(file.code, Messages(), status, RelCellArea(), Rows(), Columns(),
                                                       *Zones().records, Zones().count, kTitles[k].precision, file.name,
                                                       list[0], list);
    // The constructor reports through its status argument, so the code is turned into an exception
    // here. The unique_ptr then releases the object, and the slot stays null.
    if (status != 0) throw ModelError(status);
    statistics->WriteHeader(kTitles[k].text, ModuleName(), registry_, registryHighest_);
    statistics_[At(k)] = std::move(statistics);
  }
}

void schneemodellklasse::ReadGlacierSection() {
  std::ostream& messages = Messages();
  glacierPart_ = true;
  // ReadSection has closed the control file, so it is opened afresh for this section.
  if (!OpenControlFile()) Fail(messages, "error opening " + ControlFileName() + "\n", 28);
  FindSection("[ice_firn]", true);
  ReadParameter(glacier_.method, "Glacier-Method for ");
  if (glacier_.method != snow::kTemperatureIndex && glacier_.method != snow::kTemperatureIndexRadiation)
    Fail(messages, "error: method for glacier melt must be 1 (t-index)\n or 2 (t-index with correction by radiation)\n",
         70);
  ReadParameter(glacier_.DDFice, "DDFice  for ");
  ReadParameter(glacier_.DDFfirn, "DDFfirn for ");
  ReadParameter(glacier_.DDFsnow, "DDFsnow for ");
  ReadParameter(glacier_.MF, "MF  for ");
  ReadParameter(Aice_min_, "Aice_min for ");
  ReadParameter(Aice_max_, "Aice_max for ");
  ReadParameter(Asnow_min_, "Asnow_min for ");
  ReadParameter(Asnow_max_, "Asnow_max for ");
  ReadParameter(kice_els_, "kice_els for ");
  ReadParameter(kfirn_els_, "kfirn_els ");
  ReadParameter(ksnow_els_, "ksnow_els for ");
  ReadParameter(QiceInitial_, "initial Qice_els for ");
  ReadParameter(QfirnInitial_, "initial Qfirn_els ");
  ReadParameter(QsnowInitial_, "initial Qsnow_els for ");
  ReadParameter(gridFiles_[kFirn].name, "name of the firn grid for ");
  ReadParameter(gridFiles_[kFirn].writeCode, "write code for firn grid for ");
  ReadParameterPair(statisticsFiles_[kFirnStatistic].name, statisticsFiles_[kFirnStatistic].code,
                    "name of the qfirn-statistic-file for ");
  ReadParameter(gridFiles_[kIce].name, "name of the ice grid for ");
  ReadParameter(gridFiles_[kIce].writeCode, "write code for ice grid for ");
  ReadParameterPair(statisticsFiles_[kIceStatistic].name, statisticsFiles_[kIceStatistic].code,
                    "name of the qice-statistic-file for ");
  ReadParameterPair(statisticsFiles_[kGlacierStatistic].name, statisticsFiles_[kGlacierStatistic].code,
                    "name of the qglac-statistic-file for ");
  if (!CloseControlFile()) Fail(messages, "Fehler beim schliessen " + ControlFileName() + "\n", 11);

  CreateStatistics(kFirnStatistic, kGlacierStatistic);
  // The same conversion as for the melt factor, once for snow and once for ice, each from its own
  // pair of limits.
  snowRadiationMean_ = (Asnow_max_ - Asnow_min_) * 0.5f + Asnow_min_;
  snowRadiationAmplitude_ = (Asnow_max_ - Asnow_min_) * 0.5f;
  iceRadiationMean_ = (Aice_max_ - Aice_min_) * 0.5f + Aice_min_;
  iceRadiationAmplitude_ = (Aice_max_ - Aice_min_) * 0.5f;
  // Computed once because the constants do not change during the run. A store of 10 steps gives
  // exp(-0.1), about 0.905: that share of its outflow carries over into the next step. A constant
  // of 0 gives 0, so nothing carries over.
  iceDecay_ = Decay(kice_els_);
  firnDecay_ = Decay(kfirn_els_);
  snowDecay_ = Decay(ksnow_els_);
  // The pointer stays null with glacier method 1, which therefore runs without a radiation grid.
  if (glacier_.method == snow::kTemperatureIndexRadiation) radiation_ = &RequireGrid("global_radiation");
  iceFirn_ = &RequireGrid("ice_firn");
  CheckGlacierGrid();
  // Until the soil model hands over its runoff table, the glacier subbasins are
  // those of the zone grid.
  MarkGlacierSubbasins(*ZoneGrid(), *Zones().rank, *Zones().records, Zones().count);
}

// Stops at the first basin cell whose value is neither 1, 2 nor nodata. A 0 is rejected too unless
// it is the nodata value, so "no glacier" has to be written as nodata. After this check
// IsGlacierCell meets no value between 1 and 2 on a basin cell.
void schneemodellklasse::CheckGlacierGrid() {
  const FloatGrid& ice = *iceFirn_;
  const FloatGrid& zone = *ZoneGrid();
  const float nodata = Nodata();
  for (const BasinRow row : Basin())
    for (int c = row.first; c <= row.last; ++c) {
      const float v = ice[row.row][c];
      if (zone[row.row][c] == nodata || v == nodata || v == 1 || v == 2) continue;
      // Another value would take neither the glacier nor the snow branch, while the
      // soil model treats the cell as glacier: its water would be lost.
      std::ostringstream text;
      text << "error in the grid ice_firn " << (*Grids())[FindGrid("ice_firn")].fileName << ": cell " << row.row << ","
           << c << " of the basin holds " << v << "; a basin cell holds 1 (ice), 2 (firn) or " << nodata
           << " (no glacier)\n";
      Fail(Messages(), text.str(), 70);
    }
}

// Builds the subbasin list from scratch: stores at their initial outflows, weights summed over the
// cells, glacier flags and the zeroed sums. It runs on the zone grid during set-up and again when
// SetZoneRunoffTable brings another list, so nothing from the first run may survive.
void schneemodellklasse::MarkGlacierSubbasins(const FloatGrid& zones, const std::vector<int>& rank,
                                              const std::vector<ZoneRecord>& records, int count) {
  // Just the addresses are kept, so the grid and the rank table passed in have to outlive their
  // use by this module.
  runoffZones_ = &zones;
  runoffRank_ = &rank;
  GlacierSubbasin initial;
  initial.Qice = QiceInitial_;
  initial.Qfirn = QfirnInitial_;
  initial.Qsnow = QsnowInitial_;
  // Indices run from 1 to count, as in the rank tables; entry 0 is there so that they need no
  // shift.
  subbasins_.assign(At(count) + 1, initial);
  const FloatGrid& zone = *ZoneGrid();
  const FloatGrid& ice = *iceFirn_;
  const float nodata = Nodata();
  for (const BasinRow row : Basin())
    for (int c = row.first; c <= row.last; ++c) {
      // The module's own zone grid decides what lies in the basin, while the passed grid supplies
      // the code. The two can differ once the list of the soil model is used, hence both nodata
      // tests.
      const float v = zones[row.row][c];
      if (zone[row.row][c] == nodata || v == nodata) continue;
      const int code = CodeOf(v);
      // A code outside the rank table, or one ranked outside 1..count, belongs to no subbasin of
      // this list; the cell is left out before any index is formed from it.
      if (code < 0 || At(code) >= rank.size()) continue;
      const int j = rank[At(code)];
      if (j < 1 || j > count) continue;
      GlacierSubbasin& s = subbasins_[At(j)];
      const float w = WeightOf(row.row, c);
      // Sums all cells of the subbasin, not just the glacier cells, so that the glacier part can
      // be related to the whole area.
      s.weight += w;
      if (IsGlacierCell(ice[row.row][c])) {
        s.glacierWeight += w;
        s.glacier = true;
      }
    }
  // The statistics number the zones of the zone grid; a subbasin takes the column of its code.
  const std::vector<int>& zoneRank = *Zones().rank;
  glacierList_.clear();
  for (int j = 1; j <= count; ++j) {
    GlacierSubbasin& s = subbasins_[At(j)];
    const int code = CodeOf(static_cast<float>(records.at(At(j)).zonenwert));
    // The subbasin's code links the two lists. If subbasin 3 of the passed list has code 7 and
    // zoneRank[7] is 5, its statistics go to zone 5. A code that the zone table does not reach
    // gives 0.
    s.statisticsZone = code >= 0 && At(code) < zoneRank.size() ? zoneRank[At(code)] : 0;
    if (s.glacier) glacierList_.push_back(j);
  }
  // Sized like subbasins_, so one index j addresses the stores, the three sums and the runoff
  // alike.
  iceSum_.assign(At(count) + 1, 0.0);
  firnSum_.assign(At(count) + 1, 0.0);
  snowSum_.assign(At(count) + 1, 0.0);
  glacierRunoff_.assign(At(count) + 1, 0.0f);
}

float schneemodellklasse::WeightOf(int row, int column) const {
  // As the statistics weigh a cell.
  const FloatGrid* weights = RelCellArea();
  if (!weights) return 1;
  const float w = (*weights)[row][column];
  // A weight at or below the nodata marker of the statistics counts as 1, so a gap in the weight
  // grid neither drops a cell nor makes the sum negative.
  return w > zonalstatistic::kNodata ? w : 1.0f;
}

// ---------------------------------------------------------------------------
// Inputs and grids

void schneemodellklasse::LookUpInputs() {
  precipitation_ = &RequireGrid("precipitation");
  // There are two candidates but the call takes three names, so the second is repeated.
  const int temperature = GetGridOneOf3("corr_temperature", "temperature", "temperature");
  temperature_ = &RequireGrid(*(*Grids())[temperature].label);
  // A daily step of 1440 minutes needs the night grid; one of exactly 720 does not. Otherwise the
  // pointer is an alias of the temperature, so it is set in either case.
  nightTemperature_ = TimeIntervalMinutes() > kLongStep ? &RequireGrid("temperature_night") : temperature_;
  // The comparisons rely on the numbering of the methods: above 1 wind is needed, above 3 the
  // vapour pressure as well. For the other methods the pointers stay null and the grids need not
  // exist.
  if (parameters_.method > snow::kDegreeDay) wind_ = &RequireGrid("wind_speed");
  if (parameters_.method > snow::kRainOnSnow) vapour_ = &RequireGrid("vapor_pressure");
  elevation_ = &RequireGrid("[elevation_model]");
}

int schneemodellklasse::FreeRecord() {
  const int index = Grids()->FindFree();
  if (index == GridTable::kNoFreeRecord) {
    std::ostringstream text;
    text << "kein freies Grid mehr, gridmaxanzahl hoeher als " << GridTable::kNoFreeRecord << " setzen!\n";
    Fail(Messages(), text.str(), 12);
  }
  return index;
}

void schneemodellklasse::CreateGrids() {
  const FloatGrid& zone = *ZoneGrid();
  const float nodata = Nodata();
  for (int k = 0; k < kGridCount; ++k) {
    // A grid skipped here keeps index 0 and a null pointer, and ClearMemory takes index 0 as
    // "nothing to free".
    if ((k == kFirn || k == kIce) && !glacierPart_) continue;
    const GridFile& file = gridFiles_[At(k)];
    const int index = FreeRecord();
    gridIndex_[At(k)] = index;
    // The seven state grids are read at a warm start; the fluxes start at 0.
    if (storageSwitch_ == 1 && k <= kRainRate) {
      // Registered without data first; ReadRecordGrid then brings in the stored state through the
      // record's file name. The test above relies on the enum order, with the states from kSSNOW
      // to kRainRate ahead of the fluxes.
      RegisterGrid(index, file.name, nullptr, nullptr, 1, kLabels[k], file.writeCode);
      grids_[At(k)] = &ReadRecordGrid(index, 1);
      continue;
    }
    FloatGrid& grid = CreateGrid(index, file.name, kLabels[k], file.writeCode);
    // The span of a basin row can include cells outside the basin. They get nodata, so that 0
    // stands for "no snow yet" on basin cells alone.
    for (const BasinRow row : Basin())
      for (int c = row.first; c <= row.last; ++c) grid[row.row][c] = zone[row.row][c] == nodata ? nodata : 0.0f;
    grids_[At(k)] = &grid;
  }
}

void schneemodellklasse::RaiseRainLimit() {
  snow::Parameters& q = parameters_;
  // Equal limits are accepted. With T0R = -0.5 and T0 = 0 the message appears and T0R becomes 0;
  // the run goes on with the changed value instead of stopping.
  if (!(q.T0R < q.T0)) return;
  Messages() << "-----------------------------------------------------------------------\n"
             << "                                                                       \n"
             << "   T0R (Grenztemperatur Regen-Schnee) < T0 (Grenztemperatur Schmelze)  \n"
             << "   das kann nicht sein, es wurde T0R = T0 gesetzt !                    \n"
             << "                                                                       \n"
             << "-----------------------------------------------------------------------\n";
  q.T0R = q.T0;
}

// ---------------------------------------------------------------------------
// Seasonal factors

float schneemodellklasse::MeltFactor(int day, int month) const {
  return snow::SeasonalFactor(rmfMean_, rmfAmplitude_, day, month);
}

// Without "[ice_firn]" the mean and amplitude used here and in IceRadiationFactor keep their
// initial 0.
float schneemodellklasse::SnowRadiationFactor(int day, int month) const {
  return snow::SeasonalFactor(snowRadiationMean_, snowRadiationAmplitude_, day, month);
}

float schneemodellklasse::IceRadiationFactor(int day, int month) const {
  return snow::SeasonalFactor(iceRadiationMean_, iceRadiationAmplitude_, day, month);
}

// ---------------------------------------------------------------------------
// Hand-overs

void schneemodellklasse::SetRadiationCorrectionGrid(const FloatGrid* grid) {
  // The grid is borrowed, and null is a valid argument that takes an earlier grid back.
  if (GetFlowControl() != 0) correction_ = grid;
}

// Hands out the module's own state for writing, so what the caller subtracts is missing from the
// snow storage of the next step. ClearMemory frees this grid, and the pointer must not be used
// after that.
FloatGrid* schneemodellklasse::GetSolidStorageGrid() { return GetFlowControl() != 0 ? grids_[kSSNOW] : nullptr; }

void schneemodellklasse::SetZoneRunoffTable(FloatGrid* table, const ZoneTables& columns) {
  if (GetFlowControl() == 0) return;
  // Stored even without a glacier part or a column list; in those cases the subbasin list stays as
  // the set-up built it.
  runoffTable_ = table;
  if (!table || !glacierPart_ || !columns.rank || !columns.records) return;
  // Nothing has stepped yet: the stores start again from their initial values.
  MarkGlacierSubbasins(RequireGrid("zonegrid_soilmodel"), *columns.rank, *columns.records, columns.count);
}

void schneemodellklasse::ReadLakeModelSection(const std::string& section) {
  if (GetFlowControl() == 0) return;
  std::ostream& messages = Messages();
  const int lake = FindGrid("lake_codes");
  if (!lake) {
    // A missing lake grid is no error: the section is then not even read, and the lake pointers
    // stay null.
    messages << "WARNING --> no LAKE-grid was found in " << ModuleName() << "\n"
             << "Lake modelling is switched off for " << ModuleName() << ".\n";
    return;
  }
  if (!OpenControlFile()) Fail(messages, "error opening " + ControlFileName() + "\n", 28);
  FindSection(section, true);
  ReadParameter(lakeFlowControl_, "flow control parameter for ");
  if (lakeFlowControl_ != 0) {
    // The ponding grid can be registered under either of two names; the second is tried when the
    // first is missing.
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
    // Set together and just with the lake model on, so a null pointer also means "no lakes" when
    // the section is present but switched off.
    lakeCodes_ = (*Grids())[lake].data;
    pond_ = (*Grids())[pond].data;
  }
  if (!CloseControlFile())
    Fail(messages, "error closing " + ControlFileName() + "after reading initialization method for " + section + "\n",
         11);
}

// ---------------------------------------------------------------------------
// Substances, statistics and clean-up

void schneemodellklasse::InitTracers(int& status, int count, const std::vector<tracer_info>* table,
                                     StatRegistry* registry, int registryHighest) {
  // An exception thrown inside is turned into the status here, unlike in the constructor, which
  // throws as well.
  status = GuardSetup([&] {
    int inner = 0;
    // The base prepares its part first, and its error code is raised as an exception so that both
    // kinds of failure leave by the same way.
    teilmodellklasse::InitTracers(inner, count, table, registry, registryHighest);
    if (inner != 0) throw ModelError(inner);
    if (GetFlowControl() == 0 || count <= 0) return;
    // The substance input of the water: irrigation first, else the input.
    substanceInputs_.assign(At(count) + 1, nullptr);
    for (int i = 1; i <= count; ++i)
      for (const char* source : {"irrigation", "input"})
        if (const int record = FindGrid("concflux_tracer_" + std::to_string(i) + "_" + source)) {
          // The first grid found wins: for substance 2 "concflux_tracer_2_irrigation" is taken
          // before "concflux_tracer_2_input". If neither exists, the entry stays null.
          substanceInputs_[At(i)] = (*Grids())[record].data;
          break;
        }
  });
}

void schneemodellklasse::FreeTracers() {
  if (GetFlowControl() != 0) teilmodellklasse::FreeTracers();
}

void schneemodellklasse::FlushStatistics() {
  if (GetFlowControl() == 0) return;
  for (const std::unique_ptr<zonalstatistic>& statistics : statistics_)
    if (statistics) statistics->FlushBuffer();
  // Substances count from 1, so entry 0 is passed over; with an empty list the loop does not run.
  for (std::size_t i = 1; i < Substances().size(); ++i)
    if (Substances()[i].statistics) Substances()[i].statistics->FlushBuffer();
}

void schneemodellklasse::ClearMemory() {
  // The order matters: the end-of-run state is rewritten while its grid still exists, then the
  // statistics are closed, and the grids are freed last.
  if (GetFlowControl() != 0 && Grids()) {
    // The snow evaporation of the last step took its share of the solid storage after
    // the step had written it: the state grid of the end holds what is left.
    if (IsInitialized() == 1) RewriteEndOfRunGrid(gridIndex_[kSSNOW]);
    for (std::unique_ptr<zonalstatistic>& statistics : statistics_) {
      if (statistics) statistics->ClearMemory();
      statistics.reset();
    }
    for (int k = 0; k < kGridCount; ++k) {
      // The table owns the data, so grids are released by index; clearing index and pointer
      // afterwards keeps a later call from freeing them twice.
      if (gridIndex_[At(k)] != 0) FreeGrid(gridIndex_[At(k)]);
      gridIndex_[At(k)] = 0;
      grids_[At(k)] = nullptr;
    }
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<GlacierSubbasin>().swap(subbasins_);
    std::vector<int>().swap(glacierList_);
    for (std::vector<double>* sums : {&iceSum_, &firnSum_, &snowSum_}) std::vector<double>().swap(*sums);
    std::vector<float>().swap(glacierRunoff_);
    std::vector<const FloatGrid*>().swap(landuse_);
    std::vector<const FloatGrid*>().swap(substanceInputs_);
    // These point to data of other owners and are just forgotten, not freed.
    runoffTable_ = nullptr;
    runoffZones_ = nullptr;
    runoffRank_ = nullptr;
  }
  // Runs for a switched-off module too, and comes last because the steps above still use the grid
  // table and record functions of the base.
  teilmodellklasse::ClearMemory();
}
