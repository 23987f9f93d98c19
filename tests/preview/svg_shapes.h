#pragma once
// Reads back the shapes of a preview SVG the way an SVG renderer interprets
// them, so the tests judge what is drawn rather than how it is written.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace quevra::test {

struct SvgPoint {
  double x, y;  // SVG user units: y points down
};

// One elliptical-arc command with equal radii and no rotation, and what a
// renderer makes of it (the centre parameterisation of the SVG implementation
// notes): the centre, the start angle and the signed sweep, in SVG's angles.
struct SvgArc {
  SvgPoint from, to;
  double r;
  bool large, sweep;
  SvgPoint centre;
  double theta, delta;  // degrees; delta < 0 when sweep is 0
};

struct SvgShape {
  enum Kind { Path, Line } kind;
  int line;  // data-line
  std::vector<SvgArc> arcs;  // Path: its arc commands in order
  SvgPoint first, last;      // the first and the last point of the shape
};

inline double Degrees(double radians) { return radians * 180.0 / 3.14159265358979323846; }

inline SvgArc Interpret(SvgPoint p1, SvgPoint p2, double r, bool large, bool sweep) {
  const double hx = (p1.x - p2.x) / 2.0, hy = (p1.y - p2.y) / 2.0;
  const double d2 = hx * hx + hy * hy;
  const double q = std::sqrt(std::max(0.0, (r * r - d2) / d2));
  const double sign = large != sweep ? 1.0 : -1.0;
  const SvgPoint c{sign * q * hy + (p1.x + p2.x) / 2.0, -sign * q * hx + (p1.y + p2.y) / 2.0};
  const double t1 = Degrees(std::atan2(p1.y - c.y, p1.x - c.x));
  const double t2 = Degrees(std::atan2(p2.y - c.y, p2.x - c.x));
  double delta = std::fmod(t2 - t1, 360.0);
  if (sweep && delta < 0.0) delta += 360.0;
  if (!sweep && delta > 0.0) delta -= 360.0;
  return {p1, p2, r, large, sweep, c, t1, delta};
}

inline std::vector<SvgShape> ParseShapes(const std::string& svg) {
  static const std::regex element(
      R"re(<(path|line) class="(?:arc|line)" data-line="(\d+)" ([^>]*)/>)re");
  static const std::regex arc(
      R"re( A (\S+) (\S+) 0 ([01]) ([01]) (\S+) ([^ "]+))re");
  static const std::regex start(R"re(d="M (\S+) (\S+))re");
  static const std::regex ends(R"re(x1="([^"]+)" y1="([^"]+)" x2="([^"]+)" y2="([^"]+)")re");
  std::vector<SvgShape> shapes;
  for (std::sregex_iterator it(svg.begin(), svg.end(), element), end; it != end; ++it) {
    SvgShape s{};
    s.line = std::stoi((*it)[2]);
    const std::string attributes = (*it)[3];
    std::smatch m;
    if ((*it)[1] == "line") {
      s.kind = SvgShape::Line;
      EXPECT_TRUE(std::regex_search(attributes, m, ends)) << attributes;
      s.first = {std::stod(m[1]), std::stod(m[2])};
      s.last = {std::stod(m[3]), std::stod(m[4])};
    } else {
      s.kind = SvgShape::Path;
      EXPECT_TRUE(std::regex_search(attributes, m, start)) << attributes;
      s.first = s.last = {std::stod(m[1]), std::stod(m[2])};
      for (std::sregex_iterator a(attributes.begin(), attributes.end(), arc); a != end; ++a) {
        const auto& g = *a;
        EXPECT_EQ(g[1], g[2]) << "circular arcs only";
        const SvgPoint to{std::stod(g[5]), std::stod(g[6])};
        s.arcs.push_back(Interpret(s.last, to, std::stod(g[1]), g[3] == "1", g[4] == "1"));
        s.last = to;
      }
      EXPECT_FALSE(s.arcs.empty()) << attributes;
    }
    shapes.push_back(s);
  }
  return shapes;
}

}  // namespace quevra::test
