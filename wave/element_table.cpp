#include "wave/element_table.h"

#include <cmath>

namespace quevra {

bool BuildElementTable(double H, double R, double W, double pi, ElementTable& e) {
  e[1][1] = R;
  e[1][2] = -R;
  e[2][1] = R + W;
  e[2][2] = R - H;
  e[0][1] = e[2][1] - (W + W);
  e[0][2] = e[2][2];

  const double ddy = e[1][2] - e[2][2];
  const double ddx = e[1][1] - e[2][1];
  const double h = std::sqrt(ddy * ddy + ddx * ddx) / 2.0;
  if (h <= R) return false;

  const double mx = (e[2][1] - e[1][1]) / 2.0 + e[1][1];
  const double my = (e[2][2] - e[1][2]) / 2.0 + e[1][2];
  const double t = std::sqrt(h * h - R * R);
  const double s = (e[1][2] - e[2][2]) / (e[1][1] - e[2][1]);
  const double phi = std::fabs(std::atan(s) * 180.0 / pi);
  const double theta = std::atan(R / t) * 180.0 / pi;

  if (R + R == W) {
    // The joining line is vertical through x = 2R: set the points exactly.
    e[1][3] = 0.0;
    e[1][4] = e[1][2];
    e[1][5] = R + e[1][1];
    e[1][6] = e[1][2];
    e[2][3] = W + e[1][3];
    e[2][4] = R - H;
    e[2][5] = (R + R) + e[2][3];
    e[2][6] = e[2][4];
    e[0][5] = e[1][1] - R;
  } else {
    // psi: direction from M of the tangent touching turn 0 right of its centre.
    const double psi = 180.0 - (theta + phi);
    e[1][5] = mx + std::cos(psi * pi / 180.0) * t;
    e[2][5] = W + e[1][5];
    e[1][6] = my + std::sin(psi * pi / 180.0) * t;
    e[2][6] = -H - e[1][6];
    e[1][3] = (e[1][5] - e[1][1]) * (-1.0) + e[1][1];
    e[2][3] = W + e[1][3];
    e[1][4] = e[1][6];
    e[2][4] = e[2][6];
    e[0][5] = e[2][5] - (W + W);
  }
  e[0][6] = e[2][6];
  return true;
}

}  // namespace quevra
