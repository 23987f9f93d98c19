#pragma once
// The only place where the exchange files meet the operating system. Portable
// signatures; os_file.cpp holds the POSIX and the Win32 implementation.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace quevra::os {

// Calls `chunk` with consecutive pieces of the file until its end. False when
// the file cannot be opened or a read fails (a folder, no permission, ...).
bool ReadFileChunks(const std::filesystem::path& file,
                    const std::function<void(std::string_view)>& chunk);

// A file that replaces `target` only when it is committed complete: written
// into a fresh temporary file beside the target and renamed over it, so the
// reader of `target` sees either the old file or the whole new one, never a
// half-written one. Dropping it uncommitted removes the temporary file.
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
  std::filesystem::path temporary_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  bool IsOpen() const;
  void CloseHandle();
};

}  // namespace quevra::os
