/*
 * Checks PlaceElement, which takes an element table and an arc angle table in the local frame,
 * with the base line along +x, and turns and moves them to the real base point and direction. The
 * direction tests pass empty tables, as they look only at the angle and the step from pitch to
 * pitch. The placement tests first fill the tables through LocalTables, or set a single cell by
 * hand, and then compare cells of the result. Angles are in degrees, and a full circle must come
 * out as 0.
 */
#include "wave/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "support/collect.h"
#include "wave/arc_angles.h"
#include "wave/element_table.h"

namespace quevra {
namespace {

const double kPi = 4.0 * std::atan(1.0);

struct DirectionCase {
  double x2, y2;
  double angle, stepX, stepY;
};

class DirectionTest : public ::testing::TestWithParam<DirectionCase> {};

// The step is the direction scaled to the width of 30, whatever the direction's own length: (180,
// 240) has length 300, giving (18, 24).
TEST_P(DirectionTest, AngleAndStepVector) {
  const DirectionCase& c = GetParam();
  const Placement placed = PlaceElement({c.x2, c.y2}, Point{0, 0}, 30, kPi, {}, {});
  EXPECT_NEAR(placed.directionAngle, c.angle, 5e-9);
  EXPECT_NEAR(placed.step.stepX, c.stepX, test::kMm);
  EXPECT_NEAR(placed.step.stepY, c.stepY, test::kMm);
}

INSTANTIATE_TEST_SUITE_P(Table, DirectionTest,
                         ::testing::Values(DirectionCase{0, 300, 90, 0, 30},
                                           DirectionCase{0, -300, 270, 0, -30},
                                           DirectionCase{-300, 0, 180, -30, 0},
                                           DirectionCase{300, 0, 0, 30, 0},
                                           DirectionCase{180, 240, 53.130102354, 18, 24},
                                           DirectionCase{-180, 240, 126.869897646, -18, 24},
                                           DirectionCase{-180, -240, 233.130102354, -18, -24},
                                           DirectionCase{180, -240, 306.869897646, 18, -24}));

// The element and its angles in the local frame, as placement receives them.
void LocalTables(double h, double r, double w, double n, ElementTable& e, ArcAngleTable& a) {
  // The ASSERT macros return from a void function only, so the tables go out through references.
  // Callers need ASSERT_NO_FATAL_FAILURE to stop when a table could not be built.
  const std::optional<ElementTable> element = BuildElementTable(h, r, w, kPi);
  ASSERT_TRUE(element);
  e = *element;
  const std::optional<ArcAngles> angles = ComputeArcAngles(e, r, w, n, kPi);
  ASSERT_TRUE(angles);
  a = angles->table;
}

TEST(PlacementTest, TurnsAndMovesTheElement) {
  ElementTable e{};
  ArcAngleTable a{};
  ASSERT_NO_FATAL_FAILURE(LocalTables(100, 20, 30, 9, e, a));
  // The unit direction is (-0.6, 0.8), so a local point (x, y) lands at (100 - 0.6x - 0.8y, 50 +
  // 0.8x - 0.6y). Turn 0's centre (20, -20) becomes (104, 78).
  const Placement placed = PlaceElement({-180, 240}, Point{100, 50}, 30, kPi, e, a);
  EXPECT_NEAR(placed.directionAngle, 126.869897646, 5e-9);
  struct XY {
    double x, y;
  };
  struct World {
    ElementRow turn;
    XY centre, left, right;  // left and right tangent point
  };
  // turn -1's left point is never drawn
  for (const World& want : {World{kTurnMinus1, {170, 90}, {}, {155.394578770, 103.663150101}},
                            World{kTurn0, {104, 78}, {118.605421230, 64.336849899},
                                  {94.972893848, 95.846886410}},
                            World{kTurn1, {134, 138}, {143.027106152, 120.153113590},
                                  {119.394578770, 151.663150101}}}) {
    for (const auto& [point, xy] : {std::pair{kCentre, want.centre},
                                    std::pair{kLeftTangent, want.left},
                                    std::pair{kRightTangent, want.right}}) {
      // The left point of turn -1 is an empty placeholder in the table above and would be compared
      // as (0, 0). The x column is enough to recognise the point.
      if (want.turn == kTurnMinus1 && point.x == kLeftTangent.x) continue;
      EXPECT_NEAR(placed.element[want.turn][point.x], xy.x, 5e-9) << "turn row " << want.turn << ", x column " << point.x;
      EXPECT_NEAR(placed.element[want.turn][point.y], xy.y, 5e-9) << "turn row " << want.turn << ", y column " << point.y;
    }
  }
  // The cells that hold no drawn point are read by nothing but the run's
  // guard, which refuses a wave whose tables hold a value that is not finite.
  for (const auto& row : placed.element)
    for (double v : row) EXPECT_TRUE(std::isfinite(v));
  struct Angles {
    ArcRow row;
    double start, end;
  };
  // Each value is the local angle plus 126.8699, less 360 where the sum reaches a full circle: the
  // start cut-off arc begins at 300, and 426.8699 becomes 66.8699.
  for (const Angles& want : {Angles{kStartCutOffArc, 66.869897646, 136.909122911},
                             Angles{kUpperArc, 116.830672380, 316.909122911},
                             Angles{kLowerArc, 296.830672380, 136.909122911},
                             Angles{kClosingUpperArc, 246.869897646, 316.909122911},
                             Angles{kEndCutOffArc, 296.830672380, 6.869897646}}) {
    EXPECT_NEAR(placed.angles[want.row][kStartAngle], want.start, 5e-9) << "start angle of row " << want.row;
    EXPECT_NEAR(placed.angles[want.row][kEndAngle], want.end, 5e-9) << "end angle of row " << want.row;
  }
}

TEST(PlacementTest, FullCircleAnglesBecomeZero) {
  // 2R = W along +x: the start cut-off arc and the upper arc start at 360
  // before the offset.
  ElementTable e{};
  ArcAngleTable a{};
  ASSERT_NO_FATAL_FAILURE(LocalTables(100, 20, 40, 7, e, a));
  // Makes sure the input really is 360; if the local table already held 0, the checks below would
  // prove nothing.
  ASSERT_EQ(a[kStartCutOffArc][kStartAngle], 360.0);
  ASSERT_EQ(a[kUpperArc][kStartAngle], 360.0);
  const Placement placed = PlaceElement({300, 0}, Point{0, 0}, 40, kPi, e, a);
  EXPECT_EQ(placed.angles[kStartCutOffArc][kStartAngle], 0.0);
  EXPECT_EQ(placed.angles[kUpperArc][kStartAngle], 0.0);
}

TEST(PlacementTest, DirectionThatRoundsToFullCircleIsZero) {
  // A base line a hair below +x: 360 - 5.7e-17 degrees rounds to 360.
  ArcAngleTable a{};
  // Were the direction left at 360, the sum would be 720, and taking off one full circle would
  // still leave 360.
  a[kUpperArc][kStartAngle] = 360.0;
  const Placement placed = PlaceElement({1, -1e-18}, Point{0, 0}, 30, kPi, {}, a);
  EXPECT_EQ(placed.directionAngle, 0.0);
  EXPECT_LT(placed.angles[kUpperArc][kStartAngle], 360.0);
}

}  // namespace
}  // namespace quevra
