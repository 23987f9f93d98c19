#pragma once
// The output file "temp.txt": the records of a run, written so that the file
// is replaced only when complete.

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "os/os_file.h"
#include "os/os_types.h"
#include "os/write_behind.h"
#include "exchange/output_records.h"

namespace quevra {

inline constexpr std::string_view kOutputFileName = "temp.txt";

// The buffered writing both outputs share (temp.txt and the DXF): a fixed
// buffer into an os::ReplacingFile that replaces the target only when
// complete. The first failure on the way (cannot create, disk full, target is
// a folder) is kept: writing then does nothing, Close returns it, and the
// target is as it was before Open.
//
// Output of one buffer (the default run's) is written by the caller's thread
// at the close. From the first full buffer on, when the process may use more
// than one CPU, a second thread writes each full buffer while the next is
// filled (os::WriteBehind); the file is replaced only after that thread has
// written everything and reported no failure. On one CPU the thread would only
// take turns with the caller's, so the caller writes.
class BufferedFile {
public:
  // Room() gives at least this much.
  static constexpr std::size_t kRoomMax = 1 << 16;

  // `leftovers`: AlreadyRemoved where the run has just swept the folder.
  os::FileError Open(const os::NativePath& directory, std::string_view name,
                     os::Leftovers leftovers = os::Leftovers::Remove);
  os::FileError Open(const os::NativePath& path);
  bool Writing() const { return open_ && !error_.failed(); }
  // Space for `size` bytes (at most kRoomMax) at the end of the buffer, which is
  // written out first when it has less; null once writing has failed. Put
  // what was written there with Advance.
  char* Room(std::size_t size) {
    if (capacity_ - used_ < size) Flush(true);
    return Writing() ? current_ + used_ : nullptr;
  }
  void Advance(const char* end) { used_ = static_cast<std::size_t>(end - current_); }
  // Text of at most kRoomMax bytes (the DXF's head and tail).
  void Put(std::string_view text);
  // The rest written; then the target replaced, or after a failure left as it
  // was. Returns the first failure.
  os::FileError Close();
  bool WritingBehind() const { return behind_.Running(); }

private:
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

  void Begin();
  // Writes what the buffer holds, and when more is to come, hands it to the
  // write-behind thread, starting that thread the first time.
  void Flush(bool more);
  // Back to the caller's own buffer and thread, everything handed over written.
  void EndWriteBehind();
};

// The output file: the records through a BufferedFile, renamed over
// "temp.txt" at CloseOutputFile.
class OutputFile final : public RecordSink {
public:
  // `leftovers`: AlreadyRemoved where the run has just swept the folder.
  os::FileError OpenOutputFile(const os::NativePath& directory,
                               os::Leftovers leftovers = os::Leftovers::Remove);
  void AppendRecords(std::span<const Record> records) override;
  os::FileError CloseOutputFile();
  bool WritingBehind() const { return file_.WritingBehind(); }

private:
  BufferedFile file_;
  RecordTexts texts_;
};

}  // namespace quevra
