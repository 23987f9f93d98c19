#pragma once
// The Execute run: from the three field texts, the uniform option and the
// point file to "temp.txt". Shows nothing itself: it tells the caller what to do next.

#include <optional>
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

// The points as the point file gives them.
HostPoints PointsOf(const PointFile& file);

// Removes what runs killed between naming their temporary file and the rename
// left in `workingDirectory` ("temp.txt.<pid>-<n>.tmp" of a pid that no
// longer runs). RunExecute does it first, whatever the run's end; the dialog
// when it opens, so that a Cancel does it too.
void RemoveLeftovers(const os::NativePath& workingDirectory);

// Runs the whole sequence with the exchange files in `workingDirectory`. Every
// failure leaves "temp.txt" as it was, and the DXF file. Identical points with
// a DXF file are the identical-points message: a drawing has no message record.
[[nodiscard]] RunOutcome RunExecute(const RunInput& input, const os::NativePath& workingDirectory);

}  // namespace quevra
