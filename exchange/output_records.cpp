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

std::size_t MaxRecordSize(const Record& record) {
  if (const auto* m = std::get_if<MessageRecord>(&record)) return m->text.size() + 3;
  return kRecordTextMax;
}

char* RecordText(const Record& record, char* out) { return RecordTexts().Write(record, out); }

std::string RecordText(const Record& record) {
  std::string text(MaxRecordSize(record), '\0');
  text.resize(static_cast<std::size_t>(RecordText(record, text.data()) - text.data()));
  return text;
}

}  // namespace quevra
