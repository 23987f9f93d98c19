// The policy of the exchange files over the platform's primitives: reading in
// chunks, and replacing the output only when it is complete.

#include "os/os_file.h"

#include "os/os_platform.h"
#include "os/os_primitives.h"

namespace quevra::os {
namespace {

constexpr std::size_t kReadChunk = 1 << 16;
bool processBoundTemporaries = true;
ReplaceStepHook stepHook = nullptr;

FileError Hook(ReplaceStep step) { return stepHook != nullptr ? stepHook(step) : FileError{}; }

// "<target>.quevra-<slot>.tmp"
NativePath TemporaryName(const NativePath& target, int slot) {
  NativePath name = target;
  name += AsciiPath(".quevra-");
  if (slot >= 10) name += static_cast<PathChar>('0' + slot / 10);
  name += static_cast<PathChar>('0' + slot % 10);
  name += AsciiPath(".tmp");
  return name;
}

// `create` with the temporary names in turn, until one is not taken.
template <typename Create>
FileError WithFreshName(const NativePath& target, Create create) {
  FileError error;
  for (int slot = 0; slot < kTemporarySlots; ++slot) {
    error = create(TemporaryName(target, slot));
    if (!sys::NameTaken(error)) break;
  }
  return error;
}

}  // namespace

void SetProcessBoundTemporaries(bool enabled) { processBoundTemporaries = enabled; }
void SetReplaceStepHook(ReplaceStepHook hook) { stepHook = hook; }

void RemoveEndedTemporaries(const NativePath& folder, const NativePath& name) {
  NativePath names[kTemporarySlots];
  for (int slot = 0; slot < kTemporarySlots; ++slot) names[slot] = TemporaryName(name, slot);
  sys::RemoveAbandoned(folder.empty() ? AsciiPath(".") : folder, name + AsciiPath(".quevra-*.tmp"), names,
                       kTemporarySlots);
}

FileError ReadFileChunks(const NativePath& file, const std::function<void(std::string_view)>& chunk,
                         std::uint64_t maxSize) {
  ReadingFile reading;
  if (const FileError error = reading.Open(file); error.failed()) return error;
  if (reading.Size() > maxSize) return sys::TooLarge();
  return reading.ReadChunks(chunk);
}

ReadingFile::~ReadingFile() { sys::CloseReading(handle_); }

FileError ReadingFile::Open(const NativePath& file) {
  sys::CloseReading(handle_);
  read_ = false;
  return sys::OpenForReading(file, handle_, size_);
}

FileError ReadingFile::ReadChunks(const std::function<void(std::string_view)>& chunk) {
  if (handle_ == -1) return sys::NotOpen();
  if (read_)
    if (const FileError error = sys::Rewind(handle_); error.failed()) return error;
  read_ = true;
  // On the stack, so any thread may read: a thread-local buffer would link the
  // Windows executables to a thread library, and a static one would be 64 KiB
  // of zeros in their files (GCC puts a zeroed object of its own data section
  // into .data on Windows).
  char buffer[kReadChunk];
  for (std::uint64_t left = size_; left > 0;) {
    std::size_t got = 0;
    const FileError error =
        sys::Read(handle_, buffer, left < kReadChunk ? static_cast<std::size_t>(left) : kReadChunk, got);
    if (error.failed()) return error;
    if (got == 0) break;  // cut short meanwhile
    left -= got;
    chunk(std::string_view(buffer, got));
  }
  return {};
}

FileError ReplacingFile::Open(const NativePath& folder, std::string_view name, Leftovers leftovers) {
  return OpenIn(folder, AsciiPath(name), leftovers);
}

FileError ReplacingFile::Open(const NativePath& path) {
  Discard();
  NativePath folder, name;
  SplitFolder(path, folder, name);
  if (name.empty()) return sys::NoFileName();
  if (const FileError error = CheckPlainTarget(path); error.failed()) return error;
  return OpenIn(folder, name, Leftovers::Remove);
}

FileError ReplacingFile::OpenIn(const NativePath& folder, const NativePath& name, Leftovers leftovers) {
  Discard();
  target_ = Join(folder, name);
  if (leftovers == Leftovers::Remove) RemoveEndedTemporaries(folder, name);
  if (const FileError error = sys::CheckReplaceable(target_); error.failed()) return error;
  if (const FileError error = Hook(ReplaceStep::Create); error.failed()) return error;
  if (processBoundTemporaries) {
    const FileError bound = WithFreshName(
        target_, [&](const NativePath& n) { return sys::CreateBound(folder, n, temporary_); });
    if (!bound.failed()) return {};
    // No such file here (a file system without unnamed files), or a failure
    // that the named file below meets as well.
  }
  return WithFreshName(target_, [&](const NativePath& n) { return sys::CreateNamed(n, temporary_); });
}

FileError ReplacingFile::Write(const char* data, std::size_t size) {
  if (temporary_.handle == -1) return sys::NotOpen();
  if (const FileError error = Hook(ReplaceStep::Write); error.failed()) return error;
  return sys::WriteAll(temporary_, data, size);
}

FileError ReplacingFile::Commit() {
  if (temporary_.handle == -1) return sys::NotOpen();
  // Checked again at the end: the target may be protected while it is written.
  FileError error = sys::CheckReplaceable(target_);
  // The old file's permission bits, while the new one is still open.
  if (!error.failed()) error = Hook(ReplaceStep::Mode);
  if (!error.failed()) error = sys::KeepMode(target_, temporary_);
  // A bound file gets its name, or loses its deletion mark, only now, complete.
  if (!error.failed() && temporary_.bound) {
    error = Hook(ReplaceStep::Name);
    if (!error.failed())
      error = WithFreshName(target_, [&](const NativePath& n) { return sys::Unbind(temporary_, n); });
  }
  if (!error.failed()) error = Hook(ReplaceStep::Close);
  if (!error.failed()) error = sys::Close(temporary_);
  if (!error.failed()) error = Hook(ReplaceStep::Rename);
  if (!error.failed()) error = sys::Rename(temporary_, target_);
  if (error.failed()) {
    Discard();
    return error;
  }
  temporary_ = {};
  return {};
}

void ReplacingFile::Discard() {
  sys::Abandon(temporary_);
  temporary_ = {};
}

}  // namespace quevra::os
