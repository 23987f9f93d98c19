// Linked into a test build of quevra-run only, never into what is shipped: it
// kills the process at one step of replacing "temp.txt", as a kill in that
// moment would. QUEVRA_TEST_KILL_AT names the step (create, write, mode, name,
// close, rename: the process dies just before taking it); QUEVRA_TEST_NAMED=1
// makes the temporary file a named one, as where the file system has no
// unnamed files.

#include <cstdlib>
#include <string_view>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <csignal>
#endif

#include "os/os_file.h"

namespace {

using quevra::os::ReplaceStep;

ReplaceStep killAt = ReplaceStep::Create;

quevra::os::FileError KillAt(ReplaceStep step) {
  if (step == killAt) {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 9);
#else
    std::raise(SIGKILL);
#endif
  }
  return {};
}

const bool installed = [] {
  const char* named = std::getenv("QUEVRA_TEST_NAMED");
  if (named != nullptr && std::string_view(named) == "1") quevra::os::SetProcessBoundTemporaries(false);
  const char* at = std::getenv("QUEVRA_TEST_KILL_AT");
  if (at == nullptr) return false;
  const struct {
    std::string_view name;
    ReplaceStep step;
  } steps[] = {{"create", ReplaceStep::Create}, {"write", ReplaceStep::Write},
               {"mode", ReplaceStep::Mode},     {"name", ReplaceStep::Name},
               {"close", ReplaceStep::Close},   {"rename", ReplaceStep::Rename}};
  for (const auto& s : steps)
    if (s.name == at) {
      killAt = s.step;
      quevra::os::SetReplaceStepHook(&KillAt);
      return true;
    }
  std::abort();  // a step of no such name: the test is wrong
}();

}  // namespace
