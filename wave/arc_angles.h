#pragma once
#include "wave/wave_types.h"

namespace quevra {

// Start and end angle of every kind of arc, in local degrees, from turn 0 and
// turn -1 of the element table. False on a zero divisor: a radius of 0, or
// overlapping turns whose pitch equals the radius (turn -1 centred on the
// start line).
[[nodiscard]] bool ComputeArcAngles(const ElementTable& e, double radius, double width,
                                    double pitchCount, double pi, ArcAngleTable& a,
                                    TangentAngles& tangents);

}  // namespace quevra
