#pragma once
// The records of "temp.txt" as an SVG picture, the way the host draws them,
// written as a stream: a first pass over the records finds the extent, a
// second writes them, so memory does not grow with the number of records.

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "preview/temp_records.h"
#include "wave/wave_types.h"

namespace quevra::preview {

// True when the points can be marked: finite and within ±kDrawableLimit.
bool Drawable(const HostPoints& points);

// The first pass: everything the view must hold.
class Extent {
public:
  void Add(const Element& element);
  void AddMarks(const HostPoints& points);  // Drawable points only

private:
  friend class SvgWriter;
  double minX_ = std::numeric_limits<double>::infinity();
  double minY_ = std::numeric_limits<double>::infinity();
  double maxX_ = -std::numeric_limits<double>::infinity();
  double maxY_ = -std::numeric_limits<double>::infinity();
  double textEms_ = 0.0;  // the widest message
  std::size_t messages_ = 0;

  void AddPoint(double x, double y);
};

// The second pass. The drawing's y axis points up and SVG's down, so every y
// is negated on output; a counterclockwise arc of the drawing is then
// counterclockwise on the screen, which in SVG's own terms is sweep-flag 0.
// The view fits everything with a margin, and strokes are a fixed fraction of
// the picture's size, so they stay visible from a 10 mm detail to a 30 km
// wave. Messages stand above the drawing, one per row. With marks, the base
// point is a red dot and the direction point a blue one. The text goes to
// `sink` in pieces of some 64 KiB.
class SvgWriter {
public:
  using Sink = std::function<void(std::string_view)>;
  SvgWriter(const Extent& extent, const std::optional<HostPoints>& marks, Sink sink);
  void Write(const Element& element);  // the elements of the first pass, in order
  void End();

private:
  std::optional<HostPoints> marks_;
  Sink sink_;
  std::string out_;
  double extent_, fontSize_, textTop_, textLeft_;
  std::size_t messagesWritten_ = 0;

  SvgWriter& operator<<(std::string_view s);
  SvgWriter& operator<<(char c);
  SvgWriter& operator<<(double v);
  SvgWriter& operator<<(std::uint64_t v);
  SvgWriter& Point(double x, double y);
  SvgWriter& Escaped(std::string_view text);
  void Flush(std::size_t above);
};

// Both passes over records in memory.
std::string RenderSvg(const TempRecords& records, const std::optional<HostPoints>& marks);

}  // namespace quevra::preview
