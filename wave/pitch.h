#pragma once
#include <optional>

#include "wave/wave_types.h"

namespace quevra {

struct Pitch {
  double pitchCount = 0.0;  // N
  double width = 0.0;       // the final W
};

// PitchCount and final width from the base length. In uniform mode the pitch
// is made to fill the distance exactly: 2R + N W = L. Nothing on a zero
// divisor, or a uniform pitch below R.
[[nodiscard]] std::optional<Pitch> ComputePitch(const HostPoints& points, const WaveParams& params);

}  // namespace quevra
