/*
 * These tests feed control-file text to the multilayer land-use reader and check what comes back:
 * a table, no table, or an error code with its message. Each test passes a string through one
 * helper, which runs the reader on it and returns the code, the collected messages and the
 * optional table together. The tests share no state, so their order doesn't matter. Accepted input
 * is checked field by field, and rejected input by its code and a part of the message text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "setup/multilayer_landuse_entry.h"
#include "support/table_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::ControlFileReader;
using testsupport::ReadFromControlFile;
using testsupport::TableRead;

using MultilayerTable = std::optional<std::vector<multilayer_landuse_entry>>;

// The optional inside the result keeps a section that is absent apart from one that was read, so
// callers check the code first and has_value() next, before they reach the entries.
TableRead<MultilayerTable> ReadMultilayer(const std::string& contents) {
  return ReadFromControlFile<MultilayerTable>(
      contents, [](ControlFileReader& reader) { return setuptables::ReadMultilayerLanduse(reader, 1); });
}

TEST(MultilayerLanduse, LayerListsWithCommasAndDefaults) {
  const auto read = ReadMultilayer(
      "[multilayer_landuse]\n3 stacks\n"
      "100 forest Landuse_Layers = 3, 5, 7; k_extinct = 0.5; LAI_scale = 8; }\n"
      "200 mixed Landuse_Layers = 3,x,7, -9999 ;\n"  // the word x is skipped
      "  }\n"
      "300 park Landuse_Layers = 4,,6, 8 9; }\n");  // empty words are skipped; "8 9" reads as 8
  ASSERT_EQ(read.code, 0) << read.messages;
  // A fatal check, because the double dereference below would be undefined on an empty optional.
  ASSERT_TRUE(read.table->has_value());
  const std::vector<multilayer_landuse_entry>& t = **read.table;
  // Three stacks give four elements: element 0 carries the entry count in its code, and the land
  // uses start at index 1.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].code, 3);
  EXPECT_EQ(t[1].code, 100);
  EXPECT_EQ(t[1].code_read, 100);
  EXPECT_EQ(t[1].name, "forest");
  EXPECT_EQ(t[1].layer_count, 3);
  // Element 0 of the list is the number of layers, so "3, 5, 7" becomes {3, 3, 5, 7} and the layer
  // codes start at index 1.
  EXPECT_EQ(t[1].Landuse_Layers, (std::vector<int>{3, 3, 5, 7}));
  EXPECT_EQ(t[1].layer_codes_read, t[1].Landuse_Layers);
  EXPECT_DOUBLE_EQ(t[1].k_extinct, 0.5);
  EXPECT_DOUBLE_EQ(t[1].LAI_scale, 8);
  // Skipped words don't count as layers, while -9999 is kept as a code and does: "3,x,7, -9999"
  // has three layers and so matches the other entries.
  EXPECT_EQ(t[2].Landuse_Layers, (std::vector<int>{3, 3, 7, -9999}));
  // This entry sets neither parameter, so both keep their defaults.
  EXPECT_DOUBLE_EQ(t[2].k_extinct, 0.3);
  EXPECT_DOUBLE_EQ(t[2].LAI_scale, 10.0);
  EXPECT_EQ(t[3].Landuse_Layers, (std::vector<int>{3, 4, 6, 8}));
}

TEST(MultilayerLanduse, AbsentSectionGivesNoTable) {
  const auto read = ReadMultilayer("[landuse_table]\n0\n");
  ASSERT_EQ(read.code, 0);
  EXPECT_FALSE(read.table->has_value());
}

TEST(MultilayerLanduse, ErrorsStopWithTheirCodeAndMessage) {
  struct Case {
    const char* name;
    std::string section;
    // 111 is expected only where layer counts differ between entries; the other cases expect 110.
    int code;
    std::string message;
  };
  // The number in a message is the land-use code once that has been read, otherwise the entry's
  // position: the unreadable "forest" is reported as 1, and the missing second entry as 2. The
  // length cases sit just past their limits, with 200 name characters against 199 and 1200 spaces
  // plus a brace against 1199.
  const std::vector<Case> cases = {
      {"layer counts differ",
       "[multilayer_landuse]\n2\n100 a Landuse_Layers = 1, 2; }\n200 b Landuse_Layers = 1, 2, 3; }\n", 111,
       "ERROR: \nThe numbers of landuse layers has to be equal for all multilayer-landuse types\n"
       "(here: multilayer-landuse type 200: 3 layers, but multilayer-landuse type 100: 2 layers)\n\n"},
      {"entry without a layer list", "[multilayer_landuse]\n1\n100 a k_extinct = 0.4; }\n", 110,
       "parameter \"Landuse_Layers\" not found for multilayer land use 100\n"
       "multilayer_landuse_table code 100: some parameters couldn't be read\n100 a k_extinct = 0.4; }\n\n"},
      {"fewer lines than entries", "[multilayer_landuse]\n2\n100 a Landuse_Layers = 1; }\n", 110,
       "parameter \"Landuse_Layers\" not found for multilayer land use 2\n"},
      {"no readable layer", "[multilayer_landuse]\n1\n100 a Landuse_Layers = x, y; }\n", 110,
       "parameter \"Landuse_Layers\" holds no readable layer code for multilayer land use 100\n"
       "multilayer_landuse_table code 100: some parameters couldn't be read\n"},
      {"code unreadable", "[multilayer_landuse]\n1\nforest Landuse_Layers = 1; }\n", 110,
       "parameter \"code\" couldn't be read for multilayer land use 1\n"},
      {"block never closed", "[multilayer_landuse]\n1\n100 a Landuse_Layers = 1;\n", 110,
       "the block of multilayer land use entry 1 ends without \"}\"\n"},
      {"name too long", "[multilayer_landuse]\n1\n100 " + std::string(200, 'n') + " Landuse_Layers = 1; }\n", 110,
       "the name of multilayer land use 100 holds more than 199 characters\n"
       "multilayer_landuse_table code 100: some parameters couldn't be read\n"},
      {"line longer than a line may be",
       "[multilayer_landuse]\n1\n100 a Landuse_Layers = 1;\n" + std::string(1200, ' ') + "}\n", 110,
       "a line of multilayer land use table entry 1 holds more than 1199 characters (line end included)\n"
       "multilayer_landuse_table code 1: some parameters couldn't be read\n100 a"},
      {"extinction not a number", "[multilayer_landuse]\n1\n100 a { Landuse_Layers = 1; k_extinct = abc; }\n", 110,
       "parameter \"k_extinct\" = \"abc\" is not a number for multilayer land use 100\n"
       "multilayer_landuse_table code 100: some parameters couldn't be read\n"},
      {"scale not finite", "[multilayer_landuse]\n1\n100 a { Landuse_Layers = 1; LAI_scale = 1e999; }\n", 110,
       "parameter \"LAI_scale\" = \"1e999\" is not a number for multilayer land use 100\n"},
      // A block that lost its "}" must not swallow the next entry.
      {"second brace before the closing one",
       "[multilayer_landuse]\n2\n100 a { Landuse_Layers = 1, 2;\n200 b { Landuse_Layers = 1, 2; }\n", 110,
       "the block of multilayer land use entry 1 opens a second \"{\" before its \"}\" (a \"}\" is missing)\n"
       "multilayer_landuse_table code 1: some parameters couldn't be read\n"},
  };
  for (const Case& c : cases) {
    const auto read = ReadMultilayer(c.section);
    // Non-fatal checks let the remaining cases run after a mismatch, and the case name tells which
    // one failed.
    EXPECT_EQ(read.code, c.code) << c.name << "\n" << read.messages;
    EXPECT_THAT(read.messages, HasSubstr(c.message)) << c.name;
  }
}

}  // namespace
