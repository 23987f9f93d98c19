// The wave as a whole, over many generated inputs: a chain of arcs of radius R
// and lines, each line leaving one arc and reaching the next at their ends and
// tangent to both, each arc entered at one end and left at the other, whole
// turns bulging towards their edge lines, no arc past the start or end line,
// every angle written in [0, 360). Then the checker itself, on the faults it
// is there to catch.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "support/collect.h"
#include "support/wave_check.h"
#include "wave/emission.h"

namespace quevra {
namespace {

struct XY {
  double x, y;
};

TEST(WaveInvariants, HoldForGeneratedInputs) {
  const XY directions[] = {{1, 0},  {0, 1},     {-1, 0},     {0, -1},
                           {0.6, 0.8}, {-0.8, 0.6}, {-0.28, -0.96}, {0.96, -0.28}};
  const XY bases[] = {{0, 0}, {123.4, -56.7}};
  std::map<std::string, int> seen;
  int waves = 0;
  for (double h : {100.0, 54.0, 60.0, 40.0})
    for (double r : {20.0, 15.0, 10.0, 5.0})
      for (double w : {30.0, 15.0, 40.0, 50.0, 21.0, 20.5, 10.0})
        for (double distance : {1.0, 10.0, 25.0, 40.0, 58.0, 70.0, 92.0, 115.0, 200.0, 281.0, 290.0, 1234.5})
          for (const XY& d : directions)
            for (const XY& b : bases)
              for (bool uniform : {false, true}) {
                const HostPoints points{{b.x, b.y}, {b.x + d.x * distance, b.y + d.y * distance}};
                const WavePlan plan = PlanWave(test::Params(h, r, w, uniform), points);
                if (!plan.wave) continue;
                ++waves;
                const Wave& wave = *plan.wave;
                const double N = wave.pitchCount;
                seen[r + r > wave.width ? "overlapping" : r + r == wave.width ? "2R=W" : "separate"]++;
                seen[N < 0 ? "N<0" : N == 0 ? "N=0" : IsOdd(N) ? "N odd" : "N even"]++;
                if (uniform) seen["uniform"]++;

                test::CollectingSink sink;
                EmitWave(wave, sink);
                const auto& rec = sink.records;
                const std::string where = "H " + std::to_string(h) + " R " + std::to_string(r) +
                                          " W " + std::to_string(w) + " L " + std::to_string(distance) +
                                          " dir (" + std::to_string(d.x) + "," + std::to_string(d.y) +
                                          ")" + (uniform ? " uniform" : "");
                ASSERT_EQ(double(rec.size()), RecordCount(N, r, wave.width)) << where;
                // Tangency to a fixed 1e-9 in the cosine: stricter than the
                // general bound, which allows for far-off and tiny waves.
                if (!rec.empty()) {
                  const test::BaseLine line{points.base.x, points.base.y, points.direction.x,
                                            points.direction.y};
                  EXPECT_EQ(test::CheckWaveRecords(rec, r, {.baseLine = line, .cosineBound = 1e-9}), "")
                      << where;
                }
              }
  // the generator must reach every case it is meant to cover
  for (const char* k : {"overlapping", "2R=W", "separate", "N<0", "N=0", "N odd", "N even", "uniform"})
    EXPECT_GT(seen[k], 0) << k;
  EXPECT_GT(waves, 5000);
}

// Each fault made once in a good wave: the checker must name it.
struct ReversedArcCase {
  const char* name;
  double h, r, w, x2;  // the wave from (0, 0) to (x2, 0)
  std::size_t record;  // the arc whose start and end angle are swapped
  std::string fault;
};

void PrintTo(const ReversedArcCase& c, std::ostream* os) { *os << c.name; }

class WaveCheckerTest : public ::testing::TestWithParam<ReversedArcCase> {};

TEST_P(WaveCheckerTest, CatchesAReversedArc) {
  const ReversedArcCase& c = GetParam();
  test::CollectingSink s = test::Emit(test::Params(c.h, c.r, c.w), test::Points(0, 0, c.x2, 0));
  const test::WaveCheckOptions options{.baseLine = test::BaseLine{0, 0, c.x2, 0}};
  ASSERT_EQ(test::CheckWaveRecords(s.records, c.r, options), "");
  ASSERT_LT(c.record, s.records.size());
  ArcRecord& arc = std::get<ArcRecord>(s.records[c.record]);
  // The same two ends, the other side of the circle: only the sides show it.
  std::swap(arc.startAngle, arc.endAngle);
  EXPECT_EQ(test::CheckWaveRecords(s.records, c.r, options), c.fault);
  EXPECT_EQ(test::CheckWaveRecords(s.records, c.r), "") << "the ends alone cannot tell";
}

INSTANTIATE_TEST_SUITE_P(
    Table, WaveCheckerTest,
    ::testing::Values(
        ReversedArcCase{"UpperTurn", 100, 20, 30, 300, 6,
                        "arc turns away from the base line at record 6"},
        ReversedArcCase{"LowerTurn", 100, 20, 30, 300, 8,
                        "arc turns away from the far line at record 8"},
        ReversedArcCase{"CutOffTurnAtTheStart", 100, 20, 30, 300, 0,
                        "arc reaches past the start line at record 0"},
        // N odd: the closing turn is the upper turn N + 1, cut off
        ReversedArcCase{"CutOffUpperTurnAtTheEnd", 100, 20, 30, 300, 22,
                        "arc reaches past the end line at record 22"},
        // N even: the closing upper turn is whole, the lower turn N + 1 cut off
        ReversedArcCase{"ClosingUpperTurn", 100, 20, 30, 280, 18,
                        "arc turns away from the base line at record 18"},
        ReversedArcCase{"CutOffLowerTurnAtTheEnd", 100, 20, 30, 280, 20,
                        "arc reaches past the end line at record 20"},
        // separate turns: the first and last arcs run on to the start and end line
        ReversedArcCase{"FirstSeparateTurn", 100, 10, 30, 290, 0,
                        "arc turns away from the base line at record 0"},
        ReversedArcCase{"LastSeparateTurn", 100, 10, 30, 290, 18,
                        "arc turns away from the far line at record 18"}),
    test::CaseName());

TEST(WaveCheckerTest, CatchesALineThatLeavesWhereTheOneBeforeArrived) {
  // Two arcs along y = 1; the middle one is entered at its start and left at
  // it again, back along the same tangent: every joint meets an end, tangent.
  const double R = 1.0;
  const std::vector<Record> records = {
      ArcRecord{0, 0, R, 0, 90},    LineRecord{0, 1, -5, 1}, ArcRecord{-5, 0, R, 90, 180},
      LineRecord{-5, 1, 0, 1},      ArcRecord{0, 0, R, 0, 90}};
  EXPECT_EQ(test::CheckWaveRecords(records, R),
            "arc is entered and left at the same end at record 2");
}

}  // namespace
}  // namespace quevra
