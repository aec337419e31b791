// The folders of src/ depend on each other in one direction only:
// framework <- setup <- meteo, waterbalance, routing <- main. The build refuses an
// include of a folder that a library does not link; this test also refuses the
// relative form ("../setup/x.h") that the build would let through.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

TEST(IncludeDirection, EveryFolderIncludesOnlyTheFoldersItDependsOn) {
  const std::map<std::string, std::set<std::string>> allowed = {
      {"framework", {"framework"}},
      {"setup", {"framework", "setup"}},
      {"meteo", {"framework", "setup", "meteo"}},
      {"waterbalance", {"framework", "setup", "waterbalance"}},
      {"routing", {"framework", "setup", "routing"}},
      {"main", {"framework", "setup", "meteo", "waterbalance", "routing", "main"}},
  };
  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  const std::filesystem::path src = std::filesystem::path(TARVEL_SOURCE_DIR) / "src";
  int files = 0;
  for (const auto& [folder, folders] : allowed) {
    if (!std::filesystem::exists(src / folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(src / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".h" && extension != ".cpp") continue;
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::smatch match;
        if (!std::regex_search(line, match, include)) continue;
        const std::string target = match[1];
        const std::string where = entry.path().filename().string() + ":" + std::to_string(number) + " " + target;
        EXPECT_EQ(target.find(".."), std::string::npos) << where;
        const std::size_t slash = target.find('/');
        ASSERT_NE(slash, std::string::npos) << where << ": includes name their folder";
        EXPECT_TRUE(folders.count(target.substr(0, slash))) << where;
      }
    }
  }
  EXPECT_GT(files, 50);
}

}  // namespace
