#include "exchange/os_file.h"

#include <string>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quevra::os {
namespace {

constexpr std::size_t kReadChunk = 1 << 16;
bool processBoundTemporaries = true;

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

bool ProcessRuns(unsigned long long pid);

// The pid of a temporary file's name "<target>.<pid>-<n>.tmp", or false when
// the name is of another pattern. Compared in the system's own characters: a
// folder may hold names that no narrow code page can spell.
bool TemporaryPid(const std::filesystem::path::string_type& name,
                  const std::filesystem::path::string_type& prefix, unsigned long long& pid) {
  using Char = std::filesystem::path::value_type;
  const std::filesystem::path::string_type tail = std::filesystem::path(".tmp").native();
  if (name.size() <= prefix.size() + tail.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  pid = 0;
  int pidDigits = 0, countDigits = 0;
  bool dash = false;
  for (std::size_t i = prefix.size(); i < name.size() - tail.size(); ++i) {
    const Char c = name[i];
    if (c == Char('-') && !dash) {
      dash = true;
    } else if (c >= Char('0') && c <= Char('9')) {
      if (dash) {
        ++countDigits;
      } else if (++pidDigits <= 19) {
        pid = pid * 10 + static_cast<unsigned long long>(c - Char('0'));
      } else {
        pid = ~0ull;  // more digits than any pid has: no such process runs
      }
    } else {
      return false;
    }
  }
  return dash && pidDigits > 0 && countDigits > 0;
}

// Removes the temporary files of processes that no longer run. A pid that runs
// again, reused by another process, only keeps a leftover until that one ends.
void RemoveEndedTemporaries(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::filesystem::path::string_type prefix =
      target.filename().native() + std::filesystem::path::value_type('.');
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    unsigned long long pid = 0;
    if (!TemporaryPid(it->path().filename().native(), prefix, pid)) continue;
    if (pid == ProcessId() || ProcessRuns(pid)) continue;
    std::error_code kind;
    if (it->symlink_status(kind).type() != std::filesystem::file_type::regular) continue;
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace

void SetProcessBoundTemporaries(bool enabled) { processBoundTemporaries = enabled; }

#ifdef _WIN32

namespace {

bool ProcessRuns(unsigned long long pid) {
  if (pid == 0 || pid > 0xFFFFFFFFull) return false;
  const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;  // runs, but not ours
  DWORD code = 0;
  const bool runs = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  ::CloseHandle(h);
  return runs;
}

// The read-only attribute is how a Windows user protects a file.
bool MayReplace(const std::filesystem::path& target) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;  // none yet
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||  // the rename fails on it
         (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

bool SetDeletePending(HANDLE h, bool pending) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = pending ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != 0;
}

}  // namespace

bool ReadFileChunks(const std::filesystem::path& file,
                    const std::function<void(std::string_view)>& chunk) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (GetFileType(h) != FILE_TYPE_DISK) {  // a pipe, a console, a device
    ::CloseHandle(h);
    return false;
  }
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
  RemoveEndedTemporaries(target);
  if (!MayReplace(target)) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = TemporaryName(target, attempt);
    // DELETE access for the disposition: while it is set, the system deletes
    // the file when its last handle closes, which a dying process does too.
    HANDLE h = CreateFileW(temporary_.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = h;
      deletePending_ = processBoundTemporaries && SetDeletePending(h, true);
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
  deletePending_ = false;
}

bool ReplacingFile::Commit() {
  if (!IsOpen()) return false;
  // Kept until the end: the file may be made read-only while the wave is written.
  if (!MayReplace(target_) ||
      (deletePending_ && !SetDeletePending(static_cast<HANDLE>(handle_), false))) {
    Discard();
    return false;
  }
  deletePending_ = false;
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
  CloseHandle();  // deletes a file still marked for deletion
  if (!temporary_.empty()) {
    DeleteFileW(temporary_.c_str());
    temporary_.clear();
  }
}

#else

namespace {

bool ProcessRuns(unsigned long long pid) {
  if (pid == 0 || pid > 0x7FFFFFFFull) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// A file the user may not write is one they protected. The effective ids
// decide, as they do for open(): root may write anything, as with any program.
bool MayReplace(const std::filesystem::path& target) {
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0) return true;
  return errno != EACCES && errno != EPERM && errno != EROFS;  // absent: nothing to protect
}

}  // namespace

bool ReadFileChunks(const std::filesystem::path& file,
                    const std::function<void(std::string_view)>& chunk) {
  // O_NONBLOCK: opening a FIFO without a writer would wait for one. A regular
  // file ignores the flag, and nothing else is read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return false;
  }
  static thread_local char buffer[kReadChunk];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, kReadChunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;  // EIO, ...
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
  RemoveEndedTemporaries(target);
  if (!MayReplace(target)) return false;
#ifdef O_TMPFILE
  if (processBoundTemporaries) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    // EOPNOTSUPP (no support in the file system), EISDIR (older kernels), or a
    // real failure that the named file below meets as well.
  }
#endif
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
  // Kept until the end: the file may be protected while the wave is written.
  if (!MayReplace(target_)) {
    Discard();
    return false;
  }
  if (temporary_.empty()) {
    // The unnamed file gets its temporary name only now, complete. linkat
    // cannot replace, so the rename below does. /proc gives the link without
    // privileges; AT_EMPTY_PATH is the way where /proc is not mounted.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
      const std::filesystem::path name = TemporaryName(target_, attempt);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
          (errno == ENOENT && ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0))
        temporary_ = name;
      else if (errno != EEXIST)
        break;
    }
    if (temporary_.empty()) {
      Discard();
      return false;
    }
  }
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
  CloseHandle();  // an unnamed file ends with it
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

#endif

}  // namespace quevra::os
