// The wave as a whole, over many generated inputs: a chain of arcs of radius R
// and lines, each line leaving one arc and reaching the next at their ends and
// tangent to both, every angle written in [0, 360).

#include <gtest/gtest.h>

#include <map>
#include <string>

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
                // Tangency to a fixed 1e-9 in the cosine: stricter than the
                // general bound, which allows for far-off and tiny waves.
                if (!rec.empty()) {
                  EXPECT_EQ(test::CheckWaveRecords(rec, r, 1e-9), "") << where;
                }
              }
  // the generator must reach every case it is meant to cover
  for (const char* k : {"overlapping", "2R=W", "separate", "N<0", "N=0", "N odd", "N even", "uniform"})
    EXPECT_GT(seen[k], 0) << k;
  EXPECT_GT(waves, 5000);
}

}  // namespace
}  // namespace quevra
