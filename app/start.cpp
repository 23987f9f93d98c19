// quevra.exe's entry point, in place of mingw's start-up code (some 9 KB:
// the pseudo-relocations, TLS and math-error support it has none of, and the
// static constructors it has none of either). msvcrt.dll has made its own
// state when it was loaded; this gives wWinMain what the system's start-up
// would and ends through exit(), which flushes the streams.

#include <windows.h>

#include <cstdlib>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand);

namespace {

// The command line after the program's name, as WinMain gets it.
PWSTR Arguments() {
  PWSTR p = GetCommandLineW();
  const bool quoted = *p == L'"';
  if (quoted) ++p;
  while (*p != L'\0' && (quoted ? *p != L'"' : *p != L' ' && *p != L'\t')) ++p;
  if (quoted && *p == L'"') ++p;
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

}  // namespace

// The system enters with the stack aligned to 4 bytes on 32-bit Windows; the
// code, built for SSE2, assumes 16.
extern "C" __attribute__((force_align_arg_pointer)) void QuevraStart() {
#if defined(__i386__)
  // msvcrt's 32-bit maths runs on the x87: its precision is set here, as
  // mingw's start-up code sets it, not left to the loader, so that the bytes
  // of a wave do not depend on who started the process.
  __asm__ volatile("fninit");
#endif
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
  std::exit(wWinMain(GetModuleHandleW(nullptr), nullptr, Arguments(), show));
}
