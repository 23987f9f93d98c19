#include "run/run_execute.h"

#include <cmath>

#include "exchange/dxf_file.h"
#include "exchange/output_file.h"
#include "exchange/number_text.h"
#include "exchange/point_file.h"
#include "exchange/text_value.h"
#include "os/os_file.h"
#include "os/os_platform.h"
#include "run/messages.h"
#include "wave/arc_angles.h"
#include "wave/element_table.h"
#include "wave/emission.h"
#include "wave/pitch.h"
#include "wave/placement.h"

namespace quevra {
namespace {

// Far beyond any drawing (a million pitches is 2,000,005 records), and a
// bound on what a typo in a field can write to the disk.
constexpr double kMaxRecords = 10'000'000.0;

template <typename T>
bool AllFinite(const T& table) {
  for (const auto& row : table)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

// The tables and the step are finite, and so is every point EmitWave writes.
bool WaveIsFinite(const Wave& w) {
  return AllFinite(w.element) && AllFinite(w.angles) && std::isfinite(w.step.stepX) &&
         std::isfinite(w.step.stepY) && std::isfinite(w.tangents.left) &&
         std::isfinite(w.tangents.right) &&
         EveryExtremePoint(w, [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); });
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
// the whole wave: the extreme points bound every coordinate, every angle lies
// in [0, 360), and every arc has the radius R.
bool NumbersReadBack(const Wave& w) {
  return ReadsBackPositive(w.radius) &&
         EveryExtremePoint(w, [](Point p) { return ReadsBackFinite(p.x) && ReadsBackFinite(p.y); });
}

// The fields and points PlanWave refuses before any geometry: the radius
// against the height and the width, then what is not finite, then points too
// far apart.
std::optional<Message> InputRefusal(const WaveParams& params, const HostPoints& points,
                                    Direction d) {
  const double H = params.height;
  const double R = params.radius;
  if (H / 2.0 < R) return Message::RadiusOverHalfHeight;
  if (params.width < R) return Message::RadiusOverWidth;

  if (!std::isfinite(H) || !std::isfinite(R) || !std::isfinite(params.width) ||
      !std::isfinite(points.base.x) || !std::isfinite(points.base.y) ||
      !std::isfinite(points.direction.x) || !std::isfinite(points.direction.y))
    return Message::CannotDraw;
  // Finite points so far apart that their difference, or the square the
  // distance is taken from, overflows (some 1e154 mm): the points are at fault.
  if (!std::isfinite(d.dx) || !std::isfinite(d.dy) || !std::isfinite(d.dx * d.dx + d.dy * d.dy))
    return Message::PointsTooFar;
  return std::nullopt;
}

// The geometry in its order: pitch, element, angles, placement, each
// refusal named by its message.
WavePlan BuildWave(const WaveParams& params, const HostPoints& points, Direction d) {
  const auto Fail = [](Message refusal) { return WavePlan{std::nullopt, refusal}; };
  const double pi = 4.0 * std::atan(1.0);
  const double H = params.height;
  const double R = params.radius;
  Wave wave;

  const std::optional<Pitch> pitch = ComputePitch(points, params);
  if (!pitch || !std::isfinite(pitch->pitchCount) || !std::isfinite(pitch->width))
    return Fail(Message::CannotDraw);
  wave.radius = R;
  wave.width = pitch->width;
  wave.pitchCount = pitch->pitchCount;

  const std::optional<ElementTable> element = BuildElementTable(H, R, wave.width, pi);
  if (!element) return Fail(Message::TurnsTooClose);
  const std::optional<ArcAngles> angles =
      ComputeArcAngles(*element, R, wave.width, wave.pitchCount, pi);
  if (!angles) return Fail(Message::CannotDraw);
  wave.tangents = angles->tangents;

  const Placement placement = PlaceElement(d, points.base, wave.width, pi, *element, angles->table);
  wave.element = placement.element;
  wave.angles = placement.angles;
  wave.step = placement.step;
  return {wave, {}};
}

// The wave as it would be written: every number one the host reads back, and
// no more records than the bound.
std::optional<Message> WriteRefusal(const Wave& wave) {
  if (!WaveIsFinite(wave)) return Message::CannotDraw;
  const double records = RecordCount(wave.pitchCount, wave.radius, wave.width);
  // An empty wave writes no number.
  if (records > 0.0 && !NumbersReadBack(wave)) return Message::CannotDraw;
  if (records > kMaxRecords) return Message::WaveTooLong;
  return std::nullopt;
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
  const Direction d = DirectionOf(points);
  if (const std::optional<Message> refusal = InputRefusal(params, points, d))
    return {std::nullopt, *refusal};
  WavePlan plan = BuildWave(params, points, d);
  if (!plan.wave) return plan;
  if (const std::optional<Message> refusal = WriteRefusal(*plan.wave))
    return {std::nullopt, *refusal};
  return plan;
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

void RemoveEndedTemporaries(const os::NativePath& dir) {
  os::RemoveEndedTemporaries(dir, os::AsciiPath(kOutputFileName));
}

RunOutcome RunExecute(const RunInput& input, const os::NativePath& dir) {
  // First, so that a run leaves none behind whatever its end: a message, an
  // empty point file, identical points, a wave.
  RemoveEndedTemporaries(dir);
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

  if (ZeroLength(points)) {
    // A drawing has no message record: the words go to the user instead.
    if (input.dxfFile != nullptr) return RunOutcome::Show(Message::IdenticalPointsNoDrawing);
    // The one message record; the writer takes a record only as one piece of
    // its buffer ("he ", the text, CR LF).
    static_assert(messages::kIdenticalPointsCp932.size() + 5 <= BufferedFile::kRoomMax);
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
  RemoveEndedTemporaries(dir);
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
