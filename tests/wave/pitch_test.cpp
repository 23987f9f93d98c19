/*
 * Runs ComputePitch over a table of radii, widths, distances and modes, and compares the pitch
 * count and final width, or the refusal, with each row. The expected numbers follow from q =
 * (distance - 2 * radius) / width, the q noted beside some rows. Each row is a test of its own
 * with no shared state, so rows can be added or reordered freely.
 */
#include "wave/pitch.h"

#include <gtest/gtest.h>

#include "support/collect.h"

namespace quevra {
namespace {

using test::Params;
using test::Points;

struct PitchCase {
  const char* name;
  double radius, width, distance;
  bool uniform;
  bool ok;
  double count, finalWidth;
};

class PitchTest : public ::testing::TestWithParam<PitchCase> {};

TEST_P(PitchTest, CountAndFinalWidth) {
  const PitchCase& c = GetParam();
  const std::optional<Pitch> p =
      ComputePitch(Points(0, 0, c.distance, 0), Params(100, c.radius, c.width, c.uniform));
  // A mismatch ends the test here, so p is never dereferenced while empty. For a refused row,
  // count and finalWidth are not read.
  ASSERT_EQ(p.has_value(), c.ok);
  if (!c.ok) return;
  EXPECT_EQ(p->pitchCount, c.count);
  EXPECT_NEAR(p->width, c.finalWidth, 1e-12);
}

// UniformOneLessWhenBelowRadius, traced: q = (92 - 40) / 20 = 2.6 goes to 3, but 52 / 3 = 17.3 is
// below the radius 20, so 2 pitches of 52 / 2 = 26 are expected.
INSTANTIATE_TEST_SUITE_P(
    Table, PitchTest,
    ::testing::Values(
        PitchCase{"PlainRoundsUpPast0_1", 20, 30, 200, false, true, 6, 30},
        PitchCase{"UniformNearest", 20, 30, 200, true, true, 5, 32},
        PitchCase{"UniformOneLessWhenBelowRadius", 20, 20, 92, true, true, 2, 26},
        PitchCase{"PlainKeepsWidth", 20, 20, 92, false, true, 3, 20},
        PitchCase{"UniformExactRadiusStays", 20, 20, 100, true, true, 3, 20},
        PitchCase{"UniformHalfGoesUp", 20, 30, 115, true, true, 3, 25},
        PitchCase{"PlainShortDistance", 20, 30, 50, false, true, 1, 30},
        PitchCase{"PlainDropsFractionBelow0_1", 20, 30, 131.5, false, true, 3, 30},  // q = 3.05
        PitchCase{"PlainNegative", 20, 20, 1, false, true, -2, 20},
        PitchCase{"UniformNegativeOneKeepsPositivePitch", 20, 30, 10, true, true, -1, 30},
        PitchCase{"DefaultWave", 20, 30, 300, false, true, 9, 30},
        // zero divisors
        PitchCase{"ZeroWidth", 0, 0, 10, false, false, 0, 0},
        PitchCase{"UniformZeroCountAtFirstStep", 20, 30, 45, true, false, 0, 0},   // q = 1/6
        PitchCase{"UniformZeroCountAfterLowering", 20, 30, 58, true, false, 0, 0},  // q = 0.6
        PitchCase{"UniformZeroCountAtTwiceRadius", 20, 30, 40, true, false, 0, 0},  // 0 / 0
        PitchCase{"UniformNegativeHalfGoesUpToZero", 10, 30, 5, true, false, 0, 0},  // q = -1/2
        // a negative count that leaves a pitch below the radius cannot start on the start line
        PitchCase{"UniformPitchBelowRadius", 20, 20, 25, true, false, 0, 0}),
    test::CaseName());

}  // namespace
}  // namespace quevra
