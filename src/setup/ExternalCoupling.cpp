/*
 * Decides from a write code whether a coupling grid accumulates and which period copies it gets,
 * and forms the file names of those copies and of grids kept after reading. The functions in the
 * namespace work on their arguments alone; only ClearLists changes the settings.
 */
#include "setup/ExternalCoupling.h"

#include <cstdio>
#include <string>

void ExternalCouplingSettings::ClearLists() {
  // Swapping with an empty temporary releases the memory, whereas clear() would keep the capacity.
  // The memory grids behind the raw pointers are not owned and stay.
  std::vector<CouplingReadGrid>().swap(readGrids);
  std::vector<CouplingWriteGrid>().swap(writeGrids);
  std::vector<CouplingStatistic>().swap(statistics);
  stepCounter = 0;
}

namespace coupling {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

template <typename... Args>
std::string Format(const char* format, Args... args) {
  // The first call only measures. The second may write size + 1 characters, the last being the
  // terminator that the string already has room for.
  const int size = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<std::size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

// Directory part (up to and including the last "/" or "\") and file part.
std::pair<std::string, std::string> SplitPath(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of("/\\");
  if (slash == std::string::npos) return {std::string(), fileName};
  return {fileName.substr(0, slash + 1), fileName.substr(slash + 1)};
}

}  // namespace

bool IsSumTotal(std::string_view writeCode) { return StartsWith(writeCode, "SumTotal"); }

bool Accumulates(std::string_view writeCode) {
  return writeCode == "Sum" || writeCode == "Mean" || IsSumTotal(writeCode);
}

bool IsValidModeLetter(char letter) {
  return letter == 'I' || letter == 'H' || letter == 'D' || letter == 'M' || letter == 'Y';
}

bool HasDayCopy(std::string_view writeCode) { return StartsWith(writeCode, "SumTotal_D"); }

bool HasMonthCopy(std::string_view writeCode) {
  // SumTotal_DMY gets a month copy through the second prefix, SumTotal_MY through the first.
  return StartsWith(writeCode, "SumTotal_M") || StartsWith(writeCode, "SumTotal_DM");
}

bool HasYearCopy(std::string_view writeCode) {
  // The year letter comes last, so a prefix test cannot find it and the full codes are compared.
  return writeCode == "SumTotal_Y" || writeCode == "SumTotal_MY" || writeCode == "SumTotal_DMY";
}

std::string EndOfDayName(const std::string& fileName, int year, int month, int day) {
  const auto [directory, file] = SplitPath(fileName);
  // The prefix goes between directory and file: "out/a.grd" on 7 March 2001 becomes
  // "out/SumTotal_EndOf_Day_2001_03_07_a.grd".
  return Format("%sSumTotal_EndOf_Day_%.04d_%.02d_%.02d_%s", directory.c_str(), year, month, day, file.c_str());
}

std::string EndOfMonthName(const std::string& fileName, int year, int month) {
  const auto [directory, file] = SplitPath(fileName);
  return Format("%sSumTotal_EndOf_Month_%.04d_%.02d_%s", directory.c_str(), year, month, file.c_str());
}

std::string EndOfYearName(const std::string& fileName, int year) {
  const auto [directory, file] = SplitPath(fileName);
  return Format("%sSumTotal_EndOf_Year_%.04d_%s", directory.c_str(), year, file.c_str());
}

std::string RenamedGridName(const std::string& fileName, long year, long month, long day, long hour, long ticks) {
  return Format("%s_%.4ld_%.2ld_%.2ld_%.2ld_%ld", fileName.c_str(), year, month, day, hour, ticks);
}

}  // namespace coupling
