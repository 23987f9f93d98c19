#pragma once
// The primitives os_file.cpp builds its policy on. One implementation per
// platform: os_file_posix.cpp (descriptors, errno) and os_file_win32.cpp
// (HANDLEs, GetLastError); CMake compiles the one of the target. Included only
// by those three files.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "os/os_file.h"
#include "os/os_types.h"

namespace quevra::os::sys {

// The error of an operation on a file that is not open.
FileError NotOpen();
// The error of a file larger than its reader takes: EFBIG; on Windows a code
// of the program's own.
FileError TooLarge();
// True when `error` says that the name exists already.
bool NameTaken(FileError error);

unsigned long ProcessId();
// False for no such process; true for one that runs, ours or another user's.
bool ProcessRuns(unsigned long long pid);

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

// A new temporary file in `folder` that the system removes if the process
// dies before Unbind: POSIX an unnamed file (`name` unused), Windows the file
// `name` marked for deletion. Fails with NameTaken when `name` exists, and
// with any error where the platform or its file system has no such files.
FileError CreateBound(const NativePath& folder, const NativePath& name, TemporaryFile& file);
// Gives `file` the permission bits of `target` where that is a regular file
// (POSIX); else, and on Windows, the file keeps what it was created with.
FileError KeepMode(const NativePath& target, const TemporaryFile& file);
// A new plain file `name`; NameTaken when it exists.
FileError CreateNamed(const NativePath& name, TemporaryFile& file);
// Makes a bound file stay: a file without a name is given `name` (NameTaken
// when that exists), a file marked for deletion loses the mark.
FileError Unbind(TemporaryFile& file, const NativePath& name);
FileError WriteAll(const TemporaryFile& file, const char* data, std::size_t size);
// Closes the handle. Fails when the system reports a write error only now
// (POSIX: NFS, quotas); a file still bound goes with it.
FileError Close(TemporaryFile& file);

// Renames `from` over `to` in one step.
FileError Rename(const NativePath& from, const NativePath& to);
void Remove(const NativePath& path);
// A regular file, not a folder and not a link.
bool IsPlainFile(const NativePath& path);
// Calls `visit` with the name of every entry of `folder`.
void ForEachName(const NativePath& folder, const std::function<void(const NativePath&)>& visit);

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
