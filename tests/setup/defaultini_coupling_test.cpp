// "[ExternalCoupling]" read in set-up state 22 of the small run, and the exchange
// operations on a temporary directory.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "framework/ModelError.h"
#include "setup/defaultini.h"
#include "support/fixtures.h"
#include "support/gridfixtures.h"
#include "support/setup_fixtures.h"

namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using testsupport::CaptureStdout;
using testsupport::ControlFileText;
using testsupport::SetupProbe;
using testsupport::SmallRunControl;
using testsupport::TempDir;
using testsupport::WorkingDirectory;
using testsupport::WriteFile;

// Exactly representable as a float, so the tests compare cells with it by plain equality. It marks
// both the gap in the external input grids and the cells outside the basin in the written ones.
constexpr float kNodata = -9999;

// The set-up of the small run with the section body (none when null), run state by
// state up to the given last state.
struct CouplingRun {
  // Members are destroyed in reverse order: the probe first, then the working directory, later the
  // stream, and the temporary directory last. Keep this order, because each of them is built on
  // members declared above it.
  TempDir dir;
  std::ostringstream out;
  std::string diagnostics;  // the control-file reader's own lines
  int code = 0;
  std::unique_ptr<WorkingDirectory> cwd;
  std::unique_ptr<SetupProbe> probe;

  // With a null section the control text of the small run is used unchanged. An error during the
  // set-up does not leave the constructor as a ModelError; it ends up in code, so a test has to
  // look at code before it relies on the settings.
  explicit CouplingRun(const char* section, int lastState = defaultini::kLastState) {
    ControlFileText control = SmallRunControl();
    if (section) control.Set("[ExternalCoupling]", section);
    testsupport::WriteSmallRunGrids(dir.path());
    // The grids and the control file must exist before the probe is made, and the working
    // directory must be changed before it too, because the probe gets the bare name run.cntrl.
    WriteFile(dir / "run.cntrl", control.Text());
    cwd = std::make_unique<WorkingDirectory>(dir.path());
    probe = std::make_unique<SetupProbe>(out, "run.cntrl");
    Steps(lastState);
  }
  // Can be called again to go on from the state reached so far, as the test with the removed copy
  // does. A ModelError ends the loop and leaves its code behind; other exceptions pass through.
  // The captured lines are appended, so diagnostics covers several calls.
  void Steps(int lastState) {
    CaptureStdout capture;
    try {
      // The state is tested before each step, so the last state is still carried out. With
      // lastState 21 the loop ends once State() is 22, and state 22 itself has not run yet.
      for (bool done = false; !done && probe->State() <= lastState;) probe->InitStep(done);
    } catch (const ModelError& e) {
      code = e.code();
    }
    diagnostics += capture.str();
  }
  // A reference into the probe, so a later ClearMemory or write shows up in it without fetching
  // the settings again.
  const ExternalCouplingSettings& settings() const { return probe->CouplingSettings(); }
};

// Values are followed by free text to show that the rest of a line is ignored. The mode letter has
// to stand in the first column, and the mode must stay the first character, because a test
// overwrites it to get another mode.
const char* const kFullSection =
    "1          coupling mode\n"
    "in.sem     semaphore of the other model\n"
    "250        wait interval\n"
    "D  mode letter\n"
    "60         external time step\n"
    "2          grids to read\n"
    "gw_in.asc GWTableExtern 0 1   rch_in.asc landuse1 1 0   both on one line\n"
    "4          grids to write\n"
    "sum.grd CellSizeX Sum\n"
    "mean.grd CellSizeY Mean\n"
    "out/total.grd RelCellArea SumTotal_DM\n"
    "actual.grd CoordX Actual   last entry, rest skipped\n"
    "1          statistics to write\n"
    "moisture.txt soil_moisture Sum\n"
    "out.sem    semaphore for the other model\n"
    "ready      its content\n";

TEST(CouplingSettings, WithoutTheSectionTheCouplingIsOff) {
  CouplingRun run(nullptr);
  ASSERT_EQ(run.code, 0) << run.out.str();
  const defaultini& p = *run.probe;
  EXPECT_FALSE(p.IsExternalCouplingOn());
  EXPECT_FALSE(p.IsGWTableExtern());
  EXPECT_EQ(p.GetCouplingWaitInterval(), 100);
  EXPECT_EQ(p.GetCouplingModeLetter(), 'I');
  EXPECT_EQ(p.GetInSemaphoreFileName(), "");
  EXPECT_EQ(p.GetExternalTimestep(), 0);
  EXPECT_TRUE(run.settings().readGrids.empty());
  EXPECT_EQ(run.diagnostics, "");
}

// The second line would be taken as the semaphore name if reading went on after the 0. The empty
// name and the default interval of 100 show that it does not.
TEST(CouplingSettings, ModeZeroReadsOnlyItsFirstLine) {
  CouplingRun run("0  coupling off\nnot a number\n");
  ASSERT_EQ(run.code, 0) << run.out.str();
  EXPECT_FALSE(run.probe->IsExternalCouplingOn());
  EXPECT_EQ(run.probe->GetInSemaphoreFileName(), "");
  EXPECT_EQ(run.probe->GetCouplingWaitInterval(), 100);
}

// Follows the full section from its text to the settings, in the order of the lines. The values
// differ from the defaults, so a line that is skipped or read into the wrong field shows up.
TEST(CouplingSettings, ModeOneReadsGridsStatisticsAndSemaphores) {
  CouplingRun run(kFullSection);
  ASSERT_EQ(run.code, 0) << run.out.str() << run.diagnostics;
  const defaultini& p = *run.probe;
  EXPECT_TRUE(p.IsExternalCouplingOn());
  EXPECT_TRUE(p.IsGWTableExtern());
  EXPECT_EQ(p.GetInSemaphoreFileName(), "in.sem");
  EXPECT_EQ(p.GetCouplingWaitInterval(), 250);
  EXPECT_EQ(p.GetCouplingModeLetter(), 'D');
  EXPECT_EQ(p.GetExternalTimestep(), 60);
  EXPECT_EQ(p.GetOutSemaphoreFileName(), "out.sem");
  EXPECT_EQ(p.GetOutSemaphoreContent(), "ready");

  const ExternalCouplingSettings& s = run.settings();
  ASSERT_EQ(s.readGrids.size(), 2u) << "two entries on one line are two grids";
  EXPECT_EQ(s.readGrids[0].fileName, "gw_in.asc");
  EXPECT_EQ(s.readGrids[0].entity, "GWTableExtern");
  EXPECT_EQ(s.readGrids[0].fillCode, 0);
  EXPECT_EQ(s.readGrids[0].renameCode, 1);
  EXPECT_EQ(s.readGrids[1].fileName, "rch_in.asc");
  EXPECT_EQ(s.readGrids[1].entity, "landuse1");
  EXPECT_EQ(s.readGrids[1].fillCode, 1);
  EXPECT_EQ(s.readGrids[1].renameCode, 0);

  // Which write codes get an accumulation grid [1..nrows][1..ncols].
  struct Expected {
    const char* file;
    const char* entity;
    const char* code;
    bool accumulation;
  };
  const Expected writes[] = {{"sum.grd", "CellSizeX", "Sum", true},
                             {"mean.grd", "CellSizeY", "Mean", true},
                             {"out/total.grd", "RelCellArea", "SumTotal_DM", true},
                             {"actual.grd", "CoordX", "Actual", false}};
  // Must be an ASSERT, because the loop below indexes four entries and would run past a shorter
  // list.
  ASSERT_EQ(s.writeGrids.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const CouplingWriteGrid& w = s.writeGrids[i];
    EXPECT_EQ(w.fileName, writes[i].file);
    EXPECT_EQ(w.entity, writes[i].entity);
    EXPECT_EQ(w.writeCode, writes[i].code);
    // Sum, Mean and SumTotal_DM need a grid to add up the steps. Actual writes the latest values
    // as they are and gets none, so its accumulation stays empty.
    EXPECT_EQ(!w.accumulation.empty(), writes[i].accumulation) << w.writeCode;
    if (!w.accumulation.empty()) {
      // The indices start at 1, so the highest row and column equal the grid size of 4 rows and 5
      // columns.
      EXPECT_EQ(w.accumulation.maxRow(), 4);
      EXPECT_EQ(w.accumulation.maxCol(), 5);
      // The accumulation has to start from zero, or the first sum would carry a leftover value.
      EXPECT_EQ(w.accumulation[2][3], 0.0f);
    }
  }
  ASSERT_EQ(s.statistics.size(), 1u);
  EXPECT_EQ(s.statistics[0].fileName, "moisture.txt");
  EXPECT_EQ(s.statistics[0].entity, "soil_moisture");
  EXPECT_EQ(s.statistics[0].writeCode, "Sum");
}

// Mode 2 reads the same lists as mode 1, yet the coupling counts as off. Code that uses the lists
// can therefore not conclude from a filled list that the coupling is on.
TEST(CouplingSettings, OtherModesReadTheListsAndTheCleanUpFreesThem) {
  std::string section = kFullSection;
  section[0] = '2';
  CouplingRun run(section.c_str());
  ASSERT_EQ(run.code, 0) << run.out.str();
  EXPECT_FALSE(run.probe->IsExternalCouplingOn());
  EXPECT_EQ(run.settings().readGrids.size(), 2u);
  EXPECT_EQ(run.settings().writeGrids.size(), 4u);
  run.probe->ClearMemory();
  EXPECT_TRUE(run.settings().readGrids.empty());
  EXPECT_TRUE(run.settings().writeGrids.empty());
  EXPECT_TRUE(run.settings().statistics.empty());
  run.probe->ClearMemory();  // a second clean-up finds nothing left to free
}

TEST(CouplingSettings, ReadingErrorsStopTheSetUp) {
  // Tail shared by the messages with code 10. The texts are compared character by character, so a
  // blank, or none, in front of this tail is part of the expectation.
  const std::string hint =
      "defaults\npossible reason: parameter missing or a linefeed \nbefore the end of the "
      "parameter block\n";
  const std::string head = "\n-----------------error------------\n";
  struct Case {
    const char* what;
    std::string section;
    int code;
    std::string message;
  };
  // Two kinds of failure are told apart. A wrong mode letter or an incomplete list entry gives
  // code 10 with the framed message, while a single value that is unreadable or missing gives code
  // 17. The blank before the D shows that leading blanks are not skipped for the letter.
  const std::vector<Case> cases = {
      {"mode letter X", "1\nin.sem\n100\nX\n", 10,
       head + "error reading Coupling Mode (I, H, D, M or Y) for external gw table grid " + hint},
      {"blank before the letter", "1\nin.sem\n100\n D\n", 10,
       head + "error reading Coupling Mode (I, H, D, M or Y) for external gw table grid " + hint},
      {"read grid without rename code", "1\nin.sem\n100\nD\n60\n1\ngw.asc GWTableExtern 0 x\n", 10,
       head + "error reading external (read) grid name/entity/fill code/rename code " + hint},
      {"write grid without code", "1\nin.sem\n100\nD\n60\n0\n1\nsum.grd", 10,
       head + "error reading external (write) grid name/entity/Writecode" + hint},
      {"statistic without code", "1\nin.sem\n100\nD\n60\n0\n0\n1\nstat.txt soil\n", 10,
       head + "error reading external (write) Statfile name/entity/writecode" + hint},
      {"unreadable wait interval", "1\nin.sem\nsoon\n", 17,
       "error in control file, wait interval for scanning for external grids defaultsnot found!\n"},
      {"unreadable mode", "on\n", 17, "error in control file, Coupling mode defaultsnot found!\n"},
      {"missing out-semaphore content", "1\nin.sem\n100\nD\n60\n0\n0\n0\nout.sem\n", 17,
       "error in control file, semaphore Content for informing the external model defaultsnot found!\n"},
  };
  for (const Case& c : cases) {
    CouplingRun run(c.section.c_str());
    EXPECT_EQ(run.code, c.code) << c.what;
    // Compares just the end, because the stream also holds what the earlier set-up states printed.
    EXPECT_THAT(run.out.str(), EndsWith(c.message)) << c.what;
    // The state has moved on although the step threw, so calling InitStep again after an error
    // would not repeat state 22.
    EXPECT_EQ(run.probe->State(), 23) << c.what << ": the error ends state 22";
  }
}

// The set-up is halted between two states to take the file away at the right moment. The expected
// 21 is an error code and has nothing to do with the state 21 passed to the constructor.
TEST(CouplingSettings, CopyThatCannotBeOpenedStopsWithCode21) {
  CouplingRun run(kFullSection, 21);
  // Checked first, so that the code found at the end can come only from the second call of Steps.
  ASSERT_EQ(run.code, 0);
  ASSERT_EQ(run.probe->State(), 22);
  fs::remove(run.dir / "run.$$$");
  run.Steps(22);
  EXPECT_EQ(run.code, 21);
  EXPECT_THAT(run.out.str(), EndsWith("error opening run.$$$\n"));
}

// ---------------------------------------------------------------------------
// Exchange operations

// Basin of the small run: rows 1 and 2, columns 1..4; row 4, columns 1..3.
bool InBasin(int r, int c) { return ((r == 1 || r == 2) && c <= 4) || (r == 4 && c <= 3); }

// Three zonal statistics in the registry (record 3 is free, so record 4 is never seen).
struct Registry {
  // The records hold raw pointers into the vectors and strings below. A copied or moved Registry
  // would still point into the old object, and resizing a vector would leave its pointer dangling,
  // so the object is filled once and stays in place.
  StatRegistry records = StatRegistry(6);
  std::vector<double> latest[5], accumulator[5];
  // Index 0 is unused; the zones 1 to 3 sit at the indices of the same number, and index 4 belongs
  // to the total. The value arrays have five elements for the same reason.
  std::vector<int> codes = {0, 1, 2, 3, 0};
  // The titles decide which record an entity finds. The control file writes soil_moisture for the
  // title with a blank, and runoff is found although 101 letters stand before it. The entity soil
  // occurs in the titles of records 0 and 2, and the first one wins.
  std::string titles[5] = {"soil moisture_submodel:soil_model", "snow storage_submodel:snow_model",
                           std::string(101, 't') + "runoff_submodel:soil_model", "", "hidden_submodel:x"};
  Registry() {
    // Record 3 is left untouched and so stays free. Record 4 is filled completely, so that a
    // failed search for it can only be due to the gap in front of it.
    for (int i : {0, 1, 2, 4}) {
      latest[i].assign(5, 0);
      accumulator[i].assign(5, 0);
      records[i].columns = 4;  // three zones and the total
      records[i].latest = latest[i].data();
      records[i].accumulator = accumulator[i].data();
      records[i].zoneCodes = codes.data();
      records[i].title = titles[i].c_str();
    }
  }
  // Latest values of the three zones: v, 10 v, 100 v.
  void Set(double v) {
    // Writes the three zones and leaves the total at index 4 at zero. The factors 1, 10 and 100
    // make a mix-up of zones visible in the output files.
    for (int i : {0, 1, 2})
      for (int j = 1; j <= 3; ++j) latest[i][j] = v * (j == 1 ? 1 : j == 2 ? 10 : 100);
  }
};

// The last number of the read entries covers three treatments of a file after reading: 1 renames
// it, 0 deletes it and 7 keeps it. The write lists pair each kind of accumulation with a different
// grid or statistic.
const char* const kExchangeSection =
    "1\nin.sem\n100\nH\n60\n"
    "3\next_a.asc landuse1 0 1\next_b.asc CoordX 0 0\next_c.asc CoordY 0 7\n"
    "4\nsum.grd CellSizeX Sum\nmean.grd CellSizeY Mean\nout/total.grd RelCellArea SumTotal_DM\n"
    "actual.grd CoordX Actual\n"
    "4\nsum.txt soil_moisture Sum\nmean.txt snow_storage Mean\ntotal.txt runoff SumTotal\nlatest.txt soil Actual\n"
    "out.sem\nready\n";

// The base class runs the whole set-up before the registry exists, which works because the
// registry is handed over later, in ResolveCouplingEntities. The directory out is made here since
// one of the grids is written into it.
struct Exchange : CouplingRun {
  Registry registry;
  Exchange() : CouplingRun(kExchangeSection) { fs::create_directory(dir / "out"); }
  // Nothing is checked here: the label must belong to a grid of the small run whose data is in
  // memory.
  FloatGrid& Grid(const char* label) { return *probe->table[probe->FindGrid(label)].data; }
  // Every source grid of the grids to write holds v on every cell; the statistics too.
  void Set(float v) {
    // Fills the cells outside the basin as well. When ExpectGrid finds nodata there, the writing
    // has masked them and they were not merely empty before.
    for (const char* label : {"CellSizeX", "CellSizeY", "RelCellArea", "CoordX"}) Grid(label).Fill(v);
    registry.Set(v);
  }
  static void ExpectGrid(const std::string& file, float basinValue) {
    const testsupport::BinaryGrid grid = testsupport::ReadBinaryGrid(file);
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(grid.at(r, c), InBasin(r, c) ? basinValue : kNodata) << file << " " << r << "/" << c;
  }
};

// Works through two write periods, so that what restarts after a write can be told from what goes
// on.
TEST(CouplingExchange, OutputsAreAccumulatedOverStepsAndWrittenWithTheirCodes) {
  Exchange x;
  ASSERT_EQ(x.code, 0) << x.out.str();
  defaultini& p = *x.probe;
  // Has to come before accumulating or writing, because it links the names from the control file
  // to the grids and records. The two checks below compare addresses: the settings refer to the
  // originals, so values set later are seen.
  p.ResolveCouplingEntities(&x.registry.records, 101);
  EXPECT_EQ(x.settings().writeGrids[0].grid, &x.Grid("CellSizeX"));
  EXPECT_EQ(x.settings().statistics[2].record, &x.registry.records[2]);

  // Steps with 1 and 2, then a write at the end of a month with 3.
  x.Set(1);
  p.AccumulateCouplingOutputs();
  x.Set(2);
  p.AccumulateCouplingOutputs();
  x.Set(3);
  // The write first takes in the current values as one more step. After 1 and 2 this adds the 3,
  // which makes three steps with a sum of 6 and a mean of 2.
  p.WriteCouplingOutputs(31, 1, 2001, true, true, false);
  // The counter is the divisor of the mean, so it must return to zero together with the sums.
  EXPECT_EQ(x.settings().stepCounter, 0);
  Exchange::ExpectGrid(x.dir / "sum.grd", 6);   // 1 + 2 + 3
  Exchange::ExpectGrid(x.dir / "mean.grd", 2);  // (1 + 2 + 3) / 3
  // A running total takes only what the writes add: 3.
  Exchange::ExpectGrid(x.dir / "out/total.grd", 3);
  // The dated copies go next to the running total, with the file name as the end of the new name
  // and the month and day padded to two digits.
  Exchange::ExpectGrid(x.dir / "out/SumTotal_EndOf_Day_2001_01_31_total.grd", 3);
  Exchange::ExpectGrid(x.dir / "out/SumTotal_EndOf_Month_2001_01_total.grd", 3);
  Exchange::ExpectGrid(x.dir / "actual.grd", 3);
  EXPECT_EQ(testsupport::ReadFile(x.dir / "sum.txt"),
            "soil moisture_submodel:soil_model; 3 zones\n1\t6.000000\n2\t60.000000\n3\t600.000000\n");
  EXPECT_EQ(testsupport::ReadFile(x.dir / "mean.txt"),
            "snow storage_submodel:snow_model; 3 zones\n1\t2.000000\n2\t20.000000\n3\t200.000000\n");
  // Unlike the grid with SumTotal_DM, the total of a statistic takes in each step, so 1 + 2 + 3
  // gives 6. The title is longer than 100 characters and is cut there and closed with dots.
  EXPECT_EQ(testsupport::ReadFile(x.dir / "total.txt"),
            std::string(100, 't') + "...; 3 Gebiete\n1\t6.000000\n2\t60.000000\n3\t600.000000\n");
  // The entity soil was linked to record 0, as the heading shows, and Actual gives the 3 of the
  // last step without adding.
  EXPECT_EQ(testsupport::ReadFile(x.dir / "latest.txt"),
            "soil moisture_submodel:soil_model; 3 zones\n1\t3.000000\n2\t30.000000\n3\t300.000000\n");

  // Sum and Mean start again after a write; the running totals go on. A year's end
  // gives no yearly copy for "SumTotal_DM".
  x.Set(5);
  // One accumulation and the write make two steps of 5: the sum is 10 and the mean 10 / 2 = 5. The
  // total of the grid grows by the write alone, from 3 to 8.
  p.AccumulateCouplingOutputs();
  p.WriteCouplingOutputs(31, 12, 2001, true, true, true);
  Exchange::ExpectGrid(x.dir / "sum.grd", 10);
  Exchange::ExpectGrid(x.dir / "mean.grd", 5);
  Exchange::ExpectGrid(x.dir / "out/total.grd", 8);
  Exchange::ExpectGrid(x.dir / "out/SumTotal_EndOf_Month_2001_12_total.grd", 8);
  EXPECT_FALSE(fs::exists(x.dir / "out/SumTotal_EndOf_Year_2001_total.grd"));
  EXPECT_THAT(testsupport::ReadFile(x.dir / "sum.txt"), HasSubstr("\n1\t10.000000\n"));
  EXPECT_THAT(testsupport::ReadFile(x.dir / "total.txt"), HasSubstr("\n1\t16.000000\n"));  // 6 + 5 + 5

  // The other model learns of the outputs through the out-semaphore and its content.
  EXPECT_EQ(p.GetOutSemaphoreFileName(), "out.sem");
  EXPECT_EQ(p.GetOutSemaphoreContent(), "ready");
}

TEST(CouplingExchange, ExternalGridsAreReadAfterTheSemaphoreAndOnlyTheirFilesChange) {
  Exchange x;
  ASSERT_EQ(x.code, 0) << x.out.str();
  defaultini& p = *x.probe;
  p.ResolveCouplingEntities(&x.registry.records, 101);
  // These rows count from 0, the grids in the probe from 1, so the gap at [2][1] is looked up as
  // [3][2] below.
  const auto rows = [](float v) {
    testsupport::Rows r = testsupport::Uniform(4, 5, v);
    r[2][1] = kNodata;
    return r;
  };
  // The three files get different values, so a grid stored under the wrong entity is noticed.
  testsupport::WriteAsciiGrid(x.dir / "ext_a.asc", rows(7), 1000, 2000, 100, kNodata);
  testsupport::WriteAsciiGrid(x.dir / "ext_b.asc", rows(8), 1000, 2000, 100, kNodata);
  testsupport::WriteAsciiGrid(x.dir / "ext_c.asc", rows(9), 1000, 2000, 100, kNodata);
  WriteFile(x.dir / "in.sem", "grids ready\n");
  // Names in the top directory before the call. Comparing them with the names afterwards also
  // reveals files that should not have been touched, such as the control file.
  std::set<std::string> before;
  for (const auto& entry : fs::directory_iterator(x.dir.path())) before.insert(entry.path().filename().string());

  p.ReadExternalGrids(2000, 12, 31, 6);
  EXPECT_EQ(x.Grid("landuse1")[1][1], 7);
  // The entry has fill code 0, and the gap in the file arrives in memory as nodata.
  EXPECT_EQ(x.Grid("landuse1")[3][2], kNodata);
  EXPECT_EQ(x.Grid("CoordX")[4][5], 8);
  EXPECT_EQ(x.Grid("CoordY")[2][2], 9);
  EXPECT_THAT(x.out.str(), HasSubstr("reading ext_a.asc for defaults...\nreading ext_b.asc for defaults...\n"));

  // ext_a is renamed with the date and the processor clock, ext_b deleted, ext_c kept,
  // the semaphore deleted; nothing else changes.
  std::set<std::string> after;
  for (const auto& entry : fs::directory_iterator(x.dir.path())) after.insert(entry.path().filename().string());
  std::set<std::string> gone, added;
  for (const std::string& name : before)
    if (!after.count(name)) gone.insert(name);
  for (const std::string& name : after)
    if (!before.count(name)) added.insert(name);
  EXPECT_EQ(gone, (std::set<std::string>{"ext_a.asc", "ext_b.asc", "in.sem"}));
  ASSERT_EQ(added.size(), 1u);
  // Compares just the prefix, because the clock value at the end of the name differs from run to
  // run.
  EXPECT_THAT(*added.begin(), ::testing::StartsWith("ext_a.asc_2000_12_31_06_"));
  EXPECT_THAT(testsupport::ReadFile(x.dir / *added.begin()), ::testing::StartsWith("ncols"));

  // Without the semaphore file the reading stops with code 1001 after the grids.
  testsupport::WriteAsciiGrid(x.dir / "ext_a.asc", rows(1), 1000, 2000, 100, kNodata);
  testsupport::WriteAsciiGrid(x.dir / "ext_b.asc", rows(2), 1000, 2000, 100, kNodata);
  // Empties the stream by exchanging its content; the object itself must stay, because the probe
  // was built with it.
  std::ostringstream().swap(x.out);
  try {
    p.ReadExternalGrids(2000, 12, 31, 7);
    ADD_FAILURE() << "no semaphore file";
  } catch (const ModelError& e) {
    EXPECT_EQ(e.code(), 1001);
  }
  EXPECT_THAT(x.out.str(), EndsWith("Fehler beim Löschen der Semaphor-Datei in.sem\n"));
  // The new value 1 has replaced the 7, so the grids are already changed when the error is raised.
  EXPECT_EQ(x.Grid("landuse1")[1][1], 1);
}

// Grid names must match as a whole and in case: neither landuse for landuse1 nor coordx for CoordX
// is accepted. The search through the statistics ends at the first free record, so a title behind
// it is not found.
TEST(CouplingExchange, EntitiesThatNameNoGridOrStatisticStopWithCode1004) {
  const std::string head = "\n-----------------error------------\n";
  struct Case {
    const char* what;
    std::string lists;  // the read, write and statistics lists
    std::string message;
  };
  const std::vector<Case> cases = {
      {"read grid", "1\next.asc landuse 0 0\n0\n0\n",
       head + "error looking for internal grid to read from ext.asc, with internal name \"landuse\"\npossible "
              "reason: internal name of the grid is wrong (case sensitive!)\n"},
      {"write grid", "0\n1\nout.grd coordx Actual\n0\n",
       head + "error looking for internal grid to write to out.grd with internal name \"coordx\"\npossible reason: "
              "internal name of the grid is wrong (case sensitive!)\n"},
      {"statistic behind a free record", "0\n0\n1\nhidden.txt hidden Sum\n",
       head + "error looking for zozanl statistic with internal name \"hidden\"\npossible reason: name of the "
              "statistic entity is wrong (case sensitive!)\n"},
  };
  for (const Case& c : cases) {
    const std::string section = "1\nin.sem\n100\nH\n60\n" + c.lists + "out.sem\nready\n";
    CouplingRun run(section.c_str());
    // The set-up accepts unknown names without an error, because they are looked up only when the
    // entities are resolved.
    ASSERT_EQ(run.code, 0) << c.what << run.out.str();
    Registry registry;
    // The message is compared in full below, so the output of the set-up has to go first.
    std::ostringstream().swap(run.out);
    int code = 0;
    try {
      run.probe->ResolveCouplingEntities(&registry.records, 101);
    } catch (const ModelError& e) {
      code = e.code();
    }
    EXPECT_EQ(code, 1004) << c.what;
    EXPECT_EQ(run.out.str(), c.message) << c.what;
  }
}

}  // namespace

namespace {

// Runs the program itself, where the code of a ModelError becomes the exit code, as the 10 for the
// wrong mode letter shows.
TEST(CouplingInARun, SettingsAreReadAndFreedAndNothingIsExchanged) {
  struct Case {
    const char* what;
    std::string section;
    int exitCode;
    const char* message;
  };
  std::string modeTwo = kExchangeSection;
  modeTwo[0] = '2';
  const std::vector<Case> cases = {
      {"mode 1", kExchangeSection, 0, "the end.\n"},
      {"mode 2", modeTwo, 0, "the end.\n"},
      {"mode letter X", "1\nin.sem\n100\nX\n", 10,
       "error reading Coupling Mode (I, H, D, M or Y) for external gw table grid defaults\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testsupport::WriteSmallRunGrids(dir.path());
    ControlFileText control = SmallRunControl();
    control.Set("[ExternalCoupling]", c.section);
    WriteFile(dir / "run.cntrl", control.Text());
    // An exchange would delete this semaphore and rename ext_a.asc, so both files still being
    // there shows that none took place.
    WriteFile(dir / "in.sem", "");
    WriteFile(dir / "ext_a.asc", "");
    const auto result = testsupport::RunProgram({"run.cntrl"}, dir.path());
    EXPECT_EQ(result.exitCode, c.exitCode) << c.what << result.output;
    EXPECT_THAT(result.output, HasSubstr(c.message)) << c.what;
    // No exchange in a run: the semaphore and the external grid stay, nothing is written.
    EXPECT_TRUE(fs::exists(dir / "in.sem")) << c.what;
    EXPECT_TRUE(fs::exists(dir / "ext_a.asc")) << c.what;
    EXPECT_FALSE(fs::exists(dir / "sum.grd")) << c.what;
  }
}

}  // namespace
