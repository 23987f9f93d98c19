#pragma once
// The values and fixed tables of one Execute run.

#include <array>
#include <cmath>
#include <cstddef>

namespace quevra {

// A point of the drawing, in millimetres.
struct Point {
  double x = 0.0, y = 0.0;
};

// The two points the host hands over: the wave runs along the base line from
// the base point towards the direction point.
struct HostPoints {
  Point base;
  Point direction;
};

// (dx, dy): from the base point to the direction point. The one place it is
// taken, so that the length, the direction angle and the test for identical
// points see the same two differences.
struct Direction {
  double dx = 0.0, dy = 0.0;
};
constexpr Direction DirectionOf(const HostPoints& points) {
  return {points.direction.x - points.base.x, points.direction.y - points.base.y};
}

struct WaveParams {
  double height = 0.0;  // H
  double radius = 0.0;  // R
  double width = 0.0;   // W; replaced by the uniform pitch in that mode
  bool uniform = false; // the pitch fills the distance between the points
};

// (row, column) tables of doubles, every cell 0.0 when created.
template <int Rows, int Columns>
using Table = std::array<std::array<double, Columns>, Rows>;

// The prototype element: one row per turn, with its centre and the two points
// where the joining lines touch it. Column 0 and rows 3, 4 hold no turn.
using ElementTable = Table<5, 7>;
// Scratch for the turned element: the ElementTable's rows and columns.
using PlacedTable = Table<5, 7>;

// ElementTable rows. Turn j is centred at local x = R + j W; even turns are
// upper turns (touching the base line), odd ones lower turns (touching the far
// line). Every other turn is turn 0 or turn 1 moved by a multiple of two pitches.
enum ElementRow : std::size_t {
  kTurnMinus1 = 0,  // the lower turn that the start line cuts
  kTurn0 = 1,       // the first upper turn
  kTurn1 = 2,       // the first lower turn
};

// ElementTable columns: a point of a turn as its x and y column.
struct PointColumns {
  std::size_t x, y;
};
inline constexpr PointColumns kCentre{1, 2};
inline constexpr PointColumns kLeftTangent{3, 4};   // where the line from the previous turn arrives
inline constexpr PointColumns kRightTangent{5, 6};  // where the line to the next turn leaves

// One arc per row: it runs counterclockwise from its start to its end angle.
using ArcAngleTable = Table<5, 3>;

// ArcAngleTable rows: every kind of arc the wave draws.
enum ArcRow : std::size_t {
  kStartCutOffArc = 0,   // turn -1, from the start line to its right tangent point
  kUpperArc = 1,         // every upper turn, right tangent point to left
  kLowerArc = 2,         // every lower turn, left tangent point to right
  kClosingUpperArc = 3,  // turn 2K after the passes: N + 1 up to the end line for odd N, else N
  kEndCutOffArc = 4,     // for even N turn N + 1, from its left tangent point to the end line
};
enum ArcColumn : std::size_t { kStartAngle = 1, kEndAngle = 2 };

// The two regime questions. They differ at 2R = W, where the turns take the
// angles of overlapping turns but touch the start and end lines at their
// outermost points, so that no turn is cut off.

// Separate turns (2R < W): an upper turn's tangent points lie above its centre
// and every arc spans less than half a circle. Otherwise the turns overlap.
inline bool SeparateTurns(double radius, double width) { return radius + radius < width; }

// The start line cuts turn -1 and the end line turn N + 1, and both are
// written (2R > W).
inline bool CutOffTurnsWritten(double radius, double width) { return radius + radius > width; }

struct TangentAngles {
  double left = 0.0;   // LeftTangentAngle: separate turns only, else 0
  double right = 0.0;  // RightTangentAngle
};

// N is odd when N mod 2 is not 0; the remainder keeps N's sign, so a negative
// odd N counts as odd.
inline bool IsOdd(double pitchCount) { return std::fmod(pitchCount, 2.0) != 0.0; }

// An angle brought back below 360 by one subtraction, never more: every angle
// this reduces lies in [0, 720).
inline double ReducedOnce(double degrees) { return degrees >= 360.0 ? degrees - 360.0 : degrees; }

struct StepVector {
  double stepX = 0.0, stepY = 0.0;
};

// Everything emission needs, in world terms after placement.
struct Wave {
  double radius = 0.0;
  double width = 0.0;       // the final W
  double pitchCount = 0.0;  // N, a whole number held as a double
  ElementTable element{};
  ArcAngleTable angles{};
  TangentAngles tangents;
  StepVector step;
};

}  // namespace quevra
