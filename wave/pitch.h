#pragma once
#include "wave/wave_types.h"

namespace quevra {

struct Pitch {
  bool ok = false;          // false: a zero divisor, or a uniform pitch below R
  double pitchCount = 0.0;  // N
  double width = 0.0;       // the final W
};

// PitchCount and final width from the base length. In uniform mode the pitch
// is made to fill the distance exactly: 2R + N W = L.
[[nodiscard]] Pitch ComputePitch(const HostPoints& points, const WaveParams& params);

}  // namespace quevra
