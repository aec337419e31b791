// The soil block of the storage-content file: what a run ends with comes back in the
// next one (flow-time queues, QDd, QD, QBB, SDmean), the checks of the subbasins and
// parameters against the section, blocks written before QD, QBB and SDmean were
// stored, the last of several blocks, values that cannot be read, and a write that
// fails.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "setup/soil_table_entry.h"
#include "support/basin_fixture.h"
#include "support/fixtures.h"
#include "waterbalance/infiltrationsmodellklasse.h"

namespace {

using ::testing::HasSubstr;
using testsupport::ReadFile;
using testsupport::Rows;
using testsupport::Uniform;
using testsupport::WriteFile;

constexpr float N = -9999;

// The section with hourly steps, the same parameters for both subbasins, the storage
// switch and "storage.ftz". The 14 parameter lines in the units read.
struct Section {
  std::vector<std::string> parameters = {"0.03",  "1e-5", "0.05", "12",  "20", "48",  "1000",
                                         "0.002", "0.1",  "5",    "0.5", "2",  "0.8", "0"};
  int storageSwitch = 0;
  std::string Text() const {
    std::string s = "1  on\n60  minutes\n2  method\n";
    for (const char* g : {"sd", "suz", "sif", "sbia", "nfkia", "ssp", "qd", "qi"}) s += std::string(g) + ".grd\n0\n";
    s += "peak.grd\n";
    for (const char* f : {"qd", "qi", "qb", "qbb", "qges", "sb", "suz", "sif", "sd"}) s += std::string(f) + ".stat 0\n";
    s += "1 2  codes\n";
    for (const std::string& line : parameters) s += line + " " + line + "\n";
    return s + std::to_string(storageSwitch) + "  storage switch\nstorage.ftz\n";
  }
};

// Subbasins 1 and 2 of 1 km2 cells with flow times of one and two hours (queues of
// two slots); 40 mm of rain per hour, so that the stores and queues fill.
class SoilRun {
 public:
  explicit SoilRun(const Rows& flowSeconds = {{3600, 7200}, {7200, 3600}}) : cwd(basin.Directory().path()) {
    const Rows zones = {{1, 1}, {2, 2}};
    const auto on = [&](float value) { return Uniform(2, 2, value); };
    basin.AddGrid("zonegrid_soilmodel", zones);
    basin.AddGrid("hydraulic_conductivity", on(1e-6f));
    basin.AddGrid("topographic_faktor", {{9, 10}, {10, 11}});
    basin.AddGrid("soil_storage", on(0.5f));
    basin.AddGrid("available_soil_moisture", on(100));
    basin.AddGrid("root_depth1", on(1));
    basin.AddGrid("soil_types", on(1));
    basin.AddGrid("precipitation", on(40));
    basin.AddGrid("flow_times", flowSeconds);
    soilTable.resize(2);
    soilTable[1].code = soilTable[0].code = 1;
    soilTable[1].mSB = 40;
    soilTable[1].FCap = 20;
    basin.tables.soil = &soilTable;
    basin.control.Set("[infiltration_model]", "0  off\n");
  }
  // The model of the section; the status it ended with.
  int Build(const Section& section) {
    basin.control.Set("[soil_model]", section.Text());
    basin.WriteControlFile();
    int status = -1;
    try {
      soil = std::make_unique<infiltrationsmodellklasse>(status, basin.Settings());
      soil->SetInitialized(1);
    } catch (const ModelError& e) {
      EXPECT_EQ(e.code(), status);
    }
    return status;
  }
  void Steps(int n) {
    for (int k = 1; k <= n; ++k) soil->TimeStep(k, 1, 1, 2000);
  }
  std::string File() const { return basin.Path("storage.ftz"); }

  testsupport::BasinFixture basin{Rows{{1, 1}, {2, 2}}};
  testsupport::WorkingDirectory cwd;
  std::vector<soil_table_entry> soilTable;
  std::unique_ptr<infiltrationsmodellklasse> soil;
};

// The block of a cold start after three wet hours.
std::string EndOfRun() {
  SoilRun run;
  EXPECT_EQ(run.Build(Section{}), 0) << run.basin.messages.str();
  run.Steps(3);
  run.soil->WriteStorageContent();
  return ReadFile(run.File());
}

TEST(SoilStorageContent, ARestartTakesOverTheQueuesAndStoresTheRunEndedWith) {
  SoilRun first;
  ASSERT_EQ(first.Build(Section{}), 0) << first.basin.messages.str();
  first.Steps(3);
  first.soil->WriteStorageContent();
  const std::string text = ReadFile(first.File());
  EXPECT_EQ(text.rfind("[soil_model]\n2 (number of subasins)\n1\t2\t(code)\n30\t30\t(m:\trecession constant)\n", 0), 0u)
      << text;
  EXPECT_THAT(text, HasSubstr("1 2 (zone 1 and maxzeit)\n"));
  EXPECT_THAT(text, HasSubstr("restart state of the subbasins: zone, QD, QBB, SDmean\n"));

  SoilRun next;
  WriteFile(next.File(), text);
  Section warm;
  warm.storageSwitch = 2;  // the block alone, no state grids
  ASSERT_EQ(next.Build(warm), 0) << next.basin.messages.str();
  for (int z = 1; z <= 2; ++z) {
    SCOPED_TRACE(z);
    const auto& a = first.soil->Subbasin(z);
    const auto& b = next.soil->Subbasin(z);
    EXPECT_GT(a.QD, 0);  // the linear store of the direct flow holds water
    EXPECT_EQ(b.QD, a.QD);
    EXPECT_EQ(b.QBB, a.QBB);
    EXPECT_NE(b.QBB, 0.1f);  // not QBBini
    EXPECT_EQ(b.SDmean, a.SDmean);
    EXPECT_EQ(b.QDd, a.QDd);
    ASSERT_EQ(next.soil->Queue(z).size(), 3u);
    for (int t = 1; t <= 2; ++t) {
      const ZoneRecord& p = first.soil->Queue(z)[static_cast<std::size_t>(t)];
      const ZoneRecord& q = next.soil->Queue(z)[static_cast<std::size_t>(t)];
      EXPECT_EQ(q.n, p.n);
      EXPECT_EQ(q.sx, p.sx);
      EXPECT_EQ(q.zonenwert, p.zonenwert);
      EXPECT_EQ(q.rel, p.rel);
      EXPECT_EQ(q.RelCellSum, p.RelCellSum);
    }
  }
  // Written again, the block is the same to the last digit.
  std::filesystem::remove(next.File());
  next.soil->WriteStorageContent();
  EXPECT_EQ(ReadFile(next.File()), text);
}

TEST(SoilStorageContent, BlocksWithoutTheStoresStartThemAsACheckedColdStartWould) {
  // A block as written before QD, QBB and SDmean were stored: they start at 0, QBBini
  // and the mean of the deficit grid; the queues come back all the same.
  std::string text = EndOfRun();
  const std::size_t from = text.find("restart state of the subbasins");
  ASSERT_NE(from, std::string::npos);
  text = text.substr(0, from) + "\n";
  SoilRun cold;
  ASSERT_EQ(cold.Build(Section{}), 0);
  SoilRun next;
  WriteFile(next.File(), text);
  Section warm;
  warm.storageSwitch = 2;
  ASSERT_EQ(next.Build(warm), 0) << next.basin.messages.str();
  EXPECT_EQ(next.soil->Subbasin(1).QD, 0);
  EXPECT_EQ(next.soil->Subbasin(1).QBB, 0.1f);
  EXPECT_EQ(next.soil->Subbasin(1).SDmean, cold.soil->Subbasin(1).SDmean);
  EXPECT_GT(next.soil->Queue(2)[1].sx, 0);
}

TEST(SoilStorageContent, TheReaderTakesTheLastBlockOfTheFile) {
  // Without routing nothing creates the file anew: each run appends its block.
  const std::string text = EndOfRun();
  std::string older = text;
  const std::size_t at = older.find("(QDd[1])");
  ASSERT_NE(at, std::string::npos);
  const std::size_t line = older.rfind('\n', at) + 1;
  older.replace(line, at - line, "123 ");
  SoilRun next;
  WriteFile(next.File(), "[routing_model]\n\n" + older + text);
  Section warm;
  warm.storageSwitch = 2;
  ASSERT_EQ(next.Build(warm), 0) << next.basin.messages.str();
  EXPECT_NE(next.soil->Subbasin(1).QDd, 123.0f);

  // The writer keeps what stands in front of its block.
  std::filesystem::remove(next.File());
  WriteFile(next.File(), "[routing_model]\n1 (routing subbasin with tributaries)\n");
  next.soil->WriteStorageContent();
  const std::string both = ReadFile(next.File());
  EXPECT_EQ(both.rfind("[routing_model]\n1 (routing subbasin with tributaries)\n[soil_model]\n", 0), 0u) << both;
}

TEST(SoilStorageContent, ABlockThatDoesNotFitTheSectionStopsTheRestart) {
  const std::string written = EndOfRun();
  struct Case {
    std::string name;
    std::function<void(Section&, std::string&)> change;
    Rows flowSeconds;
    int code;
    std::string message;
  };
  const Rows flows = {{3600, 7200}, {7200, 3600}};
  const auto replaceLine = [](std::string& text, const std::string& comment, const std::string& values) {
    const std::size_t at = text.find(comment);
    const std::size_t line = text.rfind('\n', at) + 1;
    text.replace(line, at - line, values);
  };
  const std::vector<Case> cases = {
      {"m changed", [](Section& s, std::string&) { s.parameters[0] = "0.04"; }, flows, 71,
       "error in storage file content reading m:\nvalue in actual control is:   40\nbut value in storage file is: "
       "30\nTarvel throws...\n"},
      {"a stored 0 against 0.000001", [](Section& s, std::string&) { s.parameters[13] = "0.000001"; }, flows, 71,
       "error in storage file content reading SR_Anteil:"},
      {"a relative difference of 0.000005 passes", [](Section& s, std::string&) { s.parameters[12] = "0.800004"; },
       flows, 0, ""},
      {"a relative difference of 0.00002 does not", [](Section& s, std::string&) { s.parameters[12] = "0.800016"; },
       flows, 71, "error in storage file content reading rueck:"},
      {"a flow-time grid with another maxzeit",
       [](Section&, std::string&) {},
       {{3600, 10800}, {7200, 3600}},
       71,
       "error in storage file content reading maxzeit of actual subbasin:\nvalue in actual control is:   3\nbut "
       "value in storage file is: 2\n"},
      {"another subbasin count", [&](Section&, std::string& t) { replaceLine(t, "(number of subasins)", "3 "); }, flows,
       71, "error in storage file content reading number of subbasins:"},
      {"another subbasin code", [&](Section&, std::string& t) { replaceLine(t, "(code)", "1\t3\t"); }, flows, 71,
       "error in storage file content reading subbasin code:"},
      {"no soil block", [](Section&, std::string& t) { t = "[routing_model]\n\n"; }, flows, 71,
       "error locking for the section soil_model in storage.ftz\n"},
      {"a parameter line cut short", [&](Section&, std::string& t) { replaceLine(t, "(Kkorr:", "0.05\t"); }, flows, 71,
       "error reading Kkorr from the soil_model block of the storage content file storage.ftz (position 6)\n"},
      {"a queue slot of four fields",
       [](Section&, std::string& t) {
         const std::size_t at = t.find("(zoneFZT");
         const std::size_t line = t.rfind('\n', at) + 1;
         t.replace(line, at - line, "1 2 3 4 ");
       },
       flows, 71, "error in storage file content reading number of fields for zonal statistics QD:"},
      {"the file ends inside the stores",
       [](Section&, std::string& t) { t = t.substr(0, t.find("2 ", t.find("restart state of the subbasins"))); }, flows,
       71, "error reading QD, QBB and SDmean from the soil_model block of the storage content file storage.ftz"},
      {"no file", [](Section&, std::string& t) { t.clear(); }, flows, 61,
       "error opening storage content file storage.ftz\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoilRun next(c.flowSeconds);
    Section section;
    section.storageSwitch = 2;
    std::string text = written;
    c.change(section, text);
    if (!text.empty()) WriteFile(next.File(), text);
    EXPECT_EQ(next.Build(section), c.code);
    if (!c.message.empty()) {
      EXPECT_THAT(next.basin.messages.str(), HasSubstr(c.message));
    }
  }
}

TEST(SoilStorageContent, AWriteThatFailsStopsWith61AndLeavesTheEarlierFile) {
  SoilRun run;
  ASSERT_EQ(run.Build(Section{}), 0);
  run.Steps(1);
  WriteFile(run.File(), "the earlier state\n");
  // The temporary file cannot be created where a directory of its name stands.
  std::filesystem::create_directory(run.File() + ".tmp");
  try {
    run.soil->WriteStorageContent();
    ADD_FAILURE() << "no error";
  } catch (const ModelError& e) {
    EXPECT_EQ(e.code(), 61);
  }
  EXPECT_THAT(run.basin.messages.str(),
              HasSubstr("error appending the soil_model block to the storage content file storage.ftz\n"));
  EXPECT_EQ(ReadFile(run.File()), "the earlier state\n");
  std::filesystem::remove(run.File() + ".tmp");
}

}  // namespace
