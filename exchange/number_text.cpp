#include "exchange/number_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "exchange/decimal_digits.h"

namespace quevra {
namespace {

// The exact products and shifts below need 128 bits. GCC and Clang have an
// integer of that size, an extension; standard C++20 has none, so where it is
// missing (MSVC) the few operations used here are written on two halves. The
// tests build that version too (QUEVRA_PORTABLE_UINT128) and hold it to the
// same values.
#if defined(__SIZEOF_INT128__) && !defined(QUEVRA_PORTABLE_UINT128)
__extension__ typedef unsigned __int128 Uint128;
#else
class Uint128 {
public:
  constexpr Uint128(std::uint64_t low = 0) : high_(0), low_(low) {}
  constexpr explicit operator std::uint64_t() const { return low_; }
  constexpr explicit operator std::uint32_t() const { return static_cast<std::uint32_t>(low_); }

  // The full product of the 64-bit value with a 64-bit factor, from 32-bit halves.
  friend constexpr Uint128 operator*(Uint128 a, std::uint64_t b) {
    const std::uint64_t a0 = a.low_ & 0xffffffffu, a1 = a.low_ >> 32;
    const std::uint64_t b0 = b & 0xffffffffu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    Uint128 r;
    r.low_ = (middle << 32) | (p00 & 0xffffffffu);
    r.high_ = a.high_ * b + p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    return r;
  }
  friend constexpr Uint128 operator<<(Uint128 a, int n) {
    if (n == 0) return a;
    Uint128 r;
    if (n >= 64) {
      r.high_ = a.low_ << (n - 64);
    } else {
      r.high_ = (a.high_ << n) | (a.low_ >> (64 - n));
      r.low_ = a.low_ << n;
    }
    return r;
  }
  friend constexpr Uint128 operator>>(Uint128 a, int n) {
    if (n == 0) return a;
    Uint128 r;
    if (n >= 64) {
      r.low_ = a.high_ >> (n - 64);
    } else {
      r.low_ = (a.low_ >> n) | (a.high_ << (64 - n));
      r.high_ = a.high_ >> n;
    }
    return r;
  }
  constexpr Uint128& operator>>=(int n) { return *this = *this >> n; }
  friend constexpr Uint128 operator-(Uint128 a, Uint128 b) {
    Uint128 r;
    r.low_ = a.low_ - b.low_;
    r.high_ = a.high_ - b.high_ - (a.low_ < b.low_);
    return r;
  }
  friend constexpr Uint128 operator|(Uint128 a, Uint128 b) {
    Uint128 r;
    r.low_ = a.low_ | b.low_;
    r.high_ = a.high_ | b.high_;
    return r;
  }
  friend constexpr bool operator==(Uint128 a, Uint128 b) = default;
  friend constexpr bool operator>(Uint128 a, Uint128 b) {
    return a.high_ != b.high_ ? a.high_ > b.high_ : a.low_ > b.low_;
  }

private:
  std::uint64_t high_, low_;
};
#endif


// The number of decimals: 12 below 1000 (12 decimals below 100, 15
// significant digits from 100 on, which is also 12 decimals up to 1000), else
// 14 − floor(log10 |v|), negative from 10^15 on.
constexpr int kMaxDecimals = 12;
constexpr double kTwelveDecimalsBelow = 1e3;
constexpr double kIntegerFrom = 1e15;  // from here no decimals: the large path

constexpr std::uint64_t kExponentBits = std::uint64_t{0x7ff} << 52;

constexpr std::uint64_t kPow10[] = {1u,
                                    10u,
                                    100u,
                                    1000u,
                                    10000u,
                                    100000u,
                                    1000000u,
                                    10000000u,
                                    100000000u,
                                    1000000000u,
                                    10000000000u,
                                    100000000000u,
                                    1000000000000u,
                                    10000000000000u,
                                    100000000000000u,
                                    1000000000000000u,
                                    10000000000000000u};
// 10^k as doubles are exact up to 10^22.
constexpr double kPow10Double[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                   1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

// The binary value: magnitude = mantissa · 2^exponent exactly.
struct Binary {
  std::uint64_t mantissa;
  int exponent;
};

Binary Decompose(std::uint64_t bits) {
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0) return {fraction, -1074};  // subnormal
  return {fraction | (std::uint64_t{1} << 52), biased - 1075};
}

// m · 10^decimals / 2^shift rounded half to even, for 1 ≤ shift < 64 and a
// quotient below 2^64: the bits shifted out are those of the product's low
// word, and against the half they decide the rounding.
std::uint64_t RoundedProduct(std::uint64_t m, int decimals, int shift) {
  const Uint128 scaled = static_cast<Uint128>(m) * kPow10[decimals];
  const auto n = static_cast<std::uint64_t>(scaled >> shift);
  const std::uint64_t rest = static_cast<std::uint64_t>(scaled) & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  return n + (rest > half || (rest == half && (n & 1) != 0));
}

// floor(log10 n) + 1 for 1 ≤ n < 10^16.
int DigitCount(std::uint64_t n) {
  const int guess = (static_cast<int>(std::bit_width(n)) * 1233) >> 12;  // floor or one less
  return guess + (n >= kPow10[guess]);
}

// floor(log10 v) for 10^3 ≤ v < 10^15, from the binary exponent and one
// comparison with an exact power of ten.
int DecimalExponent(double v, int binaryExponent) {
  const int guess = (binaryExponent * 1233) >> 12;  // log10(2) ≈ 1233 / 4096
  return guess + (v >= kPow10Double[guess + 1]);
}

// The digit characters '0' as the bytes of a word: a word of digits XOR this
// has a zero byte for each '0'.
constexpr std::uint64_t kZeros = 0x3030303030303030u;

// The bytes of a word in the other order. Written out rather than a builtin;
// compilers make one instruction of it.
constexpr std::uint64_t Reversed(std::uint64_t w) {
  w = ((w & 0x00ff00ff00ff00ffu) << 8) | ((w >> 8) & 0x00ff00ff00ff00ffu);
  w = ((w & 0x0000ffff0000ffffu) << 16) | ((w >> 16) & 0x0000ffff0000ffffu);
  return (w << 32) | (w >> 32);
}

// The 16 bytes of `text` (the first character in the lowest byte) at `out`.
void Store16(char* out, Uint128 text) {
  auto low = static_cast<std::uint64_t>(text), high = static_cast<std::uint64_t>(text >> 64);
  if constexpr (std::endian::native == std::endian::big) {
    low = Reversed(low);
    high = Reversed(high);
  }
  std::memcpy(out, &low, 8);
  std::memcpy(out + 8, &high, 8);
}

std::uint64_t Load(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = Reversed(word);
  return word;  // the first character in the lowest byte
}

// The digits of n < 10^8 a byte each, the lowest digit in the lowest byte.
std::uint64_t DigitBytes(std::uint32_t n) { return Reversed(digits::EightDigitsWord(n) ^ kZeros); }

// n / 10^decimals positionally, trailing zeros of the fraction dropped, from
// n's 16 digits at `all` (the first digit first, leading zeros included),
// followed by 16 more bytes that are read but never written out as text.
// `first` and `second` are those digits' two words, the first digit in the
// lowest byte, each byte 0 to 9; 0 < n ≤ 10^15 (not both 0), 0 ≤ decimals ≤
// 12. The leading and trailing zeros are counted on the two words, and the
// parts are copied 16 bytes at a time (out has room for kNumberTextMax).
char* CopyFixed(const char* all, std::uint64_t first, std::uint64_t second, int decimals, char* out) {
  const int leadingZeros = first != 0 ? std::countr_zero(first) / 8 : 8 + std::countr_zero(second) / 8;
  const int trailingZeros = second != 0 ? std::countl_zero(second) / 8 : 8 + std::countl_zero(first) / 8;
  const int integerDigits = 16 - leadingZeros - decimals;
  const int fractionDigits = decimals - trailingZeros;
  if (integerDigits > 0) {
    std::memcpy(out, all + leadingZeros, 16);
    out += integerDigits;
  } else {
    *out++ = '0';
  }
  if (fractionDigits <= 0) return out;
  *out = '.';
  std::memcpy(out + 1, all + 16 - decimals, 16);
  return out + 1 + fractionDigits;
}

// n / 10^decimals as CopyFixed writes it; n goes into 16 digits as two chunks
// of eight. Made a pair at a time from the table and copied from memory:
// faster here than the same digits made and shifted in registers.
char* WriteFixed(std::uint64_t n, int decimals, char* out) {
  char all[32];
  std::memset(all + 16, '0', 16);
  digits::EightDigits(static_cast<std::uint32_t>(n / 100000000u), all);
  digits::EightDigits(static_cast<std::uint32_t>(n % 100000000u), all + 8);
  return CopyFixed(all, Load(all) ^ kZeros, Load(all + 8) ^ kZeros, decimals, out);
}

// A whole number 0 < n < 10^15.
char* WriteWhole(std::uint64_t n, char* out) {
  if (n >= 100000000u) return WriteFixed(n, 0, out);
  const std::uint64_t word = digits::EightDigitsWord(static_cast<std::uint32_t>(n));
  const int leadingZeros = std::countr_zero(word ^ kZeros) / 8;
  Store16(out, word >> (8 * leadingZeros));
  return out + 8 - leadingZeros;
}

// |v| ≥ 10^15: an integer part of 16 to 309 digits, of which 15 are kept,
// rounded half to even, and the rest written as zeros. The integer part is
// expanded exactly in base 10^8 (at most 1024 bits: 32 limbs); the fraction
// (only below 2^53) counts only as "more than a tie".
char* WriteLarge(Binary b, char* out) {
  std::uint32_t chunks[40];  // base 10^8, least significant first
  int chunkCount = 0;
  bool fractionNonzero = false;
  if (b.exponent < 0) {
    const std::uint64_t integer = b.mantissa >> -b.exponent;
    fractionNonzero = (b.mantissa & ((std::uint64_t{1} << -b.exponent) - 1)) != 0;
    for (std::uint64_t rest = integer; rest != 0; rest /= 100000000u)
      chunks[chunkCount++] = static_cast<std::uint32_t>(rest % 100000000u);
  } else {
    std::uint32_t limbs[34] = {};  // base 2^32, least significant first
    const int shift = b.exponent;
    const Uint128 shifted = static_cast<Uint128>(b.mantissa) << (shift % 32);
    int limbCount = shift / 32;
    for (Uint128 rest = shifted; rest != 0; rest >>= 32)
      limbs[limbCount++] = static_cast<std::uint32_t>(rest);
    while (limbCount > 0) {
      std::uint64_t remainder = 0;
      for (int i = limbCount - 1; i >= 0; --i) {
        const std::uint64_t part = (remainder << 32) | limbs[i];
        limbs[i] = static_cast<std::uint32_t>(part / 100000000u);
        remainder = part % 100000000u;
      }
      chunks[chunkCount++] = static_cast<std::uint32_t>(remainder);
      while (limbCount > 0 && limbs[limbCount - 1] == 0) --limbCount;
    }
  }

  char text[kNumberTextMax];
  char* t = text;
  for (int i = chunkCount - 1; i >= 0; --i, t += 8) digits::EightDigits(chunks[i], t);
  const char* begin = text + 8 - DigitCount(chunks[chunkCount - 1]);  // the top chunk is not 0
  const int length = static_cast<int>(t - begin);  // ≥ 16

  char kept[16];
  kept[0] = '0';  // room for a carry out of the first digit
  std::memcpy(kept + 1, begin, 15);
  bool beyondTie = fractionNonzero;
  for (const char* p = begin + 16; p < t && !beyondTie; ++p) beyondTie = *p != '0';
  const char next = begin[15];
  if (next > '5' || (next == '5' && (beyondTie || (kept[15] - '0') % 2 == 1))) {
    int i = 15;
    while (kept[i] == '9') kept[i--] = '0';
    ++kept[i];
  }
  const char* first = kept[0] == '0' ? kept + 1 : kept;
  const int total = length + (first == kept);
  std::memcpy(out, first, 15);
  std::memset(out + 15, '0', static_cast<std::size_t>(total - 15));
  return out + total;
}

}  // namespace

char* NumberText(double value, char* out) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const Binary b = Decompose(bits);
  const double magnitude = std::bit_cast<double>(bits & ~(std::uint64_t{1} << 63));
  char* o = out;
  if (bits >> 63) *o++ = '-';
  if (!(magnitude < kIntegerFrom)) return WriteLarge(b, o);  // NaN too, harmlessly

  const int decimals = magnitude < kTwelveDecimalsBelow
                           ? kMaxDecimals
                           : 14 - DecimalExponent(magnitude, b.exponent + 52);
  // n = |v| · 10^decimals rounded half to even, at most 10^15. Below 10^15 <
  // 2^50 the binary exponent is at least 3 below zero: |v| · 10^decimals is
  // mantissa · 10^decimals (below 2^93) shifted right, and the bits shifted
  // out, against the half, decide the rounding.
  const int shift = -b.exponent;
  // A whole number (the centres of a wave along an axis): its digits, without
  // the scaling and the rounding, which would change nothing.
  if (shift < 64 && (b.mantissa & ((std::uint64_t{1} << shift) - 1)) == 0)
    return WriteWhole(b.mantissa >> shift, o);
  std::uint64_t n = 0;
  if (shift < 64) {  // |v| ≥ 2^-11
    n = RoundedProduct(b.mantissa, decimals, shift);
  } else if (shift < 128) {  // else far below a half
    const Uint128 scaled = static_cast<Uint128>(b.mantissa) * kPow10[decimals];
    n = static_cast<std::uint64_t>(scaled >> shift);
    const Uint128 rest = scaled - (static_cast<Uint128>(n) << shift);
    const Uint128 half = static_cast<Uint128>(1) << (shift - 1);
    n += rest > half || (rest == half && (n & 1) != 0);
  }
  if (n == 0) {  // zero, negative zero, or too small for the last decimal
    *out = '0';
    return out + 1;
  }
  return WriteFixed(n, decimals, o);
}

namespace {

constexpr std::uint64_t kNines = 0x0909090909090909u;

// a + b + carry digit by digit, eight in a word (each byte 0 to 9), and the
// carry out of the eighth. Each byte is first taken 10 past its sum (+ 0xf6):
// a sum of 10 or more then carries into the next byte by itself, leaving the
// digit; one below 10 stays at 0xf6 or above, its top bit set, and gets the
// 0xf6 back.
std::uint64_t AddDigits(std::uint64_t a, std::uint64_t b, unsigned& carry) {
  const std::uint64_t sum = a + b + carry;  // below 2^61: no byte overflows yet
  const std::uint64_t raised = sum + 0xf6f6f6f6f6f6f6f6u;
  carry = raised < sum;
  return raised - ((raised >> 7) & 0x0101010101010101u) * 0xf6u;
}

}  // namespace

bool StepText::Span(std::uint64_t bits, double magnitude) {
  if (!(magnitude >= 1.0 && magnitude < kIntegerFrom)) return false;
  negative_ = bits >> 63;
  if (magnitude < kTwelveDecimalsBelow) {
    decimals_ = kMaxDecimals;
    from_ = 1.0;
    to_ = kTwelveDecimalsBelow;
  } else {
    const int e = DecimalExponent(magnitude, Decompose(bits).exponent + 52);
    decimals_ = 14 - e;
    from_ = kPow10Double[e];
    to_ = kPow10Double[e + 1];
  }
  n_ = 0;
  return true;
}

void StepText::Make(Change& c, std::uint64_t change) {
  const bool negative = change >> 63;
  const std::uint64_t size = negative ? 0 - change : change;
  const std::uint64_t low = DigitBytes(static_cast<std::uint32_t>(size % 100000000u));
  const std::uint64_t high = DigitBytes(static_cast<std::uint32_t>(size / 100000000u));
  c = negative ? Change{kNines - low, kNines - high, 1, true} : Change{low, high, 0, true};
}

char* StepText::Write(double value, char* out) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const double magnitude = std::bit_cast<double>(bits & ~(std::uint64_t{1} << 63));
  if (!(magnitude >= from_ && magnitude < to_) || (bits >> 63) != negative_) [[unlikely]] {
    if (!Span(bits, magnitude)) return NumberText(value, out);
  }
  // n as NumberText rounds it: from 1 to 10^15 the shift is 3 to 52.
  const Binary b = Decompose(bits);
  const std::uint64_t n = RoundedProduct(b.mantissa, decimals_, -b.exponent);

  if (n_ != 0) {
    const std::uint64_t change = n - n_;  // n, n_ ≤ 10^15: the difference's digits fit in 16
    Change* c = nullptr;
    for (int step = 0; step < 2 && c == nullptr; ++step)
      if (const std::uint64_t k = change - steps_[step] + kAround; k < kChanges) c = &changes_[step][k];
    if (c == nullptr) [[unlikely]] {  // a step of its own: it replaces the older one
      steps_[older_] = change;
      for (Change& kept : changes_[older_]) kept.made = false;
      c = &changes_[older_][kAround];
      older_ ^= 1;
    }
    if (!c->made) [[unlikely]] Make(*c, change);
    unsigned carry = c->carry;
    low_ = AddDigits(low_, c->low, carry);
    high_ = AddDigits(high_, c->high, carry);  // a complement's carry out is the 10^16 it added
  } else {
    low_ = DigitBytes(static_cast<std::uint32_t>(n % 100000000u));
    high_ = DigitBytes(static_cast<std::uint32_t>(n / 100000000u));
  }
  n_ = n;

  *out = '-';
  char all[32];
  const std::uint64_t first = Reversed(high_), second = Reversed(low_);  // the first digit first
  Store16(all, static_cast<Uint128>(first | kZeros) | static_cast<Uint128>(second | kZeros) << 64);
  std::memset(all + 16, '0', 16);
  return CopyFixed(all, first, second, decimals_, out + negative_);
}

char* FractionText::WriteInteger(std::uint64_t integer, char* out) {
  if (integer < 10000) return WriteWhole(integer, out);
  const std::uint64_t high = integer / 10000;
  highFrom_ = high * 10000;
  highSize_ = static_cast<std::size_t>(WriteWhole(high, highText_) - highText_);
  std::memcpy(out, highText_, 16);
  return WriteLastFour(static_cast<std::uint32_t>(integer - highFrom_), out + highSize_);
}

void FractionText::Keep(double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const double magnitude = std::bit_cast<double>(bits & ~kSignBit);
  // From 1 on a fraction has at most 52 bits; below 10^14 there is at least one
  // decimal, so the rounding's tie goes by the parity of the fraction's digits.
  if (!(magnitude >= 1.0 && magnitude < 1e14)) return;
  const Binary b = Decompose(bits);
  const int shift = -b.exponent;
  const std::uint64_t fraction = b.mantissa & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t integer = b.mantissa >> shift;  // I ≥ 1
  Entry& e = entries_[older_];
  older_ ^= 1;
  e.mask = kExponentBits | ((std::uint64_t{1} << shift) - 1);
  e.key = bits & e.mask;
  e.shift = shift;
  e.carry = 0;
  e.size = 0;
  e.integerFrom = 0;
  e.integerSpan = kPow10[14];  // a whole number of the octave below 10^14: its digits, no decimals
  if (fraction != 0) {
    const int digits = DigitCount(integer);
    const int decimals = integer < 1000 ? kMaxDecimals : 15 - digits;
    if (integer >= 1000) e.integerFrom = kPow10[digits - 1];
    e.integerSpan = (integer < 1000 ? 1000 : kPow10[digits]) - e.integerFrom;
    // f = F · 10^decimals rounded half to even; F · 10^decimals < 2^52 · 10^12.
    const std::uint64_t f = RoundedProduct(fraction, decimals, shift);
    e.carry = f == kPow10[decimals];
    if (f != 0 && !e.carry) {
      // The decimals as the last `decimals` of 16 digits, trailing zeros dropped.
      const std::uint64_t first = digits::EightDigitsWord(static_cast<std::uint32_t>(f / 100000000u));
      const std::uint64_t last = digits::EightDigitsWord(static_cast<std::uint32_t>(f % 100000000u));
      const std::uint64_t low = last ^ kZeros;
      const int trailingZeros =
          low != 0 ? std::countl_zero(low) / 8 : 8 + std::countl_zero(first ^ kZeros) / 8;
      char text[17];
      text[0] = '.';
      Store16(text + 1, (first | static_cast<Uint128>(last) << 64) >> (8 * (16 - decimals)));
      std::memcpy(e.text, text, 16);
      e.size = static_cast<std::size_t>(1 + decimals - trailingZeros);
    }
  }
}

std::string NumberText(double value) {
  char buffer[kNumberTextMax];
  return std::string(buffer, NumberText(value, buffer));
}

}  // namespace quevra
