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

// The eight digits of n < 10^8 as the characters of a word, the first digit
// in the lowest byte, computed in registers: digits stored a pair at a time and
// read back as words stall the processor's store-to-load forwarding. The
// halves of four digits, the pairs of each, and the digits of each pair are
// split in lanes of 32, 16 and 8 bits; floor(x · 10486 / 2^20) is x / 100 for
// x < 10^4 and floor(x · 103 / 2^10) is x / 10 for x < 100, and no lane's
// product reaches the bits the next lane keeps (checked for every n by
// quevra-number-text-check).
inline std::uint64_t EightDigitsWord(std::uint32_t n) {
  const std::uint64_t high = n / 10000u, low = n % 10000u;
  std::uint64_t x = high | (low << 32);
  std::uint64_t y = ((x * 10486u) >> 20) & 0x0000007f0000007fu;
  x = y | ((x - y * 100u) << 16);
  y = ((x * 103u) >> 10) & 0x000f000f000f000fu;
  x = y | ((x - y * 10u) << 8);
  return x | 0x3030303030303030u;
}

}  // namespace quevra::digits
