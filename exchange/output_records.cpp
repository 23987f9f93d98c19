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

char* RecordTexts::Write(const Record& record, char* out) {
  if (const auto* a = std::get_if<ArcRecord>(&record)) {
    std::memcpy(out, "ci ", 3);
    char* o = arc_[0].Number(a->centreX, out + 3);
    *o++ = ' ';
    o = arc_[1].Number(a->centreY, o);
    *o++ = ' ';
    o = arc_[2].Number(a->radius, o);
    *o++ = ' ';
    o = arc_[3].Angle(a->startAngle, o);
    *o++ = ' ';
    return arc_[4].Angle(a->endAngle, o);
  }
  if (const auto* l = std::get_if<LineRecord>(&record)) {
    char* o = line_[0].Number(l->x1, out);
    *o++ = ' ';
    o = line_[1].Number(l->y1, o);
    *o++ = ' ';
    o = line_[2].Number(l->x2, o);
    *o++ = ' ';
    return line_[3].Number(l->y2, o);
  }
  const std::string_view text = std::get_if<MessageRecord>(&record)->text;
  std::memcpy(out, "he ", 3);
  std::memcpy(out + 3, text.data(), text.size());
  return out + 3 + text.size();
}

namespace {

std::size_t MaxRecordSize(const Record& record) {
  if (const auto* m = std::get_if<MessageRecord>(&record)) return m->text.size() + 3;
  return kRecordTextMax;
}

}  // namespace

char* RecordText(const Record& record, char* out) { return RecordTexts().Write(record, out); }

std::string RecordText(const Record& record) {
  std::string text(MaxRecordSize(record), '\0');
  text.resize(static_cast<std::size_t>(RecordText(record, text.data()) - text.data()));
  return text;
}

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
