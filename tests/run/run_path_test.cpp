/*
 * Checks paths of several points, first as a plan and then as written output. PlanPath must skip
 * segments of zero length and name the segment it refuses. RunPath must write what separate
 * RunExecute calls for the same segments write, joined in order, so those calls supply the
 * expected text. A refusal anywhere has to leave the old temp.txt whole, even when earlier
 * segments could have been drawn.
 */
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

TEST(PlanPathTest, ZeroLengthIsSkippedARefusalNamesItsSegment) {
  const WaveParams defaults = test::Params(100, 20, 30);
  struct Case {
    const char* name;
    std::vector<Point> points;
    WaveParams params;
    // Segments count from 1, which leaves 0 free to mean that none was refused. The refusal is
    // compared only when this is not 0.
    std::size_t segment;  // 0: planned
    Message refusal;
  };
  // 1e200 is finite but its square is not, hence PointsTooFar. In the last row 8e7 / 25 is 3.2e6
  // pitches at two records each; two such segments make about 12.8e6, over the limit, and the
  // second one is named because the sum breaks there.
  const Case cases[] = {
      {"an L", {{0, 0}, {300, 0}, {300, 200}}, defaults, 0, {}},
      {"a repeated point", {{0, 0}, {300, 0}, {300, 0}, {300, 200}}, defaults, 0, {}},
      {"only a repeated point", {{5, 5}, {5, 5}}, defaults, 0, {}},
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
    }
  }
  // Each of the long ones alone is within the bound.
  EXPECT_TRUE(PlanWave(test::Params(100, 20, 25), test::Points(0, 0, 8e7, 0)).wave);
  // Coordinates are compared by value, so -0.0 equals 0.0. A length taken from squares would fail
  // the next check, since 1e-300 squared underflows to 0.
  EXPECT_TRUE(ZeroLength(test::Points(5, -0.0, 5, 0.0)));
  EXPECT_FALSE(ZeroLength(test::Points(5, 0, 5, 1e-300)));
}

TEST(RunPathTest, WritesTheSegmentsInOrderOrNothing) {
  // The repeated (300, 0) must add nothing to the output, so the expected text is built from two
  // segments only.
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
  EXPECT_EQ(dir.Read("temp.txt"), expected);
  // In the uniform mode too (each segment's own pitch), and as a DXF file.
  for (const bool dxf : {false, true}) {
    SCOPED_TRACE(dxf ? "dxf" : "temp.txt");
    std::string uniform;
    for (const HostPoints& segment : {test::Points(0, 0, 300, 0), test::Points(300, 0, 300, 200)}) {
      test::TempDir single;
      const os::NativePath file = (single.path() / "w.dxf").native();
      RunInput input{"54", "10", "15", 1};
      input.points = &segment;
      input.dxfFile = dxf ? &file : nullptr;
      ASSERT_EQ(RunExecute(input, single.path()).exitStatus, kExitWritten);
      const std::string bytes = single.Read(dxf ? "w.dxf" : "temp.txt");
      // A DXF file's entities: between the section's start and its end.
      const std::size_t from = dxf ? bytes.find("ENTITIES\r\n") + 10 : 0;
      uniform += bytes.substr(from, dxf ? bytes.rfind("  0\r\nENDSEC") - from : std::string::npos);
    }
    const os::NativePath file = (dir.path() / "p.dxf").native();
    RunInput input{"54", "10", "15", 1};
    input.dxfFile = dxf ? &file : nullptr;
    ASSERT_EQ(RunPath(input, path, dir.path()).outcome.exitStatus, kExitWritten);
    const std::string bytes = dir.Read(dxf ? "p.dxf" : "temp.txt");
    const std::size_t from = dxf ? bytes.find("ENTITIES\r\n") + 10 : 0;
    EXPECT_EQ(bytes.substr(from, dxf ? bytes.rfind("  0\r\nENDSEC") - from : std::string::npos), uniform);
  }

  // A refusal, of a field or of a segment, and a path of nothing but
  // repeated points: temp.txt as it was.
  struct Case {
    RunInput input;
    std::vector<Point> points;
    std::size_t segment;
    int status;
  };
  // A negative height is refused before any segment is looked at, so it reports 0. Radius 20 over
  // half of height 30 fails at segment 1. The third path fails at segment 2 although its first
  // could be drawn.
  const Case cases[] = {{{"-1", "20", "30", 0}, path, 0, kExitMessage},
                        {{"30", "20", "30", 0}, path, 1, kExitMessage},
                        {{"100", "20", "30", 0}, {{0, 0}, {300, 0}, {1e200, 0}}, 2, kExitMessage},
                        {{"100", "20", "30", 0}, {{5, 5}, {5, 5}}, 0, kExitNothingWritten}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.segment);
    dir.Write("temp.txt", kOld);
    const PathOutcome out = RunPath(c.input, c.points, dir.path());
    EXPECT_EQ(out.segment, c.segment);
    // A message has no exit status to compare here, so it is mapped to kExitMessage and one column
    // serves both kinds of end.
    EXPECT_EQ(out.outcome.action == RunOutcome::Action::ShowMessage ? kExitMessage : out.outcome.exitStatus,
              c.status);
    EXPECT_EQ(dir.Read("temp.txt"), kOld);
  }
}

}  // namespace
}  // namespace quevra
