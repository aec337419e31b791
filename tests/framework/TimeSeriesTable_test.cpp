/*
 * Writes small text tables to a temporary directory, reads them through the table class and
 * compares what a caller sees: the records in order, the size of the blocks they are loaded in,
 * the state, the console message and the error codes. Expectations are plain strings, so one
 * helper turns a record into text and another steps through an open table and collects those
 * texts. Opening comes first; after that the current record is read before each step to the next.
 */
#include "framework/TimeSeriesTable.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/ModelError.h"
#include "support/fixtures.h"

namespace {

using testsupport::CaptureStdout;
using testsupport::TempDir;
using testsupport::WriteFile;

std::string Describe(const TimeSeriesRecord& r) {
  std::ostringstream text;
  text << r.year << "-" << r.month << "-" << r.day << "-" << r.hour << ":";
  for (std::size_t i = 0; i < r.values.size(); ++i) text << (i ? "," : "") << r.values[i];
  return text.str();
}

struct Walk {
  std::vector<std::string> records;
  std::vector<int> blocks;  // records in the block each time a new block starts
};

// Every record from the current one on, as a caller reads them, up to state 4.
Walk WalkTable(TimeSeriesTable& table) {
  Walk walk;
  // The state is tested before the record is read, so the last record is still collected and the
  // step after it ends the loop. The guard stops the walk after 1000 records: a table that does
  // not reach its end state then fails a comparison instead of hanging the test.
  for (int guard = 0; guard < 1000 && table.GetState() != TimeSeriesTable::kNoMoreData; ++guard) {
    if (table.CurrentIndex() == 0) walk.blocks.push_back(table.RecordsInBlock());
    walk.records.push_back(Describe(table.Current()));
    table.Next();
  }
  return walk;
}

std::string TenRecords() {
  std::string text = "YY MM DD HH Q1 Q2\n";
  for (int h = 1; h <= 10; ++h) text += "2024 1 1 " + std::to_string(h) + " " + std::to_string(h) + " 0.5\n";
  return text;
}

std::vector<std::string> TenDescribed() {
  std::vector<std::string> out;
  for (int h = 1; h <= 10; ++h) out.push_back("2024-1-1-" + std::to_string(h) + ":" + std::to_string(h) + ",0.5");
  return out;
}

TEST(TimeSeriesTable, ReadsSmallFiles) {
  struct Case {
    std::string name;
    std::string text;
    // Memory budget given to Open. With one value a record takes 4 + 16 = 20 bytes, so 40 bytes
    // give blocks of two; a budget of 0 still gives blocks of one.
    long bytes;
    // Lines before the data, as returned by Open; a blank one counts too.
    int skipped;
    int values;
    std::vector<std::string> records;
    std::vector<int> blocks;
    std::string message;  // "@" stands for the file name
  };
  const std::vector<Case> cases = {
      {"column names",
       "YY MM DD HH Q1 Q2\n2024 1 1 1 1.5 2.5\n2024 1 1 2 3 4\n",
       1000,
       1,
       2,
       {"2024-1-1-1:1.5,2.5", "2024-1-1-2:3,4"},
       {2},
       ""},
      {"three header lines, one blank", "title\n\n cols\n1999 12 31 24 7\n", 1000, 3, 1, {"1999-12-31-24:7"}, {1}, ""},
      // 4 * 2 + 16 = 24 bytes per record: 100 bytes hold 4 records.
      {"blocks of four", TenRecords(), 100, 1, 2, TenDescribed(), {4, 4, 2}, ""},
      // The file ends exactly with a full block: the next block is empty.
      {"exact blocks",
       "2024 1 1 1 1\n2024 1 1 2 2\n2024 1 1 3 3\n2024 1 1 4 4\n",
       40,
       0,
       1,
       {"2024-1-1-1:1", "2024-1-1-2:2", "2024-1-1-3:3", "2024-1-1-4:4"},
       {2, 2},
       ""},
      {"no budget",
       "2024 1 1 1 1\n2024 1 1 2 2\n2024 1 1 3 3\n",
       0,
       0,
       1,
       {"2024-1-1-1:1", "2024-1-1-2:2", "2024-1-1-3:3"},
       {1, 1, 1},
       ""},
      {"last line without line end",
       "2024 1 1 1 5\n2024 1 1 2 6",
       1000,
       0,
       1,
       {"2024-1-1-1:5", "2024-1-1-2:6"},
       {2},
       ""},
      {"last line without line end at a block end",
       "2024 1 1 1 5\n2024 1 1 2 6",
       20,
       0,
       1,
       {"2024-1-1-1:5", "2024-1-1-2:6"},
       {1, 1},
       ""},
      {"short line continues on the next",
       "2024 1 1 1 1 2\n2024 1 1 2 3\n4\n2024 1 1 3 5 6\n",
       1000,
       0,
       2,
       {"2024-1-1-1:1,2", "2024-1-1-2:3,4", "2024-1-1-3:5,6"},
       {3},
       ""},
      {"bad token",
       "Q\n2024 1 1 1 5\n2024 1 1 2 x\n2024 1 1 3 7\n",
       1000,
       1,
       1,
       {"2024-1-1-1:5"},
       {1},
       "error reading @, line 3: \"x\" is not a number, the data end before it\n"},
      {"bad token in a later block",
       "2024 1 1 1 5\n2024 1 1 2 6\n2024 1 n/a 3 7\n",
       20,
       0,
       1,
       {"2024-1-1-1:5", "2024-1-1-2:6"},
       {1, 1},
       "error reading @, line 3: \"n/a\" is not a number, the data end before it\n"},
      {"values of the first line end at a word",
       "2024 1 1 1 5 6 mm\n2024 1 1 2 7 8\n",
       1000,
       0,
       2,
       {"2024-1-1-1:5,6"},
       {1},
       "error reading @, line 1: \"mm\" is not a number, the data end before it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir / "table.txt";
    WriteFile(file, c.text);
    // The capture starts before the table is opened, so a message printed while opening and one
    // printed at a later block both land in it.
    CaptureStdout console;
    TimeSeriesTable table;
    EXPECT_EQ(table.Open(file, c.bytes), c.skipped);
    EXPECT_EQ(table.ValueCount(), c.values);
    const Walk walk = WalkTable(table);
    EXPECT_EQ(walk.records, c.records);
    EXPECT_EQ(walk.blocks, c.blocks);
    // After the last record the state is 4 and the record stays.
    EXPECT_EQ(table.GetState(), TimeSeriesTable::kNoMoreData);
    // Needs at least one expected record in each case.
    EXPECT_EQ(Describe(table.Current()), c.records.back());
    table.Next();
    EXPECT_EQ(Describe(table.Current()), c.records.back());
    std::string message = c.message;
    if (const auto at = message.find('@'); at != std::string::npos) message.replace(at, 1, file);
    EXPECT_EQ(console.str(), message);
  }
}

TEST(TimeSeriesTable, StatesOfTheBlocks) {
  TempDir dir;
  WriteFile(dir / "t.txt", TenRecords());
  TimeSeriesTable table(dir / "t.txt", 7, 100);
  EXPECT_EQ(table.Kept(), 7);
  EXPECT_EQ(table.RecordsPerBlock(), 4);
  EXPECT_EQ(table.GetState(), TimeSeriesTable::kMoreData);
  EXPECT_EQ(table.GetFileName(), dir / "t.txt");
  // Eight steps from hour 1 pass two blocks of four (100 / 24 = 4) and end on hour 9, the first of
  // the two records left for the last block.
  for (int i = 0; i < 8; ++i) table.Next();
  EXPECT_EQ(table.GetState(), TimeSeriesTable::kLastBlock);
  EXPECT_EQ(table.Current().hour, 9);
  // Opening an opened table does nothing.
  EXPECT_EQ(table.Open(dir / "t.txt", 100), 0);
  EXPECT_EQ(table.Current().hour, 9);
  // The caller may start again before the first record of the block.
  table.StartBeforeFirst();
  // Leads back to the start of the loaded block, hour 9, and not to the start of the file, hour 1.
  table.Next();
  EXPECT_EQ(table.Current().hour, 9);
  table.ClearMemory();
}

TEST(TimeSeriesTable, EmptyTablesAndMissingFiles) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string text;
    int code;
  };
  const std::vector<Case> cases = {{"header lines only", "Q1 Q2\nmm mm\n", 202},
                                   {"header without line end", "Q1 Q2", 202},
                                   {"empty file", "", 202},
                                   {"date cannot be read", "2024 1 x 1 5\n", 201}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "t.txt", c.text);
    // Stays 0 when nothing is thrown, which fails the comparison below, since the expected codes
    // are 201 and 202.
    int code = 0;
    try {
      TimeSeriesTable table(dir / "t.txt", 0, 1000);
    } catch (const ModelError& e) {
      code = e.code();
    }
    EXPECT_EQ(code, c.code);
  }
  // A missing file is reported by Open through the return value 3 and the state, not by an
  // exception as for the unusable tables above.
  TimeSeriesTable missing;
  EXPECT_EQ(missing.GetState(), TimeSeriesTable::kNotOpened);
  EXPECT_EQ(missing.Open(dir / "absent.txt", 1000), 3);
  EXPECT_EQ(missing.GetState(), TimeSeriesTable::kNoFile);
}

}  // namespace
