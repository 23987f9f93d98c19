#include "wave/placement.h"

#include <cmath>

namespace quevra {

Placement PlaceElement(double dx, double dy, Point base, double W, double pi,
                       ElementTable& e, ArcAngleTable& a, PlacedTable& placed) {
  Placement p;
  StepVector& s = p.step;
  if (dx == 0.0) {
    s.stepX = 0.0;
    s.stepY = W;
  } else {
    const double a0 = std::atan(std::fabs(dy / dx));
    s.stepX = std::cos(a0) * W;
    s.stepY = std::sin(a0) * W;
  }

  double& direction = p.directionAngle;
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

  const double theta = direction * pi / 180.0;
  const double c = std::cos(theta);
  const double sn = std::sin(theta);
  for (int i = 0; i <= 2; ++i) {
    for (int j = 1; j <= 5; j += 2) {
      const double x = e[i][j];
      const double y = e[i][j + 1];
      placed[i][j] = x * c - y * sn;
      placed[i][j + 1] = x * sn + y * c;
    }
  }
  for (int i = 0; i <= 4; ++i) {
    for (int j = 1; j <= 5; j += 2) {
      e[i][j] = base.x + placed[i][j];
      e[i][j + 1] = base.y + placed[i][j + 1];
    }
  }
  for (int col = 1; col <= 2; ++col) {
    for (int r = 0; r <= 4; ++r) {
      a[r][col] = ReducedOnce(a[r][col] + direction);
    }
  }
  return p;
}

}  // namespace quevra
