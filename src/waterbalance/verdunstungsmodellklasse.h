#pragma once
// Evapotranspiration, module "evapotranspiration". Per cell and step the potential
// rates: transpiration and interception evaporation of every vegetation layer and the
// evaporation of the soil below the lowest layer, by Penman-Monteith (method 1, any
// number of layers and any step), HAMON (2), WENDLING (3) or HAUDE (4) (one layer,
// daily or longer steps). Before the method every step prepares the radiation: the
// clear-sky radiation of the daylight part of the step, the relative sunshine
// duration, the radiation corrected with the exposure factor, the net shortwave
// radiation. The real rates, which withdraw from the snow cover and the soil, come
// later in the step.
//
// Set-up: verdunstungsmodellklasse.cpp (the section, the inputs, the grids and
// statistics, "[lake_model]"). Step: verdunstungsmodellklasse_step.cpp, the real rates
// verdunstungsmodellklasse_real.cpp. Arithmetic: evapotranspiration.h,
// real_evapotranspiration.h.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/StatRegistry.h"
#include "framework/SubmodelSettings.h"
#include "framework/memory_handling.h"
#include "framework/teilmodellklasse.h"
#include "framework/zonalstatistic.h"
#include "waterbalance/evapotranspiration.h"

class verdunstungsmodellklasse : public teilmodellklasse {
 public:
  enum Method { kPenmanMonteith = 1, kHamon = 2, kWendling = 3, kHaude = 4 };

  // Reads "[evapotranspiration]", looks up the inputs, registers the grids and
  // statistics. The status is 0 or the code of the failure, which is thrown as well:
  // 44 (method outside 1..4, or 2..4 with layers or steps below a day), 45 (monthly
  // values), 10 (radiation and sunshine coefficients, day share), 46 (no radiation or
  // humidity), 33, 12, 17, 11, 28, 63, 103.
  verdunstungsmodellklasse(int& status, const SubmodelSettings& settings);
  ~verdunstungsmodellklasse() override;
  verdunstungsmodellklasse(const verdunstungsmodellklasse&) = delete;
  verdunstungsmodellklasse& operator=(const verdunstungsmodellklasse&) = delete;

  // Hand-overs of the application, each ignored when the module is off.
  // "soil_storage" and "available_soil_moisture" (33 when missing).
  virtual void LinkSoilStorageGrids();
  // The exposure factor grid (null unless the exposure correction hands it out).
  virtual void SetRadiationCorrectionGrid(const FloatGrid* grid);
  // The snow model's solid storage (null while it is off).
  virtual void SetSnowStorageGrid(FloatGrid* grid);
  // "[lake_model]": the open-water values and the lake and pond grids; 28, 17, 211, 11.
  virtual void ReadLakeModelSection(const std::string& section);

  // The potential rates of the step, after the exposure correction.
  virtual void ComputePotentialEvapotranspiration(int hour, int day, int month, int year);
  // After the snow model: the transpiration demand of every layer and the soil
  // evaporation demand met from the solid snow storage first.
  virtual void ComputeSnowEvaporation(int hour, int day, int month, int year);
  // After the soil model: transpiration and soil evaporation taken from the root zone
  // (or an open-water cell's pond), and the cell total of real evapotranspiration
  // with the snow and interception evaporation.
  virtual void ComputeRealEvapotranspiration(int hour, int day, int month, int year);
  void FlushStatistics() override;
  // Writes the statistics lines still buffered and frees the grids and statistics.
  void ClearMemory() override;

  int GetMethod() const { return method_; }
  int LayerCount() const { return layers_; }
  float Threshold() const { return radiation_.e0; }
  const evapotranspiration::RadiationCoefficients& Coefficients() const { return radiation_; }
  // The mean relative sunshine duration that zone index z carries into the night.
  double ZoneSunshineMean(int z) const { return zoneSunshine_.at(static_cast<std::size_t>(z)).mean; }

 private:
  // The grids of one layer array (ETP, ETR, EIP) for layers 0..n.
  struct LayerOutputs {
    std::vector<FloatGrid*> grid;
    std::vector<int> index;
    std::vector<std::unique_ptr<zonalstatistic>> statistics;
  };
  // The sunshine of a zone's daylight steps, carried into the night.
  struct ZoneSunshine {
    double count = 2;
    double sum = 1;  // weighted
    double mean = 0.5;
    double state = 0;  // 1 while daylight steps are summed
    double weight = 2;
  };

  void Construct(const SubmodelSettings& settings);
  void ReadSection();
  void CheckSection(int line31Count);
  void LookUpInputs();
  void RegisterOutputs();
  FloatGrid& NewGrid(int& index, const std::string& fileName, const std::string& label, int writeCode, bool allNodata);
  std::unique_ptr<zonalstatistic> NewStatistics(int code, const std::string& fileName, const std::string& title,
                                                const std::string& moduleName, int precision);
  [[noreturn]] void NoFreeRecord();
  // The name of layer k from the layer-0 name: "<stem>_Layer_<k><extension>".
  std::string LayerName(const std::string& name, int k);

  // The step.
  void PrepareSubSteps(int hour, int day, int month);
  void UpdateZoneSunshine();
  // The cells of one basin row, with the rows of every grid the step reads or writes.
  struct RowGrids;
  RowGrids RowsOf(int r);
  void ComputeRow(const RowGrids& row, int r, int first, int last);
  void PenmanMonteithCell(const RowGrids& row, int c, const evapotranspiration::CellRadiation& radiation, double RSn,
                          bool lakeCell);
  void WriteStepOutputs();

  // The section.
  int method_ = kPenmanMonteith;
  std::array<float, 14> PEC_{};  // HAMON coefficients, [1..12] January..December, 0 and 13 wrapped
  std::array<float, 14> fh_{};   // HAUDE factors
  float fk_ = 1;                 // WENDLING coast factor
  struct Output {
    std::string gridName;
    int writeCode = 0;
    std::string statisticsName;
    int statisticsCode = 0;
  };
  Output etpOut_, etrOut_, evapOut_, evarOut_, snowOut_, eipOut_;
  std::string rgexStatisticsName_;
  int rgexStatisticsCode_ = 0;
  evapotranspiration::RadiationCoefficients radiation_;
  float tauMean_ = 0;  // transmissivity of the atmosphere
  float tauAmplitude_ = 0;
  float heightScale_ = 1;               // m, of the temperature amplitude
  std::array<float, 14> amplitudes_{};  // monthly temperature amplitudes, K
  float s_ = 0.5f;                      // day share of the amplitude
  float oneMinusS_ = 0.5f;
  float dtj_ = 0;  // amplitude of the seasonal change of s

  int layers_ = 1;
  StatRegistry* registry_ = nullptr;
  int registryHighest_ = 0;

  // Inputs, owned by the grid table or other modules.
  const FloatGrid* albedo_ = nullptr;
  const FloatGrid* elevation_ = nullptr;
  const FloatGrid* humidity_ = nullptr;  // relative, 0..1
  const FloatGrid* vapour_ = nullptr;    // hPa
  const FloatGrid* pressure_ = nullptr;  // hPa
  FloatGrid* radiationGrid_ = nullptr;   // global or net radiation, corrected in place
  bool netRadiation_ = false;
  const FloatGrid* sunshine_ = nullptr;
  const FloatGrid* wind_ = nullptr;
  FloatGrid* temperature_ = nullptr;         // raised to the day temperature in long steps
  FloatGrid* nightTemperature_ = nullptr;    // "temperature_night", or the temperature itself
  const FloatGrid* soilMoisture_ = nullptr;  // "available_soil_moisture"
  FloatGrid* soilStorage_ = nullptr;         // "soil_storage", lowered by the real rates
  FloatGrid* snowStorage_ = nullptr;
  const FloatGrid* correction_ = nullptr;  // exposure factor
  const FloatGrid* landuse0_ = nullptr;    // "landuse": positions in the multilayer table (n > 1)
  const FloatGrid* evaporationResistance_ = nullptr;
  const FloatGrid* lakeCodes_ = nullptr;
  FloatGrid* pond_ = nullptr;  // open water evaporates from it
  const FloatGrid* glacier_ = nullptr;  // "ice_firn", optional
  const FloatGrid* interceptionEvaporation_ = nullptr;  // "interception_evaporation0", linked once it exists
  // Layer arrays [1..n] of the land-use parameters.
  std::vector<const FloatGrid*> landuse_, rootDepth_, LAI_, VCF_, rsc_, rsi_, z0_;

  // "[lake_model]".
  int lakeFlowControl_ = 0;
  int lakeInitialization_ = 0;
  float z0OpenWater_ = 0;  // m
  float albedoOpenWater_ = 0;

  // Own grids and statistics.
  LayerOutputs etp_, etr_, eip_;
  FloatGrid* evap_ = nullptr;  // "potential_evaporation"
  FloatGrid* evar_ = nullptr;  // "real_evaporation"
  FloatGrid* snowEvaporation_ = nullptr;
  FloatGrid* rgex_ = nullptr;     // "AspectCorrectedGlobalRadiation"
  FloatGrid* ssdTemp_ = nullptr;  // "SSDTemp": the sunshine of the cell, nodata at night
  int evapIndex_ = 0, evarIndex_ = 0, snowIndex_ = 0, rgexIndex_ = 0, ssdIndex_ = 0;
  std::unique_ptr<zonalstatistic> rgexStatistics_, evarStatistics_, evapStatistics_, snowStatistics_;

  // What the steps carry.
  std::vector<ZoneSunshine> zoneSunshine_;  // [1..zone count]
  std::vector<float> sines_;                // sin h of the clear-sky sub-steps, sized for the longest step

  // The step's values.
  struct StepValues {
    double dayShare = 0, nightShare = 0;
    bool night = false;
    int subSteps = 0;
    float subStepHours = 0;
    float tau = 0;
    double RGmax = 0;  // clear-sky radiation of the step
    double cap = 0;    // highest corrected radiation
    int month = 1;
    int day = 1;
    float amplitude = 0;  // of the temperature, K
    float ds = 0;         // seasonal change of s
    float dayOfYear = 0;
    double PEC = 0;  // HAMON coefficient of the day
    evapotranspiration::StepTerms terms;
  } step_;
  evapotranspiration::StepParts parts_;  // the step's day and night parts
  // The rows of the layer grids [0..n] in the step's current row (inputs from layer 1).
  struct LayerRow {
    const float* landuse = nullptr;
    const float* LAI = nullptr;
    const float* VCF = nullptr;
    const float* rsc = nullptr;
    const float* z0 = nullptr;
    const float* rsi = nullptr;
    float* etp = nullptr;
    float* eip = nullptr;
    float* etr = nullptr;
  };
  std::vector<LayerRow> layerRows_;
  // Per-cell work space of the layers, sized at set-up.
  std::vector<evapotranspiration::LayerCell> layerCells_;
  std::vector<evapotranspiration::LayerTerms> layerTerms_;
  std::vector<evapotranspiration::LayerOutput> layerOutputs_;  // [0..n]
};
