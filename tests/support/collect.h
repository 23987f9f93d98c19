#pragma once
// Collects what a run emits, group by group, without a file.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "exchange/output_records.h"
#include "run/run_execute.h"
#include "wave/emission.h"

namespace quevra::test {

// Coordinates derived through trigonometry agree with the exact values to far
// better than this; a misplaced term is off by millimetres.
inline constexpr double kMm = 1e-9;
// Angles from atan of such coordinates: the same margin in degrees.
inline constexpr double kDeg = 1e-9;

class CollectingSink : public RecordSink {
public:
  std::vector<Record> records;
  std::vector<std::size_t> groupSizes;
  void AppendRecords(std::span<const Record> group) override {
    groupSizes.push_back(group.size());
    records.insert(records.end(), group.begin(), group.end());
  }
};

inline HostPoints Points(double x1, double y1, double x2, double y2) {
  return HostPoints{{x1, y1}, {x2, y2}};
}

inline WaveParams Params(double h, double r, double w, bool uniform = false) {
  return WaveParams{h, r, w, uniform};
}

// The wave a run would write, as records.
inline CollectingSink Emit(const WaveParams& params, const HostPoints& points) {
  const WavePlan plan = PlanWave(params, points);
  CollectingSink sink;
  if (plan.wave) EmitWave(*plan.wave, sink);
  return sink;
}

}  // namespace quevra::test

namespace quevra::test {

// Names parameterised cases after their `name` field.
struct CaseName {
  template <typename P>
  std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    return info.param.name;
  }
};

}  // namespace quevra::test
