#pragma once
// One abstraction (withdrawal) at the outlet of a routing element: the k-th AL entry
// of a routing description. Every step it takes water from what is available at the
// outlet, by its mode:
//
//   AL 1 (mode = intern 0.5 0.3 2.0 m3/s)         3: a fraction of the flow above a
//   AL 2 (mode = extern al_2.txt 0.5 0.3 2.0 m3/s) 4: minimum, up to a maximum
//   AL 3 (mode = from_file input_file = take.txt column = 0 output_file = al_3.txt)
//                                                 5: a dated table [m3/s]
//   AL 4 (mode = intern_with_rule)                6: a rule table of flow and season
//   AL 5 (mode = extern_with_rule al_5.txt)       7: (section
//                                                    "[abstraction_rule_abstraction_<code>]")
//
// The internal modes (3, 6) hand their water to the internal inflow (ZL, mode
// intern) of the same number in another element, whose outlet SetTarget names; the
// others write the abstraction of every step to their series file.
//
// Amounts are mm per time step on the element's area (`tgarea` / `tgfactor`), as the
// element's routing input; "m3/s" thresholds are converted with that area.

#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

#include "framework/TimeSeriesTable.h"
#include "routing/routing_descriptions.h"
#include "routing/rule_table.h"

namespace abstraction {

// Modes 3 and 4: (available - minflow) * fraction when the water left at the outlet
// x (= available - what earlier abstractions took) is at least minflow, so that x -
// a keeps minflow, not below 0 and at most maxabstraction [mm per time step].
float FractionAbstraction(float available, float x, float minflow, float fraction, float maxabstraction);

// Whether a unit word names m3/s ("m^3/s", "m3/s", "m3s"); any other unit is mm.
bool IsCubicMetresPerSecond(const std::string& unit);

}  // namespace abstraction

class AL_class {
 public:
  static constexpr int kBufferBytes = 262143;

  AL_class() = default;
  virtual ~AL_class() = default;

  // messages, outlet code, `tgarea` [km2], `tgfactor` and dt [min] of the element.
  virtual void Init(std::ostream& messages, int outletCode, float tgarea, float tgfactor, float dt);
  // The AL entry: mode, files and numbers; opens and positions the input table of
  // mode 5 at the start date (37, 38) and creates the series file of modes 4, 5 and 7
  // (37). Numbers of modes 3 and 4 that cannot be read stop with 17, a "from_file"
  // entry without one of its keys too.
  virtual void ReadParameters(const routingtext::AbstractionEntry& entry, int subintervals, int year, int month,
                              int day, int hour);
  // Modes 6 and 7: "[abstraction_rule_abstraction_<code>]" (34, 17).
  virtual void ReadAbstractionRule(std::FILE* controlFile);
  virtual void FindSection(std::FILE* controlFile, const std::string& name);
  // The element's area once the zone grid has corrected it; thresholds given in m3/s
  // follow.
  virtual void SetArea(float tgarea);
  // Modes 3 and 6: the subbasin index of the outlet whose internal inflow this
  // abstraction feeds, with that element's `tgarea` and `tgfactor`.
  virtual void SetTarget(int index, float area, float factor);
  // The abstraction of the step [mm per time step], added to total; available: the
  // water at the outlet [mm per time step]; input: the routing input by slot.
  virtual float ComputeAbstraction(const float* input, double& total, float available, int year, int month, int day,
                                   int hour);
  // The rule abstraction [mm per time step] at the flow q [m3/s].
  virtual float GetRuleAbstraction(const float* input, float q, int year, int month, int day, int hour);
  // Modes 4, 5 and 7: a row of the series file (the abstraction [m3/s]), and the
  // rows to the file.
  virtual void AddOutputLine(int year, int month, int day, int hour, float value);
  virtual void FlushOutput(int flag);

  int Code() const { return code_; }
  int Mode() const { return mode_; }
  bool Internal() const { return mode_ == routingtext::kAbsIntern || mode_ == routingtext::kAbsInternRule; }
  bool WritesSeries() const {
    return mode_ == routingtext::kAbsExtern || mode_ == routingtext::kAbsFromFile ||
           mode_ == routingtext::kAbsExternRule;
  }
  float Minflow() const { return minflow_; }
  float Fraction() const { return fraction_; }
  float MaxAbstraction() const { return maxabstraction_; }
  float Area() const { return tgarea_ / tgfactor_; }
  int TargetIndex() const { return targetIndex_; }
  const std::string& OutputFile() const { return outputFile_; }
  const std::string& InputFile() const { return inputFile_; }
  int Column() const { return column_; }
  const rules::RuleTable& Rules() const { return rules_; }
  int BufferedRows() const { return bufferedRows_; }
  int BufferRows() const { return bufferRows_; }

 private:
  [[noreturn]] void Stop(const std::string& message, int code) const;
  void ReadFractionNumbers(const std::string& text, std::size_t at);
  void ReadFromFileKeys(const std::string& text, std::size_t at);
  void OpenInputTable(int year, int month, int day, int hour);
  void WriteOutputHeader();
  void ConvertThresholds();
  // Mode 5: the value of the current record [m3/s], 0 with a message when missing.
  float InputValue(int year, int month, int day, int hour);

  std::ostream* messages_ = nullptr;
  int code_ = 0;
  int outletCode_ = 0;
  float tgarea_ = 0;    // [km2]
  float tgfactor_ = 1;  // outlet factor
  float dt_ = 0;        // [min]
  int mode_ = 0;

  // Modes 3 and 4: as read and in mm per time step.
  float minflowRead_ = 0;
  float maxRead_ = 0;
  bool cubicMetres_ = false;
  float minflow_ = 0;
  float fraction_ = 0;
  float maxabstraction_ = 0;

  std::string outputFile_;
  std::string inputFile_;
  TimeSeriesTable input_;
  int column_ = 0;  // value column of the input table, 0 the first
  int date_[4] = {0, 0, 0, 0};

  rules::RuleTable rules_;
  int targetIndex_ = -1;
  float targetArea_ = -1.0f;
  float targetFactor_ = 1.0f;

  int bufferRows_ = 0;
  std::vector<float> buffer_;  // rows of 4 date values and the abstraction
  int bufferedRows_ = 0;
};
