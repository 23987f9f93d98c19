// The Win32 side of the platform text in os_platform.h: paths in UTF-16, the
// error's words the system's (and the program's own for its own codes), a
// message characters on a console, all through win32/'s text. A file of its
// own, so that an executable that shows no such text (quevra.exe, whose
// dialog words its errors itself) links none of it.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>

#include "os/os_platform.h"
#include "win32/console_text.h"
#include "win32/system_message.h"
#include "win32/text_convert.h"

namespace quevra::os {

NativePath PathOfUtf8(std::string_view utf8) { return win32::Widen(utf8); }
std::string Utf8OfPath(const NativePath& path) { return win32::Narrow(path); }

std::string ErrorText(FileError error) { return win32::Narrow(win32::SystemMessage(error.code)); }

FileError WriteStandard(std::FILE* stream, std::string_view utf8) { return {win32::WriteText(stream, utf8)}; }

// The C runtime keeps the system's code of a failed write in _doserrno.
FileError StandardStreamError() {
  return {_doserrno != 0 ? static_cast<std::uint32_t>(_doserrno) : std::uint32_t{ERROR_WRITE_FAULT}};
}

}  // namespace quevra::os
