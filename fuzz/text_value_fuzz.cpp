// TextValue on any bytes: never NaN, the same whether the scanner gets the text
// whole or byte by byte, for plain decimal numbers the correctly rounded value
// that strtod gives for the same digits, and for &H and &O the nearest double of
// the integer, from an exact big-integer model written out in decimal for strtod.
// PlainDecimalValue: a value exactly for the texts that are a whole decimal
// number, TextValue's.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/text_value.h"

namespace {

[[noreturn]] void Fail(const char* what, double got, double expected) {
  std::fprintf(stderr, "%s: got %a, expected %a\n", what, got, expected);
  std::abort();
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at the start of `text` once blanks, tabs and line feeds
// are gone, written so that strtod reads exactly it: sign, digits, period,
// exponent only where it has a digit. Empty when the text starts with no digit
// (then the value is 0). Texts with '&' at the number's start are left out.
std::string DecimalPrefix(std::string_view raw, bool& radix) {
  std::string t;
  for (char c : raw)
    if (c != ' ' && c != '\t' && c != '\n') t += c;
  radix = !t.empty() && t[0] == '&';
  std::size_t i = 0;
  std::string out;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) out += t[i++];
  bool digits = false;
  while (i < t.size() && IsDigit(t[i])) out += t[i++], digits = true;
  if (i < t.size() && t[i] == '.') {
    out += t[i++];
    while (i < t.size() && IsDigit(t[i])) out += t[i++], digits = true;
  }
  if (!digits) return {};
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    if (j < t.size() && IsDigit(t[j])) {
      out.append(t, i, j - i);
      while (j < t.size() && IsDigit(t[j])) out += t[j++];
    }
  }
  return out;
}

// The &H or &O integer at the start of the text (blanks, tabs and line feeds
// gone) in decimal, exactly: little-endian 32-bit limbs, then repeated division
// by 10^9. Empty when the text has no such prefix.
std::string RadixIntegerInDecimal(std::string_view raw) {
  std::string t;
  for (char c : raw)
    if (c != ' ' && c != '\t' && c != '\n') t += c;
  if (t.size() < 2 || t[0] != '&') return {};
  const char kind = t[1];
  const unsigned radix = kind == 'h' || kind == 'H' ? 16 : kind == 'o' || kind == 'O' ? 8 : 0;
  if (radix == 0) return {};
  std::vector<std::uint32_t> limbs;
  for (std::size_t i = 2; i < t.size(); ++i) {
    const char c = t[i];
    unsigned d = 99;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    if (d >= radix) break;
    std::uint64_t carry = d;
    for (std::uint32_t& limb : limbs) {
      const std::uint64_t v = std::uint64_t{limb} * radix + carry;
      limb = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
    if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
  }
  std::string decimal;
  while (!limbs.empty()) {
    std::uint64_t rest = 0;
    for (std::size_t i = limbs.size(); i-- > 0;) {
      const std::uint64_t v = (rest << 32) | limbs[i];
      limbs[i] = static_cast<std::uint32_t>(v / 1'000'000'000);
      rest = v % 1'000'000'000;
    }
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
    for (int k = 0; k < 9; ++k, rest /= 10) decimal += static_cast<char>('0' + rest % 10);
  }
  while (decimal.size() > 1 && decimal.back() == '0') decimal.pop_back();
  if (decimal.empty()) decimal = "0";
  return std::string(decimal.rbegin(), decimal.rend());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double whole = quevra::TextValue(text);
  if (std::isnan(whole)) Fail("NaN", whole, 0.0);

  quevra::TextValueScanner scanner;
  for (char c : text) scanner.Feed(c);
  if (!SameBits(scanner.Value(), whole)) Fail("byte by byte", scanner.Value(), whole);

  bool radix = false;
  const std::string decimal = DecimalPrefix(text, radix);
  // The command line's strict reading: a value exactly when the text is
  // nothing but its decimal prefix, and then TextValue's.
  const bool plain = !radix && !decimal.empty() && decimal == text;
  const std::optional<double> strict = quevra::PlainDecimalValue(text);
  if (strict.has_value() != plain)
    Fail(plain ? "a plain decimal refused" : "not a plain decimal, taken", strict.value_or(0.0), whole);
  if (strict && !SameBits(*strict, whole)) Fail("plain decimal's value", *strict, whole);
  if (radix) {
    const std::string integer = RadixIntegerInDecimal(text);
    const double expected = integer.empty() ? 0.0 : std::strtod(integer.c_str(), nullptr);
    if (!SameBits(whole, expected)) Fail("&H or &O value", whole, expected);
    return 0;
  }
  double expected = 0.0;
  if (!decimal.empty()) {
    errno = 0;
    char* end = nullptr;
    expected = std::strtod(decimal.c_str(), &end);
    if (end != decimal.c_str() + decimal.size()) Fail("oracle did not read its prefix", 0, 0);
  }
  // Zero's sign is not the value's business: -0 and 0 both write as 0.
  if (!(whole == expected)) Fail("value", whole, expected);
  return 0;
}
