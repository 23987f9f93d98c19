#pragma once
// What every written wave must be, whatever the input: on the records, a chain
// of arcs of radius R and lines, each line leaving the arc before it at one of
// its ends and reaching the arc after it at one of its ends, tangent to both;
// in the file, what the host can read: plain finite decimals, angles in
// [0, 360), the radius written as R. Each check returns "" or the first fault.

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

// `cosineBound`: the largest |cos| allowed between a line and the radius at
// its joint; by default what the position tolerance permits, which grows for
// short lines and small radii. A fixed bound is stricter on ordinary waves.
inline std::string CheckWaveRecords(const std::vector<Record>& records, double radius,
                                    std::optional<double> cosineBound = std::nullopt) {
  if (records.empty()) return "no records";
  double magnitude = std::fabs(radius);
  for (const Record& r : records) {
    if (const auto* a = std::get_if<ArcRecord>(&r))
      magnitude = std::max({magnitude, std::fabs(a->centreX) + radius,
                            std::fabs(a->centreY) + radius});
    else if (const auto* l = std::get_if<LineRecord>(&r))
      magnitude = std::max({magnitude, std::fabs(l->x1), std::fabs(l->y1), std::fabs(l->x2),
                            std::fabs(l->y2)});
  }
  const double tolerance = PositionTolerance(magnitude);
  const double pi = 4.0 * std::atan(1.0);
  struct XY {
    double x, y;
  };
  const auto at = [&](const ArcRecord& a, double degrees) {
    const double t = degrees * pi / 180.0;
    return XY{a.centreX + a.radius * std::cos(t), a.centreY + a.radius * std::sin(t)};
  };
  // The line's end p touches arc a at one of its ends, at a right angle to the
  // radius there (the cosine of the angle is a position error over R).
  const auto joint = [&](const ArcRecord& a, XY p, XY other) -> std::string {
    const XY s = at(a, a.startAngle), e = at(a, a.endAngle);
    if (std::hypot(p.x - s.x, p.y - s.y) > tolerance && std::hypot(p.x - e.x, p.y - e.y) > tolerance)
      return "line end is at no end of the arc";
    const double lx = other.x - p.x, ly = other.y - p.y;
    const double length = std::hypot(lx, ly);
    if (length == 0.0) return "";
    const double cosine = ((p.x - a.centreX) * lx + (p.y - a.centreY) * ly) / (a.radius * length);
    const double bound = cosineBound ? *cosineBound : 1e-9 + 2.0 * tolerance / a.radius + 2.0 * tolerance / length;
    if (std::fabs(cosine) > bound)
      return "line is not tangent: cos " + std::to_string(cosine);
    return "";
  };

  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string where = " at record " + std::to_string(i);
    if (i % 2 == 0) {
      const auto* a = std::get_if<ArcRecord>(&records[i]);
      if (a == nullptr) return "expected an arc" + where;
      for (double v : {a->centreX, a->centreY, a->radius, a->startAngle, a->endAngle})
        if (!std::isfinite(v)) return "not finite" + where;
      if (a->radius != radius) return "radius is not R" + where;
      for (double angle : {a->startAngle, a->endAngle})
        if (!(angle >= 0.0 && angle < 360.0)) return "angle outside [0, 360)" + where;
      continue;
    }
    const auto* l = std::get_if<LineRecord>(&records[i]);
    if (l == nullptr) return "expected a line" + where;
    for (double v : {l->x1, l->y1, l->x2, l->y2})
      if (!std::isfinite(v)) return "not finite" + where;
    if (i + 1 >= records.size()) return "the wave ends with a line";
    const XY p1{l->x1, l->y1}, p2{l->x2, l->y2};
    std::string fault = joint(std::get<ArcRecord>(records[i - 1]), p1, p2);
    if (fault.empty() && std::holds_alternative<ArcRecord>(records[i + 1]))
      fault = joint(std::get<ArcRecord>(records[i + 1]), p2, p1);
    if (!fault.empty()) return fault + where;
  }
  return "";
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
