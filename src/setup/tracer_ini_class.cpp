/*
 * Loads the substance table from the control file while the object is constructed and hands the
 * caller a pointer to it. The reading runs inside a guard that turns a failure into the status,
 * and it works on a local table that replaces the member only after the control file is closed.
 * The caller's pointer refers to the member itself, so it is valid only as long as this object
 * lives and shows an empty vector after ClearMemory.
 */
#include "setup/tracer_ini_class.h"

#include <cstdio>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"

tracer_ini_class::tracer_ini_class(int& status, std::ostream& messageStream, const std::string& controlFile_,
                                   int& substanceCount, const std::vector<tracer_info>*& substances)
    : modelobject(messageStream, controlFile_) {
  SetModuleName("tracer_ini");
  status = GuardSetup([&] { ReadSubstances(); });
  if (status == 0) {
    substanceCount = count;
    substances = count > 0 ? &tracers : nullptr;
  }
}

void tracer_ini_class::ReadSubstances() {
  count = 0;
  if (!OpenControlFile()) Fail(Messages(), "error opening " + ControlFileName() + "\n", 28);
  FindSection("[substance_transport]", true);
  int n = 0;
  ReadParameter(n, " number of tracers in ");
  if (n > kMaxSubstances)
    Fail(Messages(), "not more than 9 tracer species are allowed at one time (they need a very lot of memory!)\n", 58);
  if (n < 0) {
    std::ostringstream text;
    text << "the number of tracer species must not be negative (read: " << n << ")\n";
    Fail(Messages(), text.str(), 58);
  }

  std::vector<tracer_info> read(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) {
    Messages() << "reading parameters for tracer " << i << " ..." << std::flush;
    const std::string line = ReadLine(i);
    const std::string name = tracer::SubstanceName(line);
    // Names are compared after cutting and lower-casing, so "NO3" and "no3x" collide: both become
    // "no3".
    for (int k = 1; k < i; ++k) {
      if (read[k].name != name) continue;
      std::ostringstream text;
      text << "\n\n----------- ERROR in substance_transport ---------\n\nsubstance #" << i << " and substance #" << k
           << " have the same\nfirst 3 chars (lowercase) in its name (" << name << " <-> " << read[k].name
           << ")\n\n--------------------------------------------------\n";
      Fail(Messages(), text.str(), 59);
    }
    read[i] = tracer::ReadTracerInfo(line, i, n, Messages());
    Messages() << "done.\n";
  }

  if (!CloseControlFile()) Fail(Messages(), "error closing " + ControlFileName() + "\n", 11);
  count = n;
  tracers = std::move(read);
}

// The substance's whole line; a missing line reads as an empty one.
std::string tracer_ini_class::ReadLine(int number) {
  std::string line;
  std::FILE* file = ControlFileHandle();
  // An int keeps EOF apart from the character values. The line break is consumed but not stored,
  // so the next call starts on the next substance's line.
  int c;
  while ((c = std::getc(file)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  if (line.size() > tracer::kMaxLineLength) {
    std::ostringstream text;
    text << "\nerror reading parameters for tracer " << number << ":\nthe line is longer than "
         << tracer::kMaxLineLength << " characters!\n";
    Fail(Messages(), text.str(), 56);
  }
  return line;
}

void tracer_ini_class::ClearMemory() {
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<tracer_info>().swap(tracers);
  count = 0;
  modelobject::ClearMemory();
}
