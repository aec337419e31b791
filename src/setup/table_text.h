#pragma once
// Text routines shared by the readers of the soil, land-use and multilayer
// land-use tables: control-file lines, word splitting and the "key = values;"
// pairs of the block entries.

#include <cstdio>
#include <ostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class modelobject;

namespace tabletext {

// Reads the entry count that stands first in a table's section; a count that
// cannot be read or is negative stops with code 17.
int ReadEntryCount(modelobject& reader, std::string_view countText);

// True when part occurs in text.
inline bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Thrown inside a table reader when a value of an entry cannot be read; the text is
// the message that names the key (empty when the reader prints none of its own).
// The reader that catches it prints its entry's closing message and stops with the
// table's code.
class EntryError : public std::runtime_error {
 public:
  explicit EntryError(const std::string& message) : std::runtime_error(message) {}
};

// Most characters a line of a table may hold, its line end included.
inline constexpr std::size_t kLineLimit = 1199;

// Reads the next whole line, its line end included; nothing at the end of the file.
std::optional<std::string> ReadLine(std::FILE* file);

// True when the line (its line end included) holds more than kLineLimit characters.
bool LineTooLong(const std::string& line);
// The message of such a line of the entry ("soil type", "land use", ...) at the
// table position.
std::string LineTooLongMessage(std::string_view what, int position);

// The text of a block entry: its first line joined with the lines after it up to the
// one that holds "}". The problem tells when the file ended before a "}", when one
// of the further lines was too long, or when a second "{" came before the "}"; the
// text then holds what was gathered so far.
struct BlockText {
  enum class Problem { none, unclosed, lineTooLong, openedTwice };
  std::string text;
  Problem problem = Problem::none;
};
BlockText GatherBlock(std::FILE* file, std::string firstLine);
// The message of a block of the entry ("land use table", ...) at the table position
// that opens twice.
std::string OpenedTwiceMessage(std::string_view what, int position);
// The message of a table whose section announces more entries than the file holds.
std::string EndOfTableMessage(std::string_view section, int position, int count);

// The value text of a key that starts at keyPosition: the text between the first
// "=" after it and the first ";" after that "=" (to the end of the text when no
// ";" follows); empty when no "=" follows.
std::string ValueTextAt(std::string_view text, std::size_t keyPosition);

// The value text of the first occurrence of the key; nothing when the key is absent.
std::optional<std::string> FirstValueText(std::string_view text, std::string_view key);

// The number of a key read like the numbers of a list (a formatted read of the
// first word of its value text); nothing when the key is absent. A value that is not
// a finite number throws EntryError naming the key and the entry ("land use",
// "multilayer land use", ...) with its code.
std::optional<double> ReadNumber(std::string_view text, std::string_view key, std::string_view what, int code);

// Decimal conversions of a value text: leading white space skipped, conversion
// ends at the first character that does not fit, a text without a number gives 0.
double DecimalValue(const std::string& text);
int DecimalInt(const std::string& text);

// The loop of every table reader, from the line after the entry count: the table
// [0..count] with entry 0's code the count; entry i starts with code i and is read
// by read(entry, i, line, file, table) from its first line (the file then stands
// after that line). The table grows as entries are read, so a count beyond the file
// allocates nothing: at the end of the file the section's message says so, and the
// entry's reader then stops on the empty line with its own message.
template <typename Entry, typename Read>
std::vector<Entry> ReadEntries(std::FILE* file, int count, std::ostream& messages, std::string_view section,
                               Read&& read) {
  std::vector<Entry> table(1);
  table[0].code = count;
  for (int i = 1; i <= count; ++i) {
    table.emplace_back();
    Entry& entry = table.back();
    entry.code = i;
    const std::optional<std::string> line = ReadLine(file);
    if (!line) messages << EndOfTableMessage(section, i, count);
    read(entry, i, line.value_or(""), file, table);
  }
  return table;
}

// Most characters a name word of the tables may hold.
inline constexpr std::size_t kNameLimit = 199;

// The name when it fits; otherwise throws EntryError with a message naming the
// entry ("soil type", "land use", ...) and its code.
std::string CheckedName(std::string name, std::string_view what, int code);

}  // namespace tabletext

// Splits the text into words at the delimiters. Leading delimiters are skipped;
// after that every delimiter ends a word, so two delimiters in a row give an empty
// word. A word that starts with a double quote (when the delimiters hold none)
// runs to the next double quote that is not preceded by exactly one backslash.
// Returns the number of words put into the list.
int SplitString(std::string_view text, std::string_view delimiters, std::vector<std::string>& words);

// Reads count numbers of the key's value text into elements 1..count and sets
// element 0 to element count. Returns the number of values read, or -1 when the
// key is absent; elements not read keep their values.
int ReadFloatSeries(std::string_view text, std::string_view key, std::vector<float>& target, int count);

// One double after the first occurrence of the key. False when the key is absent
// or its value cannot be read (the target is then unchanged).
bool ReadDoubleParameter(std::string_view text, std::string_view key, double& target);

// The comma- or semicolon-separated integers of the key: words that do not start
// with an integer are skipped. The new list has element 0 = count and the integers
// in elements 1..count. False when the key is absent.
bool ReadIntList(std::string_view key, std::string_view text, int& count, std::vector<int>& list);
