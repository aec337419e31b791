#pragma once
// The substance definitions of "[substance_transport]": read and validated in every
// run; the application hands the modules a substance count of zero afterwards.

#include <iosfwd>
#include <string>
#include <vector>

#include "framework/modelobject.h"
#include "setup/tracer_reader.h"

class tracer_ini_class : public modelobject {
 public:
  static constexpr int kMaxSubstances = 9;

  // Reads the section from the preprocessed control file. status: 0, or the code
  // that stopped the reading (103 for any other exception). The count and the
  // table ([0..count], element 0 unused; null for a count of 0) are set only on success.
  tracer_ini_class(int& status, std::ostream& messages, const std::string& controlFileName, int& substanceCount,
                   const std::vector<tracer_info>*& substances);

  void ClearMemory() override;

  int SubstanceCount() const { return count; }

 private:
  void ReadSubstances();
  std::string ReadLine(int number);

  int count = 0;
  std::vector<tracer_info> tracers;  // [0..count]
};
