#include "wave/arc_angles.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/collect.h"
#include "wave/element_table.h"
#include "wave/pitch.h"

namespace quevra {
namespace {

const double kPi = 4.0 * std::atan(1.0);

struct AngleCase {
  const char* name;
  double h, r, w, distance;
  double count;             // the N it must give
  double rows[5][2];        // A(r,1), A(r,2)
  double tangent;           // Left = Right tangent angle (0 when unset)
};

class ArcAnglesTest : public ::testing::TestWithParam<AngleCase> {};

TEST_P(ArcAnglesTest, TableForRegimeAndParity) {
  const AngleCase& c = GetParam();
  const WaveParams params = test::Params(c.h, c.r, c.w);
  const Pitch pitch = ComputePitch(test::Points(0, 0, c.distance, 0), params);
  ASSERT_TRUE(pitch.ok);
  ASSERT_EQ(pitch.pitchCount, c.count);
  ElementTable e{};
  ASSERT_TRUE(BuildElementTable(c.h, c.r, pitch.width, kPi, e));
  ArcAngleTable a{};
  TangentAngles t;
  ASSERT_TRUE(ComputeArcAngles(e, c.r, pitch.width, pitch.pitchCount, kPi, a, t));
  for (int row = 0; row < 5; ++row) {
    EXPECT_NEAR(a[row][1], c.rows[row][0], 5e-9) << "A(" << row << ",1)";
    EXPECT_NEAR(a[row][2], c.rows[row][1], 5e-9) << "A(" << row << ",2)";
    EXPECT_EQ(a[row][0], 0.0);
  }
  EXPECT_NEAR(t.left, c.tangent, 5e-9);
  EXPECT_NEAR(t.right, c.tangent, 5e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArcAnglesTest,
    ::testing::Values(
        AngleCase{"OverlappingOdd", 100, 20, 30, 300, 9,
                  {{300, 10.039225266},
                   {349.960774734, 190.039225266},
                   {169.960774734, 10.039225266},
                   {120, 190.039225266},
                   {169.960774734, 240}},
                  0},
        AngleCase{"OverlappingEven", 100, 20, 30, 280, 8,
                  {{300, 10.039225266},
                   {349.960774734, 190.039225266},
                   {169.960774734, 10.039225266},
                   {349.960774734, 190.039225266},
                   {169.960774734, 240}},
                  0},
        AngleCase{"TwiceRadiusEqualsWidth", 100, 20, 40, 300, 7,
                  {{360, 0}, {360, 180}, {180, 0}, {180, 180}, {180, 180}}, 0},
        AngleCase{"SeparateEven", 100, 20, 50, 300, 6,
                  {{0, 0},
                   {8.998589975, 171.001410025},
                   {188.998589975, 351.001410025},
                   {8.998589975, 171.001410025},
                   {188.998589975, 540}},
                  8.998589975},
        // odd N reads the unwritten row 0: -180 and 540, never written out
        AngleCase{"SeparateOdd", 100, 20, 50, 290, 5,
                  {{0, 0},
                   {8.998589975, 171.001410025},
                   {188.998589975, 351.001410025},
                   {-180, 171.001410025},
                   {188.998589975, 540}},
                  8.998589975},
        // N = 0 counts as even
        AngleCase{"ZeroCountIsEven", 100, 20, 30, 40, 0,
                  {{300, 10.039225266},
                   {349.960774734, 190.039225266},
                   {169.960774734, 10.039225266},
                   {349.960774734, 190.039225266},
                   {169.960774734, 240}},
                  0}),
    test::CaseName());

TEST(ArcAnglesZeroDivisor, WidthEqualToRadiusAndZeroRadiusAreRefused) {
  ArcAngleTable a{};
  TangentAngles t;
  ElementTable e{};
  ASSERT_TRUE(BuildElementTable(100, 20, 20, kPi, e));
  EXPECT_EQ(e[0][1], 0.0);  // turn -1 centred on the start line
  EXPECT_FALSE(ComputeArcAngles(e, 20, 20, 3, kPi, a, t));
  ElementTable z{};
  ASSERT_TRUE(BuildElementTable(10, 0, 10, kPi, z));
  EXPECT_FALSE(ComputeArcAngles(z, 0, 10, 3, kPi, a, t));
}

TEST(ArcAnglesRounding, RootArgumentJustBelowZeroIsTakenAsZero) {
  // 2R = W with values whose R + W - 2W is not exactly -R: the root of
  // R^2 - E(0,1)^2 may come out a hair below zero; it must not give NaN.
  for (double r = 0.1; r < 40.0; r += 0.37) {
    const double w = r + r;
    ElementTable e{};
    if (!BuildElementTable(1000, r, w, kPi, e)) continue;
    ArcAngleTable a{};
    TangentAngles t;
    ASSERT_TRUE(ComputeArcAngles(e, r, w, 5, kPi, a, t));
    EXPECT_FALSE(std::isnan(a[0][1])) << "r = " << r;
    EXPECT_NEAR(a[0][1], 360.0, 1e-5) << "r = " << r;
  }
}

}  // namespace
}  // namespace quevra
