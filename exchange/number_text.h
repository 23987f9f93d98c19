#pragma once
// NumberText: how the output records write a number.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "exchange/decimal_digits.h"

namespace quevra {

// Longest NumberText: a finite double written positionally (1.8e308 has 309
// digits) with its sign.
inline constexpr std::size_t kNumberTextMax = 320;

// Writes the number as records carry it: rounded to 15 significant digits and
// to at most 12 decimals, positional, no trailing zeros, "0" for both zeros and
// for anything that rounds to zero. The rounding is half to even on the exact
// binary value. Returns the end of the text; `out` must hold kNumberTextMax
// characters. The value must be finite.
//
// A formatter of our own, for two reasons. It is exact: one rounding of the
// exact binary value, in any C runtime and locale. printf is held to neither: its
// digits come from the C runtime the executables link (msvcrt on Windows),
// its decimal point from the locale. std::to_chars is exact (the tests use it
// as the oracle), but it costs the statically linked Windows executables
// about 250 KB (255 KiB with mingw-w64 at -Os with --gc-sections: its tables
// for every format), more than quevra-run.exe weighs in all; this one costs
// about 2 KB.
char* NumberText(double value, char* out);
std::string NumberText(double value);

// Keeping a text for values to come costs work that pays only when they do
// come. After four misses in a row (a fraction, or a record's tail, that
// changes every time) only every sixteenth miss is kept, so that values that
// start to repeat are still found.
inline bool KeepAfterMiss(unsigned& misses) { return ++misses <= 4 || (misses & 15) == 0; }

// NumberText for a stream of values that differ by about the same amount, as
// a wave's coordinates of one kind do in a direction whose step is not whole
// (20°): no fraction comes again, but n, the value · 10^decimals that
// NumberText rounds, changes from one value to the next by one of the wave's
// two steps (its upper and its lower turns), moved a unit or two by the
// rounding. The 16 digits of the last n are kept, a digit a byte, and the next
// n's are those plus the change, added in two words with the carries between
// the digits; the digits of the changes within a few units of the last two
// steps are kept too. Each n is still the exact rounding of its value, so the
// bytes are always NumberText's. Values below 1 or from 10^15 on go through
// NumberText.
class StepText {
public:
  char* Write(double value, char* out);

private:
  // A change's digits, in the words' form; a negative one as the tens'
  // complement: (10^16 − 1 − |change|) in the words, and 1 to add.
  struct Change {
    std::uint64_t low = 0, high = 0;
    unsigned carry = 0;
    bool made = false;
  };
  static constexpr int kAround = 3;   // the changes from step − 3 ...
  static constexpr int kChanges = 8;  // ... to step + 4 are kept
  // The decimals of a value of these bits and the magnitudes [from_, to_)
  // that have them, with its sign, and no last n; false from 10^15 on and
  // below 1, where the value goes through NumberText.
  bool Span(std::uint64_t bits, double magnitude);
  // The digits of `change` (n's difference, a signed number in two's complement) made.
  [[gnu::noinline]] static void Make(Change& c, std::uint64_t change);

  double from_ = 1.0, to_ = 0.0;  // none at first
  std::uint64_t negative_ = 0;
  int decimals_ = 0;
  std::uint64_t n_ = 0;  // the last n; 0 when there is none to add to
  // Its digits, a byte each, the lowest in the lowest byte: those of 10^0 to
  // 10^7, and of 10^8 to 10^15.
  std::uint64_t low_ = 0, high_ = 0;
  std::uint64_t steps_[2] = {kNoStep, kNoStep};
  static constexpr std::uint64_t kNoStep = std::uint64_t{1} << 62;  // far from every change of n < 10^16
  int older_ = 0;
  Change changes_[2][kChanges];
};

// NumberText for a stream of values that differ by whole numbers, as the
// coordinates of a wave do from one record of a kind to the next when its step
// is whole: value = I + F with the fraction F the same for all of them within
// a binary octave. The text of F at the decimals NumberText gives I's digit
// count (with its carry into I) depends on F and those decimals alone, so it is
// kept for the last two (octave, F, digit count) and only I's digits are made
// afresh: its last four from a table, the ones before them kept while they
// stay the same. A whole number is kept the same way, with no fraction. Any
// other value goes through a StepText, and so do most values of a stream whose
// fractions do not come again; the bytes are always NumberText's.
class FractionText {
public:
  // Inline, for the writers of a wave's records that call it for every
  // coordinate: a value an entry is for costs I's digits and two copies.
  char* Write(double value, char* out) {
    // After four misses in a row (a direction whose step is not whole) a
    // value goes to the steps at once: the entries are looked at, and one
    // made, only every 64th time, so that values that start to repeat are
    // still found. An entry costs about what five conversions do.
    const bool missing = misses_ >= 4;
    if (missing && (++misses_ & 63) != 0) return steps_.Write(value, out);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t mantissa = (bits & (kHiddenBit - 1)) | kHiddenBit;
    const Entry* e = entries_;
    std::uint64_t integer = mantissa >> e->shift;
    if (!e->IsFor(bits, integer)) {
      ++e;
      integer = mantissa >> e->shift;
    }
    if (e->IsFor(bits, integer)) [[likely]] {
      misses_ = 0;
    } else {
      // Kept for the values to come; this one goes through the steps, as the
      // other misses do, so that they see every value no entry is for.
      misses_ += !missing;
      Keep(value);
      return steps_.Write(value, out);
    }
    *out = '-';
    return WriteKept(*e, integer, out + (bits >> 63));
  }

private:
  static constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 52;
  struct Entry {
    // The values the entry is for: bits & mask == key (the same exponent, so
    // the same shift, and the same fraction bits; the mask leaves the sign
    // out), with an integer part in [integerFrom, integerFrom + integerSpan)
    // (the same digit count, so the same decimals). None at first: no bits
    // masked by 0 are the sign bit.
    std::uint64_t mask = 0;
    std::uint64_t key = kSignBit;
    std::uint64_t integerFrom = 0, integerSpan = 0;
    int shift = 0;       // the fraction's bits: 1 to 52, 6 to 52 for a whole number
    unsigned carry = 0;  // F rounds up to 1: the integer part is I + 1, no fraction
    std::size_t size = 0;
    char text[16] = {};  // "." and the decimals without trailing zeros, or nothing; copied whole

    bool IsFor(std::uint64_t bits, std::uint64_t integer) const {
      return (bits & mask) == key && integer - integerFrom < integerSpan;
    }
  };
  Entry entries_[2];
  int older_ = 0;
  unsigned misses_ = 0;  // fractions not found in a row
  StepText steps_;
  // The integer part's digits but its last four, for the last value they had:
  // from one coordinate of a wave to the next they seldom change. They are
  // those of every I in [highFrom_, highFrom_ + 10^4).
  std::uint64_t highFrom_ = kSignBit;  // none: far above every I
  std::size_t highSize_ = 0;
  char highText_[16] = {};  // at most 10 digits below 10^14

  // The sign written: I (+ the carry) and the entry's fraction.
  char* WriteKept(const Entry& e, std::uint64_t integer, char* out) {
    integer += e.carry;
    const std::uint64_t last = integer - highFrom_;
    if (last >= 10000) [[unlikely]] {  // below 10^4 too: those are never kept
      out = WriteInteger(integer, out);
    } else {
      std::memcpy(out, highText_, 16);
      out = WriteLastFour(static_cast<std::uint32_t>(last), out + highSize_);
    }
    std::memcpy(out, e.text, 16);
    return out + e.size;
  }
  // Four digits, from the pairs' table (a table of all 10^4 would be 40 KB of
  // each executable).
  static char* WriteLastFour(std::uint32_t last, char* out) {
    std::memcpy(out, digits::kPairs.data() + 2 * (last / 100), 2);
    std::memcpy(out + 2, digits::kPairs.data() + 2 * (last % 100), 2);
    return out + 4;
  }
  // I below 10^4, or with other digits before its last four than kept.
  char* WriteInteger(std::uint64_t integer, char* out);
  // An entry for a value no entry is for, replacing the older.
  [[gnu::noinline]] void Keep(double value);
};

}  // namespace quevra
