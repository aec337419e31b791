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
constexpr float kLongStep = 720;

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

}  // namespace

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

  DaylightFraction();
  step_.dayShare = DayFraction();
  step_.nightShare = NightFraction();
  // HAMON and HAUDE need no radiation.
  step_.night = NightFlag() == 1 || method_ == kHamon || method_ == kHaude;
  step_.RGmax = 0;
  if (!step_.night && !(radiationGrid_ && sunshine_)) PrepareSubSteps(localHour, day, month);
  step_.cap = 1260 * TimeIntervalMinutes() / 60 * step_.dayShare;
  if (TimeIntervalMinutes() < kLongStep) UpdateZoneSunshine();
  if (method_ == kPenmanMonteith && TimeIntervalMinutes() > kLongStep) {
    step_.amplitude = static_cast<float>(evapotranspiration::TemperatureAmplitude(amplitudes_.data(), day, month));
    step_.ds = static_cast<float>(dtj_ * std::cos(2 * kPi * step_.dayOfYear / 365));
  }
  step_.PEC = method_ == kHamon ? evapotranspiration::MonthlyValue(PEC_.data(), day, month) : 0;

  const FloatGrid& zone = *ZoneGrid();
  const float nodata = Nodata();
  const std::vector<int>& rank = *Zones().rank;
  for (const BasinRow row : Basin()) {
    const float* z = zone[row.row];
    for (int c = row.first; c <= row.last; ++c) {
      if (z[c] == nodata) {
        for (int k = 0; k <= layers_; ++k) (*etp_.grid[At(k)])[row.row][c] = (*eip_.grid[At(k)])[row.row][c] = nodata;
        continue;
      }
      ComputeCell(row.row, c, rank[At(static_cast<int>(z[c]))]);
    }
  }

  SetCurrentDate(ModelDate{hour, day, month, year});
  WriteStepOutputs();
}

void verdunstungsmodellklasse::PrepareSubSteps(int localHour, int day, int month) {
  const float hours = TimeIntervalMinutes() / 60;
  const float daylight = hours * static_cast<float>(step_.dayShare);
  const int N = static_cast<int>(std::ceil(daylight - 0.001f));
  step_.subSteps = std::clamp(N, 0, static_cast<int>(sines_.size()));
  step_.subStepHours = step_.subSteps > 0 ? daylight / static_cast<float>(step_.subSteps) : 0.0f;
  const solar::Day sunDay = solar::ForDay(day, month);
  const solar::Site& site = Site();
  const double start = localHour + GetMinToIntEndHours() - hours + NightBeforeSunrise();
  for (int i = 1; i <= step_.subSteps; ++i) {
    double azimuth = 0;
    double elevation = 0;
    solar::SunPosition(sunDay, site.referenceMeridian, site.latitude, site.longitude,
                       start + (i - 0.5) * step_.subStepHours, azimuth, elevation);
    sines_[At(i - 1)] = static_cast<float>(std::sin(elevation));
  }
  step_.tau = static_cast<float>(tauMean_ + tauAmplitude_ * std::cos(2 * kPi * ((month - 1) * 30.5 + 10 + day) / 365));
  // The clear-sky radiation is the same on every cell: once per step.
  if (step_.subSteps > 0 && sines_[At(step_.subSteps / 2)] > 0.017f)
    step_.RGmax = evapotranspiration::ClearSkyRadiation(std::span<const float>(sines_.data(), At(step_.subSteps)),
                                                        step_.subStepHours, step_.tau);
}

void verdunstungsmodellklasse::UpdateZoneSunshine() {
  const std::size_t zones = zoneSunshine_.size();
  if (zones < 2) return;
  if (step_.dayShare > kDaylightShare && zoneSunshine_[1].state == 0) {
    for (std::size_t z = 1; z < zones; ++z) zoneSunshine_[z] = ZoneSunshine{0, 0, 0, 1, 0};
  } else if (step_.dayShare <= kDaylightShare && zoneSunshine_[1].state == 1) {
    // The first night step: the mean of the daylight steps carries the night.
    for (std::size_t z = 1; z < zones; ++z) {
      ZoneSunshine& s = zoneSunshine_[z];
      s.state = 0;
      if (s.weight > 0) s.mean = s.sum / s.weight;
    }
  }
}

void verdunstungsmodellklasse::ComputeCell(int r, int c, int zoneIndex) {
  const float nodata = Nodata();
  const bool lakeCell = lakeCodes_ && pond_ && (*lakeCodes_)[r][c] > 0 && (*pond_)[r][c] > 0;
  evapotranspiration::CellRadiation radiation;
  double RSn = 0;
  float albedo = 0;
  if (!step_.night) {
    evapotranspiration::RadiationInputs in;
    if (sunshine_) {
      in.hasSunshine = true;
      in.sunshine = (*sunshine_)[r][c];
    }
    if (radiationGrid_) {
      in.hasRadiation = true;
      in.radiation = (*radiationGrid_)[r][c];
    }
    if (correction_) {
      in.hasCorrection = true;
      in.correction = (*correction_)[r][c];
    }
    radiation = evapotranspiration::RadiationOfCell(in, radiation_, step_.RGmax, step_.cap);
    // Later modules of the step see the corrected radiation.
    if (in.hasRadiation && in.hasCorrection) (*radiationGrid_)[r][c] = static_cast<float>(radiation.corrected);
    (*ssdTemp_)[r][c] = static_cast<float>(radiation.SSD);
    albedo = lakeCell ? albedoOpenWater_ : (albedo_ ? (*albedo_)[r][c] : 0.0f);
    RSn = radiation.RGEX * (1 - albedo);
  } else {
    radiation.SSD = zoneSunshine_[At(zoneIndex)].mean;
    (*ssdTemp_)[r][c] = nodata;
  }
  (*rgex_)[r][c] = static_cast<float>(radiation.RGEX);
  (*evap_)[r][c] = 0;
  (*evar_)[r][c] = 0;
  (*snowEvaporation_)[r][c] = 0;

  if (method_ == kPenmanMonteith) {
    PenmanMonteithCell(r, c, radiation, RSn, lakeCell);
  } else {
    const float T = (*temperature_)[r][c];
    double ETP0 = 0;
    if (method_ == kHamon)
      ETP0 = evapotranspiration::Hamon(T, step_.PEC, step_.dayShare);
    else if (method_ == kWendling)
      ETP0 = evapotranspiration::Wendling(T, radiation.RGEX, albedo, fk_);
    else
      ETP0 = evapotranspiration::Haude(T, humidity_ != nullptr, humidity_ ? (*humidity_)[r][c] : 0.0f,
                                       vapour_ ? (*vapour_)[r][c] : 0.0f, fh_[At(step_.month)]);
    const float rate = static_cast<float>(std::max(0.0, ETP0));
    (*etp_.grid[0])[r][c] = (*eip_.grid[0])[r][c] = rate;
    (*etr_.grid[0])[r][c] = 0;
    (*etp_.grid[1])[r][c] = (*eip_.grid[1])[r][c] = rate;
  }

  // Statistics of the cell.
  if (method_ == kPenmanMonteith) {
    for (int k = 1; k <= layers_; ++k) {
      etp_.statistics[At(k)]->AddValue(r, c, zoneIndex, (*etp_.grid[At(k)])[r][c]);
      eip_.statistics[At(k)]->AddValue(r, c, zoneIndex, (*eip_.grid[At(k)])[r][c]);
    }
  }
  etp_.statistics[0]->AddValue(r, c, zoneIndex, (*etp_.grid[0])[r][c]);
  eip_.statistics[0]->AddValue(r, c, zoneIndex, (*eip_.grid[0])[r][c]);
  evapStatistics_->AddValue(r, c, zoneIndex, (*evap_)[r][c]);
  rgexStatistics_->AddValue(r, c, zoneIndex, (*rgex_)[r][c]);
  ZoneSunshine& sunshine = zoneSunshine_[At(zoneIndex)];
  const double w = RelCellArea() ? (*RelCellArea())[r][c] : 1.0;
  sunshine.count += 1;
  sunshine.weight += w;
  sunshine.sum += (*ssdTemp_)[r][c] * w;
}

void verdunstungsmodellklasse::PenmanMonteithCell(int r, int c, const evapotranspiration::CellRadiation& radiation,
                                                  double RSn, bool lakeCell) {
  namespace et = evapotranspiration;
  float& T = (*temperature_)[r][c];
  if (TimeIntervalMinutes() > kLongStep) {
    // Long steps: the day and the night part each with their own temperature, which
    // the later modules of the step see too.
    const et::DayNight t = et::DayAndNightTemperature(T, (*nightTemperature_)[r][c], (*elevation_)[r][c], heightScale_,
                                                      step_.amplitude, radiation.e, s_, step_.ds);
    T = t.day;
    (*nightTemperature_)[r][c] = t.night;
  }
  const et::Parts parts{T, (*nightTemperature_)[r][c], step_.dayShare, step_.nightShare};

  et::CellAir air;
  air.elevation = (*elevation_)[r][c];
  if (pressure_) {
    air.hasPressure = true;
    air.pressure = (*pressure_)[r][c];
  }
  if (vapour_) {
    air.hasVapourPressure = true;
    air.vapourPressure = (*vapour_)[r][c];
  } else {
    air.relativeHumidity = (*humidity_)[r][c];
  }
  air.wind = (*wind_)[r][c];
  if (netRadiation_) air.radiation = (*radiationGrid_)[r][c];
  air.SSD = radiation.SSD;
  air.RSn = RSn;
  air.rse = (*evaporationResistance_)[r][c];

  et::Canopy canopy;
  if (landuse0_) {
    const std::vector<multilayer_landuse_entry>& stacks = *Tables().multilayer;
    const float position = (*landuse0_)[r][c];
    if (position >= 1 && position < static_cast<float>(stacks.size())) {
      const multilayer_landuse_entry& stack = stacks[At(static_cast<int>(position))];
      canopy = et::Canopy{stack.k_extinct, stack.LAI_scale};
    }
  }
  for (int k = 1; k <= layers_; ++k) {
    et::LayerCell& L = layerCells_[At(k - 1)];
    L.landuse = (*landuse_[At(k)])[r][c];
    L.LAI = (*LAI_[At(k)])[r][c];
    L.VCF = (*VCF_[At(k)])[r][c];
    L.rsc = (*rsc_[At(k)])[r][c];
    L.z0 = (*z0_[At(k)])[r][c];
    L.rsi = (*rsi_[At(k)])[r][c];
  }
  et::PrepareLayers(layerCells_, air, canopy, Nodata(), lakeCell, z0OpenWater_, layerTerms_);
  const float EVAP = et::PenmanMonteithCell(air, step_.terms, parts, layerTerms_, layerOutputs_);
  for (int k = 0; k <= layers_; ++k) {
    (*etp_.grid[At(k)])[r][c] = layerOutputs_[At(k)].ETP;
    (*eip_.grid[At(k)])[r][c] = layerOutputs_[At(k)].EIP;
    (*etr_.grid[At(k)])[r][c] = 0;
  }
  (*evap_)[r][c] = EVAP;
}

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
