// NumberText against the to_chars oracle it replaced, byte for byte, and a
// StepText given the same values in their order. Each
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

void Compare(const char* writer, double v, const char* got, const char* gotEnd, const char* expected,
             const char* expectedEnd) {
  if (gotEnd - got != expectedEnd - expected ||
      std::memcmp(got, expected, static_cast<std::size_t>(gotEnd - got)) != 0) {
    std::fprintf(stderr, "%s of %a (%.17g): got \"%.*s\", expected \"%.*s\"\n", writer, v, v,
                 static_cast<int>(gotEnd - got), got, static_cast<int>(expectedEnd - expected), expected);
    std::abort();
  }
}

// Every value of an input also goes through one StepText, in their order.
void Check(double v, quevra::StepText& steps) {
  if (!std::isfinite(v)) return;
  char got[quevra::kNumberTextMax], expected[quevra::test::kOracleTextMax];
  char* expectedEnd = quevra::test::OracleNumberText(v, expected);
  Compare("number text", v, got, quevra::NumberText(v, got), expected, expectedEnd);
  Compare("step text", v, got, steps.Write(v, got), expected, expectedEnd);
}

void CheckWithNeighbours(double v, quevra::StepText& steps) {
  Check(v, steps);
  Check(std::nextafter(v, -std::numeric_limits<double>::infinity()), steps);
  Check(std::nextafter(v, std::numeric_limits<double>::infinity()), steps);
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
  quevra::StepText steps;
  for (std::size_t i = 0; i + 8 <= size && i < 8 * 64; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    CheckWithNeighbours(std::bit_cast<double>(word), steps);
    CheckWithNeighbours(NearHalfway(word), steps);
  }
  return 0;
}
