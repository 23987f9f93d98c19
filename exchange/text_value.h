#pragma once
// TextValue: the numeric value of the number at the start of a text, the way
// the dialog's fields and the point file's fields are read. Never fails: a text
// without a number at its start is 0.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "exchange/decimal_to_double.h"

namespace quevra {

// Reads a number one byte at a time, so a field of any length is scanned in
// constant memory (the point file reader feeds it straight from the file).
// Blanks, tabs and line feeds are skipped wherever they stand; the first byte
// that cannot continue the number ends it, and later bytes are ignored.
class TextValueScanner {
public:
  void Feed(char byte);
  void Feed(std::string_view text) {
    for (char c : text) {
      if (state_ == State::Done) return;
      Feed(c);
    }
  }
  bool Done() const { return state_ == State::Done; }
  double Value() const;

private:
  enum class State : std::uint8_t {
    Start,      // nothing but white space yet
    Signed,     // a sign, waiting for a digit or the period
    Amp,        // '&', waiting for H or O
    Radix,      // hexadecimal or octal digits
    Integer,    // decimal digits before the period
    Fraction,   // after the period
    ExpMark,    // after E, waiting for a sign or digit
    ExpSigned,  // after E and a sign, waiting for a digit
    Exponent,   // exponent digits
    Done,
  };
  // 800 significant digits are more than any double needs to round correctly
  // (the longest exact decimal of a double has 767); further digits only decide
  // a tie, which one sticky nonzero digit keeps.
  static constexpr int kMaxDigits = 800;
  static_assert(kMaxDigits + 1 <= kDecimalMaxDigits);
  // Saturating the written exponent: far above anything a file can make up for
  // with leading fraction zeros, so the sum with the digits' scale stays exact.
  static constexpr std::int64_t kExponentCap = 1'000'000'000'000'000;

  State state_ = State::Start;
  bool negative_ = false;
  bool negativeExponent_ = false;
  bool sticky_ = false;          // a nonzero digit beyond kMaxDigits was dropped
  bool exponentDigits_ = false;  // an exponent counts only once it has a digit
  int radix_ = 0;
  int digitCount_ = 0;           // significant digits kept in digits_
  std::int64_t scale_ = 0;       // power of ten applied to the kept digits
  std::int64_t exponent_ = 0;    // the written exponent, saturated
  // &H and &O: the integer's leading bits, exactly, and how many bits follow
  // them. Digits are kept until the head has 60 bits, more than the 53 of a
  // double and its rounding bit; a later nonzero digit only breaks a tie
  // (sticky_). The value is rounded once, to the nearest, ties to even.
  std::uint64_t radixHead_ = 0;
  std::int64_t radixShift_ = 0;  // saturated
  char digits_[kMaxDigits];

  static constexpr int kDoubleBits = std::numeric_limits<double>::digits;  // 53

  void Digit(char c);
  void End() { state_ = State::Done; }
  double RadixValue() const;
};

double TextValue(std::string_view text);

// The value of a text that is wholly one plain decimal number, or none: an
// optional sign, digits with an optional period (a digit on at least one side
// of it), an optional exponent (E or e, an optional sign, digits), and nothing
// else, not even a blank. The command line's reading of every number it
// takes: unlike a field, an argument is typed by whoever calls the program,
// so "12,5", "10cm" or "abc" is refused rather than read as 12, 10 or 0. The
// value is TextValue's of the same text, so the run reads the text alike.
std::optional<double> PlainDecimalValue(std::string_view text);

}  // namespace quevra
