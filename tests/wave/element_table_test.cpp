/*
 * Checks the centres and tangent points that BuildElementTable puts in its table. A parameterised
 * test compares them with coordinates worked out beforehand, in a tolerance. The plain tests take
 * up the edges of the rules: bit-exact points when 2R equals W, an empty result when neighbouring
 * turns touch or overlap, and the exact case reached only after PlanWave has adjusted the width.
 * Tests that read cells assert the optional result first.
 */
#include "wave/element_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <utility>

#include "support/collect.h"

namespace quevra {
namespace {

const double kPi = 4.0 * std::atan(1.0);

struct XY {
  double x, y;
};
struct TurnPoints {
  XY centre, left, right;  // left and right tangent point
};

struct ElementCase {
  const char* name;
  double h, r, w;
  // The centres follow from the sizes as (R - W, R - H), (R, -R) and (R + W, R - H): 100, 20, 30
  // gives (-10, -80), (20, -20) and (50, -80).
  TurnPoints turnMinus1, turn0, turn1;  // turn -1's left point is never drawn
};

// Every cell finite, those of no drawn point too: the run refuses a wave whose
// tables hold anything else.
bool AllFinite(const ElementTable& e) {
  for (const auto& row : e)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

void PrintTo(const ElementCase& c, std::ostream* os) { *os << c.name; }

class ElementTableTest : public ::testing::TestWithParam<ElementCase> {};

TEST_P(ElementTableTest, CentresAndTangentPoints) {
  const ElementCase& c = GetParam();
  const std::optional<ElementTable> built = BuildElementTable(c.h, c.r, c.w, kPi);
  ASSERT_TRUE(built);
  const ElementTable& e = *built;
  for (const auto& [turn, want] : {std::pair{kTurnMinus1, c.turnMinus1}, std::pair{kTurn0, c.turn0},
                                   std::pair{kTurn1, c.turn1}}) {
    for (const auto& [point, xy] : {std::pair{kCentre, want.centre},
                                    std::pair{kLeftTangent, want.left},
                                    std::pair{kRightTangent, want.right}}) {
      // The case tables leave this point as {}, which is no expectation; its cells are still
      // covered by AllFinite below.
      if (turn == kTurnMinus1 && point.x == kLeftTangent.x) continue;
      EXPECT_NEAR(e[turn][point.x], xy.x, 5e-7) << "turn row " << turn << ", x column " << point.x;
      EXPECT_NEAR(e[turn][point.y], xy.y, 5e-7) << "turn row " << turn << ", y column " << point.y;
    }
  }
  EXPECT_TRUE(AllFinite(e));
  // every tangent point lies on its circle
  for (ElementRow turn : {kTurn0, kTurn1})
    for (const PointColumns& point : {kLeftTangent, kRightTangent})
      EXPECT_NEAR(std::hypot(e[turn][point.x] - e[turn][kCentre.x],
                             e[turn][point.y] - e[turn][kCentre.y]),
                  c.r, test::kMm);
}

// HeightTwiceRadius can be followed by hand: centres (20, -20) and (70, -20) are 50 apart, so the
// line crosses midway, 25 from each. The tangent point lies 20 * 20 / 25 = 16 along and sqrt(400 -
// 256) = 12 across, giving (36, -8) and (54, -32).
INSTANTIATE_TEST_SUITE_P(
    Table, ElementTableTest,
    ::testing::Values(
        ElementCase{"Overlapping", 100, 20, 30,
                    {{-10, -80}, {}, {9.693773, -76.513553}},
                    {{20, -20}, {0.306227, -23.486447}, {39.693773, -23.486447}},
                    {{50, -80}, {30.306227, -76.513553}, {69.693773, -76.513553}}},
        ElementCase{"TwiceRadiusEqualsWidth", 100, 15, 30,
                    {{-15, -85}, {}, {0, -85}},
                    {{15, -15}, {0, -15}, {30, -15}},
                    {{45, -85}, {30, -85}, {60, -85}}},
        ElementCase{"Separate", 100, 10, 30,
                    {{-20, -90}, {}, {-10.074933, -91.221900}},
                    {{10, -10}, {0.074933, -8.778100}, {19.925067, -8.778100}},
                    {{40, -90}, {30.074933, -91.221900}, {49.925067, -91.221900}}},
        ElementCase{"HeightTwiceRadius", 40, 20, 50,
                    {{-30, -20}, {}, {-14, -32}},
                    {{20, -20}, {4, -8}, {36, -8}},
                    {{70, -20}, {54, -32}, {86, -32}}}),
    test::CaseName());

TEST(ElementTableTest, SpecialCaseIsExact) {
  const std::optional<ElementTable> exact = BuildElementTable(100, 15, 30, kPi);
  ASSERT_TRUE(exact);
  const ElementTable& e = *exact;
  // Equality, not a tolerance: with 2R = W the lines are vertical and these x values must be exact
  // multiples of W.
  EXPECT_EQ(e[kTurn0][kLeftTangent.x], 0.0);
  EXPECT_EQ(e[kTurn0][kRightTangent.x], 30.0);
  EXPECT_EQ(e[kTurnMinus1][kRightTangent.x], 0.0);
  EXPECT_EQ(e[kTurn1][kRightTangent.x], 60.0);
  // a width a few bits off 2R takes the general formulas, with the same points
  const std::optional<ElementTable> general =
      BuildElementTable(100, 15, std::nextafter(30.0, 31.0), kPi);
  ASSERT_TRUE(general);
  const ElementTable& g = *general;
  for (ElementRow turn : {kTurnMinus1, kTurn0, kTurn1})
    for (const PointColumns& point : {kCentre, kLeftTangent, kRightTangent}) {
      EXPECT_NEAR(g[turn][point.x], e[turn][point.x], 1e-6);
      EXPECT_NEAR(g[turn][point.y], e[turn][point.y], 1e-6);
    }
}

TEST(ElementTableTest, TurnsThatTouchOrOverlapAreRejected) {
  struct Case {
    double h, r, w;
    bool ok;
  };
  // The h in the remarks is half the distance between neighbouring centres, hypot(W, H - 2R) / 2,
  // not the member of Case. H = 2R puts the centres level, so h = W / 2: 20.00005 in the third
  // row, just over R.
  for (const Case& c : {Case{40, 20, 40, false},      // h = 20 = R: equality fails
                        Case{40, 20, 30, false},      // h = 15 < R
                        Case{40, 20, 40.0001, true},  // just apart
                        Case{100, 20, 30, true}}) {
    EXPECT_EQ(BuildElementTable(c.h, c.r, c.w, kPi).has_value(), c.ok) << c.h << " " << c.r << " " << c.w;
  }
}

TEST(ElementTableTest, SpecialCaseIsDecidedOnTheFinalWidth) {
  // Uniform spacing turns the typed 29 into exactly 30 = 2R: the exact points.
  const WavePlan plan =
      PlanWave(test::Params(100, 15, 29, true), test::Points(0, 0, 120, 0));
  ASSERT_TRUE(plan.wave) << TextOf(plan.refusal);
  // Three widths of 30 plus 2R = 30 fill the distance 120. The equalities below hold only if the
  // width is exactly 2R.
  ASSERT_EQ(plan.wave->width, 30.0);
  const ElementTable& e = plan.wave->element;
  EXPECT_EQ(e[kTurn0][kLeftTangent.x], 0.0);
  EXPECT_EQ(e[kTurn0][kRightTangent.x], 30.0);
  EXPECT_EQ(e[kTurn1][kRightTangent.x], 60.0);
}

}  // namespace
}  // namespace quevra
