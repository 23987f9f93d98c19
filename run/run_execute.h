#pragma once
// The Execute run: from the three field texts, Check1 and the point file to
// "temp.txt". Shows nothing itself: it tells the caller what to do next.

#include <string_view>
#include <utility>

#include "os/os_types.h"
#include "exchange/point_file.h"
#include "run/exit_status.h"
#include "wave/wave_types.h"

namespace quevra {

struct RunInput {
  std::string_view heightText;  // Text1, as shown (UTF-8)
  std::string_view radiusText;  // Text2
  std::string_view widthText;   // Text3
  int check1 = 0;               // the value of Check1: 1 when ticked
};

struct RunOutcome {
  enum class Action { ShowMessage, EndProcess };
  Action action = Action::EndProcess;
  std::string_view message;  // ShowMessage: the exact text, UTF-8
  // ShowMessage for a file that cannot be read or written: the system's
  // reason, which the front end puts into words below the message.
  os::FileError error;
  int exitStatus = kExitWritten;  // EndProcess
  // With `error`: the folder the file was looked for or written in, by its
  // absolute name, which the front end shows below the reason.
  os::NativePath folder;

  static RunOutcome Show(std::string_view text, os::FileError error = {}, os::NativePath folder = {}) {
    return {Action::ShowMessage, text, error, 0, std::move(folder)};
  }
  static RunOutcome End(int status) { return {Action::EndProcess, {}, {}, status, {}}; }
};

// The computing part of a run, after the points are known to differ: the
// radius checks, pitch, element, angles and placement. On success `message` is
// empty and `wave` is ready for EmitWave; otherwise `message` is what to show.
struct WavePlan {
  std::string_view message;
  Wave wave;
};
[[nodiscard]] WavePlan PlanWave(const WaveParams& params, const HostPoints& points);

// The points as the point file gives them.
HostPoints PointsOf(const PointFile& file);

// Runs the whole sequence with the exchange files in `workingDirectory`. Every
// failure leaves "temp.txt" as it was.
[[nodiscard]] RunOutcome RunExecute(const RunInput& input, const os::NativePath& workingDirectory);

}  // namespace quevra
