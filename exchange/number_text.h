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
char* NumberText(double value, char* out);
std::string NumberText(double value);

}  // namespace quevra
