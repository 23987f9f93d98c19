#include "wave/element_table.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/collect.h"

namespace quevra {
namespace {

const double kPi = 4.0 * std::atan(1.0);

struct ElementCase {
  const char* name;
  double h, r, w;
  // rows 0..2: centre x, y, left x, y, right x, y (row 0's left point is never set)
  double rows[3][6];
};

class ElementTableTest : public ::testing::TestWithParam<ElementCase> {};

TEST_P(ElementTableTest, CentresAndTangentPoints) {
  const ElementCase& c = GetParam();
  ElementTable e{};
  ASSERT_TRUE(BuildElementTable(c.h, c.r, c.w, kPi, e));
  for (int row = 0; row < 3; ++row)
    for (int col = 1; col <= 6; ++col)
      EXPECT_NEAR(e[row][col], c.rows[row][col - 1], 5e-7) << "E(" << row << "," << col << ")";
  // cells no step writes stay 0
  EXPECT_EQ(e[0][3], 0.0);
  EXPECT_EQ(e[0][4], 0.0);
  for (int row = 0; row < 5; ++row) EXPECT_EQ(e[row][0], 0.0);
  for (int row = 3; row < 5; ++row)
    for (int col = 0; col < 7; ++col) EXPECT_EQ(e[row][col], 0.0);
  // every tangent point lies on its circle
  for (int row = 1; row < 3; ++row)
    for (int col : {3, 5})
      EXPECT_NEAR(std::hypot(e[row][col] - e[row][1], e[row][col + 1] - e[row][2]), c.r, test::kMm);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ElementTableTest,
    ::testing::Values(
        ElementCase{"Overlapping", 100, 20, 30,
                    {{-10, -80, 0, 0, 9.693773, -76.513553},
                     {20, -20, 0.306227, -23.486447, 39.693773, -23.486447},
                     {50, -80, 30.306227, -76.513553, 69.693773, -76.513553}}},
        ElementCase{"TwiceRadiusEqualsWidth", 100, 15, 30,
                    {{-15, -85, 0, 0, 0, -85}, {15, -15, 0, -15, 30, -15}, {45, -85, 30, -85, 60, -85}}},
        ElementCase{"Separate", 100, 10, 30,
                    {{-20, -90, 0, 0, -10.074933, -91.221900},
                     {10, -10, 0.074933, -8.778100, 19.925067, -8.778100},
                     {40, -90, 30.074933, -91.221900, 49.925067, -91.221900}}},
        ElementCase{"HeightTwiceRadius", 40, 20, 50,
                    {{-30, -20, 0, 0, -14, -32}, {20, -20, 4, -8, 36, -8}, {70, -20, 54, -32, 86, -32}}}),
    test::CaseName());

TEST(ElementTableTest, SpecialCaseIsExact) {
  ElementTable e{};
  ASSERT_TRUE(BuildElementTable(100, 15, 30, kPi, e));
  EXPECT_EQ(e[1][3], 0.0);
  EXPECT_EQ(e[1][5], 30.0);
  EXPECT_EQ(e[0][5], 0.0);
  EXPECT_EQ(e[2][5], 60.0);
  // a width a few bits off 2R takes the general formulas, with the same points
  ElementTable g{};
  ASSERT_TRUE(BuildElementTable(100, 15, std::nextafter(30.0, 31.0), kPi, g));
  for (int row = 0; row < 3; ++row)
    for (int col = 1; col <= 6; ++col) EXPECT_NEAR(g[row][col], e[row][col], 1e-6);
}

TEST(ElementTableTest, TurnsThatTouchOrOverlapAreRejected) {
  struct Case {
    double h, r, w;
    bool ok;
  };
  for (const Case& c : {Case{40, 20, 40, false},      // h = 20 = R: equality fails
                        Case{40, 20, 30, false},      // h = 15 < R
                        Case{40, 20, 40.0001, true},  // just apart
                        Case{100, 20, 30, true}}) {
    ElementTable e{};
    EXPECT_EQ(BuildElementTable(c.h, c.r, c.w, kPi, e), c.ok) << c.h << " " << c.r << " " << c.w;
  }
}

}  // namespace
}  // namespace quevra

namespace quevra {
namespace {

TEST(ElementTableTest, SpecialCaseIsDecidedOnTheFinalWidth) {
  // Uniform spacing turns the typed 29 into exactly 30 = 2R: the exact points.
  const WavePlan plan =
      PlanWave(test::Params(100, 15, 29, true), test::Points(0, 0, 120, 0));
  ASSERT_TRUE(plan.message.empty());
  ASSERT_EQ(plan.wave.width, 30.0);
  EXPECT_EQ(plan.wave.element[1][3], 0.0);
  EXPECT_EQ(plan.wave.element[1][5], 30.0);
  EXPECT_EQ(plan.wave.element[2][5], 60.0);
}

}  // namespace
}  // namespace quevra
