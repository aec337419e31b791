/*
 * Feeds control-file text to the land-use table reader and checks what comes back: the filled
 * entries on success, the return code and printed messages on failure. The tests share a few text
 * fragments, which are joined into whole sections and passed through one helper, so a change to a
 * fragment reaches many expectations at once. Position 0 of the table is not a land use: it holds
 * the announced count and the balance days for the whole table, and the entries read follow from
 * position 1. Lists inside an entry are shifted the same way, with element 0 derived from the last
 * sample.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "setup/landuse_table_entry.h"
#include "support/table_fixtures.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::ControlFileReader;
using testsupport::CountOf;
using testsupport::ReadFromControlFile;
using testsupport::TableRead;

using LanduseTable = std::vector<landuse_table_entry>;

// Runs one complete text through the reader. Callers test code first, since the table may be
// dereferenced only after a read that returned 0; messages is what the reader printed and is
// streamed into failed assertions to show why a read stopped.
TableRead<LanduseTable> ReadLanduse(const std::string& contents) {
  return ReadFromControlFile<LanduseTable>(
      contents, [](ControlFileReader& reader) { return setuptables::ReadLanduseTable(reader, 1); });
}

// The keys every block needs, for four samples.
const char* const kCommon =
    "  RootDist = 1.0; TReduWet = 0.9; HReduDry = 3.45;\n"
    "  Albedo = 0.2 0.2 0.25 0.3;\n"
    "  rsc = 80 70 60 50;\n"
    "  LAI = 1 2 4 3;\n"
    "  Z0 = 0.02 0.03 0.05 0.04;\n"
    "  VCF = 0.5 0.6 0.9 0.7;\n"
    "  RootDepth = 0.3 0.3 0.4 0.35;\n"
    "  AltDep = 0 0 0 0.1;\n";
// Completes the shared keys for the DynamicPhenology methods. It is also put into the
// DynamicPhenology_3 block, where its F* has to stay unread. Changing a number here changes the
// expected values of beech and the result for wheat.
const char* const kPhenology =
    "  F* = 150; DP1_t1_dorm = 1; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 160;\n";

// Holds one entry for each of the six methods, five as blocks and one as a single line. Codes rise
// in steps of ten while table positions run from 1 to 6, so a mix-up of code and position shows.
// The words after the count and after the last root depth check that surplus text on those lines
// does no harm. DP2_Offset_1 is left out of the oak on purpose, to provoke its default.
std::string Table() {
  return std::string("[landuse_table]\n6  land uses\n") +
         "10 meadow method VariableDayCount {\n  JulDays = 1 100 200 366;\n" + kCommon + "}\n" +
         "20 beech method DynamicPhenology_1 {\n  JulDays = 1 -1 30 366;\n" + kCommon + kPhenology +
         "  JDVegetationResetForBalance = 300; JDVegetationWriteForBalance = 299;\n"
         "  StartVegetationPeriodForBalance = 2; StopVegetationPeriodForBalance = 4; IntercepCap = 0.5;\n}\n" +
         "30 oak method DynamicPhenology_2 {\n  JulDays = 1 -1 30 366;\n" + kCommon + kPhenology +
         "  DP2_t0_dorm = 270; DP2_t1_dorm = 30; DP2_T_Bf = 4; DP2_T_Bc = 3; DP2_Par_a = 500; DP2_Par_b = -0.02;\n"
         "  DP2_Offset_2 = 10;\n}\n" +
         "40 wheat method DynamicPhenology_3 {\n  JulDays = 1 120 300 366;\n" + kCommon + kPhenology +
         "  ForcingThreshold = 0 100 200 300;\n}\n" +
         "50 larch method DynamicPhenology_4 {\n  JulDays = 1 -1 30 366;\n" + kCommon + kPhenology +
         "  DP4_t0_dorm = 250; DP4_t1_dorm = 20; DP4_T0 = 5; DP4_T1 = 4; DP4_Par_a = 300; DP4_Par_b = -50;\n"
         "  DP4_T_xylstop = 8; DP4_t_xs1 = 240; DP4_SPSLF = 3;\n}\n" +
         // code, name, albedo, 12 monthly resistances, 4 days, 4 LAI, 4 Z0, 4 VCF, 4 root depths
         "60 urban 0.15 100 101 102 103 104 105 106 107 108 109 110 111 1 100 200 366 "
         "1 2 3 4 0.5 0.5 0.6 0.6 0.3 0.3 0.4 0.4 0.1 0.1 0.2 0.2 trailing words\n";
}

// Walks the five block entries in table order. The meadow has only the shared keys and therefore
// shows the defaults; each later entry is checked mainly for what its own method adds.
TEST(LanduseTable, BlocksPerMethodWithDefaults) {
  const auto read = ReadLanduse(Table());
  // Has to be an ASSERT: the next line dereferences the table, and going on after a failed read
  // would turn a plain test failure into undefined behaviour.
  ASSERT_EQ(read.code, 0) << read.messages;
  const LanduseTable& t = *read.table;
  // Six announced entries plus position 0 make 7. The size is asserted because the checks below
  // index up to 5 without testing again.
  ASSERT_EQ(t.size(), 7u);
  // The count from the section's second line is stored as the code of position 0.
  EXPECT_EQ(t[0].code, 6);

  const landuse_table_entry& meadow = t[1];
  EXPECT_EQ(meadow.code, 10);
  EXPECT_EQ(meadow.name, "meadow");
  // Methods are numbered from 1 for the one-line form, so VariableDayCount is 2 and
  // DynamicPhenology_1 to DynamicPhenology_4 are 3 to 6.
  EXPECT_EQ(meadow.method, 2);
  EXPECT_EQ(meadow.sample_count, 4);
  EXPECT_EQ(meadow.JulDays, (std::vector<int>{0, 1, 100, 200, 366}));  // element 0 = 366 - 366
  std::ostringstream ignored;
  EXPECT_EQ(meadow.Fixpoints(ignored, 400.0f, -1), meadow.JulDays) << "no shift at 400 m";
  EXPECT_EQ(meadow.LAI, (std::vector<float>{3, 1, 2, 4, 3}));  // element 0 repeats the fourth sample
  EXPECT_EQ(meadow.Albedo[0], 0.3f);
  EXPECT_EQ(meadow.AltDep[0], 0.1f);
  EXPECT_FLOAT_EQ(meadow.HReduDry, 3.45f);
  EXPECT_FLOAT_EQ(meadow.TReduWet, 0.9f);
  EXPECT_FLOAT_EQ(meadow.LimitReduWet, 0.0f);
  // Neither resistance list is in the block. The defaults still fill sample_count + 1 = 5
  // elements, so they can be indexed by sample just like the lists that were read.
  EXPECT_EQ(meadow.rs_interception, (std::vector<float>(5, 20.0f)));
  EXPECT_EQ(meadow.rs_evaporation, (std::vector<float>(5, 200.0f)));
  EXPECT_EQ(meadow.StartVegetationPeriodForBalance, 0);
  EXPECT_EQ(meadow.StopVegetationPeriodForBalance, 0);
  // In a block, -1 means "not configured". Position 0 relies on this when it looks for the first
  // land use that sets a balance day, so 0 could not serve as the default.
  EXPECT_EQ(meadow.JDVegetationResetForBalance, -1);
  EXPECT_EQ(meadow.JDVegetationWriteForBalance, -1);
  EXPECT_FLOAT_EQ(meadow.IntercepCap, -1.0f);
  EXPECT_FLOAT_EQ(meadow.StressFactorDynPhen, -1.0f);
  EXPECT_EQ(meadow.tillage_count, 0);
  // Without tillage days the list is not empty but holds the single element -9999. The count of 0,
  // not the size of the list, tells that there are none.
  EXPECT_EQ(meadow.SoilTillage, (std::vector<int>{-9999}));
  EXPECT_EQ(meadow.SR_cultivation, 3);
  EXPECT_FLOAT_EQ(meadow.SR_CropDistX, 0.3f);
  EXPECT_FLOAT_EQ(meadow.SR_CropDistY, 0.3f);
  EXPECT_FLOAT_EQ(meadow.SR_K_ST, 10.0f);
  EXPECT_FLOAT_EQ(meadow.SR_C_WR, 1.5f);
  // These lists have four elements whatever the number of samples, unlike the per-sample lists
  // around them, which have five here.
  EXPECT_EQ(meadow.SR_rough_coeff1, (std::vector<float>{0.0f, 0.0198f, 0.712f, 0.142f}));
  EXPECT_EQ(meadow.SR_rough_coeff2, (std::vector<float>{0.0f, 0.0198f, 0.712f, 0.142f}));
  EXPECT_EQ(meadow.SR_StemDiameter, (std::vector<float>(5, 0.01f)));
  EXPECT_EQ(meadow.SR_ResidCovrg, (std::vector<float>(5, 0.01f)));
  EXPECT_TRUE(meadow.ForcingThreshold.empty());
  EXPECT_EQ(meadow.tstart_default, -1);
  // Sample numbers start at 1, so 0 can stand for "no start sample": the meadow's days 1, 100, 200
  // and 366 include no negative one.
  EXPECT_EQ(meadow.first_tstart_sample, 0);

  const landuse_table_entry& beech = t[2];
  EXPECT_EQ(beech.method, 3);
  EXPECT_EQ(beech.JulDays[0], 0);
  // For the days 1 -1 30 366 the -1 is sample 2. Because of the extra element 0, this number is
  // also the index into JulDays.
  EXPECT_EQ(beech.first_tstart_sample, 2);  // the first negative sample day
  EXPECT_FLOAT_EQ(beech.FStar, 150);
  EXPECT_EQ(beech.DP1_t1_dorm, 1);
  EXPECT_FLOAT_EQ(beech.DP1_T_Bf, 5);
  EXPECT_EQ(beech.JDReset_TStart, 300);
  EXPECT_EQ(beech.maxStartJDforDP1, 160);
  EXPECT_EQ(beech.StartVegetationPeriodForBalance, 2);
  EXPECT_EQ(beech.StopVegetationPeriodForBalance, 4);
  EXPECT_FLOAT_EQ(beech.IntercepCap, 0.5f);

  const landuse_table_entry& oak = t[3];
  EXPECT_EQ(oak.method, 4);
  EXPECT_EQ(oak.DP2_t0_dorm, 270);
  EXPECT_EQ(oak.DP2_t1_dorm, 30);
  EXPECT_FLOAT_EQ(oak.DP2_T_Bf, 4);
  EXPECT_FLOAT_EQ(oak.DP2_T_Bc, 3);
  EXPECT_FLOAT_EQ(oak.DP2_Par_a, 500);
  EXPECT_FLOAT_EQ(oak.DP2_Par_b, -0.02f);
  EXPECT_FLOAT_EQ(oak.DP2_Offset_1, -3.4f);  // absent: default with a warning
  EXPECT_FLOAT_EQ(oak.DP2_Offset_2, 10);
  // The count of 1 shows that the warning is printed a single time, and code 0 above shows that
  // this missing key, unlike F*, does not stop the read.
  EXPECT_EQ(CountOf(read.messages, "parameter \"DP2_Offset_1\" not found for land use 30; Using default of -3.4\n"), 1);
  // The search covers the messages of the whole table: no warning for the oak, which sets the key,
  // and none for the other land uses, which lack it.
  EXPECT_THAT(read.messages, Not(HasSubstr("DP2_Offset_2")));

  const landuse_table_entry& wheat = t[4];
  EXPECT_EQ(wheat.method, 5);
  // Thresholds are extended like LAI: element 0 repeats the last value, 300, and is not reduced as
  // the days are.
  EXPECT_EQ(wheat.ForcingThreshold, (std::vector<float>{300, 0, 100, 200, 300}));
  EXPECT_EQ(wheat.first_tstart_sample, 0);
  // The wheat block does contain F* = 150 through the shared phenology keys, so 0 means the key
  // was ignored, not that it was absent.
  EXPECT_FLOAT_EQ(wheat.FStar, 0);  // "F*" belongs to models 1, 2 and 4 only

  const landuse_table_entry& larch = t[5];
  EXPECT_EQ(larch.method, 6);
  EXPECT_EQ(larch.first_tstart_sample, 2);
  EXPECT_EQ(larch.DP4_t0_dorm, 250);
  EXPECT_EQ(larch.DP4_t1_dorm, 20);
  EXPECT_FLOAT_EQ(larch.DP4_T0, 5);
  EXPECT_FLOAT_EQ(larch.DP4_T1, 4);
  EXPECT_FLOAT_EQ(larch.DP4_Par_a, 300);
  EXPECT_FLOAT_EQ(larch.DP4_Par_b, -50);
  EXPECT_FLOAT_EQ(larch.DP4_T_xylstop, 8);
  EXPECT_EQ(larch.DP4_t_xs1, 240);
  // 3 is the highest sample accepted with four samples; the error cases below show 4 being
  // refused.
  EXPECT_EQ(larch.DP4_SPSLF, 3);

  // Entry 0: the first configured balance days in table order, skipping the -1 defaults.
  EXPECT_EQ(t[0].JDVegetationResetForBalance, 300);
  // The meadow comes first but has -1 and is passed over, so the beech supplies 300 and 299. The
  // urban entry's own 1 and 0 come later in the table and change nothing.
  EXPECT_EQ(t[0].JDVegetationWriteForBalance, 299);
}

// Covers the form without keys, where a value is known only by its place in the line. Several
// defaults differ from those of a block, so the two sets must not be merged: the stop value is
// 1000 instead of 0, the reset day 1 instead of -1, the stress factor 1 instead of -1.
TEST(LanduseTable, OneLineEntry) {
  const auto read = ReadLanduse(Table());
  ASSERT_EQ(read.code, 0) << read.messages;
  const landuse_table_entry& urban = (*read.table)[6];
  EXPECT_EQ(urban.code, 60);
  EXPECT_EQ(urban.name, "urban");
  EXPECT_EQ(urban.method, 1);
  EXPECT_EQ(urban.sample_count, 4);
  // The line gives one albedo, which is copied to all samples and to element 0.
  EXPECT_EQ(urban.Albedo, (std::vector<float>(5, 0.15f)));
  // December before and January after the twelve months.
  const std::vector<float> monthly = {111, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 100};
  EXPECT_EQ(urban.rsc, monthly);
  // The line has no column for this resistance, so it takes over the monthly rsc values, whereas a
  // block without the key gets 200 throughout.
  EXPECT_EQ(urban.rs_evaporation, monthly);
  // The default of 20 is spread over 14 elements, matching the monthly lists instead of the four
  // sample days.
  EXPECT_EQ(urban.rs_interception, (std::vector<float>(14, 20.0f)));
  EXPECT_EQ(urban.JulDays, (std::vector<int>{0, 1, 100, 200, 366}));
  std::ostringstream ignored;
  EXPECT_EQ(urban.Fixpoints(ignored, 400.0f, -1), urban.JulDays) << "no shift at 400 m";
  EXPECT_EQ(urban.LAI, (std::vector<float>{4, 1, 2, 3, 4}));
  EXPECT_EQ(urban.Z0, (std::vector<float>{0.6f, 0.5f, 0.5f, 0.6f, 0.6f}));
  EXPECT_EQ(urban.VCF, (std::vector<float>{0.4f, 0.3f, 0.3f, 0.4f, 0.4f}));
  EXPECT_EQ(urban.RootDepth, (std::vector<float>{0.2f, 0.1f, 0.1f, 0.2f, 0.2f}));
  // AltDep has no column in the line either; the reader derives it, giving -0.025 for samples 1
  // and 2 and 0.025 for samples 3 and 4. Element 0 again repeats the last one.
  EXPECT_EQ(urban.AltDep, (std::vector<float>{0.025f, -0.025f, -0.025f, 0.025f, 0.025f}));
  EXPECT_FLOAT_EQ(urban.TReduWet, 0.95f);
  EXPECT_FLOAT_EQ(urban.RootDist, 0);
  EXPECT_FLOAT_EQ(urban.HReduDry, 0);
  EXPECT_EQ(urban.StopVegetationPeriodForBalance, 1000);
  EXPECT_EQ(urban.JDVegetationResetForBalance, 1);
  EXPECT_EQ(urban.JDVegetationWriteForBalance, 0);
  EXPECT_FLOAT_EQ(urban.IntercepCap, -1.0f);
  EXPECT_FLOAT_EQ(urban.StressFactorDynPhen, 1.0f);
  // Index 0 is the December before the year, as in the monthly resistances, so month numbers 1 to
  // 12 can be used directly. The second argument of MonthDays is the length of February.
  const std::array<int, 13> monthDays = {31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 0; m <= 12; ++m) EXPECT_EQ(landuse_table_entry::MonthDays(m, 28), monthDays[m]) << m;
  EXPECT_EQ(landuse_table_entry::MonthDays(2, 29), 29);
}

// Repeats two lists and one scalar with other values, because lists and scalars both have to keep
// the first value. The error cases below depend on this rule: they put a bad list in front of the
// shared keys, whose good list would otherwise hide it.
TEST(LanduseTable, FirstOccurrenceOfAKeyCounts) {
  const auto read =
      ReadLanduse(std::string("[landuse_table]\n1\n") +
                  "10 meadow method VariableDayCount { JulDays = 1 366; LAI = 1 2; Albedo = 0.1 0.2;\n"
                  "  RootDist = 1; TReduWet = 0.9; HReduDry = 2; rsc = 50 60; Z0 = 0.1 0.1; VCF = 1 1;\n"
                  "  RootDepth = 0.2 0.2; AltDep = 0 0; LAI = 7 8; Albedo = 0.5 0.5; TReduWet = 0.1; }\n");
  ASSERT_EQ(read.code, 0) << read.messages;
  const landuse_table_entry& meadow = (*read.table)[1];
  EXPECT_EQ(meadow.LAI, (std::vector<float>{2, 1, 2}));
  EXPECT_EQ(meadow.Albedo, (std::vector<float>{0.2f, 0.1f, 0.2f}));
  EXPECT_FLOAT_EQ(meadow.TReduWet, 0.9f);
}

// Repeats the same block with only the cultivation line changed. "nonconserving" ends in
// "conserving", so having both as cases shows that the two words are told apart. A missing key
// gives the same 3 as "other".
TEST(LanduseTable, SoilTillageAndCultivation) {
  struct Case {
    const char* extra;
    int cultivation;
  };
  const std::vector<Case> cases = {
      {"SR_cultivation = nonconserving;", 2},
      {"SR_cultivation = conserving;", 1},
      {"SR_cultivation = other;", 3},
      {"", 3},
  };
  for (const Case& c : cases) {
    const auto read =
        ReadLanduse(std::string("[landuse_table]\n1\n10 field method VariableDayCount {\n") +
                    "  JulDays = 1 100 200 366;\n" + kCommon + "  SoilTillage = 90 280;\n  " + c.extra + "\n}\n");
    ASSERT_EQ(read.code, 0) << read.messages;
    const landuse_table_entry& field = (*read.table)[1];
    EXPECT_EQ(field.SR_cultivation, c.cultivation) << c.extra;
    EXPECT_EQ(field.tillage_count, 2);
    // Tillage days are extended like the sample days: the last one, 280, appears in element 0 as
    // 280 - 366 = -86, its place counted from the start of the following year.
    EXPECT_EQ(field.SoilTillage, (std::vector<int>{280 - 366, 90, 280}));
  }
}

TEST(LanduseTable, EmptyTableAndOneLineBlock) {
  // A count of 0 is valid and still yields position 0, with the fallback balance days 1 and 365.
  const auto empty = ReadLanduse("[landuse_table]\n0\n");
  ASSERT_EQ(empty.code, 0) << empty.messages;
  ASSERT_EQ(empty.table->size(), 1u);
  EXPECT_EQ((*empty.table)[0].JDVegetationResetForBalance, 1);
  EXPECT_EQ((*empty.table)[0].JDVegetationWriteForBalance, 365);

  // Puts a whole block on one line and sets only the write day. Position 0 then takes 300 for
  // writing but keeps the fallback of 1 for the reset, so each day is settled on its own. The
  // zeros also show that 0 is accepted for cover, leaf area and root depth.
  const auto oneLine = ReadLanduse(
      "[landuse_table]\n1\n7 rock method VariableDayCount { JulDays = 1 366; RootDist = 0; TReduWet = 0; "
      "HReduDry = 0; Albedo = 0.3 0.3; rsc = 0 0; LAI = 0 0; Z0 = 0.01 0.01; VCF = 0 0; RootDepth = 0 0; "
      "AltDep = 0 0; JDVegetationWriteForBalance = 300; }\n");
  ASSERT_EQ(oneLine.code, 0) << oneLine.messages;
  EXPECT_EQ((*oneLine.table)[1].sample_count, 2);
  EXPECT_EQ((*oneLine.table)[0].JDVegetationResetForBalance, 1);
  EXPECT_EQ((*oneLine.table)[0].JDVegetationWriteForBalance, 300);
}

TEST(LanduseTable, ErrorsStopWithTheirCodeAndMessage) {
  // Leaves the block open, so that each case supplies its own keys and its closing brace, or omits
  // the brace to test that.
  const std::string head = "[landuse_table]\n1\n10 meadow method VariableDayCount {\n";
  const std::string days = "  JulDays = 1 100 200 366;\n";
  const std::string phenologyHead = "[landuse_table]\n1\n20 beech method DynamicPhenology_1 {\n";
  // Stops after the four Z0 values; each case appends the four VCF values and the root depths. The
  // first 8 characters are "60 urban", which the case with the long name cuts off and replaces.
  const std::string line =
      "60 urban 0.15 100 101 102 103 104 105 106 107 108 109 110 111 1 100 200 366 1 2 3 4 0.5 0.5 0.6 0.6 ";
  struct Case {
    const char* name;
    std::string section;
    std::vector<std::string> messages;
  };
  // Line breaks inside an expected message matter: they pin that the detail, the summary and the
  // echoed input follow each other directly. Separate strings of one case may appear in any order.
  // Where an entry fails before its code is taken over, the summary shows its position, 1, instead
  // of code 10. The substr(51) in the scalar case drops exactly the first line of the shared keys,
  // whose valid RootDist, TReduWet and HReduDry the case replaces.
  const std::vector<Case> cases = {
      {"required scalar missing",
       head + days + "  RootDist = 1; HReduDry = 2;\n}\n",
       {"landuse table code 10: some values couldn't be read\n{\n"}},
      {"required series missing",
       head + days + "  RootDist = 1.0; TReduWet = 0.9; HReduDry = 3.45;\n}\n",
       {"landuse table code 10: some values couldn't be read\n"}},
      {"series shorter than the samples",
       head + "  JulDays = 1 100 200 366 400;\n" + kCommon + "}\n",
       {"parameter \"Albedo\": value 5 of 5 couldn't be read for land use 10\n"
        "landuse table code 10: some values couldn't be read\n{\n  JulDays"}},
      {"number unreadable",
       head + days + kCommon + "  rs_evaporation = 100 x 100 100;\n}\n",
       {"parameter \"rs_evaporation\": value 2 of 4 couldn't be read for land use 10\n"}},
      {"sample days separated by commas",
       head + "  JulDays = 1,100,200,366;\n" + kCommon + "}\n",
       {"parameter \"JulDays\": value 2 of 4 couldn't be read for land use 10\n"}},
      {"no sample day",
       head + "  JulDays = ;\n" + kCommon + "}\n",
       {"parameter \"JulDays\" holds no sample day for land use 10\n"}},
      {"F* missing",
       phenologyHead + days + kCommon + "  DP1_t1_dorm = 1; DP1_T_Bf = 5;\n}\n",
       {"parameter \"F*\" not found for land use 20\nlanduse table code 20: some values couldn't be read\n"}},
      {"phenology key missing",
       phenologyHead + days + kCommon + "  F* = 1; DP1_t1_dorm = 1; DP1_T_Bf = 5;\n}\n",
       {"parameter \"JDReset_TStart\" not found for land use 20\n"}},
      {"phenology value unreadable",
       phenologyHead + days + kCommon + "  F* = much;\n}\n",
       {"parameter \"F*\" couldn't be read for land use 20\n"}},
      {"model 3 first day",
       "[landuse_table]\n1\n40 wheat method DynamicPhenology_3 {\n  JulDays = 5 100 200 300;\n" + std::string(kCommon) +
           "}\n",
       {"Error in Landuse Table (Code: 40): for Method DynamicPhenology_3 the first sample day (JulDay) must be 1 "
        "and not 5\n",
        "Error in Landuse Table (Code: 40): for Method DynamicPhenology_3 the last sample day (JulDay) must be 366 "
        "and not 300\n"}},
      {"leaf-fall sample beyond the samples",
       "[landuse_table]\n1\n50 larch method DynamicPhenology_4 {\n" + days + kCommon + kPhenology +
           "  DP4_t0_dorm = 250; DP4_t1_dorm = 20; DP4_T0 = 5; DP4_T1 = 4; DP4_Par_a = 300; DP4_Par_b = -50;\n"
           "  DP4_T_xylstop = 8; DP4_t_xs1 = 240; DP4_SPSLF = 4;\n}\n",
       {"parameter \"DP4_SPSLF\" = 4 is not a sample from 1 to 3 for land use 50\n"}},
      // Only a negative day before the last sample marks the start.
      {"DynamicPhenology_4 without a start sample",
       "[landuse_table]\n1\n50 larch method DynamicPhenology_4 {\n  JulDays = 1 100 200 -1;\n" + std::string(kCommon) +
           kPhenology +
           "  DP4_t0_dorm = 250; DP4_t1_dorm = 20; DP4_T0 = 5; DP4_T1 = 4; DP4_Par_a = 300; DP4_Par_b = -50;\n"
           "  DP4_T_xylstop = 8; DP4_t_xs1 = 240; DP4_SPSLF = 2;\n}\n",
       {"parameter \"JulDays\" holds no start sample (a negative day among samples 1 to 3) for land use 50\n"
        "landuse table code 50: some values couldn't be read\n{\n"}},
      {"cultivation unknown",
       head + days + kCommon + "  SR_cultivation = ploughed;\n}\n",
       {"no valid value for parameter \"SR_cultivation\" for land use 10\n"}},
      {"block never closed", head + days, {"the block of land use table entry 1 ends without \"}\"\n"}},
      {"one-line value unreadable",
       "[landuse_table]\n1\n" + line + "0.3 x 0.4 0.4 0.1 0.1 0.2 0.2\n",
       {"parameter \"VCF\": value 2 of 4 couldn't be read for land use 60\n"
        "landuse table code 60: some values couldn't be read\n" +
        line + "0.3 x 0.4 0.4 0.1 0.1 0.2 0.2\n\n"}},
      {"one-line entry too short",
       "[landuse_table]\n1\n" + line + "0.3 0.3 0.4 0.4 0.1 0.1 0.2\n",
       {"parameter \"RootDepth\": value 4 of 4 couldn't be read for land use 60\n"}},
      {"one-line code unreadable",
       "[landuse_table]\n1\nurban 0.15\n",
       {"parameter \"code\" couldn't be read for land use 1\nlanduse table code 1: some values couldn't be read\n"}},
      {"name too long in a block",
       "[landuse_table]\n1\n10 " + std::string(200, 'n') + " method VariableDayCount {\n" + days + kCommon + "}\n",
       {"the name of land use 10 holds more than 199 characters\n"
        "landuse table code 10: some values couldn't be read\n{\n"}},
      {"name too long in a line",
       "[landuse_table]\n1\n60 " + std::string(200, 'n') + line.substr(8) + "0.3 0.3 0.4 0.4 0.1 0.1 0.2 0.2\n",
       {"the name of land use 60 holds more than 199 characters\n"
        "landuse table code 60: some values couldn't be read\n60 nnn"}},
      {"block line longer than a line may be",
       head + days + std::string(1200, ' ') + kCommon + "}\n",
       {"a line of land use table entry 1 holds more than 1199 characters (line end included)\n"
        "landuse table code 1: some values couldn't be read\n{\n  JulDays"}},
      {"one-line entry longer than a line may be",
       "[landuse_table]\n1\n" + line + "0.3 0.3 0.4 0.4 0.1 0.1 0.2 0.2" + std::string(1200, ' ') + "\n",
       {"a line of land use table entry 1 holds more than 1199 characters (line end included)\n"
        "landuse table code 1: some values couldn't be read\n60 urban"}},
      {"keyword without method reads as one line",
       "[landuse_table]\n1\n10 meadow VariableDayCount {\n",
       {"parameter \"Albedo\" couldn't be read for land use 10\n"}},
      // Scalars are read like the numbers of the lists.
      {"scalar not a number",
       head + days + "  RootDist = abc; TReduWet = 0.9; HReduDry = 3;\n" + std::string(kCommon).substr(51) + "}\n",
       {"parameter \"RootDist\" = \"abc\" is not a number for land use 10\n"
        "landuse table code 10: some values couldn't be read\n"}},
      {"optional scalar not a number",
       head + days + kCommon + "  IntercepCap = nan;\n}\n",
       {"parameter \"IntercepCap\" = \"nan\" is not a number for land use 10\n"}},
      // Values no land use can have.
      {"cover above 1",
       head + days + "  VCF = 0.5 0.95 1.95 0.5;\n" + kCommon + "}\n",
       {"parameter \"VCF\": value 3 of 4 (1.95) is not within 0..1 for land use 10\n"}},
      {"albedo below 0",
       head + days + "  Albedo = 0.2 -0.1 0.2 0.2;\n" + kCommon + "}\n",
       {"parameter \"Albedo\": value 2 of 4 (-0.1) is not within 0..1 for land use 10\n"}},
      {"negative leaf area",
       head + days + "  LAI = 1 2 -4 3;\n" + kCommon + "}\n",
       {"parameter \"LAI\": value 3 of 4 (-4) is negative for land use 10\n"}},
      {"sample days not ascending",
       head + "  JulDays = 1 200 100 366;\n" + kCommon + "}\n",
       {"parameter \"JulDays\": day 3 of 4 (100) is no Julian day from 1 to 366 after the day before it for land "
        "use 10\n"}},
      {"sample day beyond the year",
       head + "  JulDays = 1 100 200 400;\n" + kCommon + "}\n",
       {"parameter \"JulDays\": day 4 of 4 (400) is no Julian day"}},
      {"one-line negative root depth",
       "[landuse_table]\n1\n" + line + "0.3 0.3 0.4 0.4 0.1 0.1 -0.2 0.2\n",
       {"parameter \"RootDepth\": value 3 of 4 (-0.2) is negative for land use 60\n"
        "landuse table code 60: some values couldn't be read\n"}},
      // A block that lost its "}" must not swallow the next entry.
      {"second brace before the closing one",
       "[landuse_table]\n2\n10 meadow method VariableDayCount {\n" + days + kCommon +
           "20 field method VariableDayCount {\n" + days + kCommon + "}\n",
       {"the block of land use table entry 1 opens a second \"{\" before its \"}\" (a \"}\" is missing)\n"
        "landuse table code 1: some values couldn't be read\n"}},
      // The table grows as entries are read.
      {"more entries announced than given",
       "[landuse_table]\n99999999\n10 meadow method VariableDayCount {\n" + days + kCommon + "}\n",
       {"[landuse_table] announces 99999999 entries; the control file ends before entry 2\n"
        "parameter \"code\" couldn't be read for land use 2\n"}},
  };
  // Uses EXPECT throughout, so one failing case does not hide those after it; the case name tells
  // them apart. The table is never dereferenced here, since no read is expected to succeed.
  for (const Case& c : cases) {
    const auto read = ReadLanduse(c.section);
    EXPECT_EQ(read.code, 29) << c.name << "\n" << read.messages;
    for (const std::string& message : c.messages) EXPECT_THAT(read.messages, HasSubstr(message)) << c.name;
  }
  // A section that is absent altogether has its own code, 17, while faults inside the section give
  // 29.
  const auto missing = ReadLanduse("[soil_table]\n0\n");
  EXPECT_EQ(missing.code, 17);
  EXPECT_THAT(missing.messages, HasSubstr("error in control file, [landuse_table](EOF)not found!\n"));
}

// The case list above can only show that a text is present; this test shows that one is absent.
// All scalars are given and the first required list is missing, which leads to the summary alone,
// whereas a missing phenology key such as F* is named.
TEST(LanduseTable, RequiredKeyMissingPrintsNoKeyMessage) {
  const auto read = ReadLanduse(std::string("[landuse_table]\n1\n10 meadow method VariableDayCount {\n") +
                                "  JulDays = 1 366; RootDist = 1; TReduWet = 1; HReduDry = 1;\n}\n");
  EXPECT_EQ(read.code, 29);
  EXPECT_THAT(read.messages, Not(HasSubstr("parameter")));
}

}  // namespace
