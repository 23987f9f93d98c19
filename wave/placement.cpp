#include "wave/placement.h"

#include <cmath>

namespace quevra {

// The order of the arithmetic is kept as written, because it decides the last
// digits of the records, and the same points and fields are to give the same
// file from one release to the next. The direction is the arc tangent of the
// rounded quotient |dy / dx|, put into its quadrant afterwards. std::atan2
// would be the textbook call, but it rounds differently: its angle differs by
// one ulp for about one direction in six, the direction in degrees for more
// than a fifth (23 % of a million random directions). So a change of order is a change of output, made
// on purpose or not at all, like a fused multiply-add, which -ffp-contract=off
// forbids the compiler. element_table.cpp and arc_angles.cpp take their
// angles the same way.
namespace {

struct Heading {
  StepVector step;
  double directionAngle = 0.0;
};

// The step of length W along (dx, dy) and the direction in degrees: both from
// the arc tangent of |dy / dx|, given their signs by the quadrant.
Heading StepAndDirection(Direction d, double W, double pi) {
  const double dx = d.dx, dy = d.dy;
  Heading h;
  StepVector& s = h.step;
  if (dx == 0.0) {
    s.stepX = 0.0;
    s.stepY = W;
  } else {
    const double a0 = std::atan(std::fabs(dy / dx));
    s.stepX = std::cos(a0) * W;
    s.stepY = std::sin(a0) * W;
  }

  double& direction = h.directionAngle;
  if (dx == 0.0 && dy > 0.0) {
    direction = 90.0;
    s.stepX = 0.0;
  } else if (dx == 0.0 && dy < 0.0) {
    direction = 270.0;
    s.stepX = 0.0;
    s.stepY = -s.stepY;
  } else {
    const double deg = std::atan(std::fabs(dy / dx)) * 180.0 / pi;
    if (dx <= 0.0 && dy >= 0.0) {
      direction = 180.0 - deg;
      s.stepX = -s.stepX;
    } else if (dx >= 0.0 && dy >= 0.0) {
      direction = deg;
    } else if (dx <= 0.0 && dy <= 0.0) {
      direction = deg + 180.0;
      s.stepX = -s.stepX;
      s.stepY = -s.stepY;
    } else {
      direction = 360.0 - deg;
      s.stepY = -s.stepY;
    }
  }
  // A base line a hair below +x gives 360 - tiny, which rounds to 360: the
  // same direction as 0, and an angle of 360 must never be written.
  direction = ReducedOnce(direction);
  return h;
}

// The turns' points turned about the local origin by `direction` into the
// scratch table, then moved to the base point.
ElementTable PlacedTurns(const ElementTable& e, Point base, double direction, double pi) {
  PlacedTable placed{};
  const double theta = direction * pi / 180.0;
  const double c = std::cos(theta);
  const double sn = std::sin(theta);
  for (ElementRow turn : {kTurnMinus1, kTurn0, kTurn1}) {
    for (const PointColumns& point : {kCentre, kLeftTangent, kRightTangent}) {
      const double x = e[turn][point.x];
      const double y = e[turn][point.y];
      placed[turn][point.x] = x * c - y * sn;
      placed[turn][point.y] = x * sn + y * c;
    }
  }
  ElementTable world = e;
  // Every row, the two that hold no turn too: they receive the base point.
  for (std::size_t row = 0; row < world.size(); ++row) {
    for (const PointColumns& point : {kCentre, kLeftTangent, kRightTangent}) {
      world[row][point.x] = base.x + placed[row][point.x];
      world[row][point.y] = base.y + placed[row][point.y];
    }
  }
  return world;
}

// The ten arc angles turned by `direction`, each reduced once.
ArcAngleTable TurnedAngles(const ArcAngleTable& a, double direction) {
  ArcAngleTable turned = a;
  for (ArcColumn column : {kStartAngle, kEndAngle}) {
    for (auto& arc : turned) arc[column] = ReducedOnce(arc[column] + direction);
  }
  return turned;
}

}  // namespace

Placement PlaceElement(Direction d, Point base, double W, double pi, const ElementTable& e,
                       const ArcAngleTable& a) {
  const Heading heading = StepAndDirection(d, W, pi);
  return {heading.step, heading.directionAngle,
          PlacedTurns(e, base, heading.directionAngle, pi),
          TurnedAngles(a, heading.directionAngle)};
}

}  // namespace quevra
