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

char* RecordTexts::WriteArc(const ArcRecord& a, char* out) {
  std::memcpy(out, "ci ", 3);
  for (const ArcTail& t : arcTails_)
    if (t.y == a.centreY && t.radius == a.radius && t.start == a.startAngle && t.end == a.endAngle) {
      arcMisses_ = 0;
      char* o = arcX_.Write(a.centreX, out + 3);
      std::memcpy(o, t.text, kArcTailKept);
      return o + t.size;
    }
  char* o = arcX_.Write(a.centreX, out + 3);
  char* const tail = o;
  *o++ = ' ';
  o = arcY_.Write(a.centreY, o);
  *o++ = ' ';
  o = arcTail_[0].Number(a.radius, o);
  *o++ = ' ';
  o = arcTail_[1].Angle(a.startAngle, o);
  *o++ = ' ';
  o = arcTail_[2].Angle(a.endAngle, o);
  const auto size = static_cast<std::size_t>(o - tail);
  if (size <= kArcTailKept && KeepAfterMiss(arcMisses_)) {
    ArcTail& t = arcTails_[olderArc_];
    t.y = a.centreY;
    t.radius = a.radius;
    t.start = a.startAngle;
    t.end = a.endAngle;
    t.size = size;
    std::memcpy(t.text, tail, kArcTailKept);  // a fixed size: no call; `out` has room
    olderArc_ ^= 1;
  }
  return o;
}

char* RecordTexts::WriteLine(const LineRecord& l, char* out) {
  for (const LineTail& t : lineTails_)
    if (t.y1 == l.y1 && t.y2 == l.y2) {
      lineMisses_ = 0;
      char* o = lineX1_.Write(l.x1, out);
      std::memcpy(o, t.text1, kLinePieceKept);
      o = lineX2_.Write(l.x2, o + t.size1);
      std::memcpy(o, t.text2, kLinePieceKept);
      return o + t.size2;
    }
  char* o = lineX1_.Write(l.x1, out);
  char* const piece1 = o;
  *o++ = ' ';
  o = lineY1_.Write(l.y1, o);
  *o++ = ' ';
  const auto size1 = static_cast<std::size_t>(o - piece1);
  o = lineX2_.Write(l.x2, o);
  char* const piece2 = o;
  *o++ = ' ';
  o = lineY2_.Write(l.y2, o);
  const auto size2 = static_cast<std::size_t>(o - piece2);
  if (size1 <= kLinePieceKept && size2 <= kLinePieceKept && KeepAfterMiss(lineMisses_)) {
    LineTail& t = lineTails_[olderLine_];
    t.y1 = l.y1;
    t.y2 = l.y2;
    t.size1 = size1;
    t.size2 = size2;
    std::memcpy(t.text1, piece1, kLinePieceKept);
    std::memcpy(t.text2, piece2, kLinePieceKept);
    olderLine_ ^= 1;
  }
  return o;
}

char* RecordTexts::Write(const Record& record, char* out) {
  if (const auto* a = std::get_if<ArcRecord>(&record)) return WriteArc(*a, out);
  if (const auto* l = std::get_if<LineRecord>(&record)) return WriteLine(*l, out);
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
