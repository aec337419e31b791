#pragma once
// The application's soil object, module "infiltration_model": the soil model with an
// infiltration model in front of it. Each step (switch 1) it splits the input water of
// every soil cell into what infiltrates and an infiltration excess
// ("infiltration_excess", which the soil step adds to the direct flow), by a Green-Ampt
// approach with the time at which the surface saturates and a macropore share of the
// excess that still enters the soil; it keeps "fillable_porosity" up to date and
// marks the cells whose surface was saturated ("infiltration_saturation"). Then the
// soil step runs. Arithmetic: infiltration.h.

#include <memory>
#include <string>
#include <vector>

#include "framework/SubmodelSettings.h"
#include "framework/zonalstatistic.h"
#include "waterbalance/bodenmodellklasse.h"

class infiltrationsmodellklasse : public bodenmodellklasse {
 public:
  // Sets the soil model up, then reads "[infiltration_model]". The status is 0 or the
  // code of the failure, which is thrown as well: the soil model's codes, 28, 17 (the
  // section or a value missing, a time interval other than the soil model's), 47
  // (switch 1 without the soil model), 12, 33, 11, a statistics status.
  infiltrationsmodellklasse(int& status, const SubmodelSettings& settings);
  ~infiltrationsmodellklasse() override;

  // The infiltration (switch 1), then the soil step.
  void TimeStep(int hour, int day, int month, int year) override;
  void FlushStatistics() override;
  void ClearMemory() override;

  int InfiltrationSwitch() const { return switch_; }
  const std::string& InfiltrationName() const { return name_; }
  float MacroporeShare() const { return P_; }

 private:
  void ReadSection();
  void RegisterGrids();
  void PrepareCells();
  void Infiltrate(int hour, int day, int month, int year);

  std::string name_ = "infiltration_model";
  int switch_ = 0;  // 0 off, 1 on; other values set the model up without computing it
  float P_ = 0;     // share of the excess that enters the soil through macropores
  std::string excessFileName_, markerFileName_, statisticsFileName_;
  int excessWriteCode_ = 0, markerWriteCode_ = 0, statisticsCode_ = 0;
  int excessIndex_ = 0, markerIndex_ = 0;
  std::unique_ptr<zonalstatistic> statistics_;  // INFEX per subbasin of the soil model's list

  // Grids, owned by the grid table.
  FloatGrid* excess_ = nullptr;              // "infiltration_excess", mm per step
  FloatGrid* marker_ = nullptr;              // "infiltration_saturation"
  FloatGrid* fillable_ = nullptr;            // "fillable_porosity"
  const FloatGrid* conductivity_ = nullptr;  // "hydraulic_conductivity", mm per step
  const FloatGrid* SD_ = nullptr;
  const FloatGrid* SUZ_ = nullptr;
  const FloatGrid* SB_ = nullptr;
  const FloatGrid* nFK_ = nullptr;
  std::vector<const FloatGrid*> rootDepth_;  // [1..L]
  const FloatGrid* glacier_ = nullptr;       // "ice_firn", optional

  // Per cell of the row extents, in walk order: the subbasin index (0 outside the
  // soil subbasins), whether it has a soil (not lake, not glacier), the drainable
  // porosity (mSB - FCap) / 100 and the suction of its soil type.
  struct CellInfo {
    int zone = 0;
    bool soil = false;
    float drainable = 0;
    float suction = 0;
  };
  std::vector<CellInfo> cells_;
};
