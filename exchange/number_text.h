#pragma once
// NumberText: how the output records write a number.

#include <cstddef>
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

}  // namespace quevra
