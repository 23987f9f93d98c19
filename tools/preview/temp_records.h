#pragma once
// Reading "temp.txt" back: its arc, line and message records, and a note for
// every line the host could not take as it stands.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quevra::preview {

struct Arc {
  double cx, cy, r, start, end;  // degrees, counterclockwise from start to end
};
struct Segment {
  double x1, y1, x2, y2;
};
struct Message {
  std::string utf8;
};

struct Element {
  std::uint64_t line;  // 1-based line number in the file
  std::variant<Arc, Segment, Message> shape;
};

struct Problem {
  std::uint64_t line;
  std::string what;
  bool skipped;  // the line is left out of the drawing
};

struct TempRecords {
  std::vector<Element> elements;
  std::vector<Problem> problems;
};

// Lines end at LF; the CR before it is expected and not part of the line. A
// line is an arc ("ci " and five numbers), a message ("he " and text) or a
// line record (four numbers); fields are separated by single blanks and the
// numbers are plain decimals. Anything else is skipped with a Problem, and so
// is a non-finite number or a radius that is not positive.
TempRecords ParseTempRecords(std::string_view bytes);

}  // namespace quevra::preview
