#pragma once
// Process exit statuses, the same for the dialog and the headless front end.

namespace quevra {

enum ExitStatus : int {
  kExitWritten = 0,         // "temp.txt" written: the wave, or the message record
  kExitNothingWritten = 1,  // ended without output: empty point file, Cancel
  kExitUsage = 2,           // quevra-run only: bad arguments
  kExitMessage = 3,         // quevra-run only: the dialog would have shown a message
};

}  // namespace quevra
