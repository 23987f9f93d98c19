// quevra-run: the Execute run without the dialog, in the current folder, for
// tests, benchmarks and batch use. Same run sequence, same exit statuses; a
// message goes to standard error, for a file with the system's reason on a
// second line and the folder on a third.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "os/os_types.h"
#include "quevra_version.h"
#include "run/messages.h"
#include "run/run_execute.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "win32/system_message.h"
#include "win32/text_convert.h"
#else
#include <csignal>
#endif

namespace {

// A folder's name in UTF-8, as the system gives it (bytes on POSIX).
std::string Utf8(const quevra::os::NativePath& name) {
#ifdef _WIN32
  return quevra::win32::Narrow(name);
#else
  return name;
#endif
}

// The system's words for a file operation's failure, in UTF-8.
std::string Reason(quevra::os::FileError error) {
#ifdef _WIN32
  return quevra::win32::Narrow(quevra::win32::SystemMessage(error.code));
#else
  return std::strerror(static_cast<int>(error.code));
#endif
}

void WriteLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

constexpr const char* kUsage =
    "usage: quevra-run [--height TEXT] [--radius TEXT] [--width TEXT] [--uniform]\n";

// The arguments in UTF-8, the program's own text.
int Run(const std::vector<std::string>& args) {
  std::string_view height = "100", radius = "20", width = "30";
  int check1 = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    std::string_view* target = nullptr;
    if (arg == "--height") target = &height;
    else if (arg == "--radius") target = &radius;
    else if (arg == "--width") target = &width;
    else if (arg == "--uniform") {
      check1 = 1;
      continue;
    } else if (arg == "--version") {
      std::puts("quevra-run " QUEVRA_VERSION);
      return 0;
    }
    if (target == nullptr || i + 1 >= args.size()) {
      std::fputs(kUsage, stderr);
      return quevra::kExitUsage;
    }
    *target = args[++i];
  }

  const quevra::RunOutcome outcome =
      quevra::RunExecute({height, radius, width, check1}, quevra::os::AsciiPath("."));
  if (outcome.action == quevra::RunOutcome::Action::ShowMessage) {
    WriteLine(outcome.message);
    if (outcome.error.failed()) {
      WriteLine(Reason(outcome.error));
      WriteLine(std::string(quevra::messages::kFolderLabel) + Utf8(outcome.folder));
    }
    return quevra::kExitMessage;
  }
  return outcome.exitStatus;
}

}  // namespace

#ifdef _WIN32
// The command line as UTF-16, converted the way the dialog converts its field
// texts: the ANSI code page's best-fit mapping would turn "１２" into 12.
int wmain(int argc, wchar_t** argv) {
  // The message in the same bytes as the native build's: UTF-8, ended by LF.
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(quevra::win32::Narrow(argv[i]));
  return Run(args);
}
#else
int main(int argc, char** argv) {
  // A file size limit then fails the write with EFBIG, which the run answers
  // with its message, instead of ending the process in the middle of the wave.
  std::signal(SIGXFSZ, SIG_IGN);
  return Run(std::vector<std::string>(argv, argv + argc));
}
#endif
