#pragma once
// The application: builds every module of one model run from one control file,
// runs the time loop and tears everything down again. It computes nothing itself;
// it calls the modules in a fixed order and hands results between them.
//
// It is the composition root of the program: it owns one typed member per module
// and keeps the joined modules in one list in the order of construction, with the
// few flags that decide how the run control treats each of them. Flushing, the stop
// date of the interrupt menu, the clean-up and the removal follow from that list;
// the step is the explicit list of calls in Step().

#include <csignal>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "framework/GeneralParameters.h"
#include "framework/ModelDate.h"
#include "framework/StatRegistry.h"
#include "framework/SubmodelSettings.h"
#include "framework/ZoneRecord.h"
#include "framework/gridinfo.h"
#include "framework/memory_handling.h"
#include "framework/teilmodellklasse.h"

class abflussmodellklasse;
class defaultini;
class infiltrationsmodellklasse;
class interzeptionsmodellklasse;
class meteointerpol;
class modelobject;
class expokorrklasse;
class precicorrclass;
class schneemodellklasse;
class tracer_ini_class;
class verdunstungsmodellklasse;
struct tracer_info;

class ModellApplication : public memory_handling {
 public:
  // Longest control-file name that a run accepts.
  static constexpr std::size_t kMaxControlFileName = 1200;

  // Builds the run for the control file argv[index]; throws ModelError on failure.
  ModellApplication(int argc, char** argv, int index);
  ~ModellApplication() override;
  ModellApplication(const ModellApplication&) = delete;
  ModellApplication& operator=(const ModellApplication&) = delete;

  // The time loop; returns 0 after a normal end, 99 after a requested stop.
  virtual int run();
  int run(std::istream& menuAnswers);
  // Flushes, writes final states and frees everything.
  virtual void ClearMemory();

  int InterruptState() const { return interruptState; }
  // One step of the model, as run() repeats it until the inputs have ended.
  void Step();
  bool InputsEnded() const { return endOfData != 0; }
  // The soil and routing objects and the grid table, for reading their state between
  // run and clean-up (null when not constructed).
  const infiltrationsmodellklasse* SoilModel() const { return soil.get(); }
  const abflussmodellklasse* RoutingModel() const { return routing.get(); }
  const GridTable* Grids() const { return gridTable.get(); }
  // Called by the interrupt handler only.
  void NoteInterrupt() noexcept;

  // The settings block handed to submodel constructors: the full block, the block
  // without the statistics registry, and routing's block with its own zone tables
  // and the start date in place of the end date.
  SubmodelSettings FullSettings();
  SubmodelSettings SettingsWithoutRegistry();
  SubmodelSettings RoutingSettings(const ZoneTables& soilZones);

  // Menu answer: optional sign and leading decimal digits; anything outside 0..3 is 0.
  static int ParseMenuAnswer(std::string_view word);

 private:
  void Init(int argc, char** argv, int index);
  void InterruptMenu(std::istream& answers);
  void FlushStatistics();
  void ConstructInterpolators();

  // What the run control does with a joined module besides its clean-up.
  struct Role {
    bool flushesStatistics = false;  // menu choice 3 and the clean-up flush its statistics (submodels)
    bool takesStopDate = false;      // menu choice 1 ends its run at the current date
    bool carriesSubstances = false;  // releases its substance outputs before the clean-up (submodels)
  };
  struct JoinedModule {
    modelobject* object = nullptr;         // owned by its typed member
    teilmodellklasse* submodel = nullptr;  // the same object when it is a submodel
    Role role;
    std::function<void()> remove;  // deletes the object through its typed member
  };
  // Adds a constructed module, owned by the typed member, to the list in the order
  // of construction.
  template <typename Module>
  void Join(std::unique_ptr<Module>& member, Role role) {
    teilmodellklasse* submodel = nullptr;
    if constexpr (std::is_base_of_v<teilmodellklasse, Module>) submodel = member.get();
    CheckRole(submodel, role);
    modules.push_back(JoinedModule{member.get(), submodel, role, [&member] { member.reset(); }});
  }
  // A role that only a submodel can have is refused for other objects.
  static void CheckRole(const teilmodellklasse* submodel, const Role& role);

  int initialised = 0;
  std::ostream* messages;
  volatile std::sig_atomic_t interruptState = 0;
  short endOfData = 0;
  std::string controlFileName;
  std::string preprocessedControlFileName;
  GeneralParameters general;  // the global settings of the set-up object
  StatRegistry statRegistry;
  int registryHighest = kStatRegistryHighest;
  ModelDate current;
  std::unique_ptr<GridTable> gridTable;
  int substanceCount = 0;                                // forced to 0 once the substance definitions are read
  const std::vector<tracer_info>* substances = nullptr;  // from tracer_ini_class (not owned)
  int nextGridIndex = 0;
  // The modules; each is in `modules` once it is constructed.
  std::unique_ptr<defaultini> setup;            // the set-up object
  std::unique_ptr<tracer_ini_class> tracerIni;  // the substance definitions
  // One interpolator per meteorological name, in that order. They are not in
  // `modules`: the run control calls them by name of operation, and they are freed
  // before every module.
  std::vector<std::unique_ptr<meteointerpol>> interpolators;
  std::unique_ptr<precicorrclass> precipitationCorrection;  // of the "precipitation" interpolator's stations
  std::unique_ptr<infiltrationsmodellklasse> soil;          // the soil model with its infiltration
  std::unique_ptr<abflussmodellklasse> routing;             // the routing of the soil model's runoff, last of every step
  // The soil model's grids that the daily land-use update rescales with the root
  // depth ("soil_storage_old", "saturated_soil_partition", "inaktive_field_capacity",
  // "inaktive_soil_moisture"); null while the soil model is off.
  struct SoilStores {
    FloatGrid* SBold = nullptr;
    FloatGrid* SSP = nullptr;
    FloatGrid* nFKia = nullptr;
    FloatGrid* SBia = nullptr;
  } soilStores;
  std::unique_ptr<expokorrklasse> exposureCorrection;            // first module of every step
  std::unique_ptr<verdunstungsmodellklasse> evapotranspiration;  // potential rates after the exposure correction
  std::unique_ptr<schneemodellklasse> snow;                      // snow and glaciers, after the potential rates
  std::unique_ptr<interzeptionsmodellklasse> interception;       // after the snow evaporation, before the soil
  std::vector<JoinedModule> modules;                             // in the order of construction
};

// The handler for the interrupt signal: flags the interrupt for the menu at the next step.
extern "C" void OnSigint(int signal);

// The application the interrupt handler addresses (null while none is complete).
void SetCurrentApplication(ModellApplication* application) noexcept;
