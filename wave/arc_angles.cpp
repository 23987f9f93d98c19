#include "wave/arc_angles.h"

#include <algorithm>
#include <cmath>

namespace quevra {

std::optional<ArcAngles> ComputeArcAngles(const ElementTable& e, double R, double W, double N,
                                          double pi) {
  ArcAngles result;
  ArcAngleTable& a = result.table;
  TangentAngles& tangents = result.tangents;
  // A radius of 0 puts every tangent point on its centre: the divisors below
  // are 0 or a rounding remainder, and no wave can be drawn.
  if (R == 0.0) return std::nullopt;
  // Every angle comes from turn 0 and turn -1: a lower turn is an upper one
  // turned by 180 degrees about the midpoint of their centres.
  const auto& turn0 = e[kTurn0];
  const double aR = std::fabs(std::atan((turn0[kCentre.y] - turn0[kRightTangent.y]) /
                                        (turn0[kCentre.x] - turn0[kRightTangent.x])) *
                              180.0 / pi);
  const double aL = std::fabs(std::atan((turn0[kCentre.y] - turn0[kLeftTangent.y]) /
                                        (turn0[kCentre.x] - turn0[kLeftTangent.x])) *
                              180.0 / pi);

  auto& startCutOff = a[kStartCutOffArc];
  auto& upper = a[kUpperArc];
  auto& lower = a[kLowerArc];
  if (SeparateTurns(R, W)) {
    upper[kStartAngle] = aR;
    upper[kEndAngle] = 180.0 - aL;
    tangents.left = aL;
    lower[kStartAngle] = aL + 180.0;
    lower[kEndAngle] = 360.0 - aR;
    tangents.right = aR;
  } else {  // overlapping turns
    // Turn -1's centre, R - W from the start line.
    const double startOffset = e[kTurnMinus1][kCentre.x];
    if (startOffset == 0.0) return std::nullopt;
    // At 2R = W the argument is 0 in exact arithmetic; rounding may push it
    // just below, which must not become NaN.
    const double chord = std::sqrt(std::max(0.0, R * R - startOffset * startOffset));
    startCutOff[kStartAngle] = 360.0 - std::fabs(std::atan(chord / startOffset) * 180.0 / pi);
    upper[kStartAngle] = 360.0 - aR;
    upper[kEndAngle] = aL + 180.0;
    lower[kStartAngle] = 180.0 - aL;
    lower[kEndAngle] = aR;
    startCutOff[kEndAngle] = lower[kEndAngle];
  }

  // For odd N the closing upper turn is turn -1 turned by 180 degrees about the
  // middle of the wave, for even N a whole upper turn. Separate turns leave the
  // start cut-off arc's angles at 0; the two angles derived from them are then
  // never drawn, since no cut-off turn is.
  auto& closingUpper = a[kClosingUpperArc];
  auto& endCutOff = a[kEndCutOffArc];
  closingUpper[kStartAngle] =
      IsOdd(N) ? startCutOff[kStartAngle] - 180.0 : upper[kStartAngle];
  endCutOff[kEndAngle] = 360.0 - startCutOff[kStartAngle] + 180.0;
  closingUpper[kEndAngle] = upper[kEndAngle];
  endCutOff[kStartAngle] = lower[kStartAngle];
  return result;
}

}  // namespace quevra
