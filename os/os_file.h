#pragma once
// Where the exchange files meet the operating system. Portable signatures;
// os_file.cpp holds the policy (what is read, when the output replaces the old
// file, what a failure leaves), os_file_posix.cpp and os_file_win32.cpp the
// primitives it is built on (os_primitives.h), one of them chosen by CMake.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "os/os_types.h"

namespace quevra::os {

// Calls `chunk` with consecutive pieces of the file until its end. Fails when
// the file cannot be opened or a read fails (a folder, no permission, ...), and
// at once, without reading, when it is no regular file: a FIFO, a socket or a
// device (/dev/zero) would block the opening or never end.
FileError ReadFileChunks(const NativePath& file, const std::function<void(std::string_view)>& chunk);

// `folder` by its absolute name, as the system gives it for a person to look
// for ("C:\Users\...\図面" for "." on Windows, getcwd's answer on POSIX);
// `folder` itself when the system cannot say (a current folder since removed).
NativePath FullFolderName(const NativePath& folder);

// On by default: the temporary file of a ReplacingFile goes with the process if
// it dies before the commit (Linux: an unnamed O_TMPFILE file, named only when
// complete; Windows: a file marked for deletion until then). Off, it is a plain
// named file, as where the file system has no unnamed files; for tests of that
// path, whose leftovers the next run removes.
void SetProcessBoundTemporaries(bool enabled);

// A temporary file as the platform opened it.
struct TemporaryFile {
  std::intptr_t handle = -1;  // a descriptor on POSIX, a HANDLE on Windows; -1: none
  NativePath name;            // empty while the file has no name
  bool bound = false;         // the system removes it if the process dies
};

// A file that replaces `name` in `folder` only when it is committed complete:
// written into a fresh temporary file beside the target and renamed over it,
// so the reader of the target sees either the old file or the whole new one,
// never a half-written one. Dropping it uncommitted removes the temporary file.
//
// Named temporary files are "<name>.<pid>-<n>.tmp". Open removes those of
// processes that no longer run (a run killed mid-wave, where the file could
// not go with it), and refuses a target that the user may not write (the
// read-only attribute; no write permission): such a file is kept as it is.
class ReplacingFile {
public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile() { Discard(); }

  FileError Open(const NativePath& folder, std::string_view name);
  FileError Write(const char* data, std::size_t size);
  // Any failure discards: the target is then as it was before Open.
  FileError Commit();
  void Discard();

private:
  NativePath target_;
  TemporaryFile temporary_;
};

}  // namespace quevra::os
