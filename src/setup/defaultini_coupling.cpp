// The external-coupling part of the set-up object: reading "[ExternalCoupling]"
// (set-up state 22) and the exchange operations, which nothing in a run calls.

#include <cstdio>
#include <ctime>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/platform.h"
#include "setup/defaultini.h"

namespace {

constexpr char kErrorHead[] = "\n-----------------error------------\n";
constexpr char kEntryHint[] =
    "\npossible reason: parameter missing or a linefeed \nbefore the end of the parameter block\n";

}  // namespace

// Joins the caller's text, the module name and the hint into one message and stops through Fail
// with code 10. ReadExternalCoupling uses an entry right after such a check, so it relies on this
// call not returning.
void defaultini::CouplingEntryError(std::string_view what) {
  Fail(Messages(), std::string(kErrorHead) + std::string(what) + ModuleName() + kEntryHint, 10);
}

// Reads the section strictly in file order, so the sequence of reads below is the file format. The
// lists are cleared and the mode is set to 0 before the file is opened, so a second call starts
// from empty lists instead of appending to the old ones.
void defaultini::ReadExternalCoupling() {
  coupling.ClearLists();
  coupling.mode = 0;
  if (!OpenControlFile()) Fail(Messages(), "error opening " + ControlFileName() + "\n", 21);
  // A control file without this section is accepted: the mode stays 0 and the lists stay empty.
  if (!FindSection("[ExternalCoupling]", false)) return;

  ReadParameter(coupling.mode, "Coupling mode ");
  // With mode 0 the rest of the section is not looked at, and the loops over grids and statistics
  // in the exchange operations find nothing to do.
  if (coupling.mode == 0) return;
  ReadParameter(coupling.semaphoreFile, "name of the semaphore file ");
  ReadParameter(coupling.waitInterval, "wait interval for scanning for external grids ");
  ReadParameter(coupling.modeLetter, "Coupling mode for external grids (I, H, D, M or Y) ");
  if (!coupling::IsValidModeLetter(coupling.modeLetter))
    CouplingEntryError("error reading Coupling Mode (I, H, D, M or Y) for external gw table grid ");
  ReadParameter(coupling.externalTimestep, "the external model's timestep in minutes ");

  std::FILE* file = ControlFileHandle();
  int count = 0;
  ReadParameter(count, "number external grids (to read)");
  for (int i = 0; i < count; ++i) {
    // The fields of an entry are scanned one after another, and the entry joins the list only when
    // all of them were read.
    CouplingReadGrid grid;
    if (controlfile::Scan(file, grid.fileName) != 1 || controlfile::Scan(file, grid.entity) != 1 ||
        controlfile::Scan(file, grid.fillCode) != 1 || controlfile::Scan(file, grid.renameCode) != 1)
      CouplingEntryError("error reading external (read) grid name/entity/fill code/rename code ");
    coupling.readGrids.push_back(std::move(grid));
  }
  // The entry scans stop behind the last field, so the remainder of that line is dropped before
  // the next parameter is read. With a count of 0 no entry was scanned, and skipping here would
  // lose a line that is still needed.
  if (count > 0) ReadRestOfLine();

  ReadParameter(count, "number external grids (to write)");
  for (int i = 0; i < count; ++i) {
    CouplingWriteGrid grid;
    if (controlfile::Scan(file, grid.fileName) != 1 || controlfile::Scan(file, grid.entity) != 1 ||
        controlfile::Scan(file, grid.writeCode) != 1)
      CouplingEntryError("error reading external (write) grid name/entity/Writecode");
    // CombineOnBasin writes into this grid without allocating it, so each write code that is
    // summed or averaged later needs its matrix from here. Indices run from 1 to Rows() and from 1
    // to Columns().
    if (coupling::Accumulates(grid.writeCode)) grid.accumulation = matrix(1, Rows(), 1, Columns());
    coupling.writeGrids.push_back(std::move(grid));
  }
  if (count > 0) ReadRestOfLine();

  ReadParameter(count, "number external Stats (to write)");
  for (int i = 0; i < count; ++i) {
    CouplingStatistic statistic;
    if (controlfile::Scan(file, statistic.fileName) != 1 || controlfile::Scan(file, statistic.entity) != 1 ||
        controlfile::Scan(file, statistic.writeCode) != 1)
      CouplingEntryError("error reading external (write) Statfile name/entity/writecode");
    coupling.statistics.push_back(std::move(statistic));
  }
  if (count > 0) ReadRestOfLine();

  ReadParameter(coupling.outSemaphoreFile, "semaphore file name for informing the external model ");
  ReadParameter(coupling.semaphoreContent, "semaphore Content for informing the external model ");
}

// Compares the whole entity name, case included. The answer depends on the list filled by
// ReadExternalCoupling, so it is false before that call and when coupling is off.
bool defaultini::IsGWTableExtern() const {
  for (const CouplingReadGrid& grid : coupling.readGrids)
    if (grid.entity == "GWTableExtern") return true;
  return false;
}

// ---------------------------------------------------------------------------
// Exchange operations

void defaultini::ResolveCouplingEntities(StatRegistry* registry, int registryCount) {
  const auto notFound = [&](const char* direction, const char* separator, const std::string& fileName,
                            const std::string& entity) {
    std::ostringstream text;
    text << kErrorHead << "error looking for internal grid to " << direction << fileName << separator << "\"" << entity
         << "\""
         << "\npossible reason: internal name of the grid is wrong (case sensitive!)\n";
    Fail(Messages(), text.str(), 1004);
  };
  for (CouplingReadGrid& grid : coupling.readGrids) {
    const int index = FindGrid(grid.entity);
    // Index 0 means that no grid has this name. The line below uses the index at once and relies
    // on notFound not returning.
    if (index == 0) notFound("read from ", ", with internal name ", grid.fileName, grid.entity);
    grid.target = (*Grids())[index].data;
  }
  for (CouplingWriteGrid& grid : coupling.writeGrids) {
    const int index = FindGrid(grid.entity);
    if (index == 0) notFound("write to ", " with internal name ", grid.fileName, grid.entity);
    grid.grid = (*Grids())[index].data;
  }
  for (CouplingStatistic& statistic : coupling.statistics) {
    statistic.record = nullptr;
    // The smaller of the announced count and the real size limits the search. Without a registry
    // there are no records, so any configured statistic ends in the error below.
    const int records = registry ? std::min<int>(registryCount, static_cast<int>(registry->size())) : 0;
    for (int j = 0; j < records; ++j) {
      StatRegistryRecord& record = (*registry)[static_cast<std::size_t>(j)];
      // The first record without values ends the search; records behind it are not considered.
      if (!record.latest) break;
      std::string title = record.title ? record.title : "";
      // Blanks become underscores in a copy of the title, so an entity can be given as one word.
      // The title "snow storage" is compared as "snow_storage".
      for (char& c : title)
        if (c == ' ') c = '_';
      // A part of the title is enough, and the first record that contains it wins: the entity
      // "storage" takes whichever matching record comes first. An entity must be specific enough
      // to single out its record.
      if (title.find(statistic.entity) != std::string::npos) {
        statistic.record = &record;
        break;
      }
    }
    if (!statistic.record) {
      std::ostringstream text;
      text << kErrorHead << "error looking for zozanl statistic with internal name \"" << statistic.entity << "\""
           << "\npossible reason: name of the statistic entity is wrong (case sensitive!)\n";
      Fail(Messages(), text.str(), 1004);
    }
  }
}

// Applies op to the old accumulated value and the grid value of each basin cell and stores the
// result in the accumulation. Columns outside the row's extent and cells without a zone get
// nodata. Each cell depends on itself alone, so both arguments may be the same grid, as in the
// reset in WriteCouplingOutputs.
template <typename Op>
void defaultini::CombineOnBasin(FloatGrid& accumulation, const FloatGrid& grid, Op op) const {
  const FloatGrid& zone = *zoneGrid;
  for (const BasinRow extent : Basin()) {
    const int r = extent.row;
    const int first = extent.first;
    const int last = extent.last;
    float* acc = accumulation[r];
    const float* value = grid[r];
    const float* zoneRow = zone[r];
    for (int c = 1; c <= Columns(); ++c) {
      if (c >= first && c <= last && zoneRow[c] != Nodata())
        acc[c] = op(acc[c], value[c]);
      else
        acc[c] = Nodata();
    }
  }
}

// Adds the current step to the sums without writing files. WriteCouplingOutputs adds its own step
// too, so a step takes one of the two calls; with both it would be counted twice.
void defaultini::AccumulateCouplingOutputs() {
  for (CouplingWriteGrid& grid : coupling.writeGrids) {
    if (!grid.grid || (grid.writeCode != "Sum" && grid.writeCode != "Mean")) continue;
    CombineOnBasin(grid.accumulation, *grid.grid, [](float a, float v) { return a + v; });
  }
  for (CouplingStatistic& statistic : coupling.statistics) {
    if (!statistic.record || !coupling::Accumulates(statistic.writeCode)) continue;
    StatRegistryRecord& record = *statistic.record;
    // Values start at index 1, and columns counts the unused entry 0: with columns equal to 4,
    // entries 1 to 3 are added.
    for (int j = 1; j <= record.columns - 1; ++j) record.accumulator[j] += record.latest[j];
  }
  ++coupling.stepCounter;
}

// Writes each resolved grid and statistic, including the current step in sums and means, then
// starts a new averaging interval. The three end flags matter only for sum-total grids, which can
// get additional dated copies.
void defaultini::WriteCouplingOutputs(int day, int month, int year, bool endOfDay, bool endOfMonth, bool endOfYear) {
  // The current step must be counted before the means are formed. After three accumulating calls
  // with the values 1, 2 and 3, a write with the value 6 makes the counter 4 and the mean (6 + 6)
  // / 4 = 3.
  ++coupling.stepCounter;
  const float steps = static_cast<float>(coupling.stepCounter);
  for (CouplingWriteGrid& grid : coupling.writeGrids) {
    if (!grid.grid) continue;
    const std::string& code = grid.writeCode;
    if (code == "Sum" || coupling::IsSumTotal(code)) {
      CombineOnBasin(grid.accumulation, *grid.grid, [](float a, float v) { return a + v; });
      WriteGrid(grid.fileName, grid.accumulation);
      if (coupling::IsSumTotal(code)) {
        if (endOfDay && coupling::HasDayCopy(code))
          WriteGrid(coupling::EndOfDayName(grid.fileName, year, month, day), grid.accumulation);
        if (endOfMonth && coupling::HasMonthCopy(code))
          WriteGrid(coupling::EndOfMonthName(grid.fileName, year, month), grid.accumulation);
        if (endOfYear && coupling::HasYearCopy(code))
          WriteGrid(coupling::EndOfYearName(grid.fileName, year), grid.accumulation);
      }
    } else if (code == "Mean") {
      CombineOnBasin(grid.accumulation, *grid.grid, [steps](float a, float v) { return (a + v) / steps; });
      WriteGrid(grid.fileName, grid.accumulation);
    } else {
      WriteGrid(grid.fileName, *grid.grid);
    }
    // Reset only after the file is written, because the same grid holds the output. Sum-total
    // grids are left out, so their total runs on across writes.
    if (code == "Sum" || code == "Mean")
      CombineOnBasin(grid.accumulation, grid.accumulation, [](float, float) { return 0.0f; });
  }

  for (CouplingStatistic& statistic : coupling.statistics) {
    if (!statistic.record) continue;
    StatRegistryRecord& record = *statistic.record;
    CFile file;
    if (!file.Open(statistic.fileName, "w")) Fail(Messages(), "error opening \n" + statistic.fileName + "\n", 15);
    const std::string title = record.title ? record.title : "";
    if (title.size() > 100)
      std::fprintf(file.get(), "%.100s...; %d Gebiete\n", title.c_str(), Zones().count);
    else
      std::fprintf(file.get(), "%s; %d zones\n", title.c_str(), Zones().count);
    const std::string& code = statistic.writeCode;
    // Sum and Mean clear the accumulator once the value is taken, while a sum total keeps it: 10
    // accumulated plus 5 now writes 15 and leaves 15 for the next time. With other codes the
    // latest value is written unchanged.
    for (int j = 1; j <= record.columns - 1; ++j) {
      double value = record.latest[j];
      if (code == "Sum") {
        value = record.accumulator[j] + record.latest[j];
        record.accumulator[j] = 0;
      } else if (coupling::IsSumTotal(code)) {
        record.accumulator[j] += record.latest[j];
        value = record.accumulator[j];
      } else if (code == "Mean") {
        value = (record.accumulator[j] + record.latest[j]) / coupling.stepCounter;
        record.accumulator[j] = 0;
      }
      std::fprintf(file.get(), "%d\t%f\n", record.zoneCodes ? record.zoneCodes[j] : 0, value);
    }
    // Buffered output may fail only when it is flushed, so the result of closing decides whether
    // the file was written.
    if (!file.Close()) Fail(Messages(), "Fehler beim Schliessen " + statistic.fileName + "\n", 16);
  }
  // The next mean must divide by the steps of its own interval only.
  coupling.stepCounter = 0;
}

// Takes in the external grids one by one and disposes of each file right after reading it. A
// failure part way leaves the earlier files already renamed or deleted, and the semaphore file
// still in place.
void defaultini::ReadExternalGrids(int year, int month, int day, int hour) {
  for (CouplingReadGrid& grid : coupling.readGrids) {
    FloatGrid unresolved;  // a grid whose entity was not looked up: the reader reports it (22)
    try {
      ReadGrid(grid.fileName, grid.target ? *grid.target : unresolved, grid.fillCode, false, true);
    } catch (const ModelError&) {
      // A model error passes on unchanged; other standard exceptions are turned into a Fail with
      // code 1001 that names the file.
      throw;
    } catch (const std::exception&) {
      Fail(Messages(), "Fehler beim Einlesen von externem Grid " + grid.fileName + "\n", 1001);
    }
    platform::InstallApplicationHandler();
    // Code 1 keeps the file under a new name built from the date and the processor clock, code 0
    // deletes it, and any other code leaves it where it is.
    if (grid.renameCode == 1) {
      const std::string renamed =
          coupling::RenamedGridName(grid.fileName, year, month, day, hour, static_cast<long>(std::clock()));
      if (std::rename(grid.fileName.c_str(), renamed.c_str()) != 0)
        Fail(Messages(), "Fehler beim Umbenennen von externem Grid " + grid.fileName + " nach " + renamed + "\n", 1002);
    } else if (grid.renameCode == 0) {
      if (std::remove(grid.fileName.c_str()) != 0)
        Fail(Messages(), "Fehler beim Löschen von externem Grid " + grid.fileName + "\n", 1002);
    }
  }
  // Removed last, after each grid has been read, so its disappearance means that the whole set was
  // taken over.
  if (std::remove(coupling.semaphoreFile.c_str()) != 0)
    Fail(Messages(), "Fehler beim Löschen der Semaphor-Datei " + coupling.semaphoreFile + "\n", 1001);
}
