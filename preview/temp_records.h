#pragma once
// Reading "temp.txt" back: its arc, line and message records, and a note for
// every line the host could not take as it stands. Streamed: the reader holds
// one line of at most kMaxLineLength bytes, whatever the file's length.

#include <cstddef>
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

// A record's longest line is five numbers of some 320 characters; a line of
// more than 4 KiB is no record, and is skipped without being held.
inline constexpr std::size_t kMaxLineLength = 4096;
// What a note shows of a line or a field: its start, escaped.
inline constexpr std::size_t kExcerptLength = 80;
// Messages shown above the drawing, one per row: more would bury it, so later
// message records are skipped.
inline constexpr std::size_t kMaxMessages = 100;
// Numbers beyond this are too far out to draw: with them within it, every
// point of the picture, its extent and its margins stay finite (the extent is
// at most 4e300 and the picture some hundred times that, far below 1.8e308).
inline constexpr double kDrawableLimit = 1e300;

// The start of `bytes`, at most kExcerptLength bytes, with every byte that is
// not printable ASCII (or is a backslash or a quote) as \xNN, so a note never
// sends control characters or broken text to a terminal.
std::string Excerpt(std::string_view bytes);

class RecordVisitor {
public:
  virtual ~RecordVisitor() = default;
  virtual void OnElement(const Element& element) = 0;
  virtual void OnProblem(const Problem& problem) = 0;
};

// Lines end at LF; the CR before it is expected and not part of the line. A
// line is an arc ("ci " and five numbers), a message ("he " and text) or a
// line record (four numbers); fields are separated by single blanks and the
// numbers are plain decimals. Anything else is skipped with a Problem, and so
// is a number beyond ±kDrawableLimit, a radius that is not positive and a
// message after the first kMaxMessages.
class TempRecordReader {
public:
  explicit TempRecordReader(RecordVisitor& visitor);
  void Feed(std::string_view bytes);
  void Finish();  // the last line, if it has no line end

private:
  RecordVisitor& visitor_;
  std::string line_;  // the line so far, CR included, at most kMaxLineLength + 1 bytes
  std::uint64_t lineNumber_ = 0;
  std::size_t messages_ = 0;
  bool inLine_ = false;
  bool tooLong_ = false;

  void EndLine(bool hasLineEnd);
};

// The same over bytes in memory, collected.
struct TempRecords {
  std::vector<Element> elements;
  std::vector<Problem> problems;
};
TempRecords ParseTempRecords(std::string_view bytes);

}  // namespace quevra::preview
