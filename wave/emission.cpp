#include "wave/emission.h"

#include <cmath>

namespace quevra {
namespace {

// What the wave is made of, from N, R and the final W alone: EmitWave writes
// by these facts and RecordCount counts by them.
struct WaveLayout {
  bool cutOffTurns;  // turn -1 opens the wave, and the end line cuts its last turn
  bool odd;          // N odd
  double passCount;  // K; no pass below 1

  // For odd N without cut-off turns the last pass's lower arc ends the wave
  // on the end line: no line follows it.
  bool LastPassEndsWithLine() const { return !(odd && !cutOffTurns); }
  // The closing group: the upper arc of turn 2K, unless the last pass ended
  // the wave; for even N with cut-off turns, then the line to turn N + 1 and
  // that turn up to the end line.
  bool ClosesWithUpperArc() const { return !odd || cutOffTurns; }
  bool ClosesWithCutOffLowerTurn() const { return !odd && cutOffTurns; }
};

WaveLayout LayoutOf(double N, double R, double W) {
  return {CutOffTurnsWritten(R, W), IsOdd(N), PassCount(N)};
}

struct XY {
  double x, y;
};

Record Arc(XY centre, double radius, double start, double end) {
  return ArcRecord{centre.x, centre.y, radius, start, end};
}
Record Line(XY from, XY to) { return LineRecord{from.x, from.y, to.x, to.y}; }

}  // namespace

double PassCount(double pitchCount) { return std::floor(pitchCount / 2.0 + 0.9); }

double RecordCount(double N, double R, double W) {
  const WaveLayout layout = LayoutOf(N, R, W);
  const double K = layout.passCount;
  double count = layout.cutOffTurns ? 2.0 : 0.0;
  if (K >= 1.0) count += 4.0 * K - (layout.LastPassEndsWithLine() ? 0.0 : 1.0);
  count += (layout.ClosesWithUpperArc() ? 1.0 : 0.0) +
           (layout.ClosesWithCutOffLowerTurn() ? 2.0 : 0.0);
  return count;
}

void EmitWave(const Wave& w, RecordSink& sink) {
  const ElementTable& e = w.element;
  const ArcAngleTable& a = w.angles;
  const double R = w.radius;
  const WaveLayout layout = LayoutOf(w.pitchCount, R, w.width);
  const double sx = w.step.stepX;
  const double sy = w.step.stepY;
  const auto at = [&e](ElementRow turn, PointColumns point) {
    return XY{e[turn][point.x], e[turn][point.y]};
  };
  // Turn 0 moved by an even m pitches is upper turn m, turn 1 lower turn m + 1.
  const auto moved = [&](ElementRow turn, PointColumns point, double m) {
    return XY{e[turn][point.x] + m * sx, e[turn][point.y] + m * sy};
  };

  Record group[4];
  std::size_t count = 0;
  if (layout.cutOffTurns) {
    group[count++] = Arc(at(kTurnMinus1, kCentre), R, a[kStartCutOffArc][kStartAngle],
                         a[kStartCutOffArc][kEndAngle]);
    group[count++] = Line(at(kTurnMinus1, kRightTangent), at(kTurn0, kLeftTangent));
  }
  sink.AppendRecords({group, count});

  const double K = layout.passCount;
  // k counts in doubles, as K does: m below is a double multiple of the step
  // either way, and the record limit keeps every count far inside the exact range.
  for (double k = 1.0; k <= K; k += 1.0) {
    const double m = 2.0 * (k - 1.0);
    const bool first = k == 1.0;
    const bool last = k == K;
    // Separate turns only (the tangent angles are 0 otherwise): the first upper
    // arc runs on to the start line, and for odd N the last lower arc to the
    // end line.
    const double upperEnd = first ? ReducedOnce(a[kUpperArc][kEndAngle] + w.tangents.left)
                                  : a[kUpperArc][kEndAngle];
    const double lowerEnd = last && layout.odd
                                ? ReducedOnce(a[kLowerArc][kEndAngle] + w.tangents.right)
                                : a[kLowerArc][kEndAngle];
    count = 0;
    group[count++] = Arc(moved(kTurn0, kCentre, m), R, a[kUpperArc][kStartAngle], upperEnd);
    group[count++] = Line(moved(kTurn0, kRightTangent, m), moved(kTurn1, kLeftTangent, m));
    group[count++] = Arc(moved(kTurn1, kCentre, m), R, a[kLowerArc][kStartAngle], lowerEnd);
    if (!last || layout.LastPassEndsWithLine())
      group[count++] =
          Line(moved(kTurn1, kRightTangent, m), moved(kTurn0, kLeftTangent, 2.0 * k));
    sink.AppendRecords({group, count});
  }

  const double m = ClosingOffset(K);
  count = 0;
  if (layout.ClosesWithUpperArc())
    group[count++] = Arc(moved(kTurn0, kCentre, m), R, a[kClosingUpperArc][kStartAngle],
                         a[kClosingUpperArc][kEndAngle]);
  if (layout.ClosesWithCutOffLowerTurn()) {
    group[count++] = Line(moved(kTurn0, kRightTangent, m), moved(kTurn1, kLeftTangent, m));
    group[count++] = Arc(moved(kTurn1, kCentre, m), R, a[kEndCutOffArc][kStartAngle],
                         a[kEndCutOffArc][kEndAngle]);
  }
  sink.AppendRecords({group, count});
}

}  // namespace quevra
