// The routing block of the storage-content file: written at the end of an
// initialised run, read at set-up after the warm-up, so that the stored contents
// of the channel cascades take the place of those of the warm-up.

#include <cstdio>
#include <ostream>
#include <sstream>

#include "framework/CFile.h"
#include "framework/ModelError.h"
#include "framework/replaced_file.h"
#include "routing/abflussmodellklasse.h"

namespace {

constexpr const char* kDefaultStorageFile = "storage.ftz";

// The next line of the file without its line end; false at the end of the file.
bool NextLine(std::FILE* file, std::string& line) {
  line.clear();
  int c = std::getc(file);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line.push_back(static_cast<char>(c));
    c = std::getc(file);
  }
  return true;
}

}  // namespace

void abflussmodellklasse::ReadStorageContent(const std::string* fileName, int readSwitch) {
  if (GetFlowControl() == 0) return;
  storageFileName_ = fileName ? *fileName : std::string();
  if (!fileName || readSwitch == 0 || readSwitch == 2 || readSwitch == 4) return;
  const std::string& name = storageFileName_;
  CFile file;
  if (!file.Open(name, "r")) Stop("error opening storage content file " + name + "\n", 61);
  std::string line;
  for (;;) {
    if (!NextLine(file.get(), line)) Stop("error locking for the section " + ModuleName() + " in " + name + "\n", 71);
    if (line.find(ModuleName()) != std::string::npos) break;
  }
  for (const std::unique_ptr<routingclass>& element : elements_) element->ReadStorageState(file.get(), name);
  file.Close();
}

void abflussmodellklasse::WriteStorageContent() {
  const bool named = !storageFileName_.empty();
  const std::string name = named ? storageFileName_ : std::string(kDefaultStorageFile);
  ReplacedFile file;
  if (!file.Open(name)) {
    if (named)
      Stop("couldn\xC2\xB4t open file \"" + name +
               "\" \n(model version doesn\xC2\xB4t support this feature or write access error)\n",
           61);
    Stop(std::string("couldn\xC2\xB4t open file \"") + kDefaultStorageFile +
             "\" \n(no filename was given or model version \ndoesn\xC2\xB4t support this feature or the current user "
             "has no write access)\n",
         61);
  }
  std::FILE* f = file.get();
  std::fprintf(f, "[%s]\n", ModuleName().c_str());
  for (const std::unique_ptr<routingclass>& element : elements_) element->WriteStorageState(f);
  std::fputc('\n', f);
  if (!file.Commit()) Stop("error writing storage content file " + name + "\n", 61);
}
