#include "wave/emission.h"

#include <cmath>

namespace quevra {
double PassCount(double pitchCount) { return std::floor(pitchCount / 2.0 + 0.9); }

double RecordCount(double N, double R, double W) {
  const bool overlap = R + R > W;
  const bool odd = IsOdd(N);
  const double K = PassCount(N);
  double count = overlap ? 2.0 : 0.0;
  if (K >= 1.0) count += 4.0 * K - (odd && !overlap ? 1.0 : 0.0);
  if (odd) count += overlap ? 1.0 : 0.0;
  else count += overlap ? 3.0 : 1.0;
  return count;
}

void EmitWave(const Wave& w, RecordSink& sink) {
  const ElementTable& e = w.element;
  const ArcAngleTable& a = w.angles;
  const double R = w.radius;
  const double N = w.pitchCount;
  const bool overlap = R + R > w.width;
  const bool odd = IsOdd(N);
  const double sx = w.step.stepX;
  const double sy = w.step.stepY;

  Record group[4];
  if (overlap) {
    group[0] = ArcRecord{e[0][1], e[0][2], R, a[0][1], a[0][2]};
    group[1] = LineRecord{e[0][5], e[0][6], e[1][3], e[1][4]};
    sink.AppendRecords({group, 2});
  } else {
    sink.AppendRecords({});
  }

  const double K = PassCount(N);
  // A double counter: K is a whole double and may exceed any int.
  for (double k = 1.0; k <= K; k += 1.0) {
    const double m = 2.0 * (k - 1.0);
    const bool first = k == 1.0;
    const bool last = k == K;
    const double up = first ? ReducedOnce(a[1][2] + w.tangents.left) : a[1][2];
    const double down = last && odd ? ReducedOnce(a[2][2] + w.tangents.right) : a[2][2];
    group[0] = ArcRecord{e[1][1] + m * sx, e[1][2] + m * sy, R, a[1][1], up};
    group[1] = LineRecord{e[1][5] + m * sx, e[1][6] + m * sy, e[2][3] + m * sx, e[2][4] + m * sy};
    group[2] = ArcRecord{e[2][1] + m * sx, e[2][2] + m * sy, R, a[2][1], down};
    int count = 3;
    if (!(last && odd && !overlap)) {
      const double next = 2.0 * k;
      group[3] = LineRecord{e[2][5] + m * sx, e[2][6] + m * sy, e[1][3] + next * sx,
                            e[1][4] + next * sy};
      count = 4;
    }
    sink.AppendRecords({group, static_cast<std::size_t>(count)});
  }

  const double m = K >= 1.0 ? 2.0 * K : 0.0;
  const Record closing = ArcRecord{e[1][1] + m * sx, e[1][2] + m * sy, R, a[3][1], a[3][2]};
  int count = 0;
  if (odd) {
    if (overlap) group[count++] = closing;
  } else {
    group[count++] = closing;
    if (overlap) {
      group[count++] =
          LineRecord{e[1][5] + m * sx, e[1][6] + m * sy, e[2][3] + m * sx, e[2][4] + m * sy};
      group[count++] = ArcRecord{e[2][1] + m * sx, e[2][2] + m * sy, R, a[4][1], a[4][2]};
    }
  }
  sink.AppendRecords({group, static_cast<std::size_t>(count)});
}

}  // namespace quevra
