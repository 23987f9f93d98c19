#pragma once
// The only place where the exchange files meet the operating system. Portable
// signatures; os_file.cpp holds the POSIX and the Win32 implementation.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace quevra::os {

// Calls `chunk` with consecutive pieces of the file until its end. False when
// the file cannot be opened or a read fails (a folder, no permission, ...), and
// at once, without reading, when it is no regular file: a FIFO, a socket or a
// device (/dev/zero) would block the opening or never end.
bool ReadFileChunks(const std::filesystem::path& file,
                    const std::function<void(std::string_view)>& chunk);

// On by default: the temporary file of a ReplacingFile goes with the process if
// it dies before the commit (Linux: an unnamed O_TMPFILE file, named only when
// complete; Windows: a file marked for deletion until then). Off, it is a plain
// named file, as where the file system has no unnamed files; for tests of that
// path, whose leftovers the next run removes.
void SetProcessBoundTemporaries(bool enabled);

// A file that replaces `target` only when it is committed complete: written
// into a fresh temporary file beside the target and renamed over it, so the
// reader of `target` sees either the old file or the whole new one, never a
// half-written one. Dropping it uncommitted removes the temporary file.
//
// Named temporary files are "<target>.<pid>-<n>.tmp". Open removes those of
// processes that no longer run (a run killed mid-wave, where the file could
// not go with it), and refuses a target that the user may not write (the
// read-only attribute; no write permission): such a file is kept as it is.
class ReplacingFile {
public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile() { Discard(); }

  bool Open(const std::filesystem::path& target);
  bool Write(const char* data, std::size_t size);
  bool Commit();
  void Discard();

private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;  // empty while the file has no name
#ifdef _WIN32
  void* handle_ = nullptr;
  bool deletePending_ = false;
#else
  int fd_ = -1;
#endif
  bool IsOpen() const;
  void CloseHandle();
};

}  // namespace quevra::os
