#pragma once
// Decimal digits without a division per digit, for NumberText.

#include <array>
#include <cstdint>
#include <cstring>

namespace quevra::digits {

// "00" to "99", two characters each.
inline constexpr std::array<char, 200> kPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The eight digits of n < 10^8, leading zeros included. y holds n / 10^6 as a
// 32.32 fixed-point number; each step takes the integer part (two digits) and
// multiplies the fraction by 100. The constant is ceil(2^48 / 10^6), and the
// added unit makes up for the bits the shift drops: y is at least the exact
// value and at most 442 · 2^-32 above it, less than the 10^-6 that would
// change the last digit pair (checked for every n by quevra-number-text-check).
inline void EightDigits(std::uint32_t n, char* out) {
  std::uint64_t y = ((static_cast<std::uint64_t>(n) * 281474977u) >> 16) + 1;
  for (int i = 0; i < 4; ++i) {
    std::memcpy(out + 2 * i, kPairs.data() + 2 * (y >> 32), 2);
    y = (y & 0xffffffffu) * 100u;
  }
}

}  // namespace quevra::digits
