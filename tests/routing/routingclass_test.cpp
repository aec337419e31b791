// The routing element's set-up: its abstractions and reservoirs, what it refuses
// (codes outside the zone list), the area shares of the outlet and its channels with the
// correction of the outlet's area, the unit conversions, the storage-element arrays
// it links into the module, the dormant exchange records, and its clean-up.

#include "routing/routingclass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/routing_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::ChannelValues;
using testsupport::RoutingArrays;

// 200 km2: subbasins 1 (100), 2 (50), 3 (30), 4 (20).
const std::vector<testsupport::RoutedSubbasin> kBasin = {{1, 100}, {2, 50}, {3, 30}, {4, 20}};
// The first five values are storage constants of the main channel and the flood plain in hours,
// their widths, and the depth of the main channel in metres. Then come the two Manning
// coefficients, the slope, the length in metres and a catchment area of 100 km2. The tests pass
// the same set for each channel, so the area here need not match the subbasins that drain through
// it.
const ChannelValues kChannel = {1, 1, 5, 50, 1, 30, 15, 0.002f, 5000, 100};

routingclass::Counts Counts(int ol, int sumtrib, int ampersand, int zl, int al = 0, int sp = 0) {
  routingclass::Counts c;
  c.ol = ol;
  c.sumtrib = sumtrib;
  c.ampersand = ampersand;
  c.zl = zl;
  c.al = al;
  c.sp = sp;
  return c;
}

// Both counts hold as soon as Element returns. No InitChannel or CheckSubbasinAreas is called,
// although one OL is announced.
TEST(RoutingElement, AbstractionsAndReservoirsAreBuiltWithTheElement) {
  struct Case {
    int al, sp;
  };
  for (const Case c : {Case{1, 0}, Case{0, 2}, Case{1, 1}}) {
    RoutingArrays arrays(kBasin, 0, 4);
    std::ostringstream messages;
    int status = -1;
    auto element = arrays.Element(status, messages, Counts(1, 0, 0, 0, c.al, c.sp), 2, 150, 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(messages.str(), "");
    EXPECT_EQ(element->AbstractionCount(), c.al);
    EXPECT_EQ(element->ReservoirCount(), c.sp);
  }
}

// The two stages refuse a code differently: Element hands 41 back through status, while
// InitChannel raises it as an error that ErrorCodeOf catches.
TEST(RoutingElement, CodesOutsideTheZoneListAreRefused) {
  RoutingArrays arrays(kBasin, 1, 4);
  std::ostringstream messages;
  int status = -1;
  arrays.Element(status, messages, Counts(0, 0, 0, 0), 7, 10, 1);
  EXPECT_EQ(status, 41);
  EXPECT_EQ(messages.str(), "there is no subbasin with code 7\n");

  struct Case {
    const char* name;
    int code;
    // The first entry is the number of further codes and the codes follow it: {0} means none, {2,
    // 4, 8} adds subbasins 4 and 8 to the first code.
    std::vector<int> list;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"OL code", 9, {0}, "there cant be a tributary with code 9 for no subbasin (according to zones)\n"},
      {"code after &", 3, {2, 4, 8}, "there cant be a tributary with code 8 for no subbasin (according to zones)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    // A new element per case keeps a refused channel from affecting the next one. The counts
    // announce one OL and one SUMTRIB with two codes after the &, which covers both cases.
    auto element = arrays.Element(status, out, Counts(1, 1, 2, 0), 2, 150, 1);
    ASSERT_EQ(status, 0);
    // Channels are numbered with the OLs first and the SUMTRIBs after them, so a list with further
    // codes belongs to channel 2.
    const int channel = c.list.size() > 1 ? 2 : 1;
    EXPECT_EQ(
        testsupport::ErrorCodeOf([&] { element->InitChannel(channel, c.code, c.list, kChannel, 1, 5000, 20, 4, 0); }),
        41);
    EXPECT_EQ(out.str(), c.message);
  }
}

// A share is the area of the outlet or of a channel divided by their total, times the factor. With
// 50 km2 in the outlet and 100 km2 in OL 1, that is 50/150 and 100/150; a factor of 2 doubles
// both. An outlet that is its own OL gets 0 for that channel, since its area is already in share
// 0. An inflow brings no area.
TEST(RoutingElement, AreaSharesOfTheOutletAndItsChannelsSumToTheOutletFactor) {
  struct Case {
    const char* name;
    routingclass::Counts counts;
    // The area as the control file gives it, which the zone areas override when they differ, and
    // the factor that the shares sum to.
    double tgarea, tgfactor;
    std::vector<float> shares;  // areashare 0..OL + SUMTRIB
    float outletShare;          // the outlet's entry of the area table afterwards
    const char* message;
  };
  // Outlet 2 with: OL 1; OL 1 and OL 2 (itself); SUMTRIB 3 & 4; OL 1 and a ZL.
  const std::vector<Case> cases = {
      {"one OL", Counts(1, 0, 0, 0), 150, 1, {1.0f / 3, 2.0f / 3}, 0.75f, ""},
      {"factor 2", Counts(1, 0, 0, 0), 150, 2, {2.0f / 3, 4.0f / 3}, 0.75f, ""},
      {"the outlet as its own OL", Counts(2, 0, 0, 0), 150, 1, {1.0f / 3, 2.0f / 3, 0}, 0.75f, ""},
      {"SUMTRIB", Counts(0, 1, 1, 0), 100, 1, {0.5f, 0.5f}, 0.5f, ""},
      {"with an inflow", Counts(1, 0, 0, 1), 150, 1, {1.0f / 3, 2.0f / 3}, 0.75f, ""},
      {"area corrected",
       Counts(1, 0, 0, 0),
       140,
       1,
       {1.0f / 3, 2.0f / 3},
       0.75f,
       "Basin 2: area in contr.file: 140 <-> zone-grid 150 (adjusted to the latter)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoutingArrays arrays(kBasin, c.counts.zl, 4);
    std::ostringstream messages;
    int status = -1;
    auto element = arrays.Element(status, messages, c.counts, 2, c.tgarea, c.tgfactor);
    ASSERT_EQ(status, 0);
    int channel = 0;
    // The channel number runs on through OL, SUMTRIB and ZL in this order, whichever of them a
    // case has.
    for (int i = 1; i <= c.counts.ol; ++i) element->InitChannel(++channel, i, {0}, kChannel, 1, 5000, 20, 4, 0);
    if (c.counts.sumtrib) element->InitChannel(++channel, 3, {1, 4}, kChannel, 1, 5000, 20, 4, 0);
    if (c.counts.zl) {
      // The inflow is set up under the number its channel gets on the next line. That channel then
      // takes the inflow's own number as its code, with an empty list.
      element->InitInflow(channel + 1, 1, routingclass::kConstant, "", 0, 0, 1.0f, 2000, 1, 1, 0);
      element->InitChannel(++channel, 1, {}, kChannel, 1, 5000, 20, 4, 0);
    }
    // The shares need the areas of all channels, so this comes after the last InitChannel.
    element->CheckSubbasinAreas();
    for (std::size_t i = 0; i < c.shares.size(); ++i)
      EXPECT_FLOAT_EQ(element->AreaShare(static_cast<int>(i)), c.shares[i]) << i;
    // The second index is the outlet's zone index. Row 0 holds its area as a part of the 200 km2
    // basin, 150/200 = 0.75 with OL 1, and row 1 holds the factor.
    EXPECT_FLOAT_EQ(arrays.areatable[0][2], c.outletShare);
    EXPECT_FLOAT_EQ(arrays.areatable[1][2], static_cast<float>(c.tgfactor));
    EXPECT_FLOAT_EQ(element->TgArea(), 200 * c.outletShare);
    EXPECT_EQ(messages.str(), c.message);
  }
}

TEST(RoutingElement, UnitConversions) {
  RoutingArrays arrays(kBasin, 0, 4);
  std::ostringstream messages;
  int status = -1;
  auto element = arrays.Element(status, messages, {}, 2, 50, 1);
  // 2.5 m3/s for an hour on 10 km2: 9000 m3 over 1e7 m2 = 0.9 mm.
  EXPECT_FLOAT_EQ(element->M3sToMm(2.5f, 10, 60), 0.9f);
  // Half the time gives half the depth: 2.5 * 0.06 * 30 / 10 = 0.45.
  EXPECT_FLOAT_EQ(element->M3sToMm(2.5f, 10, 30), 0.45f);
  // 1 mm per hour on 150 km2: 150000 m3 per 3600 s.
  EXPECT_NEAR(element->MmToM3s(1, 150, 60), 41.6667f, 1e-4);
  // Twice the depth on half the area is the same volume, so the flow equals the one above.
  EXPECT_NEAR(element->MmToM3s(2, 75, 60), 41.6667f, 1e-4);
  EXPECT_NEAR(element->MmToM3s(element->M3sToMm(7.3f, 42, 15), 42, 15), 7.3f, 1e-5);
}

// Start fills each cascade with its input, as if that flow had been running before the first step.
// A SUMTRIB channel has one array per subbasin, so 3 and 4 keep their own values although they
// share channel 2. The inflow's slot is the zone count plus its number, 4 + 1 = 5.
TEST(RoutingElement, EachChannelLinksItsStorageElementsFilledWithItsInput) {
  // OL 1, SUMTRIB 3 & 4 and ZL 1 (constant 2.5 m3/s on 100 km2) into outlet 2.
  RoutingArrays arrays(kBasin, 1, 4);
  std::ostringstream messages;
  int status = -1;
  auto element = arrays.Element(status, messages, Counts(1, 1, 1, 1), 2, 200, 1);
  ASSERT_EQ(status, 0);
  element->InitChannel(1, 1, {0}, kChannel, 1, 5000, 20, 4, 0);
  element->InitChannel(2, 3, {1, 4}, kChannel, 1, 5000, 20, 4, 0);
  element->InitInflow(3, 1, routingclass::kConstant, "", 0, 0, 2.5f, 2000, 1, 1, 0);
  element->InitChannel(3, 1, {}, kChannel, 1, 5000, 20, 4, 0);
  element->CheckSubbasinAreas();
  std::vector<float> runoff = arrays.NoRunoff();
  runoff[1] = 1;
  runoff[3] = 3;
  runoff[4] = 4;
  arrays.Start({element.get()}, runoff);
  EXPECT_FLOAT_EQ(arrays.input[5], 2.5f * 0.06f * 60 / 100);  // the inflow's slot, in mm
  struct Expected {
    int slot;
    float value;
  };
  for (const Expected& e : {Expected{1, 1}, Expected{3, 3}, Expected{4, 4}, Expected{5, 0.09f}}) {
    SCOPED_TRACE(e.slot);
    const float* elements = arrays.cascades[static_cast<std::size_t>(e.slot)];
    ASSERT_NE(elements, nullptr);
    // Elements count from 1, and 44 is the table's 40 elements plus one step of 4 sub-intervals.
    for (int m = 1; m <= 40 + 4; ++m) ASSERT_FLOAT_EQ(elements[m], e.value) << m;
  }
  EXPECT_EQ(arrays.cascades[2], nullptr);  // the outlet has no channel
  // The cascades start in the row of their input, sub-channel k behind k - 1.
  const channel::wqtab& t = element->Table(1);
  const int r = element->FindWqTableRow(1, 1);
  for (int k = 1; k <= 5; ++k) {
    // Each sub-channel has a stretch of 4 + deltamax elements, enough for the longest delay; the
    // offset marks the end of its first 4 + delta. With a delay of 1 and a deltamax of 4, the ends
    // would be 5, 13, 21, 29 and 37.
    EXPECT_EQ(t.outoffset[static_cast<std::size_t>(k)],
              (4 + t.deltamax) * (k - 1) + t.delta[static_cast<std::size_t>(r)] + 4);
    EXPECT_EQ(t.qvzuq[static_cast<std::size_t>(k)], 0);
    // The outflow memory also starts at the 1 mm input for each of the 4 sub-intervals.
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(t.Qaus[k][s], 1.0f);
  }
}

// Linking a table fills the record of each channel's subbasin and sets its withdrawal to 0, so a
// withdrawal has to be entered after SetRiverflowTable. An update later renews the flow but leaves
// the withdrawal standing.
TEST(RoutingElement, ExchangeRecordsAreFilledOnlyWhenATableIsGiven) {
  RoutingArrays arrays(kBasin, 0, 4);
  std::ostringstream messages;
  auto element = testsupport::OneChannelElement(arrays, messages, 1, 2, kChannel, 1, 5000, 20);
  element->CheckSubbasinAreas();
  std::vector<float> runoff = arrays.NoRunoff();
  runoff[1] = 1;
  arrays.Start({element.get()}, runoff);
  element->SetRiverflowTable(nullptr, 3);  // what a run does: nothing
  // Without a table the update has nothing to write to and must return quietly.
  element->UpdateRiverflowTable();

  // Records are indexed by zone index from 1, so four subbasins need five entries.
  std::vector<riverflow_record> table(5);
  table[1].withdrawal = 7;
  element->SetRiverflowTable(&table, 3);
  const riverflow_record& r = table[1];
  EXPECT_EQ(r.channel, 1);
  EXPECT_EQ(r.element, 3);
  EXPECT_DOUBLE_EQ(r.area, 100);
  EXPECT_EQ(r.withdrawal, 0);
  EXPECT_EQ(r.withdrawn, 0);
  EXPECT_DOUBLE_EQ(r.flow_mm, 1);
  // 1 mm per hour on 100 km2 is 100000 m3 in 3600 s, about 27.8 m3/s.
  EXPECT_NEAR(r.flowm3s, 100 * 16.6666667 / 60, 1e-4);
  EXPECT_FLOAT_EQ(static_cast<float>(r.speed), element->Table(1).v[element->FindWqTableRow(1, 1)]);
  EXPECT_EQ(table[2].channel, 0);  // the outlet is no channel

  // A withdrawal of 1 m3/s on 100 km2 takes 0.036 mm per hour from the channel's input.
  table[1].withdrawal = 1;
  arrays.Step({element.get()}, runoff, ModelDate{0, 1, 1, 2000});
  EXPECT_NEAR(arrays.subInput[1][1], 1 - 0.036f, 1e-6);
  EXPECT_NEAR(table[1].withdrawn, 0.036, 1e-6);
  runoff[1] = 2;
  // No step runs before the update, so the new flow is put straight into the input array that the
  // update reads.
  arrays.input[1] = 2;
  element->UpdateRiverflowTable();
  EXPECT_DOUBLE_EQ(table[1].flow_mm, 2);
  EXPECT_EQ(table[1].withdrawal, 1);
}

TEST(RoutingElement, ClearMemoryListsTheChannelsAndInflows) {
  RoutingArrays arrays(kBasin, 2, 4);
  std::ostringstream messages;
  int status = -1;
  auto element = arrays.Element(status, messages, Counts(1, 1, 1, 1), 2, 200, 1);
  ASSERT_EQ(status, 0);
  element->InitChannel(1, 1, {0}, kChannel, 1, 5000, 20, 4, 0);
  element->InitChannel(2, 3, {1, 4}, kChannel, 1, 5000, 20, 4, 0);
  element->InitInflow(3, 2, routingclass::kConstant, "", 0, 0, 2.5f, 2000, 1, 1, 0);
  element->InitChannel(3, 2, {}, kChannel, 1, 5000, 20, 4, 0);
  element->CheckSubbasinAreas();
  arrays.Start({element.get()}, arrays.NoRunoff());
  // Drops what set-up and start may have written, so that the comparison sees the text of
  // ClearMemory alone.
  messages.str("");
  element->ClearMemory();
  EXPECT_EQ(messages.str(),
            " free memory TG 2\n, OL 1 (Subb. 1), OL 2 (Subb. 3, 4), OL 3,(only ZL's) \n --> ZLs... 2, Rest... ok\n");
  // The module's pointers must be cleared together with the element's arrays, or they would point
  // to freed memory.
  for (const float* linked : arrays.cascades) EXPECT_EQ(linked, nullptr);

  std::ostringstream alone;
  // With no channels and no inflows, both of those parts of the text are left out.
  auto outlet = arrays.Element(status, alone, {}, 4, 20, 1);
  outlet->ClearMemory();
  EXPECT_EQ(alone.str(), " free memory TG 4\n Rest... ok\n");
}

}  // namespace
