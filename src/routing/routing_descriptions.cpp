/*
 * Splits a joined routing description by searching for fixed words and reads each entry from the
 * stretch between its word and the next one. ParseDescription builds a short-lived Parser whose
 * constructor sorts the word positions; Run then reads the outlet first, because the channel
 * checks compare with its code, and after it the other entries, one kind after another. The
 * readers note the bounds of their entry before they check it, so that a message can quote its
 * text. A bad entry ends the parse through Fail, so a Description comes back only when it is
 * complete. CheckTopology takes the finished list and compares the descriptions with each other,
 * which a single parse cannot do.
 */
#include "routing/routing_descriptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"

namespace routingtext {

int CountSubstrings(std::string_view text, std::string_view word) {
  // An empty word would be found at every position, size + 1 times in all, so it counts as absent.
  if (word.empty()) return 0;
  int count = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

bool HoldsAnyWord(std::string_view line) {
  return std::any_of(kWords.begin(), kWords.end(),
                     [&](std::string_view word) { return line.find(word) != std::string_view::npos; });
}

void CountLine(WordCounts& counts, std::string_view line) {
  if (line.find("TG") != std::string_view::npos) ++counts.descriptions;
  counts.ol += CountSubstrings(line, "OL");
  counts.ampersand += CountSubstrings(line, "&");
  counts.sumtrib += CountSubstrings(line, "SUMTRIB");
  counts.zl += CountSubstrings(line, "ZL");
  counts.al += CountSubstrings(line, "AL");
  counts.sp += CountSubstrings(line, "SP");
}

// Takes a long long so that the comparison with the map's size needs no narrowing. A missing map,
// a code outside the map and a mapped index outside 1..count all come out as 0, so callers need to
// test for 0 only.
int CodeRange::IndexOf(long long code) const {
  if (!rank || code < 0 || code >= static_cast<long long>(rank->size())) return 0;
  const int index = (*rank)[static_cast<std::size_t>(code)];
  return index >= 1 && index <= count ? index : 0;
}

namespace {

// The cast is needed because isspace is undefined for a negative char, which a non-ASCII byte can
// be.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// The integer that starts (after blanks) at `at`, as "%d" reads it; false when
// there is none or it does not fit an int.
bool IntegerAt(std::string_view text, std::size_t at, int& value, std::size_t& end) {
  at = SkipBlanks(text, at);
  std::size_t i = at;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Remembers where the digits must start, so that a lone sign is refused. Reading stops at the
  // first non-digit: "12.5" gives 12 with end on the point.
  const std::size_t digits = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  if (i == digits) return false;
  errno = 0;
  // A string_view need not end in a zero byte, which strtoll relies on, so the digits are copied
  // first.
  const std::string number(text.substr(at, i - at));
  const long long v = std::strtoll(number.c_str(), nullptr, 10);
  // ERANGE catches what overflows a long long, the two comparisons what overflows an int:
  // 3000000000 passes the first test and fails the second. On failure value and end keep what they
  // held, which callers with preset values rely on.
  if (errno == ERANGE || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(v);
  end = i;
  return true;
}

// The finite number that starts (after blanks) at `at`, as "%f" reads it.
bool NumberAt(const std::string& text, std::size_t at, double& value, std::size_t& end) {
  // Takes a std::string, not a view, because strtod reads up to the terminating zero. It knows
  // nothing of entries, so callers compare the returned end with the end of theirs.
  if (at >= text.size()) return false;
  const char* start = text.c_str() + at;
  char* stop = nullptr;
  errno = 0;
  const double v = std::strtod(start, &stop);
  // Refuses text without a number, values out of range such as 1e999, and the words "inf" and
  // "nan", which strtod would accept.
  if (stop == start || errno == ERANGE || !std::isfinite(v)) return false;
  value = v;
  end = at + static_cast<std::size_t>(stop - start);
  return true;
}

// The word (up to the next blank) that starts after blanks at `at`.
std::string WordAt(std::string_view text, std::size_t at, std::size_t& end) {
  // Only a blank or the end of the text ends the word, so brackets and commas stay in it and it
  // can run into the next entry. The result is empty when nothing but blanks is left.
  at = SkipBlanks(text, at);
  std::size_t i = at;
  while (i < text.size() && !IsBlank(text[i])) ++i;
  end = i;
  return std::string(text.substr(at, i - at));
}

// Parses one joined description text.
class Parser {
 public:
  // Keeps references to the text, the range and the stream, so all three must outlive the parser.
  // The positions are collected word by word and therefore need the sort before SegmentEnd can
  // take the first match as the nearest.
  Parser(const std::string& text, int number, const CodeRange& range, std::ostream& out)
      : text_(text), number_(number), range_(range), out_(out) {
    for (std::string_view word : kWords)
      for (std::size_t at = text_.find(word); at != std::string::npos; at = text_.find(word, at + 1))
        boundaries_.push_back(at);
    std::sort(boundaries_.begin(), boundaries_.end());
  }

  Description Run() {
    Description d;
    d.number = number_;
    d.counts.ol = CountSubstrings(text_, "OL");
    d.counts.sumtrib = CountSubstrings(text_, "SUMTRIB");
    d.counts.ampersand = CountSubstrings(text_, "&");
    d.counts.zl = CountSubstrings(text_, "ZL");
    d.counts.al = CountSubstrings(text_, "AL");
    d.counts.sp = CountSubstrings(text_, "SP");
    // Must come before the channels: CheckSource compares their codes with d.tgCode, which is
    // still 0 until the outlet is read.
    Outlet(d);
    int channel = 0;
    for (std::size_t at : Occurrences("OL")) d.ol.push_back(Channel(d, "OL", at, ++channel));
    // The channel number runs on from the OL entries: with two OL and one SUMTRIB, the SUMTRIB is
    // channel 3, even if it stands first in the text. The number is used in messages only.
    for (std::size_t at : Occurrences("SUMTRIB")) d.sumtrib.push_back(Channel(d, "SUMTRIB", at, ++channel));
    for (std::size_t at : Occurrences("ZL")) d.zl.push_back(Inflow(d, at));
    for (std::size_t at : Occurrences("AL")) d.al.push_back(Abstraction(d, at));
    for (std::size_t at : Occurrences("SP")) d.sp.push_back(Reservoir(d, at));
    return d;
  }

 private:
  std::vector<std::size_t> Occurrences(std::string_view word) const {
    std::vector<std::size_t> found;
    for (std::size_t at = text_.find(word); at != std::string::npos; at = text_.find(word, at + 1)) found.push_back(at);
    return found;
  }

  // End of the entry whose word of length `length` starts at `at`: the start of the
  // next word of any kind, or the end of the text.
  std::size_t SegmentEnd(std::size_t at, std::size_t length) const {
    // Starting the comparison at at + length skips the entry's own word. In "OL 1 (k = 2) ZL 2"
    // the OL at 0 ends at 13, where ZL starts.
    for (std::size_t b : boundaries_)
      if (b >= at + length) return b;
    return text_.size();
  }

  std::string Where(const Description& d) const {
    std::ostringstream where;
    where << "routing description " << number_;
    // tgRead_ lets a code 0 that was really read appear in the message, while an outlet whose code
    // could not be read is left out.
    if (d.tgCode != 0 || tgRead_) where << " (TG " << d.tgCode << ")";
    return where.str();
  }

  [[noreturn]] void Stop(const std::string& message, int code) const { Fail(out_, message, code); }

  // Quotes the text between entryStart_ and entryEnd_, so Enter must have been called for the
  // current entry; otherwise the message would show the previous one.
  [[noreturn]] void Missing(const Description& d, const std::string& entry, const std::string& what) const {
    std::ostringstream text;
    text << "error in " << Where(d) << ": " << entry << " " << what << "\n"
         << "the entry:" << text_.substr(entryStart_, entryEnd_ - entryStart_) << "\n";
    Stop(text.str(), 38);
  }

  void Enter(std::size_t at, std::size_t end) {
    entryStart_ = at;
    entryEnd_ = end;
  }

  // The integer right after the word at `at`.
  int CodeAfter(const Description& d, const std::string& entry, std::size_t at, std::size_t length) const {
    int code = 0;
    std::size_t end = 0;
    if (!IntegerAt(text_, at + length, code, end) || end > SegmentEnd(at, length))
      Missing(d, entry, "has no code (an integer right after the word)");
    return code;
  }

  // `count` numbers, each after the next "=" in [from, end).
  template <typename T, std::size_t N>
  std::size_t ValuesAfter(const Description& d, const std::string& entry, std::size_t from, std::size_t end,
                          std::array<T, N>& values, std::size_t count) const {
    // Text between a number and the next "=" is skipped, so names and units do not matter, only
    // the order. "A = 106, f = 1" gives 106 and 1, but "k = 2, 2, 5" gives a single value, because
    // the later numbers have no "=" of their own.
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t eq = text_.find('=', from);
      if (eq == std::string::npos || eq >= end) {
        std::ostringstream what;
        what << "has " << i << " of the " << count << " values it needs (each after a \"=\")";
        Missing(d, entry, what.str());
      }
      double v = 0;
      std::size_t stop = 0;
      if (!NumberAt(text_, eq + 1, v, stop) || stop > end) {
        std::ostringstream what;
        what << "has no number after its \"=\" number " << i + 1;
        Missing(d, entry, what.str());
      }
      values[i] = static_cast<T>(v);
      from = eq + 1;
    }
    // Returns the position just after the last "=" used, not after its number.
    return from;
  }

  void Outlet(Description& d) {
    // Only the first TG is read as the outlet; a further one in the text merely ends the entry
    // before it.
    const std::size_t at = text_.find("TG");
    const std::size_t end = SegmentEnd(at, 2);
    Enter(at, end);
    d.tgCode = CodeAfter(d, "TG", at, 2);
    // Set before the range check, so that the message about an unknown subbasin can already name
    // the code.
    tgRead_ = true;
    if (range_.IndexOf(d.tgCode) == 0) {
      std::ostringstream text;
      text << "there is no subbasin with code " << d.tgCode << "\n"
           << "(the outlet of " << Where(d) << ")\n";
      Stop(text.str(), 41);
    }
    std::array<float, 2> values{};
    ValuesAfter(d, "TG " + std::to_string(d.tgCode), at + 2, end, values, 2);
    d.tgarea = values[0];
    d.tgfactor = values[1];
  }

  // Both checks stop with code 41. An unknown code is refused here because index 0 stands for no
  // subbasin, and the outlet's own code because a channel would lead its outflow back into itself.
  void CheckSource(const Description& d, int code, int channel, const std::string& entry) const {
    if (range_.IndexOf(code) == 0) {
      std::ostringstream text;
      text << "there cant be a tributary with code " << code << " for no subbasin (according to zones)\n"
           << "(" << entry << " in " << Where(d) << ")\n";
      Stop(text.str(), 41);
    }
    if (code == d.tgCode) {
      std::ostringstream text;
      text << "subbasin " << d.tgCode << ": code of tributary " << channel << " (" << code
           << ") is equal to subbasin code!\nIt is not allowed to rout the outflow of a subbasin back into \nthe "
              "same subbasin. Use a reservoir instead.\n";
      Stop(text.str(), 41);
    }
  }

  ChannelEntry Channel(const Description& d, const std::string& word, std::size_t at, int channel) {
    const std::size_t end = SegmentEnd(at, word.size());
    Enter(at, end);
    ChannelEntry entry;
    entry.code = CodeAfter(d, word, at, word.size());
    const std::string name = word + " " + std::to_string(entry.code);
    CheckSource(d, entry.code, channel, name);
    std::size_t from = at + word.size();
    if (word == "SUMTRIB") {
      // The codes lie between the word and the "(", the values after it. "SUMTRIB 3 & 5 & 7 ("
      // gives code 3 and further 5 and 7; a "&" behind the bracket is not taken as a code.
      const std::size_t open = text_.find('(', at);
      if (open == std::string::npos || open >= end) Missing(d, name, "has no \"(\" after its codes");
      for (std::size_t amp = text_.find('&', at); amp != std::string::npos && amp < open;
           amp = text_.find('&', amp + 1)) {
        int code = 0;
        std::size_t stop = 0;
        if (!IntegerAt(text_, amp + 1, code, stop) || stop > open) Missing(d, name, "has no code after a \"&\"");
        CheckSource(d, code, channel, name + " & " + std::to_string(code));
        entry.further.push_back(code);
      }
      // Moves the search for values past the codes, so that an "=" in front of the bracket is not
      // counted as one. An OL entry needs no bracket and is searched from its word on.
      from = open;
    }
    ValuesAfter(d, name, from, end, entry.values, entry.values.size());
    return entry;
  }

  InflowEntry Inflow(const Description& d, std::size_t at) {
    const std::size_t end = SegmentEnd(at, 2);
    Enter(at, end);
    InflowEntry entry;
    entry.number = CodeAfter(d, "ZL", at, 2);
    // Inflow numbers start at 1, so with inflows = 0 every ZL entry is refused.
    if (entry.number < 1 || entry.number > range_.inflows) {
      std::ostringstream text;
      text << "there is/are only " << range_.inflows
           << " inflow(s) for the entire basin,\n but the codes ranges from 1.." << entry.number << "! in "
           << range_.moduleName << "\n";
      Stop(text.str(), 42);
    }
    const std::string name = "ZL " + std::to_string(entry.number);
    const std::size_t eq = text_.find('=', at);
    if (eq == std::string::npos || eq >= end) Missing(d, name, "has no \"=\" in front of its mode");
    std::size_t pos = 0;
    // The mode is the word after the first "=" and needs a blank behind it: "intern," would match
    // none of the modes. pos then marks where the data of the mode start.
    const std::string mode = WordAt(text_, eq + 1, pos);
    if (mode == "constant") {
      entry.mode = kConstant;
      double v = 0;
      // pos can be both input and output here and in the calls below, because the start position
      // is passed by value.
      if (!NumberAt(text_, pos, v, pos) || pos > end) Missing(d, name, "has no constant after \"constant\"");
      entry.constant = static_cast<float>(v);
    } else if (mode == "extern") {
      entry.mode = kExtern;
      entry.file = WordAt(text_, pos, pos);
      if (entry.file.empty() || pos > end) Missing(d, name, "has no file name after \"extern\"");
      if (!IntegerAt(text_, pos, entry.firstRow, pos) || pos > end)
        Missing(d, name, "has no first row (an integer) after its file name");
      if (!IntegerAt(text_, pos, entry.column, pos) || pos > end)
        Missing(d, name, "has no column (an integer) after its first row");
    } else if (mode == "intern") {
      entry.mode = kIntern;
    } else {
      std::ostringstream text;
      text << "the modus \"" << mode << "\" is not supported for inflow " << entry.number << "\n";
      Stop(text.str(), 42);
    }
    // Starts behind the mode's own data, so the "=" in front of the mode is not mistaken for the
    // first of the ten channel values.
    ValuesAfter(d, name, pos, end, entry.values, entry.values.size());
    return entry;
  }

  AbstractionEntry Abstraction(const Description& d, std::size_t at) {
    const std::size_t end = SegmentEnd(at, 2);
    Enter(at, end);
    AbstractionEntry entry;
    std::size_t pos = 0;
    // A missing code is only noted here and reported after the mode check. An entry with both
    // faults therefore stops with code 44 and shows the code as 0.
    const bool coded = IntegerAt(text_, at + 2, entry.code, pos) && pos <= end;
    if (!coded) entry.code = 0;
    entry.text = text_.substr(at + 2, end - at - 2);
    // The mode word is the first word after the entry's first "=", cut at a ")".
    std::string mode;
    const std::size_t eq = text_.find('=', at);
    if (eq != std::string::npos && eq < end) {
      const std::size_t start = SkipBlanks(text_, eq + 1);
      // Without this test an entry that ends right after its "=" would take the first word of the
      // next entry as its mode.
      if (start < end) {
        mode = WordAt(text_, start, pos);
        // The word can run into the next entry when no blank parts them. In "= intern)SP 3" it is
        // read as "intern)SP", cut here to "intern)" and below to "intern".
        if (pos > end) mode.resize(end - start);
      }
      if (const std::size_t bracket = mode.find(')'); bracket != std::string::npos) mode.resize(bracket);
    }
    if (mode == "intern") {
      entry.mode = kAbsIntern;
    } else if (mode == "extern") {
      entry.mode = kAbsExtern;
    } else if (mode == "from_file") {
      entry.mode = kAbsFromFile;
    } else if (mode == "intern_with_rule") {
      entry.mode = kAbsInternRule;
    } else if (mode == "extern_with_rule") {
      entry.mode = kAbsExternRule;
    } else {
      // An entry without an "=" also ends here, with an empty mode in the message.
      std::ostringstream text;
      text << "the modus \"" << mode << "\" is not supported for abstraction " << entry.code << "\n";
      Stop(text.str(), 44);
    }
    if (!coded) Missing(d, "AL", "has no code (an integer right after the word)");
    return entry;
  }

  ReservoirEntry Reservoir(const Description& d, std::size_t at) {
    const std::size_t end = SegmentEnd(at, 2);
    Enter(at, end);
    ReservoirEntry entry;
    std::size_t pos = 0;
    // As for an abstraction, a missing code is reported last; a missing key is found first and its
    // message then shows reservoir 0.
    const bool coded = IntegerAt(text_, at + 2, entry.code, pos) && pos <= end;
    if (!coded) entry.code = 0;
    // Finds a key within this entry only, so that a key of the next reservoir cannot fill a gap in
    // this one. It stops with code 35, while a key without a usable value goes through Missing
    // with code 38.
    const auto key = [&](const char* name, const char* shown) {
      const std::size_t k = text_.find(name, at + 2);
      if (k == std::string::npos || k >= end) {
        std::ostringstream text;
        text << "for reservoir " << entry.code << ": no \"" << shown << "\" found!\n";
        Stop(text.str(), 35);
      }
      return k;
    };
    const std::string name = "SP " + std::to_string(entry.code);
    const std::size_t file = key("file", "file =");
    std::size_t eq = text_.find('=', file);
    if (eq == std::string::npos || eq >= end) Missing(d, name, "has no \"=\" after \"file\"");
    entry.file = WordAt(text_, eq + 1, pos);
    if (entry.file.empty() || pos > end) Missing(d, name, "has no file name after \"file =\"");
    const std::size_t v0 = key("V0", "V0 =");
    eq = text_.find('=', v0);
    if (eq == std::string::npos || eq >= end || !NumberAt(text_, eq + 1, entry.V0, pos) || pos > end)
      Missing(d, name, "has no number after \"V0 =\"");
    // Called for its check alone: the key must be written with one blank before the "=", so "C0="
    // is refused.
    key("C0 =", "C0 =");
    eq = text_.find('=', text_.find("C0", at + 2));
    pos = eq + 1;
    // Reads up to nine numbers parted by blanks and ends quietly at the first thing that is no
    // number. " 0.5 1.2)" gives two values, "0.5, 1.2" only the first because of the comma, and an
    // empty list is accepted.
    for (int i = 0; i < 9; ++i) {
      double v = 0;
      std::size_t stop = 0;
      if (!NumberAt(text_, pos, v, stop) || stop > end) break;
      entry.C0.push_back(v);
      pos = stop;
    }
    if (!coded) Missing(d, "SP", "has no code (an integer right after the word)");
    return entry;
  }

  const std::string& text_;
  int number_;
  const CodeRange& range_;
  std::ostream& out_;
  // Start positions of all six words in ascending order, fixed once the constructor is done.
  std::vector<std::size_t> boundaries_;
  bool tgRead_ = false;
  // Bounds of the entry being read, for messages only; Enter sets them anew for each entry.
  std::size_t entryStart_ = 0;
  std::size_t entryEnd_ = 0;
};

}  // namespace

Description ParseDescription(const std::string& text, int number, const CodeRange& range, std::ostream& out) {
  return Parser(text, number, range, out).Run();
}

// Works in two passes: the map of outlets must be complete before any source is checked, or a
// source whose outlet comes later in the list would go unnoticed. The maps hold pointers into
// descriptions and live only as long as the call.
void CheckTopology(const std::vector<Description>& descriptions, std::ostream& out) {
  const auto name = [](const Description& d) {
    return "routing description " + std::to_string(d.number) + " (TG " + std::to_string(d.tgCode) + ")";
  };
  // One description per outlet: a second one would route into the outlet after a
  // later description took its outflow.
  std::map<int, const Description*> outletOf;
  for (const Description& d : descriptions) {
    // emplace leaves an existing entry alone, so first still points to the earlier description and
    // the message can name both.
    if (const auto [first, added] = outletOf.emplace(d.tgCode, &d); !added) {
      std::ostringstream text;
      text << "error in the routing descriptions: " << name(*first->second) << " and " << name(d)
           << " route the same outlet.\nDescribe every outlet once.\n";
      Fail(out, text.str(), 41);
    }
  }
  std::map<int, const Description*> sourceOf;
  std::map<int, const Description*> inflowOf;

  const auto source = [&](const Description& d, int code) {
    // A source that is nobody's outlet passes, as it needs no earlier routing. If description 1
    // (TG 8) takes OL 1 and description 2 has TG 1, then 2 > 1 and the check stops; in the
    // opposite order it passes.
    if (const auto outlet = outletOf.find(code); outlet != outletOf.end() && outlet->second->number > d.number) {
      std::ostringstream text;
      text << "error in the routing descriptions: " << name(d) << " takes the outflow of subbasin " << code
           << " as a channel source,\nbut " << name(*outlet->second)
           << " routes it only later in the list.\nDescribe every outlet before the description that takes it as a "
              "source (upstream first).\n";
      Fail(out, text.str(), 41);
    }
    // sourceOf spans the whole list and both kinds of channel, so a code repeated within one
    // description is caught too, and the message then names that description twice.
    if (const auto earlier = sourceOf.find(code); earlier != sourceOf.end()) {
      std::ostringstream text;
      text << "error in the routing descriptions: subbasin " << code << " is a channel source of "
           << name(*earlier->second) << "\nand again of " << name(d)
           << "; its water would be routed twice.\nEvery subbasin feeds one channel only.\n";
      Fail(out, text.str(), 41);
    }
    sourceOf.emplace(code, &d);
  };
  for (const Description& d : descriptions) {
    for (const ChannelEntry& c : d.ol) source(d, c.code);
    for (const ChannelEntry& c : d.sumtrib) {
      source(d, c.code);
      // The codes after "&" share the channel but are sources in their own right, so each goes
      // through the same checks as the first.
      for (int code : c.further) source(d, code);
    }
    for (const InflowEntry& z : d.zl) {
      // Inflows have their own map because their numbers are separate from subbasin codes: ZL 3
      // and OL 3 do not clash.
      if (const auto earlier = inflowOf.find(z.number); earlier != inflowOf.end()) {
        std::ostringstream text;
        text << "error in the routing descriptions: inflow ZL " << z.number << " feeds a channel of "
             << name(*earlier->second) << "\nand again of " << name(d)
             << "; its water would be routed twice.\nEvery inflow feeds one channel only.\n";
        Fail(out, text.str(), 41);
      }
      inflowOf.emplace(z.number, &d);
    }
  }
}

}  // namespace routingtext
