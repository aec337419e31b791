// The precipitation correction: its section, the binding to the interpolators, the
// correction of the station values and of the regression lines, and the kernels.

#include "meteo/precicorrclass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "framework/CFile.h"
#include "framework/ModelError.h"
#include "meteo/meteointerpol.h"

namespace {

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

}  // namespace

namespace precicorr {

double RainFactor(const Factors& f, double u) { return f.rainSlope * u + f.rainConstant; }

double SnowFactor(const Factors& f, double u) { return f.snowSlope * u + f.snowConstant; }

double CatchFactor(const Factors& f, double t, double u) { return t > f.limit ? RainFactor(f, u) : SnowFactor(f, u); }

Line RefitZone(Line line, double z0, double zmax, const std::function<double(double)>& factorAt) {
  const double dz = (zmax - z0) / 10;
  // A step of 0 (or none at all) would never reach zmax.
  if (!(dz > 0) || !std::isfinite(dz)) return line;
  int n = 0;
  double sumZ = 0;
  double sumX = 0;
  double sumZX = 0;
  double sumZZ = 0;
  for (double z = z0; z <= zmax; z += dz) {
    const double x = (line.a + line.b * z) * factorAt(z);
    ++n;
    sumZ += z;
    sumX += x;
    sumZX += z * x;
    sumZZ += z * z;
  }
  Line refitted = line;
  refitted.b = static_cast<float>((n * sumZX - sumZ * sumX) / (n * sumZZ - sumZ * sumZ));
  if (n > 0) refitted.a = static_cast<float>((sumX - refitted.b * sumZ) / n);
  return refitted;
}

Coefficients CorrectRegressionSet(Coefficients c, float maxElevation, const std::function<double(double)>& factorAt) {
  const auto refit = [&](int k, double z0, double zmax) {
    const Line line = RefitZone(Line{c.a[At(k)], c.b[At(k)]}, z0, zmax, factorAt);
    c.a[At(k)] = line.a;
    c.b[At(k)] = line.b;
  };
  // A lower zone is refitted also when it is flat (b1 = 0): its constant value is
  // precipitation too, and zone 2 is joined to it at h1.
  if (c.h1 > 0)
    refit(1, 0, c.h1);
  else if (c.h2 >= 0)
    refit(2, 0, c.h2);
  if (c.b[3] != 0 && maxElevation > c.h2) refit(3, c.h2, maxElevation);
  if (c.h1 > 0) {
    // Zone 2 runs from the zone-1 line at h1 to the zone-3 line at h2; with h2 not
    // above h1 there is no zone 2 to join.
    if (c.h2 > c.h1) {
      c.b[2] = (c.b[3] * c.h2 + c.a[3] - (c.b[1] * c.h1 + c.a[1])) / (c.h2 - c.h1);
      c.a[2] = (c.b[1] - c.b[2]) * c.h1 + c.a[1];
    }
  } else if (std::fabs(c.b[3] - c.b[2]) > 0.0001) {
    c.h2 = (c.a[2] - c.a[3]) / (c.b[3] - c.b[2]);
  }
  return c;
}

}  // namespace precicorr

precicorrclass::precicorrclass(int regressionSets, int& status, std::ostream& messageStream,
                               const std::vector<meteointerpol*>& interpolators, const std::string& controlFileName)
    : modelobject(messageStream, controlFileName) {
  SetModuleName("precipitation_correction");
  regressionSets_ = regressionSets > 0 ? regressionSets : 1;
  status = GuardSetup([&] {
    ReadSection();
    if (doIt_ != 0) Bind(interpolators);
  });
}

void precicorrclass::ReadSection() {
  if (!OpenControlFile()) Fail(Messages(), "Fehler beim Oeffnen " + ControlFileName(), 28);
  FindSection("[precipitation_correction]", true);
  ReadParameter(doIt_, "do_it fuer ");
  ReadParameter(factors_.limit, "Grenztemperatur fuer ");
  ReadParameter(factors_.rainConstant, "Konstante Regen fuer ");
  ReadParameter(factors_.rainSlope, "Anstieg Regen fuer ");
  ReadParameter(factors_.snowConstant, "Konstante Schnee fuer ");
  ReadParameter(factors_.snowSlope, "Anstieg Schnee fuer ");
  if (!CloseControlFile()) Fail(Messages(), "Fehler beim schliessen " + ControlFileName(), 11);
}

void precicorrclass::Bind(const std::vector<meteointerpol*>& interpolators) {
  coefficients_.assign(At(regressionSets_) + 1, precicorr::Coefficients{});
  for (meteointerpol* m : interpolators) {
    if (!m) continue;
    if (!precipitation_ && m->Name() == "precipitation") precipitation_ = m;
    if (!temperature_ && m->Name() == "temperature") temperature_ = m;
    if (!wind_ && m->Name() == "wind_speed") wind_ = m;
  }
  if (!precipitation_) {
    doIt_ = 0;
    AppendToLog("Es erfolgt keine Niederschlagskorrektur, da [Niederschlag] in " + ControlFileName() +
                " nicht gefunden wurde!\n\n");
    return;
  }
  method_ = precipitation_->GetMethod();
  // Grids read as they are have neither station values nor regression lines.
  if (method_ == meteointerpol::kReadGrid) {
    doIt_ = 0;
    AppendToLog("Es erfolgt keine Niederschlagskorrektur, da [precipitation] in " + ControlFileName() +
                " mit Methode 9 als Grid eingelesen wird!\n\n");
    return;
  }
  const bool twoSets = method_ == meteointerpol::kBilinearResiduals || method_ == meteointerpol::kSplineResiduals;
  stationSets_ = twoSets ? 2 : 1;
  stationCount_ = method_ == meteointerpol::kRegression ? 1 : precipitation_->Stations(0).count;
  stationTemperature_.assign(At(stationCount_) + 1, 0.0);
  stationWind_.assign(At(stationCount_) + 1, 0.0);
  const GridGeometry& g = precipitation_->Geometry();
  centreX_ = g.xllcorner + g.cellsize * g.ncols * 0.5;
  centreY_ = g.yllcorner + g.cellsize * g.nrows * 0.5;
}

void precicorrclass::AppendToLog(const std::string& text) {
  CFile log;
  if (!log.Open("modell.log", "a")) Fail(Messages(), "error opening log-file modell.log", 61);
  std::fputs(text.c_str(), log.get());
  log.Close();
}

void precicorrclass::CorrectPrecipitation() {
  if (doIt_ == 0) return;
  if (method_ != meteointerpol::kRegression) CorrectStations();
  if (method_ == meteointerpol::kRegression || method_ == meteointerpol::kIdwRegression) CorrectRegressions();
}

void precicorrclass::CorrectStations() {
  const StationSet& stations = precipitation_->Stations(0);
  const int n = stationCount_;
  // A missing temperature counts as rain, a missing wind speed as calm.
  if (temperature_) {
    const float lowest = -temperature_->GetNodataValue();
    for (int i = 1; i <= n; ++i) {
      const float t = temperature_->InterpolateAtPoint(stations.x[At(i)], stations.y[At(i)], stations.altitude[At(i)]);
      stationTemperature_[At(i)] = t < lowest ? factors_.limit + 1 : t;
    }
  }
  if (wind_) {
    const float lowest = -wind_->GetNodataValue();
    for (int i = 1; i <= n; ++i) {
      const float u = wind_->InterpolateAtPoint(stations.x[At(i)], stations.y[At(i)], stations.altitude[At(i)]);
      stationWind_[At(i)] = u < lowest ? 0.0 : u;
    }
  }
  // Every set of current values (the gradients and the residuals of methods 6 and 8)
  // is multiplied by the station's factor, so that their combination is too.
  const double lowest = -precipitation_->GetNodataValue();
  for (int set = 0; set < stationSets_; ++set) {
    std::vector<double>& p = precipitation_->Stations(set).current;
    for (int i = 1; i <= n; ++i) {
      if (p[At(i)] < lowest) continue;
      const double u = stationWind_[At(i)];
      const bool rain = !temperature_ || stationTemperature_[At(i)] > factors_.limit;
      p[At(i)] = p[At(i)] * (rain ? precicorr::RainFactor(factors_, u) : precicorr::SnowFactor(factors_, u));
    }
  }
  precipitation_->StationValuesChanged();
}

void precicorrclass::CorrectRegressions() {
  const std::function<double(double)> factorAt = [this](double z) { return SampleFactor(z); };
  const float lowest = -precipitation_->GetNodataValue();
  const int sets = std::min(regressionSets_, precipitation_->RegressionSetCount());
  for (int s = 1; s <= sets; ++s) {
    precicorr::Coefficients& c = coefficients_[At(s)];
    precipitation_->GetRegressionParameters(s, c.h1, c.h2, c.a.data(), c.b.data());
    if (!(c.a[1] < lowest)) c = precicorr::CorrectRegressionSet(c, maxElevation_, factorAt);
    precipitation_->SetRegressionParameters(s, c.h2, c.a.data(), c.b.data());
  }
}

double precicorrclass::SampleFactor(double z) {
  // Without a temperature, or a missing one, the sample is rain; without a wind
  // speed, or a missing one, calm.
  double t = factors_.limit + 1;
  if (temperature_) {
    const float v = temperature_->InterpolateAtPoint(centreX_, centreY_, z);
    if (!(v < -temperature_->GetNodataValue())) t = v;
  }
  double u = 0;
  if (wind_) {
    const float v = wind_->InterpolateAtPoint(centreX_, centreY_, z);
    if (!(v < -wind_->GetNodataValue())) u = v;
  }
  return precicorr::CatchFactor(factors_, t, u);
}

void precicorrclass::ClearMemory() {
  std::vector<double>().swap(stationTemperature_);
  std::vector<double>().swap(stationWind_);
  std::vector<precicorr::Coefficients>().swap(coefficients_);
  modelobject::ClearMemory();
}
