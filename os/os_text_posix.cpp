// The POSIX side of the platform text in os_platform.h: paths are bytes, the
// error's words strerror's, a message its bytes. A file of its own, so that an executable that
// shows no such text links none of it.

#include <cerrno>
#include <cstring>

#include "os/os_platform.h"

namespace quevra::os {

NativePath PathOfUtf8(std::string_view utf8) { return NativePath(utf8); }
std::string Utf8OfPath(const NativePath& path) { return path; }

std::string ErrorText(FileError error) { return std::strerror(static_cast<int>(error.code)); }

FileError WriteStandard(std::FILE* stream, std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  return {};
}

FileError StandardStreamError() { return {static_cast<std::uint32_t>(errno != 0 ? errno : EIO)}; }

}  // namespace quevra::os
