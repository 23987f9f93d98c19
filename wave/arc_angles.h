#pragma once
#include <optional>

#include "wave/wave_types.h"

namespace quevra {

// Start and end angle of every kind of arc, in local degrees, from turn 0 and
// turn -1 of the element table. Nothing on a zero divisor: a radius of 0, or
// overlapping turns whose pitch equals the radius (turn -1 centred on the
// start line).
struct ArcAngles {
  ArcAngleTable table{};
  TangentAngles tangents;
};
[[nodiscard]] std::optional<ArcAngles> ComputeArcAngles(const ElementTable& e, double radius,
                                                        double width, double pitchCount,
                                                        double pi);

}  // namespace quevra
