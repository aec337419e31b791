// The land-use, multilayer land-use and soil tables of the set-up, the checks of
// the land-use and soil grids against them, and the grids derived from the soil
// table and the elevation model.

#include <ostream>

#include "framework/ModelError.h"
#include "setup/code_checks.h"
#include "setup/defaultini.h"
#include "setup/soil_parameter_grids.h"
#include "setup/topography.h"

namespace {

// Full-table messages of the derived grids (each operation has its own wording).
constexpr char kSoilMoistureFull[] = "no free grid found in memory (at position 500\n";
constexpr char kDerivedFull[] = "no free grid found in memeory (at position 500)\n";
constexpr char kAspectFull[] = "Kein freies Grid mehr in <gridinfo> gefunden (an Position 500)\n";

}  // namespace

// ---------------------------------------------------------------------------
// Tables

void defaultini::ReadMultilayerLanduse(int formatVariant) {
  // The result is an optional: without a multilayer table it stays empty, and CheckLanduseCodes
  // uses that to pick the plain land-use check.
  multilayerEntries = setuptables::ReadMultilayerLanduse(*this, formatVariant);
  // The current set of table pointers is copied, one member is changed and the whole set is handed
  // back, so pointers published by the other table readers are kept.
  ModelTables tables = Tables();
  tables.multilayer = multilayerEntries ? &*multilayerEntries : nullptr;
  SetTables(tables);
}

void defaultini::ReadLanduseTable(int formatVariant) {
  landuseEntries = setuptables::ReadLanduseTable(*this, formatVariant);
  ModelTables tables = Tables();
  // The published pointer refers to the member, not to a copy, so the entries have to be stored in
  // landuseEntries before anything looks at them through the tables.
  tables.landuse = &landuseEntries;
  SetTables(tables);
}

void defaultini::ReadSoilTable(int variant) {
  soilEntries = setuptables::ReadSoilTable(*this, variant);
  ModelTables tables = Tables();
  tables.soil = &soilEntries;
  SetTables(tables);
}

// ---------------------------------------------------------------------------
// Code checks

namespace {

// Bundles one grid record with the zone grid, row extents and geometry for the code checks. A
// record without a label is passed with an empty one.
codecheck::CheckedGrid CheckedGridOf(gridinfo& record, const FloatGrid* zones, const std::vector<RowExtent>* extents,
                                     const GridGeometry& geometry) {
  return {record.data,    record.fileName, record.label.value_or(""), zones, extents, geometry.nrows,
          geometry.ncols, geometry.nodata};
}

}  // namespace

void defaultini::CheckLanduseCodes(int record) {
  // Record 0 stands for "no such grid", as in the FindGrid results below, so there is nothing to
  // check and the stored grid pointer stays as it was.
  if (record == 0) return;
  gridinfo& info = (*Grids())[record];
  layerLanduseGrids.at(0) = info.data;
  const codecheck::CheckedGrid grid = CheckedGridOf(info, zoneGrid, &rowExtentTable, Geometry());
  // The tables must have been read before this check, because the codes in the grid are compared
  // with the entries held at this moment. With a multilayer table, both tables take part.
  if (multilayerEntries)
    codecheck::CheckMultilayerCodes(Messages(), grid, *multilayerEntries, landuseEntries);
  else
    codecheck::CheckLanduseCodes(Messages(), grid, landuseEntries);
}

void defaultini::CheckSoilCodes(int record) {
  if (record == 0) return;
  gridinfo& info = (*Grids())[record];
  // The pointer is stored before the check runs, so it is set as soon as a record is given.
  soilGrid = info.data;
  codecheck::CheckSoilCodes(Messages(), CheckedGridOf(info, zoneGrid, &rowExtentTable, Geometry()), soilEntries);
}

// ---------------------------------------------------------------------------
// Derived grids

void defaultini::CreateSoilParameterGrids() {
  const int soilRecord = FindGrid("soil_types");
  if (soilRecord == 0) return;
  soilGrid = (*Grids())[soilRecord].data;
  const std::string source = (*Grids())[soilRecord].fileName;
  // One input set serves all three derivations. Its rootDepth is filled in only when the soil
  // moisture grid has to be derived, so "root_depth1" is required in that case alone.
  soilgrids::SoilGridInputs in{soilGrid, zoneGrid, nullptr, Basin(), &soilEntries, Nodata()};

  // Each grid not given is registered, derived and written before the next one.
  if (const int given = FindGrid("available_soil_moisture")) {
    availableSoilMoisture = (*Grids())[given].data;
  } else {
    // The root depth of vegetation layer 1, from the land-use parameter grids.
    in.rootDepth = &RequireGrid("root_depth1");
    const int record = FirstRecordWithoutFileName(GridTable::kLast, kSoilMoistureFull);
    // The file name comes from the soil grid's: "basin/soil.grd" gives "basin/soil.$fk".
    availableSoilMoisture =
        &RegisterDerivedGrid(record, DerivedGridName(source, ".$fk"), "available_soil_moisture", kSoilMoistureFull);
    // Only the output pointer that is not null names the grid wanted from this call; the two calls
    // below select theirs in the same way.
    soilgrids::DeriveSoilParameterGrids(in, availableSoilMoisture, nullptr, nullptr);
    WriteOnce(record);
  }
  if (const int given = FindGrid("hydraulic_conductivity")) {
    hydraulicConductivity = (*Grids())[given].data;
  } else {
    // The free record is looked up again here, after the soil moisture grid has been registered,
    // rather than reserved together with it.
    const int record = FirstRecordWithoutFileName(GridTable::kLast, kDerivedFull);
    hydraulicConductivity =
        &RegisterDerivedGrid(record, DerivedGridName(source, ".$k"), "hydraulic_conductivity", kDerivedFull);
    soilgrids::DeriveSoilParameterGrids(in, nullptr, hydraulicConductivity, nullptr);
    WriteOnce(record);
  }
  if (const int given = FindGrid("fillable_porosity")) {
    fillablePorosity = (*Grids())[given].data;
  } else {
    const int record = FirstRecordWithoutFileName(GridTable::kLast, kDerivedFull);
    fillablePorosity = &RegisterDerivedGrid(record, DerivedGridName(source, ".$na"), "fillable_porosity", kDerivedFull);
    soilgrids::DeriveSoilParameterGrids(in, nullptr, nullptr, fillablePorosity);
    WriteOnce(record);
  }
}

void defaultini::FillFromNeighbours(int row, int column, FloatGrid& grid) {
  topography::FillFromNeighbours(grid, row, column, Rows(), Columns(), Nodata());
}

void defaultini::ComputeTopography() {
  // Slope and aspect are prepared only when the radiation correction is switched on; otherwise
  // slopeAngle and slopeAspect are left untouched.
  if (radiationCorrectionSwitch == 0) return;
  const int demRecord = FindGrid("[elevation_model]");
  if (demRecord == 0) return;
  const FloatGrid& elevation = *(*Grids())[demRecord].data;
  const std::string source = (*Grids())[demRecord].fileName;

  int slopeRecord = FindGrid("slope_angle");
  // This has to be noted now, because slopeRecord is overwritten with the new record's number when
  // the grid is derived.
  const bool slopeGiven = slopeRecord != 0;
  if (slopeGiven) {
    slopeAngle = (*Grids())[slopeRecord].data;
  } else {
    slopeRecord = FirstRecordWithoutFileName(GridTable::kLast, kDerivedFull);
    slopeAngle = &RegisterDerivedGrid(slopeRecord, DerivedGridName(source, ".$sl"), "slope_angle", kDerivedFull);
  }
  int aspectRecord = FindGrid("slope_aspect");
  const bool aspectGiven = aspectRecord != 0;
  if (aspectGiven) {
    slopeAspect = (*Grids())[aspectRecord].data;
  } else {
    aspectRecord = FirstRecordWithoutFileName(GridTable::kLast, kAspectFull);
    slopeAspect = &RegisterDerivedGrid(aspectRecord, DerivedGridName(source, ".$ex"), "slope_aspect", kAspectFull);
  }
  Messages() << "calculating the lokal topography (aspect, slope ...).. \n";

  // A null output marks a grid that was supplied by the user, so its values are not handed over
  // for recalculation.
  topography::ComputeSlopeAndAspect(elevation, Rows(), Columns(), CellSize(), Nodata(),
                                    slopeGiven ? nullptr : slopeAngle, aspectGiven ? nullptr : slopeAspect);
  // Only grids derived here are written, and only after the calculation has filled them.
  if (!aspectGiven) WriteOnce(aspectRecord);
  if (!slopeGiven) WriteOnce(slopeRecord);
}
