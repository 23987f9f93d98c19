#include "exchange/output_file.h"

#include <string>

namespace quevra {

bool OutputFile::OpenOutputFile(const std::filesystem::path& directory) {
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  used_ = 0;
  texts_ = RecordTexts();
  good_ = file_.Open(directory / kOutputFileName);
  return good_;
}

void OutputFile::Flush() {
  if (good_ && used_ > 0) good_ = file_.Write(buffer_.get(), used_);
  used_ = 0;
}

void OutputFile::AppendRecords(std::span<const Record> records) {
  if (!good_) return;
  for (const Record& record : records) {
    const std::size_t need = MaxRecordSize(record) + 2;
    if (kBufferSize - used_ < need) Flush();
    if (need > kBufferSize) {  // a message longer than the buffer: write it alone
      const std::string text = RecordText(record) + "\r\n";
      good_ = good_ && file_.Write(text.data(), text.size());
      continue;
    }
    char* end = texts_.Write(record, buffer_.get() + used_);
    *end++ = '\r';
    *end++ = '\n';
    used_ = static_cast<std::size_t>(end - buffer_.get());
  }
}

bool OutputFile::CloseOutputFile() {
  Flush();
  if (good_) good_ = file_.Commit();
  else file_.Discard();
  const bool ok = good_;
  good_ = false;
  return ok;
}

}  // namespace quevra
