#include "exchange/dxf_file.h"

#include <cstring>

namespace quevra {
namespace {

// Group codes right-aligned in three columns, as the format's own writers
// put them; readers take either.
#define Q_CRLF "\r\n"
constexpr std::string_view kHead =
    "  0" Q_CRLF "SECTION" Q_CRLF "  2" Q_CRLF "HEADER" Q_CRLF
    "  9" Q_CRLF "$ACADVER" Q_CRLF "  1" Q_CRLF "AC1009" Q_CRLF
    // Millimetres: the unit of every number of the wave. Readers that know
    // no $INSUNITS take $MEASUREMENT (1: metric), and without it inches.
    "  9" Q_CRLF "$INSUNITS" Q_CRLF " 70" Q_CRLF "4" Q_CRLF
    "  9" Q_CRLF "$MEASUREMENT" Q_CRLF " 70" Q_CRLF "1" Q_CRLF
    "  0" Q_CRLF "ENDSEC" Q_CRLF
    "  0" Q_CRLF "SECTION" Q_CRLF "  2" Q_CRLF "TABLES" Q_CRLF
    "  0" Q_CRLF "TABLE" Q_CRLF "  2" Q_CRLF "LTYPE" Q_CRLF " 70" Q_CRLF "1" Q_CRLF
    "  0" Q_CRLF "LTYPE" Q_CRLF "  2" Q_CRLF "CONTINUOUS" Q_CRLF " 70" Q_CRLF "0" Q_CRLF
    "  3" Q_CRLF "Solid line" Q_CRLF " 72" Q_CRLF "65" Q_CRLF " 73" Q_CRLF "0" Q_CRLF
    " 40" Q_CRLF "0.0" Q_CRLF
    "  0" Q_CRLF "ENDTAB" Q_CRLF
    // Layer 0 exists in every drawing; the wave's own layer beside it. The
    // flags before the name: a reader that skips the group after the entry's
    // type (FreeCAD's) would otherwise skip the name and find none.
    "  0" Q_CRLF "TABLE" Q_CRLF "  2" Q_CRLF "LAYER" Q_CRLF " 70" Q_CRLF "2" Q_CRLF
    "  0" Q_CRLF "LAYER" Q_CRLF " 70" Q_CRLF "0" Q_CRLF "  2" Q_CRLF "0" Q_CRLF
    " 62" Q_CRLF "7" Q_CRLF "  6" Q_CRLF "CONTINUOUS" Q_CRLF
    "  0" Q_CRLF "LAYER" Q_CRLF " 70" Q_CRLF "0" Q_CRLF "  2" Q_CRLF "QUEVRA-WAVE" Q_CRLF
    " 62" Q_CRLF "7" Q_CRLF "  6" Q_CRLF "CONTINUOUS" Q_CRLF
    "  0" Q_CRLF "ENDTAB" Q_CRLF
    "  0" Q_CRLF "ENDSEC" Q_CRLF
    "  0" Q_CRLF "SECTION" Q_CRLF "  2" Q_CRLF "ENTITIES" Q_CRLF;
constexpr std::string_view kTail = "  0" Q_CRLF "ENDSEC" Q_CRLF "  0" Q_CRLF "EOF" Q_CRLF;
// The name after group 8 must match the layer declared in kHead.
constexpr std::string_view kArcHead = "  0" Q_CRLF "ARC" Q_CRLF "  8" Q_CRLF "QUEVRA-WAVE" Q_CRLF;
constexpr std::string_view kLineHead = "  0" Q_CRLF "LINE" Q_CRLF "  8" Q_CRLF "QUEVRA-WAVE" Q_CRLF;
#undef Q_CRLF

char* Copy(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

char* DxfTexts::WriteArc(const ArcRecord& a, char* out) {
  out = Copy(kArcHead, out);
  out = Copy(" 10\r\n", out);
  const decltype(arcTails_)::Values values{a.centreY, a.radius, a.startAngle, a.endAngle};
  if (const auto* t = arcTails_.Find(values)) {
    char* o = arcX_.Write(a.centreX, out);
    return t->CopyTo(0, o);
  }
  char* const tail = arcX_.Write(a.centreX, out);
  char* o = Copy("\r\n 20\r\n", tail);
  o = arcY_.Write(a.centreY, o);
  o = Copy("\r\n 40\r\n", o);
  o = NumberText(a.radius, o);
  o = Copy("\r\n 50\r\n", o);
  o = AngleText(a.startAngle, o);
  o = Copy("\r\n 51\r\n", o);
  o = AngleText(a.endAngle, o);
  o = Copy("\r\n", o);
  arcTails_.Keep(values, {tail}, {static_cast<std::size_t>(o - tail)});
  return o;
}

char* DxfTexts::WriteLine(const LineRecord& l, char* out) {
  out = Copy(kLineHead, out);
  out = Copy(" 10\r\n", out);
  const decltype(lineTails_)::Values values{l.y1, l.y2};
  if (const auto* t = lineTails_.Find(values)) {
    char* o = lineX1_.Write(l.x1, out);
    o = lineX2_.Write(l.x2, t->CopyTo(0, o));
    return t->CopyTo(1, o);
  }
  char* const piece1 = lineX1_.Write(l.x1, out);
  char* o = Copy("\r\n 20\r\n", piece1);
  o = lineY1_.Write(l.y1, o);
  o = Copy("\r\n 11\r\n", o);
  const auto size1 = static_cast<std::size_t>(o - piece1);
  char* const piece2 = lineX2_.Write(l.x2, o);
  o = Copy("\r\n 21\r\n", piece2);
  o = lineY2_.Write(l.y2, o);
  o = Copy("\r\n", o);
  lineTails_.Keep(values, {piece1, piece2}, {size1, static_cast<std::size_t>(o - piece2)});
  return o;
}

char* DxfTexts::Write(const Record& record, char* out) {
  if (const auto* a = std::get_if<ArcRecord>(&record)) return WriteArc(*a, out);
  if (const auto* l = std::get_if<LineRecord>(&record)) return WriteLine(*l, out);
  return out;  // a message: a drawing has no place for it
}

os::FileError DxfFile::Open(const os::NativePath& path) {
  const os::FileError error = file_.Open(path);
  file_.Put(kHead);
  return error;
}

void DxfFile::AppendRecords(std::span<const Record> records) {
  for (const Record& record : records) {
    char* out = file_.Room(kDxfEntityMax);
    if (out == nullptr) return;
    file_.Advance(texts_.Write(record, out));
  }
}

os::FileError DxfFile::Close() {
  file_.Put(kTail);
  return file_.Close();
}

}  // namespace quevra
