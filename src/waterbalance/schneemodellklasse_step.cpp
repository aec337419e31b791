// The step of the snow model: every basin cell through the glacier or the snow
// kernel, its snow days, age and albedo and the statistics; then the linear stores
// of the glacier subbasins and the grid outputs.

#include <cmath>
#include <vector>

#include "setup/landuse_table_entry.h"
#include "waterbalance/schneemodellklasse.h"

namespace {

// Limit in minutes. The test in TimeStep is strict, so a step of exactly 720 is computed whole and
// only a longer one gets a night part.
constexpr float kLongStep = 720;

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

// The index of the subbasin code in a code-to-index map; 0 for a code it does not hold.
int IndexOf(const std::vector<int>& rank, float code) {
  // Codes arrive as floats, so adding 0.5 and flooring gives the nearest integer: 6.9999 becomes
  // 7, where a plain cast would give 6.
  const int k = static_cast<int>(std::floor(code + 0.5f));
  return k >= 0 && At(k) < rank.size() ? rank[At(k)] : 0;
}

}  // namespace

// The cell loop fills the output grids, the statistics and the weighted glacier sums.
// GlacierStores needs those sums complete, so it runs after the loop. When BeginStep returns
// false, nothing below it runs.
void schneemodellklasse::TimeStep(int hour, int day, int month, int year) {
  if (!BeginStep(hour, day, month, year)) return;
  const bool split = TimeIntervalMinutes() > kLongStep;
  if (split) DaylightFraction();
  const float spd = StepsPerDay();
  const snow::StepConstants s =
      snow::ForStep(spd, MeltFactor(day, month), SnowRadiationFactor(day, month), IceRadiationFactor(day, month));
  // The shares weight precipitation and melt in the kernel. A whole step has the share 1, and
  // nightShare then has no effect because no night forcing is passed on.
  const float dayShare = split ? DayFraction() : 1.0f;
  const float nightShare = NightFraction();
  // The land-use albedo of the snow-free cells is that of the day of the year.
  const int julianDay = landuse_table_entry::JulianDayFromDate(day, month, year);
  for (const std::unique_ptr<zonalstatistic>& statistics : statistics_)
    if (statistics) statistics->NewStep();
  // The sums belong to one step. Without the reset, the means in GlacierStores would still contain
  // the water of earlier steps.
  for (std::vector<double>* sums : {&iceSum_, &firnSum_, &snowSum_})
    for (double& sum : *sums) sum = 0;

  const snow::Parameters& q = parameters_;
  const float nodata = Nodata();
  const FloatGrid& zoneGrid = *ZoneGrid();
  const std::vector<int>& rank = *Zones().rank;
  // Only the glacier branch looks up runoffRank; without a glacier part, rank merely gives the
  // reference something to bind to.
  const std::vector<int>& runoffRank = glacierPart_ ? *runoffRank_ : rank;
  const std::vector<landuse_table_entry>* landuseTable = Tables().landuse;
  const int landuseEntries = landuseTable ? static_cast<int>(landuseTable->size()) : 0;
  std::ostream& messages = Messages();
  zonalstatistic& outflowStatistics = *statistics_[kOutflowStatistic];
  zonalstatistic& meltStatistics = *statistics_[kMeltStatistic];
  zonalstatistic& storageStatistics = *statistics_[kStorageStatistic];
  zonalstatistic& daysStatistics = *statistics_[kDaysStatistic];
  zonalstatistic& ageStatistics = *statistics_[kAgeStatistic];
  zonalstatistic& snowStatistics = *statistics_[kSnowStatistic];
  zonalstatistic& rainStatistics = *statistics_[kRainStatistic];
  zonalstatistic& albedoStatistics = *statistics_[kAlbedoStatistic];
  // Firn and ice are held as pointers, unlike the references above, and are dereferenced only in
  // the glacier branch.
  zonalstatistic* firnStatistics = statistics_[kFirnStatistic].get();
  zonalstatistic* iceStatistics = statistics_[kIceStatistic].get();

  for (const BasinRow row : Basin()) {
    const int r = row.row;
    const float* zone = zoneGrid[r];
    const float* P = (*precipitation_)[r];
    const float* T = (*temperature_)[r];
    const float* Tnight = (*nightTemperature_)[r];
    const float* u = wind_ ? (*wind_)[r] : nullptr;
    const float* e = vapour_ ? (*vapour_)[r] : nullptr;
    const float* k = correction_ ? (*correction_)[r] : nullptr;
    const float* lake = lakeCodes_ ? (*lakeCodes_)[r] : nullptr;
    // pond_ is read whenever lakeCodes_ is set, so the two grids must be present together.
    const float* pond = lakeCodes_ ? (*pond_)[r] : nullptr;
    const float* ice = iceFirn_ ? (*iceFirn_)[r] : nullptr;
    const float* G = radiation_ ? (*radiation_)[r] : nullptr;
    const float* runoffZone = glacierPart_ ? (*runoffZones_)[r] : nullptr;
    const float* landuse = (*landuse_[1])[r];
    const float* elevation = (*elevation_)[r];
    float* albedo = (*albedo_)[r];
    float* SSNOW = (*grids_[kSSNOW])[r];
    float* SLIQ = (*grids_[kSLIQ])[r];
    float* SSTO = (*grids_[kSSTO])[r];
    float* days = (*grids_[kDays])[r];
    float* age = (*grids_[kAge])[r];
    float* snowRate = (*grids_[kSnowRate])[r];
    float* rainRate = (*grids_[kRainRate])[r];
    float* outflow = (*grids_[kOutflow])[r];
    float* melt = (*grids_[kMelt])[r];
    float* firnMelt = glacierPart_ ? (*grids_[kFirn])[r] : nullptr;
    float* iceMelt = glacierPart_ ? (*grids_[kIce])[r] : nullptr;
    for (int c = row.first; c <= row.last; ++c) {
      if (zone[c] == nodata) continue;
      const int z = rank[At(static_cast<int>(zone[c]))];
      // The kernels change this working copy, which is written back after the branches. Days, age,
      // albedo and SSTO are all derived from the updated storages.
      snow::Cover cover{SSNOW[c], SLIQ[c]};
      // A value of exactly 2 is firn, and the rest of the range counts as ice. This branch uses
      // firnMelt, iceMelt and runoffZone untested, so iceFirn_ may be set only together with
      // glacierPart_.
      if (ice && ice[c] >= 1 && ice[c] <= 2) {
        // Glacier cell: no lake, no night part.
        const snow::GlacierResult g = snow::GlacierCell(cover, T[c], P[c], G ? G[c] : 0, ice[c] == 2, q, glacier_, s);
        snowRate[c] = g.snow;
        rainRate[c] = g.rain;
        outflow[c] = g.outflow;
        melt[c] = g.melt;
        firnMelt[c] = g.firn;
        iceMelt[c] = g.ice;
        const int j = IndexOf(runoffRank, runoffZone[c]);
        const double w = WeightOf(r, c);
        // Depth times weight, divided by the glacier weight later, gives a weighted mean: 4 mm at
        // weight 1 and 8 mm at weight 3 sum to 28, and 28 / 4 = 7 mm.
        iceSum_[At(j)] += g.ice * w;
        firnSum_[At(j)] += g.firn * w;
        // On firn the kernel has already moved the released water into g.firn and set g.outflow to
        // 0, so no water enters two stores.
        snowSum_[At(j)] += g.outflow * w;
        firnStatistics->AddValue(r, c, z, g.firn);
        iceStatistics->AddValue(r, c, z, g.ice);
      } else {
        snow::Forcing f;
        f.T = T[c];
        f.w = dayShare;
        // P stays the amount of the whole step in both forcings, because the kernel multiplies it
        // by w: with shares of 0.6 and 0.4, 10 mm enter as 6 and 4 mm.
        f.P = P[c];
        // Without the optional grids the defaults of Forcing stay: wind 0, vapour pressure 0 and
        // correction factor 1.
        if (u) f.u = u[c];
        if (e) f.e = e[c];
        if (k) f.k = k[c];
        f.lake = lake && lake[c] > 0 && pond[c] > 0;
        // The copy must follow the filling of f, so that the night differs only in temperature and
        // share.
        snow::Forcing night = f;
        night.T = Tnight[c];
        night.w = nightShare;
        const snow::CellResult result = snow::SnowCell(cover, f, split ? &night : nullptr, q, s);
        snowRate[c] = result.snow;
        rainRate[c] = result.rain;
        outflow[c] = result.outflow;
        melt[c] = result.melt;
      }
      SSNOW[c] = cover.SSNOW;
      SLIQ[c] = cover.SLIQ;
      days[c] = snow::SnowDays(cover, spd);
      // The age must be updated before the albedo, which decays with it. With the default limits,
      // an age of 10 days at -1 degC gives 0.4 + 0.5 x exp(-1.2), about 0.55.
      age[c] = snow::SnowAge(age[c], T[c], P[c], cover, q, spd);
      if (snow::HasCover(cover)) {
        albedo[c] = snow::SnowAlbedo(age[c], T[c], q);
      } else {
        // Position 0 stands for no land use: nodata is mapped to it, and the test below accepts
        // positions from 1 only, so such a cell gets a nodata albedo.
        const int position = landuse[c] == nodata ? 0 : static_cast<int>(landuse[c]);
        if (position >= 1 && position < landuseEntries) {
          // The day's position of most cells was found once for the day.
          const landuse_table_entry& entry = (*landuseTable)[At(position)];
          const SamplePosition* found = entry.FoundPosition(julianDay, elevation[c], 1, r, c);
          albedo[c] =
              found ? entry.ValueAt(*found, entry.Albedo) : entry.GetAlbedo(messages, julianDay, elevation[c], 1, r, c);
        } else {
          albedo[c] = nodata;
        }
      }
      SSTO[c] = cover.SLIQ + cover.SSNOW;

      storageStatistics.AddValue(r, c, z, SSTO[c]);
      outflowStatistics.AddValue(r, c, z, outflow[c]);
      meltStatistics.AddValue(r, c, z, melt[c]);
      daysStatistics.AddValue(r, c, z, days[c]);
      ageStatistics.AddValue(r, c, z, age[c]);
      snowStatistics.AddValue(r, c, z, snowRate[c]);
      rainStatistics.AddValue(r, c, z, rainRate[c]);
      albedoStatistics.AddValue(r, c, z, albedo[c]);
    }
  }
  // The loop relies on the enumerators from kOutflowStatistic to kAlbedoStatistic being
  // consecutive. The firn, ice and glacier statistics are ended in GlacierStores.
  for (int i = kOutflowStatistic; i <= kAlbedoStatistic; ++i) statistics_[At(i)]->EndStep(year, month, day, hour);
  if (glacierPart_) GlacierStores(hour, day, month, year);
  WriteStepOutputs();
}

// Turns the step's weighted sums into one runoff depth per glacier subbasin. Qice, Qfirn and Qsnow
// carry over between steps, so a second call in the same step would drain and fill the stores
// twice. Each listed subbasin needs a glacierWeight above 0, as it is the divisor.
void schneemodellklasse::GlacierStores(int hour, int day, int month, int year) {
  zonalstatistic& total = *statistics_[kGlacierStatistic];
  for (const int j : glacierList_) {
    GlacierSubbasin& s = subbasins_[At(j)];
    // Means over the glacier cells; the runoff is their depth over the whole subbasin.
    const double iceMean = iceSum_[At(j)] / s.glacierWeight;
    const double firnMean = firnSum_[At(j)] / s.glacierWeight;
    const double snowMean = snowSum_[At(j)] / s.glacierWeight;
    // The store mixes the new inflow with its previous outflow: with a decay of 0.9, an inflow of
    // 20 and an earlier outflow of 10 give 20 x 0.1 + 0.9 x 10 = 11.
    s.Qice = snow::LinearStore(s.Qice, iceMean, iceDecay_);
    s.Qfirn = snow::LinearStore(s.Qfirn, firnMean, firnDecay_);
    s.Qsnow = snow::LinearStore(s.Qsnow, snowMean, snowDecay_);
    const float stores = s.Qfirn + s.Qice + s.Qsnow;
    // Scales from glacier area to subbasin area: 8 mm from the stores with a glacier weight of 25
    // in a subbasin of 100 become 2 mm. A fully glacierized subbasin keeps the value unscaled.
    const float runoff =
        s.glacierWeight == s.weight ? stores : static_cast<float>(stores * (s.glacierWeight / s.weight));
    glacierRunoff_[At(j)] = runoff;
    // The value belongs to a whole subbasin rather than a cell, hence row and column 0. Subbasins
    // without a positive statistics zone are left out.
    if (s.statisticsZone > 0) total.AddValue(0, 0, s.statisticsZone, runoff);
    // The table is optional and may have fewer columns than there are subbasins. Its row 0 is
    // overwritten in each step.
    if (runoffTable_ && j <= runoffTable_->maxCol()) (*runoffTable_)[0][j] = runoff;
  }
  for (int i = kFirnStatistic; i <= kGlacierStatistic; ++i) statistics_[At(i)]->EndStep(year, month, day, hour);
}

void schneemodellklasse::WriteStepOutputs() {
  for (const Grid grid : {kSSTO, kSSNOW, kSLIQ, kDays, kAge, kSnowRate, kRainRate, kOutflow, kMelt})
    WriteGridOutputs(gridIndex_[grid]);
  // The firn and ice grids are written only with the glacier part, the same condition under which
  // TimeStep takes their rows.
  if (glacierPart_) {
    WriteGridOutputs(gridIndex_[kFirn]);
    WriteGridOutputs(gridIndex_[kIce]);
  }
}
