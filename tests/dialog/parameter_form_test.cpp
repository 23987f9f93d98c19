#include "dialog/parameter_form.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quevra::form {
namespace {

constexpr int kDpis[] = {96, 120, 144, 168, 192, 240};

const DiagramElement* Find(std::string_view name) {
  for (const DiagramElement& e : kDiagram)
    if (e.name == name) return &e;
  return nullptr;
}

int Index(std::string_view name) { return static_cast<int>(Find(name) - kDiagram.data()); }

bool operator==(const TwipBox& a, const TwipBox& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

TEST(ParameterForm, ControlRowsAsDesigned) {
  EXPECT_EQ(kControls.size(), 11u);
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

TEST(ParameterForm, CreationOrderIsTabOrderThenTheRest) {
  std::vector<std::string_view> names;
  for (const ControlRow& row : CreationOrder()) names.push_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"Text1", "Text2", "Text3", "Check1", "Command1",
                                                   "Command2", "Check2", "Frame1", "Label1",
                                                   "Label2", "Label5"}));
}

TEST(ParameterForm, DiagramRowsAsDesigned) {
  EXPECT_EQ(kDiagram.size(), 30u);
  EXPECT_EQ(kDiagram.front().name, "Line11");
  EXPECT_EQ(kDiagram.back().name, "Shape4(3)");
  // The big mask lies behind the three lines it must not hide.
  EXPECT_EQ(Index("Shape2"), 23);
  EXPECT_LT(Index("Line2(1)"), Index("Shape2"));
  const DiagramElement& line12 = *Find("Line12");
  EXPECT_EQ(line12.kind, DiagramKind::DashDotLine);
  EXPECT_EQ(line12.from.x, 2160);
  EXPECT_EQ(line12.to.y, 3720);
  EXPECT_EQ(Find("Shape6")->kind, DiagramKind::BlueMarker);
  EXPECT_EQ(Find("Shape5")->kind, DiagramKind::RedMarker);
  EXPECT_TRUE((Find("Shape7")->box == TwipBox{75, 2640, 990, 960}));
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
