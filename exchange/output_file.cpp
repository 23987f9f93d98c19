#include "exchange/output_file.h"

#include <string>

namespace quevra {

os::FileError OutputFile::OpenOutputFile(const os::NativePath& directory, os::Leftovers leftovers) {
  EndWriteBehind();
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  current_ = buffer_.get();
  capacity_ = kBufferSize;
  used_ = 0;
  texts_ = RecordTexts();
  behindTried_ = false;
  error_ = file_.Open(directory, kOutputFileName, leftovers);
  open_ = true;
  return error_;
}

void OutputFile::EndWriteBehind() {
  if (!behind_.Running()) return;
  const os::FileError written = behind_.Finish(Writing() ? used_ : 0);
  if (!error_.failed()) error_ = written;
  current_ = buffer_.get();
  capacity_ = kBufferSize;
  used_ = 0;
}

void OutputFile::Flush(bool more) {
  if (!Writing() || used_ == 0) {
    used_ = 0;
    return;
  }
  if (behind_.Running()) {
    if (!more) return EndWriteBehind();
    error_ = behind_.Hand(used_);
  } else {
    error_ = file_.Write(current_, used_);
    if (more && !error_.failed() && !behindTried_) {
      behindTried_ = true;
      if (behind_.Start(file_, kBehindBufferSize)) capacity_ = kBehindBufferSize;
    }
  }
  if (behind_.Running()) current_ = behind_.Buffer();
  used_ = 0;
}

void OutputFile::AppendRecords(std::span<const Record> records) {
  if (!Writing()) return;
  for (const Record& record : records) {
    const std::size_t need = MaxRecordSize(record) + 2;
    if (capacity_ - used_ < need) Flush(true);
    if (need > capacity_) {  // a message longer than the buffer: written alone, by this thread
      EndWriteBehind();
      Flush(false);
      const std::string text = RecordText(record) + "\r\n";
      if (Writing()) error_ = file_.Write(text.data(), text.size());
      continue;
    }
    char* end = texts_.Write(record, current_ + used_);
    *end++ = '\r';
    *end++ = '\n';
    used_ = static_cast<std::size_t>(end - current_);
  }
}

os::FileError OutputFile::CloseOutputFile() {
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

}  // namespace quevra
