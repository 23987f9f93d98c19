#pragma once
// The system's own kinds of path and of error, as the portable code sees them.

#include <cstdint>
#include <string>
#include <string_view>

namespace quevra::os {

// A path in the system's own characters, UTF-16 on Windows and bytes on
// POSIX, so that no conversion stands between a folder's name and the system
// (std::filesystem::path would bring its locale and code conversion machinery
// into the Windows executables). The one place that tells the two apart.
#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
using NativePath = std::basic_string<PathChar>;

// An ASCII text as a path: the exchange files' names, ".".
inline NativePath AsciiPath(std::string_view ascii) { return NativePath(ascii.begin(), ascii.end()); }

// Why a file operation failed, as the system said it: errno on POSIX, the code
// of GetLastError() on Windows; 0 when nothing failed. The text for a person
// comes from the system too (strerror, FormatMessageW), in the front end that
// shows it.
struct [[nodiscard]] FileError {
  std::uint32_t code = 0;

  bool failed() const { return code != 0; }
  friend bool operator==(FileError, FileError) = default;
};

}  // namespace quevra::os
