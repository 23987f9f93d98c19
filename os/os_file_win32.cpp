// The Win32 primitives of os_file (HANDLEs, GetLastError, files marked for
// deletion until they are complete) and the Win32 side of os_platform.h.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "os/os_platform.h"
#include "os/os_primitives.h"
#include "win32/system_message.h"

namespace quevra::os {

NativePath Join(const NativePath& folder, const NativePath& name) {
  if (folder.empty()) return name;
  const wchar_t last = folder.back();
  // "C:" + name is the drive's current folder, as the system reads it.
  if (last == L'\\' || last == L'/' || last == L':') return folder + name;
  return folder + L'\\' + name;
}

NativePath FullFolderName(const NativePath& folder) {
  // "." and other relative names against the current folder, as the system
  // itself resolves them when it opens a file there.
  const wchar_t* name = folder.empty() ? L"." : folder.c_str();
  NativePath full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(name, static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return folder;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);  // the size it needs, its terminator included
  }
}

namespace sys {
namespace {

// GetLastError() as a FileError; never 0, even where a call failed without
// setting it.
FileError LastError() {
  const DWORD code = GetLastError();
  return {code != 0 ? static_cast<std::uint32_t>(code) : ERROR_GEN_FAILURE};
}

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t Value(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

bool SetDeletePending(HANDLE h, bool pending) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = pending ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != 0;
}

}  // namespace

FileError NotOpen() { return {ERROR_INVALID_HANDLE}; }
// The program's own code (bit 29, left to applications), worded by
// win32/system_message: the system's ERROR_FILE_TOO_LARGE speaks of saving.
FileError TooLarge() { return {win32::kErrorFileTooLarge}; }
// The program's own code too: another program keeps the file open.
constexpr FileError kHeldByAnother{win32::kErrorHeldByAnother};
bool NameTaken(FileError error) { return error.code == ERROR_FILE_EXISTS; }

FileError OpenForReading(const NativePath& path, std::intptr_t& handle, std::uint64_t& size) {
  // A folder fails here already (ERROR_ACCESS_DENIED without backup semantics).
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  if (GetFileType(h) != FILE_TYPE_DISK) {  // a pipe, a console, a device
    CloseHandle(h);
    return {ERROR_NOT_SUPPORTED};
  }
  LARGE_INTEGER bytes{};
  if (!GetFileSizeEx(h, &bytes)) {
    const FileError error = LastError();
    CloseHandle(h);
    return error;
  }
  handle = Value(h);
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return {};
}

FileError Read(std::intptr_t handle, char* buffer, std::size_t size, std::size_t& got) {
  DWORD n = 0;
  const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  if (!ReadFile(Handle(handle), buffer, piece, &n, nullptr)) return LastError();
  got = n;
  return {};
}

FileError Rewind(std::intptr_t handle) {
  const LARGE_INTEGER start{};
  return SetFilePointerEx(Handle(handle), start, nullptr, FILE_BEGIN) ? FileError{} : LastError();
}

void CloseReading(std::intptr_t& handle) {
  if (handle != -1) CloseHandle(Handle(handle));
  handle = -1;
}

// The read-only attribute is how a Windows user protects a file; replacing it
// would fail with ERROR_ACCESS_DENIED, so that is the reason given.
FileError CheckReplaceable(const NativePath& target) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};  // none yet
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return {ERROR_ACCESS_DENIED};
  return {};  // a folder: the rename fails on it
}

FileError NoFileName() { return {ERROR_INVALID_NAME}; }

FileError CreateBound(const NativePath&, const NativePath& name, TemporaryFile& file) {
  // DELETE access for the disposition and the rename through this handle:
  // while the disposition is set, the system deletes the file when its last
  // handle closes, which a dying process does too. No sharing: a sweep's
  // opening fails while the writer lives.
  const HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  // Marked before anything that may allocate: memory that runs out ends the
  // process at once, and an unmarked file would outlast it.
  file.bound = SetDeletePending(h, true);  // else a plain named file
  file.handle = Value(h);
  file.name = name;
  return {};
}

// The new file has the permissions it inherits from the folder, as any file
// created there; the read-only attribute is the old file's protection, which
// CheckReplaceable has refused already.
FileError KeepMode(const NativePath&, const TemporaryFile&) { return {}; }

FileError CreateNamed(const NativePath& name, TemporaryFile& file) {
  const HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  file.handle = Value(h);
  file.name = name;
  file.bound = false;
  return {};
}

FileError Unbind(TemporaryFile& file, const NativePath&) {
  if (!SetDeletePending(Handle(file.handle), false)) return LastError();
  file.bound = false;
  return {};
}

FileError WriteAll(const TemporaryFile& file, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(Handle(file.handle), data, piece, &written, nullptr)) return LastError();
    if (written == 0) return {ERROR_WRITE_FAULT};
    data += written;
    size -= written;
  }
  return {};
}

// The handle stays open, unshared, until the rename through it: a file closed
// but not yet renamed would be a leftover to any sweep.
FileError Close(TemporaryFile&) { return {}; }

namespace {

// How long the rename waits for a program that holds the target open without
// delete sharing (a virus scanner, an indexer, an editor): they let go within
// moments; one that keeps it is answered well before a user gives up.
constexpr DWORD kHeldTargetWait = 4000;  // milliseconds

// A rename request for FileRenameInfo: the target's NT name ("\??\C:\...",
// "\??\UNC\server\...") from its full Win32 path. On the process heap: a
// path may be 32,767 characters long. Null when it cannot be made.
FILE_RENAME_INFO* RenameRequest(const NativePath& to, DWORD& bytes) {
  const DWORD full = GetFullPathNameW(to.c_str(), 0, nullptr, nullptr);  // with its terminator
  if (full == 0) return nullptr;
  bytes = static_cast<DWORD>(sizeof(FILE_RENAME_INFO) + (full + 8) * sizeof(wchar_t));
  auto* info = static_cast<FILE_RENAME_INFO*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes));
  if (info == nullptr) return nullptr;
  wchar_t* name = info->FileName;
  const DWORD length = GetFullPathNameW(to.c_str(), full, name + 8, nullptr);
  if (length == 0 || length >= full) {
    HeapFree(GetProcessHeap(), 0, info);
    return nullptr;
  }
  const wchar_t* path = name + 8;
  DWORD skip = 0, n = 0;
  name[n++] = L'\\', name[n++] = L'?', name[n++] = L'?', name[n++] = L'\\';
  if (path[0] == L'\\' && path[1] == L'\\') {
    // "\\?\C:\..." as it is after its own prefix; "\\server\share" as UNC.
    skip = path[2] == L'?' && path[3] == L'\\' ? 4 : 2;
    if (skip == 2) name[n++] = L'U', name[n++] = L'N', name[n++] = L'C', name[n++] = L'\\';
  }
  for (DWORD i = skip; i < length; ++i) name[n++] = path[i];  // moves left: never past its source
  name[n] = L'\0';  // Wine reads the name to its terminator, past FileNameLength
  info->ReplaceIfExists = TRUE;
  info->FileNameLength = n * static_cast<DWORD>(sizeof(wchar_t));
  return info;
}

// Why the rename over `path` failed with a sharing violation or access
// denied: another program has it open without delete sharing (held), it has
// let go meanwhile (free), or the user may not replace it (a folder, the
// permissions): answered at once.
enum class Target { Held, Free, Refused };

Target Probe(const NativePath& path) {
  // Without backup semantics a folder fails to open: access denied, refused.
  const HANDLE h = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return Target::Free;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION ? Target::Held : Target::Refused;
}

}  // namespace

FileError Rename(TemporaryFile& file, const NativePath& to) {
  const HANDLE h = Handle(file.handle);
  DWORD bytes = 0;
  FILE_RENAME_INFO* request = RenameRequest(to, bytes);
  if (request == nullptr) return LastError();
  FileError error;
  // A short back-off while another program holds the old file; its bytes are
  // kept whatever the end. Then the reason says that the file is in use.
  for (DWORD waited = 0, pause = 10;; waited += pause, pause = pause < 500 ? pause * 2 : 500) {
    if (SetFileInformationByHandle(h, FileRenameInfo, request, bytes)) {
      error = {};
      break;
    }
    error = LastError();
    if (error.code != ERROR_SHARING_VIOLATION && error.code != ERROR_ACCESS_DENIED) break;
    const Target why = Probe(to);
    if (why == Target::Refused) break;
    if (why == Target::Held) error = kHeldByAnother;
    if (waited >= kHeldTargetWait) break;
    Sleep(pause);
  }
  HeapFree(GetProcessHeap(), 0, request);
  if (error.failed()) return error;  // Abandon removes it through the handle
  CloseHandle(h);
  file.handle = -1;
  file.name.clear();
  return {};
}

void Abandon(TemporaryFile& file) {
  if (file.handle != -1) {
    // Removed through the writer's own handle: the name may since be another
    // file's. A bound file goes with the handle anyway.
    if (!file.bound) SetDeletePending(Handle(file.handle), true);
    CloseHandle(Handle(file.handle));
  }
  file.handle = -1;
  file.name.clear();
  file.bound = false;
}

namespace {

constexpr DWORD kLongestPath = 32768;

DWORD FinalPath(HANDLE h, wchar_t* path) {
  const DWORD length = GetFinalPathNameByHandleW(h, path, kLongestPath, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  return length < kLongestPath ? length : 0;
}

}  // namespace

void RemoveAbandoned(const NativePath& folder, const NativePath& pattern, const NativePath* names, int count) {
  // The folder's own final path, once: each leftover's must be it, a
  // separator and its name. On the heap, room for two of the longest paths: a
  // zeroed static would be 128 KiB of the executable's file.
  auto* folderPath = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, 2 * kLongestPath * sizeof(wchar_t)));
  if (folderPath == nullptr) return;
  wchar_t* entryPath = folderPath + kLongestPath;
  const HANDLE dir = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  DWORD folderLength = 0;
  if (dir != INVALID_HANDLE_VALUE) {
    folderLength = FinalPath(dir, folderPath);
    CloseHandle(dir);
  }
  if (folderLength > 0 && folderLength < kLongestPath - 1 && folderPath[folderLength - 1] != L'\\')
    folderPath[folderLength++] = L'\\';
  // One search by the pattern, not a lookup per name: Wine reads the whole
  // folder for each name that is not there (16 lookups: 0.4 s in a folder of
  // 100,000 files, the search 0.2 s), and the system matches the pattern.
  WIN32_FIND_DATAW found;
  const HANDLE search = folderLength == 0 ? INVALID_HANDLE_VALUE
                                          : FindFirstFileExW(Join(folder, pattern).c_str(), FindExInfoBasic, &found,
                                                             FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const NativePath entry(found.cFileName);
      int i = 0;
      while (i < count && CompareStringOrdinal(entry.c_str(), static_cast<int>(entry.size()), names[i].c_str(),
                                               static_cast<int>(names[i].size()), TRUE) != CSTR_EQUAL)
        ++i;
      if (i == count) continue;  // of the pattern, but none of the program's names
      const NativePath& name = names[i];
      // A live writer's handle shares nothing: the opening fails with a
      // sharing violation. A link (a reparse point) is opened itself, never
      // followed.
      const HANDLE h = CreateFileW(Join(folder, name).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (h == INVALID_HANDLE_VALUE) continue;
      BY_HANDLE_FILE_INFORMATION info{};
      // Wine opens what a Unix link points to and marks no reparse point:
      // the final path is then the target's, and the file is kept.
      const DWORD length = FinalPath(h, entryPath);
      if (GetFileInformationByHandle(h, &info) &&
          (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
          length == folderLength + name.size() &&
          CompareStringOrdinal(entryPath, static_cast<int>(folderLength), folderPath, static_cast<int>(folderLength),
                               TRUE) == CSTR_EQUAL &&
          CompareStringOrdinal(entryPath + folderLength, static_cast<int>(name.size()), name.data(),
                               static_cast<int>(name.size()), TRUE) == CSTR_EQUAL)
        SetDeletePending(h, true);  // through this handle: the file looked at, nothing else
      CloseHandle(h);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  HeapFree(GetProcessHeap(), 0, folderPath);
}

}  // namespace sys

void SplitFolder(const NativePath& path, NativePath& folder, NativePath& name) {
  const std::size_t cut = path.find_last_of(L"\\/:") + 1;  // 0 without a separator; "C:name"
  folder = path.substr(0, cut);
  name = path.substr(cut);
}

namespace {

// A handle to look at a file with, no read or write access asked: opening it
// neither reads a device nor waits on a pipe. Backup semantics open a folder
// too; without `followLink`, a link (a reparse point) is opened itself.
HANDLE OpenToLookAt(const NativePath& path, bool followLink) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                     nullptr);
}

// The system's final name of an open file or folder ("\\?\C:\..."), in a
// buffer that any path fits; empty when it cannot say.
NativePath FinalName(HANDLE h) {
  NativePath name(32768, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
  name.resize(length < name.size() ? length : 0);
  return name;
}

// Whether `h`, opened at `path` without following a link, is that folder's
// entry itself: its final name is the folder's final name and the entry's own
// (long) name. A Unix link under Wine is no reparse point, and opening it
// follows it whatever the flags, but the file it reaches has its target's
// name. A link in the folder's own path resolves on both sides alike.
bool NamedAsItself(const NativePath& path, HANDLE h) {
  NativePath folder, name;
  SplitFolder(path, folder, name);
  WIN32_FIND_DATAW entry;
  const HANDLE search =
      FindFirstFileExW(path.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  // "C:" alone is the drive's current folder.
  const HANDLE parent = OpenToLookAt(folder.empty() || folder.back() == L':' ? folder + L"." : folder, true);
  if (parent == INVALID_HANDLE_VALUE) return false;
  const NativePath parentName = FinalName(parent);
  CloseHandle(parent);
  const NativePath expected = Join(parentName, entry.cFileName), actual = FinalName(h);
  return !parentName.empty() && !actual.empty() &&
         CompareStringOrdinal(actual.c_str(), static_cast<int>(actual.size()), expected.c_str(),
                              static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

FileError IdentifyFile(const NativePath& path, FileIdentity& identity) {
  const HANDLE h = OpenToLookAt(path, true);
  if (h == INVALID_HANDLE_VALUE) return sys::LastError();
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info);
  const FileError error = known ? FileError{} : FileError{ERROR_NOT_SUPPORTED};  // a pipe, a device
  CloseHandle(h);
  if (known)
    identity = {info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return error;
}

FileError CheckPlainTarget(const NativePath& path) {
  const HANDLE h = OpenToLookAt(path, false);
  if (h == INVALID_HANDLE_VALUE) {
    const FileError error = sys::LastError();
    return error.code == ERROR_FILE_NOT_FOUND ? FileError{} : error;  // a new file
  }
  BY_HANDLE_FILE_INFORMATION info{};
  FileError error;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info))
    error = {ERROR_NOT_SUPPORTED};  // a pipe, a console, a device
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    error = {ERROR_ACCESS_DENIED};  // what opening a folder to write says
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !NamedAsItself(path, h))
    error = {ERROR_NOT_SUPPORTED};  // a link, or what one reaches
  CloseHandle(h);
  return error;
}

}  // namespace quevra::os

// The write-behind thread of os_file: a Win32 thread and semaphores, not the
// C++ thread library, which would bring winpthread into the executables.
namespace quevra::os::sys {
namespace {

DWORD WINAPI ThreadEntry(void* slot) {
  const ThreadSlot& thread = *static_cast<ThreadSlot*>(slot);
  thread.body(thread.context);
  return 0;
}

}  // namespace

bool StartThread(ThreadSlot& thread) {
  const HANDLE h = CreateThread(nullptr, 256 * 1024, ThreadEntry, &thread,
                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (h == nullptr) return false;
  thread.handle = Value(h);
  return true;
}

void JoinThread(ThreadSlot& thread) {
  WaitForSingleObject(Handle(thread.handle), INFINITE);
  CloseHandle(Handle(thread.handle));
  thread.handle = 0;
}

std::intptr_t NewSemaphore(unsigned initial) {
  const HANDLE h = CreateSemaphoreW(nullptr, static_cast<LONG>(initial), 0x7fffffff, nullptr);
  return h == nullptr ? 0 : Value(h);
}

void WaitSemaphore(std::intptr_t semaphore) { WaitForSingleObject(Handle(semaphore), INFINITE); }

void PostSemaphore(std::intptr_t semaphore) { ReleaseSemaphore(Handle(semaphore), 1, nullptr); }

void DeleteSemaphore(std::intptr_t& semaphore) {
  CloseHandle(Handle(semaphore));
  semaphore = 0;
}

}  // namespace quevra::os::sys

namespace quevra::os {

bool SeveralCpus() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return true;  // unknown: as before
  return (process & (process - 1)) != 0;
}

}  // namespace quevra::os
