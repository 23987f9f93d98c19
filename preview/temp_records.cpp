/*
 * Turns bytes, fed in pieces of any size, into elements and notes for a visitor. Feed gathers one
 * line until its LF, then EndLine picks the record's kind by its prefix, parses it and clears the
 * line state on every way out. The line number and the message count run on across the whole
 * input. Finish must follow the last Feed, or a last line without LF is lost.
 */
#include "preview/temp_records.h"

#include <charconv>
#include <cmath>
#include <cstddef>

#include "preview/cp932.h"

namespace quevra::preview {
namespace {

// Splits at single blanks into exactly `count` plain decimal numbers; on failure
// `error` says why, naming the 1-based field.
bool Numbers(std::string_view text, double* out, int count, std::string& error) {
  int n = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t blank = text.find(' ', pos);
    const std::string_view field =
        text.substr(pos, blank == std::string_view::npos ? std::string_view::npos : blank - pos);
    // Tested before parsing, so a trailing blank counts too: "1 2 3 4 " with count 4 leaves an
    // empty fifth field and is refused here.
    if (n == count) {
      error = "more than " + std::to_string(count) + " numbers";
      return false;
    }
    const std::string name = "field " + std::to_string(n + 1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value,
                                           std::chars_format::fixed);
    // from_chars leaves value untouched when out of range, so without this test the field would be
    // called not a number.
    if (!field.empty() && ec == std::errc::result_out_of_range &&
        end == field.data() + field.size()) {
      error = name + " is out of the range of numbers";
      return false;
    }
    // from_chars stops at the first character it cannot use: in fixed format "1e5" reads as 1 with
    // end at the "e", so only a field used up whole counts. Two blanks in a row give an empty
    // field.
    if (field.empty() || ec != std::errc() || end != field.data() + field.size()) {
      error = name + " is not a number: \"" + Excerpt(field) + "\"";
      return false;
    }
    // from_chars accepts "nan" and "inf"; the negated comparison catches nan as well, which
    // compares false with everything.
    if (!(std::fabs(value) <= kDrawableLimit)) {
      error = name + (std::isnan(value)   ? " is nan, no number to draw"
                      : std::isinf(value) ? " is infinite, too far out to draw"
                                          : " is beyond ±1e300, too far out to draw");
      return false;
    }
    out[n++] = value;
    if (blank == std::string_view::npos) break;
    pos = blank + 1;
  }
  if (n != count) {
    error = std::to_string(n) + " numbers, " + std::to_string(count) + " expected";
    return false;
  }
  return true;
}

}  // namespace

std::string Excerpt(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes.substr(0, kExcerptLength)) {
    // Unsigned, since a negative char would give a negative index into kHex below.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '\\' && c != '"') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

TempRecordReader::TempRecordReader(RecordVisitor& visitor) : visitor_(visitor) {
  line_.reserve(kMaxLineLength + 1);
}

void TempRecordReader::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, lf);
    // An LF at the very end of the input leaves this false, so Finish reports no extra empty line.
    inLine_ = inLine_ || !piece.empty();
    // Room for the longest line and its CR; the rest of a longer line is only
    // passed over.
    if (!tooLong_) {
      // Cannot wrap below zero, as line_ never holds more than kMaxLineLength + 1 bytes.
      const std::size_t room = kMaxLineLength + 1 - line_.size();
      line_.append(piece.substr(0, room));
      tooLong_ = piece.size() > room;
    }
    if (lf == std::string_view::npos) return;
    EndLine(true);
    bytes.remove_prefix(lf + 1);
  }
}

void TempRecordReader::Finish() {
  if (inLine_) EndLine(false);
}

void TempRecordReader::EndLine(bool hasLineEnd) {
  ++lineNumber_;
  std::string_view line = line_;
  const auto note = [this](std::string what, bool skipped) {
    visitor_.OnProblem({lineNumber_, std::move(what), skipped});
  };
  // Clears the buffer that `line` views, so it runs only after the last use of `line`.
  const auto done = [this] {
    line_.clear();
    inLine_ = false;
    tooLong_ = false;
  };

  if (!hasLineEnd) note("no line end after the last record", false);
  const bool cr = !tooLong_ && !line.empty() && line.back() == '\r';
  if (cr) line.remove_suffix(1);
  // A line of 4097 bytes without CR just fits the buffer and leaves tooLong_ false; the size test
  // catches it.
  if (tooLong_ || line.size() > kMaxLineLength) {
    note("longer than " + std::to_string(kMaxLineLength) + " bytes, starting \"" +
             Excerpt(line) + "\"",
         true);
    return done();
  }
  if (hasLineEnd && !cr) note("LF without CR", false);

  std::string error;
  if (line.empty()) {
    note("empty line", true);
  } else if (line.starts_with("he ")) {
    if (messages_ == kMaxMessages) {
      note("more than " + std::to_string(kMaxMessages) + " messages", true);
      return done();
    }
    ++messages_;
    DecodedText text = DecodeCp932(line.substr(3));
    if (text.unknown > 0)
      note(std::to_string(text.unknown) + " character(s) not decoded, shown as [code]", false);
    visitor_.OnElement({lineNumber_, Message{std::move(text.utf8)}});
  } else if (line.starts_with("ci ")) {
    double v[5];
    if (!Numbers(line.substr(3), v, 5, error)) note("arc: " + error, true);
    else if (!(v[2] > 0.0)) note("arc: radius is not positive", true);
    else visitor_.OnElement({lineNumber_, Arc{v[0], v[1], v[2], v[3], v[4]}});
  } else {
    // Any other line is tried as four numbers, so an unknown word is noted as a bad field 1.
    double v[4];
    if (!Numbers(line, v, 4, error)) note("line: " + error, true);
    else visitor_.OnElement({lineNumber_, Segment{v[0], v[1], v[2], v[3]}});
  }
  done();
}

TempRecords ParseTempRecords(std::string_view bytes) {
  struct Collect : RecordVisitor {
    TempRecords records;
    void OnElement(const Element& e) override { records.elements.push_back(e); }
    void OnProblem(const Problem& p) override { records.problems.push_back(p); }
  } collect;
  TempRecordReader reader(collect);
  reader.Feed(bytes);
  reader.Finish();
  // A member is not moved implicitly on return; without std::move both vectors would be copied.
  return std::move(collect.records);
}

}  // namespace quevra::preview
