// The infiltration model in front of the soil model: "[infiltration_model]", its
// grids and statistics, the step, the flush and the clean-up.

#include "waterbalance/infiltrationsmodellklasse.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/gridinfo.h"
#include "setup/multilayer_landuse_entry.h"
#include "setup/soil_table_entry.h"
#include "waterbalance/infiltration.h"

namespace {

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

// Rounds to the nearest integer by taking the floor after adding 0.5, which also holds for
// negative values: 2.7 gives 3 and -9999 gives -9999, where a plain cast of 2.7 would give 2.
int CodeOf(float value) { return static_cast<int>(std::floor(value + 0.5f)); }

}  // namespace

// The try block also covers the base class constructor, so an exception from either stage is
// turned into a status code and leaves as a ModelError. In the handler the members are already
// destroyed; only the parameters may still be used.
infiltrationsmodellklasse::infiltrationsmodellklasse(int& status, const SubmodelSettings& settings) try
    : bodenmodellklasse(status, settings) {
  status = 0;
  SetInitialized(0);
  // Without zone tables the soil model is off and has read nothing.
  if (!Grids()) return;
  Messages() << "initialisieren " << name_ << "\n";
  ReadSection();
} catch (...) {
  status = SetupErrorCode(std::current_exception());
  throw ModelError(status);
}

infiltrationsmodellklasse::~infiltrationsmodellklasse() = default;

// With the switch at 0 nothing but the switch is taken from the section. With the soil model off
// and a switch other than 0 and 1, the parameters are read but no grids are created.
void infiltrationsmodellklasse::ReadSection() {
  std::ostream& messages = Messages();
  if (!OpenControlFile()) Fail(messages, "Fehler beim Oeffnen " + ControlFileName() + "\n", 28);
  FindSection("[" + name_ + "]", true);
  ReadParameter(switch_, "ignoranzparameter fuer Infiltrationsmodell, dem Vorfahr vom ");
  if (GetFlowControl() == 0 && switch_ == 1)
    Fail(messages,
         "------------ Fehler in der Steuerdatei! ----------------\n"
         "Das Infiltrationsmodell kann nur ausgefuehrt werden, wenn\n"
         "auch das Bodenmodell ausgefuehrt wird. Da hier das Bodenmodell\n"
         "nicht ausgefuehrt werden soll, kann das Modell nicht ordentlich\n"
         "abgearbeitet werden. Ende...\n",
         47);
  if (switch_ != 0) {
    messages << "file " << __FILE__ << ", compiled at " << __DATE__ << ", " << __TIME__ << "\n";
    float interval = 0;
    ReadParameter(interval, "Intervall fuer ");
    ReadParameter(excessFileName_, "Name des Infiltrations-Ueberschuss-Grids fuer ");
    ReadParameter(excessWriteCode_, "Writegrid INFEX in ");
    ReadParameterPair(statisticsFileName_, statisticsCode_, "Name des INFEXstatfiles fuer ");
    ReadParameter(markerFileName_, "Name des Saettigungs-Merker-Grids fuer ");
    ReadParameter(markerWriteCode_, "Writegrid Satt-Merker in ");
    ReadParameter(P_, "Durch Makroporen versickernder Anteil P fuer ");
    // The conductivity, Pgrenz and the recessions of the soil model are per step of
    // its own interval: the infiltration must step with it.
    if (GetFlowControl() != 0 && interval != TimeIntervalMinutes()) {
      std::ostringstream text;
      text << "error in control file, [" << name_ << "]: the time interval " << interval
           << " minutes differs from the time interval " << TimeIntervalMinutes()
           << " minutes of [soil_model]; the infiltration works on the soil model's steps: give both the same\n";
      Fail(messages, text.str(), 17);
    }
    if (GetFlowControl() != 0) RegisterGrids();
  }
  if (!CloseControlFile()) Fail(messages, "Fehler beim schliessen " + ControlFileName() + "\n", 11);
  // FindGrid gives 0 when there is no such grid; glacier_ is then left as it was and PrepareCells
  // tests it before use.
  if (const int record = FindGrid("ice_firn")) glacier_ = (*Grids())[record].data;
  if (switch_ != 0 && GetFlowControl() != 0) PrepareCells();
}

// Keeps the addresses of the soil model's grids, so changes made by either model are seen by the
// other without copying. Element 0 of rootDepth_ stays null because the layers count from 1.
void infiltrationsmodellklasse::RegisterGrids() {
  fillable_ = &RequireGrid("fillable_porosity");
  conductivity_ = &RequireGrid("hydraulic_conductivity");
  SD_ = &RequireGrid("saturation_deficite");
  SUZ_ = &RequireGrid("unsaturated_zone_storage");
  SB_ = &RequireGrid("soil_storage");
  nFK_ = &RequireGrid("available_soil_moisture");
  const auto* multilayer = Tables().multilayer;
  const int layers = setuptables::VegetationLayerCount(multilayer);
  rootDepth_.assign(At(layers) + 1, nullptr);
  for (int L = 1; L <= layers; ++L) rootDepth_[At(L)] = &RequireGrid("root_depth" + std::to_string(L));

  const FloatGrid& zone = *SoilZoneGrid();
  const float nodata = Nodata();
  // The record number goes straight into the member passed as index, which the step later uses for
  // output and ClearMemory for freeing. Every cell is overwritten after creation: 0 inside the
  // zones, nodata outside. A marker of 0 makes the first step start with an unsaturated surface.
  const auto create = [&](int& index, const std::string& file, const char* label, int writeCode) -> FloatGrid& {
    index = Grids()->FindFree();
    if (index >= GridTable::kNoFreeRecord) {
      std::ostringstream text;
      text << "kein freies Grid mehr, gridmaxanzahl hoeher als " << GridTable::kNoFreeRecord << " setzen!\n";
      Fail(Messages(), text.str(), 12);
    }
    FloatGrid& grid = CreateGrid(index, file, label, writeCode);
    for (int r = 1; r <= Rows(); ++r)
      for (int c = 1; c <= Columns(); ++c) grid[r][c] = zone[r][c] == nodata ? nodata : 0.0f;
    return grid;
  };
  excess_ = &create(excessIndex_, excessFileName_, "infiltration_excess", excessWriteCode_);
  marker_ = &create(markerIndex_, markerFileName_, "infiltration_saturation", markerWriteCode_);
  SetInfiltrationExcess(excess_);

  int status = 0;
  const std::vector<int>& list = OutputList();
  // Takes the first element of the output list as well as the list itself, so the list must not be
  // empty.
  statistics_ =
      std::make_unique<zonalstatistic>(statisticsCode_, Messages(), status, RelCellArea(), Rows(), Columns(),
                                       *Zones().records, Zones().count, 5, statisticsFileName_, list[0], list);
  if (status != 0) throw ModelError(status);
  statistics_->WriteHeader("Infiltrationueberschuss in mm je Zone  ", name_, Registry(), RegistryHighest());
}

// Stores one record per basin cell, including cells outside the zones, in the row and column order
// in which Infiltrate walks the basin. Leaving out a cell here would shift the soil data of all
// later cells.
void infiltrationsmodellklasse::PrepareCells() {
  const float nodata = Nodata();
  const int intNodata = static_cast<int>(nodata);
  const FloatGrid& zone = *SoilZoneGrid();
  const FloatGrid& soilTypes = RequireGrid("soil_types");
  const std::vector<soil_table_entry>* soilTable = Tables().soil;
  const std::vector<int>& rank = *Zones().rank;
  const FloatGrid* lakes = LakeCodes();
  cells_.clear();
  for (const BasinRow row : Basin())
    for (int c = row.first; c <= row.last; ++c) {
      CellInfo info;
      const float v = zone[row.row][c];
      if (v != nodata) {
        info.zone = rank[At(CodeOf(v))];
        const bool glacier = glacier_ && static_cast<int>((*glacier_)[row.row][c]) != intNodata;
        // Only a lake code above 0 takes the cell out of the soil; nodata, 0 and negative codes
        // leave it a soil cell.
        const int lake = lakes ? static_cast<int>((*lakes)[row.row][c]) : intNodata;
        // Lake and glacier cells have no soil: the soil step sets their excess to 0.
        info.soil = !glacier && !(lake != intNodata && lake > 0);
        // A position below 1 or past the end of the table leaves drainable and suction at their
        // initial values.
        const int position = static_cast<int>(soilTypes[row.row][c]);
        if (soilTable && position >= 1 && At(position) < soilTable->size()) {
          const soil_table_entry& e = (*soilTable)[At(position)];
          info.drainable = (e.mSB - e.FCap) / 100;
          info.suction = e.suction;
        }
      }
      cells_.push_back(info);
    }
}

// Infiltration has to come first: it lowers the input water in place and fills the excess grid
// before the soil step runs.
void infiltrationsmodellklasse::TimeStep(int hour, int day, int month, int year) {
  if (switch_ == 1 && GetFlowControl() != 0) Infiltrate(hour, day, month, year);
  bodenmodellklasse::TimeStep(hour, day, month, year);
}

void infiltrationsmodellklasse::Infiltrate(int hour, int day, int month, int year) {
  SetCurrentDate(ModelDate{hour, day, month, year});
  PrintProgressLine(name_, hour, day, month, year);
  statistics_->NewStep();
  const int layers = static_cast<int>(rootDepth_.size()) - 1;
  std::size_t i = 0;
  for (const BasinRow row : Basin()) {
    const int r = row.row;
    float* input = (*InputWater())[r];
    float* excess = (*excess_)[r];
    float* marker = (*marker_)[r];
    float* fillable = (*fillable_)[r];
    const float* k = (*conductivity_)[r];
    const float* SD = (*SD_)[r];
    const float* SUZ = (*SUZ_)[r];
    const float* SB = (*SB_)[r];
    const float* nFK = (*nFK_)[r];
    for (int c = row.first; c <= row.last; ++c) {
      // The counter advances before any cell is skipped, which keeps it in step with the columns.
      const CellInfo& info = cells_[i++];
      if (info.zone == 0) continue;
      if (!info.soil) {
        excess[c] = 0;
        marker[c] = 0;
      } else {
        // The deepest root of all layers counts. If none is above 0, FillablePorosity leaves out
        // the root zone term and so avoids dividing by 0.
        float rootDepth = (*rootDepth_[1])[r][c];
        for (int L = 2; L <= layers; ++L) rootDepth = std::max(rootDepth, (*rootDepth_[At(L)])[r][c]);
        const float f = infiltration::FillablePorosity(info.drainable, SUZ[c], SD[c], SB[c], nFK[c], rootDepth);
        fillable[c] = f;
        // The marker passed in is still that of the last step and is overwritten only afterwards.
        // Example: i = 20, k = 5, f = 0.2, suction 25, marker 1 and P = 0.1 give F = 2.5 + sqrt(50
        // + 6.25) = 10, hence an excess of 9 and an input of 11. The two always add up to the
        // original input, apart from rounding.
        const infiltration::Split s = infiltration::GreenAmpt(input[c], k[c], f, info.suction, marker[c], P_);
        excess[c] = s.excess;
        input[c] = s.input;
        marker[c] = s.saturated;
      }
      // Lake and glacier cells enter the zone statistics too, with an excess of 0.
      statistics_->AddValue(r, c, info.zone, excess[c]);
    }
  }
  // The date goes in here from year to hour, the reverse of the order in the step's own
  // parameters.
  statistics_->EndStep(year, month, day, hour);
  WriteGridOutputs(excessIndex_);
  WriteGridOutputs(markerIndex_);
}

void infiltrationsmodellklasse::FlushStatistics() {
  if (switch_ > 0 && statistics_) statistics_->FlushBuffer();
  bodenmodellklasse::FlushStatistics();
}

// An index of 0 means no grid is held, so a repeated call frees nothing twice. The soil model's
// pointer to the excess grid is cleared as well, since it would otherwise refer to a freed grid.
void infiltrationsmodellklasse::ClearMemory() {
  if (switch_ > 0) {
    if (statistics_) statistics_->ClearMemory();
    statistics_.reset();
    for (int* index : {&markerIndex_, &excessIndex_}) {
      if (*index != 0) FreeGrid(*index);
      *index = 0;
    }
    excess_ = marker_ = nullptr;
    SetInfiltrationExcess(nullptr);
    // Swapping with an empty temporary releases the memory, which clear() alone need not do.
    std::vector<CellInfo>().swap(cells_);
    std::vector<const FloatGrid*>().swap(rootDepth_);
  }
  bodenmodellklasse::ClearMemory();
}
