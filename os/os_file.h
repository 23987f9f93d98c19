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
FileError ReadFileChunks(const NativePath& file, const std::function<void(std::string_view)>& chunk);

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

// A thread as the platform started it; filled in by the platform layer.
struct ThreadSlot {
  std::intptr_t handle = 0;
  void (*body)(void*) = nullptr;
  void* context = nullptr;
};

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
