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
constexpr std::string_view kArcHead = "  0" Q_CRLF "ARC" Q_CRLF "  8" Q_CRLF "QUEVRA-WAVE" Q_CRLF;
constexpr std::string_view kLineHead = "  0" Q_CRLF "LINE" Q_CRLF "  8" Q_CRLF "QUEVRA-WAVE" Q_CRLF;
#undef Q_CRLF

char* Copy(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// A group: its code line, then the value's text through `Convert`.
template <char* (*Convert)(double, char*)>
char* Group(std::string_view code, double value, char* out) {
  out = Copy(code, out);
  out = Convert(value, out);
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

}  // namespace

char* DxfEntityText(const Record& record, char* out) {
  if (const auto* a = std::get_if<ArcRecord>(&record)) {
    out = Copy(kArcHead, out);
    out = Group<NumberText>(" 10\r\n", a->centreX, out);
    out = Group<NumberText>(" 20\r\n", a->centreY, out);
    out = Group<NumberText>(" 40\r\n", a->radius, out);
    out = Group<AngleText>(" 50\r\n", a->startAngle, out);
    return Group<AngleText>(" 51\r\n", a->endAngle, out);
  }
  if (const auto* l = std::get_if<LineRecord>(&record)) {
    out = Copy(kLineHead, out);
    out = Group<NumberText>(" 10\r\n", l->x1, out);
    out = Group<NumberText>(" 20\r\n", l->y1, out);
    out = Group<NumberText>(" 11\r\n", l->x2, out);
    return Group<NumberText>(" 21\r\n", l->y2, out);
  }
  return out;  // a message: a drawing has no place for it
}

os::FileError DxfFile::Open(const os::NativePath& path) {
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  used_ = 0;
  error_ = file_.Open(path);
  open_ = true;
  Put(kHead);
  return error_;
}

void DxfFile::Flush() {
  if (Writing() && used_ > 0) error_ = file_.Write(buffer_.get(), used_);
  used_ = 0;
}

void DxfFile::Put(std::string_view text) {
  if (!Writing()) return;
  if (kBufferSize - used_ < text.size()) Flush();
  std::memcpy(buffer_.get() + used_, text.data(), text.size());
  used_ += text.size();
}

void DxfFile::AppendRecords(std::span<const Record> records) {
  if (!Writing()) return;
  for (const Record& record : records) {
    if (kBufferSize - used_ < kDxfEntityMax) Flush();
    if (!Writing()) return;
    used_ = static_cast<std::size_t>(DxfEntityText(record, buffer_.get() + used_) - buffer_.get());
  }
}

os::FileError DxfFile::Close() {
  if (!open_) return file_.Commit();  // never opened: the file's own answer
  Put(kTail);
  Flush();
  if (!error_.failed()) error_ = file_.Commit();
  else file_.Discard();
  const os::FileError result = error_;
  open_ = false;
  error_ = {};
  return result;
}

}  // namespace quevra
