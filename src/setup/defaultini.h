#pragma once
// The set-up object ("defaults"): turns the control file into its preprocessed copy,
// reads the global sections, fills the grid table with the zone grid, the elevation
// model, the standard and variable grids and the grids derived from them, ranks zones
// and regions, and hands the global settings to the application. It owns the grids
// it reads or derives and the zone and region tables; modules only borrow them.
//
// The implementation is split by topic: defaultini.cpp (sequence, copy-out,
// clean-up), defaultini_symbols.cpp (preprocessor), defaultini_sections.cpp (global
// sections, standard and variable grids), defaultini_zones.cpp (zone grid, zones,
// glaciers, regions), defaultini_cells.cpp (cell sizes and coordinates) and
// defaultini_tables.cpp (land-use, multilayer and soil tables, their code checks,
// the soil-parameter grids and the topography).

#include <array>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/GeneralParameters.h"
#include "framework/ModelDate.h"
#include "framework/StatRegistry.h"
#include "framework/ZoneRecord.h"
#include "framework/gridinfo.h"
#include "framework/memory_handling.h"
#include "framework/modelobject.h"
#include "setup/ExternalCoupling.h"
#include "setup/landuse_parameter_grids.h"
#include "setup/landuse_table_entry.h"
#include "setup/multilayer_landuse_entry.h"
#include "setup/soil_table_entry.h"
#include "setup/zone_ranking.h"

// Name of the preprocessed copy of a control file: the name up to the last "." of
// its last path component, followed by ".$$$". Both '\' and '/' separate directories.
std::string PreprocessedFileName(const std::string& controlFileName);

// Name of a grid derived from a source grid: the source name up to the "." that
// starts its extension, followed by extension (which begins with ".$"); without such
// a "." the source name followed by extensionWithoutDot. The "." is searched in the
// last path component only ('\' and '/' separate directories).
std::string DerivedGridName(const std::string& source, std::string_view extension,
                            std::string_view extensionWithoutDot);
inline std::string DerivedGridName(const std::string& source, std::string_view extension) {
  return DerivedGridName(source, extension, extension);
}

class defaultini : public modelobject {
 public:
  // Highest zone and region code, and the most zones and regions a model may have.
  static constexpr int kHighestCode = zoneranking::kHighestCode;
  static constexpr int kMaxZones = zoneranking::kMaxZones;
  static constexpr int kMaxRegions = 30;
  static constexpr int kLastState = 23;

  // The global settings handed to the application.
  using GeneralParameters = ::GeneralParameters;

  // Work buffers of the preprocessor while it runs.
  struct SymbolBuffers {
    std::string readBuffer;
    std::string workLine;
    std::string firstWord;
    std::string thirdWord;
  };

  // Status: 0, the code of a failure, or 103 for any other exception.
  defaultini(int& status, std::ostream& messages, const std::string& controlFileName, GridTable* gridTable);
  ~defaultini() override;
  defaultini(const defaultini&) = delete;
  defaultini& operator=(const defaultini&) = delete;

  // Performs the current state of the staged set-up and returns 0; done becomes true
  // after the last state.
  int InitStep(bool& done);
  int State() const { return state; }
  // Hands out the name of the preprocessed copy and the global settings.
  void GetGeneralParameters(std::string& copyName, GeneralParameters& out);
  void ClearMemory() override;

  // Preprocessor.
  virtual void FreeSymbolBuffers(SymbolBuffers& buffers);
  virtual void CompileSymbols(const std::string& controlFileName, std::string& copyName);
  // Rewrites one line: comment cut, "$" words replaced by the values of names
  // [1..count], "//" deleted. Stops with 17 at a "$" word that names no symbol.
  virtual std::string& SubstituteSymbols(std::string& line, int lineNumber, const std::vector<std::string>& names,
                                         const std::vector<std::string>& values, int count);

  // Global sections.
  virtual void ReadGeneralSections(const std::string& copyName);
  virtual void WriteVariableGrids(int hour, int day, int month, int year);
  virtual void ReadRadiationCorrectionSwitch();
  virtual void ReadModelTime();
  virtual void ReadGridSections();
  virtual void ReadVariableGrids();

  // Zones and regions.
  virtual void ReadZoneGrid(int& ncols, int& nrows, float& xllcorner, float& yllcorner, float& cellsize, float& nodata);
  virtual void RankZones(GridTable& table, const FloatGrid* relativeCellArea, int ncols, int nrows, float nodata);
  virtual void CheckGlacierSubbasins();
  virtual void SetupRegressionRegions();
  virtual void CreateRegionWeightGrids();
  virtual void RankRegions(int record);

  // Cell sizes and coordinates.
  virtual void SetupCellSizes();
  virtual void CreateCoordinateGrids();

  // Tables (the readers stop with the codes of their tables).
  virtual void ReadMultilayerLanduse(int formatVariant);
  virtual void ReadLanduseTable(int formatVariant);
  virtual void ReadSoilTable(int variant);

  // Code checks of the grids in the records (0: no grid, nothing is checked); the
  // codes are replaced by table positions.
  virtual void CheckLanduseCodes(int record);
  virtual void CheckSoilCodes(int record);
  // Derived grids, each only when the grid table holds none of its label.
  virtual void CreateSoilParameterGrids();
  virtual void FillFromNeighbours(int row, int column, FloatGrid& grid);
  virtual void ComputeTopography();

  virtual float GetMaxElevation();
  virtual float GetGridMaximum(int record);

  // Land-use grids. One land-use grid per layer from the multilayer table; the
  // parameter, vegetation-period and phenology grids of every layer, filled for the
  // start date (landuse_parameter_grids.cpp).
  virtual void CreateLanduseLayerGrids();
  virtual void CreateLanduseParameterGrids(int layers);
  // Every step after the modules: the day's mean temperature and the steps of the
  // balance vegetation period; at the last step of a day the phenology, the
  // parameter grids of the new day and the root-zone stores of the soil model
  // (whose grids are null while it is off: then the grids keep their values).
  virtual void UpdateLanduseParameters(int hour, int day, int month, int year, int timeInterval, FloatGrid* SBold,
                                       FloatGrid* SSP, FloatGrid* nFKia, FloatGrid* SBia);
  // The same without the soil model's stores, with the soil-moisture stress of the
  // phenology from "MeanThetaInRootZone" when it exists.
  virtual void UpdateLanduseParametersTheta(int hour, int day, int month, int year, int timeInterval);
  const LanduseParameterGrids& LanduseGrids() const { return landuseGrids; }

  // External coupling: "[ExternalCoupling]" is read in state 22; the exchange
  // operations behind it have no caller in a run.
  virtual bool IsExternalCouplingOn() const { return coupling.mode == 1; }
  virtual void ReadExternalCoupling();
  virtual void ReadExternalGrids(int year, int month, int day, int hour);
  virtual const std::string& GetInSemaphoreFileName() const { return coupling.semaphoreFile; }
  virtual const std::string& GetOutSemaphoreFileName() const { return coupling.outSemaphoreFile; }
  virtual const std::string& GetOutSemaphoreContent() const { return coupling.semaphoreContent; }
  virtual long GetCouplingWaitInterval() const { return coupling.waitInterval; }
  virtual char GetCouplingModeLetter() const { return coupling.modeLetter; }
  // Finds the memory grids and statistics that the coupling lists name (code 1004).
  virtual void ResolveCouplingEntities(StatRegistry* registry, int registryCount);
  virtual void AccumulateCouplingOutputs();
  virtual void WriteCouplingOutputs(int day, int month, int year, bool endOfDay, bool endOfMonth, bool endOfYear);
  // A grid to read is the external groundwater table ("GWTableExtern").
  virtual bool IsGWTableExtern() const;
  virtual int GetExternalTimestep() const { return coupling.externalTimestep; }
  const ExternalCouplingSettings& CouplingSettings() const { return coupling; }

 protected:
  // First record without a file name: record 1, else from record 2 on; reaching
  // `limit` stops with code 12 and the message.
  int FirstRecordWithoutFileName(int limit, std::string_view message);
  // Stops with code 12 and the message when record lies past the grid table.
  void CheckRecord(int record, std::string_view message);
  // Registers a derived grid with write code 0 in the record and counts it.
  FloatGrid& RegisterDerivedGrid(int record, const std::string& fileName, const std::string& label,
                                 std::string_view fullTableMessage);
  // Writes a derived grid once through the write-code outputs.
  void WriteOnce(int record);
  // Registers the weight and region grids for the regions found in consecutive
  // records from the first free one; returns the records in the order of writing.
  std::vector<int> RegisterRegionGrids();

  // Plain formatted reads of the global sections: the value, then the rest of the line.
  // Names longer than the model keeps stop the run with code 17.
  void CheckNameLength(const std::string& name, std::size_t limit, std::string_view what);
  // Stops with code 17 when value lies outside low..high or is not finite, naming the
  // section, what the value is and the value.
  void CheckRange(std::string_view section, std::string_view what, double value, double low, double high);
  // Stops with code 17 for a write code of variable grid i that the grid outputs do not know.
  void CheckWriteCode(int grid, const std::string& label, int writeCode);
  template <typename T>
  bool ReadPlain(T& target);
  template <typename T>
  void ReadStrict(T& target, std::string_view what);

  int modelVariant = 0;    // always 1: one-line table formats, irrigation readers unused
  int state = 0;           // the next state of InitStep
  std::string nameBuffer;  // the control-file name, then the name of its copy

  // Global sections.
  int outputIntervalRead = 0;    // hours, first value of "[output_interval]"
  int stationWarningSwitch = 0;  // 0 or 1
  int thirdOutputSwitch = 0;     // 0 or 1
  float minToIntEndRead = 0;     // minutes
  int meteoCount = 0;
  Coordinates coordinates;
  std::vector<std::string> meteoNames = {std::string()};  // [1..meteoCount]

  int inputGridCount = 0;  // grid records filled after records 1 and 2
  int variableGridCount = 0;
  int firstVariableRecord = 0;
  std::vector<int> readCodes;         // [1..variableGridCount], 1 = read from the file
  int radiationCorrectionSwitch = 0;  // non-zero: slope and aspect are derived
  int irrigationSwitch = 0;
  // February of the end year of "[model_time]": the set-up's calendar.
  int endYearFebruary = 28;

  int layerCount = 0;                         // vegetation layers
  std::vector<FloatGrid*> layerLanduseGrids;  // [0..layerCount], grids of land-use table positions

  // Tables; the modelobject table pointers point at them once they are read.
  std::vector<landuse_table_entry> landuseEntries;
  std::optional<std::vector<multilayer_landuse_entry>> multilayerEntries;
  std::vector<soil_table_entry> soilEntries;

  FloatGrid* zoneGrid = nullptr;
  FloatGrid* elevationGrid = nullptr;
  FloatGrid* soilStorageGrid = nullptr;
  // "soil_storage" read from its file (read code 1): the run continues an earlier one.
  bool soilStorageRead = false;
  float maxElevation = 0;  // over the basin cells of the elevation model

  // Zone tables.
  std::vector<ZoneRecord> zoneTable;
  std::vector<int> zoneRankMap;
  std::vector<RowExtent> rowExtentTable;

  // Regions.
  FloatGrid* regionGrid = nullptr;
  int regionRecord = 0;
  double transitionDistance = 0;  // metres
  int regionCount = 0;
  int highestRegionCode = 0;
  std::vector<int> regionRankMap;
  std::vector<region_centroid> regionCentroids;
  FloatGrid* regionWeights1 = nullptr;
  FloatGrid* regionCodes2 = nullptr;
  FloatGrid* regionWeights2 = nullptr;
  FloatGrid* regionCodes3 = nullptr;
  FloatGrid* regionWeights3 = nullptr;

  // Cell sizes and coordinates.
  FloatGrid* cellSizeX = nullptr;
  FloatGrid* cellSizeY = nullptr;
  FloatGrid* relCellAreaGrid = nullptr;
  FloatGrid* coordX = nullptr;
  FloatGrid* coordY = nullptr;

  // Soil and topography grids (checked, derived or given).
  FloatGrid* soilGrid = nullptr;               // soil table positions
  FloatGrid* availableSoilMoisture = nullptr;  // mm
  FloatGrid* hydraulicConductivity = nullptr;
  FloatGrid* fillablePorosity = nullptr;  // fraction
  FloatGrid* slopeAngle = nullptr;        // degrees
  FloatGrid* slopeAspect = nullptr;       // degrees clockwise from north

  LanduseParameterGrids landuseGrids{*this, landuseEntries, inputGridCount};

  ExternalCouplingSettings coupling;

 private:
  void Construct(GridTable* table);
  void Step(int thisState);
  void SelectLanduseLayers();
  // A coupling entry that cannot be read: the message, the module name and a hint; code 10.
  [[noreturn]] void CouplingEntryError(std::string_view what);
  // accumulation := op(accumulation, grid) on the basin cells, nodata elsewhere.
  template <typename Op>
  void CombineOnBasin(FloatGrid& accumulation, const FloatGrid& grid, Op op) const;
};
