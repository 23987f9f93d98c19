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
// (killed): "temp.txt.<pid>-<n>.tmp" that no writer holds any more.
inline void RemoveEndedRunTemporaries(const os::NativePath& directory) {
  os::RemoveEndedTemporaries(directory, os::AsciiPath(kOutputFileName));
}

// The output file. Records go through a fixed buffer into a temporary file;
// CloseOutputFile renames it over "temp.txt". The first failure on the way
// (cannot create, disk full, target is a folder) is kept: appending then does
// nothing, CloseOutputFile returns it, and the folder is as it was before
// OpenOutputFile.
//
// A wave of one buffer (the default run's) is written by the caller's thread
// at the close. From the first full buffer on, a second thread writes each
// full buffer while the next is filled (os::WriteBehind); the file is renamed
// only after that thread has written everything and reported no failure.
class OutputFile final : public RecordSink {
public:
  // `leftovers`: AlreadyRemoved where the run has just swept the folder.
  os::FileError OpenOutputFile(const os::NativePath& directory,
                               os::Leftovers leftovers = os::Leftovers::Remove);
  void AppendRecords(std::span<const Record> records) override;
  os::FileError CloseOutputFile();

private:
  static constexpr std::size_t kBufferSize = 1 << 16;
  // Each of the write-behind thread's buffers: larger, so that the handing
  // over between the threads is rare.
  static constexpr std::size_t kBehindBufferSize = 1 << 18;
  os::ReplacingFile file_;
  os::WriteBehind behind_;  // declared after file_: ends before the file is discarded
  std::unique_ptr<char[]> buffer_;
  char* current_ = nullptr;  // buffer_, or the write-behind buffer being filled
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  os::FileError error_;
  bool open_ = false;
  // The write-behind thread is tried once per file: where none can be started
  // (a process limit) the caller's thread writes, without a failed start at
  // every buffer.
  bool behindTried_ = false;
  RecordTexts texts_;

  bool Writing() const { return open_ && !error_.failed(); }
  // Writes what the buffer holds, and when more is to come, hands it to the
  // write-behind thread, starting that thread the first time.
  void Flush(bool more);
  // Back to the caller's own buffer and thread, everything handed over written.
  void EndWriteBehind();
};

}  // namespace quevra
