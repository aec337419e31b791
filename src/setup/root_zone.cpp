#include "setup/root_zone.h"

#include <algorithm>

namespace rootzone {

void Rescale(float rootOld, float rootNew, Stores& s) {
  if (rootOld > 0) {
    const double oldCapacity = s.nFK;
    const double newCapacity = oldCapacity * rootNew / rootOld;
    if (newCapacity > 0) {
      s.nFK = static_cast<float>(newCapacity);
      const double released = oldCapacity - newCapacity;  // negative when the zone grows
      if (newCapacity < oldCapacity) {
        s.SBia = static_cast<float>((static_cast<double>(s.nFKia) * s.SBia + released * s.SB) / (s.nFKia + released));
        s.nFKia = static_cast<float>(s.nFKia + released);
      } else if (newCapacity > oldCapacity && s.nFKia + oldCapacity < newCapacity) {
        s.SB = static_cast<float>(((s.SB - 1.0) * oldCapacity + s.nFKia * (s.SBia - 1.0) + newCapacity) / newCapacity);
        s.nFKia = 0;
        s.SBia = 1;
      } else if (newCapacity > oldCapacity) {
        s.SB = static_cast<float>((s.SB * oldCapacity - released * s.SBia) / newCapacity);
        s.nFKia = static_cast<float>(s.nFKia + released);
      }
      // The unsaturated part keeps its volume; a shrinking zone cannot hold more of
      // it than its whole capacity.
      s.SSP = static_cast<float>(std::max(0.0, (s.SSP - 1.0) * oldCapacity / newCapacity + 1.0));
    }
  }
  s.SBold = s.SB;
}

}  // namespace rootzone
