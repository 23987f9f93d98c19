#pragma once
#include <cstdint>

#include "exchange/output_records.h"
#include "wave/wave_types.h"

namespace quevra {

// PassCount K = floor(N / 2 + 0.9): N / 2 rounded up for N >= 1, <= 0 otherwise.
double PassCount(double pitchCount);

// The offset, in pitches, of the closing group's turns from turns 0 and 1:
// 2K after K passes, 0 when there is no pass.
inline double ClosingOffset(double passCount) { return passCount >= 1.0 ? 2.0 * passCount : 0.0; }

// Visits the wave's extreme points: the centre and the two tangent points of
// turns -1, 0 and 1 at offset 0 and at the closing offset, as EmitWave moves
// them. Every point EmitWave writes is one of these moved by a multiple of the
// step between the two offsets, and its coordinates are monotone in the
// multiple, so these bound them all: whether every coordinate is finite, or
// reads back from its text as one, is decided on them. Stops at the first
// point `holds` is false for, and answers whether there was none.
template <typename Holds>
bool EveryExtremePoint(const Wave& w, Holds holds) {
  for (const double m : {0.0, ClosingOffset(PassCount(w.pitchCount))})
    for (const ElementRow turn : {kTurnMinus1, kTurn0, kTurn1})
      for (const PointColumns point : {kCentre, kLeftTangent, kRightTangent})
        if (!holds(Point{w.element[turn][point.x] + m * w.step.stepX,
                         w.element[turn][point.y] + m * w.step.stepY}))
          return false;
  return true;
}

// How many records EmitWave writes for N, R and the final W, known before
// anything is written (the guard against absurdly long waves uses it). Both
// follow the same layout, so the count is the wave's by construction.
double RecordCount(double pitchCount, double radius, double width);

// Writes the wave: the cut-off turn before the start, K passes of upper arc,
// line, lower arc, line, and the closing group. One AppendRecords per group;
// memory does not depend on the length of the wave.
void EmitWave(const Wave& wave, RecordSink& sink);

}  // namespace quevra
