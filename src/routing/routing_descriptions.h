#pragma once
// The routing descriptions of "[routing_model]" as plain text functions: the count
// of the element words of a line, and one description (the joined text of its
// lines) taken apart into its outlet (TG), its channels (OL, SUMTRIB), inflows (ZL),
// abstractions (AL) and reservoirs (SP), with every code checked against the
// subbasin list before anything uses it as an index. A description is text such as
//
//   TG 8 (A = 106, f = 1) OL 1 (k = 2, 2, 5, 20, 1, 30, 15, 0.005, 11071, A = 19.75)
//
// Words are found by case-sensitive substring search anywhere; every number of an
// entry follows an "=" and lies between the entry's word and the next word of any
// kind. Failures print their message and throw ModelError.

#include <array>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace routingtext {

// The six words of the routing descriptions.
inline constexpr std::array<std::string_view, 6> kWords = {"TG", "OL", "SUMTRIB", "ZL", "AL", "SP"};

// Occurrences of word in text; each search continues one character after the
// previous find, so overlapping occurrences count.
int CountSubstrings(std::string_view text, std::string_view word);
// Whether the line holds any of the six words.
bool HoldsAnyWord(std::string_view line);

// Entries of a text: descriptions (lines with "TG"), OL, SUMTRIB, the codes after
// "&", ZL, AL and SP.
struct WordCounts {
  int descriptions = 0;
  int ol = 0;
  int sumtrib = 0;
  int ampersand = 0;
  int zl = 0;
  int al = 0;
  int sp = 0;
};
// Adds the entries of one line (a line with "TG" counts one description).
void CountLine(WordCounts& counts, std::string_view line);

// The ten channel values: kmain [h], kflood [h], bmain [m], bflood [m], dmain [m],
// nmain, nflood [m^(1/3)/s], slope [1/1], chlength [m], charea [km2].
using ChannelValues = std::array<float, 10>;

// An OL channel (one subbasin, `further` empty) or a SUMTRIB channel (its first
// subbasin and the codes after "&").
struct ChannelEntry {
  int code = 0;
  std::vector<int> further;
  ChannelValues values{};
};

// Inflow modes.
enum InflowMode { kConstant = 1, kIntern = 3, kExtern = 4 };

struct InflowEntry {
  int number = 0;  // 1..inflows of the basin
  int mode = 0;
  std::string file;    // extern
  int firstRow = 0;    // extern
  int column = 0;      // extern: first substance column
  float constant = 0;  // constant [m3/s]
  ChannelValues values{};
};

// Abstraction modes.
enum AbstractionMode { kAbsIntern = 3, kAbsExtern = 4, kAbsFromFile = 5, kAbsInternRule = 6, kAbsExternRule = 7 };

// An abstraction: its code, its mode and the text of its entry after the word.
struct AbstractionEntry {
  int code = 0;
  int mode = 0;
  std::string text;
};

// A reservoir or lake: its code, series file, initial volume [m3] and the initial
// substance values.
struct ReservoirEntry {
  int code = 0;
  std::string file;
  double V0 = 0;
  std::vector<double> C0;
};

struct Description {
  int number = 0;  // 1.. in the order of the control file
  int tgCode = 0;
  float tgarea = 0;    // km2 of the whole upstream area
  float tgfactor = 0;  // outlet factor
  WordCounts counts;   // of the joined text (descriptions unused)
  std::vector<ChannelEntry> ol;
  std::vector<ChannelEntry> sumtrib;
  std::vector<InflowEntry> zl;
  std::vector<AbstractionEntry> al;
  std::vector<ReservoirEntry> sp;
};

// What the codes are checked against: the code-to-index map of the subbasin list
// (index 1..count, 0 = no subbasin) and the inflow count of the whole basin.
struct CodeRange {
  const std::vector<int>* rank = nullptr;
  int count = 0;
  int inflows = 0;
  std::string moduleName;
  // Index 1..count of a subbasin code, 0 when the code is none of the list.
  int IndexOf(long long code) const;
};

// Takes description `number` apart. Codes 38 (a value or code that is missing or not
// a number, fewer "=" values than the entry needs, a SUMTRIB without its "("), 41
// (an outlet or channel code that is no subbasin, a channel from the outlet itself),
// 42 (an inflow number outside 1..inflows, an unknown inflow mode), 44 (an unknown
// abstraction mode), 35 (a reservoir entry without "file", "V0" or "C0 =").
Description ParseDescription(const std::string& text, int number, const CodeRange& range, std::ostream& out);

// The descriptions route upstream first: a channel source that is the outlet of a
// description must be that of an earlier one, and no subbasin or inflow feeds two
// channels (code 41, naming both descriptions). Without a later outlet no cycle
// can form.
void CheckTopology(const std::vector<Description>& descriptions, std::ostream& out);

}  // namespace routingtext
