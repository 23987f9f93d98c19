#include "wave/arc_angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <utility>

#include "support/collect.h"
#include "wave/element_table.h"
#include "wave/pitch.h"

namespace quevra {
namespace {

const double kPi = 4.0 * std::atan(1.0);

struct Arc {
  double start, end;
};

struct AngleCase {
  const char* name;
  double h, r, w, distance;
  double count;  // the N it must give
  Arc startCutOff, upper, lower, closingUpper, endCutOff;
  double tangent;  // Left = Right tangent angle (0 when unset)
};

void PrintTo(const AngleCase& c, std::ostream* os) { *os << c.name; }

class ArcAnglesTest : public ::testing::TestWithParam<AngleCase> {};

TEST_P(ArcAnglesTest, TableForRegimeAndParity) {
  const AngleCase& c = GetParam();
  const WaveParams params = test::Params(c.h, c.r, c.w);
  const std::optional<Pitch> pitch = ComputePitch(test::Points(0, 0, c.distance, 0), params);
  ASSERT_TRUE(pitch);
  ASSERT_EQ(pitch->pitchCount, c.count);
  const std::optional<ElementTable> e = BuildElementTable(c.h, c.r, pitch->width, kPi);
  ASSERT_TRUE(e);
  const std::optional<ArcAngles> angles =
      ComputeArcAngles(*e, c.r, pitch->width, pitch->pitchCount, kPi);
  ASSERT_TRUE(angles);
  const ArcAngleTable& a = angles->table;
  const TangentAngles& t = angles->tangents;
  for (const auto& [row, want] :
       {std::pair{kStartCutOffArc, c.startCutOff}, std::pair{kUpperArc, c.upper},
        std::pair{kLowerArc, c.lower}, std::pair{kClosingUpperArc, c.closingUpper},
        std::pair{kEndCutOffArc, c.endCutOff}}) {
    EXPECT_NEAR(a[row][kStartAngle], want.start, 5e-9) << "start angle of row " << row;
    EXPECT_NEAR(a[row][kEndAngle], want.end, 5e-9) << "end angle of row " << row;
  }
  // Every cell finite, the undrawn ones too: the run refuses a wave whose
  // tables hold anything else. Separate turns must leave the start cut-off
  // row alone, its chord being imaginary there.
  for (const auto& row : a)
    for (double v : row) EXPECT_TRUE(std::isfinite(v));
  EXPECT_NEAR(t.left, c.tangent, 5e-9);
  EXPECT_NEAR(t.right, c.tangent, 5e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArcAnglesTest,
    ::testing::Values(
        AngleCase{"OverlappingOdd", 100, 20, 30, 300, 9,
                  {300, 10.039225266},
                  {349.960774734, 190.039225266},
                  {169.960774734, 10.039225266},
                  {120, 190.039225266},
                  {169.960774734, 240},
                  0},
        AngleCase{"OverlappingEven", 100, 20, 30, 280, 8,
                  {300, 10.039225266},
                  {349.960774734, 190.039225266},
                  {169.960774734, 10.039225266},
                  {349.960774734, 190.039225266},
                  {169.960774734, 240},
                  0},
        AngleCase{"TwiceRadiusEqualsWidth", 100, 20, 40, 300, 7,
                  {360, 0}, {360, 180}, {180, 0}, {180, 180}, {180, 180}, 0},
        AngleCase{"SeparateEven", 100, 20, 50, 300, 6,
                  {0, 0},
                  {8.998589975, 171.001410025},
                  {188.998589975, 351.001410025},
                  {8.998589975, 171.001410025},
                  {188.998589975, 540},
                  8.998589975},
        // odd N derives the closing start angle from the unwritten start
        // cut-off row: -180, like the end cut-off's 540 never drawn
        AngleCase{"SeparateOdd", 100, 20, 50, 290, 5,
                  {0, 0},
                  {8.998589975, 171.001410025},
                  {188.998589975, 351.001410025},
                  {-180, 171.001410025},
                  {188.998589975, 540},
                  8.998589975},
        // N = 0 counts as even
        AngleCase{"ZeroCountIsEven", 100, 20, 30, 40, 0,
                  {300, 10.039225266},
                  {349.960774734, 190.039225266},
                  {169.960774734, 10.039225266},
                  {349.960774734, 190.039225266},
                  {169.960774734, 240},
                  0}),
    test::CaseName());

TEST(ArcAnglesZeroDivisor, WidthEqualToRadiusAndZeroRadiusAreRefused) {
  const std::optional<ElementTable> e = BuildElementTable(100, 20, 20, kPi);
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)[kTurnMinus1][kCentre.x], 0.0);  // turn -1 centred on the start line
  EXPECT_FALSE(ComputeArcAngles(*e, 20, 20, 3, kPi));
  const std::optional<ElementTable> z = BuildElementTable(10, 0, 10, kPi);
  ASSERT_TRUE(z);
  EXPECT_FALSE(ComputeArcAngles(*z, 0, 10, 3, kPi));
}

TEST(ArcAnglesRounding, RootArgumentJustBelowZeroIsTakenAsZero) {
  // 2R = W with values whose R + W - 2W is not exactly -R: the root of
  // R^2 minus the square of turn -1's centre x may come out a hair below zero; it must not give NaN.
  for (double r = 0.1; r < 40.0; r += 0.37) {
    const double w = r + r;
    const std::optional<ElementTable> e = BuildElementTable(1000, r, w, kPi);
    if (!e) continue;
    const std::optional<ArcAngles> a = ComputeArcAngles(*e, r, w, 5, kPi);
    ASSERT_TRUE(a);
    EXPECT_FALSE(std::isnan(a->table[kStartCutOffArc][kStartAngle])) << "r = " << r;
    EXPECT_NEAR(a->table[kStartCutOffArc][kStartAngle], 360.0, 1e-5) << "r = " << r;
  }
}

}  // namespace
}  // namespace quevra
