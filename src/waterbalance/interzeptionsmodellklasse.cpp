// Set-up of the interception model: "[interception_model]", the inputs, the grids and
// statistics of every layer, the substances, the flush and the clean-up.

#include "waterbalance/interzeptionsmodellklasse.h"

#include <exception>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/gridinfo.h"
#include "setup/multilayer_landuse_entry.h"

namespace {

constexpr const char* kModuleName = "interception_model";

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

}  // namespace

// The try block spans the initializer list, so a failure of the base class is caught too. By then
// the members are already destroyed, so the handler touches only the parameter status and the
// exception. The caller gets the code twice, in status and in the ModelError.
interzeptionsmodellklasse::interzeptionsmodellklasse(int& status, const SubmodelSettings& settings) try
    : teilmodellklasse(kModuleName, settings) {
  status = 0;
  Construct(settings);
} catch (...) {
  status = SetupErrorCode(std::current_exception());
  throw ModelError(status);
}

interzeptionsmodellklasse::~interzeptionsmodellklasse() = default;

// The order matters: the layer count decides which names ReadSection checks and how long the
// arrays are, the registry must be set before RegisterOutputs writes the statistics headers, and
// the file names must be read before grids are made from them.
void interzeptionsmodellklasse::Construct(const SubmodelSettings& settings) {
  // Without a grid table, or with the module off, the members keep their defaults and the arrays
  // stay empty; the flush and the clean-up test for this as well.
  if (!Grids() || GetFlowControl() == 0) return;
  Messages() << "file " << __FILE__ << ", compiled at " << __DATE__ << ", " << __TIME__ << "\n";
  registry_ = settings.registry;
  registryHighest_ = settings.registryHighest;
  const auto* multilayer = Tables().multilayer;
  layers_ = setuptables::VegetationLayerCount(multilayer);
  ReadSection();
  LookUpInputs();
  RegisterOutputs();
  // One entry per layer plus entry 0 for the cell's total. TimeStep refills them for each row, so
  // the step itself allocates nothing.
  layerRows_.assign(At(layers_) + 1, LayerRow{});
}

void interzeptionsmodellklasse::ReadSection() {
  ReadParameter(method_, " method for ");
  ReadParameter(throughfall_.gridName, "Name des Abflussgrids fuer ");
  ReadParameter(throughfall_.writeCode, "Writegrid Abfluss fuer ");
  ReadParameterPair(throughfall_.statisticsName, throughfall_.statisticsCode, "Name des Qstatfiles fuer ");
  ReadParameter(EI_.gridName, "Name des EIgrids fuer ");
  ReadParameter(EI_.writeCode, "Writegrid EI fuer ");
  ReadParameterPair(EI_.statisticsName, EI_.statisticsCode, "Name des EIstatfiles fuer ");
  ReadParameter(SI_.gridName, "Name des SIgrids fuer ");
  ReadParameter(SI_.writeCode, "Writegrid SI fuer ");
  ReadParameterPair(SI_.statisticsName, SI_.statisticsCode, "Name des SIstatfiles fuer ");
  ReadParameter(SIdicke_, "SIdicke fuer ");
  ReadParameter(storageSwitch_, "Einleseparameter fuer Speichergrids fuer ");
  SetReadStorageSwitch(storageSwitch_);
  // The layer names are made from the layer-0 names; each needs its ".".
  for (const LayerOutputs* out : {&throughfall_, &EI_, &SI_})
    if (layers_ > 1) {
      // Called only for its check, the result is dropped: a name without an extension ends the
      // set-up here with code 17, before a grid is registered. With a single layer the check is
      // skipped.
      LayerName(out->gridName, 1);
      LayerName(out->statisticsName, 1);
    }
  if (!CloseControlFile()) Fail(Messages(), "Steuerdatei " + ControlFileName() + " laesst sich nicht schliessen\n", 11);
}

std::string interzeptionsmodellklasse::LayerName(const std::string& name, int k) {
  // Layer 0 keeps the name from the control file, so this path needs no extension.
  if (k == 0) return name;
  // The extension is the part from the last "." of the file name (not of a directory).
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t dot = name.rfind('.');
  // A dot in a directory does not count: "out/si.grd" gives "out/si_Layer_2.grd" for layer 2,
  // while "run.1/si" is refused because its last dot lies before the slash.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    std::ostringstream text;
    text << "error in control file, [" << kModuleName << "]: the file name " << name
         << " has no \".\": the names of the vegetation layers are made from it as <name>_Layer_<k>.<extension>\n";
    Fail(Messages(), text.str(), 17);
  }
  return name.substr(0, dot) + "_Layer_" + std::to_string(k) + name.substr(dot);
}

void interzeptionsmodellklasse::LookUpInputs() {
  // Entry 0 of these three stays null: land use, leaf area and cover exist only for the layers
  // 1..n, and the step reads them only for k > 0.
  for (auto* array : {&landuse_, &LAI_, &VCF_}) array->assign(At(layers_) + 1, nullptr);
  for (auto* array : {&ETP_, &EIP_, &ETR_}) array->assign(At(layers_) + 1, nullptr);
  for (int k = 1; k <= layers_; ++k) {
    const std::string n = std::to_string(k);
    landuse_[At(k)] = &RequireGrid("landuse" + n);
    LAI_[At(k)] = &RequireGrid("leaf_area_index" + n);
    VCF_[At(k)] = &RequireGrid("vegetation_coverage_degree" + n);
  }
  // These start at 0 because layer 0 carries the cell's total demand, which the step lowers along
  // with that of the single layers.
  for (int k = 0; k <= layers_; ++k) {
    const std::string n = std::to_string(k);
    ETP_[At(k)] = &RequireGrid("pot_transpiration" + n);
    EIP_[At(k)] = &RequireGrid("potential_InterceptionEvap" + n);
    ETR_[At(k)] = &RequireGrid("real_transpiration" + n);
  }
  input_ = (*Grids())[GetGridOneOf3("snowcover_outflow", "precipitation", "ungueltiger_Name")].data;
  // If the record chosen above carries no data, the precipitation grid becomes mandatory.
  if (!input_) input_ = &RequireGrid("precipitation");
  elevation_ = &RequireGrid("[elevation_model]");
}

int interzeptionsmodellklasse::FreeRecord() {
  const int index = Grids()->FindFree();
  // An index at or above the limit means that the table is full, which ends the set-up with code
  // 12.
  if (index >= GridTable::kNoFreeRecord) {
    std::ostringstream text;
    text << "kein freies Grid mehr, gridmaxanzahl hoeher als " << GridTable::kNoFreeRecord << " setzen!\n";
    Fail(Messages(), text.str(), 12);
  }
  return index;
}

std::unique_ptr<zonalstatistic> interzeptionsmodellklasse::NewStatistics(const LayerOutputs& out, int k,
                                                                         const std::string& title) {
  int status = 0;
  const std::vector<int>& list = OutputList();
  auto statistics = std::make_unique<zonalstatistic>(out.statisticsCode, Messages(), status, RelCellArea(), Rows(),
                                                     Columns(), *Zones().records, Zones().count, 5,
                                                     LayerName(out.statisticsName, k), list[0], list);
  // The constructor reports its failure through status; throwing here also releases the object
  // just made, since the unique_ptr still owns it.
  if (status != 0) throw ModelError(status);
  statistics->WriteHeader(title + std::to_string(k) + "_", ModuleName(), registry_, registryHighest_);
  return statistics;
}

void interzeptionsmodellklasse::RegisterOutputs() {
  // All arrays get their full length first, because the loop below assigns by layer number. A
  // record index of 0 means that nothing is registered, which ClearMemory relies on.
  for (LayerOutputs* out : {&throughfall_, &EI_, &SI_}) {
    out->grid.assign(At(layers_) + 1, nullptr);
    out->index.assign(At(layers_) + 1, 0);
    out->statistics.resize(At(layers_) + 1);
  }
  const FloatGrid& zone = *ZoneGrid();
  const float nodata = Nodata();
  const auto create = [&](LayerOutputs& out, int k, const std::string& label) {
    const int index = FreeRecord();
    out.index[At(k)] = index;
    FloatGrid& grid = CreateGrid(index, LayerName(out.gridName, k), label, out.writeCode);
    // Cells outside the basin get nodata, the others start at 0, so a cold start begins with empty
    // stores. The step rewrites nodata for evaporation and throughfall but not for the store,
    // whose mask comes from here.
    for (int r = 1; r <= Rows(); ++r)
      for (int c = 1; c <= Columns(); ++c) grid[r][c] = zone[r][c] == nodata ? nodata : 0.0f;
    out.grid[At(k)] = &grid;
  };
  for (int k = 0; k <= layers_; ++k) {
    const std::string n = std::to_string(k);
    // Only the value 1 reads the stores from files; any other value starts them at zero.
    // Evaporation and throughfall are always created fresh, as they carry nothing over from an
    // earlier step.
    if (storageSwitch_ == 1) {
      // A warm start: the store of the layer from its file.
      const int index = FreeRecord();
      SI_.index[At(k)] = index;
      RegisterGrid(index, LayerName(SI_.gridName, k), nullptr, nullptr, 1, "interception_storage" + n, SI_.writeCode);
      SI_.grid[At(k)] = &ReadRecordGrid(index, 1);
    } else {
      create(SI_, k, "interception_storage" + n);
    }
    create(EI_, k, "interception_evaporation" + n);
    create(throughfall_, k, "throughfall" + n);
    EI_.statistics[At(k)] = NewStatistics(EI_, k, "interception_evaporation_in_mm_layer_");
    SI_.statistics[At(k)] = NewStatistics(SI_, k, "interception_storage_in_mm_layer_");
    throughfall_.statistics[At(k)] = NewStatistics(throughfall_, k, "throughfall_in_mm_layer_");
  }
  // Record 0 means not found. The pointer then stays null and the step treats every basin cell as
  // free of ice.
  if (const int record = FindGrid("ice_firn")) glacier_ = (*Grids())[record].data;
}

void interzeptionsmodellklasse::InitTracers(int& status, int count, const std::vector<tracer_info>* table,
                                            StatRegistry* registry, int registryHighest) {
  // With the module off the lambda returns before the base class is called. A status from the base
  // class is thrown to leave the lambda, and what GuardSetup returns becomes the caller's status.
  status = GuardSetup([&] {
    if (GetFlowControl() == 0) return;
    int inner = 0;
    teilmodellklasse::InitTracers(inner, count, table, registry, registryHighest);
    if (inner != 0) throw ModelError(inner);
    // The substance inputs of the water would be linked here; a run carries none.
  });
}

void interzeptionsmodellklasse::FreeTracers() {
  // Mirrors InitTracers: the base class is asked to free only where it was asked to set up.
  if (GetFlowControl() != 0) teilmodellklasse::FreeTracers();
}

void interzeptionsmodellklasse::FlushStatistics() {
  if (GetFlowControl() == 0) return;
  // Length and pointer are both tested, so a call after ClearMemory, which leaves null pointers
  // behind, does nothing. Buffered values must therefore be flushed before the clean-up.
  for (int k = 0; k <= layers_; ++k)
    for (LayerOutputs* out : {&EI_, &SI_, &throughfall_})
      if (At(k) < out->statistics.size() && out->statistics[At(k)]) out->statistics[At(k)]->FlushBuffer();
}

void interzeptionsmodellklasse::ClearMemory() {
  // Pointers and indices are reset as they are freed, so a second call finds nothing left to
  // release here.
  if (GetFlowControl() != 0 && Grids()) {
    for (LayerOutputs* out : {&throughfall_, &EI_, &SI_})
      for (std::unique_ptr<zonalstatistic>& statistics : out->statistics) {
        if (statistics) statistics->ClearMemory();
        statistics.reset();
      }
    // The three outputs share one length, so that of EI_ serves for all; it is 0 if the set-up
    // never reached RegisterOutputs.
    for (std::size_t k = 0; k < EI_.index.size(); ++k)
      for (LayerOutputs* out : {&EI_, &SI_, &throughfall_}) {
        if (out->index[k] != 0) FreeGrid(out->index[k]);
        out->index[k] = 0;
        out->grid[k] = nullptr;
      }
    // Swapping with an empty temporary gives the memory back, which clear() would not. Only the
    // pointer arrays go; the grids they point to belong to the grid table or other modules.
    for (auto* array : {&landuse_, &LAI_, &VCF_}) std::vector<const FloatGrid*>().swap(*array);
    for (auto* array : {&ETP_, &EIP_, &ETR_}) std::vector<FloatGrid*>().swap(*array);
    std::vector<LayerRow>().swap(layerRows_);
  }
  // Runs in every case, also with the module off, and comes after the module's own records are
  // released.
  teilmodellklasse::ClearMemory();
}
