#include "run/run_execute.h"

#include <cmath>

#include "exchange/dxf_file.h"
#include "exchange/output_file.h"
#include "exchange/number_text.h"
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

// Whether the host reads the text of a number back as a finite one, or a
// radius as a positive one. NumberText writes 15 significant digits, so only
// the last step below the largest double writes a text beyond it, and at most
// 12 decimals, so only a radius below 5e-13 writes 0: only near those edges is
// the text made to see.
bool ReadsBackFinite(double v) {
  return std::fabs(v) < 1e308 || std::isfinite(TextValue(NumberText(v)));
}
bool ReadsBackPositive(double radius) {
  return radius >= 1e-12 || TextValue(NumberText(radius)) > 0.0;
}

// Every number the wave writes is one the host can use. Decided here once for
// the whole wave: the coordinates are monotone in the pass offset, so the
// element at offset 0 and at the last pass's offset bounds them all; every
// angle lies in [0, 360), and every arc has the radius R.
bool NumbersReadBack(const Wave& w) {
  if (!ReadsBackPositive(w.radius)) return false;
  const double K = PassCount(w.pitchCount);
  for (const double m : {0.0, K >= 1.0 ? 2.0 * K : 0.0})
    for (const ElementRow turn : {kTurnMinus1, kTurn0, kTurn1})
      for (const PointColumns point : {kCentre, kLeftTangent, kRightTangent})
        if (!ReadsBackFinite(w.element[turn][point.x] + m * w.step.stepX) ||
            !ReadsBackFinite(w.element[turn][point.y] + m * w.step.stepY))
          return false;
  return true;
}

// A file that cannot be read or written: the message, the system's reason and
// where it was, since the usual cause is a program started in another folder
// than the user thinks.
RunOutcome FileMessage(Message message, os::FileError error, const os::NativePath& dir) {
  return RunOutcome::Show(message, error, os::FullFolderName(dir));
}

// Writes "temp.txt" through `emit` and answers as the run must: the process
// ends when the file is complete, the dialog says so when it is not.
template <typename Emit>
RunOutcome WriteOutputFile(const os::NativePath& dir, Emit emit) {
  OutputFile out;
  // RunExecute has swept the folder at its start: one read of it per run.
  if (const os::FileError error = out.OpenOutputFile(dir, os::Leftovers::AlreadyRemoved); error.failed())
    return FileMessage(Message::OutputUnwritable, error, dir);
  emit(out);
  if (const os::FileError error = out.CloseOutputFile(); error.failed())
    return FileMessage(Message::OutputUnwritable, error, dir);
  return RunOutcome::End(kExitWritten);
}

// The same for a DXF file: complete or not at all.
template <typename Emit>
RunOutcome WriteDxfFile(const os::NativePath& path, Emit emit) {
  DxfFile out;
  if (const os::FileError error = out.Open(path); error.failed())
    return RunOutcome::Show(Message::DxfUnwritable, error);
  emit(out);
  if (const os::FileError error = out.Close(); error.failed())
    return RunOutcome::Show(Message::DxfUnwritable, error);
  return RunOutcome::End(kExitWritten);
}

// The fields' values as the run reads them.
WaveParams ParamsOf(const RunInput& input) {
  WaveParams params;
  params.height = TextValue(input.heightText);
  params.radius = TextValue(input.radiusText);
  params.width = TextValue(input.widthText);
  params.uniform = input.check1 == 1;
  return params;
}

}  // namespace

WavePlan PlanWave(const WaveParams& params, const HostPoints& points) {
  Wave wave;
  PlacedTable placed{};
  const auto Fail = [](Message refusal) { return WavePlan{std::nullopt, refusal}; };
  const double pi = 4.0 * std::atan(1.0);
  const double dx = points.direction.x - points.base.x;
  const double dy = points.direction.y - points.base.y;

  const double H = params.height;
  const double R = params.radius;
  if (H / 2.0 < R) return Fail(Message::RadiusOverHalfHeight);
  if (params.width < R) return Fail(Message::RadiusOverWidth);

  if (!std::isfinite(H) || !std::isfinite(R) || !std::isfinite(params.width) ||
      !std::isfinite(points.base.x) || !std::isfinite(points.base.y) ||
      !std::isfinite(points.direction.x) || !std::isfinite(points.direction.y))
    return Fail(Message::CannotDraw);
  // Finite points so far apart that their difference, or the square the
  // distance is taken from, overflows (some 1e154 mm): the points are at fault.
  if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dx * dx + dy * dy))
    return Fail(Message::PointsTooFar);

  const std::optional<Pitch> pitch = ComputePitch(points, params);
  if (!pitch || !std::isfinite(pitch->pitchCount) || !std::isfinite(pitch->width))
    return Fail(Message::CannotDraw);
  wave.radius = R;
  wave.width = pitch->width;
  wave.pitchCount = pitch->pitchCount;

  const std::optional<ElementTable> element = BuildElementTable(H, R, wave.width, pi);
  if (!element) return Fail(Message::TurnsTooClose);
  wave.element = *element;
  const std::optional<ArcAngles> angles =
      ComputeArcAngles(wave.element, R, wave.width, wave.pitchCount, pi);
  if (!angles) return Fail(Message::CannotDraw);
  wave.angles = angles->table;
  wave.tangents = angles->tangents;

  const Placement placement =
      PlaceElement(dx, dy, points.base, wave.width, pi, wave.element, wave.angles, placed);
  wave.step = placement.step;

  if (!WaveIsFinite(wave)) return Fail(Message::CannotDraw);
  const double records = RecordCount(wave.pitchCount, R, wave.width);
  // An empty wave writes no number.
  if (records > 0.0 && !NumbersReadBack(wave)) return Fail(Message::CannotDraw);
  if (records > kMaxRecords) return Fail(Message::WaveTooLong);

  return {wave, {}};
}

std::optional<Message> SignRefusal(const WaveParams& params) {
  if (params.height < 0.0) return Message::HeightNegative;
  if (params.radius < 0.0) return Message::RadiusNegative;
  if (params.width < 0.0) return Message::WidthNegative;
  return std::nullopt;
}

HostPoints PointsOf(const PointFile& file) {
  return {{file.base.x, file.base.y}, {file.direction.x, file.direction.y}};
}

void RemoveLeftovers(const os::NativePath& dir) { RemoveEndedRunTemporaries(dir); }

RunOutcome RunExecute(const RunInput& input, const os::NativePath& dir) {
  // First, so that a run leaves none behind whatever its end: a message, an
  // empty point file, identical points, a wave.
  RemoveLeftovers(dir);
  const WaveParams params = ParamsOf(input);
  if (const std::optional<Message> refusal = SignRefusal(params)) return RunOutcome::Show(*refusal);

  HostPoints points;
  if (input.points != nullptr) {
    points = *input.points;
  } else {
    const PointFileRead read = ReadPointFile(dir);
    if (!read.file) return FileMessage(Message::PointFileUnreadable, read.error, dir);
    const PointFile& pointFile = *read.file;
    if (pointFile.lineCount == 0) return RunOutcome::End(kExitNothingWritten);
    if (!pointFile.hasBase || !pointFile.hasDirection)
      return RunOutcome::Show(Message::PointsMissing);
    points = PointsOf(pointFile);
  }

  const double dx = points.direction.x - points.base.x;
  const double dy = points.direction.y - points.base.y;
  if (dx == 0.0 && dy == 0.0) {
    // A drawing has no message record: the words go to the user instead.
    if (input.dxfFile != nullptr) return RunOutcome::Show(Message::IdenticalPointsNoDrawing);
    return WriteOutputFile(dir, [](OutputFile& out) {
      const Record message = MessageRecord{messages::kIdenticalPointsCp932};
      out.AppendRecords({&message, 1});
    });
  }

  const WavePlan plan = PlanWave(params, points);
  if (!plan.wave) return RunOutcome::Show(plan.refusal);

  const auto emit = [&plan](RecordSink& out) { EmitWave(*plan.wave, out); };
  if (input.dxfFile != nullptr) return WriteDxfFile(*input.dxfFile, emit);
  return WriteOutputFile(dir, emit);
}

PathPlan PlanPath(const WaveParams& params, std::span<const Point> points) {
  double records = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const HostPoints segment{points[i - 1], points[i]};
    if (ZeroLength(segment)) continue;
    const WavePlan plan = PlanWave(params, segment);
    if (!plan.wave) return {i, plan.refusal};
    records += RecordCount(plan.wave->pitchCount, plan.wave->radius, plan.wave->width);
    if (records > kMaxRecords) return {i, Message::WaveTooLong};
  }
  return {};
}

PathOutcome RunPath(const RunInput& input, std::span<const Point> points, const os::NativePath& dir) {
  RemoveLeftovers(dir);
  const WaveParams params = ParamsOf(input);
  if (const std::optional<Message> refusal = SignRefusal(params)) return {RunOutcome::Show(*refusal), 0};
  if (const PathPlan plan = PlanPath(params, points); plan.segment != 0)
    return {RunOutcome::Show(plan.refusal), plan.segment};
  bool drawn = false;
  for (std::size_t i = 1; i < points.size(); ++i) drawn = drawn || !ZeroLength({points[i - 1], points[i]});
  if (!drawn) return {RunOutcome::End(kExitNothingWritten), 0};
  const auto emit = [&params, points](RecordSink& out) {
    for (std::size_t i = 1; i < points.size(); ++i)
      if (const HostPoints segment{points[i - 1], points[i]}; !ZeroLength(segment))
        EmitWave(*PlanWave(params, segment).wave, out);
  };
  return {input.dxfFile != nullptr ? WriteDxfFile(*input.dxfFile, emit) : WriteOutputFile(dir, emit), 0};
}

}  // namespace quevra
