#pragma once
// The Execute run: from the three field texts, the uniform option and the
// point file to "temp.txt". Shows nothing itself: it tells the caller what to do next.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "os/os_types.h"
#include "exchange/point_file.h"
#include "run/exit_status.h"
#include "run/messages.h"
#include "wave/wave_types.h"

namespace quevra {

struct RunInput {
  std::string_view heightText;  // the fields' texts as shown (UTF-8)
  std::string_view radiusText;
  std::string_view widthText;
  int check1 = 0;               // the uniform option's check state: 1 when ticked
  // quevra-run's own: the two points instead of the point file, and a DXF
  // file instead of "temp.txt"; none when null.
  const HostPoints* points = nullptr;
  const os::NativePath* dxfFile = nullptr;
};

struct RunOutcome {
  enum class Action { ShowMessage, EndProcess };
  Action action = Action::EndProcess;
  Message message{};  // ShowMessage: which one
  // ShowMessage for a file that cannot be read or written: the system's
  // reason, which the front end puts into words below the message.
  os::FileError error;
  int exitStatus = kExitWritten;  // EndProcess
  // With `error`: the folder the file was looked for or written in, by its
  // absolute name, which the front end shows below the reason.
  os::NativePath folder;

  static RunOutcome Show(Message message, os::FileError error = {}, os::NativePath folder = {}) {
    return {Action::ShowMessage, message, error, 0, std::move(folder)};
  }
  static RunOutcome End(int status) { return {Action::EndProcess, {}, {}, status, {}}; }
  // What the user reads: the message's text, or nothing when the process ends.
  std::string_view Text() const {
    return action == Action::ShowMessage ? TextOf(message) : std::string_view{};
  }
};

// The one shape of a step that can refuse: std::optional of what it makes,
// nothing when the run cannot go on (ComputePitch, BuildElementTable,
// ComputeArcAngles, PlanWave, ReadPointFile). The type is the standard
// library's, so it belongs to no room and every room may use it; a type of
// run/ could not serve, as wave/ and exchange/ may not include run/. Those
// rooms know no messages: run/, which calls them, names the message of each
// refusal, and a step that can refuse for more than one reason says which
// beside the optional (PlanWave the message, ReadPointFile the system's error).

// The computing part of a run, after the points are known to differ: the
// radius checks, pitch, element, angles and placement. `wave` is ready for
// EmitWave; without it, `refusal` is the message to show.
struct WavePlan {
  std::optional<Wave> wave;
  Message refusal{};
};
[[nodiscard]] WavePlan PlanWave(const WaveParams& params, const HostPoints& points);

// The first of the sign checks that refuses the fields' values, in the
// dialog's order (height, radius, width); none when all three pass.
std::optional<Message> SignRefusal(const WaveParams& params);

// Whether the two points are one: a single run answers them with the
// identical-points message, a path skips such a segment, not refused.
constexpr bool ZeroLength(const HostPoints& segment) {
  const Direction d = DirectionOf(segment);
  return d.dx == 0.0 && d.dy == 0.0;
}

// A path: one wave per straight segment between consecutive points, each the
// wave PlanWave gives for its two points, so a segment's records are those of
// the single run from its start to its end. PlanPath plans every segment and
// keeps no wave (a wave is planned again where it is written, in the same
// bits): `segment` is the 1-based number of the first one refused, with
// `refusal` its message; 0 when none is. The bound on the records holds for
// the whole path, so many short segments write no more than one long wave may.
struct PathPlan {
  std::size_t segment = 0;
  Message refusal{};
};
[[nodiscard]] PathPlan PlanPath(const WaveParams& params, std::span<const Point> points);

// The points as the point file gives them.
HostPoints PointsOf(const PointFile& file);

// Removes what runs killed between naming their temporary file and the rename
// left in `workingDirectory` ("temp.txt.quevra-<slot>.tmp" that no writer
// holds any more). RunExecute does it first, whatever the run's end; the dialog
// when it opens, so that a Cancel does it too.
void RemoveEndedTemporaries(const os::NativePath& workingDirectory);

// Runs the whole sequence with the exchange files in `workingDirectory`. Every
// failure leaves "temp.txt" as it was, and the DXF file. Identical points with
// a DXF file are the identical-points message: a drawing has no message record.
[[nodiscard]] RunOutcome RunExecute(const RunInput& input, const os::NativePath& workingDirectory);

// quevra-run --path: RunExecute over a path of at least two points instead of
// the two points (`input.points` is not used). Every segment is planned before
// anything is written, so a refused one writes nothing; the waves go in path
// order into the one DXF file, or into one "temp.txt" (the host draws every
// record it reads, so several waves in it are drawn as they are in the
// drawing); a segment of zero length (ZeroLength) is skipped. A path whose
// every segment has zero length writes nothing and ends with
// kExitNothingWritten.
struct PathOutcome {
  RunOutcome outcome;
  std::size_t segment = 0;  // the refused segment (1-based) of a ShowMessage; 0 when none
};
[[nodiscard]] PathOutcome RunPath(const RunInput& input, std::span<const Point> points,
                                  const os::NativePath& workingDirectory);

}  // namespace quevra
