// The land-use parameter grids of the set-up: one land-use grid per vegetation
// layer, the parameter, vegetation-period and phenology grids filled for the start
// date, and their daily update with the dynamic phenology and the root-zone stores
// of the soil model.

#include <algorithm>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "setup/defaultini.h"
#include "setup/phenology.h"
#include "setup/root_zone.h"

namespace {

constexpr char kNoFreeGrid[] = "no free grid found in memory (at position 500)\n";
constexpr float kEmptyLayer = -9999.0f;  // a layer cell whose multilayer entry has fewer layers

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
DayParameters Evaluate(const landuse_table_entry& e, const SamplePosition& at, int day, int month) {
  DayParameters p;
  p.rootDepth = std::max(0.01f, e.ValueAt(at, e.RootDepth));
  p.leafAreaIndex = std::max(0.0f, e.ValueAt(at, e.LAI));
  p.coverage = std::clamp(e.ValueAt(at, e.VCF), 0.0f, 1.0f);
  const bool monthly = e.method == 1;
  p.canopyResistance = std::max(0.0f, monthly ? e.MonthlyValue(e.rsc, day, month) : e.ValueAt(at, e.rsc, true));
  p.interceptionResistance =
      std::max(0.0f, monthly ? e.MonthlyValue(e.rs_interception, day, month) : e.ValueAt(at, e.rs_interception));
  p.roughness = std::max(0.01f, e.ValueAt(at, e.Z0));
  return p;
}

// The day's parameters into the layer's grids at one cell.
template <typename Layer>
void Store(const DayParameters& p, const Layer& g, int r, int c) {
  (*g.rootDepth)[r][c] = p.rootDepth;
  (*g.leafAreaIndex)[r][c] = p.leafAreaIndex;
  (*g.coverage)[r][c] = p.coverage;
  (*g.canopyResistance)[r][c] = p.canopyResistance;
  (*g.interceptionResistance)[r][c] = p.interceptionResistance;
  (*g.roughness)[r][c] = p.roughness;
}

float EvaporationResistance(const landuse_table_entry& e, const SamplePosition& at, int day, int month) {
  return e.method == 1 ? e.MonthlyValue(e.rs_evaporation, day, month) : e.ValueAt(at, e.rs_evaporation);
}

}  // namespace

int defaultini::LanduseAt(float value) const {
  // Positions 1..n of the land-use table; anything else is an empty layer cell.
  const int count = static_cast<int>(landuseEntries.size()) - 1;
  if (!(value >= 1.0f) || !(value < static_cast<float>(count) + 1.0f)) return 0;
  return static_cast<int>(value);
}

Grid3D& defaultini::NewLayeredGrid(int record, int layers, float basinValue) {
  Grid3D& grid = Grids()->OwnedGrid3D(record);
  grid = Matrix3D(1, Rows(), 1, Columns(), layers);
  for (int r = 1; r <= Rows(); ++r)
    for (int c = 1; c <= Columns(); ++c)
      std::fill_n(grid(r, c), layers + 1, (*zoneGrid)[r][c] > Nodata() ? basinValue : Nodata());
  return grid;
}

int defaultini::FreeLanduseRecord() {
  const int record = Grids()->FindFree();
  if (record > GridTable::kLast) Fail(Messages(), kNoFreeGrid, 12);
  return record;
}

FloatGrid& defaultini::RegisterLanduseGrid(const std::string& label) {
  const int record = FreeLanduseRecord();
  FloatGrid& grid = CreateGrid(record, label, label, 0);
  ++inputGridCount;
  return grid;
}

FloatGrid& defaultini::LookUpLanduseGrid(const std::string& label, bool& created) {
  created = false;
  if (const int record = FindGrid(label)) return *(*Grids())[record].data;
  created = true;
  return RegisterLanduseGrid(label);
}

void defaultini::CreateLanduseLayerGrids() {
  const std::vector<multilayer_landuse_entry>& stacks = *multilayerEntries;
  const int layers = stacks.size() > 1 ? stacks[1].layer_count : 1;
  const FloatGrid& landuse = *(*Grids())[GetGrid("landuse")].data;
  const int stackCount = static_cast<int>(stacks.size()) - 1;
  layerLanduseGrids.resize(At(layers) + 1, nullptr);
  for (int L = 1; L <= layers; ++L) {
    FloatGrid& grid = RegisterLanduseGrid(Layered("landuse", L));
    for (int r = 1; r <= Rows(); ++r) {
      for (int c = 1; c <= Columns(); ++c) {
        if (!((*zoneGrid)[r][c] > Nodata())) {
          grid[r][c] = Nodata();
          continue;
        }
        const float position = landuse[r][c];
        const int p =
            position >= 1.0f && position < static_cast<float>(stackCount) + 1.0f ? static_cast<int>(position) : 0;
        const multilayer_landuse_entry* stack = p > 0 ? &stacks[At(p)] : nullptr;
        grid[r][c] = stack && stack->layer_count >= L ? static_cast<float>(stack->Landuse_Layers[At(L)]) : kEmptyLayer;
      }
    }
    layerLanduseGrids[At(L)] = &grid;
  }
}

void defaultini::CreateLanduseParameterGrids(int layers) {
  if (layerLanduseGrids.size() < 2 || layerLanduseGrids[1] == nullptr || landuseEntries.empty()) return;
  const int entryCount = static_cast<int>(landuseEntries.size()) - 1;

  // 1. The table: the largest sample count, and whether dynamic phenology and per-cell
  // start times are in use.
  maxSampleCount = 0;
  dynamicPhenology = false;
  cellStartTimes = false;
  for (int i = 1; i <= entryCount; ++i) {
    landuse_table_entry& e = landuseEntries[At(i)];
    maxSampleCount = std::max(maxSampleCount, e.sample_count);
    if (e.method >= 3 && e.method <= 6) dynamicPhenology = true;
    if (e.method == 5 || e.method == 6) cellStartTimes = true;
    if (e.HasStartSample()) {
      e.simple_start_phase = 1;
      if (e.JulianDayFromDate(Period().start.day, Period().start.month, Period().start.year) > e.maxStartJDforDP1)
        e.tstart_default = e.maxStartJDforDP1 - e.JulDays[At(e.first_tstart_sample + 1)];
    }
  }

  // 2. and 3.
  const int albedoRecord = FindGrid("albedo");
  if (albedoRecord == 0)
    Fail(Messages(),
         "Albedo Grid not found for use within Landuse-Table.\n This grid must be read in as standard or variable "
         "grid (there, it can be created automatically)",
         12);
  albedoGrid = (*Grids())[albedoRecord].data;
  evaporationResistance = &RegisterLanduseGrid("SurfaceEvaporationResistance");

  // 4. Grids of the day's temperature; given grids are used as they are.
  bool createdAverage = false, createdLeafFall = false;
  if (dynamicPhenology) {
    temperatureAverage = &LookUpLanduseGrid("TemperatureAVG", createdAverage);
    leafFallStart = &LookUpLanduseGrid("StartDayOfLeaveFall", createdLeafFall);
    movingAverageRecord = FindGrid("TemperatureMOVAVG7");
    if (movingAverageRecord == 0) {
      movingAverageRecord = FreeLanduseRecord();
      FloatGrid& mean = CreateGrid(movingAverageRecord, "TemperatureMOVAVG7", "TemperatureMOVAVG7", 0);
      for (int r = 1; r <= Rows(); ++r)
        for (int c = 1; c <= Columns(); ++c)
          if (!((*zoneGrid)[r][c] > Nodata())) mean[r][c] = Nodata();
      ++inputGridCount;
    }
    gridinfo& info = (*Grids())[movingAverageRecord];
    if (!info.data3d) {
      // The daily means of the last seven days and the cold-day counter.
      info.data3d = &NewLayeredGrid(movingAverageRecord, 7, 0.0f);
      info.layers = 7;
    }
    movingAverage = (*Grids())[movingAverageRecord].data;
    temperatureHistory = (*Grids())[movingAverageRecord].data3d;
  }

  // 5. The grids of every layer. State grids of an earlier run are taken over.
  landuseLayers.assign(At(layers) + 1, LanduseLayer{});
  std::vector<LanduseLayer> created(At(layers) + 1);  // true (non-null) where this call made the grid
  startTimeGrids.assign(At(layers) + 1, nullptr);
  phenoStartGrids.assign(At(layers) + 1, nullptr);
  forcingThresholdGrids.assign(At(layers) + 1, nullptr);
  forcingSumGrids.assign(At(layers) + 1, nullptr);
  std::vector<bool> createdStartTimes(At(layers) + 1, false);
  for (int L = 1; L <= layers; ++L) {
    LanduseLayer& g = landuseLayers[At(L)];
    g.rootDepth = &RegisterLanduseGrid(Layered("root_depth", L));
    g.coverage = &RegisterLanduseGrid(Layered("vegetation_coverage_degree", L));
    g.leafAreaIndex = &RegisterLanduseGrid(Layered("leaf_area_index", L));
    g.canopyResistance = &RegisterLanduseGrid(Layered("SurfaceCanopyResistance", L));
    g.interceptionResistance = &RegisterLanduseGrid(Layered("SurfaceIntercepResistance", L));
    g.roughness = &RegisterLanduseGrid(Layered("RoughnessLength", L));
    bool made = false;
    g.vegetationStart = &LookUpLanduseGrid(Layered("VegetationStart", L), made);
    g.vegetationStop = &LookUpLanduseGrid(Layered("VegetationStop", L), made);
    g.vegetationDuration = &LookUpLanduseGrid(Layered("VegetationDuration", L), made);
    if (dynamicPhenology) {
      LanduseLayer& fresh = created[At(L)];
      g.forcingSum = &LookUpLanduseGrid(Layered("SumOfForcingUnits", L), made);
      if (made) fresh.forcingSum = g.forcingSum;
      g.phenoStart = &LookUpLanduseGrid(Layered("Pheno_start", L), made);
      if (made) fresh.phenoStart = g.phenoStart;
      g.chillingSum = &LookUpLanduseGrid(Layered("SumOfChillingUnits", L), made);
      if (made) fresh.chillingSum = g.chillingSum;
      g.forcingThreshold = &LookUpLanduseGrid(Layered("FStar_ForcingThreshold", L), made);
      if (made) fresh.forcingThreshold = g.forcingThreshold;
    }
    if (cellStartTimes) {
      const std::string label = Layered("MultipleStartTimes", L);
      int record = FindGrid(label);
      if (record == 0) {
        // The record carries a 2-D grid besides its layers, so that the grid-table
        // search goes on past it.
        record = FreeLanduseRecord();
        CreateGrid(record, label, label, 0);
        ++inputGridCount;
      }
      gridinfo& info = (*Grids())[record];
      if (!info.data3d) {
        info.data3d = &NewLayeredGrid(record, maxSampleCount, Nodata());
        info.layers = maxSampleCount;
        createdStartTimes[At(L)] = true;
      }
      g.startTimes = (*Grids())[record].data3d;
      if (L == 1) startTimesRecord = record;
      startTimesRecords.push_back(record);
    }
    startTimeGrids[At(L)] = g.startTimes;
    phenoStartGrids[At(L)] = g.phenoStart;
    forcingThresholdGrids[At(L)] = g.forcingThreshold;
    forcingSumGrids[At(L)] = g.forcingSum;
  }

  // 6. The entries of the dynamic methods see the per-layer phenology grids.
  for (int i = 1; i <= entryCount; ++i) {
    landuse_table_entry& e = landuseEntries[At(i)];
    if (e.method < 3 || e.method > 6) continue;
    e.MultipleStartTimes = cellStartTimes ? &startTimeGrids : nullptr;
    e.Pheno_start = &phenoStartGrids;
    e.FStar_ForcingThreshold = &forcingThresholdGrids;
    e.SumOfForcingUnits = &forcingSumGrids;
    e.max_sample_count = maxSampleCount;
  }

  // 7. Every cell and layer for the start date.
  int julianDay = 0;
  for (int i = 1; i <= entryCount; ++i)
    julianDay = landuseEntries[At(i)].JulianDayFromDate(Period().start.day, Period().start.month, Period().start.year);
  for (int r = 1; r <= Rows(); ++r) {
    for (int c = 1; c <= Columns(); ++c) {
      const bool basin = (*zoneGrid)[r][c] > Nodata();
      if (dynamicPhenology && !basin) {
        (*temperatureAverage)[r][c] = Nodata();
        (*leafFallStart)[r][c] = Nodata();
      }
      for (int L = 1; L <= layers; ++L) {
        const LanduseLayer& g = landuseLayers[At(L)];
        const LanduseLayer& fresh = created[At(L)];
        const int lu = basin ? LanduseAt((*layerLanduseGrids[At(L)])[r][c]) : 0;
        if (basin && dynamicPhenology) {
          // New state grids start as "not yet started".
          for (FloatGrid* state : {fresh.forcingSum, fresh.phenoStart, fresh.chillingSum, fresh.forcingThreshold})
            if (state) (*state)[r][c] = -1.0f;
        }
        if (lu == 0) {
          for (FloatGrid* grid :
               {g.rootDepth, g.coverage, g.leafAreaIndex, g.canopyResistance, g.interceptionResistance, g.roughness,
                g.vegetationStart, g.vegetationStop, g.vegetationDuration})
            (*grid)[r][c] = Nodata();
          if (!basin && dynamicPhenology)
            for (FloatGrid* state : {g.forcingSum, g.phenoStart, g.chillingSum, g.forcingThreshold})
              (*state)[r][c] = Nodata();
          if (g.startTimes && (createdStartTimes[At(L)] || !basin))
            std::fill_n((*g.startTimes)(r, c), maxSampleCount + 1, Nodata());
          if (L == 1) {
            (*evaporationResistance)[r][c] = Nodata();
            if (basin) (*albedoGrid)[r][c] = Nodata();
          }
          continue;
        }
        landuse_table_entry& e = landuseEntries[At(lu)];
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
          FillStartTimes(e, julianDay, (*g.startTimes)(r, c), g.phenoStart ? (*g.phenoStart)[r][c] : -1.0f);

        const float altitude = (*elevationGrid)[r][c];
        const SamplePosition at = e.LocateDay(Messages(), julianDay, altitude, L, r, c, true);
        const DayParameters p = Evaluate(e, at, Period().start.day, Period().start.month);
        Store(p, g, r, c);
        float& vegetationStart = (*g.vegetationStart)[r][c];
        if (vegetationStart <= 0) vegetationStart = e.BalanceStartAt(at, julianDay);
        (*g.vegetationDuration)[r][c] = 0;
        (*g.vegetationStop)[r][c] = -1;
        if (L == 1) {
          (*evaporationResistance)[r][c] = EvaporationResistance(e, at, Period().start.day, Period().start.month);
          (*albedoGrid)[r][c] = e.ValueAt(at, e.Albedo);
        }
      }
    }
  }

  // The leaf fall of model 4 is a day of each layer; layer 1 keeps it in
  // "StartDayOfLeaveFall", the other layers start from its values.
  ownedLeafFall.clear();
  if (dynamicPhenology) {
    for (int L = 1; L <= layers; ++L) {
      if (L > 1) ownedLeafFall.push_back(std::make_unique<FloatGrid>(*leafFallStart));
      landuseLayers[At(L)].leafFall = L == 1 ? leafFallStart : ownedLeafFall.back().get();
    }
  }

  // 8. The reached sample days at the start.
  for (const int record : startTimesRecords) {
    const gridinfo& info = (*Grids())[record];
    Write3DGrid(info.fileName + "_Start", *info.data3d, maxSampleCount);
  }
}

// The reached days of a new cell array: samples of a "DynamicPhenology_3" entry that
// are reached by forcing are unreached unless their table day (their latest day)
// lies before the start, element 0 the threshold of the last one passed; the other
// samples at their table days. "DynamicPhenology_4" moves its start sample and the
// sample after it to the cell's start day once that is known. Beyond the entry's
// samples: nodata.
void defaultini::FillStartTimes(const landuse_table_entry& e, int julianDay, float* c, float startDay) const {
  const int n = e.sample_count;
  std::fill(c, c + maxSampleCount + 1, Nodata());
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

void defaultini::UpdateLanduseParameters(int hour, int day, int month, int year, int timeInterval, FloatGrid* SBold,
                                         FloatGrid* SSP, FloatGrid* nFKia, FloatGrid* SBia) {
  DailyLanduseUpdate(ModelDate{hour, day, month, year}, timeInterval, SoilStores{SBold, SSP, nFKia, SBia}, false);
}

void defaultini::UpdateLanduseParametersTheta(int hour, int day, int month, int year, int timeInterval) {
  DailyLanduseUpdate(ModelDate{hour, day, month, year}, timeInterval, SoilStores{}, true);
}

void defaultini::DailyLanduseUpdate(const ModelDate& date, int timeInterval, const SoilStores& soil, bool theta) {
  const bool haveLayers = !landuseLayers.empty();
  // 1. The day's mean temperature.
  if (dynamicPhenology && haveLayers) {
    if (!temperatureGrid) {
      const int record = FindGrid("temperature");
      if (record == 0)
        Fail(Messages(),
             "could not find grid with label \"temperature\". \nThis grid must be present (either by interpolating "
             "or by reading or as standard grid) for using dynamic phenology\n",
             33);
      temperatureGrid = (*Grids())[record].data;
    }
    if (theta && !thetaLookedUp) {
      thetaLookedUp = true;
      if (const int record = FindGrid("MeanThetaInRootZone")) meanTheta = (*Grids())[record].data;
    }
    // temperature * interval / 1440, in this order (float).
    const float interval = static_cast<float>(timeInterval);
    ForBasinCells(
        [&](int r, int c) { (*temperatureAverage)[r][c] += (*temperatureGrid)[r][c] * interval / 1440.0f; });
  }
  const int layers = layerCount;

  // 3. The daily part runs at the last step of a day.
  if (static_cast<int>(GetMinToIntEndHours()) + date.hour == 24) {
    // 4.
    if (GetOutputInterval() == 1) {
      Messages() << "actual parameters"
                << " " << date.day << "." << date.month << "." << date.year << " " << date.hour << ". h\n";
    } else if (GetOutputInterval() != 0 && (CurrentDate().hour + static_cast<int>(GetMinToIntEndHours())) % GetOutputInterval() == 0) {
      Messages() << "actual parameters"
                << " " << CurrentDate().day << "." << CurrentDate().month << "." << CurrentDate().year << " " << CurrentDate().hour << ". h "
                << "(time of meteo data)"
                << "\n";
    }

    // 5. The 7-day mean of the daily means.
    if (dynamicPhenology && haveLayers) {
      dailyMeanCount = std::min(dailyMeanCount + 1, 7);
      const float count = static_cast<float>(dailyMeanCount);
      ForBasinCells([&](int r, int c) {
        float* history = (*temperatureHistory)(r, c);
        for (int k = 7; k >= 2; --k) history[k] = history[k - 1];
        history[1] = (*temperatureAverage)[r][c];
        float sum = 0;
        for (int k = 1; k <= 7; ++k) sum += history[k];
        (*movingAverage)[r][c] = sum / count;
      });
      WriteGridOutputs(movingAverageRecord);
    }

    // 6.
    const bool soilGiven = soil.SBold && soil.SSP && soil.nFKia && soil.SBia;
    if (haveLayers && (theta || soilGiven)) {
      int dayOfYear;
      if (theta) {
        dayOfYear = DayOfYear(date);
        SetCurrentDate(date);
      } else {
        dayOfYear = DayOfYear(CurrentDate());  // the previous step's date
        SetCurrentDate(date);
      }
      if (dynamicPhenology) UpdateDynamicPhenology(dayOfYear, layers);
      UpdateLayerParameters(date, theta ? SoilStores{} : soil);
    }

    // 7.
    if (dynamicPhenology && haveLayers) ForBasinCells([&](int r, int c) { (*temperatureAverage)[r][c] = 0; });

    // 8. The vegetation-period outputs of every labelled record.
    if (!landuseEntries.empty()) {
      const landuse_table_entry& table = landuseEntries[0];
      const int jd = table.JulianDayFromDate(CurrentDate().day, CurrentDate().month, CurrentDate().year);
      const bool reset = jd == table.JDVegetationResetForBalance;
      if (reset || jd == table.JDVegetationWriteForBalance) {
        for (int record = GridTable::kFirst; record <= GridTable::kLast; ++record) {
          gridinfo& info = (*Grids())[record];
          if (!info.label) break;
          if (reset)
            info.vegetationResetFlag = 1;
          else
            info.vegetationWriteFlag = 1;
        }
      }
    }
  }

  // 9. The steps of the balance vegetation period.
  if (!haveLayers) return;
  for (int L = 1; L <= layers; ++L) {
    const LanduseLayer& g = landuseLayers[At(L)];
    for (int r = 1; r <= Rows(); ++r) {
      const RowExtent e = rowExtentTable[At(r)];
      const float* zone = (*zoneGrid)[r];
      const float* started = (*g.vegetationStart)[r];
      const float* stopped = (*g.vegetationStop)[r];
      float* duration = (*g.vegetationDuration)[r];
      for (int c = e.first; c <= e.last; ++c) {
        if (!(zone[c] > Nodata()))
          duration[c] = Nodata();
        else if (started[c] >= 0 && stopped[c] <= 0)
          duration[c] += 1;
      }
    }
  }
}

int defaultini::DayOfYear(const ModelDate& date) const {
  return calendar::DayOfYear(date.day, date.month, endYearFebruary);
}

void defaultini::UpdateLayerParameters(const ModelDate& date, const SoilStores& soil) {
  const int entryCount = static_cast<int>(landuseEntries.size()) - 1;
  // The Julian day once per call; it also sets February in every entry for the year.
  int julianDay = 0;
  for (int i = 1; i <= entryCount; ++i)
    julianDay = landuseEntries[At(i)].JulianDayFromDate(date.day, date.month, date.year);
  const int layers = layerCount;
  const bool rescale = soil.SBold && availableSoilMoisture && soilStorageGrid;
  for (int r = 1; r <= Rows(); ++r) {
    const RowExtent extent = rowExtentTable[At(r)];
    for (int c = extent.first; c <= extent.last; ++c) {
      if (!((*zoneGrid)[r][c] > Nodata())) continue;
      const float altitude = (*elevationGrid)[r][c];
      float rootOld = (*landuseLayers[1].rootDepth)[r][c];
      int maxLayer = 1;
      for (int L = 1; L <= layers; ++L) {
        const LanduseLayer& g = landuseLayers[At(L)];
        const int lu = LanduseAt((*layerLanduseGrids[At(L)])[r][c]);
        if (lu == 0) {
          for (FloatGrid* grid : {g.rootDepth, g.leafAreaIndex, g.coverage, g.interceptionResistance, g.roughness,
                                  g.vegetationStart, g.vegetationStop})
            (*grid)[r][c] = Nodata();
          if (L == 1) {
            (*albedoGrid)[r][c] = Nodata();
            (*evaporationResistance)[r][c] = Nodata();
          }
          continue;
        }
        const landuse_table_entry& e = landuseEntries[At(lu)];
        // Layer 1's albedo is asked for first, so its errors carry no cell report.
        const SamplePosition at = e.LocateDay(Messages(), julianDay, altitude, L, r, c, L != 1);
        if (L == 1) {
          (*albedoGrid)[r][c] = e.ValueAt(at, e.Albedo);
          (*evaporationResistance)[r][c] = EvaporationResistance(e, at, date.day, date.month);
        }
        if ((*g.rootDepth)[r][c] > rootOld) {
          rootOld = (*g.rootDepth)[r][c];
          maxLayer = L;
        }
        const DayParameters p = Evaluate(e, at, date.day, date.month);
        Store(p, g, r, c);
        float& started = (*g.vegetationStart)[r][c];
        float& stopped = (*g.vegetationStop)[r][c];
        if (julianDay == e.JDVegetationResetForBalance) {
          started = -1;
          stopped = -1;
          (*g.vegetationDuration)[r][c] = 0;
        }
        if (started < 0) started = e.BalanceStartAt(at, julianDay);
        if (stopped < 0) stopped = e.BalanceStopAt(at, julianDay);
      }
      if (rescale) {
        rootzone::Stores s{(*availableSoilMoisture)[r][c],
                           (*soilStorageGrid)[r][c],
                           (*soil.nFKia)[r][c],
                           (*soil.SBia)[r][c],
                           (*soil.SSP)[r][c],
                           (*soil.SBold)[r][c]};
        rootzone::Rescale(rootOld, (*landuseLayers[At(maxLayer)].rootDepth)[r][c], s);
        (*availableSoilMoisture)[r][c] = s.nFK;
        (*soilStorageGrid)[r][c] = s.SB;
        (*soil.nFKia)[r][c] = s.nFKia;
        (*soil.SBia)[r][c] = s.SBia;
        (*soil.SSP)[r][c] = s.SSP;
        (*soil.SBold)[r][c] = s.SBold;
      }
    }
  }
}

void defaultini::UpdateDynamicPhenology(int dayOfYear, int layers) {
  const int entryCount = static_cast<int>(landuseEntries.size()) - 1;
  for (int i = 1; i <= entryCount; ++i) {
    landuse_table_entry& e = landuseEntries[At(i)];
    if ((e.method == 4 && dayOfYear == e.DP2_t0_dorm) || (e.method == 6 && dayOfYear == e.DP4_t0_dorm))
      e.simple_start_phase = 0;
  }
  for (int r = 1; r <= Rows(); ++r) {
    const RowExtent extent = rowExtentTable[At(r)];
    for (int c = extent.first; c <= extent.last; ++c) {
      if (!((*zoneGrid)[r][c] > Nodata())) continue;
      const float T = (*temperatureAverage)[r][c];
      float* history = (*temperatureHistory)(r, c);
      // The cell's cold-day counter advances once a day, with the first layer of
      // model 4 ("DynamicPhenology_4", which has per-cell start times) that awaits
      // its leaf fall.
      for (int L = 1; cellStartTimes && L <= layers; ++L) {
        const int lu = LanduseAt((*layerLanduseGrids[At(L)])[r][c]);
        if (lu == 0) continue;
        const landuse_table_entry& e = landuseEntries[At(lu)];
        if (phenology::ModelOf(e) != 4) continue;
        const LanduseLayer& g = landuseLayers[At(L)];
        phenology::CellState s;
        s.phenoStart = (*g.phenoStart)[r][c];
        s.leafFallStart = (*g.leafFall)[r][c];
        if (phenology::AwaitsLeafFall(e, dayOfYear, s)) {
          history[0] = phenology::ColdDays(e, (*movingAverage)[r][c], history[0]);
          break;
        }
      }
      for (int L = 1; L <= layers; ++L) {
        const int lu = LanduseAt((*layerLanduseGrids[At(L)])[r][c]);
        if (lu == 0) continue;
        const landuse_table_entry& e = landuseEntries[At(lu)];
        const int model = phenology::ModelOf(e);
        if (model == 0) continue;
        const LanduseLayer& g = landuseLayers[At(L)];
        const float stress = meanTheta ? phenology::StressFactor((*meanTheta)[r][c], e.HReduDry) : 1.0f;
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
            phenology::Model3(e, dayOfYear, T, stress, Nodata(), s, (*g.startTimes)(r, c));
            break;
          default:
            phenology::Model4(e, dayOfYear, T, stress, Nodata(), s, (*g.startTimes)(r, c));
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

void defaultini::ReleaseLanduseGrids() {
  // The reached sample days of layer 1 at the end of the run.
  if (startTimesRecord != 0) {
    const gridinfo& info = (*Grids())[startTimesRecord];
    if (info.data3d) Write3DGrid(info.fileName + "_End", *info.data3d, maxSampleCount);
  }
  for (landuse_table_entry& e : landuseEntries) {
    e.MultipleStartTimes = nullptr;
    e.Pheno_start = e.FStar_ForcingThreshold = e.SumOfForcingUnits = nullptr;
  }
  for (const int record : startTimesRecords) {
    (*Grids())[record].data3d = nullptr;
    Grids()->ReleaseOwned3D(record);
  }
  if (movingAverageRecord != 0) {
    (*Grids())[movingAverageRecord].data3d = nullptr;
    Grids()->ReleaseOwned3D(movingAverageRecord);
  }
  startTimesRecords.clear();
  startTimesRecord = 0;
  movingAverageRecord = 0;
  ownedLeafFall.clear();
  landuseLayers.clear();
  startTimeGrids.clear();
  phenoStartGrids.clear();
  forcingThresholdGrids.clear();
  forcingSumGrids.clear();
  albedoGrid = evaporationResistance = temperatureAverage = leafFallStart = movingAverage = nullptr;
  temperatureHistory = nullptr;
  temperatureGrid = meanTheta = nullptr;
}
