#include "run/run_execute.h"

#include <cmath>

#include "exchange/output_file.h"
#include "exchange/point_file.h"
#include "exchange/text_value.h"
#include "os/os_file.h"
#include "run/messages.h"
#include "wave/arc_angles.h"
#include "wave/element_table.h"
#include "wave/emission.h"
#include "wave/pitch.h"
#include "wave/placement.h"

namespace quevra {
namespace {

// Far beyond any drawing (a million pitches is four million records), and a
// bound on what a typo in a field can write to the disk.
constexpr double kMaxRecords = 10'000'000.0;

template <typename T>
bool AllFinite(const T& table) {
  for (const auto& row : table)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

// Emission adds multiples of the step, up to 2K of them, to the cells; the sums
// are linear in the multiple, so finite ends mean finite values throughout.
bool WaveIsFinite(const Wave& w) {
  if (!AllFinite(w.element) || !AllFinite(w.angles) || !std::isfinite(w.step.stepX) ||
      !std::isfinite(w.step.stepY) || !std::isfinite(w.tangents.left) ||
      !std::isfinite(w.tangents.right))
    return false;
  const double K = PassCount(w.pitchCount);
  const double m = K >= 1.0 ? 2.0 * K : 0.0;
  for (const ElementRow turn : {kTurnMinus1, kTurn0, kTurn1})
    for (const PointColumns point : {kCentre, kLeftTangent, kRightTangent})
      if (!std::isfinite(w.element[turn][point.x] + m * w.step.stepX) ||
          !std::isfinite(w.element[turn][point.y] + m * w.step.stepY))
        return false;
  return true;
}

// A file that cannot be read or written: the message, the system's reason and
// where it was, since the usual cause is a program started in another folder
// than the user thinks.
RunOutcome FileMessage(std::string_view message, os::FileError error, const os::NativePath& dir) {
  return RunOutcome::Show(message, error, os::FullFolderName(dir));
}

// Writes "temp.txt" through `emit` and answers as the run must: the process
// ends when the file is complete, the dialog says so when it is not.
template <typename Emit>
RunOutcome WriteOutputFile(const os::NativePath& dir, Emit emit) {
  OutputFile out;
  if (const os::FileError error = out.OpenOutputFile(dir); error.failed())
    return FileMessage(messages::kOutputUnwritable, error, dir);
  emit(out);
  if (const os::FileError error = out.CloseOutputFile(); error.failed())
    return FileMessage(messages::kOutputUnwritable, error, dir);
  return RunOutcome::End(kExitWritten);
}

}  // namespace

WavePlan PlanWave(const WaveParams& params, const HostPoints& points) {
  WavePlan plan;
  Wave& wave = plan.wave;
  PlacedTable placed{};
  const auto Fail = [&plan](std::string_view message) {
    plan.message = message;
    return plan;
  };
  const double pi = 4.0 * std::atan(1.0);
  const double dx = points.direction.x - points.base.x;
  const double dy = points.direction.y - points.base.y;

  const double H = params.height;
  const double R = params.radius;
  if (H / 2.0 < R) return Fail(messages::kRadiusOverHalfHeight);
  if (params.width < R) return Fail(messages::kRadiusOverWidth);

  if (!std::isfinite(H) || !std::isfinite(R) || !std::isfinite(params.width) ||
      !std::isfinite(points.base.x) || !std::isfinite(points.base.y) ||
      !std::isfinite(points.direction.x) || !std::isfinite(points.direction.y))
    return Fail(messages::kCannotDraw);
  // Finite points so far apart that their difference, or the square the
  // distance is taken from, overflows (some 1e154 mm): the points are at fault.
  if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dx * dx + dy * dy))
    return Fail(messages::kPointsTooFar);

  const Pitch pitch = ComputePitch(points, params);
  if (!pitch.ok || !std::isfinite(pitch.pitchCount) || !std::isfinite(pitch.width))
    return Fail(messages::kCannotDraw);
  wave.radius = R;
  wave.width = pitch.width;
  wave.pitchCount = pitch.pitchCount;

  if (!BuildElementTable(H, R, wave.width, pi, wave.element))
    return Fail(messages::kTurnsTooClose);
  if (!ComputeArcAngles(wave.element, R, wave.width, wave.pitchCount, pi, wave.angles,
                        wave.tangents))
    return Fail(messages::kCannotDraw);

  const Placement placement =
      PlaceElement(dx, dy, points.base, wave.width, pi, wave.element, wave.angles, placed);
  wave.step = placement.step;

  if (!WaveIsFinite(wave)) return Fail(messages::kCannotDraw);
  if (RecordCount(wave.pitchCount, R, wave.width) > kMaxRecords)
    return Fail(messages::kWaveTooLong);

  return plan;
}

HostPoints PointsOf(const PointFile& file) {
  return {{file.base.x, file.base.y}, {file.direction.x, file.direction.y}};
}

RunOutcome RunExecute(const RunInput& input, const os::NativePath& dir) {
  WaveParams params;
  params.height = TextValue(input.heightText);
  if (params.height < 0.0) return RunOutcome::Show(messages::kHeightNegative);
  params.radius = TextValue(input.radiusText);
  if (params.radius < 0.0) return RunOutcome::Show(messages::kRadiusNegative);
  params.width = TextValue(input.widthText);
  if (params.width < 0.0) return RunOutcome::Show(messages::kWidthNegative);
  params.uniform = input.check1 == 1;

  const PointFile pointFile = ReadPointFile(dir);
  if (!pointFile.readable) return FileMessage(messages::kPointFileUnreadable, pointFile.error, dir);
  if (pointFile.lineCount == 0) return RunOutcome::End(kExitNothingWritten);
  if (!pointFile.hasBase || !pointFile.hasDirection)
    return RunOutcome::Show(messages::kPointsMissing);
  const HostPoints points = PointsOf(pointFile);

  const double dx = points.direction.x - points.base.x;
  const double dy = points.direction.y - points.base.y;
  if (dx == 0.0 && dy == 0.0) {
    return WriteOutputFile(dir, [](OutputFile& out) {
      const Record message = MessageRecord{messages::kIdenticalPointsCp932};
      out.AppendRecords({&message, 1});
    });
  }

  const WavePlan plan = PlanWave(params, points);
  if (!plan.message.empty()) return RunOutcome::Show(plan.message);

  return WriteOutputFile(dir, [&plan](OutputFile& out) { EmitWave(plan.wave, out); });
}

}  // namespace quevra
