#pragma once
// The primitives os_file.cpp builds its policy on. One implementation per
// platform: os_file_posix.cpp (descriptors, errno) and os_file_win32.cpp
// (HANDLEs, GetLastError); CMake compiles the one of the target. Included only
// by them and by the two files built on them, os_file.cpp and write_behind.cpp.

#include <cstddef>
#include <cstdint>

#include "os/os_file.h"
#include "os/os_types.h"
#include "os/write_behind.h"

namespace quevra::os::sys {

// The error of an operation on a file that is not open.
FileError NotOpen();
// The error of a file larger than its reader takes: EFBIG; on Windows a code
// of the program's own.
FileError TooLarge();
// True when `error` says that the name exists already.
bool NameTaken(FileError error);

// Opens a regular file for reading and gives its size. Anything else (a
// folder, a FIFO, a socket, a device) fails at once, without waiting for a
// writer or reading.
FileError OpenForReading(const NativePath& path, std::intptr_t& handle, std::uint64_t& size);
// Up to `size` bytes; `got` is 0 at the end of the file.
FileError Read(std::intptr_t handle, char* buffer, std::size_t size, std::size_t& got);
void CloseReading(std::intptr_t& handle);
// Back to the file's first byte, for another pass through the same handle.
FileError Rewind(std::intptr_t handle);

// Fails when the user protected `target` (no write permission, the read-only
// attribute); a target that does not exist may be replaced.
FileError CheckReplaceable(const NativePath& target);

// The error of a path without a file name ("dir/").
FileError NoFileName();

// Every temporary file is held by its writer from its creation until it is
// renamed or removed, so that a sweep anywhere, in another pid namespace or on
// another machine of a share, can tell a live writer's file from a leftover:
// POSIX an open file description lock, Windows the writer's handle, opened
// without sharing and kept until the file is renamed through it.

// A new temporary file in `folder` that the system removes if the process
// dies before Unbind: POSIX an unnamed file (`name` unused), Windows the file
// `name` marked for deletion. Fails with NameTaken when `name` exists, and
// with any error where the platform or its file system has no such files.
FileError CreateBound(const NativePath& folder, const NativePath& name, TemporaryFile& file);
// Gives `file` the permission bits and the group of `target` where that is a
// regular file (POSIX; the group where the system lets the user give it);
// else, and on Windows, the file keeps what it was created with.
FileError KeepMode(const NativePath& target, const TemporaryFile& file);
// A new plain file `name`; NameTaken when it exists (or was swept away before
// its writer held it: the next name is then tried).
FileError CreateNamed(const NativePath& name, TemporaryFile& file);
// Makes a bound file stay: a file without a name is given `name` (NameTaken
// when that exists), a file marked for deletion loses the mark. Where the
// rename over an old file would flush a large file's data (ext4), that data
// is flushed first, so that a kill in the flush leaves no named file.
FileError Unbind(TemporaryFile& file, const NativePath& name);
FileError WriteAll(const TemporaryFile& file, const char* data, std::size_t size);
// The last moment the system reports a write error (POSIX: close(), for NFS
// and quotas). The file stays held until Rename or Abandon.
FileError Close(TemporaryFile& file);
// Renames the named, unbound `file` over `to` in one step, then lets go of it.
// Windows: through the writer's own handle, retried for a moment while
// another program holds `to` open.
FileError Rename(TemporaryFile& file, const NativePath& to);
// Closes `file` and removes it: a bound file goes with its handle, a named
// one is removed. Never fails.
void Abandon(TemporaryFile& file);

// Removes each of the `count` entries `names` of `folder` that is a leftover:
// a regular file of the folder itself, reached without following a link
// (POSIX: through the folder's descriptor; Windows: its final path checked),
// that no writer holds. POSIX looks up each name, never listing the folder;
// Windows asks the system once for the entries that match `pattern`, where a
// lookup of a name that is not there would cost Wine a read of the folder.
void RemoveAbandoned(const NativePath& folder, const NativePath& pattern, const NativePath* names, int count);

// A thread running thread.body(thread.context); false when none can be started.
bool StartThread(ThreadSlot& thread);
// Waits until the thread has ended.
void JoinThread(ThreadSlot& thread);
// Counting semaphores starting at `initial`; 0 when none can be made.
std::intptr_t NewSemaphore(unsigned initial);
void WaitSemaphore(std::intptr_t semaphore);
void PostSemaphore(std::intptr_t semaphore);
void DeleteSemaphore(std::intptr_t& semaphore);

}  // namespace quevra::os::sys
