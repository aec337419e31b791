#include "main/ModellApplication.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>

#include "framework/ModelError.h"
#include "framework/modelobject.h"
#include "framework/platform.h"
#include "framework/teilmodellklasse.h"
#include "meteo/expokorrklasse.h"
#include "meteo/meteointerpol.h"
#include "meteo/precicorrclass.h"
#include "routing/abflussmodellklasse.h"
#include "setup/defaultini.h"
#include "setup/tracer_ini_class.h"
#include "waterbalance/infiltrationsmodellklasse.h"
#include "waterbalance/interzeptionsmodellklasse.h"
#include "waterbalance/schneemodellklasse.h"
#include "waterbalance/verdunstungsmodellklasse.h"

namespace {

std::atomic<ModellApplication*> g_currentApplication{nullptr};

constexpr char kInterruptText[] = "\nCntr-C pressed! please wait...\n\n";

constexpr char kMenuText[] =
    "\n\nCtrl-C: cancel the model? \n0 = no (continue)\n1 = cancel with next interval (writing all grids and "
    "buffers)\n2 = cancel now without saving buffers!\n3 = flush buffers and go on with simulation\n\nchoose one "
    "of the above options: ";

}  // namespace

void SetCurrentApplication(ModellApplication* application) noexcept { g_currentApplication.store(application); }

extern "C" void OnSigint(int) {
  // Only async-signal-safe work here: ignore further presses until the menu
  // reinstalls the handler, flag the interrupt, print the fixed text.
  platform::IgnoreInterrupts();
  if (ModellApplication* application = g_currentApplication.load()) application->NoteInterrupt();
}

void ModellApplication::NoteInterrupt() noexcept {
  if (interruptState != 0) return;
  interruptState = 1;
  const ssize_t written = ::write(STDOUT_FILENO, kInterruptText, sizeof kInterruptText - 1);
  (void)written;
}

ModellApplication::ModellApplication(int argc, char** argv, int index) : messages(&std::cout) {
  CatchingLevel(*messages, "exceptions in ModellApplication::init() caught!", [&] { Init(argc, argv, index); });
}

ModellApplication::~ModellApplication() = default;

void ModellApplication::Init(int argc, char** argv, int index) {
  *messages << "file " << __FILE__ << ", compiled at " << __DATE__ << ", " << __TIME__ << "\n";

  if (argc < 2) Fail(*messages, "\nusage: tarvelvcz <1.cntrl-file> [<2.cntrl-file> ... [n.cntrl-file]]\n", 2);
  controlFileName = argv[index];
  if (controlFileName.size() > kMaxControlFileName) {
    std::ostringstream text;
    text << "error opening " << controlFileName << "\nthe control-file name is longer than " << kMaxControlFileName
         << " characters\n";
    Fail(*messages, text.str(), 28);
  }

  try {
    gridTable = std::make_unique<GridTable>();
  } catch (const std::bad_alloc&) {
    Fail(*messages, "kein Speicher mehr fuer memory-grids (1) \n", 1);
  }
  statRegistry.assign(kStatRegistryRecords, StatRegistryRecord{});
  registryHighest = kStatRegistryHighest;

  // The set-up: preprocessed control file, global sections, grids and tables.
  int status = 0;
  setup = std::make_unique<defaultini>(status, *messages, controlFileName, gridTable.get());
  if (status != 0) throw ModelError(status);
  Join(setup, Role{.takesStopDate = true});
  for (bool done = false; !done;) setup->InitStep(done);
  setup->GetGeneralParameters(preprocessedControlFileName, general);
  setup->SetInitialized(1);
  nextGridIndex = general.inputGridCount + 2;

  ConstructInterpolators();

  // The substance definitions are read and checked, but no module carries substances.
  status = 0;
  tracerIni =
      std::make_unique<tracer_ini_class>(status, *messages, preprocessedControlFileName, substanceCount, substances);
  if (status != 0) throw ModelError(status);
  Join(tracerIni, Role{});
  substanceCount = 0;
  tracerIni->SetInitialized(1);

  // The precipitation correction works on the current records of the interpolators.
  std::vector<meteointerpol*> table;
  table.reserve(interpolators.size());
  for (const std::unique_ptr<meteointerpol>& interpolator : interpolators) table.push_back(interpolator.get());
  status = 0;
  precipitationCorrection =
      std::make_unique<precicorrclass>(general.regions.count, status, *messages, table, preprocessedControlFileName);
  if (status != 0) throw ModelError(status);
  Join(precipitationCorrection, Role{});
  precipitationCorrection->SetMaxElevation(setup->GetMaxElevation());
  precipitationCorrection->SetInitialized(1);

  // The exposure correction: its factor grid goes to evapotranspiration and snow.
  status = 0;
  exposureCorrection = std::make_unique<expokorrklasse>(status, SettingsWithoutRegistry());
  if (status != 0) throw ModelError(status);
  Join(exposureCorrection, Role{.takesStopDate = true});
  exposureCorrection->SetInitialized(1);

  // Evapotranspiration: the soil stores and the exposure factor are handed over.
  status = 0;
  evapotranspiration = std::make_unique<verdunstungsmodellklasse>(status, FullSettings());
  if (status != 0) throw ModelError(status);
  Join(evapotranspiration, Role{.flushesStatistics = true, .takesStopDate = true});
  evapotranspiration->LinkSoilStorageGrids();
  evapotranspiration->SetRadiationCorrectionGrid(exposureCorrection->GetCorrectionFactorGrid());

  // Snow and glaciers: the exposure factor in, the solid snow storage out to the
  // snow evaporation of evapotranspiration.
  status = 0;
  snow = std::make_unique<schneemodellklasse>(status, FullSettings());
  if (status != 0) throw ModelError(status);
  Join(snow, Role{.flushesStatistics = true, .takesStopDate = true, .carriesSubstances = true});
  snow->SetRadiationCorrectionGrid(exposureCorrection->GetCorrectionFactorGrid());
  evapotranspiration->SetSnowStorageGrid(snow->GetSolidStorageGrid());
  evapotranspiration->SetInitialized(1);

  // Interception: the canopy in front of the soil, which takes its throughfall.
  status = 0;
  interception = std::make_unique<interzeptionsmodellklasse>(status, FullSettings());
  if (status != 0) throw ModelError(status);
  Join(interception, Role{.flushesStatistics = true, .takesStopDate = true, .carriesSubstances = true});

  // The soil model, with the infiltration in front of it.
  status = 0;
  soil = std::make_unique<infiltrationsmodellklasse>(status, FullSettings());
  if (status != 0) throw ModelError(status);
  Join(soil, Role{.flushesStatistics = true, .takesStopDate = true, .carriesSubstances = true});
  if (soil->GetFlowControl() != 0) {
    const auto find = [&](const char* label) -> FloatGrid* {
      for (int i = GridTable::kFirst; i <= GridTable::kLast; ++i)
        if ((*gridTable)[i].label && *(*gridTable)[i].label == label) return (*gridTable)[i].data;
      return nullptr;
    };
    soilStores = SoilStores{find("soil_storage_old"), find("saturated_soil_partition"), find("inaktive_field_capacity"),
                            find("inaktive_soil_moisture")};
  }
  snow->InitTracers(status, substanceCount, substances, &statRegistry, registryHighest);
  if (status != 0) throw ModelError(status);
  interception->InitTracers(status, substanceCount, substances, &statRegistry, registryHighest);
  if (status != 0) throw ModelError(status);
  interception->SetInitialized(1);
  soil->InitTracers(status, substanceCount, substances, &statRegistry, registryHighest);
  if (status != 0) throw ModelError(status);
  soil->SetInitialized(1);

  // The lake sections, once every module of the vertical water balance exists.
  evapotranspiration->ReadLakeModelSection("[lake_model]");
  snow->ReadLakeModelSection("[lake_model]");

  // Routing numbers its subbasins like the soil model and routes its runoff table.
  status = 0;
  routing = std::make_unique<abflussmodellklasse>(status, RoutingSettings(soil->Zones()));
  if (status != 0) throw ModelError(status);
  Join(routing, Role{.flushesStatistics = true});
  routing->SetRunoffInput(soil->GetZoneRunoffTable(), soil->TimeIntervalMinutes());
  routing->InitRouting();
  routing->SetRiverflowTable(nullptr);
  routing->ReadStorageContent(soil->GetStorageFileName(), soil->StorageSwitch());
  routing->SetInitialized(1);

  // The snow model writes the glacier runoff into the soil model's runoff table,
  // on the soil model's subbasin list.
  snow->SetZoneRunoffTable(soil->GetZoneRunoffTable(), soil->Zones());
  snow->SetInitialized(1);

  initialised = 1;
}

void ModellApplication::ConstructInterpolators() {
  interpolators.clear();
  interpolators.reserve(static_cast<std::size_t>(general.meteoCount));
  for (int p = 1; p <= general.meteoCount; ++p) {
    const int free = gridTable->FindFree();
    if (free == GridTable::kNoFreeRecord) {
      std::ostringstream text;
      text << "no more free grids in memeory, (max. " << GridTable::kNoFreeRecord << ")!\n";
      Fail(*messages, text.str(), 12);
    }
    nextGridIndex = free;
    int status = 0;
    interpolators.push_back(
        std::make_unique<meteointerpol>(status, general.meteoNames[static_cast<std::size_t>(p)], FullSettings(), free));
    if (status != 0) throw ModelError(status);
    meteointerpol& interpolator = *interpolators.back();
    interpolator.SetStationWarningSwitch(general.stationWarningSwitch);
    interpolator.SetMinToIntEndHours(general.minToIntEnd / 60);
    interpolator.SetInitialized(1);
  }
}

void ModellApplication::CheckRole(const teilmodellklasse* submodel, const Role& role) {
  if (!submodel && (role.flushesStatistics || role.carriesSubstances))
    throw std::logic_error("only a submodel flushes statistics or carries substances");
}

SubmodelSettings ModellApplication::FullSettings() {
  SubmodelSettings settings;
  settings.messages = messages;
  settings.registry = &statRegistry;
  settings.registryHighest = registryHighest;
  settings.coordinates = general.coordinates;
  settings.controlFileName = preprocessedControlFileName;
  settings.outputInterval = general.outputInterval;
  settings.minToIntEnd = general.minToIntEnd;
  settings.outputList = general.outputList;
  settings.gridTable = gridTable.get();
  settings.zones = general.zones;
  settings.regions = general.regions;
  settings.geometry = general.geometry;
  settings.period = general.period;
  settings.tables = general.tables;
  return settings;
}

SubmodelSettings ModellApplication::SettingsWithoutRegistry() {
  SubmodelSettings settings = FullSettings();
  settings.registry = nullptr;
  settings.registryHighest = 0;
  return settings;
}

SubmodelSettings ModellApplication::RoutingSettings(const ZoneTables& soilZones) {
  SubmodelSettings settings = FullSettings();
  // Routing numbers its subbasins like the soil model (keeping the set-up's row
  // extents) and ends its warm-up at the start date.
  settings.zones = soilZones;
  settings.zones.rowExtents = general.zones.rowExtents;
  settings.period.end = general.period.start;
  return settings;
}

int ModellApplication::run() { return run(std::cin); }

int ModellApplication::run(std::istream& menuAnswers) {
  CatchingLevel(*messages, "Exception in Modellapplication::run() caught!", [&] {
    while (endOfData == 0) {
      if (interruptState == 1) InterruptMenu(menuAnswers);
      Step();
    }
  });
  return interruptState;
}

void ModellApplication::Step() {
  // The date of the step is that of the first interpolator's current record.
  current = interpolators.empty() ? ModelDate{-9999, -9999, -9999, -9999} : interpolators.front()->GetMeteoDate();
  precipitationCorrection->CorrectPrecipitation();
  for (const std::unique_ptr<meteointerpol>& interpolator : interpolators) {
    interpolator->Interpolate(current.hour, current.day, current.month, current.year);
    interpolator->WriteResultGrid();
  }
  exposureCorrection->TimeStep(current.hour, current.day, current.month, current.year);
  evapotranspiration->ComputePotentialEvapotranspiration(current.hour, current.day, current.month, current.year);
  snow->TimeStep(current.hour, current.day, current.month, current.year);
  evapotranspiration->ComputeSnowEvaporation(current.hour, current.day, current.month, current.year);
  interception->TimeStep(current.hour, current.day, current.month, current.year);
  // The infiltration, then the soil step.
  soil->TimeStep(current.hour, current.day, current.month, current.year);
  evapotranspiration->ComputeRealEvapotranspiration(current.hour, current.day, current.month, current.year);
  // Routing comes last of the modules.
  routing->TimeStep(current.hour, current.day, current.month, current.year);
  // The land-use update takes the evapotranspiration's interval when it is on, else a day.
  const int landuseInterval = evapotranspiration->GetFlowControl() != 0 ? evapotranspiration->GetTimeInterval() : 1440;
  setup->UpdateLanduseParameters(current.hour, current.day, current.month, current.year, landuseInterval,
                                 soilStores.SBold, soilStores.SSP, soilStores.nFKia, soilStores.SBia);
  setup->WriteVariableGrids(current.hour, current.day, current.month, current.year);
  for (const std::unique_ptr<meteointerpol>& interpolator : interpolators) interpolator->ReadNextTimeStep();
  // The run ends when the inputs have ended (after one step without any). They end
  // together at the end date; an input whose data run out before it ends the run
  // there too, since the others would go on to dates that it no longer has.
  endOfData = 1;
  bool anyEnded = false;
  for (const std::unique_ptr<meteointerpol>& interpolator : interpolators) {
    if (!interpolator->IsEndOfData()) endOfData = 0;
    anyEnded = anyEnded || interpolator->IsEndOfData();
  }
  if (anyEnded) endOfData = 1;
}

int ModellApplication::ParseMenuAnswer(std::string_view word) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
    negative = word[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
    value = value * 10 + (word[i] - '0');
    if (value > 3) return 0;  // outside the menu, whatever follows
  }
  if (negative) value = -value;
  return (value < 0 || value > 3) ? 0 : static_cast<int>(value);
}

void ModellApplication::InterruptMenu(std::istream& answers) {
  interruptState = 0;
  *messages << kMenuText << std::flush;
  std::string word;
  answers >> word;
  const int choice = ParseMenuAnswer(word);
  interruptState = choice;
  switch (choice) {
    case 1: {
      // Stop after this step: the modules see the end date reached and write their
      // end-of-run outputs; the interpolators report the end of their data. The end
      // date is the date of the first interpolator's record, -9999 without one.
      for (const std::unique_ptr<meteointerpol>& interpolator : interpolators) interpolator->StopAtCurrentDate();
      const ModelDate stop =
          interpolators.empty() ? ModelDate{-9999, -9999, -9999, -9999} : interpolators.front()->GetMeteoDate();
      for (const JoinedModule& module : modules)
        if (module.role.takesStopDate) module.object->SetEndDate(stop.year, stop.month, stop.day, stop.hour);
      interruptState = 99;
      break;
    }
    case 2:
      throw ModelError(98);
    case 3:
      FlushStatistics();
      interruptState = 0;
      break;
    default:
      break;
  }
  platform::InstallApplicationHandler();
}

void ModellApplication::FlushStatistics() {
  // Every interpolator's statistics buffers first; then those of
  // evapotranspiration, snow, interception, soil and routing.
  for (const std::unique_ptr<meteointerpol>& interpolator : interpolators) interpolator->FlushStatistics();
  for (const JoinedModule& module : modules)
    if (module.role.flushesStatistics) module.submodel->FlushStatistics();
}

void ModellApplication::ClearMemory() {
  CatchingLevel(*messages, "Exception in Modellapplication::ClearMemory() caught!", [&] {
    *messages << "end of simulation reached successfully!\n"
              << "free memory ...\n";
    FlushStatistics();
    // The interpolators are freed, the last one first.
    for (auto interpolator = interpolators.rbegin(); interpolator != interpolators.rend(); ++interpolator)
      (*interpolator)->ClearMemory();
    general.meteoNames.clear();
    *messages << "meteointerpolators are freed...\n";
    for (const JoinedModule& module : modules)
      if (module.role.carriesSubstances) module.submodel->FreeTracers();
    // Final grids and states, in the reverse order of construction: routing, soil,
    // interception, snow, evapotranspiration, exposure correction, precipitation
    // correction, substance definitions, set-up object. Routing's clean-up creates
    // the storage-content file and the soil model's appends to it.
    for (auto module = modules.rbegin(); module != modules.rend(); ++module) module->object->ClearMemory();
    substances = nullptr;
    controlFileName.clear();
    preprocessedControlFileName.clear();
    general.outputList.assign(1, 0);
    *messages << "o.k.\n"
              << "now removing modules...";
    general.meteoCount = 0;
    // Removal writes nothing: the interpolators go the last one first, the modules
    // in the reverse order of construction, then the grid table that owns their grids.
    while (!interpolators.empty()) interpolators.pop_back();
    for (auto module = modules.rbegin(); module != modules.rend(); ++module) module->remove();
    modules.clear();
    gridTable.reset();
    initialised = 0;
    *messages << "o.k.\n\nthe end.\n" << std::flush;
  });
}
