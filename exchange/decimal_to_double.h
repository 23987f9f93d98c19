#pragma once
// The double nearest to a decimal number, ties to the even one, however many
// digits it has: TextValue's reading of decimals.

#include <cstdint>
#include <string_view>

namespace quevra {

// The most digits DecimalToDouble takes; TextValue keeps 800 and a sticky one.
inline constexpr int kDecimalMaxDigits = 801;

// digits × 10^exponent, rounded once to the nearest double (ties to even);
// beyond the largest double it is infinite, below half the smallest
// subnormal 0. `digits` are decimal digits, at most kDecimalMaxDigits, the
// first of them not 0; the exponent may be far outside any double's range.
double DecimalToDouble(std::string_view digits, std::int64_t exponent);

}  // namespace quevra
