/*
 * Reads a number from characters fed one at a time: decimals with optional sign, fraction and
 * exponent, or integers after "&H" and "&O". Feed moves through the states and gathers digits with
 * a scale, noting dropped nonzero digits in sticky_; Value then rounds them to a double without
 * changing the scanner. The first character that does not fit ends the number, and text without
 * digits gives 0.
 */
#include "exchange/text_value.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "exchange/decimal_to_double.h"

namespace quevra {
namespace {

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int RadixDigit(char c, int radix) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d < radix ? d : -1;
}

}  // namespace

// The number is digits_ times 10 to the power scale_. In "0.05" both zeros are dropped, the second
// lowering scale_ to -1, and the 5 lowers it to -2, which gives 5 times 10^-2.
void TextValueScanner::Digit(char c) {
  const bool fraction = state_ == State::Fraction;
  if (digitCount_ == 0 && c == '0') {
    if (fraction) --scale_;  // leading zeros after the period only move the point
    return;
  }
  if (digitCount_ < kMaxDigits) {
    digits_[digitCount_++] = c;
    if (fraction) --scale_;
  } else {
    if (c != '0') sticky_ = true;
    if (!fraction) ++scale_;
  }
}

void TextValueScanner::Feed(char c) {
  if (state_ == State::Done) return;
  // Skipped characters do not separate: "1 2" reads as 12.
  if (IsSkipped(c)) return;
  switch (state_) {
    case State::Start:
      if (c == '+' || c == '-') {
        negative_ = c == '-';
        state_ = State::Signed;
      } else if (c == '&') {
        state_ = State::Amp;
      } else if (IsDigit(c)) {
        state_ = State::Integer;
        Digit(c);
      } else if (c == '.') {
        state_ = State::Fraction;
      } else {
        End();
      }
      break;
    case State::Signed:
    case State::Integer:
      if (IsDigit(c)) {
        state_ = State::Integer;
        Digit(c);
      } else if (c == '.') {
        state_ = State::Fraction;
      } else if (state_ == State::Integer && (c == 'e' || c == 'E')) {
        state_ = State::ExpMark;
      } else {
        End();
      }
      break;
    case State::Fraction:
      if (IsDigit(c)) Digit(c);
      else if (c == 'e' || c == 'E') state_ = State::ExpMark;
      else End();
      break;
    case State::ExpMark:
    case State::ExpSigned:
    case State::Exponent:
      if (IsDigit(c)) {
        state_ = State::Exponent;
        exponentDigits_ = true;
        // Digits past the cap are dropped, which keeps exponent_ below ten times kExponentCap
        // however many follow.
        if (exponent_ < kExponentCap) exponent_ = exponent_ * 10 + (c - '0');
      } else if (state_ == State::ExpMark && (c == '+' || c == '-')) {
        negativeExponent_ = c == '-';
        state_ = State::ExpSigned;
      } else {
        End();
      }
      break;
    case State::Amp:
      if (c == 'h' || c == 'H') radix_ = 16;
      else if (c == 'o' || c == 'O') radix_ = 8;
      if (radix_ != 0) state_ = State::Radix;
      else End();
      break;
    case State::Radix: {
      const int d = RadixDigit(c, radix_);
      if (d < 0) {
        End();
        break;
      }
      const int bits = radix_ == 16 ? 4 : 3;
      // Below 2^60 a shift by 4 bits still fits in 64. A head that has stopped growing has at
      // least 61 bits, so RadixValue always rounds it and takes sticky_ into account.
      if (radixHead_ < (std::uint64_t{1} << 60)) {
        radixHead_ = (radixHead_ << bits) | static_cast<std::uint64_t>(d);
      } else {
        if (radixShift_ < kExponentCap) radixShift_ += bits;
        if (d != 0) sticky_ = true;
      }
      break;
    }
    case State::Done:
      break;
  }
}

double TextValueScanner::Value() const {
  if (radix_ != 0) return RadixValue();
  if (digitCount_ == 0) return 0.0;
  // An exponent without digits ("1E", "1E-") ends the number before the letter.
  std::int64_t exp10 = scale_;
  if (exponentDigits_) exp10 += negativeExponent_ ? -exponent_ : exponent_;

  // One slot more than the kept digits, for the '1' that stands for the dropped ones: 125 at scale
  // 2 becomes 1251 at scale 1, so 12510 instead of 12500.
  char digits[kMaxDigits + 1];
  std::memcpy(digits, digits_, static_cast<std::size_t>(digitCount_));
  int n = digitCount_;
  if (sticky_) {
    digits[n++] = '1';  // nonzero digits were dropped: just above the kept ones
    --exp10;
  }
  const double value = DecimalToDouble(std::string_view(digits, static_cast<std::size_t>(n)), exp10);
  return negative_ ? -value : value;
}

double TextValueScanner::RadixValue() const {
  std::uint64_t m = radixHead_;
  std::int64_t e = radixShift_;
  const int length = static_cast<int>(std::bit_width(m));
  if (length > kDoubleBits) {
    const int drop = length - kDoubleBits;
    const std::uint64_t rest = m & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    m >>= drop;
    e += drop;
    // A tie goes to the even neighbour: 2^53 + 1 becomes 2^53, and 2^53 + 3 becomes 2^53 + 4.
    // Dropped nonzero digits turn a tie into rounding up.
    if (rest > half || (rest == half && (sticky_ || (m & 1) != 0))) ++m;  // 2^53 is exact too
  }
  // m * 2^e is the rounded value; ldexp is exact, or infinite beyond the range.
  if (m == 0) return 0.0;
  // With m at least 1, such an exponent is beyond every finite double; the test also comes before
  // e is narrowed to int.
  if (e > 2 * std::numeric_limits<double>::max_exponent) return std::numeric_limits<double>::infinity();
  return std::ldexp(static_cast<double>(m), static_cast<int>(e));
}

double TextValue(std::string_view text) {
  TextValueScanner scanner;
  scanner.Feed(text);
  return scanner.Value();
}

}  // namespace quevra
