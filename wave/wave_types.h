#pragma once
// The values and fixed tables of one Execute run.

#include <array>
#include <cmath>

namespace quevra {

struct WaveParams {
  double height = 0.0;  // H, Text1
  double radius = 0.0;  // R, Text2
  double width = 0.0;   // W, Text3; replaced by the uniform pitch in that mode
  bool uniform = false; // Check1 has the value 1
};

// (row, column) tables of doubles, every cell 0.0 when created.
template <int Rows, int Columns>
using Table = std::array<std::array<double, Columns>, Rows>;

// Rows 0, 1, 2: turn -1, turn 0, turn 1. Columns 1, 2 centre; 3, 4 left
// tangent point; 5, 6 right tangent point. Column 0 and rows 3, 4 stay unused.
using ElementTable = Table<5, 7>;
// Rows 0 to 4: start angle in column 1, end angle in column 2.
using ArcAngleTable = Table<5, 3>;
using PlacedTable = Table<5, 7>;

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
