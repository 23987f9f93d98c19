// quevra-run: the Execute run without the dialog, in the current folder, for
// tests, benchmarks and batch use. Same run sequence, same exit statuses.

#include <cstdio>
#include <cstring>
#include <string_view>

#include "quevra_version.h"
#include "wave/run_execute.h"

namespace {

constexpr const char* kUsage =
    "usage: quevra-run [--height TEXT] [--radius TEXT] [--width TEXT] [--uniform]\n";

}  // namespace

// The three sizes stay text here and go to RunExecute as typed; the views point into argv or
// literals, which outlive the call. A repeated option overwrites the earlier value.
int main(int argc, char** argv) {
  std::string_view height = "100", radius = "20", width = "30";
  int check1 = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view* target = nullptr;
    if (arg == "--height") target = &height;
    else if (arg == "--radius") target = &radius;
    else if (arg == "--width") target = &width;
    else if (arg == "--uniform") {
      // Takes no value, so it must skip the check below, where a null target means a usage error.
      check1 = 1;
      continue;
    } else if (arg == "--version") {
      std::puts("quevra-run " QUEVRA_VERSION);
      return 0;
    }
    // The next argument is taken whatever it looks like: "--height --uniform" sets the height to
    // "--uniform".
    if (target == nullptr || i + 1 >= argc) {
      std::fputs(kUsage, stderr);
      return quevra::kExitUsage;
    }
    *target = argv[++i];
  }

  const quevra::RunOutcome outcome =
      quevra::RunExecute({height, radius, width, check1}, ".");
  if (outcome.action == quevra::RunOutcome::Action::ShowMessage) {
    // Written by length, so the message needs no terminating zero.
    std::fwrite(outcome.message.data(), 1, outcome.message.size(), stderr);
    std::fputc('\n', stderr);
    return quevra::kExitMessage;
  }
  return outcome.exitStatus;
}
