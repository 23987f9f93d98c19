#pragma once
// NumberText as it was first written, on the standard library's correctly
// rounded conversions with a precision: the reference the product's
// fixed-point NumberText must match byte for byte. Tests, the check and the
// fuzz target only; it is several times slower.

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace quevra::test {

inline constexpr std::size_t kOracleTextMax = 320;

namespace oracle_detail {

inline char* TrimFraction(char* begin, char* end) {
  char* dot = static_cast<char*>(std::memchr(begin, '.', static_cast<std::size_t>(end - begin)));
  if (dot == nullptr) return end;
  while (end > dot + 1 && end[-1] == '0') --end;
  if (end == dot + 1) --end;
  return end;
}

}  // namespace oracle_detail

// Values below 100 have at most two integer digits, so 12 decimals give at most
// 14 significant digits there; from 100 on, 15 significant digits give at most
// 12 decimals. Each side is one correctly rounded conversion.
inline char* OracleNumberText(double value, char* out) {
  using oracle_detail::TrimFraction;
  if (std::fabs(value) < 100.0) {
    char* end = std::to_chars(out, out + kOracleTextMax, value, std::chars_format::fixed, 12).ptr;
    end = TrimFraction(out, end);
    if (end - out == 2 && out[0] == '-' && out[1] == '0') {  // a tiny negative rounds to zero
      out[0] = '0';
      return out + 1;
    }
    return end;
  }
  // d.dddddddddddddde±x, with x ≥ 2: move the period x places to the right.
  char sci[32];
  char* sciEnd = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14).ptr;
  const char* p = sci;
  char* o = out;
  if (*p == '-') *o++ = *p++;
  char digits[15];
  int count = 0;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits[count++] = *p;
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+'), sciEnd, exponent);
  const int integerDigits = exponent + 1;
  for (int i = 0; i < integerDigits; ++i) *o++ = i < count ? digits[i] : '0';
  if (integerDigits < count) {
    *o++ = '.';
    for (int i = integerDigits; i < count; ++i) *o++ = digits[i];
    o = TrimFraction(out, o);
  }
  return o;
}

inline std::string OracleNumberText(double value) {
  char buffer[kOracleTextMax];
  return std::string(buffer, OracleNumberText(value, buffer));
}

}  // namespace quevra::test
