#pragma once
// The interception model, module "interception_model". Per cell and vegetation layer,
// from the top down, the canopy catches the share of the water reaching it that its
// cover gives, its store holds up to a capacity proportional to the leaf area index,
// the rest falls through to the layer below, and the store evaporates to meet the
// layer's demand, taken from the potential rates of the evapotranspiration module
// (which it lowers). The throughfall of layer 0 ("throughfall0") is the water that
// reaches the ground: the input water of the soil model. Glacier cells pass all water
// through.
//
// Set-up: interzeptionsmodellklasse.cpp. Step: interzeptionsmodellklasse_step.cpp.
// Arithmetic: interception.h.

#include <memory>
#include <string>
#include <vector>

#include "framework/StatRegistry.h"
#include "framework/SubmodelSettings.h"
#include "framework/memory_handling.h"
#include "framework/teilmodellklasse.h"
#include "framework/zonalstatistic.h"

class interzeptionsmodellklasse : public teilmodellklasse {
 public:
  // Reads "[interception_model]", looks up the inputs, registers the grids and
  // statistics of every layer. The status is 0 or the code of the failure, which is
  // thrown as well: 17, 11, 33, 12, the grid reader's codes, 28, 63, 103.
  interzeptionsmodellklasse(int& status, const SubmodelSettings& settings);
  ~interzeptionsmodellklasse() override;
  interzeptionsmodellklasse(const interzeptionsmodellklasse&) = delete;
  interzeptionsmodellklasse& operator=(const interzeptionsmodellklasse&) = delete;

  void InitTracers(int& status, int count, const std::vector<tracer_info>* table, StatRegistry* registry,
                   int registryHighest) override;
  void FreeTracers() override;
  void TimeStep(int hour, int day, int month, int year) override;
  void FlushStatistics() override;
  // Frees the grids and statistics; writes nothing.
  void ClearMemory() override;

  int GetMethod() const { return method_; }
  int LayerCount() const { return layers_; }
  float SIdicke() const { return SIdicke_; }
  // Line 14 of the section: 1 reads the start stores from the SI grid files.
  int StorageSwitch() const { return storageSwitch_; }

 private:
  // One output of every layer 0..n: its grids, records and statistics.
  struct LayerOutputs {
    std::string gridName;  // of layer 0
    int writeCode = 0;
    std::string statisticsName;  // of layer 0
    int statisticsCode = 0;
    std::vector<FloatGrid*> grid;
    std::vector<int> index;
    std::vector<std::unique_ptr<zonalstatistic>> statistics;
  };

  void Construct(const SubmodelSettings& settings);
  void ReadSection();
  void LookUpInputs();
  void RegisterOutputs();
  int FreeRecord();
  std::unique_ptr<zonalstatistic> NewStatistics(const LayerOutputs& out, int k, const std::string& title);
  // The name of layer k from the layer-0 name: "<stem>_Layer_<k><extension>".
  std::string LayerName(const std::string& name, int k);
  void WriteStepOutputs();

  // The section.
  int method_ = 1;
  float SIdicke_ = 0;  // water film per unit leaf area, mm
  int storageSwitch_ = 0;
  int layers_ = 1;
  StatRegistry* registry_ = nullptr;
  int registryHighest_ = 0;

  // Inputs, owned by the grid table or other modules.
  const FloatGrid* input_ = nullptr;  // "snowcover_outflow", else "precipitation"
  const FloatGrid* elevation_ = nullptr;
  const FloatGrid* glacier_ = nullptr;  // "ice_firn", optional
  // Layer arrays [1..n] of the land-use parameters.
  std::vector<const FloatGrid*> landuse_, LAI_, VCF_;
  // Layer arrays [0..n] of the evapotranspiration module's grids.
  std::vector<FloatGrid*> ETP_, EIP_, ETR_;

  // Own grids and statistics [0..n].
  LayerOutputs throughfall_, EI_, SI_;

  // The rows of the layer grids in the step's current row.
  struct LayerRow {
    const float* landuse = nullptr;
    const float* LAI = nullptr;
    const float* VCF = nullptr;
    float* ETP = nullptr;
    const float* EIP = nullptr;
    float* EI = nullptr;
    float* SI = nullptr;
    float* throughfall = nullptr;
  };
  std::vector<LayerRow> layerRows_;
};
