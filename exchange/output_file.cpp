#include "exchange/output_file.h"

#include <string>

namespace quevra {

os::FileError OutputFile::OpenOutputFile(const os::NativePath& directory) {
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  used_ = 0;
  texts_ = RecordTexts();
  error_ = file_.Open(directory, kOutputFileName);
  open_ = true;
  return error_;
}

void OutputFile::Flush() {
  if (Writing() && used_ > 0) error_ = file_.Write(buffer_.get(), used_);
  used_ = 0;
}

void OutputFile::AppendRecords(std::span<const Record> records) {
  if (!Writing()) return;
  for (const Record& record : records) {
    const std::size_t need = MaxRecordSize(record) + 2;
    if (kBufferSize - used_ < need) Flush();
    if (need > kBufferSize) {  // a message longer than the buffer: write it alone
      const std::string text = RecordText(record) + "\r\n";
      if (Writing()) error_ = file_.Write(text.data(), text.size());
      continue;
    }
    char* end = texts_.Write(record, buffer_.get() + used_);
    *end++ = '\r';
    *end++ = '\n';
    used_ = static_cast<std::size_t>(end - buffer_.get());
  }
}

os::FileError OutputFile::CloseOutputFile() {
  if (!open_) return file_.Commit();  // never opened: the file's own answer
  Flush();
  if (!error_.failed()) error_ = file_.Commit();
  else file_.Discard();
  const os::FileError result = error_;
  open_ = false;
  error_ = {};
  return result;
}

}  // namespace quevra
