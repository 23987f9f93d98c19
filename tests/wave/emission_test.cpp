/*
 * Plans waves from h, r, w and two points, collects the records EmitWave hands to a sink, and
 * checks their order, kinds and numbers. The tables of expected records use waves along +x from
 * (0, 0), so upper turns touch y = 0, lower turns touch y = -100, and each number can be checked
 * with plain trigonometry. Further tests look at the size of the groups the sink receives, at
 * RecordCount against the real count, and at the bounds from EveryExtremePoint. Each wave gets its
 * own sink, so no records carry over.
 */
#include "wave/emission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "support/collect.h"
#include "support/random_wave.h"

namespace quevra {
namespace {

using test::Emit;
using test::Params;
using test::Points;

// An expected record: 'a' arc (cx cy r start end) or 'l' line (x1 y1 x2 y2).
struct Expected {
  // Only 'a' is tested for, so any other letter is taken as a line.
  char kind;
  std::vector<double> numbers;
};

// Gives the numbers in the order Expected lists them: five for an arc, four for a line. The
// lengths differ, so a mix-up of kinds also shows in the size.
std::vector<double> Numbers(const Record& r) {
  if (const auto* a = std::get_if<ArcRecord>(&r))
    return {a->centreX, a->centreY, a->radius, a->startAngle, a->endAngle};
  const auto& l = std::get<LineRecord>(r);
  return {l.x1, l.y1, l.x2, l.y2};
}

// The expected numbers are written to four decimals: each is compared within
// half a unit of its last digit.
void ExpectRecords(const std::vector<Record>& got, const std::vector<Expected>& want,
                   std::size_t from = 0) {
  // Only the slice starting at `from` is compared. Records after it pass unnoticed, which is why
  // callers check the total count themselves.
  ASSERT_GE(got.size(), from + want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Record& r = got[from + i];
    EXPECT_EQ(std::holds_alternative<ArcRecord>(r), want[i].kind == 'a') << "record " << from + i + 1;
    const std::vector<double> n = Numbers(r);
    // Must stop here: with an arc against a line, the loop below would index past the shorter
    // vector.
    ASSERT_EQ(n.size(), want[i].numbers.size()) << "record " << from + i + 1;
    for (std::size_t k = 0; k < n.size(); ++k)
      EXPECT_NEAR(n[k], want[i].numbers[k], 5e-5) << "record " << from + i + 1 << " number " << k + 1;
  }
}

TEST(EmitWaveTest, DefaultWaveIsTheTwentyThreeRecords) {
  const test::CollectingSink s = Emit(Params(100, 20, 30), Points(0, 0, 300, 0));
  ASSERT_EQ(s.records.size(), 23u);
  // The opening arc is cut where it meets the start line: -10 + 20 cos 300° = 0.
  std::vector<Expected> want = {{'a', {-10, -80, 20, 300, 10.0392}},
                                {'l', {9.6938, -76.5136, 0.3062, -23.4864}}};
  // Five passes of four records, each 2W = 60 further on. With the two opening records and the
  // closing arc that makes 2 + 5 * 4 + 1 = 23.
  for (int k = 0; k < 5; ++k) {
    const double x = 60.0 * k;
    // Angles run counter-clockwise, so this arc sweeps from 349.9608 through 90 to 190.0392. The
    // wave enters an upper arc at its end angle and leaves at its start angle; a lower arc is the
    // other way round.
    want.push_back({'a', {x + 20, -20, 20, 349.9608, 190.0392}});
    want.push_back({'l', {x + 39.6938, -23.4864, x + 30.3062, -76.5136}});
    want.push_back({'a', {x + 50, -80, 20, 169.9608, 10.0392}});
    want.push_back({'l', {x + 69.6938, -76.5136, x + 60.3062, -23.4864}});
  }
  // Nine pitches of 30 plus 2R = 40 make 310, not 300, and the closing arc is cut there: 320 + 20
  // cos 120° = 310.
  want.push_back({'a', {320, -20, 20, 120, 190.0392}});
  ExpectRecords(s.records, want);
}

// Here (280 - 40) / 30 = 8 pitches: two opening records and four passes fill records 0 to 17, so
// the closing three start at 18. The last arc ends on the end line: 290 + 20 cos 240° = 280.
TEST(EmitWaveTest, EvenCountClosesWithTheCutOffLowerTurn) {
  const test::CollectingSink s = Emit(Params(100, 20, 30), Points(0, 0, 280, 0));
  ASSERT_EQ(s.records.size(), 21u);
  ExpectRecords(s.records,
                {{'a', {260, -20, 20, 349.9608, 190.0392}},
                 {'l', {279.6938, -23.4864, 270.3062, -76.5136}},
                 {'a', {290, -80, 20, 169.9608, 240}}},
                18);
}

TEST(EmitWaveTest, SeparateTurnsRunOnToTheStartAndEndLines) {
  const test::CollectingSink s = Emit(Params(100, 10, 30), Points(0, 0, 290, 0));
  // no cut-off turn: from turn 0 on the start line to turn 9 on the end line
  ASSERT_EQ(s.records.size(), 19u);
  // The first arc ends at 180, the point (0, -10) on the start line, while the later upper turn
  // stops at its tangent point, 172.9815. The last arc likewise runs on to angle 0, at x = 280 +
  // 10 = 290.
  ExpectRecords(s.records, {{'a', {10, -10, 10, 7.0185, 180}},
                            {'l', {19.9251, -8.7781, 30.0749, -91.2219}},
                            {'a', {40, -90, 10, 187.0185, 352.9815}},
                            {'l', {49.9251, -91.2219, 60.0749, -8.7781}},
                            {'a', {70, -10, 10, 7.0185, 172.9815}}});
  ExpectRecords(s.records,
                {{'a', {250, -10, 10, 7.0185, 172.9815}},
                 {'l', {259.9251, -8.7781, 270.0749, -91.2219}},
                 {'a', {280, -90, 10, 187.0185, 0}}},
                16);
}

TEST(EmitWaveTest, TwiceRadiusEqualsWidthHasVerticalLinesAndHalfCircles) {
  const test::CollectingSink s = Emit(Params(100, 15, 30), Points(0, 0, 300, 0));
  // no cut-off turn: from turn 0 on the start line to turn 9 on the end line
  ASSERT_EQ(s.records.size(), 19u);
  ExpectRecords(s.records, {{'a', {15, -15, 15, 0, 180}}});
  ExpectRecords(s.records, {{'a', {285, -85, 15, 180, 0}}}, 18);
  // The four decimals above would hide a slight lean, so all arcs and lines are checked again to
  // 1e-12.
  for (const Record& r : s.records) {
    if (const auto* a = std::get_if<ArcRecord>(&r)) {
      const bool upper = a->centreY == -15.0;
      EXPECT_NEAR(a->startAngle, upper ? 0 : 180, 1e-12);
      EXPECT_NEAR(a->endAngle, upper ? 180 : 0, 1e-12);
    } else {
      const auto& l = std::get<LineRecord>(r);
      EXPECT_NEAR(l.x1, l.x2, 1e-12);
    }
  }
}

// The distance equals 2R, so (40 - 40) / 30 = 0 pitches and no pass: two opening records, then the
// closing three.
TEST(EmitWaveTest, ZeroCountWritesOnlyTheEvenClosingGroup) {
  const test::CollectingSink s = Emit(Params(100, 20, 30), Points(0, 0, 40, 0));
  ASSERT_EQ(s.records.size(), 5u);
  ExpectRecords(s.records, {{'a', {-10, -80, 20, 300, 10.0392}},
                            {'l', {9.6938, -76.5136, 0.3062, -23.4864}},
                            {'a', {20, -20, 20, 349.9608, 190.0392}},
                            {'l', {39.6938, -23.4864, 30.3062, -76.5136}},
                            {'a', {50, -80, 20, 169.9608, 240}}});
}

// The base line points at 183.814 degrees. The first arc ends at 180 in the local frame, and 180 +
// 183.814 = 363.814 has to come out as 3.814.
TEST(EmitWaveTest, EndAngleOfFirstUpperArcPastHalfTurn) {
  const test::CollectingSink s = Emit(Params(100, 10, 30), Points(0, 0, -300, -20));
  ASSERT_FALSE(s.records.empty());
  EXPECT_NEAR(std::get<ArcRecord>(s.records[0]).endAngle, 3.814074834, 5e-9);
}

TEST(EmitWaveTest, HandsTheWriterAtMostOnePassAtATime) {
  // The writer streams: what it holds at once does not grow with the wave.
  for (const auto& [params, x2] : {std::pair{Params(100, 20, 30), 30000.0},
                                   std::pair{Params(100, 10, 30), 29990.0},
                                   std::pair{Params(100, 15, 30), 30000.0}}) {
    const test::CollectingSink s = Emit(params, Points(0, 0, x2, 0));
    ASSERT_GT(s.records.size(), 1000u);
    // A full pass is four records: upper arc, line, lower arc, line.
    for (std::size_t group : s.groupSizes) EXPECT_LE(group, 4u) << "radius " << params.radius;
  }
}

struct CountCase {
  const char* name;
  double h, r, w, distance;
  double pitchCount;
  std::size_t records;
};

class RecordCountTest : public ::testing::TestWithParam<CountCase> {};

// The plan's pitchCount is checked first, since the expected number of records follows from it.
// The count is then compared with both the records really emitted and the value RecordCount
// computes.
TEST_P(RecordCountTest, EmittedCountMatchesFormula) {
  const CountCase& c = GetParam();
  const WavePlan plan = PlanWave(Params(c.h, c.r, c.w), Points(0, 0, c.distance, 0));
  ASSERT_TRUE(plan.wave) << TextOf(plan.refusal);
  ASSERT_EQ(plan.wave->pitchCount, c.pitchCount);
  test::CollectingSink s;
  EmitWave(*plan.wave, s);
  EXPECT_EQ(s.records.size(), c.records);
  EXPECT_EQ(RecordCount(plan.wave->pitchCount, c.r, plan.wave->width), double(c.records));
}

// Each pitchCount is the whole number nearest (distance - 2r) / w; MinusTwoOverlapping gives (1 -
// 40) / 20.5 = -1.90, so -2. The sums in the overlapping rows are opening records, passes of four
// if there are any, and a closing group of 1 (odd) or 3 (even).
INSTANTIATE_TEST_SUITE_P(
    Table, RecordCountTest,
    ::testing::Values(CountCase{"OneSeparate", 100, 10, 30, 50, 1, 3},
                      CountCase{"OneOverlapping", 100, 20, 30, 70, 1, 2 + 4 + 1},
                      CountCase{"TwoSeparate", 100, 10, 30, 80, 2, 4 + 1},
                      CountCase{"TwoOverlapping", 100, 20, 30, 100, 2, 2 + 4 + 3},
                      CountCase{"ZeroSeparate", 100, 10, 30, 20, 0, 1},
                      CountCase{"MinusOneOverlapping", 100, 20, 30, 10, -1, 2 + 1},
                      // nothing at all: the file is created and stays empty
                      CountCase{"MinusOneSeparate", 100, 10, 21, 1, -1, 0},
                      CountCase{"MinusTwoOverlapping", 100, 20, 20.5, 1, -2, 2 + 3}),
    test::CaseName());

// The run decides on the extreme points whether every coordinate is finite
// and reads back: each point EmitWave writes lies within their bounds, exactly,
// in every regime and along every direction.
TEST(EveryExtremePointTest, BoundsEveryPointTheWaveWrites) {
  std::mt19937_64 rng(23);
  std::vector<Wave> waves;
  for (const auto& [params, points] :
       {std::pair{Params(100, 20, 30), Points(0, 0, 300, 0)},       // odd N, cut-off turns
        std::pair{Params(100, 20, 30), Points(0, 0, 310, 0)},       // even N
        std::pair{Params(100, 10, 30), Points(5, 5, -300, 400)},    // separate turns
        std::pair{Params(100, 20, 40), Points(0, 0, 0, -300)},      // 2R = W
        std::pair{Params(100, 20, 30), Points(0, 0, 10, 0)}}) {     // no pass
    const WavePlan plan = PlanWave(params, points);
    ASSERT_TRUE(plan.wave) << TextOf(plan.refusal);
    waves.push_back(*plan.wave);
  }
  // The fixed seed makes a failure repeatable. The second argument cycles through 1 to 17, and
  // draws that yield no wave are skipped.
  for (int i = 1; i <= 200; ++i)
    if (const std::optional<Wave> w = test::RandomWave(i, 1.0 + i % 17, rng)) waves.push_back(*w);
  for (const Wave& wave : waves) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Starting from infinities of the opposite sign, the first point visited sets both bounds on
    // each axis.
    double low[2] = {kInf, kInf}, high[2] = {-kInf, -kInf};
    int visited = 0;
    EXPECT_TRUE(EveryExtremePoint(wave, [&](Point p) {
      ++visited;
      low[0] = std::min(low[0], p.x), high[0] = std::max(high[0], p.x);
      low[1] = std::min(low[1], p.y), high[1] = std::max(high[1], p.y);
      return true;
    }));
    EXPECT_EQ(visited, 18);
    visited = 0;
    // The callback answers false on its first call, so a walk that went on regardless would leave
    // `visited` above 1.
    EXPECT_FALSE(EveryExtremePoint(wave, [&](Point) { return ++visited > 1; }));
    EXPECT_EQ(visited, 1) << "it stops at the first point that does not hold";
    test::CollectingSink s;
    EmitWave(wave, s);
    for (const Record& r : s.records) {
      std::vector<std::pair<double, double>> written;
      // For an arc only the centre is a written point; its ends appear in the file as angles,
      // which these bounds don't cover.
      if (const auto* a = std::get_if<ArcRecord>(&r)) written = {{a->centreX, a->centreY}};
      else if (const auto* l = std::get_if<LineRecord>(&r)) written = {{l->x1, l->y1}, {l->x2, l->y2}};
      for (const auto& [x, y] : written) {
        int axis = 0;
        for (const double v : {x, y}) {
          EXPECT_GE(v, low[axis]) << "record " << RecordText(r);
          EXPECT_LE(v, high[axis]) << "record " << RecordText(r);
          ++axis;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quevra
