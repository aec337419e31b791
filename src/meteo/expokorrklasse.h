#pragma once
// The exposure correction, module "radiation_correction": from the sun's path over
// the step, the slope and aspect of every cell and (methods 1 and 2) the shading of
// cells by the terrain, the exposure factor of every cell, the ratio of the direct
// clear-sky radiation on the cell to that on a horizontal plane; with methods 2 and 4
// the temperature corrected with it and the relative sunshine duration. It is the
// first module of every step; the evapotranspiration and snow models multiply their
// radiation by the factor grid. The arithmetic is in exposure.h.

#include <string>
#include <string_view>

#include "framework/SubmodelSettings.h"
#include "framework/memory_handling.h"
#include "framework/teilmodellklasse.h"
#include "meteo/exposure.h"

class expokorrklasse : public teilmodellklasse {
 public:
  // Methods of the section: 1 factor with terrain shading, 2 as 1 with the corrected
  // temperature, 3 factor without shading, 4 as 3 with the corrected temperature. Any
  // other value read becomes 2.
  enum Method { kShading = 1, kShadingTemperature = 2, kPlain = 3, kPlainTemperature = 4 };

  // Reads "[radiation_correction]", looks up the input grids and registers the output
  // grids. The status is 0 or the code of the failure, which is thrown as well: 28,
  // 17 (a missing or unreadable line, N or W below 1), 63, 11, 33 (elevation model,
  // slope or aspect missing), 12 (no free grid record), 1 (memory), 103 (other).
  expokorrklasse(int& status, const SubmodelSettings& settings);
  ~expokorrklasse() override = default;
  expokorrklasse(const expokorrklasse&) = delete;
  expokorrklasse& operator=(const expokorrklasse&) = delete;

  // Once per step, as the first module: copies the temperature into
  // "temperature_night" (steps above 720 minutes, also when the module is off); then
  // every N-th step computes the factor over W sub-steps and holds it in between;
  // corrects the temperature with the factor and writes the grid outputs every step.
  void TimeStep(int hour, int day, int month, int year) override;
  // The factor grid when the flow control is exactly 1, else null.
  virtual FloatGrid* GetCorrectionFactorGrid() const;
  // Frees the grids the module registered and releases their records.
  void ClearMemory() override;

  int GetMethod() const { return method_; }

 private:
  void Construct();
  void ReadSection();
  // "kein freies Grid mehr<what>, gridmaxanzahl hoeher als <index> setzen!", code 12.
  [[noreturn]] void NoFreeRecord(std::string_view what, int index);
  // 0 on the cells whose zone value is not nodata, nodata on the others.
  FloatGrid& CreateOutputGrid(int index, const std::string& fileName, const std::string& label, int writeCode);
  void RegisterOutputGrids();
  void RegisterNightTemperature();
  // The grid of the first record with exactly that label among the labelled records
  // from 1 on; null without one.
  const FloatGrid* FindLabelled(std::string_view label) const;

  // The factor of every basin cell over the W sub-steps of the step.
  void ComputeFactor(int hour, int day, int month);
  void AddSubStep(const exposure::SubStepSun& sun);
  void ClearShadow();
  // corr_temperature from the temperature of the step and the factor held.
  void CorrectTemperature();
  void CopyNightTemperature();
  void WriteOutputs();

  // The section.
  int method_ = kShadingTemperature;
  std::string tkorrFileName_;  // corrected temperature
  int tkorrWriteCode_ = 0;
  float spreizfaktor_ = 0;  // K per unit of ln(factor) and relative sunshine
  std::string exkorrFileName_;  // exposure factor
  int exkorrWriteCode_ = 0;
  std::string shapeFileName_;  // shadow
  int shapeWriteCode_ = 0;
  int N_ = 1;  // the factor is computed every N-th step
  int W_ = 1;  // sub-steps of a computation

  // Input grids, owned by the grid table.
  const FloatGrid* elevation_ = nullptr;  // m
  const FloatGrid* aspect_ = nullptr;     // degrees clockwise from north
  const FloatGrid* slope_ = nullptr;      // degrees
  const FloatGrid* sunshine_ = nullptr;   // relative sunshine duration, optional
  const FloatGrid* temperature_ = nullptr;  // degrees C, optional

  // Output grids, owned by the grid table, and their records (0 = none).
  FloatGrid* factor_ = nullptr;           // "radiation_correction"
  FloatGrid* shadow_ = nullptr;           // "Shadow": 1 shaded, 0 lit
  FloatGrid* corrTemperature_ = nullptr;  // "corr_temperature", degrees C
  FloatGrid* nightTemperature_ = nullptr;  // "temperature_night", degrees C
  int factorIndex_ = 0;
  int shadowIndex_ = 0;
  int corrTemperatureIndex_ = 0;
  int nightTemperatureIndex_ = 0;

  float maxElevation_ = -1e10f;  // of the basin cells, m
  int stepCounter_ = 0;          // steps since the last computation
  bool sunUp_ = false;           // the normalising sum of the last computation was above 0
  bool shadowClear_ = false;     // the basin cells' shadow is 0 since the last clearing
  Matrix<exposure::CellAngles> cellAngles_;  // of the basin cells, from slope and aspect
  exposure::Walk walk_;                      // of the current sub-step's shading
};
