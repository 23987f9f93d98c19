#pragma once
#include "wave/wave_types.h"

namespace quevra {

struct Placement {
  StepVector step;
  double directionAngle = 0.0;
};

// Turns the element about the base point by the direction of (dx, dy), moves it
// there, and turns the ten arc angles by the same amount, each reduced once
// into [0, 360).
Placement PlaceElement(double dx, double dy, Point base, double width, double pi,
                       ElementTable& e, ArcAngleTable& a, PlacedTable& placed);

}  // namespace quevra
