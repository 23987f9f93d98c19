// The POSIX primitives of os_file (descriptors, errno, O_TMPFILE) and the
// POSIX side of os_platform.h.

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <new>
#include <string>

#include "os/os_platform.h"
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

// The writer's hold on its temporary file: an exclusive lock of its open file
// description, which the system drops with the last descriptor, as at a kill.
// Seen by any process on the machine, in any pid namespace, and over NFS.
bool Lock(int fd, bool exclusive) {
#ifdef F_OFD_SETLK
  struct flock lock {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;  // the whole file, whatever its length
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
#else
  for (;;) {
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
#endif
}

// The writer's lock on a file it has just created under a name, where a sweep
// may hold it for the moment it takes to look. Bounded: another user who
// keeps the file open and locked must not hold the run; the file is then
// given up, and the next name tried.
bool LockNew(int fd) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (Lock(fd, true)) return true;
    if (errno != EAGAIN && errno != EACCES) return true;  // no locks here: nor for the sweep
    const timespec pause{0, 1'000'000};                   // 1 ms
    ::nanosleep(&pause, nullptr);
  }
  return false;
}

// Whether `fd` is the file `name` of the folder `dir` names now, not followed.
bool IsEntry(int dir, const char* name, int fd) {
  struct stat opened {}, entry {};
  return ::fstat(fd, &opened) == 0 && ::fstatat(dir, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         opened.st_dev == entry.st_dev && opened.st_ino == entry.st_ino;
}

// The size from which the data is flushed before the file is named. ext4
// flushes a file renamed over another inside the rename (auto_da_alloc): on
// this project's machine 0.4 ms at 1 MiB, 8 ms at 64 MiB, 76 ms at 606 MB,
// and a kill in it left the file named (5 of 40 random kills of the 606 MB
// wave). Below 1 MiB that flush is hardly longer than the rename itself, and
// the default wave (1.3 KB) pays nothing; above, fdatasync costs what the
// rename would have spent (10^6 pitches, 122 MB: 83 ms against 73 ms).
constexpr off_t kFlushBeforeNaming = off_t{1} << 20;

}  // namespace

FileError NotOpen() { return {EBADF}; }
FileError TooLarge() { return {EFBIG}; }
bool NameTaken(FileError error) { return error.code == EEXIST; }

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
  // Unnamed, no sweep sees it yet: held before it has a name. A file system
  // without locks fails the same for the sweep, which then keeps every file.
  Lock(fd, true);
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
  // The group first: a change of group may clear bits that fchmod then sets.
  // In a folder without setgid the new file is in the writer's own group; a
  // group-shared file stays the group's where the writer is a member (else
  // EPERM, and the file is the writer's group's, as any new file).
  struct stat own {};
  if (::fstat(Fd(file.handle), &own) == 0 && own.st_gid != status.st_gid)
    static_cast<void>(::fchown(Fd(file.handle), static_cast<uid_t>(-1), status.st_gid));
  const mode_t bits = status.st_mode & 0777;  // the permission bits; no set-id bit is carried over
  return ::fchmod(Fd(file.handle), bits) == 0 ? FileError{} : Errno();
}

FileError CreateNamed(const NativePath& name, TemporaryFile& file) {
  // O_EXCL: a link planted at the name fails, never written through.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return Errno();
  // Named from the start: a sweep may have taken it for a leftover before the
  // lock. Waiting for a sweep that looks at it now, then checking that the
  // name is still this file; if not, the next name is tried.
  const NativePath::size_type cut = name.rfind('/');
  const std::string folder = cut == NativePath::npos ? "." : name.substr(0, cut + 1);
  const char* entry = cut == NativePath::npos ? name.c_str() : name.c_str() + cut + 1;
  // O_PATH: a folder the user may write but not list (mode 0333) opens too.
  const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const bool held = LockNew(fd);
  const bool there = dir < 0 || IsEntry(dir, entry, fd);  // where it cannot be told: as created
  if (!held && there) ::unlinkat(dir < 0 ? AT_FDCWD : dir, dir < 0 ? name.c_str() : entry, 0);
  if (dir >= 0) ::close(dir);
  if (!held || !there) {
    ::close(fd);
    return {EEXIST};
  }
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
  // The data on disk before the name: the rename would flush it, and a kill in
  // that flush would leave the file named.
  struct stat status {};
  if (::fstat(Fd(file.handle), &status) == 0 && status.st_size >= kFlushBeforeNaming &&
      ::fdatasync(Fd(file.handle)) != 0)
    return Errno();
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
  // A second descriptor of the same open file keeps the lock until the
  // rename: between the two, the file is named and a sweep must see it held.
  if (file.hold < 0) file.hold = ::fcntl(Fd(file.handle), F_DUPFD_CLOEXEC, 0);
  // close() can report a delayed write error (NFS, quotas): it counts as a
  // failure. It flushes at each descriptor's close, this one's too.
  const int closed = ::close(Fd(file.handle));
  file.handle = -1;
  return closed == 0 ? FileError{} : Errno();
}

FileError Rename(TemporaryFile& file, const NativePath& to) {
  const FileError error = ::rename(file.name.c_str(), to.c_str()) == 0 ? FileError{} : Errno();
  if (!error.failed()) file.name.clear();
  if (file.hold >= 0) ::close(Fd(file.hold));
  file.hold = -1;
  return error;
}

void Abandon(TemporaryFile& file) {
  if (!file.name.empty()) ::unlink(file.name.c_str());  // while held: no sweep takes it meanwhile
  if (file.handle >= 0) ::close(Fd(file.handle));  // an unnamed file goes with it
  if (file.hold >= 0) ::close(Fd(file.hold));
  file.handle = file.hold = -1;
  file.name.clear();
  file.bound = false;
}

void RemoveAbandoned(const NativePath& folder, const NativePath&, const NativePath* names, int count) {
  // O_PATH: a folder the user may write but not list (mode 0333) is swept too.
  const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  for (int i = 0; i < count; ++i) {
    const char* name = names[i].c_str();
    // Opened through the folder, a link not followed (ELOOP), a FIFO not
    // waited for; another user's file that may not be read is kept.
    const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;  // mostly ENOENT: a slot not taken
    struct stat status {};
    // Removed only while this sweep holds it, so no writer can take it up,
    // and only when the name is still the file that was looked at.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && Lock(fd, false) &&
        IsEntry(dir, name, fd))
      ::unlinkat(dir, name, 0);
    ::close(fd);
  }
  ::close(dir);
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

namespace quevra::os {

bool SeveralCpus() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return true;  // unknown: as before
  return CPU_COUNT(&cpus) > 1;
}

}  // namespace quevra::os
