#include "exchange/output_records.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace quevra {
namespace {

// Values below 100 have at most two integer digits, so 12 decimals give at most
// 14 significant digits there; from 100 on, 15 significant digits give at most
// 12 decimals. Each side is one correctly rounded conversion.
constexpr double kFixedBelow = 100.0;

char* TrimFraction(char* begin, char* end) {
  char* dot = static_cast<char*>(std::memchr(begin, '.', static_cast<std::size_t>(end - begin)));
  if (dot == nullptr) return end;
  while (end > dot + 1 && end[-1] == '0') --end;
  if (end == dot + 1) --end;
  return end;
}

}  // namespace

char* NumberText(double value, char* out) {
  if (std::fabs(value) < kFixedBelow) {
    char* end = std::to_chars(out, out + kNumberTextMax, value, std::chars_format::fixed, 12).ptr;
    end = TrimFraction(out, end);
    if (end - out == 2 && out[0] == '-' && out[1] == '0') {  // a tiny negative rounds to zero
      out[0] = '0';
      return out + 1;
    }
    return end;
  }
  // d.dddddddddddddde±x, with x ≥ 2: move the period x places to the right.
  char sci[32];
  char* sciEnd = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14).ptr;
  const char* p = sci;
  char* o = out;
  if (*p == '-') *o++ = *p++;
  char digits[15];
  int count = 0;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits[count++] = *p;
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+'), sciEnd, exponent);
  const int integerDigits = exponent + 1;
  for (int i = 0; i < integerDigits; ++i) *o++ = i < count ? digits[i] : '0';
  if (integerDigits < count) {
    *o++ = '.';
    for (int i = integerDigits; i < count; ++i) *o++ = digits[i];
    o = TrimFraction(out, o);
  }
  return o;
}

std::string NumberText(double value) {
  char buffer[kNumberTextMax];
  return std::string(buffer, NumberText(value, buffer));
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

// An angle within half a unit of the last decimal below 360 would be written
// as "360"; the same direction is written as 0, so every angle reads in [0, 360).
char* Angle(double degrees, char* out) {
  char* end = NumberText(degrees, out);
  if (end - out == 3 && std::memcmp(out, "360", 3) == 0) {
    out[0] = '0';
    return out + 1;
  }
  return end;
}

struct RecordFormatter {
  char* out;
  char* operator()(const ArcRecord& a) const {
    std::memcpy(out, "ci ", 3);
    char* o = Numbers(out + 3, {a.centreX, a.centreY, a.radius});
    *o++ = ' ';
    o = Angle(a.startAngle, o);
    *o++ = ' ';
    return Angle(a.endAngle, o);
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
