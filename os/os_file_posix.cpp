// The POSIX primitives of os_file: descriptors, errno, O_TMPFILE.

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <string>

#include "os/os_primitives.h"

namespace quevra::os {

NativePath Join(const NativePath& folder, const NativePath& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

NativePath FullFolderName(const NativePath& folder) {
  if (!folder.empty() && folder.front() == '/') return folder;
  char* current = ::getcwd(nullptr, 0);  // allocated at its size
  if (current == nullptr) return folder;
  NativePath full = current;
  std::free(current);
  return folder.empty() || folder == "." ? full : Join(full, folder);
}

namespace sys {
namespace {

// errno as a FileError; never 0, even where a call failed without setting it.
FileError Errno() { return {static_cast<std::uint32_t>(errno != 0 ? errno : EIO)}; }

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

FileError NotOpen() { return {EBADF}; }
FileError TooLarge() { return {EFBIG}; }
bool NameTaken(FileError error) { return error.code == EEXIST; }

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

bool ProcessRuns(unsigned long long pid) {
  if (pid == 0 || pid > 0x7FFFFFFFull) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

FileError OpenForReading(const NativePath& path, std::intptr_t& handle, std::uint64_t& size) {
  // O_NONBLOCK: opening a FIFO without a writer would wait for one. A regular
  // file ignores the flag, and nothing else is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Errno();  // ENOENT, EACCES; ENXIO for a socket
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const FileError error = Errno();
    ::close(fd);
    return error;
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    // What reading a folder would say; for a FIFO or a device the system has
    // no complaint (they read as empty or endless): refused as unsupported.
    return {static_cast<std::uint32_t>(S_ISDIR(status.st_mode) ? EISDIR : ENOTSUP)};
  }
  handle = fd;
  size = static_cast<std::uint64_t>(status.st_size);
  return {};
}

FileError Read(std::intptr_t handle, char* buffer, std::size_t size, std::size_t& got) {
  for (;;) {
    const ssize_t n = ::read(Fd(handle), buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return {};
    }
    if (errno != EINTR) return Errno();  // EIO, ...
  }
}

FileError Rewind(std::intptr_t handle) {
  return ::lseek(Fd(handle), 0, SEEK_SET) == 0 ? FileError{} : Errno();
}

void CloseReading(std::intptr_t& handle) {
  if (handle >= 0) ::close(Fd(handle));
  handle = -1;
}

// A file the user may not write is one they protected. The effective ids
// decide, as they do for open(): root may write anything, as with any program.
FileError CheckReplaceable(const NativePath& target) {
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0) return {};
  if (errno == EACCES || errno == EPERM || errno == EROFS) return Errno();
  return {};  // absent: nothing to protect
}

FileError NoFileName() { return {EISDIR}; }

FileError CreateBound([[maybe_unused]] const NativePath& folder, const NativePath&,
                      [[maybe_unused]] TemporaryFile& file) {
#ifdef O_TMPFILE
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  // EOPNOTSUPP (no support in the file system), EISDIR (older kernels), or a
  // real failure that a named file meets as well.
  if (fd < 0) return Errno();
  file.handle = fd;
  file.name.clear();
  file.bound = true;
  return {};
#else
  return {ENOTSUP};
#endif
}

FileError KeepMode(const NativePath& target, const TemporaryFile& file) {
  struct stat status {};
  // A link is followed: the bits of the file it names are what the user set.
  if (::stat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  const mode_t bits = status.st_mode & 0777;  // the permission bits; no set-id bit is carried over
  return ::fchmod(Fd(file.handle), bits) == 0 ? FileError{} : Errno();
}

FileError CreateNamed(const NativePath& name, TemporaryFile& file) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Errno();
  file.handle = fd;
  file.name = name;
  file.bound = false;
  return {};
}

FileError Unbind(TemporaryFile& file, const NativePath& name) {
  if (!file.name.empty()) {
    file.bound = false;
    return {};
  }
  // linkat cannot replace, so the rename after it does. /proc gives the link
  // without privileges; AT_EMPTY_PATH is the way where /proc is not mounted.
  const std::string self = "/proc/self/fd/" + std::to_string(file.handle);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
      (errno != ENOENT || ::linkat(Fd(file.handle), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) != 0))
    return Errno();
  file.name = name;
  file.bound = false;
  return {};
}

FileError WriteAll(const TemporaryFile& file, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(Fd(file.handle), data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Errno();  // ENOSPC, EFBIG, EIO, ...
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

FileError Close(TemporaryFile& file) {
  // close() can report a delayed write error (NFS, quotas): it counts as a failure.
  const int closed = ::close(Fd(file.handle));
  file.handle = -1;
  return closed == 0 ? FileError{} : Errno();
}

FileError Rename(const NativePath& from, const NativePath& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? FileError{} : Errno();
}

void Remove(const NativePath& path) { ::unlink(path.c_str()); }

bool IsPlainFile(const NativePath& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void ForEachName(const NativePath& folder, const std::function<void(const NativePath&)>& visit) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) visit(NativePath(entry->d_name));
  ::closedir(dir);
}

}  // namespace sys

void SplitFolder(const NativePath& path, NativePath& folder, NativePath& name) {
  const std::size_t cut = path.rfind('/') + 1;  // 0 without a separator
  folder = path.substr(0, cut);
  name = path.substr(cut);
}

FileError IdentifyFile(const NativePath& path, FileIdentity& identity) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return sys::Errno();
  identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  return {};
}

// lstat: a link is the link, not what it points to (renaming over it would
// replace the link), and a FIFO is never opened, so nothing waits for a reader.
FileError CheckPlainTarget(const NativePath& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return {};  // a new file
    return sys::Errno();             // ENOTDIR, EACCES, ...
  }
  if (S_ISDIR(status.st_mode)) return {EISDIR};
  if (!S_ISREG(status.st_mode)) return {ENOTSUP};
  return {};
}

}  // namespace quevra::os

// The write-behind thread of os_file: pthreads and POSIX semaphores.
namespace quevra::os::sys {
namespace {

void* ThreadEntry(void* slot) {
  const ThreadSlot& thread = *static_cast<ThreadSlot*>(slot);
  thread.body(thread.context);
  return nullptr;
}

}  // namespace

bool StartThread(ThreadSlot& thread) {
  pthread_t id;
  // The default stack is megabytes of address space; the writer needs little.
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  const int started = pthread_create(&id, &attributes, ThreadEntry, &thread);
  pthread_attr_destroy(&attributes);
  if (started != 0) return false;
  thread.handle = static_cast<std::intptr_t>(id);
  return true;
}

void JoinThread(ThreadSlot& thread) {
  pthread_join(static_cast<pthread_t>(thread.handle), nullptr);
  thread.handle = 0;
}

std::intptr_t NewSemaphore(unsigned initial) {
  auto* semaphore = new (std::nothrow) sem_t;
  if (semaphore == nullptr) return 0;
  if (sem_init(semaphore, 0, initial) != 0) {
    delete semaphore;
    return 0;
  }
  return reinterpret_cast<std::intptr_t>(semaphore);
}

void WaitSemaphore(std::intptr_t semaphore) {
  while (sem_wait(reinterpret_cast<sem_t*>(semaphore)) != 0 && errno == EINTR) {
  }
}

void PostSemaphore(std::intptr_t semaphore) { sem_post(reinterpret_cast<sem_t*>(semaphore)); }

void DeleteSemaphore(std::intptr_t& semaphore) {
  auto* s = reinterpret_cast<sem_t*>(semaphore);
  sem_destroy(s);
  delete s;
  semaphore = 0;
}

}  // namespace quevra::os::sys
