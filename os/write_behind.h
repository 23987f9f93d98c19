#pragma once
// The thread that writes a long output while the caller formats the rest.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "os/os_file.h"
#include "os/os_types.h"

namespace quevra::os {

// A thread as the platform started it; filled in by the platform layer.
struct ThreadSlot {
  std::intptr_t handle = 0;
  void (*body)(void*) = nullptr;
  void* context = nullptr;
};

// Writes a ReplacingFile's data on a thread of its own while the caller fills
// the next buffer: a ring of kBuffers buffers, each handed to the thread when
// full and given back once written. For data of many buffers only; one buffer
// is written faster without a thread, and on one CPU (SeveralCpus) the thread
// only takes turns with the caller. The first write error is kept, later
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
