// The policy of the exchange files over the platform's primitives: reading in
// chunks, and replacing the output only when it is complete.

#include "os/os_file.h"

#include "os/os_platform.h"
#include "os/os_primitives.h"

namespace quevra::os {
namespace {

constexpr std::size_t kReadChunk = 1 << 16;
// Names tried for a temporary file before giving up: each taken one is a
// leftover of a running process or another file of that pattern.
constexpr int kNameAttempts = 100;
bool processBoundTemporaries = true;
ReplaceStepHook stepHook = nullptr;

FileError Hook(ReplaceStep step) { return stepHook != nullptr ? stepHook(step) : FileError{}; }

void AppendDecimal(NativePath& path, unsigned long long value) {
  PathChar digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<PathChar>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) path += digits[--n];
}

// "<target>.<pid>-<attempt>.tmp"
NativePath TemporaryName(const NativePath& target, int attempt) {
  NativePath name = target;
  name += PathChar('.');
  AppendDecimal(name, sys::ProcessId());
  name += PathChar('-');
  AppendDecimal(name, static_cast<unsigned long long>(attempt));
  name += AsciiPath(".tmp");
  return name;
}

// `create` with the temporary names in turn, until one is not taken.
template <typename Create>
FileError WithFreshName(const NativePath& target, Create create) {
  FileError error;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    error = create(TemporaryName(target, attempt));
    if (!sys::NameTaken(error)) break;
  }
  return error;
}

// Reads the decimal of `name` from `i` on, as AppendDecimal writes it: digits
// without a leading zero (0 alone), up to `max`; false for anything else.
bool ReadDecimal(const NativePath& name, std::size_t& i, unsigned long long max,
                 unsigned long long& value) {
  const std::size_t first = i;
  value = 0;
  while (i < name.size() && name[i] >= PathChar('0') && name[i] <= PathChar('9')) {
    const auto digit = static_cast<unsigned long long>(name[i] - PathChar('0'));
    if (i > first && value == 0) return false;  // a leading zero
    if (value > (max - digit) / 10) return false;
    value = value * 10 + digit;
    ++i;
  }
  return i > first;
}

// Whether `name` is "<prefix><pid>-<attempt>.tmp" exactly as TemporaryName
// makes it. Compared in the system's own characters: a folder may hold names
// that no narrow code page can spell.
bool IsTemporaryName(const NativePath& name, const NativePath& prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  std::size_t i = prefix.size();
  unsigned long long pid = 0, attempt = 0;
  if (!ReadDecimal(name, i, sys::MaxProcessId(), pid) || pid == 0) return false;
  if (i >= name.size() || name[i++] != PathChar('-')) return false;
  if (!ReadDecimal(name, i, kNameAttempts - 1, attempt)) return false;
  for (const char* tail = ".tmp"; *tail != '\0'; ++tail, ++i)
    if (i >= name.size() || name[i] != PathChar(*tail)) return false;
  return i == name.size();
}

}  // namespace

void SetProcessBoundTemporaries(bool enabled) { processBoundTemporaries = enabled; }
void SetReplaceStepHook(ReplaceStepHook hook) { stepHook = hook; }

void RemoveEndedTemporaries(const NativePath& folder, const NativePath& name) {
  const NativePath prefix = name + PathChar('.');
  sys::RemoveAbandoned(folder.empty() ? AsciiPath(".") : folder, prefix, &IsTemporaryName);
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
