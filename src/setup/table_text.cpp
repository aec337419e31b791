/*
 * Gathers table entries from a control file as text and picks names, numbers and lists out of
 * them. GatherBlock joins lines from ReadLine until a closing brace, and its caller must look at
 * the problem field before using the text. Keyed lookups go through FirstValueText, which finds
 * the key and lets ValueTextAt cut out the value that the number and list readers then parse.
 * Failures travel in three ways: as a return value, as a message text for the caller to print, or
 * as an EntryError from ReadNumber and CheckedName.
 */
#include "setup/table_text.h"

#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "framework/modelobject.h"

namespace tabletext {

std::optional<std::string> ReadLine(std::FILE* file) {
  if (!file) return std::nullopt;
  std::string line;
  int c = 0;
  while ((c = std::getc(file)) != EOF) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  // A blank line still holds its line end, so empty text means that nothing was left to read. A
  // last line without a line end is returned as it stands.
  if (line.empty()) return std::nullopt;
  return line;
}

std::string OpenedTwiceMessage(std::string_view what, int position) {
  std::ostringstream text;
  text << "the block of " << what << " entry " << position
       << " opens a second \"{\" before its \"}\" (a \"}\" is missing)\n";
  return text.str();
}

std::string EndOfTableMessage(std::string_view section, int position, int count) {
  std::ostringstream text;
  text << section << " announces " << count << " entries; the control file ends before entry " << position << "\n";
  return text.str();
}

int ReadEntryCount(modelobject& reader, std::string_view countText) {
  int count = 0;
  reader.ReadParameter(count, countText);
  if (count < 0) reader.ControlFileError(countText, reader.ModuleName());
  return count;
}

BlockText GatherBlock(std::FILE* file, std::string firstLine) {
  BlockText block{std::move(firstLine), BlockText::Problem::none};
  // A second "{" before the "}" is the next entry: this one lost its "}".
  const auto opensTwice = [&block] {
    const std::size_t first = block.text.find('{');
    const std::size_t close = block.text.find('}');
    // With no "}" yet, close is npos, the largest value, so any second "{" counts. With no second
    // "{" the search itself gives npos, which is never below close.
    return first != std::string::npos && block.text.find('{', first + 1) < close;
  };
  // The first line may already hold the whole block, so it is checked before the loop, which does
  // not run once a "}" is present.
  if (opensTwice()) block.problem = BlockText::Problem::openedTwice;
  while (block.problem == BlockText::Problem::none && block.text.find('}') == std::string::npos) {
    const std::optional<std::string> next = ReadLine(file);
    if (!next) {
      block.problem = BlockText::Problem::unclosed;
      break;
    }
    block.text += *next;
    if (LineTooLong(*next)) {
      block.problem = BlockText::Problem::lineTooLong;
      break;
    }
    if (opensTwice()) block.problem = BlockText::Problem::openedTwice;
  }
  return block;
}

std::string ValueTextAt(std::string_view text, std::size_t keyPosition) {
  const std::size_t equals = text.find('=', keyPosition);
  if (equals == std::string_view::npos) return {};
  const std::size_t semicolon = text.find(';', equals + 1);
  const std::size_t end = semicolon == std::string_view::npos ? text.size() : semicolon;
  // For "ksat = 1 2; n = 3;" with the key at 0, equals is 5 and semicolon is 10, so the four
  // characters " 1 2" are returned, leading blank included.
  return std::string(text.substr(equals + 1, end - equals - 1));
}

std::optional<std::string> FirstValueText(std::string_view text, std::string_view key) {
  const std::size_t position = text.find(key);
  if (position == std::string_view::npos) return std::nullopt;
  return ValueTextAt(text, position);
}

std::optional<double> ReadNumber(std::string_view text, std::string_view key, std::string_view what, int code) {
  const std::optional<std::string> value = FirstValueText(text, key);
  if (!value) return std::nullopt;
  std::istringstream in(*value);
  double number = 0;
  // Only the start of the value has to be a number: "0.5 cm" gives 0.5, while a blank value fails
  // and is reported as an empty word.
  if (!(in >> number) || !std::isfinite(number)) {
    std::istringstream words(*value);
    std::string word;
    words >> word;
    std::ostringstream message;
    message << "parameter \"" << key << "\" = \"" << word << "\" is not a number for " << what << " " << code << "\n";
    throw EntryError(message.str());
  }
  return number;
}

double DecimalValue(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

int DecimalInt(const std::string& text) {
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  // Where long is wider than int, the value is clamped here; where both have the same width,
  // strtol has already limited it.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool LineTooLong(const std::string& line) { return line.size() > kLineLimit; }

std::string LineTooLongMessage(std::string_view what, int position) {
  std::ostringstream text;
  text << "a line of " << what << " entry " << position << " holds more than " << kLineLimit
       << " characters (line end included)\n";
  return text.str();
}

std::string CheckedName(std::string name, std::string_view what, int code) {
  if (name.size() > kNameLimit) {
    std::ostringstream text;
    text << "the name of " << what << " " << code << " holds more than " << kNameLimit << " characters\n";
    throw EntryError(text.str());
  }
  return name;
}

}  // namespace tabletext

int SplitString(std::string_view text, std::string_view delimiters, std::vector<std::string>& words) {
  words.clear();
  const bool quotesAreWords = delimiters.find('"') == std::string_view::npos;
  std::size_t position = text.find_first_not_of(delimiters);
  if (position == std::string_view::npos) return 0;
  // A delimiter at the very end adds no empty word: "a,,b," split at "," gives "a", "" and "b",
  // because position then equals the text size.
  while (position < text.size()) {
    std::size_t end;  // one past the word
    std::size_t next;
    if (quotesAreWords && text[position] == '"') {
      std::size_t quote = position + 1;
      for (;; ++quote) {
        quote = text.find('"', quote);
        if (quote == std::string_view::npos) break;
        const bool escaped = text[quote - 1] == '\\' && !(quote >= 2 && text[quote - 2] == '\\');
        if (!escaped) break;
      }
      end = quote == std::string_view::npos ? text.size() : quote + 1;
      // The quotes stay in the word, and the character after the closing quote is not skipped. A
      // delimiter there therefore yields an empty word: "a b",c split at "," gives three words,
      // the second one empty.
      next = end;
    } else {
      const std::size_t delimiter = text.find_first_of(delimiters, position);
      end = delimiter == std::string_view::npos ? text.size() : delimiter;
      next = end + 1;
    }
    words.emplace_back(text.substr(position, end - position));
    position = next;
  }
  return static_cast<int>(words.size());
}

// The target must already hold count + 1 elements, since nothing here resizes it. Values are
// separated by white space, so a comma ends the reading.
int ReadFloatSeries(std::string_view text, std::string_view key, std::vector<float>& target, int count) {
  const std::optional<std::string> value = tabletext::FirstValueText(text, key);
  if (!value) return -1;
  std::istringstream in(*value);
  int read = 0;
  for (int i = 1; i <= count; ++i) {
    float number;
    if (!(in >> number)) break;
    target[static_cast<std::size_t>(i)] = number;
    ++read;
  }
  // This also happens after a short read: with count 3 and the value "1 2", the result is 2, and
  // element 0 takes the value that element 3 had before.
  if (count >= 0) target[0] = target[static_cast<std::size_t>(count)];
  return read;
}

bool ReadDoubleParameter(std::string_view text, std::string_view key, double& target) {
  const std::optional<std::string> value = tabletext::FirstValueText(text, key);
  if (!value) return false;
  std::istringstream in(*value);
  // A failed read can overwrite its variable with 0, so the number goes through a local to keep
  // the target unchanged.
  double number;
  if (!(in >> number)) return false;
  target = number;
  return true;
}

bool ReadIntList(std::string_view key, std::string_view text, int& count, std::vector<int>& list) {
  // Both outputs are reset before the lookup, so an absent key leaves a count of 0 and a list
  // holding just that 0.
  count = 0;
  list.assign(1, 0);
  const std::optional<std::string> value = tabletext::FirstValueText(text, key);
  if (!value) return false;
  std::vector<std::string> words;
  // The value text already stops at the first ";", so commas do the separating here. For "3, x, 5"
  // the word "x" is dropped and the list becomes 2, 3, 5.
  SplitString(*value, ",;", words);
  for (const std::string& word : words) {
    std::istringstream in(word + " ");
    int code;
    if (in >> code) list.push_back(code);
  }
  count = static_cast<int>(list.size()) - 1;
  list[0] = count;
  return true;
}
