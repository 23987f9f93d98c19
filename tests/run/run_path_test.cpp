#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "exchange/output_records.h"
#include "run/messages.h"
#include "run/run_execute.h"
#include "wave/emission.h"
#include "support/collect.h"
#include "support/temp_dir.h"

namespace quevra {
namespace {

const std::string kOld = "old output\r\n";

// The record texts of a planned wave, or of the single wave between two points.
std::vector<std::string> Texts(const Wave& wave) {
  test::CollectingSink sink;
  EmitWave(wave, sink);
  std::vector<std::string> texts;
  for (const Record& r : sink.records) texts.push_back(RecordText(r));
  return texts;
}
std::vector<std::string> SingleTexts(const WaveParams& params, Point a, Point b) {
  const WavePlan plan = PlanWave(params, {a, b});
  EXPECT_TRUE(plan.wave);
  return plan.wave ? Texts(*plan.wave) : std::vector<std::string>{};
}

TEST(PlanPathTest, EachSegmentIsTheSingleWaveOfItsTwoPoints) {
  const std::vector<std::vector<Point>> paths{
      {{0, 0}, {300, 0}, {300, 200}},
      {{12.5, -3.25}, {262.5, 170}, {-40, 90.75}, {12.5, -3.25}},
      {{0, 0}, {0, -600}, {0, 0}}};
  for (const bool uniform : {false, true})
    for (const auto& points : paths) {
      SCOPED_TRACE(points.size());
      const WaveParams params = test::Params(54, 10, 15, uniform);
      const PathPlan plan = PlanPath(params, points);
      ASSERT_EQ(plan.segment, 0u);
      ASSERT_EQ(plan.waves.size(), points.size() - 1);
      for (std::size_t i = 0; i < plan.waves.size(); ++i) {
        ASSERT_TRUE(plan.waves[i]);
        EXPECT_EQ(Texts(*plan.waves[i]), SingleTexts(params, points[i], points[i + 1])) << "segment " << i + 1;
      }
    }
}

TEST(PlanPathTest, ZeroLengthIsSkippedARefusalNamesItsSegment) {
  const WaveParams defaults = test::Params(100, 20, 30);
  struct Case {
    const char* name;
    std::vector<Point> points;
    WaveParams params;
    std::size_t segment;  // 0: planned
    Message refusal;
  };
  const Case cases[] = {
      {"a repeated point", {{0, 0}, {300, 0}, {300, 0}, {300, 200}}, defaults, 0, {}},
      {"too far at 2", {{0, 0}, {300, 0}, {1e200, 0}}, defaults, 2, Message::PointsTooFar},
      {"not finite at 3", {{0, 0}, {300, 0}, {300, 200}, {300, INFINITY}}, defaults, 3, Message::CannotDraw},
      {"radius at 1", {{0, 0}, {300, 0}}, test::Params(30, 20, 30), 1, Message::RadiusOverHalfHeight},
      // Some 6.4e6 records each: the bound holds for the sum.
      {"long together", {{0, 0}, {8e7, 0}, {0, 0}}, test::Params(100, 20, 25), 2, Message::WaveTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PathPlan plan = PlanPath(c.params, c.points);
    EXPECT_EQ(plan.segment, c.segment);
    if (c.segment != 0) {
      EXPECT_EQ(plan.refusal, c.refusal);
      EXPECT_TRUE(plan.waves.empty());
    } else {
      ASSERT_EQ(plan.waves.size(), 3u);
      EXPECT_TRUE(plan.waves[0] && !plan.waves[1] && plan.waves[2]);
    }
  }
  // Each of the long ones alone is within the bound.
  EXPECT_TRUE(PlanWave(test::Params(100, 20, 25), test::Points(0, 0, 8e7, 0)).wave);
}

TEST(RunPathTest, WritesTheSegmentsInOrderOrNothing) {
  const std::vector<Point> path{{0, 0}, {300, 0}, {300, 0}, {300, 200}};
  std::string expected;
  for (const HostPoints& segment : {test::Points(0, 0, 300, 0), test::Points(300, 0, 300, 200)}) {
    test::TempDir single;
    RunInput input{"100", "20", "30", 0};
    input.points = &segment;
    ASSERT_EQ(RunExecute(input, single.path()).exitStatus, kExitWritten);
    expected += single.Read("temp.txt");
  }
  test::TempDir dir;
  dir.Write("temp.txt", kOld);
  const PathOutcome written = RunPath({"100", "20", "30", 0}, path, dir.path());
  EXPECT_EQ(written.outcome.action, RunOutcome::Action::EndProcess);
  EXPECT_EQ(written.outcome.exitStatus, kExitWritten);
  EXPECT_EQ(written.skipped, std::vector<std::size_t>{2});
  EXPECT_EQ(dir.Read("temp.txt"), expected);

  // A refusal, of a field or of a segment, and a path of nothing but
  // repeated points: temp.txt as it was.
  struct Case {
    RunInput input;
    std::vector<Point> points;
    std::size_t segment;
    int status;
  };
  const Case cases[] = {{{"-1", "20", "30", 0}, path, 0, kExitMessage},
                        {{"30", "20", "30", 0}, path, 1, kExitMessage},
                        {{"100", "20", "30", 0}, {{0, 0}, {300, 0}, {1e200, 0}}, 2, kExitMessage},
                        {{"100", "20", "30", 0}, {{5, 5}, {5, 5}}, 0, kExitNothingWritten}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.segment);
    dir.Write("temp.txt", kOld);
    const PathOutcome out = RunPath(c.input, c.points, dir.path());
    EXPECT_EQ(out.segment, c.segment);
    EXPECT_EQ(out.outcome.action == RunOutcome::Action::ShowMessage ? kExitMessage : out.outcome.exitStatus,
              c.status);
    EXPECT_EQ(dir.Read("temp.txt"), kOld);
  }
}

}  // namespace
}  // namespace quevra
