#pragma once
// NumberText: how the output records write a number.

#include <cstddef>
#include <cstdint>
#include <string>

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

// NumberText for a stream of values that differ by whole numbers, as the x
// coordinates of a wave along the x axis do from one record of a kind to the
// next: value = I + F with the fraction F the same for all of them within a
// binary octave. The text of F at the decimals NumberText gives I's digit
// count (with its carry into I) depends on F and those decimals alone, so it is
// kept for the last two (F, decimals) and only I's digits are made afresh: its
// last three from a table, the ones before them kept while they stay the same.
// Any other value goes through NumberText, and so do most values of a stream
// whose fractions do not come again; the bytes are always NumberText's.
class FractionText {
public:
  char* Write(double value, char* out);

private:
  struct Entry {
    std::uint64_t fraction = 0;  // F's bits below the binary point, shift bits of them
    int shift = -1;              // none: equal to no shift
    int decimals = 0;
    bool carry = false;  // F rounds up to 1: the integer part is I + 1, no fraction
    std::size_t size = 0;
    char text[24] = {};  // "." and the decimals without trailing zeros, or nothing; 16 copied
  };
  Entry entries_[2];
  int older_ = 0;
  unsigned misses_ = 0;  // fractions not found in a row
  // The integer part's digits but its last three, for the last value they had:
  // from one x of a wave to the next they seldom change.
  std::uint64_t thousands_ = 0;  // none: 0 is never kept
  std::size_t thousandsSize_ = 0;
  char thousandsText_[24] = {};

  char* WriteInteger(std::uint64_t integer, char* out);
};

}  // namespace quevra
