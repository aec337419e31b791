#pragma once
// The arrays that the routing module owns and links into its routing elements, built
// for a list of subbasins given by code and area, and the module's start, warm-up
// passes and step over a list of elements, driven by a hand-made runoff table (the
// runoff of every subbasin in mm per time step, indexed by slot 1..n).

#include <array>
#include <iosfwd>
#include <memory>
#include <vector>

#include "framework/ModelDate.h"
#include "framework/memory_handling.h"
#include "routing/routingclass.h"

namespace testsupport {

struct RoutedSubbasin {
  int code = 0;
  float area = 0;  // km2
};

// kmain [h], kflood [h], bmain [m], bflood [m], dmain [m], nmain, nflood, slope [1/1],
// chlength [m], charea [km2], as in a routing description.
using ChannelValues = std::array<float, 10>;

class RoutingArrays {
 public:
  // Subbasins ranked by code as given (ascending codes); inflows: the ZL count of the
  // basin; S time sub-intervals per step.
  RoutingArrays(const std::vector<RoutedSubbasin>& subbasins, int inflows, int subintervals);

  int Count() const { return count_; }
  int Slot(int code) const { return zoneIndex[static_cast<std::size_t>(code)]; }
  int InflowSlot(int number) const { return count_ + number; }
  // A runoff table of zeros, slots 0..n.
  std::vector<float> NoRunoff() const { return std::vector<float>(static_cast<std::size_t>(count_) + 1, 0.0f); }

  // An element of this basin at a routing interval of dt minutes.
  std::unique_ptr<routingclass> Element(int& status, std::ostream& messages, const routingclass::Counts& counts,
                                        int tgCode, double tgarea, double tgfactor, float dt = 60);
  RoutingLinks Links();

  // The start of the run: routing input := runoff and 0 at the inflow slots,
  // SetFlowArrays, sub-interval input := routing input, InitStorageCascades.
  void Start(const std::vector<routingclass*>& elements, const std::vector<float>& runoff);
  // Initialization passes (a date of four zeros) that keep the subbasins' runoff.
  void WarmUp(const std::vector<routingclass*>& elements, int passes);
  // One step: routing input := runoff, ReadExternalInflows, sub-interval input :=
  // routing input, RouteTimeStep, every element in order.
  void Step(const std::vector<routingclass*>& elements, const std::vector<float>& runoff, const ModelDate& date);
  // Sub-interval input := routing input at every slot.
  void CopyToSubintervals();

  int subintervals = 0;
  std::vector<int> zoneIndex;  // code -> index 1..n
  FloatGrid areatable;         // [0] area share (entry 0: basin area), [1] factor
  std::vector<float> input;    // routing input [slot 0..n + inflows]
  FloatGrid subInput;          // [sub-interval 1..S][slot]
  std::vector<float*> cascades;
  FloatGrid observedRing;           // 21 rows; empty unless a test makes it
  std::vector<int> observedColumn;  // per subbasin index

 private:
  int count_ = 0;
  int inflows_ = 0;
};

// An element for outlet tgCode with one OL channel from subbasin `from`, its table
// built with the ten values; the outlet's area is that of the two subbasins. A
// failure of the construction or of the table throws its ModelError.
std::unique_ptr<routingclass> OneChannelElement(RoutingArrays& arrays, std::ostream& messages, int from, int tgCode,
                                                const ChannelValues& values, float qmin, float qmax, float intervals,
                                                double tgfactor = 1, float dt = 60);

// The water that a channel of the element holds after a step [mm over the channel's
// area]: the translation registers and the linear storages of its sub-channels.
double StoredWater(const routingclass& element, int channel);

}  // namespace testsupport
