// quevra-run.exe's entry point, in place of mingw's start-up code (some 9 KB:
// the pseudo-relocations, TLS and math-error support it has none of, and the
// static constructors it has none of either). msvcrt.dll has made its own
// state when it was loaded; this takes the UTF-16 arguments from it, unglobbed
// as mingw's would give them, and ends through exit(), which flushes the
// streams.

#include <cstdlib>

extern "C" {
struct StartupInfo {
  int newMode;
};
// msvcrt's: the arguments and environment of the process.
int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int glob, StartupInfo* info);
}

int wmain(int argc, wchar_t** argv);

// The system enters with the stack aligned to 4 bytes on 32-bit Windows; the
// code, built for SSE2, assumes 16.
extern "C" __attribute__((force_align_arg_pointer)) void QuevraRunStart() {
#if defined(__i386__)
  // msvcrt's 32-bit maths runs on the x87: its precision is set here, as
  // mingw's start-up code sets it, not left to the loader, so that the bytes
  // of a wave do not depend on who started the process.
  __asm__ volatile("fninit");
#endif
  int argc = 0;
  wchar_t** argv = nullptr;
  wchar_t** env = nullptr;
  StartupInfo info{0};
  if (__wgetmainargs(&argc, &argv, &env, 0, &info) < 0) std::exit(255);
  std::exit(wmain(argc, argv));
}
