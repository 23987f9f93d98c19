// The write-behind thread over the platform's threads and semaphores.

#include "os/write_behind.h"

#include <new>

#include "os/os_primitives.h"

namespace quevra::os {

bool WriteBehind::Start(ReplacingFile& file, std::size_t bufferSize) {
  if (running_) return true;
  if (bufferSize == 0 || bufferSize > std::size_t(-1) / kBuffers) return false;
  full_ = sys::NewSemaphore(0);
  free_ = sys::NewSemaphore(kBuffers - 1);  // the first buffer is the caller's from the start
  memory_.reset(new (std::nothrow) char[kBuffers * bufferSize]);
  if (full_ != 0 && free_ != 0 && memory_) {
    for (int i = 0; i < kBuffers; ++i) slots_[i] = {memory_.get() + i * bufferSize, 0, false};
    file_ = &file;
    producer_ = 0;
    error_ = 0;
    thread_ = {0, &Drain, this};
    running_ = sys::StartThread(thread_);
  }
  if (!running_) {
    if (full_ != 0) sys::DeleteSemaphore(full_);
    if (free_ != 0) sys::DeleteSemaphore(free_);
    memory_.reset();
  }
  return running_;
}

// The thread: the buffers in the order they were handed over; after a failure
// they go back unwritten, so the caller never waits for a file that is lost.
void WriteBehind::Drain(void* self) {
  WriteBehind& w = *static_cast<WriteBehind*>(self);
  for (int consumer = 0;; consumer = (consumer + 1) % kBuffers) {
    sys::WaitSemaphore(w.full_);
    const Slot& slot = w.slots_[consumer];
    if (slot.size > 0 && w.error_.load(std::memory_order_relaxed) == 0) {
      const FileError error = w.file_->Write(slot.data, slot.size);
      if (error.failed()) w.error_.store(error.code, std::memory_order_relaxed);
    }
    if (slot.last) return;
    sys::PostSemaphore(w.free_);
  }
}

FileError WriteBehind::Hand(std::size_t size) {
  if (!running_) return sys::NotOpen();
  slots_[producer_].size = size;
  slots_[producer_].last = false;
  sys::PostSemaphore(full_);
  producer_ = (producer_ + 1) % kBuffers;
  sys::WaitSemaphore(free_);  // the slot now at producer_ has been written
  return {error_.load(std::memory_order_relaxed)};
}

FileError WriteBehind::Finish(std::size_t size) {
  if (!running_) return {};
  slots_[producer_].size = size;
  slots_[producer_].last = true;
  sys::PostSemaphore(full_);
  sys::JoinThread(thread_);  // every write has returned
  running_ = false;
  sys::DeleteSemaphore(full_);
  sys::DeleteSemaphore(free_);
  memory_.reset();
  return {error_.load(std::memory_order_relaxed)};
}

}  // namespace quevra::os
