#include "setup/landuse_parameter_grids.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "setup/phenology.h"
#include "setup/root_zone.h"

namespace {

constexpr char kNoFreeGrid[] = "no free grid found in memory (at position 500)\n";
constexpr float kEmptyLayer = -9999.0f;  // a layer cell whose multilayer entry has fewer layers

// The calendar day before date (Gregorian February), at the same hour.
ModelDate DayBefore(ModelDate date) {
  if (date.day > 1) {
    --date.day;
  } else if (date.month > 1) {
    --date.month;
    date.day = calendar::MonthLength(date.month, calendar::GregorianFebruary(date.year));
  } else {
    --date.year;
    date.month = 12;
    date.day = 31;
  }
  return date;
}

std::string Layered(std::string_view label, int layer) { return std::string(label) + std::to_string(layer); }

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

// The parameters of one layer cell for a day.
struct DayParameters {
  float rootDepth = 0;
  float leafAreaIndex = 0;
  float coverage = 0;
  float canopyResistance = 0;
  float interceptionResistance = 0;
  float roughness = 0;
};

// Every parameter at the located day; the resistances of one-line entries by date
// from their monthly values. The limits are applied.
DayParameters Evaluate(const landuse_table_entry& e, const SamplePosition& at, const LanduseDay& day) {
  DayParameters p;
  p.rootDepth = std::max(0.01f, e.ValueAt(at, e.RootDepth));
  p.leafAreaIndex = std::max(0.0f, e.ValueAt(at, e.LAI));
  p.coverage = std::clamp(e.ValueAt(at, e.VCF), 0.0f, 1.0f);
  const bool monthly = e.method == 1;
  p.canopyResistance =
      std::max(0.0f, monthly ? e.MonthlyValue(e.rsc, day.day, day.month, day.february) : e.ValueAt(at, e.rsc, true));
  p.interceptionResistance =
      std::max(0.0f, monthly ? e.MonthlyValue(e.rs_interception, day.day, day.month, day.february)
                             : e.ValueAt(at, e.rs_interception));
  p.roughness = std::max(0.01f, e.ValueAt(at, e.Z0));
  return p;
}

// The day's parameters into the layer's grids at one cell.
void Store(const DayParameters& p, const LanduseParameterGrids::Layer& g, int r, int c) {
  (*g.rootDepth)[r][c] = p.rootDepth;
  (*g.leafAreaIndex)[r][c] = p.leafAreaIndex;
  (*g.coverage)[r][c] = p.coverage;
  (*g.canopyResistance)[r][c] = p.canopyResistance;
  (*g.interceptionResistance)[r][c] = p.interceptionResistance;
  (*g.roughness)[r][c] = p.roughness;
}

float EvaporationResistance(const landuse_table_entry& e, const SamplePosition& at, const LanduseDay& day) {
  return e.method == 1 ? e.MonthlyValue(e.rs_evaporation, day.day, day.month, day.february)
                       : e.ValueAt(at, e.rs_evaporation);
}

}  // namespace

LanduseParameterGrids::LanduseParameterGrids(modelobject& owner, std::vector<landuse_table_entry>& table,
                                             int& registered)
    : owner_(owner), table_(table), registered_(registered) {}

int LanduseParameterGrids::LanduseAt(float value) const {
  // Positions 1..n of the land-use table; anything else is an empty layer cell.
  const int count = EntryCount();
  if (!(value >= 1.0f) || !(value < static_cast<float>(count) + 1.0f)) return 0;
  return static_cast<int>(value);
}

LanduseDay LanduseParameterGrids::DayOf(const ModelDate& date) const {
  LanduseDay day{date.day, date.month, date.year, 0, calendar::GregorianFebruary(date.year)};
  // Without a land use no cell asks for the day, and it is not checked.
  if (EntryCount() >= 1) day.julianDay = landuse_table_entry::JulianDayFromDate(date.day, date.month, date.year);
  return day;
}

int LanduseParameterGrids::FreeRecord() {
  const int record = owner_.Grids()->FindFree();
  if (record > GridTable::kLast) Fail(owner_.Messages(), kNoFreeGrid, 12);
  return record;
}

FloatGrid& LanduseParameterGrids::RegisterGrid(const std::string& label) {
  FloatGrid& grid = owner_.CreateGrid(FreeRecord(), label, label, 0);
  ++registered_;
  return grid;
}

FloatGrid& LanduseParameterGrids::LookUpGrid(const std::string& label, bool& created) {
  created = false;
  if (const int record = owner_.FindGrid(label)) return *(*owner_.Grids())[record].data;
  created = true;
  return RegisterGrid(label);
}

Grid3D& LanduseParameterGrids::NewLayeredGrid(int record, int layers, float basinValue) {
  const GridGeometry& g = owner_.Geometry();
  Grid3D& grid = owner_.Grids()->OwnedGrid3D(record);
  grid = owner_.Matrix3D(1, g.nrows, 1, g.ncols, layers);
  for (int r = 1; r <= g.nrows; ++r)
    for (int c = 1; c <= g.ncols; ++c)
      std::fill_n(grid(r, c), layers + 1, (*zone_)[r][c] > g.nodata ? basinValue : g.nodata);
  return grid;
}

SamplePosition LanduseParameterGrids::Locate(const landuse_table_entry& e, int julianDay, float altitude, int L, int r,
                                             int c, bool reportCell) const {
  try {
    return e.LocateDay(owner_.Messages(), julianDay, altitude, L, r, c, reportCell);
  } catch (const ModelError& error) {
    // The altitude shift met a hole of the elevation model inside the basin.
    if (error.code() == 152 && altitude == owner_.Nodata())
      owner_.Messages() << "the elevation model has no value (" << altitude << ") at row " << r << ", column " << c
                        << " inside the basin: fill the hole (fill code 1) or give the cell its elevation\n";
    throw;
  }
}

// ---------------------------------------------------------------------------
// Creation

void LanduseParameterGrids::Create(int layers, const std::vector<FloatGrid*>& layerLanduse, const FloatGrid* zone,
                                   const FloatGrid* elevation, bool continuesEarlierRun) {
  if (layerLanduse.size() < 2 || layerLanduse[1] == nullptr || table_.empty()) return;
  zone_ = zone;
  elevation_ = elevation;
  layerLanduse_ = layerLanduse;

  ScanTable();
  CreateEvaporationGrids();
  if (dynamicPhenology_) CreateTemperatureGrids();

  // The grids of every layer; state grids of an earlier run are taken over.
  layers_.assign(At(layers) + 1, Layer{});
  std::vector<Layer> fresh(At(layers) + 1);  // non-null where this call made the state grid
  std::vector<bool> freshStartTimes(At(layers) + 1, false);
  startTimeGrids_.assign(At(layers) + 1, nullptr);
  phenoStartGrids_.assign(At(layers) + 1, nullptr);
  forcingThresholdGrids_.assign(At(layers) + 1, nullptr);
  forcingSumGrids_.assign(At(layers) + 1, nullptr);
  for (int L = 1; L <= layers; ++L) {
    bool madeStartTimes = false;
    CreateLayerGrids(L, fresh[At(L)], madeStartTimes);
    freshStartTimes[At(L)] = madeStartTimes;
  }

  LinkDynamicEntries();
  FindFixpointGroups();
  // A run that continues an earlier one starts from the parameters of that run's last
  // daily update, those of the day before the start date: its root-zone filling is
  // relative to the capacity of that day's root depth.
  const ModelDate& start = owner_.Period().start;
  FillForStartDate(fresh, freshStartTimes, continuesEarlierRun ? DayBefore(start) : start);
  CreateLeafFallGrids();

  // The reached sample days at the start.
  for (const int record : startTimesRecords_) {
    const gridinfo& info = (*owner_.Grids())[record];
    owner_.Write3DGrid(info.fileName + "_Start", *info.data3d, maxSampleCount_);
  }
}

// The largest sample count and whether dynamic phenology and per-cell start times
// are in use; entries with a start sample begin in their simple start phase, with
// a default start that the start date may already have passed.
void LanduseParameterGrids::ScanTable() {
  maxSampleCount_ = 0;
  dynamicPhenology_ = false;
  cellStartTimes_ = false;
  const ModelDate& start = owner_.Period().start;
  for (int i = 1; i <= EntryCount(); ++i) {
    landuse_table_entry& e = table_[At(i)];
    maxSampleCount_ = std::max(maxSampleCount_, e.sample_count);
    if (e.method >= 3 && e.method <= 6) dynamicPhenology_ = true;
    if (e.method == 5 || e.method == 6) cellStartTimes_ = true;
    if (e.HasStartSample()) {
      e.simple_start_phase = 1;
      if (landuse_table_entry::JulianDayFromDate(start.day, start.month, start.year) > e.maxStartJDforDP1)
        e.tstart_default = e.maxStartJDforDP1 - e.JulDays[At(e.first_tstart_sample + 1)];
    }
  }
}

// "albedo" must be given; "SurfaceEvaporationResistance" is made here.
void LanduseParameterGrids::CreateEvaporationGrids() {
  const int albedoRecord = owner_.FindGrid("albedo");
  if (albedoRecord == 0)
    Fail(owner_.Messages(),
         "Albedo Grid not found for use within Landuse-Table.\n This grid must be read in as standard or variable "
         "grid (there, it can be created automatically)",
         12);
  albedo_ = (*owner_.Grids())[albedoRecord].data;
  evaporationResistance_ = &RegisterGrid("SurfaceEvaporationResistance");
}

// The day's mean temperature, the leaf-fall start and the 7-day mean with its daily
// means and cold-day counter; given grids are used as they are.
void LanduseParameterGrids::CreateTemperatureGrids() {
  bool created = false;
  temperatureAverage_ = &LookUpGrid("TemperatureAVG", created);
  leafFallStart_ = &LookUpGrid("StartDayOfLeaveFall", created);
  GridTable& table = *owner_.Grids();
  movingAverageRecord_ = owner_.FindGrid("TemperatureMOVAVG7");
  if (movingAverageRecord_ == 0) {
    movingAverageRecord_ = FreeRecord();
    FloatGrid& mean = owner_.CreateGrid(movingAverageRecord_, "TemperatureMOVAVG7", "TemperatureMOVAVG7", 0);
    const GridGeometry& g = owner_.Geometry();
    for (int r = 1; r <= g.nrows; ++r)
      for (int c = 1; c <= g.ncols; ++c)
        if (!((*zone_)[r][c] > g.nodata)) mean[r][c] = g.nodata;
    ++registered_;
  }
  gridinfo& info = table[movingAverageRecord_];
  if (!info.data3d) {
    info.data3d = &NewLayeredGrid(movingAverageRecord_, 7, 0.0f);
    info.layers = 7;
  }
  movingAverage_ = info.data;
  temperatureHistory_ = info.data3d;
}

void LanduseParameterGrids::CreateLayerGrids(int L, Layer& fresh, bool& freshStartTimes) {
  Layer& g = layers_[At(L)];
  g.rootDepth = &RegisterGrid(Layered("root_depth", L));
  g.coverage = &RegisterGrid(Layered("vegetation_coverage_degree", L));
  g.leafAreaIndex = &RegisterGrid(Layered("leaf_area_index", L));
  g.canopyResistance = &RegisterGrid(Layered("SurfaceCanopyResistance", L));
  g.interceptionResistance = &RegisterGrid(Layered("SurfaceIntercepResistance", L));
  g.roughness = &RegisterGrid(Layered("RoughnessLength", L));
  bool made = false;
  g.vegetationStart = &LookUpGrid(Layered("VegetationStart", L), made);
  g.vegetationStop = &LookUpGrid(Layered("VegetationStop", L), made);
  g.vegetationDuration = &LookUpGrid(Layered("VegetationDuration", L), made);
  if (dynamicPhenology_) {
    g.forcingSum = &LookUpGrid(Layered("SumOfForcingUnits", L), made);
    if (made) fresh.forcingSum = g.forcingSum;
    g.phenoStart = &LookUpGrid(Layered("Pheno_start", L), made);
    if (made) fresh.phenoStart = g.phenoStart;
    g.chillingSum = &LookUpGrid(Layered("SumOfChillingUnits", L), made);
    if (made) fresh.chillingSum = g.chillingSum;
    g.forcingThreshold = &LookUpGrid(Layered("FStar_ForcingThreshold", L), made);
    if (made) fresh.forcingThreshold = g.forcingThreshold;
  }
  if (cellStartTimes_) {
    const std::string label = Layered("MultipleStartTimes", L);
    int record = owner_.FindGrid(label);
    if (record == 0) {
      // The record carries a 2-D grid besides its layers, so that the grid-table
      // search goes on past it.
      record = FreeRecord();
      owner_.CreateGrid(record, label, label, 0);
      ++registered_;
    }
    gridinfo& info = (*owner_.Grids())[record];
    if (!info.data3d) {
      info.data3d = &NewLayeredGrid(record, maxSampleCount_, owner_.Nodata());
      info.layers = maxSampleCount_;
      freshStartTimes = true;
    }
    g.startTimes = info.data3d;
    if (L == 1) startTimesRecord_ = record;
    startTimesRecords_.push_back(record);
  }
  startTimeGrids_[At(L)] = g.startTimes;
  phenoStartGrids_[At(L)] = g.phenoStart;
  forcingThresholdGrids_[At(L)] = g.forcingThreshold;
  forcingSumGrids_[At(L)] = g.forcingSum;
}

// The entries of the dynamic methods see the per-layer phenology grids.
void LanduseParameterGrids::LinkDynamicEntries() {
  for (int i = 1; i <= EntryCount(); ++i) {
    landuse_table_entry& e = table_[At(i)];
    if (e.method < 3 || e.method > 6) continue;
    e.MultipleStartTimes = cellStartTimes_ ? &startTimeGrids_ : nullptr;
    e.Pheno_start = &phenoStartGrids_;
    e.FStar_ForcingThreshold = &forcingThresholdGrids_;
    e.SumOfForcingUnits = &forcingSumGrids_;
    e.max_sample_count = maxSampleCount_;
  }
}

void LanduseParameterGrids::FindFixpointGroups() {
  const GridGeometry& geometry = owner_.Geometry();
  const int layers = LayerCount();
  fixpointCells_.nrows = geometry.nrows;
  fixpointCells_.ncols = geometry.ncols;
  fixpointCells_.layers.assign(At(layers) + 1, {});
  const std::size_t cells = At(geometry.nrows) * At(geometry.ncols);
  for (int L = 1; L <= layers; ++L) fixpointCells_.layers[At(L)].assign(cells, CellFixpoints{});
  int nextId = 0;
  std::vector<int> days;
  for (int i = 1; i <= EntryCount(); ++i) {
    landuse_table_entry& e = table_[At(i)];
    if (!e.ShiftedFixpointsOnly() || e.sample_count <= 0) {
      e.SetFixpointGroups(nullptr, 0, {});
      continue;
    }
    const std::size_t n = At(e.sample_count);
    days.assign(n, 0);
    // The distinct sets of fix points, in the order the cells first have them.
    std::map<std::vector<int>, int> index;
    std::vector<int> groups;
    for (int L = 1; L <= layers; ++L) {
      std::vector<CellFixpoints>& layer = fixpointCells_.layers[At(L)];
      for (int r = 1; r <= geometry.nrows; ++r) {
        const float* landuse = (*layerLanduse_[At(L)])[r];
        const float* elevation = (*elevation_)[r];
        for (int c = 1; c <= geometry.ncols; ++c) {
          if (LanduseAt(landuse[c]) != i) continue;
          const float altitude = elevation[c];
          if (!e.ShiftedFixpoints(altitude, days.data())) continue;
          auto found = index.find(days);
          if (found == index.end()) {
            found = index.emplace(days, static_cast<int>(groups.size() / n)).first;
            groups.insert(groups.end(), days.begin(), days.end());
          }
          layer[At(r - 1) * At(geometry.ncols) + At(c - 1)] = CellFixpoints{nextId + found->second, altitude};
        }
      }
    }
    const int count = static_cast<int>(groups.size() / n);
    e.SetFixpointGroups(&fixpointCells_, nextId, std::move(groups));
    nextId += count;
  }
}

// Every cell and layer for the start date.
void LanduseParameterGrids::FillForStartDate(const std::vector<Layer>& created,
                                             const std::vector<bool>& createdStartTimes, const ModelDate& date) {
  const LanduseDay day = DayOf(date);
  const GridGeometry& geometry = owner_.Geometry();
  const float nodata = geometry.nodata;
  const int layers = LayerCount();
  for (int r = 1; r <= geometry.nrows; ++r) {
    for (int c = 1; c <= geometry.ncols; ++c) {
      const bool basin = (*zone_)[r][c] > nodata;
      if (dynamicPhenology_ && !basin) {
        (*temperatureAverage_)[r][c] = nodata;
        (*leafFallStart_)[r][c] = nodata;
      }
      for (int L = 1; L <= layers; ++L) {
        const Layer& g = layers_[At(L)];
        const Layer& fresh = created[At(L)];
        const int lu = basin ? LanduseAt((*layerLanduse_[At(L)])[r][c]) : 0;
        if (basin && dynamicPhenology_) {
          // New state grids start as "not yet started".
          for (FloatGrid* state : {fresh.forcingSum, fresh.phenoStart, fresh.chillingSum, fresh.forcingThreshold})
            if (state) (*state)[r][c] = -1.0f;
        }
        if (lu == 0) {
          for (FloatGrid* grid :
               {g.rootDepth, g.coverage, g.leafAreaIndex, g.canopyResistance, g.interceptionResistance, g.roughness,
                g.vegetationStart, g.vegetationStop, g.vegetationDuration})
            (*grid)[r][c] = nodata;
          if (!basin && dynamicPhenology_)
            for (FloatGrid* state : {g.forcingSum, g.phenoStart, g.chillingSum, g.forcingThreshold})
              (*state)[r][c] = nodata;
          if (g.startTimes && (createdStartTimes[At(L)] || !basin))
            std::fill_n((*g.startTimes)(r, c), maxSampleCount_ + 1, nodata);
          if (L == 1) {
            (*evaporationResistance_)[r][c] = nodata;
            if (basin) (*albedo_)[r][c] = nodata;
          }
          continue;
        }
        landuse_table_entry& e = table_[At(lu)];
        if (e.HasStartSample()) {
          float& forcingSum = (*g.forcingSum)[r][c];
          float& phenoStart = (*g.phenoStart)[r][c];
          float& chillingSum = (*g.chillingSum)[r][c];
          float& threshold = (*g.forcingThreshold)[r][c];
          if (forcingSum < 0) forcingSum = 0;
          if (phenoStart < 0) phenoStart = static_cast<float>(e.tstart_default);
          if (chillingSum < 0)
            chillingSum = 0;
          else
            e.simple_start_phase = 0;  // the chilling of an earlier run is known
          if (threshold < 0) threshold = e.FStar;
        } else if (e.method == 5 && (*g.forcingSum)[r][c] < 0) {
          (*g.forcingSum)[r][c] = 0;
        }
        if (createdStartTimes[At(L)])
          FillStartTimes(e, day.julianDay, (*g.startTimes)(r, c), g.phenoStart ? (*g.phenoStart)[r][c] : -1.0f);

        const float altitude = (*elevation_)[r][c];
        const SamplePosition at = Locate(e, day.julianDay, altitude, L, r, c, true);
        Store(Evaluate(e, at, day), g, r, c);
        float& vegetationStart = (*g.vegetationStart)[r][c];
        if (vegetationStart <= 0) vegetationStart = e.BalanceStartAt(at, day.julianDay);
        (*g.vegetationDuration)[r][c] = 0;
        (*g.vegetationStop)[r][c] = -1;
        if (L == 1) {
          (*evaporationResistance_)[r][c] = EvaporationResistance(e, at, day);
          (*albedo_)[r][c] = e.ValueAt(at, e.Albedo);
        }
      }
    }
  }
}

// The leaf fall of model 4 is a day of each layer; layer 1 keeps it in
// "StartDayOfLeaveFall", the other layers start from its values.
void LanduseParameterGrids::CreateLeafFallGrids() {
  leafFallOfLowerLayers_.clear();
  if (!dynamicPhenology_) return;
  for (int L = 1; L <= LayerCount(); ++L) {
    if (L > 1) leafFallOfLowerLayers_.push_back(std::make_unique<FloatGrid>(*leafFallStart_));
    layers_[At(L)].leafFall = L == 1 ? leafFallStart_ : leafFallOfLowerLayers_.back().get();
  }
}

// The reached days of a new cell array: samples of a "DynamicPhenology_3" entry that
// are reached by forcing are unreached unless their table day (their latest day)
// lies before the start, element 0 the threshold of the last one passed; the other
// samples at their table days. "DynamicPhenology_4" moves its start sample and the
// sample after it to the cell's start day once that is known. Beyond the entry's
// samples: nodata.
void LanduseParameterGrids::FillStartTimes(const landuse_table_entry& e, int julianDay, float* c,
                                           float startDay) const {
  const int n = e.sample_count;
  std::fill(c, c + maxSampleCount_ + 1, owner_.Nodata());
  c[0] = 0;
  for (int k = 1; k <= n; ++k) {
    const int tableDay = e.JulDays[At(k)];
    c[k] = static_cast<float>(tableDay);
    if (e.method == 5 && e.ForcingThreshold[At(k)] >= 0 && tableDay > 1) {
      if (tableDay < julianDay) {
        if (e.ForcingThreshold[At(k)] > 0) c[0] = e.ForcingThreshold[At(k)];
      } else {
        c[k] = -1.0f;
      }
    }
  }
  if (e.method == 6 && startDay >= 0) phenology::MoveStartSample(e, e.first_tstart_sample, startDay, c);
}

// ---------------------------------------------------------------------------
// The update of every step

ModelDate LanduseParameterGrids::Update(const Step& step) {
  const bool haveLayers = Created();
  ModelDate current = step.current;
  if (dynamicPhenology_ && haveLayers) AccumulateDayTemperature(step.timeInterval, step.theta);

  // The daily part runs at the last step of a day.
  if (static_cast<int>(owner_.GetMinToIntEndHours()) + step.date.hour == 24) {
    ReportParameters(step.date, current);
    if (dynamicPhenology_ && haveLayers) UpdateMovingAverage();

    // The phenology and the parameters of the new day; the soil model's stores
    // follow the deepest root.
    if (haveLayers && (step.theta || step.soil.Complete())) {
      // The phenology counts the day of the step before, except in the theta variant.
      const ModelDate& phenologyDate = step.theta ? step.date : current;
      const int dayOfYear = calendar::DayOfYear(phenologyDate.day, phenologyDate.month, step.endYearFebruary);
      current = step.date;
      if (dynamicPhenology_) UpdateDynamicPhenology(dayOfYear);
      UpdateLayerParameters(DayOf(step.date), step.theta ? RootZoneGrids{} : step.soil, step.availableSoilMoisture,
                            step.soilStorage);
    }

    // The next day's mean temperature starts from nothing.
    if (dynamicPhenology_ && haveLayers) ForBasinCells([&](int r, int c) { (*temperatureAverage_)[r][c] = 0; });
    FlagVegetationOutputs(current);
  }

  if (haveLayers) CountVegetationSteps();
  return current;
}

// The day's mean temperature so far: temperature * interval / 1440, in this order (float).
void LanduseParameterGrids::AccumulateDayTemperature(int timeInterval, bool theta) {
  if (!temperature_) {
    const int record = owner_.FindGrid("temperature");
    if (record == 0)
      Fail(owner_.Messages(),
           "could not find grid with label \"temperature\". \nThis grid must be present (either by interpolating "
           "or by reading or as standard grid) for using dynamic phenology\n",
           33);
    temperature_ = (*owner_.Grids())[record].data;
  }
  if (theta && !thetaLookedUp_) {
    thetaLookedUp_ = true;
    if (const int record = owner_.FindGrid("MeanThetaInRootZone")) meanTheta_ = (*owner_.Grids())[record].data;
  }
  const float interval = static_cast<float>(timeInterval);
  ForBasinCells([&](int r, int c) { (*temperatureAverage_)[r][c] += (*temperature_)[r][c] * interval / 1440.0f; });
}

// The progress line of the daily update: with the step's date when every hour is
// reported, else with the date of the step before at the hours of the output interval.
void LanduseParameterGrids::ReportParameters(const ModelDate& date, const ModelDate& current) const {
  const int interval = owner_.GetOutputInterval();
  const int shift = static_cast<int>(owner_.GetMinToIntEndHours());
  if (interval == 1) {
    owner_.Messages() << "actual parameters"
                      << " " << date.day << "." << date.month << "." << date.year << " " << date.hour << ". h\n";
  } else if (interval != 0 && (current.hour + shift) % interval == 0) {
    owner_.Messages() << "actual parameters"
                      << " " << current.day << "." << current.month << "." << current.year << " " << current.hour
                      << ". h "
                      << "(time of meteo data)"
                      << "\n";
  }
}

// The 7-day mean of the daily means, and its outputs.
void LanduseParameterGrids::UpdateMovingAverage() {
  dailyMeanCount_ = std::min(dailyMeanCount_ + 1, 7);
  const float count = static_cast<float>(dailyMeanCount_);
  ForBasinCells([&](int r, int c) {
    float* history = (*temperatureHistory_)(r, c);
    for (int k = 7; k >= 2; --k) history[k] = history[k - 1];
    history[1] = (*temperatureAverage_)[r][c];
    float sum = 0;
    for (int k = 1; k <= 7; ++k) sum += history[k];
    (*movingAverage_)[r][c] = sum / count;
  });
  owner_.WriteGridOutputs(movingAverageRecord_);
}

void LanduseParameterGrids::UpdateLayerParameters(const LanduseDay& day, const RootZoneGrids& soil,
                                                  FloatGrid* availableSoilMoisture, FloatGrid* soilStorage) {
  const int layers = LayerCount();
  const float nodata = owner_.Nodata();
  const bool rescale = soil.SBold && availableSoilMoisture && soilStorage;
  layerRows_.resize(layers_.size());
  SamplePosition searched;
  for (const BasinRow row : owner_.Basin()) {
    const int r = row.row;
    for (int L = 1; L <= layers; ++L) {
      const Layer& g = layers_[At(L)];
      layerRows_[At(L)] = LayerRow{(*layerLanduse_[At(L)])[r], (*g.rootDepth)[r],        (*g.leafAreaIndex)[r],
                                   (*g.coverage)[r],           (*g.canopyResistance)[r], (*g.interceptionResistance)[r],
                                   (*g.roughness)[r],          (*g.vegetationStart)[r],  (*g.vegetationStop)[r],
                                   (*g.vegetationDuration)[r]};
    }
    const float* zone = (*zone_)[r];
    const float* elevation = (*elevation_)[r];
    float* albedo = (*albedo_)[r];
    float* evaporationResistance = (*evaporationResistance_)[r];
    float* nFK = rescale ? (*availableSoilMoisture)[r] : nullptr;
    float* SB = rescale ? (*soilStorage)[r] : nullptr;
    float* nFKia = rescale ? (*soil.nFKia)[r] : nullptr;
    float* SBia = rescale ? (*soil.SBia)[r] : nullptr;
    float* SSP = rescale ? (*soil.SSP)[r] : nullptr;
    float* SBold = rescale ? (*soil.SBold)[r] : nullptr;
    for (int c = row.first; c <= row.last; ++c) {
      if (!(zone[c] > nodata)) continue;
      const float altitude = elevation[c];
      float rootOld = layerRows_[1].rootDepth[c];
      int maxLayer = 1;
      for (int L = 1; L <= layers; ++L) {
        const LayerRow& g = layerRows_[At(L)];
        const int lu = LanduseAt(g.landuse[c]);
        if (lu == 0) {
          for (float* grid : {g.rootDepth, g.leafAreaIndex, g.coverage, g.interceptionResistance, g.roughness,
                              g.vegetationStart, g.vegetationStop})
            grid[c] = nodata;
          if (L == 1) {
            albedo[c] = nodata;
            evaporationResistance[c] = nodata;
          }
          continue;
        }
        const landuse_table_entry& e = table_[At(lu)];
        // Layer 1's albedo is asked for first, so its errors carry no cell report.
        const SamplePosition* found = e.FoundPosition(day.julianDay, altitude, L, r, c);
        if (found == nullptr) {
          searched = Locate(e, day.julianDay, altitude, L, r, c, L != 1);
          found = &searched;
        }
        const SamplePosition& at = *found;
        if (L == 1) {
          albedo[c] = e.ValueAt(at, e.Albedo);
          evaporationResistance[c] = EvaporationResistance(e, at, day);
        }
        if (g.rootDepth[c] > rootOld) {
          rootOld = g.rootDepth[c];
          maxLayer = L;
        }
        const DayParameters p = Evaluate(e, at, day);
        g.rootDepth[c] = p.rootDepth;
        g.leafAreaIndex[c] = p.leafAreaIndex;
        g.coverage[c] = p.coverage;
        g.canopyResistance[c] = p.canopyResistance;
        g.interceptionResistance[c] = p.interceptionResistance;
        g.roughness[c] = p.roughness;
        float& started = g.vegetationStart[c];
        float& stopped = g.vegetationStop[c];
        if (day.julianDay == e.JDVegetationResetForBalance) {
          started = -1;
          stopped = -1;
          g.vegetationDuration[c] = 0;
        }
        if (started < 0) started = e.BalanceStartAt(at, day.julianDay);
        if (stopped < 0) stopped = e.BalanceStopAt(at, day.julianDay);
      }
      if (rescale) {
        rootzone::Stores s{nFK[c], SB[c], nFKia[c], SBia[c], SSP[c], SBold[c]};
        rootzone::Rescale(rootOld, layerRows_[At(maxLayer)].rootDepth[c], s);
        nFK[c] = s.nFK;
        SB[c] = s.SB;
        nFKia[c] = s.nFKia;
        SBia[c] = s.SBia;
        SSP[c] = s.SSP;
        SBold[c] = s.SBold;
      }
    }
  }
}

// The phenology of one day for every basin cell and layer.
void LanduseParameterGrids::UpdateDynamicPhenology(int dayOfYear) {
  const int layers = LayerCount();
  const float nodata = owner_.Nodata();
  for (int i = 1; i <= EntryCount(); ++i) {
    landuse_table_entry& e = table_[At(i)];
    if ((e.method == 4 && dayOfYear == e.DP2_t0_dorm) || (e.method == 6 && dayOfYear == e.DP4_t0_dorm))
      e.simple_start_phase = 0;
  }
  for (const BasinRow row : owner_.Basin()) {
    const int r = row.row;
    for (int c = row.first; c <= row.last; ++c) {
      if (!((*zone_)[r][c] > nodata)) continue;
      const float T = (*temperatureAverage_)[r][c];
      float* history = (*temperatureHistory_)(r, c);
      // The cell's cold-day counter advances once a day, with the first layer of
      // model 4 ("DynamicPhenology_4", which has per-cell start times) that awaits
      // its leaf fall.
      for (int L = 1; cellStartTimes_ && L <= layers; ++L) {
        const int lu = LanduseAt((*layerLanduse_[At(L)])[r][c]);
        if (lu == 0) continue;
        const landuse_table_entry& e = table_[At(lu)];
        if (phenology::ModelOf(e) != 4) continue;
        const Layer& g = layers_[At(L)];
        phenology::CellState s;
        s.phenoStart = (*g.phenoStart)[r][c];
        s.leafFallStart = (*g.leafFall)[r][c];
        if (phenology::AwaitsLeafFall(e, dayOfYear, s)) {
          history[0] = phenology::ColdDays(e, (*movingAverage_)[r][c], history[0]);
          break;
        }
      }
      for (int L = 1; L <= layers; ++L) {
        const int lu = LanduseAt((*layerLanduse_[At(L)])[r][c]);
        if (lu == 0) continue;
        const landuse_table_entry& e = table_[At(lu)];
        const int model = phenology::ModelOf(e);
        if (model == 0) continue;
        const Layer& g = layers_[At(L)];
        const float stress = meanTheta_ ? phenology::StressFactor((*meanTheta_)[r][c], e.HReduDry) : 1.0f;
        phenology::CellState s;
        s.forcingSum = (*g.forcingSum)[r][c];
        s.phenoStart = (*g.phenoStart)[r][c];
        s.chillingSum = (*g.chillingSum)[r][c];
        s.forcingThreshold = (*g.forcingThreshold)[r][c];
        s.leafFallStart = (*g.leafFall)[r][c];
        s.coldDays = history[0];
        switch (model) {
          case 1:
            // A "DynamicPhenology_4" entry in its simple start phase moves its start
            // sample in the cell's array, from which its values are taken.
            phenology::Model1(e, dayOfYear, T, stress, s,
                              e.method == 6 && e.UsesCellStartTimes() ? (*g.startTimes)(r, c) : nullptr);
            break;
          case 2:
            phenology::Model2(e, dayOfYear, T, stress, s);
            break;
          case 3:
            phenology::Model3(e, dayOfYear, T, stress, nodata, s, (*g.startTimes)(r, c));
            break;
          default:
            phenology::Model4(e, dayOfYear, T, stress, nodata, s, (*g.startTimes)(r, c));
            break;
        }
        (*g.forcingSum)[r][c] = s.forcingSum;
        (*g.phenoStart)[r][c] = s.phenoStart;
        (*g.chillingSum)[r][c] = s.chillingSum;
        (*g.forcingThreshold)[r][c] = s.forcingThreshold;
        (*g.leafFall)[r][c] = s.leafFallStart;
      }
    }
  }
}

// On the table's reset and write days every labelled record resets or writes its
// vegetation-period outputs.
void LanduseParameterGrids::FlagVegetationOutputs(const ModelDate& current) {
  if (table_.empty()) return;
  const landuse_table_entry& table = table_[0];
  const int jd = landuse_table_entry::JulianDayFromDate(current.day, current.month, current.year);
  const bool reset = jd == table.JDVegetationResetForBalance;
  if (!reset && jd != table.JDVegetationWriteForBalance) return;
  GridTable& grids = *owner_.Grids();
  for (int record = GridTable::kFirst; record <= GridTable::kLast; ++record) {
    gridinfo& info = grids[record];
    if (!info.label) break;
    if (reset)
      info.vegetationResetFlag = 1;
    else
      info.vegetationWriteFlag = 1;
  }
}

// The steps of the balance vegetation period.
void LanduseParameterGrids::CountVegetationSteps() {
  const float nodata = owner_.Nodata();
  for (int L = 1; L <= LayerCount(); ++L) {
    const Layer& g = layers_[At(L)];
    for (const BasinRow row : owner_.Basin()) {
      const int r = row.row;
      const float* zone = (*zone_)[r];
      const float* started = (*g.vegetationStart)[r];
      const float* stopped = (*g.vegetationStop)[r];
      float* duration = (*g.vegetationDuration)[r];
      for (int c = row.first; c <= row.last; ++c) {
        if (!(zone[c] > nodata))
          duration[c] = nodata;
        else if (started[c] >= 0 && stopped[c] <= 0)
          duration[c] += 1;
      }
    }
  }
}

void LanduseParameterGrids::Release() {
  // The reached sample days of layer 1 at the end of the run.
  if (startTimesRecord_ != 0) {
    const gridinfo& info = (*owner_.Grids())[startTimesRecord_];
    if (info.data3d) owner_.Write3DGrid(info.fileName + "_End", *info.data3d, maxSampleCount_);
  }
  for (landuse_table_entry& e : table_) {
    e.MultipleStartTimes = nullptr;
    e.Pheno_start = e.FStar_ForcingThreshold = e.SumOfForcingUnits = nullptr;
    e.SetFixpointGroups(nullptr, 0, {});
  }
  fixpointCells_ = FixpointCells{};
  layerRows_.clear();
  if (GridTable* grids = owner_.Grids()) {
    for (const int record : startTimesRecords_) {
      (*grids)[record].data3d = nullptr;
      grids->ReleaseOwned3D(record);
    }
    if (movingAverageRecord_ != 0) {
      (*grids)[movingAverageRecord_].data3d = nullptr;
      grids->ReleaseOwned3D(movingAverageRecord_);
    }
  }
  startTimesRecords_.clear();
  startTimesRecord_ = 0;
  movingAverageRecord_ = 0;
  leafFallOfLowerLayers_.clear();
  layers_.clear();
  startTimeGrids_.clear();
  phenoStartGrids_.clear();
  forcingThresholdGrids_.clear();
  forcingSumGrids_.clear();
  albedo_ = evaporationResistance_ = temperatureAverage_ = leafFallStart_ = movingAverage_ = nullptr;
  temperatureHistory_ = nullptr;
  temperature_ = meanTheta_ = nullptr;
  thetaLookedUp_ = false;
  zone_ = elevation_ = nullptr;
  layerLanduse_.clear();
  maxSampleCount_ = 0;
  dynamicPhenology_ = cellStartTimes_ = false;
}
