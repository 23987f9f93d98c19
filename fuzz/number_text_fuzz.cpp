// NumberText against the to_chars oracle it replaced, byte for byte. Each
// eight bytes of input give two values, each checked with its neighbours one
// ulp away: the bytes as a double's bit pattern, and the double nearest to a
// halfway point (n + 1/2) · 10^-d of the last decimal NumberText keeps, with n
// and the level taken from the same bytes. Random bits rarely land on a tie;
// the second form lands on or next to one every time.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "exchange/number_text.h"
#include "tests/support/number_text_oracle.h"

namespace {

void Check(double v) {
  if (!std::isfinite(v)) return;
  char got[quevra::kNumberTextMax], expected[quevra::test::kOracleTextMax];
  char* gotEnd = quevra::NumberText(v, got);
  char* expectedEnd = quevra::test::OracleNumberText(v, expected);
  if (gotEnd - got != expectedEnd - expected ||
      std::memcmp(got, expected, static_cast<std::size_t>(gotEnd - got)) != 0) {
    std::fprintf(stderr, "number text of %a (%.17g): got \"%.*s\", expected \"%.*s\"\n", v, v,
                 static_cast<int>(gotEnd - got), got, static_cast<int>(expectedEnd - expected), expected);
    std::abort();
  }
}

void CheckWithNeighbours(double v) {
  Check(v);
  Check(std::nextafter(v, -std::numeric_limits<double>::infinity()));
  Check(std::nextafter(v, std::numeric_limits<double>::infinity()));
}

// Bits 0-49: n, cut to the digits the level keeps; bits 50-58: the level
// 10^e, e from -13 to 308 (folded); bit 63: the sign.
double NearHalfway(std::uint64_t word) {
  const int e = static_cast<int>((word >> 50) & 0x1ff) % 322 - 13;
  const int decimals = e < 3 ? 12 : 14 - e;
  const int digits = e + decimals + 1;  // of n: n · 10^-d lies in [10^e, 10^(e+1))
  std::uint64_t limit = 1;
  for (int i = 0; i < digits; ++i) limit *= 10;
  const std::uint64_t n = (word & ((std::uint64_t{1} << 50) - 1)) % limit;
  const std::string text = std::to_string((2 * n + 1) * 5) + "e" + std::to_string(-decimals - 1);
  const double v = std::strtod(text.c_str(), nullptr);
  return (word >> 63) ? -v : v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i + 8 <= size && i < 8 * 64; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    CheckWithNeighbours(std::bit_cast<double>(word));
    CheckWithNeighbours(NearHalfway(word));
  }
  return 0;
}
