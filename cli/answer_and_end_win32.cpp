// quevra-run.exe's answer where the standard library would throw
// (win32/runtime_failure.h): the text on standard error, as the run's own
// messages are, and status 3.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "run/exit_status.h"
#include "run/messages.h"
#include "win32/runtime_failure.h"

namespace quevra::win32 {

void AnswerAndEnd(const char* what) noexcept {
  // fwrite alone: each other function of msvcrt's would be one more import.
  if (what == nullptr) {
    std::fwrite(messages::kOutOfMemory.data(), 1, messages::kOutOfMemory.size(), stderr);
  } else {
    std::fwrite(what, 1, std::strlen(what), stderr);
  }
  std::fwrite("\n", 1, 1, stderr);
  // No exit handlers: another thread may be writing.
  std::_Exit(kExitMessage);
}

}  // namespace quevra::win32
