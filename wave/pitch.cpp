#include "wave/pitch.h"

#include <cmath>

namespace quevra {

std::optional<Pitch> ComputePitch(const HostPoints& points, const WaveParams& params) {
  const auto [dx, dy] = DirectionOf(points);
  const double length = std::sqrt(dx * dx + dy * dy);
  const double twoR = params.radius + params.radius;
  const double R = params.radius;
  double W = params.width;
  if (W == 0.0) return std::nullopt;
  const double q = (length - twoR) / W;
  double N;
  if (params.uniform) {
    N = std::floor(q + 0.5);
    if (N == 0.0) return std::nullopt;
    if (R > (length - twoR) / N) N = N - 1.0;  // once, no loop
    if (N == 0.0) return std::nullopt;
    W = (length - twoR) / N;
    // A negative N can leave a pitch below R (or not positive): the first turn
    // would then no longer start on the start line.
    if (!(W >= R) || !(W > 0.0)) return std::nullopt;
  } else {
    N = std::floor(q + 0.9);
  }
  return Pitch{N, W};
}

}  // namespace quevra
