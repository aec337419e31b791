// The potential step of the evapotranspiration module: the radiation inputs of
// every basin cell, then the rates of the method, the statistics and the grid outputs.

#include <algorithm>
#include <cmath>

#include "framework/calendar.h"
#include "framework/solar_geometry.h"
#include "setup/multilayer_landuse_entry.h"
#include "waterbalance/verdunstungsmodellklasse.h"

namespace {

constexpr double kPi = 3.14159265359;
// Below this day share the step counts as night for the sunshine of the zones.
constexpr double kDaylightShare = 0.05;
// In minutes, so 12 hours. Both comparisons with it are strict: a step of exactly 720 minutes
// neither updates the zone sunshine nor splits the temperature into day and night.
constexpr float kLongStep = 720;

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

// The row r of a grid, or null without the grid.
template <typename T>
auto RowOf(T* grid, int r) -> decltype((*grid)[r]) {
  return grid ? (*grid)[r] : nullptr;
}

}  // namespace

// The rows of the grids of one basin row; a grid the step does not have gives null.
struct verdunstungsmodellklasse::RowGrids {
  const float* zone = nullptr;
  const float* lakeCodes = nullptr;
  const float* pond = nullptr;
  const float* sunshine = nullptr;
  // Not const, because ComputeRow writes the corrected radiation back into the grid.
  float* radiation = nullptr;
  const float* correction = nullptr;
  const float* albedo = nullptr;
  const float* weight = nullptr;  // "RelCellArea"
  // Both temperatures are writable, since long Penman-Monteith steps replace them with the day and
  // night values.
  float* temperature = nullptr;
  float* nightTemperature = nullptr;
  const float* elevation = nullptr;
  const float* pressure = nullptr;
  const float* vapour = nullptr;
  const float* humidity = nullptr;
  const float* wind = nullptr;
  const float* evaporationResistance = nullptr;
  const float* landuse0 = nullptr;
  float* ssdTemp = nullptr;
  float* rgex = nullptr;
  float* evap = nullptr;
  float* evar = nullptr;
  float* snowEvaporation = nullptr;
};

// Prepares in step_ and parts_ what is the same for every cell, then runs the basin row by row
// through RowsOf and ComputeRow, and closes the statistics at the end. The values in step_ must be
// complete before the row loop, because the cell code only reads them.
void verdunstungsmodellklasse::ComputePotentialEvapotranspiration(int hour, int day, int month, int year) {
  if (GetFlowControl() == 0) return;
  // The sun is followed in local time; the outputs keep the hour of the data.
  const int localHour = hour + static_cast<int>(TimeShift());
  SetCurrentDate(ModelDate{localHour, day, month, year});
  PrintProgressLine("pot. evaptranspir.", hour, day, month, year);
  step_.dayOfYear = static_cast<float>(calendar::DayOfYear(day, month, calendar::kFebruaryOfModules));
  step_.day = day;
  step_.month = month;

  for (int k = 0; k <= layers_; ++k) {
    etp_.statistics[At(k)]->NewStep();
    eip_.statistics[At(k)]->NewStep();
  }
  evapStatistics_->NewStep();
  rgexStatistics_->NewStep();

  // Its result is not used here; the day share, night share and night flag are read after this
  // call.
  DaylightFraction();
  step_.dayShare = DayFraction();
  step_.nightShare = NightFraction();
  // HAMON and HAUDE need no radiation.
  step_.night = NightFlag() == 1 || method_ == kHamon || method_ == kHaude;
  // PrepareSubSteps sets RGmax only when the sun stands high enough, so without this reset the
  // value of an earlier step would remain.
  step_.RGmax = 0;
  // The clear-sky value is left at 0 at night and when both radiation and sunshine grids exist.
  if (!step_.night && !(radiationGrid_ && sunshine_)) PrepareSubSteps(localHour, day, month);
  // The cap grows with the daylight hours of the step: 60 minutes with a day share of 0.5 give
  // 1260 * 1 * 0.5 = 630, a full day with the same share gives 15120.
  step_.cap = 1260 * TimeIntervalMinutes() / 60 * step_.dayShare;
  if (TimeIntervalMinutes() < kLongStep) UpdateZoneSunshine();
  if (method_ == kPenmanMonteith && TimeIntervalMinutes() > kLongStep) {
    step_.amplitude = static_cast<float>(evapotranspiration::TemperatureAmplitude(amplitudes_.data(), day, month));
    // The cosine is 1 at the end of the year and -1 in the middle, so ds swings between dtj_ and
    // -dtj_ over the year.
    step_.ds = static_cast<float>(dtj_ * std::cos(2 * kPi * step_.dayOfYear / 365));
  }
  step_.PEC = method_ == kHamon ? evapotranspiration::MonthlyValue(PEC_.data(), day, month) : 0;

  parts_ = evapotranspiration::PartsOfStep(step_.terms, step_.dayShare, step_.nightShare);

  // RowsOf also points the shared layerRows_ at this row, so it has to run before ComputeRow and
  // for one row at a time.
  for (const BasinRow row : Basin()) ComputeRow(RowsOf(row.row), row.row, row.first, row.last);

  // Back to the hour of the data before WriteStepOutputs, which takes its date from CurrentDate.
  SetCurrentDate(ModelDate{hour, day, month, year});
  WriteStepOutputs();
}

// Divides the daylight of the step into equal parts of about an hour and stores the sine of the
// sun's elevation at the middle of each. ComputePotentialEvapotranspiration needs the resulting
// RGmax before it starts on the cells.
void verdunstungsmodellklasse::PrepareSubSteps(int localHour, int day, int month) {
  const float hours = TimeIntervalMinutes() / 60;
  const float daylight = hours * static_cast<float>(step_.dayShare);
  // The small deduction keeps rounding noise from adding a part: 1.0005 hours stay one part, while
  // 9.6 hours become ten parts of 0.96 hours.
  const int N = static_cast<int>(std::ceil(daylight - 0.001f));
  // The count may not exceed the buffer sines_. If it is cut, the parts grow longer, because the
  // next line divides the whole daylight by the reduced count.
  step_.subSteps = std::clamp(N, 0, static_cast<int>(sines_.size()));
  step_.subStepHours = step_.subSteps > 0 ? daylight / static_cast<float>(step_.subSteps) : 0.0f;
  const solar::Day sunDay = solar::ForDay(day, month);
  const solar::Site& site = Site();
  // Goes back from the end of the interval by its length, then skips the night before sunrise. A
  // 24-hour step ending at 24 with 7.2 hours of night starts at 7.2, and its first part of 0.96
  // hours is sampled at 7.68.
  const double start = localHour + GetMinToIntEndHours() - hours + NightBeforeSunrise();
  for (int i = 1; i <= step_.subSteps; ++i) {
    double azimuth = 0;
    double elevation = 0;
    solar::SunPosition(sunDay, site.referenceMeridian, site.latitude, site.longitude,
                       start + (i - 0.5) * step_.subStepHours, azimuth, elevation);
    sines_[At(i - 1)] = static_cast<float>(std::sin(elevation));
  }
  // The 10 days added shift the peak of the cosine to about 21 December: 11 * 30.5 + 10 + 21 =
  // 366.5, nearly a full period. On 21 June the sum is 183.5, nearly half a period, and the cosine
  // is close to -1.
  step_.tau = static_cast<float>(tauMean_ + tauAmplitude_ * std::cos(2 * kPi * ((month - 1) * 30.5 + 10 + day) / 365));
  // The clear-sky radiation is the same on every cell: once per step.
  if (step_.subSteps > 0 && sines_[At(step_.subSteps / 2)] > 0.017f)
    step_.RGmax = evapotranspiration::ClearSkyRadiation(std::span<const float>(sines_.data(), At(step_.subSteps)),
                                                        step_.subStepHours, step_.tau);
}

// Switches the zones between day and night. Zone 1 can stand for all of them in the tests on
// state, because both loops treat every zone alike. ComputeRow adds to the sums after this call,
// and takes the mean for the sunshine of night cells.
void verdunstungsmodellklasse::UpdateZoneSunshine() {
  const std::size_t zones = zoneSunshine_.size();
  // Zones count from 1, so a table with fewer than two entries holds none.
  if (zones < 2) return;
  if (step_.dayShare > kDaylightShare && zoneSunshine_[1].state == 0) {
    for (std::size_t z = 1; z < zones; ++z) zoneSunshine_[z] = ZoneSunshine{0, 0, 0, 1, 0};
  } else if (step_.dayShare <= kDaylightShare && zoneSunshine_[1].state == 1) {
    // The first night step: the mean of the daylight steps carries the night.
    for (std::size_t z = 1; z < zones; ++z) {
      ZoneSunshine& s = zoneSunshine_[z];
      s.state = 0;
      // The mean must be formed here, before the cells of this night step add to the sums. A zone
      // without weight keeps its mean instead of dividing by 0.
      if (s.weight > 0) s.mean = s.sum / s.weight;
    }
  }
}

// Grids fetched through RowOf may be absent and give null. The others are dereferenced directly
// and must exist, among them the six vegetation grids of every layer under Penman-Monteith.
verdunstungsmodellklasse::RowGrids verdunstungsmodellklasse::RowsOf(int r) {
  RowGrids row;
  row.zone = (*ZoneGrid())[r];
  row.lakeCodes = RowOf(lakeCodes_, r);
  row.pond = RowOf(pond_, r);
  row.sunshine = RowOf(sunshine_, r);
  row.radiation = RowOf(radiationGrid_, r);
  row.correction = RowOf(correction_, r);
  row.albedo = RowOf(albedo_, r);
  row.weight = RowOf(RelCellArea(), r);
  row.temperature = RowOf(temperature_, r);
  row.nightTemperature = RowOf(nightTemperature_, r);
  row.elevation = RowOf(elevation_, r);
  row.pressure = RowOf(pressure_, r);
  row.vapour = RowOf(vapour_, r);
  row.humidity = RowOf(humidity_, r);
  row.wind = RowOf(wind_, r);
  row.evaporationResistance = RowOf(evaporationResistance_, r);
  row.landuse0 = RowOf(landuse0_, r);
  row.ssdTemp = (*ssdTemp_)[r];
  row.rgex = (*rgex_)[r];
  row.evap = (*evap_)[r];
  row.evar = (*evar_)[r];
  row.snowEvaporation = (*snowEvaporation_)[r];
  for (int k = 0; k <= layers_; ++k) {
    LayerRow& L = layerRows_[At(k)];
    L.etp = (*etp_.grid[At(k)])[r];
    L.eip = (*eip_.grid[At(k)])[r];
    L.etr = (*etr_.grid[At(k)])[r];
    // Entry 0 is the cell total and has no vegetation; the other methods do not read the
    // vegetation pointers, which are left as they were.
    if (k == 0 || method_ != kPenmanMonteith) continue;
    L.landuse = (*landuse_[At(k)])[r];
    L.LAI = (*LAI_[At(k)])[r];
    L.VCF = (*VCF_[At(k)])[r];
    L.rsc = (*rsc_[At(k)])[r];
    L.z0 = (*z0_[At(k)])[r];
    L.rsi = (*rsi_[At(k)])[r];
  }
  return row;
}

// Turns the inputs of each basin cell into radiation, then into potential rates by the chosen
// method, and feeds the statistics. Cells outside the basin get nodata in ETP and EIP and enter no
// statistics.
void verdunstungsmodellklasse::ComputeRow(const RowGrids& row, int r, int first, int last) {
  const float nodata = Nodata();
  const std::vector<int>& rank = *Zones().rank;
  for (int c = first; c <= last; ++c) {
    if (row.zone[c] == nodata) {
      for (int k = 0; k <= layers_; ++k) layerRows_[At(k)].etp[c] = layerRows_[At(k)].eip[c] = nodata;
      continue;
    }
    const int zoneIndex = rank[At(static_cast<int>(row.zone[c]))];
    // Any water in the pond is enough here, whereas the real step asks for more than 1 mm before
    // it draws on the pond.
    const bool lakeCell = row.lakeCodes && row.pond && row.lakeCodes[c] > 0 && row.pond[c] > 0;
    evapotranspiration::CellRadiation radiation;
    double RSn = 0;
    float albedo = 0;
    if (!step_.night) {
      evapotranspiration::RadiationInputs in;
      if (row.sunshine) {
        in.hasSunshine = true;
        in.sunshine = row.sunshine[c];
      }
      if (row.radiation) {
        in.hasRadiation = true;
        in.radiation = row.radiation[c];
      }
      if (row.correction) {
        in.hasCorrection = true;
        in.correction = row.correction[c];
      }
      radiation = evapotranspiration::RadiationOfCell(in, radiation_, step_.RGmax, step_.cap);
      // Later modules of the step see the corrected radiation.
      if (in.hasRadiation && in.hasCorrection) row.radiation[c] = static_cast<float>(radiation.corrected);
      row.ssdTemp[c] = static_cast<float>(radiation.SSD);
      // Open water replaces the albedo of the grid. Without an albedo grid the value is 0 and the
      // full radiation counts as net: 200 with an albedo of 0.23 leaves 154, with 0 it leaves 200.
      albedo = lakeCell ? albedoOpenWater_ : (row.albedo ? row.albedo[c] : 0.0f);
      RSn = radiation.RGEX * (1 - albedo);
    } else {
      // A night cell has no sunshine of its own and takes the mean of its zone.
      radiation.SSD = zoneSunshine_[At(zoneIndex)].mean;
      row.ssdTemp[c] = nodata;
    }
    row.rgex[c] = static_cast<float>(radiation.RGEX);
    row.evap[c] = 0;
    // The real step adds soil evaporation to EVAR, so a value left from the previous step would be
    // counted again.
    row.evar[c] = 0;
    row.snowEvaporation[c] = 0;

    if (method_ == kPenmanMonteith) {
      PenmanMonteithCell(row, c, radiation, RSn, lakeCell);
    } else {
      const float T = row.temperature[c];
      double ETP0 = 0;
      if (method_ == kHamon)
        ETP0 = evapotranspiration::Hamon(T, step_.PEC, step_.dayShare);
      else if (method_ == kWendling)
        ETP0 = evapotranspiration::Wendling(T, radiation.RGEX, albedo, fk_);
      else
        ETP0 = evapotranspiration::Haude(T, row.humidity != nullptr, row.humidity ? row.humidity[c] : 0.0f,
                                         row.vapour ? row.vapour[c] : 0.0f, fh_[At(step_.month)]);
      // Negative results of the formulas become 0, and so does a NaN, because 0.0 is the first
      // argument of std::max.
      const float rate = static_cast<float>(std::max(0.0, ETP0));
      layerRows_[0].etp[c] = layerRows_[0].eip[c] = rate;
      layerRows_[0].etr[c] = 0;
      // These methods give one rate for the whole cell. Layer 1 carries it as well, since the snow
      // and real steps take their demand from layer 1 upwards and not from the total.
      layerRows_[1].etp[c] = layerRows_[1].eip[c] = rate;
    }

    // Statistics of the cell.
    if (method_ == kPenmanMonteith) {
      for (int k = 1; k <= layers_; ++k) {
        etp_.statistics[At(k)]->AddValue(r, c, zoneIndex, layerRows_[At(k)].etp[c]);
        eip_.statistics[At(k)]->AddValue(r, c, zoneIndex, layerRows_[At(k)].eip[c]);
      }
    }
    etp_.statistics[0]->AddValue(r, c, zoneIndex, layerRows_[0].etp[c]);
    eip_.statistics[0]->AddValue(r, c, zoneIndex, layerRows_[0].eip[c]);
    evapStatistics_->AddValue(r, c, zoneIndex, row.evap[c]);
    rgexStatistics_->AddValue(r, c, zoneIndex, row.rgex[c]);
    ZoneSunshine& sunshine = zoneSunshine_[At(zoneIndex)];
    // Without the cell area grid every cell weighs the same.
    const double w = row.weight ? row.weight[c] : 1.0;
    sunshine.count += 1;
    sunshine.weight += w;
    sunshine.sum += row.ssdTemp[c] * w;
  }
}

// Gathers the inputs of one cell into air, canopy and layer records, lets PrepareLayers derive the
// terms, and copies the results into the grids of the row. It works on the buffers layerCells_,
// layerTerms_ and layerOutputs_, which are reused from cell to cell.
void verdunstungsmodellklasse::PenmanMonteithCell(const RowGrids& row, int c,
                                                  const evapotranspiration::CellRadiation& radiation, double RSn,
                                                  bool lakeCell) {
  namespace et = evapotranspiration;
  if (TimeIntervalMinutes() > kLongStep) {
    // Long steps: the day and the night part each with their own temperature, which
    // the later modules of the step see too.
    const et::DayNight t = et::DayAndNightTemperature(row.temperature[c], row.nightTemperature[c], row.elevation[c],
                                                      heightScale_, step_.amplitude, radiation.e, s_, step_.ds);
    row.temperature[c] = t.day;
    row.nightTemperature[c] = t.night;
  }
  const double Tday = row.temperature[c];
  const double Tnight = row.nightTemperature[c];

  et::CellAir air;
  air.elevation = row.elevation[c];
  if (row.pressure) {
    air.hasPressure = true;
    air.pressure = row.pressure[c];
  }
  if (row.vapour) {
    air.hasVapourPressure = true;
    air.vapourPressure = row.vapour[c];
  } else {
    // Needed only without a vapour pressure grid; the humidity grid must then exist, as it is read
    // without a test.
    air.relativeHumidity = row.humidity[c];
  }
  air.wind = row.wind[c];
  if (netRadiation_) air.radiation = row.radiation[c];
  air.SSD = radiation.SSD;
  air.RSn = RSn;
  air.rse = row.evaporationResistance[c];

  et::Canopy canopy;
  if (row.landuse0) {
    const std::vector<multilayer_landuse_entry>& stacks = *Tables().multilayer;
    const float position = row.landuse0[c];
    // Position 0 and negative values such as a nodata of -9999 are turned away, and so is anything
    // past the table: with 4 entries only 1 to 3 are used. Otherwise the canopy keeps its
    // defaults.
    if (position >= 1 && position < static_cast<float>(stacks.size())) {
      const multilayer_landuse_entry& stack = stacks[At(static_cast<int>(position))];
      canopy = et::Canopy{stack.k_extinct, stack.LAI_scale};
    }
  }
  for (int k = 1; k <= layers_; ++k) {
    const LayerRow& in = layerRows_[At(k)];
    // layerCells_ counts layers from 0, layerRows_ from 1, so layer 1 goes to entry 0.
    et::LayerCell& L = layerCells_[At(k - 1)];
    L.landuse = in.landuse[c];
    L.LAI = in.LAI[c];
    L.VCF = in.VCF[c];
    L.rsc = in.rsc[c];
    L.z0 = in.z0[c];
    L.rsi = in.rsi[c];
  }
  // Must come first: it fills layerTerms_, which the next call reads.
  et::PrepareLayers(layerCells_, air, canopy, Nodata(), lakeCell, z0OpenWater_, layerTerms_);
  const float EVAP = et::PenmanMonteithCell(air, step_.terms, parts_, Tday, Tnight, layerTerms_, layerOutputs_);
  // Here entry 0 is the total in both arrays, so the indices agree without a shift.
  for (int k = 0; k <= layers_; ++k) {
    LayerRow& out = layerRows_[At(k)];
    out.etp[c] = layerOutputs_[At(k)].ETP;
    out.eip[c] = layerOutputs_[At(k)].EIP;
    out.etr[c] = 0;
  }
  row.evap[c] = EVAP;
}

// Closes the statistics of each quantity before its grids are written. For rgex only the
// statistics are closed, with no grid output in this step.
void verdunstungsmodellklasse::WriteStepOutputs() {
  const ModelDate& d = CurrentDate();
  for (int k = 0; k <= layers_; ++k) {
    etp_.statistics[At(k)]->EndStep(d.year, d.month, d.day, d.hour);
    eip_.statistics[At(k)]->EndStep(d.year, d.month, d.day, d.hour);
    WriteGridOutputs(etp_.index[At(k)]);
    WriteGridOutputs(eip_.index[At(k)]);
  }
  evapStatistics_->EndStep(d.year, d.month, d.day, d.hour);
  WriteGridOutputs(evapIndex_);
  rgexStatistics_->EndStep(d.year, d.month, d.day, d.hour);
}
