#pragma once
#include <optional>

#include "wave/wave_types.h"

namespace quevra {

// The prototype element in the local frame (origin at the base point, +x to the
// direction point, +y to its left): centres of turns -1, 0, 1 and the points
// where the inner common tangents touch them. Nothing when two neighbouring
// turns touch or overlap (half the centre distance <= R): the turns-too-close
// message.
[[nodiscard]] std::optional<ElementTable> BuildElementTable(double height, double radius,
                                                            double width, double pi);

}  // namespace quevra
