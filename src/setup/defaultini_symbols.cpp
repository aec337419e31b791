// The control-file preprocessor: "$set" symbols, "$" words, "#" comments and the
// "//" joiner are resolved into a copy of the control file that every module reads.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "setup/defaultini.h"
#include "setup/table_text.h"

namespace {

// Longest processed line (the leading blank, the line and its substituted values), the
// most symbols and the longest symbol name or value the model keeps.
constexpr std::size_t kMaxProcessedLine = 1200;
constexpr int kMaxSymbols = 999;
constexpr std::size_t kMaxSymbolText = 299;

constexpr char kRule[] = "\n-----------------------------------------------------------\n";

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The first four white-space separated words of a line; missing ones stay empty.
void SplitDefinition(const std::string& line, std::string* words[4]) {
  std::size_t i = 0;
  for (int w = 0; w < 4; ++w) {
    words[w]->clear();
    while (i < line.size() && IsSpace(line[i])) ++i;
    while (i < line.size() && !IsSpace(line[i])) words[w]->push_back(line[i++]);
  }
}

// True for the values whose equality with another symbol is expected: numbers
// (also the empty value) and anything that spells infinity or not-a-number.
bool ExemptFromEqualityCheck(const std::string& value) {
  for (const char* special : {"inf", "nan", "INF", "NAN", "Inf", "Nan"})
    if (value.find(special) != std::string::npos) return true;
  if (value.empty()) return true;
  char* end = nullptr;
  std::strtod(value.c_str(), &end);
  return *end == '\0';
}

}  // namespace

std::string PreprocessedFileName(const std::string& controlFileName) {
  std::string name = controlFileName;
  const std::size_t separator = name.find_last_of("\\/");
  const std::size_t from = separator == std::string::npos ? 1 : separator + 1;
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot >= from) name.resize(dot);
  return name + ".$$$";
}

void defaultini::FreeSymbolBuffers(SymbolBuffers& buffers) {
  for (std::string* buffer : {&buffers.readBuffer, &buffers.workLine, &buffers.firstWord, &buffers.thirdWord}) {
    buffer->clear();
    buffer->shrink_to_fit();
  }
}

std::string& defaultini::SubstituteSymbols(std::string& line, int lineNumber, const std::vector<std::string>& names,
                                           const std::vector<std::string>& values, int count) {
  // Comment: the character in front of the first "#" becomes the line end.
  const std::size_t hash = line.find('#');
  if (hash != std::string::npos && hash > 0) {
    line[hash - 1] = '\n';
    line.resize(hash);
  }
  if (line.find("$set") != std::string::npos) return line;

  std::string word;
  for (std::size_t dollar = line.find('$'); dollar != std::string::npos; dollar = line.find('$')) {
    std::size_t end = dollar;
    while (end < line.size() && !IsSpace(line[end])) ++end;
    word.assign(line, dollar, end - dollar);
    if (const std::size_t joiner = word.find("//"); joiner != std::string::npos) word.resize(joiner);
    int match = 0;
    for (int i = 1; i <= count && match == 0; ++i)
      if (names[static_cast<std::size_t>(i)] == word) match = i;
    if (match == 0) {
      std::ostringstream text;
      text << kRule << "\npossible error in control file!\n\n"
           << "undefied symbol at line " << lineNumber << ":\n"
           << line << "\n"
           << kRule;
      Fail(Messages(), text.str(), 17);
    }
    const std::string& name = names[static_cast<std::size_t>(match)];
    const std::size_t at = line.find(name);
    line.replace(at, name.size(), values[static_cast<std::size_t>(match)]);
    // A value that brings its own symbol back would grow the line for ever.
    if (line.size() > kMaxProcessedLine) {
      std::ostringstream text;
      text << kRule << "\npossible error in control file!\n\n"
           << "line " << lineNumber << " is longer than " << kMaxProcessedLine
           << " characters after its symbols are substituted (a symbol that contains itself?):\n"
           << line.substr(0, 200) << "...\n"
           << kRule;
      Fail(Messages(), text.str(), 17);
    }
  }
  for (std::size_t joiner = line.find("//"); joiner != std::string::npos; joiner = line.find("//"))
    line.erase(joiner, 2);
  return line;
}

void defaultini::CompileSymbols(const std::string& fileName, std::string& copyName) {
  SymbolBuffers buffers;
  Messages() << "compiling symbols in control file " << fileName << "\n";

  // A directory, a device or a pipe is no control file (and its copy would go
  // where no copy belongs, or reading it would never end).
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(fileName, error);
  if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    Fail(Messages(), "error opening " + fileName + "\n" + fileName + " is not a regular file\n", 28);

  copyName = PreprocessedFileName(fileName);
  // A control file that already carries the extension of the copy would be
  // overwritten by its own copy.
  if (copyName == fileName) {
    FreeSymbolBuffers(buffers);
    Fail(Messages(), "error opening " + copyName + "\n", 28);
  }

  CFile source;
  if (!source.Open(fileName, "r")) {
    FreeSymbolBuffers(buffers);
    Fail(Messages(), "error opening " + fileName + "\n", 28);
  }

  // Pass 1: the symbols. Entry 0 of both tables is not used.
  std::vector<std::string> names(1);
  std::vector<std::string> values(1);
  int count = 0;
  int lineNumber = 0;
  std::string name;
  std::string value;
  std::string* words[4] = {&buffers.firstWord, &name, &buffers.thirdWord, &value};
  // Lines are read whole, however long: a long comment stays a comment.
  while (std::optional<std::string> read = tabletext::ReadLine(source.get())) {
    ++lineNumber;
    buffers.readBuffer = std::move(*read);
    buffers.workLine.assign(1, ' ');
    buffers.workLine += buffers.readBuffer;
    if (buffers.readBuffer[0] == '#' || buffers.workLine.find("$set") == std::string::npos) continue;
    ++count;
    SplitDefinition(buffers.workLine, words);
    if (count > kMaxSymbols || name.size() > kMaxSymbolText) {
      std::ostringstream text;
      text << kRule << "\npossible error in control file!\n\n"
           << "symbol at line " << lineNumber << ": at most " << kMaxSymbols << " symbols with names of at most "
           << kMaxSymbolText << " characters are allowed:\n"
           << buffers.workLine << kRule;
      FreeSymbolBuffers(buffers);
      Fail(Messages(), text.str(), 17);
    }
    // A definition without a value would make every use of its symbol empty text.
    if (buffers.firstWord == "$set" && value.empty()) {
      std::ostringstream text;
      text << kRule << "\npossible error in control file!\n\n"
           << "the symbol " << name << " at line " << lineNumber << " is defined without a value:\n"
           << buffers.workLine << kRule;
      FreeSymbolBuffers(buffers);
      Fail(Messages(), text.str(), 17);
    }
    // A value may use the symbols of earlier lines only.
    SubstituteSymbols(value, lineNumber, names, values, count - 1);
    // A "#" right behind the value leaves a line end in it; a symbol must never
    // split a line of the copy.
    if (!value.empty() && value.back() == '\n') value.pop_back();
    if (value.size() > kMaxSymbolText) {
      std::ostringstream text;
      text << kRule << "\npossible error in control file!\n\n"
           << "the value of symbol " << name << " at line " << lineNumber << " is longer than " << kMaxSymbolText
           << " characters\n"
           << kRule;
      FreeSymbolBuffers(buffers);
      Fail(Messages(), text.str(), 17);
    }
    names.push_back(name);
    values.push_back(value);
    if (ExemptFromEqualityCheck(value)) continue;
    for (int k = 1; k < count; ++k) {
      if (values[static_cast<std::size_t>(k)] != value) continue;
      std::ostringstream text;
      text << "\n------------------------ WARNING --------------------------\n"
           << "\npossible error in control file!\n\n"
           << "content of symbol " << names[static_cast<std::size_t>(k)] << " is the same as symbol " << name
           << ", \n (what is: " << values[static_cast<std::size_t>(k)] << ").\n"
           << "this may leed to collusions!\n"
           << kRule;
      Messages() << text.str();
    }
  }

  if (std::fseek(source.get(), 0, SEEK_SET) != 0) {
    FreeSymbolBuffers(buffers);
    Fail(Messages(), "error rewinding " + fileName + "\n", 28);
  }
  std::clearerr(source.get());

  // Pass 2: the copy, with every symbol of the file known.
  if (!OpenControlFile(copyName, "w")) {
    FreeSymbolBuffers(buffers);
    Fail(Messages(), "error opening " + copyName + "\n", 28);
  }
  try {
    lineNumber = 0;
    while (std::optional<std::string> read = tabletext::ReadLine(source.get())) {
      ++lineNumber;
      buffers.workLine.assign(1, ' ');
      buffers.workLine += *read;
      SubstituteSymbols(buffers.workLine, lineNumber, names, values, count);
      // A definition in the first column stays out of the copy.
      if (buffers.workLine.size() >= 2 && buffers.workLine[1] == '$') continue;
      if (buffers.workLine.size() > 1)
        std::fwrite(buffers.workLine.data() + 1, 1, buffers.workLine.size() - 1, ControlFileHandle());
    }
  } catch (const ModelError&) {
    // The copy stays as far as it was written.
    CloseControlFile();
    FreeSymbolBuffers(buffers);
    throw;
  }

  if (!source.Close()) {
    FreeSymbolBuffers(buffers);
    Fail(Messages(), "error closing " + fileName + "\n", 11);
  }
  if (!CloseControlFile()) {
    FreeSymbolBuffers(buffers);
    Fail(Messages(), "error closing " + copyName + "\n", 11);
  }
  FreeSymbolBuffers(buffers);
}
