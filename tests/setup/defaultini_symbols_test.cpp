// The control-file preprocessor: symbols, comments and the joiner resolved into the copy.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "framework/ModelError.h"
#include "setup/defaultini.h"
#include "support/fixtures.h"
#include "support/setup_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::CountOf;
using testsupport::ReadFile;
using testsupport::SetupProbe;
using testsupport::TempDir;
using testsupport::WriteFile;

// The closing line of a warning, with its line breaks, so that the warning can be compared to its
// end.
const char* const kRule = "\n-----------------------------------------------------------\n";

// Holds copies of the results, because the temporary directory with the files belongs to Compile
// and ends with it.
struct Compiled {
  int code = 0;
  std::string copy;
  std::string messages;
};

// Runs the preprocessor alone on the given text. An error becomes a code in the result, so one
// helper serves valid and faulty control files.
Compiled Compile(const std::string& contents) {
  TempDir dir;
  const std::string file = dir / "run.cntrl";
  WriteFile(file, contents);
  std::ostringstream out;
  SetupProbe probe(out, file);
  // Clearing also lets a test check what the messages start with.
  out.str("");  // without the build line
  Compiled result;
  std::string copyName;
  try {
    probe.CompileSymbols(file, copyName);
  } catch (const ModelError& e) {
    result.code = e.code();
  }
  // Checked after errors as well: the name of the copy has to be set before the first statement
  // that can throw on the contents.
  EXPECT_EQ(copyName, dir / "run.$$$");
  // After an error the copy may be missing or hold just the lines before the faulty one. A missing
  // file leaves the text empty.
  if (std::filesystem::exists(copyName)) result.copy = ReadFile(copyName);
  result.messages = out.str();
  return result;
}

// Comments at every position, definitions in the first column and indented, "$"
// words in paths, the joiner, uses above the definition, a last line without line end.
TEST(Preprocessor, ResolvesSymbolsCommentsAndJoiners) {
  const std::string control =
      "[paths] # comment after a head\n"
      "$data//zone.asc\n"  // used above its definition
      "# comment in the first column\n"
      "   # indented comment\n"
      "$set $data = /srv/run/\n"
      "  $set $ext = .asc   # indented definition\n"
      "$data//rain$ext  free text\n"
      "value # note\n"
      "value#note\n"
      "C://data\n"
      "/srv/$proj///data.asc 3\n"
      "$set $proj = alpha\n"
      "$set $same = /srv/run/\n"
      "$set $n1 = 5\n"
      "$set $n2 = 5\n"
      "last $proj";
  const Compiled result = Compile(control);
  EXPECT_EQ(result.code, 0) << result.messages;
  // The whole text is compared, which also shows that a comment or $set in the first column leaves
  // no empty line behind.
  EXPECT_EQ(result.copy,
            "[paths]\n"
            "/srv/run/zone.asc\n"
            "  \n"                    // the indented comment: blanks only
            "  $set $ext = .asc  \n"  // an indented definition is copied, cut at its comment
            "/srv/run/rain.asc  free text\n"
            "value\n"
            "valu\n"  // a "#" right behind a value takes its last character
            "C:data\n"
            "/srv/alpha/data.asc 3\n"  // of "///" one "/" remains
            "last alpha");
  EXPECT_EQ(result.messages.rfind("compiling symbols in control file ", 0), 0u);
  // Equal paths warn once; equal numbers do not.
  EXPECT_EQ(CountOf(result.messages, "WARNING"), 1);
  EXPECT_THAT(result.messages,
              HasSubstr("\n------------------------ WARNING --------------------------\n"
                        "\npossible error in control file!\n\n"
                        "content of symbol $data is the same as symbol $same, \n (what is: /srv/run/).\n"
                        "this may leed to collusions!\n" +
                        std::string(kRule)));
}

// Both strings live at namespace scope because the case table keeps their c_str() pointers. The
// two lengths, 300 and 299, lie on either side of the limit.
const std::string kLongValue = "$set $v = " + std::string(300, 'x') + "\n";
const std::string kLongestValue = "$set $v = " + std::string(299, 'x') + "\n";

TEST(Preprocessor, CasesOfOneRule) {
  struct Case {
    const char* name;
    const char* control;
    int code;
    const char* copy;
    const char* message;  // part of the messages, or empty
  };
  // An error in a $set value is found in the symbol pass, before any line is copied, so the copy
  // is empty even where a plain line comes first. An undefined symbol in an ordinary line is found
  // while copying, so the line a is already there. In the joiner case $d gives /x/, $f becomes
  // /x/y.asc, and both definitions vanish from the copy.
  const Case cases[] = {
      {"plain file is copied unchanged", "[a]\n1  text\n\n2\n", 0, "[a]\n1  text\n\n2\n", ""},
      {"last line with line end is copied once", "a\nb\n", 0, "a\nb\n", ""},
      {"undefined symbol without any definition", "a\n b $nope x\n", 17, "a\n",
       "\npossible error in control file!\n\nundefied symbol at line 2:\n  b $nope x\n\n"},
      {"a value may not use a later symbol", "$set $a = $b\n$set $b = 1\n", 17, "", "undefied symbol at line 1:\n$b\n"},
      {"a value may not use its own symbol", "x\n$set $a = y$a\n", 17, "", "undefied symbol at line 2:\ny$a\n"},
      {"a value uses earlier symbols and joiners", "$set $d = /x/\n$set $f = $d//y.asc\n$f\n", 0, "/x/y.asc\n", ""},
      {"a $set in a comment still defines", "$set $p = /a/\n5 # $set $p\n", 0, "5\n",
       "content of symbol $p is the same as symbol #, \n (what is: /a/)"},
      {"a # right behind a $set value leaves no line end", "$set $v = abc# note\nx $v y\n", 0, "x ab y\n", ""},
      {"names are case-sensitive", "$set $a = 1\n$A\n", 17, "", "undefied symbol at line 2:\n $A\n"},
      // A value that is not substituted in the symbol pass may bring its own symbol
      // back in the copy pass; the line would grow for ever.
      {"a symbol that brings itself back stops", "$set $a = $a//$set\nx $a\n", 17, "",
       "line 2 is longer than 1200 characters after its symbols are substituted"},
      {"a value of 300 characters is too long", kLongValue.c_str(), 17, "",
       "the value of symbol $v at line 1 is longer than 299 characters"},
      {"a value of 299 characters is kept", kLongestValue.c_str(), 0, "", ""},
  };
  for (const Case& c : cases) {
    const Compiled result = Compile(c.control);
    EXPECT_EQ(result.code, c.code) << c.name << "\n" << result.messages;
    EXPECT_EQ(result.copy, c.copy) << c.name;
    // An empty message means that the case makes no demand on the output.
    if (*c.message) {
      EXPECT_THAT(result.messages, HasSubstr(c.message)) << c.name;
    }
  }
}

// The copy's ending replaces whatever follows the last dot of the last path component. With no dot
// there, or just a leading one as in .cntrl, it is appended: a.b/c becomes a.b/c.$$$, because the
// dot belongs to the directory.
TEST(Preprocessor, NameOfTheCopy) {
  const std::pair<const char*, const char*> cases[] = {
      {"run.ctl", "run.$$$"},
      {"x", "x.$$$"},
      {"x.ctl", "x.$$$"},
      {"dir.v\\x", "dir.v\\x.$$$"},
      {"d:\\m.x\\run", "d:\\m.x\\run.$$$"},
      {"a.b/c", "a.b/c.$$$"},  // '/' separates directories as '\' does
      {"runs.v2/basin.cntrl", "runs.v2/basin.$$$"},
      {".cntrl", ".cntrl.$$$"},
  };
  for (auto [name, copy] : cases) EXPECT_EQ(PreprocessedFileName(name), copy) << name;
}

// The copy of run.$$$ would be run.$$$ itself. The name has to be refused before the copy is
// opened for writing, or the control file would lose its contents.
TEST(Preprocessor, RefusesAControlFileNamedLikeItsCopy) {
  TempDir dir;
  const std::string file = dir / "run.$$$";
  WriteFile(file, "[a]\n1\n");
  std::ostringstream out;
  SetupProbe probe(out, file);
  std::string copyName;
  int code = 0;
  try {
    probe.CompileSymbols(file, copyName);
  } catch (const ModelError& e) {
    code = e.code();
  }
  // The same code and message as for a control file that cannot be opened.
  EXPECT_EQ(code, 28);
  EXPECT_THAT(out.str(), HasSubstr("error opening " + file + "\n"));
  EXPECT_EQ(ReadFile(file), "[a]\n1\n") << "the control file is left as it was";
}

TEST(Preprocessor, MissingControlFile) {
  TempDir dir;
  std::ostringstream out;
  SetupProbe probe(out, dir / "none.cntrl");
  std::string copyName;
  int code = 0;
  try {
    probe.CompileSymbols(dir / "none.cntrl", copyName);
  } catch (const ModelError& e) {
    code = e.code();
  }
  EXPECT_EQ(code, 28);
  EXPECT_THAT(out.str(), HasSubstr("error opening " + (dir / "none.cntrl") + "\n"));
  // A failed start must not leave an empty copy behind, so the control file has to be opened
  // before the copy is created.
  EXPECT_FALSE(std::filesystem::exists(dir / "none.$$$"));
}

// The first ending replaces the extension of the source name, and the second is appended when the
// last component has no dot: reg.asc gives reg.$w1, but reg gives reg.$rw1. With several dots the
// last one counts, so zone.v1.asc keeps zone.v1.
TEST(Preprocessor, DerivedGridNames) {
  struct Case {
    const char* source;
    const char* extension;
    const char* withoutDot;
    const char* name;
  };
  const Case cases[] = {
      {"reg.asc", ".$w1", ".$rw1", "reg.$w1"},
      {"reg", ".$w1", ".$rw1", "reg.$rw1"},
      {"reg", ".$r2", ".$r2", "reg.$r2"},
      {"zone.v1.asc", ".$csx", ".$csx", "zone.v1.$csx"},
      {"maps.v2/zone", ".$csx", ".$csx", "maps.v2/zone.$csx"},  // no "." in the last component
      {"maps.v2\\zone", ".$cx", ".$cx", "maps.v2\\zone.$cx"},
      {"/data/maps/zone.grd", ".$cy", ".$cy", "/data/maps/zone.$cy"},
  };
  for (const Case& c : cases) EXPECT_EQ(DerivedGridName(c.source, c.extension, c.withoutDot), c.name) << c.source;
}

}  // namespace
