// TextValue on any bytes: never NaN, the same whether the scanner gets the text
// whole or byte by byte, and for plain decimal numbers the correctly rounded
// value that strtod gives for the same digits.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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
  if (radix) return 0;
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
