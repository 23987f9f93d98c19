// The terminate handler of the Windows executables, in place of libstdc++'s
// verbose one: that one names the exception's type through the demangler,
// which with the printf it uses is about 60 KB of a 300 KB exe. This one says
// the same without the type name and aborts the same way.

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

// libstdc++ makes this function the default terminate handler; a definition
// of ours keeps the archive's one, and the demangler it pulls in, out of the
// link. Only fputs: mingw's printf family is another 20 KB.
void __verbose_terminate_handler() {
  static bool terminating = false;  // a second call: the handler itself failed
  if (terminating) std::abort();
  terminating = true;
  if (const std::exception_ptr current = std::current_exception()) {
    std::fputs("terminate called after throwing an exception\n", stderr);
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      std::fputs("  what():  ", stderr);
      std::fputs(e.what(), stderr);
      std::fputc('\n', stderr);
    } catch (...) {
    }
  } else {
    std::fputs("terminate called without an active exception\n", stderr);
  }
  std::abort();
}

}  // namespace __gnu_cxx
