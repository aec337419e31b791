// The soil model's set-up: its section, the subbasin list, the flow-time queue, the
// parameters per subbasin, the state grids and the initial subbasin values.

#include "waterbalance/bodenmodellklasse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <ostream>
#include <sstream>

#include "framework/CFile.h"
#include "framework/ModelError.h"
#include "framework/gridinfo.h"
#include "setup/landuse_table_entry.h"
#include "setup/multilayer_landuse_entry.h"
#include "setup/soil_table_entry.h"

namespace {

// Longest flow time, in time steps, that the flow-time queue takes.
constexpr double kMaxFlowTimeSteps = 100000;

constexpr const char* kModuleName = "soil_model";
// Converts the signed ranks and codes for indexing. A negative argument would become a huge index,
// so ranges have to be checked before the call.
constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

constexpr char kCodeListHelp[] =
    "\npossible error by using the same parameters\nfor groups of subbasins:\nat least the first AND the last "
    "subbasin code have\nto be specified with all their parameters like this:\n(if the smallest code is 1 and the "
    "largest code is 8)\n1\t8\n3\t3\n8\t8\n14\t14\n0.4\t0.4\n0.01\t0.01\n0.1\t0.1\n..\t..\nThen, to all "
    "subcatchments with zone-codes ranging from 1 to 7 the \nparameters of subbasin 1 will be assigned!\n";

constexpr char kNoFlowTimesText[] =
    "\n------------------------------------------------------------------------\n\nACHTUNG! Es wurde kein "
    "Fliesszeitengrid fuer den Landoberflaechenabfluss\neinglesen. Es wird nun angenommen, dass aller "
    "Landoberflaechenabfluss\nsofort am Pegel wirksam wird (abgesehen von der Wirkung des Einzel-\nlinearspeichers. "
    "Fliesszeitengrid kann mit Morvane erzeugt werden, wobei\ndie Fliesszeiten jeweils in Sekunden angegeben werden "
    "und hier in \nIntervalle umgerechnet werden\n\n------------------------------------------------------------"
    "------------\n\n";

// Rounds to the nearest whole number, so a code stored as 6.9999 is still 7, where a plain cast
// would give 6. Each way from a grid value to a subbasin goes through this function; a different
// rounding in one place would look up another entry of the map.
int CodeOf(float value) { return static_cast<int>(std::floor(value + 0.5f)); }

}  // namespace

// The try block covers the base class as well as the body. Its handler may touch only the status
// argument, because base and members are already destroyed there, and a constructor's handler
// cannot swallow the exception: it sets the code for the caller and passes it on as a ModelError.
bodenmodellklasse::bodenmodellklasse(int& status, const SubmodelSettings& settings) try
    : teilmodellklasse(kModuleName, settings) {
  status = 0;
  // Without zone tables the base has switched the module off and taken nothing.
  if (!Grids() || GetFlowControl() == 0) return;
  Construct(settings);
} catch (...) {
  status = SetupErrorCode(std::current_exception());
  throw ModelError(status);
}

bodenmodellklasse::~bodenmodellklasse() = default;

// The order of the steps is fixed by what they hand on. The section head, the code list, the
// parameter lines and the storage lines are read from the same open control file, each from where
// the one before stopped. The subbasin list must exist before cells can be ranked, and the flow
// times must be converted before they are counted.
void bodenmodellklasse::Construct(const SubmodelSettings& settings) {
  registry_ = settings.registry;
  registryHighest_ = settings.registryHighest;
  Messages() << "file " << __FILE__ << ", compiled at " << __DATE__ << ", " << __TIME__ << "\n";
  const auto* multilayer = Tables().multilayer;
  layerCount_ = setuptables::VegetationLayerCount(multilayer);

  ReadSectionHead();
  BuildZoneList();
  CellWeights();
  LookUpGrids();
  FlowTimes();
  FlowTimeDistribution();
  CreateStatistics();
  ReadCodeList();
  ReadParameterLines();
  ReadStorageLines();
  CreateStateGrids();
  ConvertConductivity();
  // The lake cells are known before the subbasin means, which leave them out.
  ReadLakeModelSection("[lake_model]");
  // Besides its check this step fetches the glacier grid. IsSpecialCell needs both that and the
  // lake codes, so both must be there before InitialSubbasinValues forms its means.
  CheckFieldCapacity();
  PrepareCells();
  InitialSubbasinValues();
  // Any switch other than 0 reads the storage content, whereas CreateStateGrids reads the grids
  // themselves only for a switch of 1.
  if (storageSwitch_ != 0) ReadStorageContent();
}

void bodenmodellklasse::ReadSectionHead() {
  ReadParameter(method_, "Methode fuer ");
  ReadParameter(sdFile_.name, "Name des Saettigungsdefizit-Grids fuer ");
  ReadParameter(sdFile_.writeCode, "Writegrid Saettigungsdefizit in ");
  ReadParameter(suzFile_.name, "Name des SUZ-Grids fuer ");
  ReadParameter(suzFile_.writeCode, "Writegrid Drainage in ");
  ReadParameter(sifFile_.name, "Name des SIF-Grids fuer ");
  ReadParameter(sifFile_.writeCode, "Writegrid Drainage in ");
  ReadParameter(sbiaFile_.name, "Name des SBia-Grids fuer ");
  ReadParameter(sbiaFile_.writeCode, "Writegrid SBia-Grid in ");
  ReadParameter(nfkiaFile_.name, "Name des nFKia-Grids fuer ");
  ReadParameter(nfkiaFile_.writeCode, "Writegrid nFKia-Grid in ");
  ReadParameter(sspFile_.name, "Name des SSP-Grids fuer ");
  ReadParameter(sspFile_.writeCode, "Writegrid SSP-Grid in ");
  ReadParameter(qdFile_.name, "Name des QD-Grids fuer ");
  ReadParameter(qdFile_.writeCode, "Writegrid QD-Grid in ");
  ReadParameter(qiFile_.name, "Name des QI-Grids fuer ");
  ReadParameter(qiFile_.writeCode, "Writegrid QI-Grid in ");
  ReadParameter(peakFileName_, "Name des Peakflow-Grids fuer ");
  static constexpr const char* kLabels[kStatistics] = {
      "Name des QDstatfiles fuer ",  "Name des QIstatfiles fuer ",  "Name des QBstatfiles fuer ",
      "Name des QBBstatfiles fuer ", "Name des Qgstatfiles fuer ",  "Name des SBstatfiles fuer ",
      "Name des SUZstatfiles fuer ", "Name des SIFstatfiles fuer ", "Name des SDstatfiles fuer "};
  for (int k = 0; k < kStatistics; ++k)
    ReadParameterPair(statisticsFiles_[k].name, statisticsFiles_[k].code, kLabels[k]);
}

// The log is opened and closed for each text, so the message is written before the caller throws.
// If the log cannot be opened, code 61 ends the run instead of the caller's own code.
void bodenmodellklasse::AppendToLog(const std::string& text) {
  CFile log;
  if (!log.Open("modell.log", "a")) Fail(Messages(), "error opening log file modell.log\n", 61);
  std::fputs(text.c_str(), log.get());
  log.Close();
}

// Builds the subbasin list of this model from its own zone grid, in three steps: number each new
// code as it is met, sort the records by code, then renumber the map. It also makes sure that this
// grid and the general zone grid cover the same basin cells, which later steps rely on when they
// test one grid and index with the other.
void bodenmodellklasse::BuildZoneList() {
  const int record = GetGrid("zonegrid_soilmodel");
  soilZone_ = &RequireGrid("zonegrid_soilmodel");
  soilZoneFileName_ = (*Grids())[record].fileName;
  const std::string& file = soilZoneFileName_;
  std::ostream& messages = Messages();
  messages << "Reihenfolge der Zonen aus " << file << " fuer " << ModuleName() << " wird ermittelt\n";

  std::vector<ZoneRecord> list(1);
  list[0] = ZoneRecord{0, 0, 1, 1, 0};
  // One entry for each possible code, with 0 for "not met yet"; real subbasins therefore count
  // from 1.
  std::vector<int> map(At(kHighestCode) + 1, 0);
  int count = 0;
  int highest = 0;
  const float nodata = Nodata();
  const FloatGrid& soilZone = *soilZone_;
  const FloatGrid* zoneGrid = ZoneGrid();
  for (const BasinRow row : Basin()) {
    const float* v = soilZone[row.row];
    for (int c = row.first; c <= row.last; ++c) {
      if (v[c] == nodata) {
        // Every cell of the model needs a subbasin of the soil model.
        if (zoneGrid && (*zoneGrid)[row.row][c] != nodata) {
          std::ostringstream text;
          text << "Error in " << file << ": cell " << row.row << "," << c
               << " has no subbasin code, but it is a cell of the zone grid; " << ModuleName()
               << " needs a subbasin on every cell of the basin!\n";
          Fail(messages, text.str(), 3);
        }
        continue;
      }
      if (zoneGrid && (*zoneGrid)[row.row][c] == nodata) {
        // A cell outside the basin would be summed with states it never gets.
        std::ostringstream text;
        text << "Error in " << file << ": cell " << row.row << "," << c << " has the subbasin code " << v[c]
             << ", but it is no cell of the zone grid; " << ModuleName()
             << " takes subbasin codes on the cells of the basin only!\n";
        Fail(messages, text.str(), 3);
      }
      const int code = CodeOf(v[c]);
      if (code < 0 || code > kHighestCode) {
        std::ostringstream text;
        text << "Falscher Zonenwert in " << file << "!\n Zonen muessen zwischen 0 und " << kHighestCode << " liegen!\n";
        // The error goes to the message stream and, with the control file and module in front, to
        // the log. The exception is thrown directly because the text has already been written
        // here.
        messages << text.str();
        char line[2600];
        std::snprintf(line, sizeof line,
                      "%s: %s: Falscher Zonenwert in %s!\n Zonen muessen zwischen 0 und %ld liegen!\n",
                      ControlFileName().c_str(), ModuleName().c_str(), file.c_str(), static_cast<long>(kHighestCode));
        AppendToLog(line);
        throw ModelError(3);
      }
      if (code == 0) {
        // The code list of the parameters reads codes from 1: a subbasin 0 would get
        // no parameters at all.
        std::ostringstream text;
        text << "Falscher Zonenwert 0 in " << file << " (cell " << row.row << "," << c << ")!\n Subbasin codes of "
             << ModuleName() << " must be 1 or more, the code list of its parameters starts at 1!\n";
        Fail(messages, text.str(), 3);
      }
      if (map[At(code)] != 0) continue;
      // The limit is tested before the record is added, so a list of exactly kMaxListedZones
      // entries still passes.
      if (count + 1 > kMaxListedZones) {
        std::ostringstream text;
        text << "Zu viele Zonen in " << file << ", es duerfen maximal " << kMaxListedZones << " sein!\n";
        messages << text.str();
        char line[2600];
        std::snprintf(line, sizeof line, "%s: %s: Zu viele Zonen in %s, es duerfen maximal %d sein!\n",
                      ControlFileName().c_str(), ModuleName().c_str(), file.c_str(), kMaxListedZones);
        AppendToLog(line);
        throw ModelError(4);
      }
      ++count;
      highest = std::max(highest, code);
      map[At(code)] = count;
      list.push_back(ZoneRecord{0, 0, v[c], 0, 0});
    }
  }
  // Ascending codes; the map follows the records.
  std::sort(list.begin() + 1, list.end(),
            [](const ZoneRecord& a, const ZoneRecord& b) { return a.zonenwert < b.zonenwert; });
  // Codes met as 8, 1, 3 were numbered 1, 2, 3; after the sort the map says 1 -> 1, 3 -> 2, 8 ->
  // 3. The rank order matters later, because a subbasin without parameters of its own copies them
  // from the rank before it.
  for (int k = 1; k <= count; ++k) map[At(CodeOf(static_cast<float>(list[At(k)].zonenwert)))] = k;

  zoneList_ = std::move(list);
  // The map now ends at the highest code in use, so a code from outside, such as one of the
  // control file, must be compared with highestCode_ before it is looked up.
  map.resize(At(highest) + 1);
  zoneRank_ = std::move(map);
  zoneCount_ = count;
  highestCode_ = highest;
  // The base class gets pointers to these members in place of the tables it had, while the row
  // extents stay those of the basin. The members are filled before this call because the count and
  // the highest code are passed by value.
  SetZoneTables(ZoneTables{&zoneRank_, &zoneList_, Zones().rowExtents, zoneCount_, highestCode_});
}

float bodenmodellklasse::Weight(int row, int column) const {
  const FloatGrid* weights = RelCellArea();
  return weights ? (*weights)[row][column] : 1.0f;
}

// Counts the cells of each subbasin and sums their weights, then turns the sums into shares of the
// whole area. It adds to the records and does not reset them, so it may run only once after
// BuildZoneList.
void bodenmodellklasse::CellWeights() {
  const float nodata = Nodata();
  for (const BasinRow row : Basin()) {
    const float* v = (*soilZone_)[row.row];
    for (int c = row.first; c <= row.last; ++c) {
      if (v[c] == nodata) continue;
      ZoneRecord& zone = zoneList_[At(zoneRank_[At(CodeOf(v[c]))])];
      const float w = Weight(row.row, c);
      zone.sx += 1;
      zone.n += w;
      zone.RelCellSum += w;
    }
  }
  double sum = 0;
  for (int z = 1; z <= zoneCount_; ++z) sum += zoneList_[At(z)].n;
  // This stop also protects the division in the next loop.
  if (sum == 0) Fail(Messages(), "Alle Zellen im Zonengrid " + soilZoneFileName_ + " sind NODATA!\n", 7);
  for (int z = 1; z <= zoneCount_; ++z) zoneList_[At(z)].rel = zoneList_[At(z)].n / sum;
  // Record 0 belongs to no subbasin and holds the whole area in square kilometres: a weight sum of
  // 40 with cells of 500 m gives 40 * 500 * 500 / 1000000 = 10.
  zoneList_[0].rel = sum * CellSize() * CellSize() / 1000000;
  // This limit is separate from that of the list: a grid may pass kMaxListedZones while the list
  // is built and still have too many subbasins for this model.
  if (zoneCount_ > kMaxSubbasins) {
    std::ostringstream text;
    text << "Zu viele Teilgebiete (" << zoneCount_ << ") im Zonengrid im " << ModuleName() << " (max. " << kMaxSubbasins
         << "). Ende!\n";
    Fail(Messages(), text.str(), 4);
  }
  // The three running sums start from copies that carry only the code and the share of each
  // subbasin; the other fields keep their initial values, so no cell counts get into the sums.
  std::vector<ZoneRecord> blank(At(zoneCount_) + 1);
  for (int z = 0; z <= zoneCount_; ++z) {
    blank[At(z)].zonenwert = zoneList_[At(z)].zonenwert;
    blank[At(z)].rel = zoneList_[At(z)].rel;
  }
  sdSums_ = qiSums_ = rechargeSums_ = blank;
}

void bodenmodellklasse::LookUpGrids() {
  conductivity_ = &RequireGrid("hydraulic_conductivity");
  topography_ = &RequireGrid("topographic_faktor");
  SB_ = &RequireGrid("soil_storage");
  nFK_ = &RequireGrid("available_soil_moisture");
  // Vegetation layers count from 1 as in the grid labels "root_depth1", "root_depth2" and so on;
  // element 0 stays null and must not be used.
  rootDepth_.assign(At(layerCount_) + 1, nullptr);
  for (int L = 1; L <= layerCount_; ++L) rootDepth_[At(L)] = &RequireGrid("root_depth" + std::to_string(L));
  rootRows_.assign(At(layerCount_) + 1, nullptr);
  soilTypes_ = &RequireGrid("soil_types");
  // One of three grids supplies the water input. The call returns a record number, so the grid
  // itself is fetched by the label stored in that record.
  const int inputRecord = GetGridOneOf3("throughfall0", "snowcover_outflow", "precipitation");
  input_ = &RequireGrid(*(*Grids())[inputRecord].label);
  // Record number 0 means that there is no such grid. Snow and flow times are optional, so code
  // that uses these pointers has to test them first.
  if (const int snow = FindGrid("snowstorage_solid")) snow_ = (*Grids())[snow].data;
  if (const int flow = FindGrid("flow_times")) flowTimes_ = (*Grids())[flow].data;
  if (!flowTimes_) Messages() << kNoFlowTimesText;
}

// Converts the flow times from seconds to whole time steps, finds the longest one of each subbasin
// and sizes its queue by it. Without a flow-time grid maxzeit keeps the value that SubbasinState
// gives it, which must be at least 1 because FlowTimeDistribution then writes slot 1.
void bodenmodellklasse::FlowTimes() {
  Messages() << "looking for longest flow travel time\n";
  subbasins_.assign(At(zoneCount_) + 1, SubbasinState{});
  const float nodata = Nodata();
  const float interval = TimeIntervalMinutes();
  if (flowTimes_) {
    // The maximum has to start from 0 here, or the initial value of the struct would take part in
    // it.
    for (int z = 0; z <= zoneCount_; ++z) subbasins_[At(z)].maxzeit = 0;
    const int flowRecord = FindGrid("flow_times");
    for (const BasinRow row : Basin()) {
      const float* v = (*soilZone_)[row.row];
      float* t = (*flowTimes_)[row.row];
      for (int c = row.first; c <= row.last; ++c) {
        if (v[c] == nodata || t[c] == nodata) continue;
        // Written as a negation so that NaN is refused together with negative times.
        if (!(t[c] >= 0)) {
          std::ostringstream text;
          text << "Error in flow-travel-time grid " << (*Grids())[flowRecord].fileName << ": cell " << row.row << ","
               << c << " of subbasin " << CodeOf(v[c]) << " has the flow time " << t[c]
               << " s; every cell of a subbasin needs a flow time of at least 0!\n";
          Fail(Messages(), text.str(), 6);
        }
        if (!(t[c] / 60 / interval <= kMaxFlowTimeSteps)) {
          // A grid in another unit or a fill value: no queue of that length.
          std::ostringstream text;
          text << "Error in flow-travel-time grid " << (*Grids())[flowRecord].fileName << ": cell " << row.row << ","
               << c << " of subbasin " << CodeOf(v[c]) << " has the flow time " << t[c] << " s, more than "
               << kMaxFlowTimeSteps << " time steps; flow times are given in seconds!\n";
          Fail(Messages(), text.str(), 6);
        }
        // The grid is changed in place and rounded up: with steps of 60 minutes, 5400 s are 1.5
        // steps and become 2. From here on the grid holds steps, so a second run would divide them
        // again.
        t[c] = std::ceil(t[c] / 60 / interval);
        // Within the first step the flow reaches the outlet in that step.
        const int slot = std::max(1, static_cast<int>(t[c]));
        int& maxzeit = subbasins_[At(zoneRank_[At(CodeOf(v[c]))])].maxzeit;
        maxzeit = std::max(maxzeit, slot);
      }
    }
  }
  // Slots count from 1, so a queue has maxzeit + 1 elements. A subbasin whose cells all lack a
  // flow time gets element 0 alone; FlowTimeDistribution stops on it before it touches slot 1.
  queues_.assign(At(zoneCount_) + 1, {});
  for (int z = 1; z <= zoneCount_; ++z) queues_[At(z)].assign(At(subbasins_[At(z)].maxzeit) + 1, ZoneRecord{});
}

// Spreads the cell weights of each subbasin over the slots of its queue, checks the result, logs
// the shares and finally turns the slot weights into cumulative ones. The shares must be taken
// before that last step, because afterwards the sum over the slots would count cells more than
// once.
void bodenmodellklasse::FlowTimeDistribution() {
  std::ostream& messages = Messages();
  const float nodata = Nodata();
  if (!flowTimes_) {
    // Without flow times the whole direct runoff takes effect in the first step, which is a share
    // of 1 in slot 1.
    for (int z = 1; z <= zoneCount_; ++z) queues_[At(z)][1].rel = 1;
    CFile log;
    if (!log.Open("modell.log", "a")) Fail(messages, "logdatei laesst sich nicht oeffnen\n", 5);
    std::fputs("Fliesszeitverteilung wird nicht berechnet (kein FZT-Grid eingelesen)\n", log.get());
    log.Close();
    return;
  }
  // The first cell of each subbasin without a flow time.
  std::vector<BasinRow> missing(At(zoneCount_) + 1, BasinRow{0, 0, 0});
  for (const BasinRow row : Basin()) {
    messages << ".";
    const float* v = (*soilZone_)[row.row];
    const float* t = (*flowTimes_)[row.row];
    for (int c = row.first; c <= row.last; ++c) {
      if (v[c] == nodata) continue;
      const int z = zoneRank_[At(CodeOf(v[c]))];
      if (t[c] == nodata) {
        // Row 0 means that nothing was found yet, as rows count from 1; a later gap does not
        // replace the first.
        if (missing[At(z)].row == 0) missing[At(z)] = BasinRow{row.row, c, c};
        continue;
      }
      // The slot must be formed exactly as in FlowTimes, which sized the queue by it; this keeps
      // the index within the queue.
      ZoneRecord& slot = queues_[At(z)][At(std::max(1, static_cast<int>(t[c])))];
      const float w = Weight(row.row, c);
      slot.n += w;
      slot.RelCellSum += w;
    }
  }
  messages << "\n";
  const std::string file = (*Grids())[FindGrid("flow_times")].fileName;
  CFile log;
  if (!log.Open("modell.log", "a")) Fail(messages, "logdatei laesst sich nicht oeffnen\n", 5);
  std::fputs("Fliesszeitverteilung:\n", log.get());
  for (int z = 1; z <= zoneCount_; ++z) {
    std::vector<ZoneRecord>& queue = queues_[At(z)];
    const int maxzeit = subbasins_[At(z)].maxzeit;
    const int code = CodeOf(static_cast<float>(zoneList_[At(z)].zonenwert));
    std::fprintf(log.get(), "TG\t%4d\t(%3d\tZonen):", code, maxzeit);
    double sum = 0;
    for (int t = 1; t <= maxzeit; ++t) sum += queue[At(t)].n;
    // Tested before the single missing cell, so that a subbasin without any flow time gets the
    // message about the whole subbasin. It also rules out a division by zero for the shares.
    if (sum == 0) {
      log.Close();
      std::ostringstream text;
      text << "Alle Zellen im Fliesszeitgrid " << file << ", Gebiet " << code << " sind NODATA!\n";
      Fail(messages, text.str(), 6);
    }
    if (missing[At(z)].row != 0) {
      log.Close();
      std::ostringstream text;
      text << "Error in flow-travel-time grid " << file << ": cell " << missing[At(z)].row << ","
           << missing[At(z)].first << " of subbasin " << code
           << " has no flow time (NODATA); every cell of a subbasin needs a flow time of at least 0!\n";
      Fail(messages, text.str(), 6);
    }
    for (int t = 1; t <= maxzeit; ++t) {
      queue[At(t)].rel = queue[At(t)].n / sum;
      queue[At(t)].zonenwert = t;
      std::fprintf(log.get(), "\t%5.3f", queue[At(t)].rel);
    }
    // At least one cell must reach the outlet within the first step. If the shortest flow time of
    // a subbasin is 2 steps, slot 1 has the share 0 and the set-up stops.
    if (!(queue[1].rel > 0)) {
      log.Close();
      std::ostringstream text;
      text << "Error in flow-travel-time grid: the first time zone of subbasin " << z << " has no cells!\n";
      Fail(messages, text.str(), 61);
    }
    std::fputs("\n", log.get());
  }
  log.Close();
  // Each slot holds the weight of every cell with that flow time or more: the queue
  // starts in its steady state.
  for (int z = 1; z <= zoneCount_; ++z) {
    std::vector<ZoneRecord>& queue = queues_[At(z)];
    // Going from the back, each slot adds what has already been summed behind it: weights of 2, 3
    // and 5 become 10, 8 and 5. The share in rel is left as it was, so it still describes the
    // single slot.
    for (int t = subbasins_[At(z)].maxzeit; t >= 2; --t) {
      queue[At(t - 1)].n += queue[At(t)].n;
      queue[At(t - 1)].RelCellSum += queue[At(t)].RelCellSum;
    }
  }
}

// Creates one zonal statistic for each output, then sizes the tables that are kept per subbasin.
// The titles, the file settings and the statistics share the index k, so a new output needs its
// place in all of them in the same order. The output list must have at least one entry, as its
// first one is passed on its own.
void bodenmodellklasse::CreateStatistics() {
  static constexpr const char* kTitles[kStatistics] = {
      "gebildeter Direktabfluss in mm je Zone (QD)",
      "gebildeter Interflow in mm je Zone (Summe aus QBB, QB und QI)",
      "gebildeter schneller Basisabfluss in mm je Zone (Summe aus QBB und QB)",
      "gebildeter verzoegerter Basisabfluss in mm je Zone (QBB)",
      "gebildeter Gesamtabfluss in mm je Zone (Summe aus QBB, QB, QI und QD)",
      "Bodenspeicher in 1/1 je Zone ",
      "Drainspeicher in mm je Zone ",
      "Interflowspeicher in mm je Zone ",
      "Saettigungsdefizit in mm je Zone  "};
  const std::vector<int>& list = OutputList();
  for (int k = 0; k < kStatistics; ++k) {
    // This entry stays null unless the method with delayed base flow is chosen, so it has to be
    // tested before use.
    if (k == kQBB && method_ != kDelayedBaseFlow) continue;
    int status = 0;
    statistics_[k] =
        std::make_unique<zonalstatistic>(statisticsFiles_[k].code, Messages(), status, RelCellArea(), Rows(), Columns(),
                                         zoneList_, zoneCount_, 5, statisticsFiles_[k].name, list[0], list);
    if (status != 0) throw ModelError(status);
    statistics_[k]->WriteHeader(kTitles[k], ModuleName(), registry_, registryHighest_);
  }
  // As in the subbasin list, element 0 is spare and the subbasins use 1 to zoneCount_.
  parameters_.assign(At(zoneCount_) + 1, soil::Parameters{});
  directFlowFactor_.assign(At(zoneCount_) + 1, 0.0f);
  delayedBaseFlowFactor_.assign(At(zoneCount_) + 1, 0.0f);
  zoneRunoffTable_ = FloatGrid(1, zoneCount_ + 1);
}

void bodenmodellklasse::CodeListError(const std::string& what) {
  Fail(Messages(), "\n-----------------error------------\n" + what + kCodeListHelp, 10);
}

// Fills marks_ by rank: the code itself for a subbasin with parameters of its own, 0 for one that
// copies those of the subbasin before it. With subbasins 1, 3, 8 and 14 and the list "1 8 14" the
// marks become 1, 0, 8, 14, so subbasin 3 takes the parameters of 1. The list ends at the largest
// code, not at the line break.
void bodenmodellklasse::ReadCodeList() {
  std::FILE* file = ControlFileHandle();
  marks_.assign(At(zoneCount_) + 1, 0);
  const int smallest = CodeOf(static_cast<float>(zoneList_[1].zonenwert));
  const int largest = highestCode_;
  const auto rank = [&](int code) { return zoneRank_[At(code)]; };
  // Starting from the smallest code lets the gap test below treat the first listed code like the
  // later ones.
  int previous = smallest;
  for (int read = 1;; ++read) {
    int c = 0;
    if (controlfile::Scan(file, c) != 1)
      CodeListError("error reading code[" + std::to_string(read) + "] for " + ModuleName());
    // The range is tested before the lookup, because the map ends at the largest code.
    if (c < 1 || c > largest || rank(c) == 0)
      CodeListError("error! there is no code " + std::to_string(c) + " (from " + ControlFileName() +
                    ") for a subbasin in " + ModuleName());
    marks_[At(rank(c))] = c;
    if (rank(c) > rank(previous) + 1) {
      if (previous == smallest && marks_[1] == 0) {
        // The first listed code is not the smallest: the first subbasin carries the
        // first parameters, and every subbasin up to the listed one copies them.
        marks_[1] = smallest;
        // The listed code loses its own mark too, since its values now belong to subbasin 1. With
        // subbasins 1, 3 and 8 and only "8" listed, the marks are 1, 0, 0: one value is read per
        // line and copied twice.
        for (int k = 2; k <= rank(c); ++k) marks_[At(k)] = 0;
      } else {
        for (int k = rank(previous) + 1; k < rank(c); ++k) marks_[At(k)] = 0;
      }
    }
    previous = c;
    // The largest code closes the list, so it has to be present; what else stands on the line is
    // skipped.
    if (!(c < largest)) break;
  }
  ReadRestOfLine();
  // A subbasin in front of every listed one would copy no parameters at all.
  if (marks_[1] == 0)
    CodeListError("error! no parameters for the subbasin with the smallest code " + std::to_string(smallest) + " in " +
                  ModuleName() + ": the code list must begin with it or with a code above it");
}

// Reads one line per parameter, with one value for each marked subbasin, and converts it to the
// units of the time step while reading. Afterwards it derives the recession factors for direct
// runoff and delayed base flow. The interval is in minutes throughout.
void bodenmodellklasse::ReadParameterLines() {
  std::FILE* file = ControlFileHandle();
  const float interval = TimeIntervalMinutes();
  // The order of these names is the order of the lines in the control file. kNames follows the
  // same order for the messages, so a new parameter has to be inserted at the same place in both
  // and in the switch of field.
  enum Line { kM, kTkorr, kKkorr, kQD, kSHmax, kQI, kQBB, kAlpha, kQBBini, kSUZini, kSDini, kPgrenz, kRrueck, kQDsnow };
  static constexpr const char* kNames[] = {"m",     "Tkorr",  "Kkorr",  "k_ELS_QD", "SHmax",  "k_ELS_QI", "k_ELS_QBB",
                                           "alpha", "QBBini", "SUZini", "SDini",    "Pgrenz", "Rrueck",   "QDsnow"};
  const auto field = [](soil::Parameters& p, int line) -> float& {
    switch (line) {
      case kM:
        return p.m;
      case kTkorr:
        return p.Tkorr;
      case kKkorr:
        return p.Kkorr;
      case kQD:
        return p.k_ELS_QD;
      case kSHmax:
        return p.SHmax;
      case kQI:
        return p.k_ELS_QI;
      case kQBB:
        return p.k_ELS_QBB;
      case kAlpha:
        return p.alpha;
      case kQBBini:
        return p.QBBini;
      case kSUZini:
        return p.SUZini;
      case kSDini:
        return p.SDini;
      case kPgrenz:
        return p.Pgrenz;
      case kRrueck:
        return p.Rrueck;
      default:
        return p.QDsnow;
    }
  };
  for (int line = kM; line <= kQDsnow; ++line) {
    for (int z = 1; z <= zoneCount_; ++z) {
      float& target = field(parameters_[At(z)], line);
      const int code = marks_[At(z)];
      if (code <= 0) {
        // The value comes from the rank before, already converted, so it must not pass the switch
        // below again. As z rises, a value travels on through several unmarked subbasins.
        // ReadCodeList makes sure that subbasin 1 is marked, so element 0 is not copied.
        target = field(parameters_[At(z - 1)], line);
        continue;
      }
      float value = 0;
      if (controlfile::Scan(file, value) != 1)
        CodeListError(std::string("error reading ") + kNames[line] + "[" + std::to_string(code) + "] for " +
                      ModuleName());
      switch (line) {
        case kM:
          if (!(value > 0)) {
            std::ostringstream text;
            text << "recession parameter m for subbasin " << code << " is negative! (" << value << ")\n";
            Fail(Messages(), text.str(), 1);
          }
          // The stored m is 1000 times the value in the file, so an input of 0.03 is used as 30
          // from here on.
          value *= 1000;
          break;
        case kQD:
        case kQI:
        case kQBB:
          // Storage constants in hours become minutes. Anything below 0.001, zero and negative
          // values included, is replaced by 60 minutes, which keeps the divisions by it defined.
          value = value < 0.001f ? 60 : value * 60;
          // For interflow the factor itself replaces the constant: 60 hours are 3600 minutes, and
          // with steps of 60 minutes exp(-60 / 3600) is about 0.983. The constants for QD and QBB
          // stay in minutes and get their factors in separate tables after the lines are read.
          if (line == kQI) value = static_cast<float>(std::exp(static_cast<double>(-interval / value)));
          break;
        case kAlpha:
          // A value per hour becomes one per step: with 30 minutes it is halved.
          value *= interval / 60;
          break;
        case kPgrenz:
          // The threshold grows more slowly than the step length: steps of 60 minutes leave it
          // unchanged, while a day multiplies it by 24 to the power 0.6, about 6.7, not by 24.
          value *= static_cast<float>(std::pow(static_cast<double>(interval / 60), 0.6));
          break;
        default:
          break;
      }
      target = value;
    }
    // The next parameter starts on a new line, so surplus values or remarks behind the last value
    // read are skipped.
    ReadRestOfLine();
  }
  for (int z = 1; z <= zoneCount_; ++z) {
    // The marks now become the codes of all subbasins. This may happen only after the last
    // parameter line, because until then a 0 tells the loop to copy instead of read.
    marks_[At(z)] = CodeOf(static_cast<float>(zoneList_[At(z)].zonenwert));
    const soil::Parameters& p = parameters_[At(z)];
    directFlowFactor_[At(z)] = static_cast<float>(std::exp(static_cast<double>(-interval / p.k_ELS_QD)));
    delayedBaseFlowFactor_[At(z)] = static_cast<float>(std::exp(static_cast<double>(-interval / p.k_ELS_QBB)));
  }
}

// Reads the last values of the section and closes the control file. Steps that read from the open
// file must therefore come before it; ReadLakeModelSection opens the file again for its own
// section.
void bodenmodellklasse::ReadStorageLines() {
  ReadParameter(storageSwitch_, "read control parameter for storage grids for ");
  ReadParameter(storageFileName_, "name of the storage content file ");
  // The base class gets the switch as well, since it is read only here, after the base has been
  // constructed.
  SetReadStorageSwitch(storageSwitch_);
  if (!CloseControlFile()) Fail(Messages(), "Steuerdatei " + ControlFileName() + " laesst sich nicht schliessen\n", 11);
}

// Returns the number of a free record but does not reserve it, so the caller has to put its grid
// there before it asks for the next one.
int bodenmodellklasse::FreeRecord() {
  const int index = Grids()->FindFree();
  if (index == GridTable::kNoFreeRecord) {
    std::ostringstream text;
    text << "kein freies Grid mehr, gridmaxanzahl hoeher als " << GridTable::kNoFreeRecord << " setzen!\n";
    Fail(Messages(), text.str(), 12);
  }
  return index;
}

// Creates a grid that starts with 0 on the cells of the subbasins and nodata elsewhere. The index
// is written through the reference, so the member passed in keeps the record number. The whole
// grid is filled, not just the basin rows, so no cell is left without a defined value.
FloatGrid& bodenmodellklasse::CreateCellGrid(int& index, const std::string& fileName, const std::string& label,
                                             int writeCode) {
  index = FreeRecord();
  FloatGrid& grid = CreateGrid(index, fileName, label, writeCode);
  const float nodata = Nodata();
  for (int r = 1; r <= Rows(); ++r)
    for (int c = 1; c <= Columns(); ++c) grid[r][c] = (*soilZone_)[r][c] != nodata ? 0.0f : nodata;
  return grid;
}

// Sets up the six state grids, either from their files or with start values from the parameters,
// and then the working grids. It needs the converted parameters, so it runs after
// ReadParameterLines.
void bodenmodellklasse::CreateStateGrids() {
  struct State {
    const GridFile& file;
    const char* label;
    int& index;
    FloatGrid*& grid;
  };
  // The struct holds references to the members, so the assignments in the loop set the record
  // numbers and grid pointers of the class itself. The entries differ only in file, label and
  // target.
  const State states[] = {{sdFile_, "saturation_deficite", sdIndex_, SD_},
                          {suzFile_, "unsaturated_zone_storage", suzIndex_, SUZ_},
                          {sifFile_, "interflow_itorage", sifIndex_, SIF_},
                          {sbiaFile_, "inaktive_soil_moisture", sbiaIndex_, SBia_},
                          {nfkiaFile_, "inaktive_field_capacity", nfkiaIndex_, nFKia_},
                          {sspFile_, "saturated_soil_partition", sspIndex_, SSP_}};
  for (const State& state : states) {
    state.index = FreeRecord();
    // Only a switch of 1 takes the states from files; any other value creates the grids, and the
    // block behind the loop fills them.
    if (storageSwitch_ == 1) {
      RegisterGrid(state.index, state.file.name, nullptr, nullptr, 1, state.label, state.file.writeCode);
      state.grid = &ReadRecordGrid(state.index, 1);
    } else {
      state.grid = &CreateGrid(state.index, state.file.name, state.label, state.file.writeCode);
    }
  }
  if (storageSwitch_ != 1) {
    const float nodata = Nodata();
    const FloatGrid& zone = *ZoneGrid();
    for (int r = 1; r <= Rows(); ++r)
      for (int c = 1; c <= Columns(); ++c) {
        if (zone[r][c] == nodata) {
          (*SD_)[r][c] = (*SUZ_)[r][c] = (*SIF_)[r][c] = (*SBia_)[r][c] = (*nFKia_)[r][c] = (*SSP_)[r][c] = nodata;
          continue;
        }
        // The cell was tested on the general zone grid, but the code comes from the soil model's
        // grid. BuildZoneList has made sure that a basin cell has a code in both. The start
        // deficit is SDini as a share of the field capacity: 0.3 of 100 mm is 30 mm.
        const soil::Parameters& p = parameters_[At(zoneRank_[At(CodeOf((*soilZone_)[r][c]))])];
        (*SD_)[r][c] = p.SDini * (*nFK_)[r][c];
        (*SUZ_)[r][c] = 0;
        (*SIF_)[r][c] = p.SUZini;
        (*SBia_)[r][c] = 1;
        (*nFKia_)[r][c] = 0;
        (*SSP_)[r][c] = 0;
      }
  }
  sboldIndex_ = FreeRecord();
  SBold_ = &CreateGrid(sboldIndex_, "$$sbold_grid$$", "soil_storage_old", 0);
  // The old soil storage starts equal to the current one, so a comparison in the first step does
  // not show a change that never took place.
  for (int r = 1; r <= Rows(); ++r)
    for (int c = 1; c <= Columns(); ++c) (*SBold_)[r][c] = (*SB_)[r][c];
  QD_ = &CreateCellGrid(qdIndex_, qdFile_.name, "directflow", qdFile_.writeCode);
  QI_ = &CreateCellGrid(qiIndex_, qiFile_.name, "interflow", qiFile_.writeCode);
  peak_ = &CreateCellGrid(peakIndex_, peakFileName_, "peakflow", 3);
}

// Turns metres per second into millimetres per time step: 1 m/s is 60000 mm per minute, so
// 0.000001 m/s with steps of 60 minutes becomes 3.6 mm. The shared grid is changed in place, so
// this step may run only once. Basin cells without a subbasin become nodata.
void bodenmodellklasse::ConvertConductivity() {
  const float nodata = Nodata();
  const float interval = TimeIntervalMinutes();
  for (const BasinRow row : Basin()) {
    const float* v = (*soilZone_)[row.row];
    float* k = (*conductivity_)[row.row];
    for (int c = row.first; c <= row.last; ++c) k[c] = v[c] != nodata ? k[c] * 60000 * interval : nodata;
  }
}

// Reads the lake settings and prepares the pond grids. Both early returns, without a lake grid and
// with flow control 0, leave before the lake codes are set, so IsSpecialCell then treats no cell
// as a lake. The initialization method is read only when the lake model is on.
void bodenmodellklasse::ReadLakeModelSection(const std::string& section) {
  std::ostream& messages = Messages();
  const int lakeRecord = FindGrid("lake_codes");
  if (!lakeRecord) {
    messages << "WARNING --> no LAKE-grid was found in " << ModuleName() << "\n"
             << "Lake modelling is switched off for " << ModuleName() << ".\n";
    return;
  }
  if (!OpenControlFile()) Fail(messages, "error opening " + ControlFileName(), 28);
  FindSection(section, true);
  ReadParameter(lakeFlowControl_, "flow control parameter for ");
  if (lakeFlowControl_ != 0) ReadParameter(lakeInitialization_, "initialization method for ");
  if (!CloseControlFile())
    Fail(messages, "error closing " + ControlFileName() + "after reading initialization method for " + section, 11);
  if (lakeFlowControl_ == 0) return;

  lakeCodes_ = (*Grids())[lakeRecord].data;
  if (lakeInitialization_ != 1 && lakeInitialization_ != 2) {
    std::ostringstream text;
    text << "\n\n=======================================\n"
         << "!!!! ERROR !!!! \n\n "
         << "Error in initialization method for " << section << "."
         << "\n"
         << "Allowed values are 1 (no change of grids) or 2 (adjust DEM, SLOPE, DRAIN)."
         << "\n"
         << "In either case, theta_soil will be set to saturation,\n"
         << "if the cell is marked as lake and POND is > 0. Also, the groudwater level\n"
         << "will be set to 0."
         << "\n\n=======================================\n"
         << "\n";
    Fail(messages, text.str(), 211);
  }
  pond_ = &RequireGrid("ponding_storage_top");
  maxPond_ = &RequireGrid("max_ponding_storage");
  const float nodata = Nodata();
  // Metres to millimetres on the cells of the subbasins (nodata stays nodata).
  for (const BasinRow row : Basin()) {
    const float* v = (*soilZone_)[row.row];
    // The shared grid itself is converted, so later readers find millimetres here and a second run
    // would multiply again.
    float* p = (*maxPond_)[row.row];
    for (int c = row.first; c <= row.last; ++c)
      if (v[c] != nodata && v[c] != 0) p[c] *= 1000;
  }
  // Method 2 lowers the terrain under the lakes by the maximum pond depth. That depth is already
  // in millimetres at this point, so it is divided back: 2000 mm lower the elevation by 2 m. The
  // lowering must therefore follow the conversion above.
  if (lakeInitialization_ == 2) {
    FloatGrid& elevation = RequireGrid("[elevation_model]");
    for (int r = 1; r <= Rows(); ++r)
      for (int c = 1; c <= Columns(); ++c)
        if ((*soilZone_)[r][c] != nodata && (*lakeCodes_)[r][c] >= 0) elevation[r][c] -= (*maxPond_)[r][c] / 1000;
  }
}

// Tells glacier and lake cells from ordinary soil cells. A glacier cell is one with a value in the
// glacier grid, a lake cell one with a code above 0. Grids that are not set are passed over, so
// the answer is complete only after ReadLakeModelSection and the start of CheckFieldCapacity.
bool bodenmodellklasse::IsSpecialCell(int row, int column) const {
  const int nodata = static_cast<int>(Nodata());
  if (glacier_ && static_cast<int>((*glacier_)[row][column]) != nodata) return true;
  if (lakeCodes_) {
    const int lake = static_cast<int>((*lakeCodes_)[row][column]);
    if (lake != nodata && lake > 0) return true;
  }
  return false;
}

// Stops on the first soil cell without a field capacity. The glacier grid is fetched first because
// IsSpecialCell depends on it, and glacier and lake cells are exempt.
void bodenmodellklasse::CheckFieldCapacity() {
  if (const int record = FindGrid("ice_firn")) glacier_ = (*Grids())[record].data;
  const float nodata = Nodata();
  const int landuseRecord = FindGrid("landuse1");
  for (const BasinRow row : Basin()) {
    const float* v = (*soilZone_)[row.row];
    const float* nfk = (*nFK_)[row.row];
    for (int c = row.first; c <= row.last; ++c) {
      if (v[c] == nodata || IsSpecialCell(row.row, c) || nfk[c] > 0) continue;
      // The root zone's filling is a share of nFK: without capacity it has none.
      const auto tableCode = [](const auto* table, float position) {
        // These grids hold positions in a table, while the message should name the code the user
        // knows. Position 0, a position behind the end or a missing table gives the number itself,
        // so the message can still be written.
        const int p = static_cast<int>(position);
        return table && p >= 1 && static_cast<std::size_t>(p) < table->size()
                   ? (*table)[static_cast<std::size_t>(p)].code
                   : p;
      };
      const int soilCode = tableCode(Tables().soil, (*soilTypes_)[row.row][c]);
      int landuseCode = 0;
      if (landuseRecord && (*Grids())[landuseRecord].data) {
        const float position = (*(*Grids())[landuseRecord].data)[row.row][c];
        landuseCode =
            Tables().multilayer ? tableCode(Tables().multilayer, position) : tableCode(Tables().landuse, position);
      }
      std::ostringstream text;
      text << "Error in " << ModuleName() << ": the usable field capacity nFK (available_soil_moisture) is " << nfk[c]
           << " mm in cell " << row.row << "," << c << " (soil code " << soilCode << ", land-use code " << landuseCode
           << "); every soil cell needs a field capacity above 0!\n";
      Fail(Messages(), text.str(), 8);
    }
  }
}

// Stores the values that stay fixed per cell in one flat list, in the order in which Basin()
// delivers rows and columns. A loop that walks the basin in the same way can follow with a single
// running index.
void bodenmodellklasse::PrepareCells() {
  const float nodata = Nodata();
  const std::vector<soil_table_entry>* soilTable = Tables().soil;
  cells_.clear();
  for (const BasinRow row : Basin()) {
    const float* v = (*soilZone_)[row.row];
    for (int c = row.first; c <= row.last; ++c) {
      CellInfo info;
      if (v[c] != nodata) {
        info.zone = zoneRank_[At(CodeOf(v[c]))];
        // The same rule as in FlowTimes, so the slot lies within the queue of the subbasin;
        // without flow times the slot keeps its initial value.
        if (flowTimes_) info.slot = std::max(1, static_cast<int>((*flowTimes_)[row.row][c]));
        info.weight = Weight(row.row, c);
        const int position = static_cast<int>((*soilTypes_)[row.row][c]);
        // Positions count from 1; for one outside the table the porosity keeps its initial value.
        if (soilTable && position >= 1 && At(position) < soilTable->size())
          info.porosity = (*soilTable)[At(position)].mSB - (*soilTable)[At(position)].FCap;
      }
      // A cell without a subbasin is stored too. Leaving it out would shift the running index for
      // the cells behind it.
      cells_.push_back(info);
    }
  }
}

// Sets the start values in three walks over the basin. The first averages the topographic index
// per subbasin, the second rescales the index and sums the deficits, and the third gives each cell
// its deficit from the mean. They cannot be merged, because each needs the finished means of the
// one before.
void bodenmodellklasse::InitialSubbasinValues() {
  const float interval = TimeIntervalMinutes();
  std::vector<double> indexSum(At(zoneCount_) + 1, 0.0), soilWeight(At(zoneCount_) + 1, 0.0);
  std::size_t i = 0;
  for (const BasinRow row : Basin())
    for (int c = row.first; c <= row.last; ++c) {
      // The index moves on before a cell can be skipped, which keeps it in step with the columns.
      const CellInfo& info = cells_[i++];
      if (info.zone == 0 || IsSpecialCell(row.row, c)) continue;
      indexSum[At(info.zone)] += (*topography_)[row.row][c] * static_cast<double>(info.weight);
      soilWeight[At(info.zone)] += info.weight;
    }
  for (int z = 1; z <= zoneCount_; ++z) {
    SubbasinState& s = subbasins_[At(z)];
    const soil::Parameters& p = parameters_[At(z)];
    // A subbasin made up of glacier and lake cells alone has no soil weight; -9999 marks the
    // missing mean and avoids a division by zero.
    s.TImean = soilWeight[At(z)] > 0 ? indexSum[At(z)] / soilWeight[At(z)] : -9999;
    // Subtracting the mean in the exponent equals multiplying by exp(-TImean). The logarithm needs
    // a Tkorr above 0.
    s.Q0 = static_cast<float>(std::exp(std::log(static_cast<double>(p.Tkorr * interval * 60000000)) - s.TImean));
    s.QBB = p.QBBini;
  }
  // The topographic index becomes m x (index - TImean); the deficit of a cell is the
  // subbasin's mean less that.
  std::vector<double> sdSum(At(zoneCount_) + 1, 0.0), interflowSum(At(zoneCount_) + 1, 0.0);
  i = 0;
  for (const BasinRow row : Basin()) {
    float* topo = (*topography_)[row.row];
    for (int c = row.first; c <= row.last; ++c) {
      const CellInfo& info = cells_[i++];
      if (info.zone == 0) continue;
      const soil::Parameters& p = parameters_[At(info.zone)];
      // With m = 30, an index of 9 and a mean of 7 the grid then holds 30 * 2 = 60; cells drier
      // than the mean get negative values. The shared grid no longer holds the plain index
      // afterwards.
      topo[c] = static_cast<float>(p.m * (topo[c] - subbasins_[At(info.zone)].TImean));
      if (!IsSpecialCell(row.row, c)) sdSum[At(info.zone)] += (*SD_)[row.row][c] * static_cast<double>(info.weight);
      // The factor k_ELS_QI is the part that stays in the store during a step, so 1 minus it is
      // the part that flows out. Unlike the deficit, this sum includes glacier and lake cells.
      interflowSum[At(info.zone)] += (1 - p.k_ELS_QI) * (*SIF_)[row.row][c] * static_cast<double>(info.weight);
    }
  }
  for (int z = 1; z <= zoneCount_; ++z) {
    SubbasinState& s = subbasins_[At(z)];
    const soil::Parameters& p = parameters_[At(z)];
    // Without soil cells the mean deficit and the base flow are both 0, so the missing TImean of
    // such a subbasin does not reach the base flow.
    s.SDmean = soilWeight[At(z)] > 0 ? static_cast<float>(sdSum[At(z)] / soilWeight[At(z)]) : 0.0f;
    s.QB = soilWeight[At(z)] > 0 ? soil::BaseFlow(s.Q0, s.SDmean, p.m) : 0.0f;
    // The interflow is divided by the weight of the whole subbasin, to match its sum, and not by
    // the soil weight used for the deficit.
    const double weight = zoneList_[At(z)].RelCellSum;
    zoneRunoffTable_[0][z] = static_cast<float>((weight > 0 ? interflowSum[At(z)] / weight : 0) + s.QB);
  }
  i = 0;
  for (const BasinRow row : Basin()) {
    const float* topo = (*topography_)[row.row];
    float* sd = (*SD_)[row.row];
    const float* g = glacier_ ? (*glacier_)[row.row] : nullptr;
    for (int c = row.first; c <= row.last; ++c) {
      const CellInfo& info = cells_[i++];
      if (info.zone == 0) continue;
      // With a mean deficit of 80 and a scaled index of 60 the cell starts at 20; with -90 it
      // starts at 170. This replaces the values that CreateStateGrids put there, which served only
      // to form the mean.
      sd[c] = subbasins_[At(info.zone)].SDmean - topo[c];
      // One glacier cell is enough to mark the whole subbasin.
      if (g && g[c] > Nodata()) subbasins_[At(info.zone)].glacier = true;
    }
  }
}

// A module that is switched off has read no file name, so the caller gets null and has to test for
// it.
const std::string* bodenmodellklasse::GetStorageFileName() const {
  return GetFlowControl() != 0 ? &storageFileName_ : nullptr;
}

// Here the flow control must be exactly 1, whereas the storage file name is given for any value
// other than 0.
FloatGrid* bodenmodellklasse::GetZoneRunoffTable() { return GetFlowControl() == 1 ? &zoneRunoffTable_ : nullptr; }

// The base class reports through a status, the guard through exceptions. A code other than 0 is
// therefore thrown again inside the guard, so that both kinds of failure reach the caller's status
// in the same way.
void bodenmodellklasse::InitTracers(int& status, int count, const std::vector<tracer_info>* table,
                                    StatRegistry* registry, int registryHighest) {
  status = GuardSetup([&] {
    int inner = 0;
    teilmodellklasse::InitTracers(inner, count, table, registry, registryHighest);
    if (inner != 0) throw ModelError(inner);
  });
}

void bodenmodellklasse::FreeTracers() { teilmodellklasse::FreeTracers(); }
