#pragma once
// Whole waves as the exhaustive checks draw their numbers from: chunk 0 the
// defaults along +x, every other chunk a random wave that the run accepts;
// and the numbers their records hold.

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <span>
#include <variant>

#include "exchange/output_records.h"
#include "run/run_execute.h"
#include "wave/emission.h"

namespace quevra::test {

// A wave of about `pitches` pitches: random fields of 0 to 3 decimals, a
// random base point and direction; nothing when 100 draws found none the
// run accepts.
inline std::optional<Wave> RandomWave(int index, double pitches, std::mt19937_64& rng) {
  WaveParams params{100.0, 20.0, 30.0, false};
  HostPoints points{{0.0, 0.0}, {40.0 + 30.0 * pitches, 0.0}};
  for (int attempt = 0; index > 0; ++attempt) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double rounding = std::pow(10.0, std::floor(unit(rng) * 4.0));  // 0 to 3 decimals
    auto field = [&](double low, double high) {
      return std::round((low + unit(rng) * (high - low)) * rounding) / rounding;
    };
    params = {field(1.0, 500.0), field(0.5, 200.0), field(0.5, 300.0), (rng() & 1) != 0};
    const double angle = unit(rng) * 6.283185307179586;
    const double length = params.radius * 2.0 + params.width * pitches;
    points.base = {field(-1e5, 1e5), field(-1e5, 1e5)};
    points.direction = {points.base.x + length * std::cos(angle), points.base.y + length * std::sin(angle)};
    if (PlanWave(params, points).wave || attempt > 100) break;
  }
  return PlanWave(params, points).wave;
}

// The records' numbers one by one, in the order the records hold them.
template <typename Each>
class NumberSink final : public RecordSink {
public:
  explicit NumberSink(Each& each) : each_(each) {}
  void AppendRecords(std::span<const Record> records) override {
    for (const Record& r : records) {
      if (const auto* a = std::get_if<ArcRecord>(&r))
        for (double v : {a->centreX, a->centreY, a->radius, a->startAngle, a->endAngle}) each_(v);
      else if (const auto* l = std::get_if<LineRecord>(&r))
        for (double v : {l->x1, l->y1, l->x2, l->y2}) each_(v);
    }
  }

private:
  Each& each_;
};

// Emits `wave` and calls `each` with every number of its arcs and lines.
template <typename Each>
void ForEachNumber(const Wave& wave, Each each) {
  NumberSink<Each> sink(each);
  EmitWave(wave, sink);
}

}  // namespace quevra::test
