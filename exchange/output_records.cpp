/*
 * Turns arc, line and message records into text, converting numbers only where no ready text is
 * kept for their values. Each writer returns the end of its text and the next piece starts there,
 * overwriting the surplus of a copy made at fixed length.
 */
#include "exchange/output_records.h"

#include <cstring>

namespace quevra {

char* AngleText(double degrees, char* out) {
  char* end = NumberText(degrees, out);
  // The text is compared, not the number, because rounding can turn an angle just below 360 into
  // "360".
  if (end - out == 3 && std::memcmp(out, "360", 3) == 0) {
    out[0] = '0';
    return out + 1;
  }
  return end;
}

char* RecordTexts::WriteArc(const ArcRecord& a, char* out) {
  std::memcpy(out, "ci ", 3);
  char* o = arcX_.Write(a.centreX, out + 3);
  const decltype(arcTails_)::Values values{a.centreY, a.radius, a.startAngle, a.endAngle};
  if (const auto* t = arcTails_.Find(values)) {
    return t->CopyTo(0, o);
  }
  char* const tail = o;
  *o++ = ' ';
  o = arcY_.Write(a.centreY, o);
  const decltype(arcRests_)::Values rest{a.radius, a.startAngle, a.endAngle};
  // Reached when y is new: if radius and angles recur, y alone is converted.
  if (const auto* t = arcRests_.Find(rest)) {
    o = t->CopyTo(0, o);
  } else {
    char* const r = o;
    *o++ = ' ';
    o = NumberText(a.radius, o);
    *o++ = ' ';
    o = AngleText(a.startAngle, o);
    *o++ = ' ';
    o = AngleText(a.endAngle, o);
    arcRests_.Keep(rest, {r}, {static_cast<std::size_t>(o - r)});
  }
  arcTails_.Keep(values, {tail}, {static_cast<std::size_t>(o - tail)});
  return o;
}

char* RecordTexts::WriteLine(const LineRecord& l, char* out) {
  const decltype(lineTails_)::Values values{l.y1, l.y2};
  if (const auto* t = lineTails_.Find(values)) {
    char* o = lineX1_.Write(l.x1, out);
    o = lineX2_.Write(l.x2, t->CopyTo(0, o));
    return t->CopyTo(1, o);
  }
  char* o = lineX1_.Write(l.x1, out);
  char* const piece1 = o;
  *o++ = ' ';
  o = lineY1_.Write(l.y1, o);
  *o++ = ' ';
  // Measured before x2 is written, so that x2 stays out of the kept piece.
  const auto size1 = static_cast<std::size_t>(o - piece1);
  o = lineX2_.Write(l.x2, o);
  char* const piece2 = o;
  *o++ = ' ';
  o = lineY2_.Write(l.y2, o);
  lineTails_.Keep(values, {piece1, piece2}, {size1, static_cast<std::size_t>(o - piece2)});
  return o;
}

// The prefix takes the 3 characters that MaxRecordSize adds to a message's length.
char* RecordTexts::WriteMessage(std::string_view text, char* out) {
  std::memcpy(out, "he ", 3);
  std::memcpy(out + 3, text.data(), text.size());
  return out + 3 + text.size();
}

}  // namespace quevra
