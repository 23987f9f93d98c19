#include "wave/element_table.h"

#include <cmath>

namespace quevra {

std::optional<ElementTable> BuildElementTable(double H, double R, double W, double pi) {
  ElementTable e{};
  auto& turnMinus1 = e[kTurnMinus1];
  auto& turn0 = e[kTurn0];
  auto& turn1 = e[kTurn1];
  turn0[kCentre.x] = R;
  turn0[kCentre.y] = -R;
  turn1[kCentre.x] = R + W;
  turn1[kCentre.y] = R - H;
  turnMinus1[kCentre.x] = turn1[kCentre.x] - (W + W);
  turnMinus1[kCentre.y] = turn1[kCentre.y];

  const double ddy = turn0[kCentre.y] - turn1[kCentre.y];
  const double ddx = turn0[kCentre.x] - turn1[kCentre.x];
  const double h = std::sqrt(ddy * ddy + ddx * ddx) / 2.0;
  if (h <= R) return std::nullopt;

  const double mx = (turn1[kCentre.x] - turn0[kCentre.x]) / 2.0 + turn0[kCentre.x];
  const double my = (turn1[kCentre.y] - turn0[kCentre.y]) / 2.0 + turn0[kCentre.y];
  const double t = std::sqrt(h * h - R * R);
  const double s = (turn0[kCentre.y] - turn1[kCentre.y]) / (turn0[kCentre.x] - turn1[kCentre.x]);
  const double phi = std::fabs(std::atan(s) * 180.0 / pi);
  const double theta = std::atan(R / t) * 180.0 / pi;

  if (R + R == W) {
    // The joining line is vertical through x = 2R: set the points exactly.
    turn0[kLeftTangent.x] = 0.0;
    turn0[kLeftTangent.y] = turn0[kCentre.y];
    turn0[kRightTangent.x] = R + turn0[kCentre.x];
    turn0[kRightTangent.y] = turn0[kCentre.y];
    turn1[kLeftTangent.x] = W + turn0[kLeftTangent.x];
    turn1[kLeftTangent.y] = R - H;
    turn1[kRightTangent.x] = (R + R) + turn1[kLeftTangent.x];
    turn1[kRightTangent.y] = turn1[kLeftTangent.y];
    turnMinus1[kRightTangent.x] = turn0[kCentre.x] - R;
  } else {
    // psi: direction from M of the tangent touching turn 0 right of its centre.
    const double psi = 180.0 - (theta + phi);
    turn0[kRightTangent.x] = mx + std::cos(psi * pi / 180.0) * t;
    turn1[kRightTangent.x] = W + turn0[kRightTangent.x];
    turn0[kRightTangent.y] = my + std::sin(psi * pi / 180.0) * t;
    turn1[kRightTangent.y] = -H - turn0[kRightTangent.y];
    turn0[kLeftTangent.x] = (turn0[kRightTangent.x] - turn0[kCentre.x]) * (-1.0) + turn0[kCentre.x];
    turn1[kLeftTangent.x] = W + turn0[kLeftTangent.x];
    turn0[kLeftTangent.y] = turn0[kRightTangent.y];
    turn1[kLeftTangent.y] = turn1[kRightTangent.y];
    turnMinus1[kRightTangent.x] = turn1[kRightTangent.x] - (W + W);
  }
  // Turn -1 is turn 1 moved back two pitches; only its right tangent point is
  // drawn, so its left one is never set.
  turnMinus1[kRightTangent.y] = turn1[kRightTangent.y];
  return e;
}

}  // namespace quevra
