#pragma once
// The records of "temp.txt" in the host's record syntax: the three record
// kinds, their texts, and the sink a run writes them into. No file here: the
// writer is output_file.

#include <array>
#include <cstddef>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "exchange/number_text.h"

namespace quevra {

struct ArcRecord {
  double centreX, centreY, radius, startAngle, endAngle;
};
struct LineRecord {
  double x1, y1, x2, y2;
};
struct MessageRecord {
  std::string_view text;  // already in code page 932
};
using Record = std::variant<ArcRecord, LineRecord, MessageRecord>;

// An angle as records carry it: its NumberText, except that an angle within
// half a unit of the last decimal below 360 is written as 0, so every angle
// reads in [0, 360). `out` must hold kNumberTextMax characters.
char* AngleText(double degrees, char* out);

// Longest record text without its line end: five numbers, the prefix, blanks.
inline constexpr std::size_t kRecordTextMax = 5 * kNumberTextMax + 8;
// The longest text `record` can have: kRecordTextMax, or a message's length.
inline std::size_t MaxRecordSize(const Record& record) {
  if (const auto* m = std::get_if<MessageRecord>(&record)) return m->text.size() + 3;
  return kRecordTextMax;
}

// One field position of a record kind in a stream of records, remembering the
// texts of its last two values: a wave repeats most numbers of a record kind
// every second record (its upper and lower turns alternate), and copying a
// text is cheaper than converting the number again. Equal values have equal
// texts (0 and -0 both write "0"), so the bytes are those of NumberText.
class FieldText {
public:
  // NumberText and AngleText; `out` must hold kNumberTextMax characters. A
  // field position is either always a number or always an angle.
  char* Number(double value, char* out) { return Write<NumberText>(value, out); }
  char* Angle(double degrees, char* out) { return Write<AngleText>(degrees, out); }

private:
  static constexpr std::size_t kKept = 24;  // every text below 10^15 fits (at most 17)
  struct Entry {
    double value = std::numeric_limits<double>::quiet_NaN();  // equal to nothing
    std::size_t size = 0;
    char text[kKept] = {};
  };
  Entry entries_[2];
  int older_ = 0;  // the entry the next new value replaces

  template <char* (*Convert)(double, char*)>
  char* Write(double value, char* out) {
    for (const Entry& e : entries_)
      if (e.value == value) {
        std::memcpy(out, e.text, kKept);
        return out + e.size;
      }
    char* end = Convert(value, out);
    const auto size = static_cast<std::size_t>(end - out);
    if (size <= kKept) {
      Entry& e = entries_[older_];
      e.value = value;
      e.size = size;
      std::memcpy(e.text, out, kKept);
      older_ ^= 1;
    }
    return end;
  }
};

// A record kind's ready texts (RecordTexts', DxfTexts'): the texts that
// followed its first numbers, kept for the last two sets of the values they
// were made of. A set found again gives its texts; a new one replaces the
// older set while KeepAfterMiss lets it. Each text is copied kKept
// characters long, whatever its size: a fixed size costs no call, and the
// writers' buffers have room for it.
template <std::size_t kValues, std::size_t kPieces, std::size_t kKept>
class ReadyTexts {
public:
  using Values = std::array<double, kValues>;
  struct Kept {
    Values values;
    std::array<std::size_t, kPieces> size{};
    char text[kPieces][kKept] = {};

    // Piece `i` at `out`, copied whole; the end of its text.
    char* CopyTo(std::size_t i, char* out) const {
      std::memcpy(out, text[i], kKept);
      return out + size[i];
    }
  };

  // The texts kept for `values`, or nullptr; a hit ends a run of misses.
  const Kept* Find(const Values& values) {
    for (const Kept& k : kept_)
      if (k.values == values) {
        misses_ = 0;
        return &k;
      }
    return nullptr;
  }

  // Keeps the texts `piece` of `size` characters for `values`, unless one is
  // longer than kKept or KeepAfterMiss passes this miss by.
  void Keep(const Values& values, const std::array<const char*, kPieces>& piece,
            const std::array<std::size_t, kPieces>& size) {
    for (const std::size_t n : size)
      if (n > kKept) return;
    if (!KeepAfterMiss(misses_)) return;
    Kept& k = kept_[older_];
    older_ ^= 1;
    k.values = values;
    k.size = size;
    for (std::size_t i = 0; i < kPieces; ++i) std::memcpy(k.text[i], piece[i], kKept);
  }

private:
  static constexpr Values None() {  // NaN: equal to no value
    Values v{};
    for (double& x : v) x = std::numeric_limits<double>::quiet_NaN();
    return v;
  }
  Kept kept_[2] = {{None()}, {None()}};
  int older_ = 0;         // the set the next new one replaces
  unsigned misses_ = 0;   // sets not found in a row
};

// The record texts of a stream of records. What follows an arc's centre x
// (" y r start end") and a line's x1 and x2 (" y1 ", " y2") is kept as ready
// text for the last two sets of those values: along a wave parallel to the x
// axis only the x coordinates change from one record of a kind to the next
// (the step's y is 0, so every y is its turn's), and the rest is copied. In
// any other direction what follows an arc's y (" r start end") is kept the
// same way: the radius and the angles of a wave's upper and of its lower arcs
// are the same in every direction. Every coordinate goes through a
// FractionText of its position: in any direction whose step has whole
// components (3:4, the axes) a coordinate differs from the one two records
// before by a whole number, and its fraction's text is found again; in any
// other (20°) its digits are the last ones plus a change that comes again
// (StepText). Equal
// values have equal texts, so the bytes are those of RecordText. `out` must
// hold kRecordTextMax characters for an arc or a line, the message and its
// prefix for a message.
class RecordTexts {
public:
  char* Write(const Record& record, char* out) {
    if (const auto* a = std::get_if<ArcRecord>(&record)) return WriteArc(*a, out);
    if (const auto* l = std::get_if<LineRecord>(&record)) return WriteLine(*l, out);
    return WriteMessage(std::get_if<MessageRecord>(&record)->text, out);
  }

private:
  // Every ready text of numbers below 10^15 fits (at most 4 · 18 characters);
  // it is copied whole, and `out` has room for that.
  ReadyTexts<4, 1, 80> arcTails_;   // y, radius, start, end: " y r start end"
  ReadyTexts<3, 1, 64> arcRests_;   // radius, start, end: " r start end"
  ReadyTexts<2, 2, 24> lineTails_;  // y1, y2: " y1 " and " y2"
  FractionText arcX_, arcY_, lineX1_, lineY1_, lineX2_, lineY2_;

  char* WriteArc(const ArcRecord& a, char* out);
  char* WriteLine(const LineRecord& l, char* out);
  static char* WriteMessage(std::string_view text, char* out);
};

// The text of one record, as RecordTexts writes it (`out` as there). Inline:
// the executables write through RecordTexts, and a function of its own would
// stay in them unused (the PE linker keeps every function with unwind data).
inline char* RecordText(const Record& record, char* out) { return RecordTexts().Write(record, out); }
inline std::string RecordText(const Record& record) {
  std::string text(MaxRecordSize(record), '\0');
  text.resize(static_cast<std::size_t>(RecordText(record, text.data()) - text.data()));
  return text;
}

// Where a run's records go: the output file, or a test's collector.
class RecordSink {
public:
  virtual ~RecordSink() = default;
  // Writes each record followed by CR LF; an empty list writes nothing.
  virtual void AppendRecords(std::span<const Record> records) = 0;
};

}  // namespace quevra
