#pragma once
// The output file "temp.txt": the records of a run, written so that the file
// is replaced only when complete.

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "os/os_file.h"
#include "os/os_types.h"
#include "exchange/output_records.h"

namespace quevra {

inline constexpr std::string_view kOutputFileName = "temp.txt";

// Removes the temporary files of earlier runs that ended before their rename
// (killed), "temp.txt.<pid>-<n>.tmp" of a pid that no longer runs.
inline void RemoveEndedRunTemporaries(const os::NativePath& directory) {
  os::RemoveEndedTemporaries(directory, os::AsciiPath(kOutputFileName));
}

// The output file. Records go through a fixed buffer into a temporary file;
// CloseOutputFile renames it over "temp.txt". The first failure on the way
// (cannot create, disk full, target is a folder) is kept: appending then does
// nothing, CloseOutputFile returns it, and the folder is as it was before
// OpenOutputFile.
class OutputFile final : public RecordSink {
public:
  os::FileError OpenOutputFile(const os::NativePath& directory);
  void AppendRecords(std::span<const Record> records) override;
  os::FileError CloseOutputFile();

private:
  static constexpr std::size_t kBufferSize = 1 << 16;
  os::ReplacingFile file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  os::FileError error_;
  bool open_ = false;
  RecordTexts texts_;

  bool Writing() const { return open_ && !error_.failed(); }
  void Flush();
};

}  // namespace quevra
