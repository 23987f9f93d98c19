#pragma once
// The functions that are written once per platform but are no primitives of
// the policy: what the other rooms ask of the system directly. Each one is
// defined in os_file_posix.cpp and in os_file_win32.cpp (CMake compiles the
// one of the target), beside the primitives of os_primitives.h; the platform
// text, below, in os_text_posix.cpp and os_text_win32.cpp.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "os/os_types.h"

namespace quevra::os {

// `folder`, the separator where one is needed, and `name`; `name` alone when
// `folder` is empty.
NativePath Join(const NativePath& folder, const NativePath& name);

// `path` cut after its last separator: the folder (with its separator, empty
// for a bare name) and the name, so that Join(folder, name) is `path` again.
void SplitFolder(const NativePath& path, NativePath& folder, NativePath& name);

// `folder` by its absolute name, as the system gives it for a person to look
// for ("C:\Users\...\図面" for "." on Windows, getcwd's answer on POSIX);
// `folder` itself when the system cannot say (a current folder since removed).
NativePath FullFolderName(const NativePath& folder);

// Which file a path names, as the system tells files apart: the device and
// inode on POSIX, the volume serial number and file index on Windows. "x",
// "./x", a hard link to x and a link to it name one file.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of what `path` names, links followed; fails as reading it would
// (no such file, no permission). Nothing is read, and nothing waits for a
// FIFO's other end.
FileError IdentifyFile(const NativePath& path, FileIdentity& identity);

// Whether a ReplacingFile may put a new file at `path`: when nothing is there,
// or a regular file that is not a link. Anything else the rename would destroy
// (a link, a device) or the user meant otherwise: a folder fails as writing it
// would (EISDIR, ERROR_ACCESS_DENIED); a link, a FIFO, a socket or a device as
// unsupported (ENOTSUP, ERROR_NOT_SUPPORTED). Looked at, never opened for
// reading or writing, so a FIFO without a reader is answered at once.
FileError CheckPlainTarget(const NativePath& path);

// A path from UTF-8, the program's own text (a command line's argument), and
// a path as UTF-8, for a message: the bytes as they are on POSIX, UTF-16 on
// Windows.
NativePath PathOfUtf8(std::string_view utf8);
std::string Utf8OfPath(const NativePath& path);

// The system's words for a failure, in UTF-8, for a person: strerror's on
// POSIX; on Windows FormatMessageW's in the user's language, and the
// program's own words for its own codes (win32/system_message.h).
std::string ErrorText(FileError error);

// A message to a standard stream (stdout or stderr), UTF-8. On Windows a
// console gets it as characters (WriteConsoleW, whatever its code page);
// anywhere else its bytes go to the C stream unchanged, for the caller to
// flush. The console write's failure; none for the C stream's bytes.
FileError WriteStandard(std::FILE* stream, std::string_view utf8);

// Why the last write to a standard stream failed: errno on POSIX; on Windows
// the system's code of the failed write, which the C runtime keeps in
// _doserrno (ERROR_WRITE_FAULT where it kept none).
FileError StandardStreamError();

// Whether this process may run on more than one CPU (its affinity): a second
// thread (WriteBehind) helps only then. True when the system does not say.
bool SeveralCpus();

}  // namespace quevra::os
