#pragma once
// What every written wave must be, whatever the input: on the records, a chain
// of arcs of radius R and lines, each line leaving the arc before it at one of
// its ends and reaching the arc after it at one of its ends, tangent to both,
// each arc entered at one end and left at the other; with the base line given,
// every whole turn bulging towards its edge line and every cut-off turn
// stopping at the start or end line; in the file, what the host can read:
// plain finite decimals, angles in [0, 360), the radius written as R. Each
// check returns "" or the first fault.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "exchange/output_records.h"

namespace quevra::test {

// The text a list of records makes in "temp.txt".
inline std::string RecordsText(const std::vector<Record>& records) {
  std::string text;
  for (const Record& r : records) text += RecordText(r) + "\r\n";
  return text;
}

// Every record of a run is a few roundings away from its exact value, each at
// most half an ulp of the largest coordinate; 16 ulps cover them with room.
// 1e-9 mm is the margin for coordinates derived through trigonometry. Far from
// the origin (1e15 mm: ulp 0.125) this is what doubles can hold, no more.
inline double PositionTolerance(double magnitude) {
  return 1e-9 + 16.0 * std::numeric_limits<double>::epsilon() * magnitude;
}

// The turn from angle `from` counterclockwise to `to`, in [0, 360).
inline double Counterclockwise(double from, double to) {
  return std::fmod(to - from + 720.0, 360.0);
}

// The line from the base point towards the direction point.
struct BaseLine {
  double x1, y1, x2, y2;
};

struct WaveCheckOptions {
  // Where the wave was drawn from: needed to tell which side of its circle an
  // arc takes. Without it the sides go unchecked.
  std::optional<BaseLine> baseLine = std::nullopt;
  // The largest |cos| allowed between a line and the radius at its joint; by
  // default what the position tolerance permits, which grows for short lines
  // and small radii. A fixed bound is stricter on ordinary waves.
  std::optional<double> cosineBound = std::nullopt;
};

// What the checks of one wave share: where an arc's ends lie, and when two
// points meet, within what its coordinates resolve.
struct ChainGeometry {
  struct XY {
    double x, y;
  };
  double tolerance;
  std::optional<double> cosineBound;
  double pi = 4.0 * std::atan(1.0);

  // The point of arc a's circle at `degrees`.
  XY At(const ArcRecord& a, double degrees) const {
    const double t = degrees * pi / 180.0;
    return XY{a.centreX + a.radius * std::cos(t), a.centreY + a.radius * std::sin(t)};
  }
  bool Meets(XY p, XY q) const { return std::hypot(p.x - q.x, p.y - q.y) <= tolerance; }
  // The ends of arc a that p meets: 1 its start, 2 its end, 3 both (a tiny arc).
  int Ends(const ArcRecord& a, XY p) const {
    return (Meets(p, At(a, a.startAngle)) ? 1 : 0) | (Meets(p, At(a, a.endAngle)) ? 2 : 0);
  }
  // The line from p to other is at a right angle to arc a's radius at p (the
  // cosine of the angle is a position error over R).
  std::string Tangent(const ArcRecord& a, XY p, XY other) const {
    const double lx = other.x - p.x, ly = other.y - p.y;
    const double length = std::hypot(lx, ly);
    if (length == 0.0) return "";
    const double cosine = ((p.x - a.centreX) * lx + (p.y - a.centreY) * ly) / (a.radius * length);
    const double bound = cosineBound ? *cosineBound
                                     : 1e-9 + 2.0 * tolerance / a.radius + 2.0 * tolerance / length;
    if (std::fabs(cosine) > bound) return "line is not tangent: cos " + std::to_string(cosine);
    return "";
  }
};

// The largest coordinate the records reach: what their roundings scale with.
inline double Magnitude(const std::vector<Record>& records, double radius) {
  double magnitude = std::fabs(radius);
  for (const Record& r : records) {
    if (const auto* a = std::get_if<ArcRecord>(&r))
      magnitude = std::max({magnitude, std::fabs(a->centreX) + radius,
                            std::fabs(a->centreY) + radius});
    else if (const auto* l = std::get_if<LineRecord>(&r))
      magnitude = std::max({magnitude, std::fabs(l->x1), std::fabs(l->y1), std::fabs(l->x2),
                            std::fabs(l->y2)});
  }
  return magnitude;
}

// Record i, at an even position, is an arc the host can draw: finite, of
// radius R, both angles in [0, 360).
inline std::string CheckArc(const std::vector<Record>& records, std::size_t i, double radius) {
  const std::string where = " at record " + std::to_string(i);
  const auto* a = std::get_if<ArcRecord>(&records[i]);
  if (a == nullptr) return "expected an arc" + where;
  for (double v : {a->centreX, a->centreY, a->radius, a->startAngle, a->endAngle})
    if (!std::isfinite(v)) return "not finite" + where;
  if (a->radius != radius) return "radius is not R" + where;
  for (double angle : {a->startAngle, a->endAngle})
    if (!(angle >= 0.0 && angle < 360.0)) return "angle outside [0, 360)" + where;
  return "";
}

// Record i, at an odd position, is a finite line that joins the arc before it
// to the arc after it: from one end of each, tangent to both. The arcs before
// it are checked already.
inline std::string CheckJoint(const std::vector<Record>& records, std::size_t i,
                              const ChainGeometry& g) {
  const std::string where = " at record " + std::to_string(i);
  const auto* l = std::get_if<LineRecord>(&records[i]);
  if (l == nullptr) return "expected a line" + where;
  for (double v : {l->x1, l->y1, l->x2, l->y2})
    if (!std::isfinite(v)) return "not finite" + where;
  if (i + 1 >= records.size()) return "the wave ends with a line";
  const ChainGeometry::XY p1{l->x1, l->y1}, p2{l->x2, l->y2};
  const ArcRecord& before = std::get<ArcRecord>(records[i - 1]);
  if (g.Ends(before, p1) == 0) return "line end is at no end of the arc" + where;
  std::string fault = g.Tangent(before, p1, p2);
  if (const auto* after = std::get_if<ArcRecord>(&records[i + 1]); after && fault.empty()) {
    if (g.Ends(*after, p2) == 0) return "line end is at no end of the arc" + where;
    fault = g.Tangent(*after, p2, p1);
  }
  if (!fault.empty()) return fault + where;
  return "";
}

// A line that leaves an arc where the one before it arrived turns back on
// itself, and the arc hangs off the chain. For a chain whose joints passed.
inline std::string CheckArcEnds(const std::vector<Record>& records, const ChainGeometry& g) {
  const auto start = [&](std::size_t line) {
    const LineRecord& l = std::get<LineRecord>(records[line]);
    return ChainGeometry::XY{l.x1, l.y1};
  };
  const auto end = [&](std::size_t line) {
    const LineRecord& l = std::get<LineRecord>(records[line]);
    return ChainGeometry::XY{l.x2, l.y2};
  };
  for (std::size_t i = 0; i < records.size(); i += 2) {
    const ArcRecord& a = std::get<ArcRecord>(records[i]);
    const int enteredAt = i > 0 ? g.Ends(a, end(i - 1)) : 0;
    const int leftAt = i + 1 < records.size() ? g.Ends(a, start(i + 1)) : 0;
    if (enteredAt != 0 && leftAt != 0 && (enteredAt | leftAt) != 3)
      return "arc is entered and left at the same end at record " + std::to_string(i);
  }
  return "";
}

// The sides of the circles the arcs take, in the frame of the base line:
// along it from the base point, and across it towards it. No arc reaches
// before the start line or past the end line, and every whole turn bulges
// towards its edge line. For a chain that passed the other checks.
inline std::string CheckSides(const std::vector<Record>& records, double radius,
                              const ChainGeometry& g, const BaseLine& base) {
  using XY = ChainGeometry::XY;
  const double length = std::hypot(base.x2 - base.x1, base.y2 - base.y1);
  if (!(length > 0.0)) return "the base line has no direction";
  // Arcs barely larger than what the coordinates resolve show no side.
  if (!(radius > 8.0 * g.tolerance)) return "";
  const XY along{(base.x2 - base.x1) / length, (base.y2 - base.y1) / length};
  const XY across{-along.y, along.x};  // the wave lies right of the base line
  const auto distanceAlong = [&](XY p) {
    return (p.x - base.x1) * along.x + (p.y - base.y1) * along.y;
  };
  // The wave's extent along the base line, from where it begins to where it
  // ends: the arcs' ends, which every line's ends are too.
  double first = std::numeric_limits<double>::infinity(), last = -first;
  for (std::size_t i = 0; i < records.size(); i += 2) {
    const ArcRecord& a = std::get<ArcRecord>(records[i]);
    for (const XY p : {g.At(a, a.startAngle), g.At(a, a.endAngle)}) {
      first = std::min(first, distanceAlong(p));
      last = std::max(last, distanceAlong(p));
    }
  }
  const double margin = 2.0 * g.tolerance;
  // Upper and lower turns alternate. The first arc is turn 0, an upper turn
  // centred R along the base line, or the cut-off lower turn -1 before it,
  // centred R - W <= 0.
  const ArcRecord& firstArc = std::get<ArcRecord>(records[0]);
  const bool firstIsUpper = distanceAlong(XY{firstArc.centreX, firstArc.centreY}) > radius / 2.0;
  for (std::size_t i = 0; i < records.size(); i += 2) {
    const std::string where = " at record " + std::to_string(i);
    const ArcRecord& a = std::get<ArcRecord>(records[i]);
    // Whether the arc passes through the point of its circle in direction d;
    // a point at one of its ends counts either way.
    const auto passes = [&](XY d, XY& point) {
      point = XY{a.centreX + radius * d.x, a.centreY + radius * d.y};
      const XY s = g.At(a, a.startAngle), e = g.At(a, a.endAngle);
      if (std::hypot(point.x - s.x, point.y - s.y) <= margin ||
          std::hypot(point.x - e.x, point.y - e.y) <= margin)
        return std::optional<bool>{};
      const double t = std::atan2(d.y, d.x) * 180.0 / g.pi;
      return std::optional<bool>{Counterclockwise(a.startAngle, t) <=
                                 Counterclockwise(a.startAngle, a.endAngle)};
    };
    // No arc reaches before the start line or past the end line.
    for (const double sign : {-1.0, 1.0}) {
      XY outermost;
      const std::optional<bool> through = passes(XY{sign * along.x, sign * along.y}, outermost);
      const double x = distanceAlong(outermost);
      if (through.value_or(false) && (x < first - margin || x > last + margin))
        return "arc reaches past the " + std::string(sign < 0 ? "start" : "end") + " line" + where;
    }
    // A whole turn bulges towards its edge line: the base line for upper
    // turns, the far line for lower ones. The start and end lines cut a turn
    // off before the point where it would touch that line.
    const bool upper = ((i / 2) % 2 == 0) == firstIsUpper;
    const double side = upper ? 1.0 : -1.0;
    XY touch;
    const std::optional<bool> through = passes(XY{side * across.x, side * across.y}, touch);
    const double x = distanceAlong(touch);
    const bool whole = x >= first - margin && x <= last + margin;
    if (whole && !through.value_or(true))
      return "arc turns away from " + std::string(upper ? "the base line" : "the far line") + where;
  }
  return "";
}

// The whole chain record by record (arcs at even, lines at odd positions),
// then the ends of each arc, then, with the base line, the sides.
inline std::string CheckWaveRecords(const std::vector<Record>& records, double radius,
                                    const WaveCheckOptions& options = {}) {
  if (records.empty()) return "no records";
  const ChainGeometry g{PositionTolerance(Magnitude(records, radius)), options.cosineBound};
  for (std::size_t i = 0; i < records.size(); ++i)
    if (std::string fault = i % 2 == 0 ? CheckArc(records, i, radius) : CheckJoint(records, i, g);
        !fault.empty())
      return fault;
  if (std::string fault = CheckArcEnds(records, g); !fault.empty()) return fault;
  return options.baseLine ? CheckSides(records, radius, g, *options.baseLine) : "";
}

// The file as the host reads it. `radius` is R as the run had it.
inline std::string CheckWaveText(std::string_view text, double radius) {
  const std::string radiusText = NumberText(radius);
  const auto plain = [](std::string_view t, double& value) {
    std::size_t digits = 0, dots = 0;
    for (std::size_t i = t.starts_with('-') ? 1 : 0; i < t.size(); ++i) {
      if (t[i] == '.') ++dots;
      else if (t[i] >= '0' && t[i] <= '9') ++digits;
      else return false;
    }
    if (digits == 0 || dots > 1 || t.ends_with('.')) return false;
    value = std::strtod(std::string(t).c_str(), nullptr);
    return std::isfinite(value);
  };
  std::size_t from = 0, index = 0;
  for (; from < text.size(); ++index) {
    const std::size_t end = text.find("\r\n", from);
    if (end == std::string_view::npos) return "a record without CR LF";
    const std::string_view line = text.substr(from, end - from);
    from = end + 2;
    const std::string where = " in record " + std::to_string(index) + ": " + std::string(line);
    std::vector<std::string_view> fields;
    for (std::size_t start = 0, i = 0; i <= line.size(); ++i)
      if (i == line.size() || line[i] == ' ') {
        fields.push_back(line.substr(start, i - start));
        start = i + 1;
      }
    const bool arc = index % 2 == 0;
    if (arc ? fields.size() != 6 || fields[0] != "ci" : fields.size() != 4)
      return std::string(arc ? "expected an arc" : "expected a line") + where;
    for (std::size_t i = arc ? 1 : 0; i < fields.size(); ++i) {
      double v = 0.0;
      if (!plain(fields[i], v)) return "not a finite plain decimal" + where;
      if (arc && i >= 4 && !(v >= 0.0 && v < 360.0)) return "angle outside [0, 360)" + where;
    }
    if (arc && fields[3] != radiusText) return "radius is not " + radiusText + where;
  }
  if (index == 0) return "no records";
  if (index % 2 == 0) return "the wave ends with a line";
  return "";
}

}  // namespace quevra::test
