// The routing block of the storage-content file: a module started from the block of
// another continues exactly as the other does, across a flood that moves the
// cascades to other rows of their tables; what the block holds for a SUMTRIB channel,
// an inflow and an element without reservoirs; the storage switches that read it;
// every mismatch and unreadable value with its position; a write that fails.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/ModelDate.h"
#include "support/fixtures.h"
#include "support/routing_module_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::Channel;
using testsupport::CountOf;
using testsupport::ReadFile;
using testsupport::RoutingBasin;
using testsupport::RoutingSection;
using testsupport::WriteFile;

// Subbasins 1 (2 km2), 2, 3 (1 km2 each) and 4 (2 km2): 1, 2 and 3 drain into 4
// through one SUMTRIB channel, and an inflow of 2.5 m3/s joins 4.
const testsupport::Rows kZones = {{1, 1, 2}, {3, 4, 4}};
std::string Descriptions() {
  return "TG 1 (A = 2, f = 1)\nTG 2 (A = 1, f = 1)\nTG 3 (A = 1, f = 1)\nTG 4 (A = 6, f = 1)\n   SUMTRIB 1 & 2 & 3 " +
         Channel(4) + "\n   ZL 1 = constant 2.5 m3/s " + Channel(10, 8000, 0.001f) + "\n";
}

class RoutedBasin {
 public:
  RoutedBasin() : basin(kZones) {
    section.descriptions = Descriptions();
    basin.SetRunoff({0.05f, 0.05f, 0.05f, 0.05f});
    routing = basin.Start(section);
  }
  // Hourly steps k = from..to with the runoff of the step.
  void Steps(int from, int to, float (*runoff)(int)) {
    testsupport::WorkingDirectory here(basin.Directory().path());
    for (int k = from; k <= to; ++k) {
      basin.SetRunoff({runoff(k), runoff(k) * 0.5f, runoff(k) * 2, runoff(k)});
      const ModelDate d{k % 24, 1 + k / 24, 1, 2000};
      routing->TimeStep(d.hour, d.day, d.month, d.year);
    }
  }
  std::string File() const { return basin.Path("storage.ftz"); }
  // Keeps the file name and reads the block for the switch.
  void Read(int storageSwitch) {
    testsupport::WorkingDirectory here(basin.Directory().path());
    const std::string name = File();
    routing->ReadStorageContent(&name, storageSwitch);
  }
  std::string Write() {
    testsupport::WorkingDirectory here(basin.Directory().path());
    routing->WriteStorageContent();
    return ReadFile(File());
  }

  RoutingBasin basin;
  RoutingSection section;
  std::unique_ptr<abflussmodellklasse> routing;
};

// Low water until step 30, then a flood of 30 mm per hour.
float Flood(int k) { return k <= 30 ? 0.05f : 30.0f; }

TEST(RoutingStorageContent, AModuleStartedFromTheBlockContinuesExactly) {
  RoutedBasin one;
  one.Read(0);
  one.Steps(1, 30, Flood);
  const std::string text = one.Write();

  RoutedBasin two;
  WriteFile(two.File(), text);
  two.Read(1);
  EXPECT_EQ(two.Write(), text);

  // The flood moves the channels to other rows of their tables: the continuation
  // needs the register ends of the sub-channels.
  const int rowBefore = one.routing->Element(4).FindWqTableRow(1, one.routing->RoutingInput()[1]);
  one.Steps(31, 60, Flood);
  two.Steps(31, 60, Flood);
  EXPECT_NE(one.routing->Element(4).FindWqTableRow(1, one.routing->RoutingInput()[1]), rowBefore);
  for (std::size_t slot = 1; slot < one.routing->RoutingInput().size(); ++slot)
    EXPECT_EQ(two.routing->RoutingInput()[slot], one.routing->RoutingInput()[slot]) << "slot " << slot;
  EXPECT_EQ(two.Write(), one.Write());
}

TEST(RoutingStorageContent, TheBlockHoldsEverySubbasinOfASumtribChannelAndTheInflowsOwnChannel) {
  RoutedBasin one;
  one.Read(0);
  one.Steps(1, 5, Flood);
  const std::string text = one.Write();
  EXPECT_EQ(text.rfind("[routing_model]\n1 (routing subbasin with tributaries)\n0 (number of reservoirs)\n\n\n2 ", 0),
            0u)
      << text;
  EXPECT_EQ(CountOf(text, "0 (number of reservoirs)\n\n\n"), 4);
  // The further subbasins 2 and 3 first, the channel's own subbasin 1 last, each with
  // the sub-channel lines of the channel.
  const std::size_t two = text.find("0 2 (tracer/flow index and tributary subbasin)\n");
  const std::size_t three = text.find("0 3 (tracer/flow index and tributary subbasin)\n");
  const std::size_t own = text.find("0 1 (tracer/flow index and tributary subbasin)\n");
  ASSERT_NE(own, std::string::npos);
  EXPECT_LT(two, three);
  EXPECT_LT(three, own);
  const int nsub = static_cast<int>(one.routing->Element(4).Table(1).nsub);
  EXPECT_EQ(CountOf(text, "(wqtab[local tributary 1].Qaus[subchannel 1][1..4])\n"), 3);
  EXPECT_EQ(CountOf(text, "].outoffset[subchannel "),
            3 * nsub + static_cast<int>(one.routing->Element(4).Table(2).nsub));
  // The inflow (slot 4 + 1) with the sub-channel lines of its own channel, 2.
  const std::size_t inflow = text.find("0 5 (tracer/flow index and external inflow)\n");
  ASSERT_NE(inflow, std::string::npos);
  EXPECT_NE(text.find("(wqtab[local tributary 2].Qaus[subchannel 1][1..4])", inflow), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "\n\n\n\n");
}

TEST(RoutingStorageContent, OnlyTheSwitchesThatReadTheBlockOpenTheFile) {
  for (int storageSwitch : {0, 2, 4}) {
    RoutedBasin run;
    EXPECT_NO_THROW(run.Read(storageSwitch)) << storageSwitch;
  }
  for (int storageSwitch : {1, 3}) {
    RoutedBasin run;
    EXPECT_EQ(testsupport::ErrorCodeOf([&] { run.Read(storageSwitch); }), 61);
    EXPECT_THAT(run.basin.messages.str(), HasSubstr("error opening storage content file " + run.File() + "\n"));
  }
  // No name: nothing is read, and the end of the run writes "storage.ftz".
  RoutedBasin run;
  run.routing->ReadStorageContent(nullptr, 1);
  EXPECT_THAT(run.Write(), HasSubstr("[routing_model]\n"));
}

TEST(RoutingStorageContent, ABlockThatDoesNotFitStopsWith71AtItsPosition) {
  RoutedBasin one;
  one.Read(0);
  one.Steps(1, 3, Flood);
  const std::string written = one.Write();
  const auto replace = [](std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  struct Case {
    std::string name;
    std::function<void(std::string&)> change;
    std::string message;
  };
  // Positions of element 4: 1 its first line, 2 the header of subbasin 2, then per
  // sub-channel 2 for its Qaus and qvzuq lines and 1 for its register end, then the
  // header of subbasin 3.
  const int nsub = static_cast<int>(one.routing->Element(4).Table(1).nsub);
  const std::string third = std::to_string(3 + 3 * nsub);
  const auto valueOf = [](std::string& t, const std::string& comment, const std::string& value) {
    const std::size_t at = t.find(comment);
    ASSERT_NE(at, std::string::npos) << comment;
    const std::size_t line = t.rfind('\n', at) + 1;
    t.replace(line, at - line, value);
  };
  const std::vector<Case> cases = {
      {"no routing block", [](std::string& t) { t = "[soil_model]\n"; },
       "error locking for the section routing_model in "},
      {"another TG code", [&](std::string& t) { replace(t, "\n3 (routing subbasin", "\n7 (routing subbasin"); },
       "error reading subbasin code in file STORAGE (position 1)\n"},
      {"another tracer index", [&](std::string& t) { replace(t, "0 2 (tracer/flow index", "1 2 (tracer/flow index"); },
       "error reading tracer code in file STORAGE (position 2)\n"},
      {"another tributary", [&](std::string& t) { replace(t, "0 3 (tracer/flow index", "0 2 (tracer/flow index"); },
       "error reading tributary index in file STORAGE (position " + third + ")\n"},
      {"a register end outside its sub-channel",
       [&](std::string& t) { valueOf(t, " (wqtab[local tributary 1].outoffset[subchannel 1])", "-1"); },
       "error reading sub-channel register end in file STORAGE (position 5)\n"},
      {"a reservoir", [&](std::string& t) { replace(t, "\n0 (number of reservoirs)", "\n1 (number of reservoirs)"); },
       "error reading reservoir code in file STORAGE (position 2)\n"},
      {"a word among the values",
       [&](std::string& t) { valueOf(t, " (wqtab[local tributary 1].qvzuq[subchannel 1])", "x"); },
       "error reading storage values in file STORAGE (position 4)\n"},
      {"the file ends inside the block", [](std::string& t) { t = t.substr(0, t.find("0 3 (tracer") + 20); },
       "error reading storage values in file STORAGE (position " + third + ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoutedBasin two;
    std::string text = written;
    c.change(text);
    WriteFile(two.File(), text);
    EXPECT_EQ(testsupport::ErrorCodeOf([&] { two.Read(1); }), 71);
    std::string message = c.message;
    const std::size_t at = message.find("STORAGE");
    if (at != std::string::npos) message.replace(at, 7, two.File());
    EXPECT_THAT(two.basin.messages.str(), HasSubstr(message));
  }
}

TEST(RoutingStorageContent, AWriteThatFailsStopsWith61AndLeavesTheEarlierFile) {
  RoutedBasin run;
  run.Read(0);
  WriteFile(run.File(), "the earlier state\n");
  std::filesystem::create_directory(run.File() + ".tmp");
  EXPECT_EQ(testsupport::ErrorCodeOf([&] { run.Write(); }), 61);
  EXPECT_THAT(run.basin.messages.str(),
              HasSubstr("couldn\xC2\xB4t open file \"" + run.File() +
                        "\" \n(model version doesn\xC2\xB4t support this feature or write access error)\n"));
  EXPECT_EQ(ReadFile(run.File()), "the earlier state\n");
  std::filesystem::remove(run.File() + ".tmp");

  // The rename fails where a directory stands under the name: the temporary file goes.
  RoutedBasin blocked;
  blocked.Read(0);
  std::filesystem::create_directory(blocked.File());
  EXPECT_EQ(testsupport::ErrorCodeOf([&] { blocked.routing->WriteStorageContent(); }), 61);
  EXPECT_THAT(blocked.basin.messages.str(), HasSubstr("error writing storage content file " + blocked.File() + "\n"));
  EXPECT_FALSE(std::filesystem::exists(blocked.File() + ".tmp"));
}

}  // namespace
