#pragma once
// One substance (tracer) definition of "[substance_transport]": what the set-up
// reads and what a submodel needs to create the outputs of the substance.

#include <string>

struct tracer_info {
  std::string name;          // first word cut to 3 characters, padded with "_", lower case
  int radioactive = 0;       // 1 radioactive, 0 not
  int evaporating = 0;       // 1 stays behind when the water evaporates, 0 not
  double min_conc = 0;       // lower concentration limit
  double max_conc = 0;       // upper concentration limit (its unit is validated, not kept)
  double half_time = 0;      // days; -9999 when not radioactive
  double gwini = 0;          // initial concentration in groundwater
  double soilini = 0;        // initial concentration in the soil
  double decay[2] = {0, 0};  // per-step decay, set when the substances are handed to a module
  std::string path;          // output directory of the substance's outputs
  std::string statext;       // extension of its statistics files
  std::string gridext;       // extension of its grid files
  int statcode = 0;          // statistics code of its outputs
  int gridcode = 0;          // write code of its grids
};
