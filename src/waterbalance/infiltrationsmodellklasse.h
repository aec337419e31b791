#pragma once
// The application's soil object, module "infiltration_model": the soil model with
// an infiltration model in front of it, which splits the input water into what
// infiltrates and an infiltration excess before the soil step. This version has no
// infiltration: its section must switch it off (0), and its step is the soil step.

#include <string>

#include "framework/SubmodelSettings.h"
#include "waterbalance/bodenmodellklasse.h"

class infiltrationsmodellklasse : public bodenmodellklasse {
 public:
  // Sets the soil model up, then reads "[infiltration_model]". The status is 0 or the
  // code of the failure, which is thrown as well: the soil model's codes, 28, 17 (the
  // section or its switch missing, or a switch other than 0), 47 (switch 1 without
  // the soil model), 11.
  infiltrationsmodellklasse(int& status, const SubmodelSettings& settings);
  ~infiltrationsmodellklasse() override = default;

  // The soil step (the infiltration is off).
  void TimeStep(int hour, int day, int month, int year) override;
  void FlushStatistics() override;
  void ClearMemory() override;

  int InfiltrationSwitch() const { return switch_; }
  const std::string& InfiltrationName() const { return name_; }

 private:
  void ReadSection();

  std::string name_ = "infiltration_model";
  int switch_ = 0;  // 0 off
};
