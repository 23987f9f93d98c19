#pragma once
// The records of "temp.txt" as an SVG picture, the way the host draws them.

#include <optional>
#include <string>

#include "exchange/point_file.h"
#include "tools/preview/temp_records.h"

namespace quevra::preview {

// The drawing's y axis points up and SVG's down, so every y is negated on
// output; a counterclockwise arc of the drawing is then counterclockwise on the
// screen, which in SVG's own terms is sweep-flag 0. The view fits everything
// with a margin, and strokes are a fixed fraction of the picture's size, so
// they stay visible from a 10 mm detail to a 30 km wave. With `marks`, the base
// point is a red dot and the direction point a blue one.
std::string RenderSvg(const TempRecords& records, const std::optional<HostPoints>& marks);

}  // namespace quevra::preview
