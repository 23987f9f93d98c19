#pragma once
// Where the exchange files meet the operating system. Portable signatures;
// os_file.cpp holds the policy (what is read, when the output replaces the old
// file, what a failure leaves), os_file_posix.cpp and os_file_win32.cpp the
// primitives it is built on (os_primitives.h), one of them chosen by CMake.
// What else those two files define, for the other rooms, is declared in
// os_platform.h; the write-behind thread stands in write_behind.h.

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
// Reading stops at the size the file had when it was opened, so a file that
// another program keeps appending to cannot hold the reader; a file larger
// than `maxSize` then fails at once, unread, as too large (EFBIG; on Windows
// the program's own code, win32::kErrorFileTooLarge).
inline constexpr std::uint64_t kAnySize = ~std::uint64_t{0};
FileError ReadFileChunks(const NativePath& file, const std::function<void(std::string_view)>& chunk,
                         std::uint64_t maxSize = kAnySize);

// A file read whole more than once, each pass through the one handle it was
// opened with: a name given to another file between two passes still reads
// the first. Opened as ReadFileChunks opens a file (a regular file only),
// and every pass reads from its start to the size it had when opened.
class ReadingFile {
public:
  ReadingFile() = default;
  ReadingFile(const ReadingFile&) = delete;
  ReadingFile& operator=(const ReadingFile&) = delete;
  ~ReadingFile();

  FileError Open(const NativePath& file);
  FileError ReadChunks(const std::function<void(std::string_view)>& chunk);
  std::uint64_t Size() const { return size_; }  // what the file held at Open

private:
  std::intptr_t handle_ = -1;
  std::uint64_t size_ = 0;  // at Open
  bool read_ = false;       // a pass was made: the next one goes back first
};

// On by default: the temporary file of a ReplacingFile goes with the process if
// it dies before the commit (Linux: an unnamed O_TMPFILE file, named only when
// complete; Windows: a file marked for deletion until then). Off, it is a plain
// named file, as where the file system has no unnamed files; for tests of that
// path, whose leftovers the next run removes.
void SetProcessBoundTemporaries(bool enabled);

// The steps of a ReplacingFile, in their order: the temporary file created,
// written (once per Write), given the mode of the file it replaces, named
// (a bound file only), closed, renamed over the target.
enum class ReplaceStep { Create, Write, Mode, Name, Close, Rename };
// For tests of the protocol: called before every step; an error it returns is
// that step's failure, and it may end the process there. None by default.
using ReplaceStepHook = FileError (*)(ReplaceStep step);
void SetReplaceStepHook(ReplaceStepHook hook);

// The temporary files of a target "<name>" are "<name>.quevra-<slot>.tmp",
// slot 0 to kTemporarySlots - 1: a fixed set, so that a sweep looks up those
// names and never lists the folder, whose size (a host's folder may hold
// thousands of files) then costs nothing. A writer takes the first free slot;
// only a named temporary takes one for long (Windows; POSIX where the file
// system has no unnamed files), so this many writers of one target in one
// folder at a time are more than a user makes.
inline constexpr int kTemporarySlots = 16;

// Removes the temporary files of `name` in `folder` that no writer holds any
// more: what a run killed between naming its file and the rename left behind.
// Only regular files of the folder itself: never a link, never what a link
// points to. The writer's hold on its file decides, which a sweep in another
// pid namespace or on another machine of a share sees as well.
void RemoveEndedTemporaries(const NativePath& folder, const NativePath& name);

// Whether ReplacingFile::Open sweeps the folder of the target's leftovers
// first, or the caller has just done so (one sweep per run).
enum class Leftovers { Remove, AlreadyRemoved };

// A temporary file as the platform opened it.
struct TemporaryFile {
  std::intptr_t handle = -1;  // a descriptor on POSIX, a HANDLE on Windows; -1: none
  std::intptr_t hold = -1;    // POSIX: a second descriptor, holding the lock from Close to Rename
  NativePath name;            // empty while the file has no name
  bool bound = false;         // the system removes it if the process dies
};

// A file that replaces `name` in `folder` only when it is committed complete:
// written into a fresh temporary file beside the target and renamed over it,
// so the reader of the target sees either the old file or the whole new one,
// never a half-written one. Dropping it uncommitted removes the temporary file.
//
// Named temporary files are "<name>.quevra-<slot>.tmp". Open removes those
// that no writer holds (RemoveEndedTemporaries), and refuses a target
// that the user may not write (the read-only attribute; no write permission):
// such a file is kept as it is; Commit checks that once more. The new file
// keeps the permission bits and group of the one it replaces (POSIX; on Windows it has
// the folder's inherited permissions), so that in a shared folder the next
// user may replace it as they could the old one.
class ReplacingFile {
public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile() { Discard(); }

  FileError Open(const NativePath& folder, std::string_view name,
                 Leftovers leftovers = Leftovers::Remove);
  // The same for a file the user names, in any folder, its name in the
  // system's own characters. An existing target that is no regular file (a
  // folder, a link, a FIFO, a device) is refused at once (CheckPlainTarget),
  // without opening it: a user's path may name anything.
  FileError Open(const NativePath& path);
  FileError Write(const char* data, std::size_t size);
  // Any failure discards: the target is then as it was before Open.
  FileError Commit();
  void Discard();

private:
  NativePath target_;
  TemporaryFile temporary_;

  FileError OpenIn(const NativePath& folder, const NativePath& name, Leftovers leftovers);
};

}  // namespace quevra::os
