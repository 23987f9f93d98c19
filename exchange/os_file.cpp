#include "exchange/os_file.h"

#include <string>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quevra::os {
namespace {

constexpr std::size_t kReadChunk = 1 << 16;

#ifdef _WIN32
unsigned long ProcessId() { return GetCurrentProcessId(); }
#else
unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }
#endif

std::filesystem::path TemporaryName(const std::filesystem::path& target, int attempt) {
  std::string suffix = ".";
  suffix += std::to_string(ProcessId());
  suffix += '-';
  suffix += std::to_string(attempt);
  suffix += ".tmp";
  std::filesystem::path p = target;
  p += suffix;
  return p;
}

}  // namespace

#ifdef _WIN32

bool ReadFileChunks(const std::filesystem::path& file,
                    const std::function<void(std::string_view)>& chunk) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  static thread_local char buffer[kReadChunk];
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buffer, static_cast<DWORD>(kReadChunk), &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    chunk(std::string_view(buffer, got));
  }
  ::CloseHandle(h);
  return ok;
}

bool ReplacingFile::IsOpen() const { return handle_ != nullptr; }

bool ReplacingFile::Open(const std::filesystem::path& target) {
  Discard();
  target_ = target;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = TemporaryName(target, attempt);
    HANDLE h = CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = h;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  temporary_.clear();
  return false;
}

bool ReplacingFile::Write(const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle_), data, piece, &written, nullptr) || written == 0)
      return false;
    data += written;
    size -= written;
  }
  return true;
}

void ReplacingFile::CloseHandle() {
  if (handle_ != nullptr) {
    ::CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
  }
}

bool ReplacingFile::Commit() {
  if (!IsOpen()) return false;
  CloseHandle();
  // MoveFileEx replaces in one step; a target that is a folder or locked fails.
  if (!MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    Discard();
    return false;
  }
  temporary_.clear();
  return true;
}

void ReplacingFile::Discard() {
  CloseHandle();
  if (!temporary_.empty()) {
    DeleteFileW(temporary_.c_str());
    temporary_.clear();
  }
}

#else

bool ReadFileChunks(const std::filesystem::path& file,
                    const std::function<void(std::string_view)>& chunk) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  static thread_local char buffer[kReadChunk];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, kReadChunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;  // EISDIR for a folder, EIO, ...
      break;
    }
    if (got == 0) break;
    chunk(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
  ::close(fd);
  return ok;
}

bool ReplacingFile::IsOpen() const { return fd_ >= 0; }

bool ReplacingFile::Open(const std::filesystem::path& target) {
  Discard();
  target_ = target;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = TemporaryName(target, attempt);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    if (errno != EEXIST) break;
  }
  temporary_.clear();
  return false;
}

bool ReplacingFile::Write(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;  // ENOSPC, EFBIG, EIO, ...
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void ReplacingFile::CloseHandle() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool ReplacingFile::Commit() {
  if (!IsOpen()) return false;
  // close() can report a delayed write error (NFS, quotas): it counts as a failure.
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    Discard();
    return false;
  }
  temporary_.clear();
  return true;
}

void ReplacingFile::Discard() {
  CloseHandle();
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

#endif

}  // namespace quevra::os
