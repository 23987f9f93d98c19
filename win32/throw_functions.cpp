// libstdc++'s throw functions, defined here for the Windows executables,
// which are built without exceptions: each answers the user and ends the
// process (win32/runtime_failure.h) with the text the library's exception
// would carry, or as memory that ran out for bad_alloc. The library keeps all
// of them in one object, which throws, and links the exception runtime and
// the unwinder, the old ABI's copy-on-write string and std::random_device that
// the exception types' string constructors reach. All of them are defined, so
// the library's object is never wanted beside them (it would be a duplicate
// definition); so is std::function's, whose object (functional.o) throws too.

#include <cstdarg>
#include <cstddef>

#include "win32/runtime_failure.h"

namespace {

// libstdc++'s formatter for its own range messages knows %s, %zu and %%; so
// does this one. A text too long for the buffer is cut.
void FormatRangeMessage(char* out, std::size_t size, const char* format, std::va_list args) {
  char* const last = out + size - 1;
  auto put = [&](char c) {
    if (out < last) *out++ = c;
  };
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      put(*p);
    } else if (p[1] == '%') {
      put('%');
      ++p;
    } else if (p[1] == 's') {
      for (const char* s = va_arg(args, const char*); *s != '\0'; ++s) put(*s);
      ++p;
    } else if (p[1] == 'z' && p[2] == 'u') {
      char digits[20];
      int n = 0;
      for (std::size_t value = va_arg(args, std::size_t); n == 0 || value != 0; value /= 10)
        digits[n++] = static_cast<char>('0' + value % 10);
      while (n > 0) put(digits[--n]);
      p += 2;
    } else {
      put('%');
    }
  }
  *out = '\0';
}

}  // namespace

namespace std {

using quevra::win32::AnswerAndEnd;

void __throw_bad_exception() { AnswerAndEnd("std::bad_exception"); }
void __throw_bad_alloc() { AnswerAndEnd(nullptr); }
void __throw_bad_array_new_length() { AnswerAndEnd(nullptr); }
void __throw_bad_cast() { AnswerAndEnd("std::bad_cast"); }
void __throw_bad_typeid() { AnswerAndEnd("std::bad_typeid"); }
void __throw_logic_error(const char* what) { AnswerAndEnd(what); }
void __throw_domain_error(const char* what) { AnswerAndEnd(what); }
void __throw_invalid_argument(const char* what) { AnswerAndEnd(what); }
void __throw_length_error(const char* what) { AnswerAndEnd(what); }
void __throw_out_of_range(const char* what) { AnswerAndEnd(what); }
void __throw_runtime_error(const char* what) { AnswerAndEnd(what); }
void __throw_range_error(const char* what) { AnswerAndEnd(what); }
void __throw_overflow_error(const char* what) { AnswerAndEnd(what); }
void __throw_underflow_error(const char* what) { AnswerAndEnd(what); }
void __throw_bad_function_call() { AnswerAndEnd("bad_function_call"); }

void __throw_out_of_range_fmt(const char* format, ...) {
  // The library's messages hold two numbers and a short name at most.
  char text[1024];
  std::va_list args;
  va_start(args, format);
  FormatRangeMessage(text, sizeof text, format, args);
  va_end(args);
  AnswerAndEnd(text);
}

}  // namespace std
