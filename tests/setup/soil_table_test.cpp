/*
 * Checks how the soil section of a control file becomes a vector of soil entries, and which code
 * and messages a faulty section gives. Each test hands the text of a control file to ReadSoil,
 * which runs the table reader and returns code, messages and table together. A soil is written
 * either as one line of values or as a block of keys with horizons, and both forms fill the same
 * entry type. The table is dereferenced after an assertion that the code is 0, so a failed read
 * ends the test first. Failures are listed as data in one test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "setup/soil_table_entry.h"
#include "support/table_fixtures.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::ControlFileReader;
using testsupport::ReadFromControlFile;
using testsupport::TableRead;

using SoilTable = std::vector<soil_table_entry>;

// The text is a whole control file, headings included, so a test can also leave the soil section
// out or put another one before it.
TableRead<SoilTable> ReadSoil(const std::string& contents) {
  return ReadFromControlFile<SoilTable>(
      contents, [](ControlFileReader& reader) { return setuptables::ReadSoilTable(reader, 1); });
}

// Two horizons of 2 and 3 layers; every optional key left out.
const char* const kTwoHorizons =
    "[soil_table]\n"
    "1  soil types\n"
    "3 loam method MultipleHorizons {\n"
    "  layers = 2 3;\n"
    "  thickness = 0.1 0.2;\n"
    "  ksat = 1e-5 2e-6;\n"
    "  theta_sat = 0.45 0.40;\n"
    "  theta_res = 0.05 0.04;\n"
    "  alpha = 10 1.0;\n"
    "  Par_n = 2 1.25;\n"
    "}\n";

// The section is found behind another one, the remark after the count is skipped, and the extra
// word ending the sand line does not disturb the four values before it.
TEST(SoilTable, OneLineEntry) {
  const auto read =
      ReadSoil("[other]\n5\n[soil_table]\n2 # two types\n3 loam 25 35 0.0001 200\n7 sand 10 30 0.001 50 rest\n");
  ASSERT_EQ(read.code, 0) << read.messages;
  const SoilTable& table = *read.table;
  // Two soils give three elements: they stand at 1 and 2 in the order of their lines, not at the
  // index of their codes 3 and 7.
  ASSERT_EQ(table.size(), 3u);
  // Element 0 is no soil; its code field carries the count from the first line of the section.
  EXPECT_EQ(table[0].code, 2);
  const soil_table_entry& loam = table[1];
  EXPECT_EQ(loam.code, 3);
  EXPECT_EQ(loam.name, "loam");
  EXPECT_FLOAT_EQ(loam.FCap, 25);
  EXPECT_FLOAT_EQ(loam.mSB, 35);
  // Derived, not read: (mSB - FCap) / 100, here (35 - 25) / 100 = 0.1. The sand line gives (30 -
  // 10) / 100 = 0.2.
  EXPECT_FLOAT_EQ(loam.drainable_porosity, 0.1f);
  EXPECT_FLOAT_EQ(loam.ksat, 0.0001f);
  EXPECT_FLOAT_EQ(loam.suction, 200);
  // A one-line entry describes no horizons, so its layer count and table size stay 0. That is why
  // it cannot follow a block entry, as the error cases below show.
  EXPECT_EQ(loam.layer_count, 0);
  EXPECT_EQ(loam.theta_table_size, 0);
  EXPECT_EQ(table[2].code, 7);
  EXPECT_FLOAT_EQ(table[2].drainable_porosity, 0.2f);
}

// The block gives just the required keys, so what is not in its text must come from a default or
// be derived.
TEST(SoilTable, TwoHorizonBlockWithDefaults) {
  const auto read = ReadSoil(kTwoHorizons);
  ASSERT_EQ(read.code, 0) << read.messages;
  const soil_table_entry& s = (*read.table)[1];
  EXPECT_EQ(s.code, 3);
  EXPECT_EQ(s.name, "loam");
  EXPECT_EQ(s.horizon_count, 2);
  EXPECT_EQ(s.layer_count, 5);
  // Element 0 holds the total, 2 + 3 = 5, and the horizons follow from index 1.
  EXPECT_EQ(s.layers_per_horizon, (std::vector<int>{5, 2, 3}));
  // One value per horizon is spread over its layers: layers 1 and 2 take 0.45, layers 3 to 5 take
  // 0.40, and element 0 copies layer 1, which makes six elements for five layers.
  EXPECT_EQ(s.theta_sat, (std::vector<double>{0.45, 0.45, 0.45, 0.40, 0.40, 0.40}));
  EXPECT_EQ(s.thickness, (std::vector<double>{0.1, 0.1, 0.1, 0.2, 0.2, 0.2}));
  // k_recession 1 leaves ksat unchanged; element 0 repeats layer 1.
  EXPECT_EQ(s.ksat_layer, (std::vector<double>{1e-5, 1e-5, 1e-5, 2e-6, 2e-6, 2e-6}));
  // Unlike the other layer lists, element 0 stays 0 here instead of repeating layer 1.
  EXPECT_EQ(s.k_recession, (std::vector<double>{0, 1, 1, 1, 1, 1}));
  EXPECT_EQ(s.Par_tau, (std::vector<double>(6, 0.5)));
  // m = 1 - 1/n: n = 2 gives 0.5, n = 1.25 gives 0.2.
  for (int j : {0, 1, 2}) EXPECT_DOUBLE_EQ(s.Par_m[j], 0.5);
  // 1 / 1.25 has no exact binary form, so the difference carries a rounding error, hence the
  // tolerance; 1 / 2 above is exact.
  for (int j : {3, 4, 5}) EXPECT_NEAR(s.Par_m[j], 0.2, 1e-15);
  EXPECT_FLOAT_EQ(s.FCap, 25);
  EXPECT_FLOAT_EQ(s.mSB, 35);
  EXPECT_FLOAT_EQ(s.drainable_porosity, 0.1f);
  EXPECT_FLOAT_EQ(s.ksat, 0.00001f);
  EXPECT_FLOAT_EQ(s.suction, 300);
  EXPECT_DOUBLE_EQ(s.maxratio, 1000);
  // The default of 1000 is divided by 3600000, the factor from mm/h to m/s (1000 mm per m times
  // 3600 s per h). A given value is divided in the same way, see GivenKeysReplaceDefaults.
  EXPECT_DOUBLE_EQ(s.PMacroThresh, 1000 / 3600000.0);
  EXPECT_DOUBLE_EQ(s.MacroCapacity, 0);
  EXPECT_DOUBLE_EQ(s.CapacityRedu, 1);
  EXPECT_DOUBLE_EQ(s.MacroDepth, 1);
  // The default fractions add up to 1 (0.3333 + 0.3333 + 0.3334) with no stones, so they keep the
  // rule that given grain sizes are checked against.
  EXPECT_DOUBLE_EQ(s.sand, 0.3333);
  EXPECT_DOUBLE_EQ(s.silt, 0.3333);
  EXPECT_DOUBLE_EQ(s.clay, 0.3334);
  EXPECT_DOUBLE_EQ(s.stones1 + s.stones2 + s.stones3 + s.stones4, 0);
  EXPECT_EQ(s.theta_table_size, 30);
  EXPECT_EQ(s.suction_table_size, 30);
}

// Checks the table of layer 1 at its two ends, where values are fixed, and at one point between
// them, where the curve itself counts.
TEST(SoilTable, HydraulicTableEndsAndMidpoint) {
  const auto read = ReadSoil(kTwoHorizons);
  ASSERT_EQ(read.code, 0) << read.messages;
  const soil_table_entry& s = (*read.table)[1];
  // Layer 1: theta_s 0.45, theta_r 0.05, alpha 10, n 2, m 0.5, tau 0.5.
  EXPECT_DOUBLE_EQ(s.theta[1][0], 0.45);
  EXPECT_DOUBLE_EQ(s.theta[1][1], 0.45);  // psi = 0: saturated
  // The table holds conductivity relative to saturation: it starts at 1.0, not at the ksat of
  // 1e-5.
  EXPECT_DOUBLE_EQ(s.conductivity[1][1], 1.0);
  // The last point is set to theta_r and does not follow the curve: at psi = 150, alpha psi = 1500
  // and Se is about 1/1500, which would give theta = 0.05027. The conductivity there is likewise
  // exactly 0.
  EXPECT_DOUBLE_EQ(s.theta[1][30], 0.05);
  EXPECT_DOUBLE_EQ(s.theta2[1][30], 0.05);
  EXPECT_DOUBLE_EQ(s.conductivity[1][30], 0.0);
  EXPECT_DOUBLE_EQ(s.psi[1][1], 0);
  EXPECT_DOUBLE_EQ(s.psi[1][30], 150);
  // By hand at psi[12] = 0.1: alpha psi = 1, Se = (1/2)^0.5 = 0.70710678;
  // theta = 0.05 + 0.4 Se = 0.33284271;
  // K = Se^0.5 (1 - (1 - Se^2)^0.5)^2 = 0.84089642 * (1 - 0.70710678)^2 = 0.07213751.
  EXPECT_DOUBLE_EQ(s.psi[1][12], 0.1);
  // The tolerance matches the eight decimals of the hand calculation above.
  EXPECT_NEAR(s.theta[1][12], 0.33284271, 1e-8);
  EXPECT_NEAR(s.theta2[1][12], 0.33284271, 1e-8);
  EXPECT_NEAR(s.conductivity[1][12], 0.07213751, 1e-8);
  // Layer 0 repeats layer 1; layer 4 belongs to the second horizon.
  EXPECT_DOUBLE_EQ(s.conductivity[0][12], s.conductivity[1][12]);
  EXPECT_DOUBLE_EQ(s.theta[4][0], 0.40);
  EXPECT_DOUBLE_EQ(s.theta[4][30], 0.04);
}

// A layer's conductivity is ksat times k_recession to the power of the depth of the layer's centre
// below the top of its horizon, in metres. The reduction ends where the centre lies more than 2 m
// below the surface. The three soils all have 4 layers, since the layer count must be equal
// throughout a table.
TEST(SoilTable, ConductivityReducedWithDepth) {
  const auto read = ReadSoil(
      "[soil_table]\n3\n"
      // Centres at 0.25, 0.75, 1.5 and 2.5 m; depths within their horizon 0.25, 0.75, 0.5, 1.5.
      "1 two method MultipleHorizons { layers = 2 2; thickness = 0.5 1.0; ksat = 1e-5 1e-6;\n"
      "  theta_sat = 0.4 0.4; theta_res = 0.1 0.1; alpha = 1 1; Par_n = 2 2; k_recession = 0.5 0.8; }\n"
      "2 thin method MultipleHorizons { layers = 4; thickness = 0.1; ksat = 1e-5; theta_sat = 0.4;\n"
      "  theta_res = 0.1; alpha = 1; Par_n = 2; k_recession = 0.5; }\n"
      // Centres at 0.5, 2.0, 4.0 and 6.0 m; layer 2 lies 1.0 m deep within its horizon.
      "3 metre method MultipleHorizons { layers = 1 3; thickness = 1.0 2.0; ksat = 1e-5 1e-6;\n"
      "  theta_sat = 0.4 0.4; theta_res = 0.1 0.1; alpha = 1 1; Par_n = 2 2; k_recession = 0.5 0.5; }\n");
  ASSERT_EQ(read.code, 0) << read.messages;
  const soil_table_entry& two = (*read.table)[1];
  EXPECT_NEAR(two.ksat_layer[1], 1e-5 * 0.84089642, 1e-13);  // 0.5^0.25
  EXPECT_NEAR(two.ksat_layer[2], 1e-5 * 0.59460356, 1e-13);  // 0.5^0.75
  // The depth starts anew with the horizon: the centre lies at 1.5 m, but the horizon begins at
  // 1.0 m, so the exponent is 0.5.
  EXPECT_NEAR(two.ksat_layer[3], 1e-6 * 0.89442719, 1e-14);  // 0.8^0.5
  EXPECT_DOUBLE_EQ(two.ksat_layer[4], 1e-6);                 // centre below 2 m
  // Layers of 0.1 m have their centres at 0.05 and 0.15 m, which shows that the exponent counts
  // metres and not layers.
  const soil_table_entry& thin = (*read.table)[2];
  EXPECT_NEAR(thin.ksat_layer[1], 1e-5 * 0.96593633, 1e-13);  // 0.5^0.05
  EXPECT_NEAR(thin.ksat_layer[2], 1e-5 * 0.90125046, 1e-13);  // 0.5^0.15
  const soil_table_entry& metre = (*read.table)[3];
  EXPECT_NEAR(metre.ksat_layer[1], 1e-5 * 0.70710678, 1e-13);  // 0.5^0.5
  // Pins the limit as inclusive: a centre at exactly 2 m is still reduced, so a change from
  // "greater" to "greater or equal" would fail here.
  EXPECT_NEAR(metre.ksat_layer[2], 0.5e-6, 1e-14);             // centre at 2 m exactly: 0.5^1
  EXPECT_DOUBLE_EQ(metre.ksat_layer[3], 1e-6);                 // centre below 2 m
}

TEST(SoilTable, GivenKeysReplaceDefaults) {
  const auto read = ReadSoil(
      "[soil_table]\n1\n"
      "3 loam method MultipleHorizons {\n"
      "  layers = 1; thickness = 0.3; ksat_quenzel = 0.002; ksat = 1e-5; theta_sat = 0.4; theta_res = 0.1;\n"
      "  alpha = 1; Par_n = 2; Par_m = 0.4; Par_tau = 1.5;\n"
      "  GrainSizeDist = 0.3 0.3 0.3 0.05 0.05 0 0;\n"
      "  PMacroThresh = 3600; MacroCapacity = 36000; CapacityRedu = 0.5; MacroDepth = 0.7; maxratio = 50;\n"
      "  FCap = 20; mSB = 40; suction = 150;\n"
      "}\n");
  ASSERT_EQ(read.code, 0) << read.messages;
  const soil_table_entry& s = (*read.table)[1];
  // The two conductivities have separate sources: the single value comes from ksat_quenzel, the
  // layer list from ksat. The order of the two keys in the text matters for this.
  EXPECT_FLOAT_EQ(s.ksat, 0.002f);
  EXPECT_DOUBLE_EQ(s.ksat_layer[1], 1e-5);  // the last "ksat" is the list, as "ksat_quenzel" stands before it
  // A given Par_m replaces the derived 1 - 1/2 = 0.5.
  EXPECT_DOUBLE_EQ(s.Par_m[1], 0.4);
  EXPECT_DOUBLE_EQ(s.Par_tau[1], 1.5);
  EXPECT_DOUBLE_EQ(s.sand, 0.3);
  // The list runs sand, silt, clay, stones1 to stones4, so stones2 is its fifth number. The sum is
  // 3 * 0.3 + 2 * 0.05 = 1.
  EXPECT_DOUBLE_EQ(s.stones2, 0.05);
  // 3600 / 3600000 = 0.001; MacroCapacity below is scaled alike, 36000 / 3600000 = 0.01.
  EXPECT_DOUBLE_EQ(s.PMacroThresh, 0.001);
  EXPECT_DOUBLE_EQ(s.MacroCapacity, 0.01);
  EXPECT_DOUBLE_EQ(s.CapacityRedu, 0.5);
  EXPECT_DOUBLE_EQ(s.MacroDepth, 0.7);
  EXPECT_DOUBLE_EQ(s.maxratio, 50);
  // Follows the given values and not the defaults: (40 - 20) / 100 = 0.2.
  EXPECT_FLOAT_EQ(s.drainable_porosity, 0.2f);
  EXPECT_FLOAT_EQ(s.suction, 150);
}

TEST(SoilTable, ErrorsStopWithTheirCodeAndMessage) {
  // The start of a block with ksat missing and the brace still open: a case adds its own ksat and
  // the closing brace, and often the remaining required keys from rest.
  const std::string block = "3 loam method MultipleHorizons { layers = 2 3; thickness = 0.1 0.2; ";
  const std::string rest = "theta_sat = 0.4 0.4; theta_res = 0.1 0.1; alpha = 1 1; Par_n = 2 2; ";
  struct Case {
    const char* name;
    std::string section;
    int code;
    // Pieces that must each occur somewhere in the output; other text may stand around them.
    std::vector<std::string> messages;
  };
  // Code 17 stands for a missing section or count, 30 for a one-line entry, 29 for a block and 110
  // for grain sizes. A message can name the soil by its code (3) or by its place in the table, as
  // when the second line is absent ("code 2"). The layer counts 2147483647 and 1 would overflow an
  // int if simply added. The negative fraction still sums to 1 (0.5 + 0.6 - 0.1), so the sign
  // alone causes that error.
  const std::vector<Case> cases = {
      {"section missing", "[landuse_table]\n0\n", 17, {"error in control file, [soil_table](EOF)not found!\n"}},
      {"count unreadable",
       "[soil_table]\nmany\n",
       17,
       {"error in control file, number of soil types in [soil_table] of defaultsnot found!\n"}},
      {"one-line value unreadable",
       "[soil_table]\n1\n3 loam 25 x 0.0001 200\n",
       30,
       {"parameter \"mSB\" couldn't be read for soil type 3\n"
        "soil table code 3: some values couldn't be read\n3 loam 25 x 0.0001 200\n\n"}},
      {"one-line too short",
       "[soil_table]\n1\n3 loam 25 35 0.0001\n",
       30,
       {"parameter \"suction\" couldn't be read for soil type 3\n"}},
      {"fewer lines than entries",
       "[soil_table]\n2\n3 loam 25 35 0.0001 200\n",
       30,
       {"soil table code 2: some values couldn't be read\n"}},
      {"one-line after block",
       "[soil_table]\n2\n" + block + "ksat = 1 1; " + rest + "}\n4 sand 10 30 0.001 50\n",
       30,
       {"the numbers of soil layers has to be equal for all soil types\n"
        "(here: soil type 4: 0 layers, but soil type 3: 5 layers)\n\n"}},
      {"method unknown",
       "[soil_table]\n1\n3 loam method Other { layers = 1; }\n",
       29,
       {"soil table definition method unknown 3 loam method Other { layers = 1; }\n\n"}},
      {"required key missing",
       "[soil_table]\n1\n" + block + "ksat = 1 1; theta_sat = 0.4 0.4; alpha = 1 1; Par_n = 2 2; }\n",
       29,
       {"Soil table code 3: some values couldn't be read\n3 loam method"}},
      {"list shorter than the horizons",
       "[soil_table]\n1\n" + block + "ksat = 1e-5; " + rest + "}\n",
       29,
       {"parameter \"ksat\": value 2 of 2 couldn't be read for soil type 3\n"
        "Soil table code 3: some values couldn't be read\n"}},
      {"number unreadable",
       "[soil_table]\n1\n" + block + "ksat = 1 1; " + rest + "Par_tau = 0.5 abc; }\n",
       29,
       {"parameter \"Par_tau\": value 2 of 2 couldn't be read for soil type 3\n"}},
      {"layers separated by a comma",
       "[soil_table]\n1\n3 loam method MultipleHorizons { layers = 2,3; }\n",
       29,
       {"parameter \"layers\": value 2 of 2 couldn't be read for soil type 3\n"}},
      {"more layers than an int counts",
       "[soil_table]\n1\n3 loam method MultipleHorizons { layers = 2147483647 1; }\n",
       29,
       {"parameter \"layers\" gives more than 1000 layers for soil type 3\n"}},
      {"no layer",
       "[soil_table]\n1\n3 loam method MultipleHorizons { layers = 0; }\n",
       29,
       {"parameter \"layers\" gives no layer for soil type 3\n"}},
      {"block never closed",
       "[soil_table]\n1\n3 loam method MultipleHorizons {\n layers = 1;\n",
       29,
       {"the block of soil table entry 1 ends without \"}\"\n"}},
      {"sand zero",
       "[soil_table]\n1\n" + block + "ksat = 1 1; " + rest + "GrainSizeDist = 0 0.5 0.5 0 0 0 0; }\n",
       110,
       {" Grainsize distribution: fraction of sand must be > 0 \nsoil type: 3\n3 loam method"}},
      {"negative fraction",
       "[soil_table]\n1\n" + block + "ksat = 1 1; " + rest + "GrainSizeDist = 0.5 0.6 -0.1 0 0 0 0; }\n",
       110,
       {" Grainsize distribution: all grain size fractions must be >= 0 (sand must be >0)\nsoil type: 3\n"}},
      {"fractions not summing to 1",
       "[soil_table]\n1\n" + block + "ksat = 1 1; " + rest + "GrainSizeDist = 0.5 0.2 0.2 0 0 0 0; }\n",
       110,
       {" Grainsize distribution: sum of all fractions (sand, silt, clay, stones1..4) must be 1.0\n soil type: 3\n"}},
      {"name too long in a line",
       "[soil_table]\n1\n3 " + std::string(200, 'n') + " 25 35 0.0001 200\n",
       30,
       {"the name of soil type 3 holds more than 199 characters\nsoil table code 3: some values couldn't be read\n"}},
      {"name too long in a block",
       "[soil_table]\n1\n3 " + std::string(200, 'n') + " method MultipleHorizons { layers = 1; }\n",
       29,
       {"the name of soil type 3 holds more than 199 characters\nSoil table code 3: some values couldn't be read\n"}},
      {"one-line entry longer than a line may be",
       "[soil_table]\n1\n3 loam 25 35 0.0001 200" + std::string(1200, ' ') + "\n",
       30,
       {"a line of soil table entry 1 holds more than 1199 characters (line end included)\n"
        "soil table code 1: some values couldn't be read\n3 loam"}},
      {"block line longer than a line may be",
       "[soil_table]\n1\n" + block + "\n" + std::string(1200, ' ') + "ksat = 1 1; " + rest + "}\n",
       29,
       {"a line of soil table entry 1 holds more than 1199 characters (line end included)\n"
        "Soil table code 1: some values couldn't be read\n3 loam"}},
      // Values a soil cannot have.
      {"Par_n of 1",
       "[soil_table]\n1\n" + block +
           "ksat = 1 1; theta_sat = 0.4 0.4; theta_res = 0 0; alpha = 1 1; Par_n = 2 1; "
           "thickness = 0.1 0.2; }\n",
       29,
       {"parameter \"Par_n\" = 1 is not greater than 1 for soil type 3\nSoil table code 3: some values couldn't be "
        "read\n"}},
      {"negative conductivity of a horizon",
       "[soil_table]\n1\n" + block + "ksat = 1 -1; " + rest + "}\n",
       29,
       {"parameter \"ksat\" = -1 is not a conductivity of 0 or more for soil type 3\n"}},
      {"field capacity above 100 %",
       "[soil_table]\n1\n" + block + "ksat = 1 1; " + rest + "FCap = 120; mSB = 130; }\n",
       29,
       {"parameter \"FCap\" = 120 is not within 0..100 % for soil type 3\n"}},
      {"maximum water content below the field capacity",
       "[soil_table]\n1\n" + block + "ksat = 1 1; " + rest + "FCap = 30; mSB = 20; }\n",
       29,
       {"parameter \"mSB\" = 20 is below the field capacity FCap = 30"}},
      {"one-line negative suction",
       "[soil_table]\n1\n3 loam 25 35 0.0001 -200\n",
       30,
       {"parameter \"suction\" = -200 is not a suction of 0 or more for soil type 3\nsoil table code 3: some values "
        "couldn't be read\n"}},
      {"one-line maximum below field capacity",
       "[soil_table]\n1\n3 loam 35 25 0.0001 200\n",
       30,
       {"parameter \"mSB\" = 25 is below the field capacity FCap = 35"}},
      {"grain sizes incomplete",
       "[soil_table]\n1\n" + block + "ksat = 1 1; " + rest + "GrainSizeDist = 0.5 0.5; }\n",
       29,
       {"parameter \"GrainSizeDist\": value 3 of 7 couldn't be read for soil type 3\n"}},
  };
  // Expectations instead of assertions let the remaining cases run after a failure; the case name
  // tells them apart.
  for (const Case& c : cases) {
    const auto read = ReadSoil(c.section);
    EXPECT_EQ(read.code, c.code) << c.name << "\n" << read.messages;
    for (const std::string& message : c.messages) EXPECT_THAT(read.messages, HasSubstr(message)) << c.name;
  }
}

// Here theta_res is absent. A missing key gives the code and the general message, while an
// unreadable value also gets a "parameter" line. The case list above can check just for text that
// is present, so the absence is tested here.
TEST(SoilTable, RequiredKeyMissingPrintsNoKeyMessage) {
  const auto read = ReadSoil(
      "[soil_table]\n1\n3 loam method MultipleHorizons { layers = 1; thickness = 0.1; ksat = 1; theta_sat = 0.4; "
      "alpha = 1; Par_n = 2; }\n");
  EXPECT_EQ(read.code, 29);
  EXPECT_THAT(read.messages, Not(HasSubstr("parameter")));
}

}  // namespace
