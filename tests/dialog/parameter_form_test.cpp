#include "dialog/parameter_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quevra::form {
namespace {

constexpr int kDpis[] = {96, 120, 144, 168, 192, 240};

const DiagramElement* Find(std::string_view name) {
  for (const DiagramElement& e : kDiagram)
    if (e.name == name) return &e;
  return nullptr;
}

const DiagramElement& Get(std::string_view name) {
  static const DiagramElement kNone{};
  const DiagramElement* e = Find(name);
  if (e == nullptr) ADD_FAILURE() << name << " is not in the diagram";
  return e != nullptr ? *e : kNone;
}

bool operator==(const TwipBox& a, const TwipBox& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// The dialog's controls, each found by its id: none missing, none extra.
TEST(ParameterForm, HasEveryDesignedControlAndNoOther) {
  const std::pair<int, std::string_view> designed[] = {
      {ids::kText1, "Text1"},       {ids::kText2, "Text2"},       {ids::kText3, "Text3"},
      {ids::kCheck1, "Check1"},     {ids::kFrame1, "Frame1"},     {ids::kCheck2, "Check2"},
      {ids::kCommand1, "Command1"}, {ids::kCommand2, "Command2"}, {ids::kLabel1, "Label1"},
      {ids::kLabel2, "Label2"},     {ids::kLabel5, "Label5"},
  };
  std::set<int> designedIds;
  for (const auto& [id, name] : designed) {
    designedIds.insert(id);
    const std::optional<ControlRow> row = ControlById(id);
    ASSERT_TRUE(row.has_value()) << name;
    EXPECT_EQ(row->name, name);
  }
  for (const ControlRow& row : kControls)
    EXPECT_TRUE(designedIds.count(row.id)) << row.name << " is not designed";
}

TEST(ParameterForm, ControlRowsAsDesigned) {
  const ControlRow text2 = *ControlById(ids::kText2);
  EXPECT_EQ(text2.name, "Text2");
  EXPECT_EQ(text2.caption, "20");
  EXPECT_TRUE((text2.box == TwipBox{1035, 240, 495, 270}));
  EXPECT_EQ(text2.maxLength, 3);
  EXPECT_EQ(ControlById(ids::kCommand1)->caption, "実　　行");
  EXPECT_EQ(ControlById(ids::kCheck1)->inFrame1, false);
  EXPECT_EQ(kCaption, "Quevra\u3000ｊｗｗ外部変形");
  EXPECT_FALSE(ControlById(0).has_value());
}

TEST(ParameterForm, Check2IsPlacedWithinFrame1) {
  EXPECT_TRUE((ClientBox(*ControlById(ids::kCheck2)) == TwipBox{2730 + 225, 120 + 255, 690, 240}));
  EXPECT_TRUE((ClientBox(*ControlById(ids::kCheck1)) == TwipBox{2955, 660, 1095, 255}));
}

// The window system walks the Tab stops in creation order: the seven come
// first, in the keyboard order, and the controls without one after them.
TEST(ParameterForm, CreationOrderIsTabOrderThenTheRest) {
  std::vector<std::string_view> tabStops;
  std::set<std::string_view> created;
  for (const ControlRow& row : CreationOrder()) {
    EXPECT_TRUE(created.insert(row.name).second) << row.name << " created twice";
    if (row.tabOrder != 0) {
      EXPECT_EQ(tabStops.size() + 1, created.size()) << row.name << " after a control without a Tab stop";
      tabStops.push_back(row.name);
    }
  }
  EXPECT_EQ(tabStops, (std::vector<std::string_view>{"Text1", "Text2", "Text3", "Check1", "Command1",
                                                      "Command2", "Check2"}));
  EXPECT_EQ(created.size(), kControls.size()) << "every control created";
}

// --- the diagram as the user sees it. Its elements are listed front to
// back; masks are opaque, lines and outlines hide nothing.

// The sketch is laid out on the 15-twip grid of a pixel at 96 DPI, and an
// outline is drawn to the nearest pixel: where two of its parts are meant to
// meet, they lie within a pixel and a half of each other.
constexpr double kSketchTolerance = 22.5;

struct Point {
  double x;
  double y;
};

// Whether a mask in front of `element` covers the point; boxes as GDI fills
// them, the right and bottom edges outside.
bool Hidden(const DiagramElement& element, Point p) {
  for (const DiagramElement& e : kDiagram) {
    if (&e == &element) return false;
    if (e.kind == DiagramKind::Mask && p.x >= e.box.left && p.x < e.box.right() && p.y >= e.box.top &&
        p.y < e.box.bottom())
      return true;
  }
  ADD_FAILURE() << element.name << " is not in the diagram";
  return false;
}

Point Centre(const DiagramElement& circle) {
  return {circle.box.left + circle.box.width / 2.0, circle.box.top + circle.box.height / 2.0};
}
double Radius(const DiagramElement& circle) { return std::min(circle.box.width, circle.box.height) / 2.0; }

// The point of a circle's outline at `degrees`, counterclockwise from the
// right as the wave's angles go (y in twips grows downwards).
Point OnOutline(const DiagramElement& circle, int degrees) {
  const double radians = degrees * std::numbers::pi / 180.0;
  const Point c = Centre(circle);
  return {c.x + Radius(circle) * std::cos(radians), c.y - Radius(circle) * std::sin(radians)};
}

// A mask in front of a line would cut the wave or a dimension in two.
TEST(ParameterForm, NoMaskCutsALine) {
  for (const DiagramElement& line : kDiagram) {
    if (!line.IsLine()) continue;
    const int steps = std::max(std::abs(line.to.x - line.from.x), std::abs(line.to.y - line.from.y));
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      const Point p{line.from.x + (line.to.x - line.from.x) * t, line.from.y + (line.to.y - line.from.y) * t};
      EXPECT_FALSE(Hidden(line, p)) << line.name << " at (" << p.x << ", " << p.y << ")";
    }
  }
}

// Of every turn only its outer arc shows: the upper half of an upper turn and
// the lower half of a lower one; of the cut-off turn before the start only its
// lower right, right of the base point; of the turn at the end only its lower
// left. Each row: a stretch of the outline in degrees, probed every 5, shown
// or hidden.
TEST(ParameterForm, MasksLeaveOnlyTheOuterArcsOfTheTurns) {
  struct Stretch {
    std::string_view circle;
    int from;
    int to;
    bool shown;
  };
  const Stretch stretches[] = {
      {"Shape1", 0, 180, true},      {"Shape1", 210, 330, false},
      {"Shape3(0)", 0, 180, true},   {"Shape3(0)", 210, 330, false},
      {"Shape3(1)", 0, 180, true},   {"Shape3(1)", 210, 330, false},
      {"Shape4(0)", 180, 360, true}, {"Shape4(0)", 20, 160, false},
      {"Shape4(1)", 180, 360, true}, {"Shape4(1)", 20, 160, false},
      {"Shape4(2)", 290, 355, true}, {"Shape4(2)", 15, 280, false},
      {"Shape4(3)", 180, 260, true}, {"Shape4(3)", 0, 170, false},  {"Shape4(3)", 275, 355, false},
  };
  for (const Stretch& s : stretches) {
    const DiagramElement& circle = Get(s.circle);
    ASSERT_EQ(circle.kind, DiagramKind::Circle) << s.circle;
    for (int degrees = s.from; degrees <= s.to; degrees += 5)
      EXPECT_EQ(!Hidden(circle, OnOutline(circle, degrees)), s.shown)
          << s.circle << " at " << degrees << " degrees";
  }
}

// The wave's straight lines: each runs from the outline of an upper turn to
// that of a lower one, so that the arcs and the lines make one line.
TEST(ParameterForm, LinesJoinUpperAndLowerTurns) {
  const struct {
    std::string_view line;
    std::string_view upper;
    std::string_view lower;
  } joins[] = {{"Line2(2)", "Shape1", "Shape4(2)"},   {"Line1", "Shape1", "Shape4(0)"},
               {"Line2(0)", "Shape3(0)", "Shape4(0)"}, {"Line2(1)", "Shape3(1)", "Shape4(1)"},
               {"Line14", "Shape3(1)", "Shape4(3)"}};
  const auto offOutline = [](TwipPoint p, const DiagramElement& circle) {
    const Point c = Centre(circle);
    return std::abs(std::hypot(p.x - c.x, p.y - c.y) - Radius(circle));
  };
  for (const auto& j : joins) {
    const DiagramElement& line = Get(j.line);
    EXPECT_EQ(line.kind, DiagramKind::SolidLine) << j.line;
    const bool downwards = line.from.y < line.to.y;
    const TwipPoint top = downwards ? line.from : line.to;
    const TwipPoint bottom = downwards ? line.to : line.from;
    EXPECT_LE(offOutline(top, Get(j.upper)), kSketchTolerance) << j.line << " starts on " << j.upper;
    EXPECT_LE(offOutline(bottom, Get(j.lower)), kSketchTolerance) << j.line << " ends on " << j.lower;
  }
}

// The radius dimension spans the first upper turn from its left to its centre
// with Text2 above it; the width dimension runs from there to the centre of
// the first lower turn with Text3 above it; the height dimension, the vertical
// at x 480 with Text1 on it, from the top of the upper turns to the bottom of
// the lower ones.
TEST(ParameterForm, DimensionsShowWhatTheFieldsMean) {
  const DiagramElement& upper = Get("Shape1");
  const DiagramElement& lower = Get("Shape4(0)");

  // The horizontal dimension line and the three marks that divide it.
  const DiagramElement& across = Get("Line9");
  ASSERT_EQ(across.kind, DiagramKind::SolidLine);
  ASSERT_EQ(across.from.y, across.to.y);
  const int y = across.from.y;
  const struct {
    std::string_view name;
    double x;
  } marks[] = {{"Line6", Centre(upper).x - Radius(upper)},
               {"Line7", Centre(upper).x},
               {"Line8", Centre(lower).x}};
  for (const auto& m : marks) {
    const DiagramElement& mark = Get(m.name);
    EXPECT_EQ(mark.kind, DiagramKind::SolidLine) << m.name;
    EXPECT_EQ(mark.from.x, mark.to.x) << m.name << " is vertical";
    EXPECT_NEAR(mark.from.x, m.x, kSketchTolerance) << m.name;
    EXPECT_LT(std::min(mark.from.y, mark.to.y), y) << m.name << " crosses the dimension line";
    EXPECT_GT(std::max(mark.from.y, mark.to.y), y) << m.name << " crosses the dimension line";
  }
  EXPECT_EQ(std::min(across.from.x, across.to.x), Get("Line6").from.x);
  EXPECT_EQ(std::max(across.from.x, across.to.x), Get("Line8").from.x);
  // Above the line, its middle between the two marks.
  const auto above = [y](int field, int x0, int x1) {
    const TwipBox b = ClientBox(*ControlById(field));
    const double middle = b.left + b.width / 2.0;
    return b.bottom() <= y && middle > x0 && middle < x1;
  };
  EXPECT_TRUE(above(ids::kText2, Get("Line6").from.x, Get("Line7").from.x)) << "Text2 above the radius";
  EXPECT_TRUE(above(ids::kText3, Get("Line7").from.x, Get("Line8").from.x)) << "Text3 above the width";

  // The height: the vertical Line5, ended by the marks Line3 and Line4.
  const DiagramElement& height = Get("Line5");
  ASSERT_EQ(height.kind, DiagramKind::SolidLine);
  EXPECT_EQ(height.from.x, 480);
  EXPECT_EQ(height.to.x, 480);
  const int top = std::min(height.from.y, height.to.y);
  const int bottom = std::max(height.from.y, height.to.y);
  EXPECT_NEAR(top, Centre(upper).y - Radius(upper), kSketchTolerance);
  EXPECT_NEAR(bottom, Centre(lower).y + Radius(lower), kSketchTolerance);
  for (std::string_view name : {"Line3", "Line4"}) {
    const DiagramElement& mark = Get(name);
    EXPECT_EQ(mark.from.y, mark.to.y) << name << " is horizontal";
    EXPECT_TRUE(mark.from.y == top || mark.from.y == bottom) << name << " ends the height";
    EXPECT_LT(std::min(mark.from.x, mark.to.x), 480) << name;
    EXPECT_GT(std::max(mark.from.x, mark.to.x), 480) << name;
  }
  EXPECT_NE(Get("Line3").from.y, Get("Line4").from.y);
  const TwipBox text1 = ClientBox(*ControlById(ids::kText1));
  EXPECT_TRUE(text1.left < 480 && text1.right() > 480) << "Text1 sits on the height dimension";
  EXPECT_TRUE(text1.top > top && text1.bottom() < bottom) << "Text1 between its ends";
}

// The dash-dot lines: the centre line of each row through the centres of its
// whole turns, and the verticals through the first upper and the first lower
// centre, continuing the marks of the radius and width dimension downwards.
TEST(ParameterForm, CentreLinesRunThroughTheCentresOfTheTurns) {
  const struct {
    std::string_view line;
    std::vector<std::string_view> circles;
  } rows[] = {{"Line10", {"Shape1", "Shape3(0)", "Shape3(1)"}}, {"Line11", {"Shape4(0)", "Shape4(1)"}}};
  for (const auto& row : rows) {
    const DiagramElement& line = Get(row.line);
    EXPECT_EQ(line.kind, DiagramKind::DashDotLine) << row.line;
    EXPECT_EQ(line.from.y, line.to.y) << row.line << " is horizontal";
    for (std::string_view name : row.circles) {
      const Point c = Centre(Get(name));
      EXPECT_NEAR(line.from.y, c.y, kSketchTolerance) << row.line << " through " << name;
      EXPECT_LT(std::min(line.from.x, line.to.x), c.x) << row.line << " reaches " << name;
      EXPECT_GT(std::max(line.from.x, line.to.x), c.x) << row.line << " reaches " << name;
    }
  }
  const DiagramElement& upper = Get("Shape1");
  const DiagramElement& lower = Get("Shape4(0)");
  const struct {
    std::string_view line;
    const DiagramElement& circle;
    std::string_view mark;  // of the dimension above, which it continues
    double reaches;         // at least down to this y
  } verticals[] = {{"Line13", upper, "Line7", Centre(upper).y},
                   {"Line12", lower, "Line8", Centre(lower).y + Radius(lower)}};
  for (const auto& v : verticals) {
    const DiagramElement& line = Get(v.line);
    const DiagramElement& mark = Get(v.mark);
    EXPECT_EQ(line.kind, DiagramKind::DashDotLine) << v.line;
    EXPECT_EQ(line.from.x, line.to.x) << v.line << " is vertical";
    EXPECT_NEAR(line.from.x, Centre(v.circle).x, kSketchTolerance) << v.line << " through " << v.circle.name;
    EXPECT_EQ(line.from.x, mark.from.x) << v.line << " continues " << v.mark;
    EXPECT_EQ(std::min(line.from.y, line.to.y), std::max(mark.from.y, mark.to.y))
        << v.line << " continues " << v.mark;
    EXPECT_GE(std::max(line.from.y, line.to.y), v.reaches) << v.line;
  }
}

// The base point's marker is red, the direction point's blue, left and right,
// each with the label that names it beside it (two pixels at 96 DPI at most).
TEST(ParameterForm, MarkersAreRedAndBlueWithTheirLabels) {
  const DiagramElement& red = Get("Shape5");
  const DiagramElement& blue = Get("Shape6");
  EXPECT_EQ(red.kind, DiagramKind::RedMarker);
  EXPECT_EQ(blue.kind, DiagramKind::BlueMarker);
  EXPECT_LT(red.box.right(), blue.box.left);
  const auto gap = [](const TwipBox& a, const TwipBox& b) {
    return std::max(std::max({0, b.left - a.right(), a.left - b.right()}),
                    std::max({0, b.top - a.bottom(), a.top - b.bottom()}));
  };
  EXPECT_LE(gap(red.box, ClientBox(*ControlById(ids::kLabel1))), 2 * kSketchTolerance);
  EXPECT_LE(gap(blue.box, ClientBox(*ControlById(ids::kLabel2))), 2 * kSketchTolerance);
}

TEST(ParameterForm, NamesAreUnique) {
  std::set<std::string_view> names;
  for (const ControlRow& row : kControls) EXPECT_TRUE(names.insert(row.name).second) << row.name;
  for (const DiagramElement& e : kDiagram) EXPECT_TRUE(names.insert(e.name).second) << e.name;
}

// A typo in a coordinate tends to push an element off the dialog. Masks are
// invisible and may run past the edge (Shape10 does); what is drawn may not.
TEST(ParameterForm, EverythingLiesInTheClientArea) {
  const auto inside = [](int x, int y) {
    return x >= 0 && y >= 0 && x <= kClientWidth && y <= kClientHeight;
  };
  for (const ControlRow& row : kControls) {
    const TwipBox b = ClientBox(row);
    EXPECT_TRUE(inside(b.left, b.top) && inside(b.right(), b.bottom())) << row.name;
  }
  for (const DiagramElement& e : kDiagram) {
    if (e.IsLine()) {
      EXPECT_TRUE(inside(e.from.x, e.from.y) && inside(e.to.x, e.to.y)) << e.name;
      EXPECT_TRUE((e.box == TwipBox{})) << e.name;
    } else {
      EXPECT_TRUE(inside(e.box.left, e.box.top)) << e.name;
      if (e.kind != DiagramKind::Mask) {
        EXPECT_TRUE(inside(e.box.right(), e.box.bottom())) << e.name;
      }
      EXPECT_GT(e.box.width, 0) << e.name;
      EXPECT_GT(e.box.height, 0) << e.name;
    }
  }
}

// The box the diagram's stand-in covers for assistive technology: it holds
// everything drawn, and no more, within the client area.
TEST(ParameterForm, DiagramBoxHoldsWhatIsDrawn) {
  const TwipBox box = DiagramBox();
  EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right() <= kClientWidth && box.bottom() <= kClientHeight);
  std::set<std::string_view> touching[4];  // left, top, right, bottom edge
  for (const DiagramElement& e : kDiagram) {
    if (e.kind == DiagramKind::Mask) continue;
    const TwipBox b = e.IsLine() ? TwipBox{std::min(e.from.x, e.to.x), std::min(e.from.y, e.to.y),
                                           std::abs(e.to.x - e.from.x), std::abs(e.to.y - e.from.y)}
                                 : e.box;
    EXPECT_TRUE(b.left >= box.left && b.top >= box.top && b.right() <= box.right() && b.bottom() <= box.bottom())
        << e.name;
    if (b.left == box.left) touching[0].insert(e.name);
    if (b.top == box.top) touching[1].insert(e.name);
    if (b.right() == box.right()) touching[2].insert(e.name);
    if (b.bottom() == box.bottom()) touching[3].insert(e.name);
  }
  EXPECT_EQ(touching[0], (std::set<std::string_view>{"Line3", "Line4"}));
  EXPECT_EQ(touching[1], (std::set<std::string_view>{"Line6", "Line7", "Line8"}));
  EXPECT_EQ(touching[2], (std::set<std::string_view>{"Shape4(3)"}));
  EXPECT_EQ(touching[3], (std::set<std::string_view>{"Line12"}));
}

struct PixelCase {
  int twips;
  int dpi;
  int pixels;
};

TEST(ParameterForm, TwipsToPixelsRoundsToNearest) {
  const PixelCase cases[] = {
      {15, 96, 1},     {7, 96, 0},      {8, 96, 1},       // 0.467 and 0.533 px
      {5, 144, 1},     {-5, 144, -1},   {4, 144, 0},      // exact halves go away from zero
      {6075, 96, 405}, {4305, 96, 287}, {6075, 192, 810}, {4305, 192, 574},
      {6075, 144, 608}, {4305, 144, 431},  // 607.5 and 430.5
      {0, 240, 0},
  };
  for (const PixelCase& c : cases)
    EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " twips at " << c.dpi;
}

TEST(ParameterForm, CirclesAreRoundAndCentredInTheirBoxes) {
  // Shape5: a 150 x 165 box, the circle 150 across and 7.5 twips down.
  const PixelBox marker = CircleToPixels(Find("Shape5")->box, 96);
  EXPECT_EQ(marker.left, 68);
  EXPECT_EQ(marker.top, 69);  // (1020 + 7.5) / 15 = 68.5, rounded up
  EXPECT_EQ(marker.width(), 10);
  EXPECT_EQ(marker.height(), 10);
  for (int dpi : kDpis) {
    for (const DiagramElement& e : kDiagram) {
      if (e.IsLine() || e.kind == DiagramKind::Mask) continue;
      const PixelBox c = CircleToPixels(e.box, dpi);
      const PixelBox b = ToPixels(e.box, dpi);
      EXPECT_LE(c.width() - c.height(), 1) << e.name << " at " << dpi;
      EXPECT_GE(c.width() - c.height(), -1) << e.name << " at " << dpi;
      EXPECT_TRUE(c.left >= b.left && c.top >= b.top && c.right <= b.right && c.bottom <= b.bottom)
          << e.name << " at " << dpi;
      // Centred: the gaps on the two sides of the long axis differ by a pixel at most.
      EXPECT_LE(std::abs((c.left - b.left) - (b.right - c.right)), 1) << e.name << " at " << dpi;
      EXPECT_LE(std::abs((c.top - b.top) - (b.bottom - c.bottom)), 1) << e.name << " at " << dpi;
    }
  }
}

}  // namespace
}  // namespace quevra::form
