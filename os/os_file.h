#pragma once
// Where the exchange files meet the operating system. Portable signatures;
// os_file.cpp holds the policy (what is read, when the output replaces the old
// file, what a failure leaves), os_file_posix.cpp and os_file_win32.cpp the
// primitives it is built on (os_primitives.h), one of them chosen by CMake.

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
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

private:
  std::intptr_t handle_ = -1;
  std::uint64_t size_ = 0;  // at Open
  bool read_ = false;       // a pass was made: the next one goes back first
};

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

// The steps of a ReplacingFile, in their order: the temporary file created,
// written (once per Write), given the mode of the file it replaces, named
// (a bound file only), closed, renamed over the target.
enum class ReplaceStep { Create, Write, Mode, Name, Close, Rename };
// For tests of the protocol: called before every step; an error it returns is
// that step's failure, and it may end the process there. None by default.
using ReplaceStepHook = FileError (*)(ReplaceStep step);
void SetReplaceStepHook(ReplaceStepHook hook);

// Removes the temporary files "<name>.<pid>-<n>.tmp" in `folder` that no
// writer holds any more: what a run killed between naming its file and the
// rename left behind. Only names of exactly that form (no leading zeros, a pid
// the system can give, an attempt the program makes), and only regular files
// of the folder itself: never a link, never what a link points to. The writer's
// hold on its file decides, not its pid, which a sweep in another pid namespace
// or on another machine of a share cannot see. One read of the folder.
void RemoveEndedTemporaries(const NativePath& folder, const NativePath& name);

// Whether ReplacingFile::Open sweeps the folder of the target's leftovers
// first, or the caller has just done so (one read of the folder per run).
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
// Named temporary files are "<name>.<pid>-<n>.tmp". Open removes those that
// no writer holds (RemoveEndedTemporaries), and refuses a target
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

// `path` cut after its last separator: the folder (with its separator, empty
// for a bare name) and the name, so that Join(folder, name) is `path` again.
void SplitFolder(const NativePath& path, NativePath& folder, NativePath& name);

// A thread as the platform started it; filled in by the platform layer.
struct ThreadSlot {
  std::intptr_t handle = 0;
  void (*body)(void*) = nullptr;
  void* context = nullptr;
};

// Whether this process may run on more than one CPU (its affinity): a second
// thread helps only then. True when the system does not say.
bool SeveralCpus();

// Writes a ReplacingFile's data on a thread of its own while the caller fills
// the next buffer: a ring of kBuffers buffers, each handed to the thread when
// full and given back once written. For data of many buffers only; one buffer
// is written faster without a thread. The first write error is kept, later
// buffers are then given back unwritten, and the file is never committed here:
// the caller commits after Finish reports that everything was written.
class WriteBehind {
public:
  static constexpr int kBuffers = 4;

  WriteBehind() = default;
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  // Ends the thread after the writes handed over, as Finish(0) does.
  ~WriteBehind() { static_cast<void>(Finish(0)); }

  // Starts the thread writing into `file`, with buffers of `bufferSize` bytes.
  // False when no thread or buffers can be had: the caller writes itself.
  bool Start(ReplacingFile& file, std::size_t bufferSize);
  bool Running() const { return running_; }
  // The buffer to fill now, of the size given to Start.
  char* Buffer() const { return slots_[producer_].data; }
  // Hands the first `size` bytes of Buffer() over and waits until the next
  // buffer is free. Returns the first write error so far.
  FileError Hand(std::size_t size);
  // Hands the last `size` bytes over, waits until everything is written and
  // ends the thread. Returns the first write error; nothing when not running.
  FileError Finish(std::size_t size);

private:
  struct Slot {
    char* data = nullptr;
    std::size_t size = 0;
    bool last = false;  // the thread ends after this one
  };
  static void Drain(void* self);

  ReplacingFile* file_ = nullptr;
  Slot slots_[kBuffers];
  std::unique_ptr<char[]> memory_;
  int producer_ = 0;  // the slot being filled
  std::intptr_t full_ = 0, free_ = 0;  // the platform's counting semaphores
  ThreadSlot thread_;
  std::atomic<std::uint32_t> error_{0};  // written by the thread, read by the caller
  bool running_ = false;
};

}  // namespace quevra::os
