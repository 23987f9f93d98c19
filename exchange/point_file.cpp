/*
 * Extracts up to two points from a text, one from lines starting with "hp1" and one from lines
 * starting with "hp2", and counts the lines. Feed keeps its whole state in members, so a line, a
 * prefix or a number may be split between chunks. Finish belongs after the last chunk, since it
 * closes a line still open.
 */
#include "exchange/point_file.h"

#include <cstring>

#include "os/os_file.h"
#include "os/os_platform.h"
#include "exchange/text_value.h"

namespace quevra {

void PointFileParser::Feed(std::string_view bytes) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    // The flag outlasts the call, so a CR ending one chunk and an LF opening the next make one
    // line end.
    if (afterCr_) {
      afterCr_ = false;
      if (*p == '\n') {  // the LF of a CR LF
        ++p;
        continue;
      }
    }
    if (key_ == Key::Other) {
      // Unrecognised lines are only counted: jump to the next CR.
      const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(end - p));
      if (cr == nullptr) {
        inLine_ = true;
        return;
      }
      p = static_cast<const char*>(cr);
    }
    const char c = *p++;
    if (c == '\r') {
      EndLine();
      afterCr_ = true;
      continue;
    }
    inLine_ = true;
    if (key_ == Key::Undecided) {
      prefix_[length_] = c;
      // A line of fewer than three characters stays Undecided: counted, but without a point.
      if (++length_ == 3) Decide();
      continue;
    }
    // A recognised line: fields 3 and 4 feed their scanners, blanks cut.
    if (c == ' ') ++field_;
    else if (field_ == 3) x_.Feed(c);
    else if (field_ == 4) y_.Feed(c);
  }
}

PointFile PointFileParser::Finish() {
  if (inLine_) EndLine();  // a last line without a line end is still a line
  return result_;
}

void PointFileParser::Decide() {
  const std::string_view prefix(prefix_, 3);
  key_ = prefix == "hp1" ? Key::Base : prefix == "hp2" ? Key::Direction : Key::Other;
}

void PointFileParser::EndLine() {
  ++result_.lineCount;
  if (key_ == Key::Base || key_ == Key::Direction) {
    // Each blank starts a field: "hp1 0 0 5 7" ends in field 4 with x from "5" and y from "7",
    // while "hp1 0 0 5" ends in field 3 and is incomplete.
    const bool complete = field_ >= 4;  // five fields: 0 to 4
    const FilePoint point{x_.Value(), y_.Value()};
    if (key_ == Key::Base) {
      // The last line of a kind wins, so an incomplete one also clears an earlier complete point.
      result_.hasBase = complete;
      result_.base = point;
    } else {
      result_.hasDirection = complete;
      result_.direction = point;
    }
  }
  key_ = Key::Undecided;
  length_ = 0;
  field_ = 0;
  inLine_ = false;
  x_ = TextValueScanner();
  y_ = TextValueScanner();
}

PointFile ParsePointFile(std::string_view bytes) {
  PointFileParser parser;
  parser.Feed(bytes);
  return parser.Finish();
}

PointFileRead ReadPointFile(const os::NativePath& directory) {
  PointFileParser parser;
  const os::FileError error =
      os::ReadFileChunks(os::Join(directory, os::AsciiPath(kPointFileName)),
                         [&](std::string_view chunk) { parser.Feed(chunk); }, kPointFileMaxSize);
  if (error.failed()) return {std::nullopt, error};
  return {parser.Finish(), {}};
}

}  // namespace quevra
