// The wave as a whole, over many generated inputs: a chain of arcs of radius R
// and lines, each line leaving one arc and reaching the next at their ends and
// tangent to both, every angle written in [0, 360).

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "support/collect.h"
#include "wave/emission.h"

namespace quevra {
namespace {

const double kPi = 4.0 * std::atan(1.0);

struct XY {
  double x, y;
};

XY At(const ArcRecord& a, double degrees) {
  const double t = degrees * kPi / 180.0;
  return {a.centreX + a.radius * std::cos(t), a.centreY + a.radius * std::sin(t)};
}

double Distance(XY p, XY q) { return std::hypot(p.x - q.x, p.y - q.y); }

// Where the line touches the arc: at one of its two ends, and perpendicular to
// the radius there. Returns the failure, or "" when it holds.
std::string CheckJoint(const ArcRecord& a, XY p, XY other, double tolerance) {
  const XY s = At(a, a.startAngle), e = At(a, a.endAngle);
  if (Distance(p, s) > tolerance && Distance(p, e) > tolerance)
    return "line end is at no end of the arc";
  const double lx = other.x - p.x, ly = other.y - p.y;
  const double len = std::hypot(lx, ly);
  if (len == 0.0) return "";
  const double cosine = ((p.x - a.centreX) * lx + (p.y - a.centreY) * ly) / (a.radius * len);
  if (std::fabs(cosine) > 1e-9) return "line is not tangent: cos = " + std::to_string(cosine);
  return "";
}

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
                if (!plan.message.empty()) continue;
                ++waves;
                const Wave& wave = plan.wave;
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
                const double tolerance = test::kMm * (1.0 + distance + 200.0);
                for (std::size_t i = 0; i < rec.size(); ++i) {
                  // arcs and lines alternate, starting with an arc
                  ASSERT_EQ(std::holds_alternative<ArcRecord>(rec[i]), i % 2 == 0) << where << " record " << i;
                  if (const auto* a = std::get_if<ArcRecord>(&rec[i])) {
                    ASSERT_EQ(a->radius, r) << where;
                    for (double angle : {a->startAngle, a->endAngle})
                      ASSERT_TRUE(angle >= 0.0 && angle < 360.0) << where << " record " << i << " angle " << angle;
                    continue;
                  }
                  const auto& l = std::get<LineRecord>(rec[i]);
                  ASSERT_LT(i + 1, rec.size()) << where << ": the wave ends with a line";
                  const auto& before = std::get<ArcRecord>(rec[i - 1]);
                  const auto& after = std::get<ArcRecord>(rec[i + 1]);
                  const XY p1{l.x1, l.y1}, p2{l.x2, l.y2};
                  EXPECT_EQ(CheckJoint(before, p1, p2, tolerance), "") << where << " record " << i;
                  EXPECT_EQ(CheckJoint(after, p2, p1, tolerance), "") << where << " record " << i;
                }
              }
  // the generator must reach every case it is meant to cover
  for (const char* k : {"overlapping", "2R=W", "separate", "N<0", "N=0", "N odd", "N even", "uniform"})
    EXPECT_GT(seen[k], 0) << k;
  EXPECT_GT(waves, 5000);
}

}  // namespace
}  // namespace quevra
