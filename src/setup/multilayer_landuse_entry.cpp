/*
 * Reads the optional "[multilayer_landuse]" section into a table of vegetation stacks.
 * ReadMultilayerLanduse finds the section, takes the entry count and gives ReadEntries a function
 * that handles one entry: it checks the first line, gathers the block and lets ReadBlock parse the
 * text. The layer count is then compared with that of the entry before. An entry that cannot be
 * used goes to Fail with code 110, differing layer counts with code 111.
 */
#include "setup/multilayer_landuse_entry.h"

#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/modelobject.h"
#include "setup/table_text.h"

namespace {

using tabletext::Contains;

// The specific text comes first, then the general line and the raw entry text. Callers count on
// this not returning: after its tests ReadBlock goes on using the code and the layer count without
// a second check.
[[noreturn]] void FailEntry(std::ostream& messages, const std::string& own, int code, const std::string& text) {
  std::ostringstream message;
  message << own << "multilayer_landuse_table code " << code << ": some parameters couldn't be read\n" << text << "\n";
  Fail(messages, message.str(), 110);
}

std::string LayersMessage(std::string_view problem, int code) {
  std::ostringstream text;
  text << "parameter \"Landuse_Layers\" " << problem << " for multilayer land use " << code << "\n";
  return text.str();
}

}  // namespace

void multilayer_landuse_entry::ReadBlock(std::ostream& messages, const std::string& text) {
  try {
    std::istringstream head(text);
    int codeRead = 0;
    // Until this succeeds the member code still holds its preset, and that is the number the
    // message shows.
    if (!(head >> codeRead)) {
      std::ostringstream own;
      own << "parameter \"code\" couldn't be read for multilayer land use " << code << "\n";
      FailEntry(messages, own.str(), code, text);
    }
    code = codeRead;
    code_read = code;
    std::string word;
    if (head >> word) name = tabletext::CheckedName(word, "multilayer land use", code);

    int count = 0;
    std::vector<int> layers;
    if (!ReadIntList("Landuse_Layers", text, count, layers))
      FailEntry(messages, LayersMessage("not found", code), code, text);
    if (count < 1) FailEntry(messages, LayersMessage("holds no readable layer code", code), code, text);
    layer_count = count;
    // This copy has to come before the move in the next line, which takes the values out of the
    // local list.
    Landuse_Layers = layers;
    layer_codes_read = std::move(layers);

    k_extinct = tabletext::ReadNumber(text, "k_extinct", "multilayer land use", code).value_or(0.3);
    LAI_scale = tabletext::ReadNumber(text, "LAI_scale", "multilayer land use", code).value_or(10.0);
  } catch (const ModelError&) {
    // A ModelError goes on with its own code and text, so the general handler below cannot wrap it
    // in a second message.
    throw;
  } catch (const std::exception& error) {
    // Only an EntryError carries text meant for the user; for other exceptions the general message
    // stands alone.
    FailEntry(messages, dynamic_cast<const tabletext::EntryError*>(&error) ? error.what() : "", code, text);
  }
}

namespace setuptables {

std::optional<std::vector<multilayer_landuse_entry>> ReadMultilayerLanduse(modelobject& reader, int /*formatVariant*/) {
  static constexpr std::string_view kCountText = "number of entries in [multilayer_landuse] of ";
  std::ostream& messages = reader.Messages();
  if (!reader.FindSection("[multilayer_landuse]", false)) return std::nullopt;
  const int count = tabletext::ReadEntryCount(reader, kCountText);

  return tabletext::ReadEntries<multilayer_landuse_entry>(
      reader.ControlFileHandle(), count, messages, "[multilayer_landuse]",
      [&](multilayer_landuse_entry& entry, int k, const std::string& line, std::FILE* file,
          const std::vector<multilayer_landuse_entry>& table) {
        if (tabletext::LineTooLong(line))
          FailEntry(messages, tabletext::LineTooLongMessage("multilayer land use table", k), entry.code, line);
        // The key has to stand on the entry's first line. A block that names it only further down
        // ends here, before GatherBlock reads on.
        if (!Contains(line, "Landuse_Layers")) {
          // An entry without its layer list would leave every later user without layers.
          std::istringstream head(line);
          // ReadBlock has not run yet, so the code is taken from the line just for the message; if
          // it is unreadable the preset stays.
          int codeRead = 0;
          if (head >> codeRead) entry.code = codeRead;
          FailEntry(messages, LayersMessage("not found", entry.code), entry.code, line);
        }
        const tabletext::BlockText block = tabletext::GatherBlock(file, line);
        if (block.problem == tabletext::BlockText::Problem::unclosed) {
          std::ostringstream own;
          own << "the block of multilayer land use entry " << k << " ends without \"}\"\n";
          FailEntry(messages, own.str(), entry.code, block.text);
        }
        if (block.problem == tabletext::BlockText::Problem::lineTooLong)
          FailEntry(messages, tabletext::LineTooLongMessage("multilayer land use table", k), entry.code, block.text);
        if (block.problem == tabletext::BlockText::Problem::openedTwice)
          FailEntry(messages, tabletext::OpenedTwiceMessage("multilayer land use", k), entry.code, block.text);
        entry.ReadBlock(messages, block.text);
        if (k > 1) {
          // Element 0 holds the count, so k - 1 is the entry before. Comparing neighbours covers
          // the whole table: with 3, 3 and 2 layers, entry 2 passes and entry 3 fails.
          const multilayer_landuse_entry& previous = table[static_cast<std::size_t>(k) - 1];
          if (entry.layer_count != previous.layer_count) {
            std::ostringstream message;
            message
                << "ERROR: \nThe numbers of landuse layers has to be equal for all multilayer-landuse types\n(here: "
                   "multilayer-landuse type "
                << entry.code << ": " << entry.layer_count << " layers, but multilayer-landuse type " << previous.code
                << ": " << previous.layer_count << " layers)\n\n";
            Fail(messages, message.str(), 111);
          }
        }
      });
}

}  // namespace setuptables
