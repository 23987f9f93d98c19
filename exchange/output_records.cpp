#include "exchange/output_records.h"

#include <cstring>

namespace quevra {

char* AngleText(double degrees, char* out) {
  char* end = NumberText(degrees, out);
  if (end - out == 3 && std::memcmp(out, "360", 3) == 0) {
    out[0] = '0';
    return out + 1;
  }
  return end;
}

namespace {

char* Numbers(char* out, std::initializer_list<double> values) {
  bool first = true;
  for (double v : values) {
    if (!first) *out++ = ' ';
    first = false;
    out = NumberText(v, out);
  }
  return out;
}

struct RecordFormatter {
  char* out;
  char* operator()(const ArcRecord& a) const {
    std::memcpy(out, "ci ", 3);
    char* o = Numbers(out + 3, {a.centreX, a.centreY, a.radius});
    *o++ = ' ';
    o = AngleText(a.startAngle, o);
    *o++ = ' ';
    return AngleText(a.endAngle, o);
  }
  char* operator()(const LineRecord& l) const { return Numbers(out, {l.x1, l.y1, l.x2, l.y2}); }
  char* operator()(const MessageRecord& m) const {
    std::memcpy(out, "he ", 3);
    std::memcpy(out + 3, m.text.data(), m.text.size());
    return out + 3 + m.text.size();
  }
};

std::size_t MaxRecordSize(const Record& record) {
  if (const auto* m = std::get_if<MessageRecord>(&record)) return m->text.size() + 3;
  return kRecordTextMax;
}

}  // namespace

char* RecordText(const Record& record, char* out) {
  return std::visit(RecordFormatter{out}, record);
}

std::string RecordText(const Record& record) {
  std::string text(MaxRecordSize(record), '\0');
  text.resize(static_cast<std::size_t>(RecordText(record, text.data()) - text.data()));
  return text;
}

bool OutputFile::OpenOutputFile(const std::filesystem::path& directory) {
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  used_ = 0;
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
    char* end = RecordText(record, buffer_.get() + used_);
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
