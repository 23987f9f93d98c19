#include "wave/arc_angles.h"

#include <algorithm>
#include <cmath>

namespace quevra {

bool ComputeArcAngles(const ElementTable& e, double R, double W, double N, double pi,
                      ArcAngleTable& a, TangentAngles& tangents) {
  // A radius of 0 puts every tangent point on its centre: the divisors below
  // are 0 or a rounding remainder, and no wave can be drawn.
  if (R == 0.0) return false;
  const double aR = std::fabs(std::atan((e[1][2] - e[1][6]) / (e[1][1] - e[1][5])) * 180.0 / pi);
  const double aL = std::fabs(std::atan((e[1][2] - e[1][4]) / (e[1][1] - e[1][3])) * 180.0 / pi);

  if (R + R < W) {  // separate turns
    a[1][1] = aR;
    a[1][2] = 180.0 - aL;
    tangents.left = aL;
    a[2][1] = aL + 180.0;
    a[2][2] = 360.0 - aR;
    tangents.right = aR;
  } else {  // overlapping turns
    if (e[0][1] == 0.0) return false;
    // At 2R = W the argument is 0 in exact arithmetic; rounding may push it
    // just below, which must not become NaN.
    const double chord = std::sqrt(std::max(0.0, R * R - e[0][1] * e[0][1]));
    a[0][1] = 360.0 - std::fabs(std::atan(chord / e[0][1]) * 180.0 / pi);
    a[1][1] = 360.0 - aR;
    a[1][2] = aL + 180.0;
    a[2][1] = 180.0 - aL;
    a[2][2] = aR;
    a[0][2] = a[2][2];
  }

  a[3][1] = IsOdd(N) ? a[0][1] - 180.0 : a[1][1];
  a[4][2] = 360.0 - a[0][1] + 180.0;
  a[3][2] = a[1][2];
  a[4][1] = a[2][1];
  return true;
}

}  // namespace quevra
