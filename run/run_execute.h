#pragma once
// The Execute run: from the three field texts, the uniform option and the
// point file to "temp.txt". Shows nothing itself: it tells the caller what to do next.

#include <optional>
#include <string_view>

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
};

struct RunOutcome {
  enum class Action { ShowMessage, EndProcess };
  Action action = Action::EndProcess;
  Message message{};  // ShowMessage: which one
  // ShowMessage for a file that cannot be read or written: the system's
  // reason, which the front end puts into words below the message.
  os::FileError error;
  int exitStatus = kExitWritten;  // EndProcess

  static RunOutcome Show(Message message, os::FileError error = {}) {
    return {Action::ShowMessage, message, error, 0};
  }
  static RunOutcome End(int status) { return {Action::EndProcess, {}, {}, status}; }
  // What the user reads: the message's text, or nothing when the process ends.
  std::string_view Text() const {
    return action == Action::ShowMessage ? TextOf(message) : std::string_view{};
  }
};

// A step that can refuse answers with std::optional of what it makes:
// ComputePitch, BuildElementTable, ComputeArcAngles, PlanWave, ReadPointFile.
// Nothing means the run cannot go on. The standard type, so that it needs a
// room of its own no more than the rule does: wave/ and exchange/ know no
// messages, and run/, which calls them, names the message of each refusal.
// A step that can refuse for more than one reason gives the reason beside it
// (PlanWave the message, ReadPointFile the system's error).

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

// Runs the whole sequence with the exchange files in `workingDirectory`. Every
// failure leaves "temp.txt" as it was.
[[nodiscard]] RunOutcome RunExecute(const RunInput& input, const os::NativePath& workingDirectory);

}  // namespace quevra
