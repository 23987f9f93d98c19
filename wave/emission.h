#pragma once
#include <cstdint>

#include "exchange/output_records.h"
#include "wave/wave_types.h"

namespace quevra {

// PassCount K = floor(N / 2 + 0.9): N / 2 rounded up for N >= 1, <= 0 otherwise.
double PassCount(double pitchCount);

// How many records EmitWave writes for N, R and the final W, known before
// anything is written (the guard against absurdly long waves uses it). Both
// follow the same layout, so the count is the wave's by construction.
double RecordCount(double pitchCount, double radius, double width);

// Writes the wave: the cut-off turn before the start, K passes of upper arc,
// line, lower arc, line, and the closing group. One AppendRecords per group;
// memory does not depend on the length of the wave.
void EmitWave(const Wave& wave, RecordSink& sink);

}  // namespace quevra
