/*
 * Collects text in a fixed buffer and passes each full buffer on, either straight to the file or
 * to a second thread. A file takes Open, then Room with Advance or Put, then Close. While error_
 * holds a failure, Room gives null and nothing more is buffered. current_, capacity_ and used_
 * describe the buffer being filled, whoever owns it, so they must change together when the thread
 * starts or ends.
 */
#include "exchange/output_file.h"

#include <cassert>
#include <cstring>
#include <string>

#include "os/os_platform.h"

namespace quevra {

void BufferedFile::Begin() {
  EndWriteBehind();
  if (!buffer_) buffer_ = std::make_unique<char[]>(kRoomMax);
  current_ = buffer_.get();
  capacity_ = kRoomMax;
  used_ = 0;
  behindTried_ = false;
  open_ = true;
}

os::FileError BufferedFile::Open(const os::NativePath& directory, std::string_view name,
                                 os::Leftovers leftovers) {
  Begin();
  return error_ = file_.Open(directory, name, leftovers);
}

os::FileError BufferedFile::Open(const os::NativePath& path) {
  Begin();
  return error_ = file_.Open(path);
}

void BufferedFile::EndWriteBehind() {
  if (!behind_.Running()) return;
  // After a failure the count passed is 0, so the bytes still buffered are not offered for
  // writing.
  const os::FileError written = behind_.Finish(Writing() ? used_ : 0);
  if (!error_.failed()) error_ = written;
  current_ = buffer_.get();
  capacity_ = kRoomMax;
  used_ = 0;
}

void BufferedFile::Flush(bool more) {
  if (!Writing() || used_ == 0) {
    used_ = 0;
    return;
  }
  if (behind_.Running()) {
    if (!more) return EndWriteBehind();
    error_ = behind_.Hand(used_);
  } else {
    error_ = file_.Write(current_, used_);
    // The caller has already written the first buffer here, so the thread's output follows it in
    // order.
    if (more && !error_.failed() && !behindTried_) {
      behindTried_ = true;
      if (os::SeveralCpus() && behind_.Start(file_, kBehindBufferSize)) capacity_ = kBehindBufferSize;
    }
  }
  // The buffer just handed over belongs to the thread now; filling continues in another.
  if (behind_.Running()) current_ = behind_.Buffer();
  used_ = 0;
}

void BufferedFile::Put(std::string_view text) {
  assert(text.size() <= kRoomMax);
  if (char* out = Room(text.size())) {
    std::memcpy(out, text.data(), text.size());
    Advance(out + text.size());
  }
}

os::FileError BufferedFile::Close() {
  if (!open_) return file_.Commit();  // never opened: the file's own answer
  Flush(false);
  EndWriteBehind();  // after a failure the thread may still run: it ends first
  if (!error_.failed()) error_ = file_.Commit();
  else file_.Discard();
  const os::FileError result = error_;
  open_ = false;
  error_ = {};
  return result;
}

// The ready texts are kept from an earlier file: equal values have equal texts.
os::FileError OutputFile::OpenOutputFile(const os::NativePath& directory, os::Leftovers leftovers) {
  return file_.Open(directory, kOutputFileName, leftovers);
}

void OutputFile::AppendRecords(std::span<const Record> records) {
  for (const Record& record : records) {
    // The 2 is for CR LF: a message of 20 characters needs 20 + 3 + 2 = 25.
    const std::size_t need = MaxRecordSize(record) + 2;
    assert(need <= BufferedFile::kRoomMax);  // a message is one of the run's short texts
    char* out = file_.Room(need);
    if (out == nullptr) return;
    char* end = texts_.Write(record, out);
    *end++ = '\r';
    *end++ = '\n';
    file_.Advance(end);
  }
}

os::FileError OutputFile::CloseOutputFile() { return file_.Close(); }

}  // namespace quevra
