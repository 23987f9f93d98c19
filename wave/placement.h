#pragma once
#include "wave/wave_types.h"

namespace quevra {

// The element and its arc angles in world terms, and the step between pitches.
struct Placement {
  StepVector step;
  double directionAngle = 0.0;
  ElementTable element{};
  ArcAngleTable angles{};
};

// Turns the local element `e` about the base point by the direction of d, moves
// it there, and turns the ten arc angles of `a` by the same amount, each
// reduced once into [0, 360).
[[nodiscard]] Placement PlaceElement(Direction d, Point base, double width, double pi,
                                     const ElementTable& e, const ArcAngleTable& a);

}  // namespace quevra
