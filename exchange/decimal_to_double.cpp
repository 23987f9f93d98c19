#include "exchange/decimal_to_double.h"

#include <bit>
#include <cstring>
#include <limits>

// Short decimals are one exact operation: digits below 2^53 times or divided by
// a power of ten up to 10^22, both exact doubles, rounded once. Any other is
// first estimated in extended precision; when the estimate lies farther from
// the points halfway between doubles than its error bound (most of the
// time), its nearest double is the value's. Else the value is decided
// exactly: compared, in integers, with the halfway points around the
// estimate, which moves one double at a time until the value lies between
// them. The estimate is within an ulp, so that is two or three comparisons; a
// poorer one (a long double of only 53 bits) costs more, never a wrong result.

namespace quevra {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;
constexpr std::uint64_t kLargestBits = 0x7fefffffffffffffu;
constexpr int kSubnormalExponent = -1074;  // the exponent of the last bit of every subnormal

// An unsigned integer of up to kLimbs 32-bit limbs, least significant first.
// The largest that a comparison builds: 801 digits (2 661 bits) against 5^1124
// times a 55-bit numerator (2 666 bits), the smaller shifted up to the other.
class Big {
public:
  static constexpr int kLimbs = 96;

  explicit Big(std::uint32_t value = 0) : size_(value != 0 ? 1 : 0) { limb_[0] = value; }

  void MulAdd(std::uint32_t factor, std::uint32_t add) {
    std::uint64_t carry = add;
    for (int i = 0; i < size_; ++i) {
      const std::uint64_t t = std::uint64_t{limb_[i]} * factor + carry;
      limb_[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0 && size_ < kLimbs) limb_[size_++] = static_cast<std::uint32_t>(carry);
  }

  void MulPow5(int k) {
    constexpr std::uint32_t kPow5_13 = 1220703125;  // the largest power of 5 in a limb
    for (; k >= 13; k -= 13) MulAdd(kPow5_13, 0);
    std::uint32_t rest = 1;
    for (; k > 0; --k) rest *= 5;
    MulAdd(rest, 0);
  }

  // this × factor, for factors up to 2^64 - 1.
  void Mul64(std::uint64_t factor) {
    Big high = *this;
    MulAdd(static_cast<std::uint32_t>(factor), 0);
    high.MulAdd(static_cast<std::uint32_t>(factor >> 32), 0);
    high.ShiftLeft(32);
    Add(high);
  }

  void Add(const Big& other) {
    std::uint64_t carry = 0;
    const int n = size_ > other.size_ ? size_ : other.size_;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t t = std::uint64_t{i < size_ ? limb_[i] : 0} + (i < other.size_ ? other.limb_[i] : 0) + carry;
      limb_[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    size_ = n;
    if (carry != 0 && size_ < kLimbs) limb_[size_++] = static_cast<std::uint32_t>(carry);
  }

  void ShiftLeft(int bits) {
    if (size_ == 0 || bits == 0) return;
    const int limbs = bits / 32, rest = bits % 32;
    int top = size_ + limbs + (rest != 0 ? 1 : 0);
    if (top > kLimbs) top = kLimbs;  // never reached by the sizes above
    for (int i = top - 1; i >= 0; --i) {
      const int from = i - limbs;
      std::uint32_t v = from >= 0 && from < size_ ? limb_[from] << rest : 0;
      if (rest != 0 && from - 1 >= 0 && from - 1 < size_) v |= limb_[from - 1] >> (32 - rest);
      limb_[i] = v;
    }
    size_ = top;
    while (size_ > 0 && limb_[size_ - 1] == 0) --size_;
  }

  friend int Compare(const Big& a, const Big& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (int i = a.size_ - 1; i >= 0; --i)
      if (a.limb_[i] != b.limb_[i]) return a.limb_[i] < b.limb_[i] ? -1 : 1;
    return 0;
  }

private:
  int size_;
  std::uint32_t limb_[kLimbs];
};

// 10^0 to 10^22, each exactly a double.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// 10^(2^i): the estimate's powers.
constexpr long double kPow10Squares[] = {1e1L, 1e2L, 1e4L, 1e8L, 1e16L, 1e32L, 1e64L, 1e128L, 1e256L};

// The value's exact comparisons: value = digits × 10^e = L × 2^e / R with L =
// digits × 5^e, R = 1 for e ≥ 0 and L = digits, R = 5^-e below.
class ExactValue {
public:
  ExactValue(std::string_view digits, int e) : e_(e), l_(0), r_(1) {
    std::size_t i = 0;
    while (i < digits.size()) {
      std::uint32_t chunk = 0, scale = 1;
      for (int k = 0; k < 9 && i < digits.size(); ++k, ++i) {
        chunk = chunk * 10 + static_cast<std::uint32_t>(digits[i] - '0');
        scale *= 10;
      }
      l_.MulAdd(scale, chunk);
    }
    if (e > 0) l_.MulPow5(e);
    if (e < 0) r_.MulPow5(-e);
  }

  // The sign of value - n × 2^q.
  int CompareWith(std::uint64_t n, int q) const {
    Big left = l_, right = r_;
    right.Mul64(n);
    if (e_ >= q) left.ShiftLeft(e_ - q);
    else right.ShiftLeft(q - e_);
    return Compare(left, right);
  }

private:
  int e_;
  Big l_, r_;
};

struct Binary {
  std::uint64_t m;  // the significand as an integer
  int p;            // the exponent of its last bit
};

Binary Decompose(std::uint64_t bits) {
  const int biased = static_cast<int>(bits >> 52);
  const std::uint64_t fraction = bits & (kHidden - 1);
  if (biased == 0) return {fraction, kSubnormalExponent};
  return {fraction | kHidden, biased - 1075};
}

// digits × 10^e within a relative error of 2.2 · 10^-18 when the long double
// has 64 bits: the first 19 digits are exact in it (the rest are cut, at most
// 10^-18 of the value), and the power of ten is a product of at most 9 of
// kPow10Squares, each of them and each product rounded once (2^-64 each).
long double Estimate(std::string_view digits, int e) {
  const std::size_t head = digits.size() < 19 ? digits.size() : 19;
  std::uint64_t h = 0;
  for (std::size_t i = 0; i < head; ++i) h = h * 10 + static_cast<std::uint64_t>(digits[i] - '0');
  int x = e + static_cast<int>(digits.size() - head);
  const bool divide = x < 0;
  if (divide) x = -x;
  long double scale = 1.0L;
  for (int i = 0; x != 0; ++i, x >>= 1)
    if ((x & 1) != 0) scale *= kPow10Squares[i];
  return divide ? static_cast<long double>(h) / scale : static_cast<long double>(h) * scale;
}

// Whether long double arithmetic keeps its 64 bits here: an x87 set to the
// precision of a double (as some runtimes set it) would not.
bool FullLongDouble() {
  if constexpr (std::numeric_limits<long double>::digits < 64) {
    return false;
  } else {
    volatile long double one = 1.0L, tiny = 0x1p-63L;
    return one + tiny != one;
  }
}

// The double nearest to the estimate, when the value is sure to round to it
// too: the estimate is farther from both halfway points than its error.
bool RoundsSurely(long double estimate, double nearest) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(nearest);
  if (bits == 0 || bits >= kLargestBits || !FullLongDouble()) return false;
  const long double d = nearest;
  // Halfway points, exact in a long double.
  const long double up = (d + static_cast<long double>(std::bit_cast<double>(bits + 1))) / 2;
  const long double down = (d + static_cast<long double>(std::bit_cast<double>(bits - 1))) / 2;
  const long double margin = estimate * 8e-18L;  // the error bound, with room
  return up - estimate > margin && estimate - down > margin;
}

}  // namespace

double DecimalToDouble(std::string_view digits, std::int64_t exponent) {
  if (digits.empty()) return 0.0;
  // The value lies in [10^(magnitude - 1), 10^magnitude).
  const std::int64_t magnitude = static_cast<std::int64_t>(digits.size()) + exponent;
  if (magnitude >= 310) return kInfinity;  // at least 10^309
  if (magnitude <= -324) return 0.0;       // below 10^-324, less than half of 2^-1074
  const int e = static_cast<int>(exponent);

  if (digits.size() <= 19 && e >= -22 && e <= 22) {
    std::uint64_t n = 0;
    for (char c : digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
    if (n <= (std::uint64_t{1} << 53)) {
      const double d = static_cast<double>(n);
      return e >= 0 ? d * kExactPow10[e] : d / kExactPow10[-e];
    }
  }

  const long double estimate = Estimate(digits, e);
  double nearest = static_cast<double>(estimate);
  if (RoundsSurely(estimate, nearest)) return nearest;
  if (!(nearest <= std::numeric_limits<double>::max())) nearest = std::numeric_limits<double>::max();

  const ExactValue value(digits, e);
  std::uint64_t bits = std::bit_cast<std::uint64_t>(nearest);
  bool movedUp = false;
  for (;;) {  // up while the value is above the halfway point to the next double
    const Binary b = Decompose(bits);
    const int c = value.CompareWith(2 * b.m + 1, b.p - 1);
    if (c < 0 || (c == 0 && (b.m & 1) == 0)) break;
    if (bits == kLargestBits) return kInfinity;
    ++bits;
    movedUp = true;
  }
  while (!movedUp && bits != 0) {  // down while it is below the halfway point to the one before
    const Binary b = Decompose(bits);
    // Just above a power of two the double below is half as far.
    const bool binadeStart = b.m == kHidden && b.p > kSubnormalExponent;
    const int c = binadeStart ? value.CompareWith(4 * b.m - 1, b.p - 2) : value.CompareWith(2 * b.m - 1, b.p - 1);
    if (c > 0 || (c == 0 && (b.m & 1) == 0)) break;
    --bits;
  }
  return std::bit_cast<double>(bits);
}

}  // namespace quevra
