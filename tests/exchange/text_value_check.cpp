// quevra-text-value-check: TextValue's reading of decimals against
// std::from_chars, bit for bit, on about 1.1 · 10^8 texts: the run's own
// numbers as NumberText writes them, the shortest and the 17-digit texts of
// random doubles, random decimal texts of every length up to 1 200 digits,
// the exact points halfway between two doubles and texts just above and below
// them, long digit strings around halfway, and the edges of the exponent range.
//
//   quevra-text-value-check [--quick] [--seed N]
//
// Each text is read by TextValue and by from_chars; a result out of
// from_chars' range is infinite or 0, as TextValue has always made it. The
// full check takes 20 to 30 s on 15 threads, 53 s held to two cores
// (tools/check-text-value); --quick, which ctest runs, checks 0.4 · 10^6
// texts. Exits 1 on a mismatch, printing the first ones and their count.

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "exchange/number_text.h"
#include "exchange/text_value.h"
#include "run/run_execute.h"
#include "wave/emission.h"
#include "support/oracle_check.h"
#include "support/random_wave.h"

namespace {

using Rng = std::mt19937_64;

// A decimal text and what it means: ±digits × 10^exponent, counting the
// digits from the first nonzero one (none for a text without one).
struct Case {
  std::string text;
  std::int64_t digitCount;
  std::int64_t exponent;
  bool negative;
};

// Where a family puts its cases: each is checked at once, not kept.
class Cases {
public:
  explicit Cases(std::function<void(const Case&)> check) : check_(std::move(check)) {}
  void push_back(const Case& c) {
    check_(c);
    ++size_;
  }
  std::size_t size() const { return size_; }

private:
  std::function<void(const Case&)> check_;
  std::size_t size_ = 0;
};

double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// The digits of a double's text as written by to_chars or NumberText.
Case Parse(std::string text) {
  Case c{std::move(text), 0, 0, false};
  std::size_t i = 0;
  const std::string& t = c.text;
  if (i < t.size() && t[i] == '-') {
    c.negative = true;
    ++i;
  }
  bool point = false;
  for (; i < t.size(); ++i) {
    const char ch = t[i];
    if (ch == '.') {
      point = true;
    } else if (ch >= '0' && ch <= '9') {
      if (c.digitCount > 0 || ch != '0') ++c.digitCount;
      if (point) --c.exponent;
    } else {
      break;  // 'e'
    }
  }
  // (a written exponent of 20 digits saturates, far beyond any double)
  if (i < t.size()) c.exponent += std::clamp<long long>(std::strtoll(t.c_str() + i + 1, nullptr, 10), -1e15, 1e15);
  return c;
}

// ±digits × 10^exponent written with the point at a random place, sometimes
// leading zeros, always an exponent that puts the point back.
Case Write(const std::string& digits, std::int64_t exponent, bool negative, Rng& rng) {
  const std::size_t n = digits.size();
  Case c{{}, static_cast<std::int64_t>(n), exponent, negative};
  c.text.reserve(n + 32);
  if (negative) c.text += '-';
  if (rng() % 4 == 0) c.text.append(rng() % 4, '0');
  const auto point = static_cast<std::size_t>(rng() % (n + 1));
  c.text.append(digits, 0, point);
  if (point < n || rng() % 2 == 0) c.text += '.';
  c.text.append(digits, point, std::string::npos);
  c.text += 'e';
  c.text += std::to_string(exponent + static_cast<std::int64_t>(n - point));
  return c;
}

std::string RandomDigits(std::size_t n, Rng& rng) {
  std::string s(n, '0');
  for (char& ch : s) ch = static_cast<char>('0' + rng() % 10);
  s[0] = static_cast<char>('1' + rng() % 9);
  return s;
}

// The exact decimal digits of odd × 2^q: for q < 0 the digits of odd × 5^-q,
// with the exponent q. Decimal limbs of nine digits, least significant first.
std::string ExactDigits(std::uint64_t odd, int q, std::int64_t& exponent) {
  std::vector<std::uint64_t> limbs;
  for (std::uint64_t v = odd; v != 0; v /= 1000000000u) limbs.push_back(v % 1000000000u);
  auto multiply = [&](std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (std::uint64_t& limb : limbs) {
      const std::uint64_t t = limb * factor + carry;
      limb = t % 1000000000u;
      carry = t / 1000000000u;
    }
    for (; carry != 0; carry /= 1000000000u) limbs.push_back(carry % 1000000000u);
  };
  if (q >= 0) {
    for (; q >= 29; q -= 29) multiply(std::uint64_t{1} << 29);
    multiply(std::uint64_t{1} << q);
    exponent = 0;
  } else {
    exponent = q;
    for (q = -q; q >= 12; q -= 12) multiply(244140625u);  // 5^12
    std::uint64_t rest = 1;
    for (; q > 0; --q) rest *= 5;
    multiply(rest);
  }
  std::string digits = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(limbs[i]);
    digits.append(9 - part.size(), '0');
    digits += part;
  }
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  return digits;
}

// The point halfway between the positive double with these bits and the next.
std::string Halfway(std::uint64_t bits, std::int64_t& exponent) {
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const int biased = static_cast<int>(bits >> 52);
  const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const int p = biased == 0 ? -1074 : biased - 1075;
  return ExactDigits(2 * m + 1, p - 1, exponent);
}

std::uint64_t RandomFiniteBits(Rng& rng) {
  for (;;) {
    const std::uint64_t bits = rng() & 0x7fffffffffffffffu;
    if (bits < 0x7fefffffffffffffu) return bits;
  }
}

// Digits one unit of their last place lower: "1250" becomes "1249".
std::string OneLess(std::string digits) {
  std::size_t i = digits.size();
  while (i-- > 0) {
    if (digits[i] != '0') {
      --digits[i];
      break;
    }
    digits[i] = '9';
  }
  return digits;
}

struct Family {
  const char* name;
  int chunks;
  std::function<void(int index, std::size_t size, Rng& rng, Cases& out)> fill;
};

// The numbers of whole runs, as NumberText writes them into temp.txt: the
// benchmark's wave first, then waves of random parameters and directions.
void RunTexts(int index, std::size_t size, Rng& rng, Cases& out) {
  const double pitches = std::max(1.0, std::floor(static_cast<double>(size) / 9.0));
  const std::optional<quevra::Wave> wave = quevra::test::RandomWave(index, pitches, rng);
  if (!wave) return;
  quevra::test::ForEachNumber(*wave, [&out](double v) {
    char text[quevra::kNumberTextMax];
    out.push_back(Parse(std::string(text, quevra::NumberText(v, text))));
  });
}

// Random doubles, their shortest texts and their texts of 17 and of 25 digits.
void DoubleTexts(int, std::size_t size, Rng& rng, Cases& out) {
  char text[64];
  while (out.size() < size) {
    const double v = FromBits(RandomFiniteBits(rng) | (rng() & 0x8000000000000000u));
    out.push_back(Parse(std::string(text, std::to_chars(text, text + sizeof text, v).ptr)));
    out.push_back(Parse(std::string(
        text, std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 16).ptr)));
    out.push_back(Parse(std::string(
        text, std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 24).ptr)));
  }
}

// Random digits, 1 to 40 of them, at any magnitude from below the subnormals
// to above the largest double.
void ShortTexts(int, std::size_t size, Rng& rng, Cases& out) {
  std::uniform_int_distribution<int> length(1, 40), magnitude(-330, 312);
  while (out.size() < size) {
    std::string digits = RandomDigits(static_cast<std::size_t>(length(rng)), rng);
    const std::int64_t exponent = magnitude(rng) - static_cast<std::int64_t>(digits.size());
    out.push_back(Write(std::move(digits), exponent, (rng() & 1) != 0, rng));
  }
}

// Random digits of every length to 1 200, the lengths spread evenly on a
// logarithmic scale: past the 800 digits TextValue keeps, where one sticky
// digit stands for the rest.
void EveryLength(int, std::size_t size, Rng& rng, Cases& out) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> magnitude(-330, 312);
  while (out.size() < size) {
    const auto n = static_cast<std::size_t>(std::pow(1200.0, unit(rng)));
    std::string digits = RandomDigits(std::max<std::size_t>(1, n), rng);
    const std::int64_t exponent = magnitude(rng) - static_cast<std::int64_t>(digits.size());
    out.push_back(Write(std::move(digits), exponent, (rng() & 1) != 0, rng));
  }
}

// The exact point halfway between two doubles (a tie: to the even one), and
// the same digits one unit lower in the last place and with a 1 appended
// (just below and just above it), for doubles of every binary exponent.
void ExactHalfway(int, std::size_t size, Rng& rng, Cases& out) {
  while (out.size() < size) {
    std::uint64_t bits = RandomFiniteBits(rng);
    if (rng() % 8 == 0) bits &= (std::uint64_t{1} << 52) - 1;  // subnormals too
    std::int64_t exponent = 0;
    const std::string half = Halfway(bits, exponent);
    const bool negative = (rng() & 1) != 0;
    out.push_back(Write(half, exponent, negative, rng));
    out.push_back(Write(OneLess(half), exponent, negative, rng));
    out.push_back(Write(half + "1", exponent - 1, negative, rng));
  }
}

// Halfway points of doubles with few digits: integers from 2^53 to 2^70 and
// binary fractions whose halfway point has at most 25 digits; ties and their
// neighbours at the length where most readers take a shortcut.
void ShortHalfway(int, std::size_t size, Rng& rng, Cases& out) {
  std::uniform_int_distribution<int> binary(-20, 70);
  while (out.size() < size) {
    const int p = binary(rng);  // the exponent of the double's last bit
    const std::uint64_t m = (std::uint64_t{1} << 52) | (rng() & ((std::uint64_t{1} << 52) - 1));
    std::int64_t exponent = 0;
    const std::string half = ExactDigits(2 * m + 1, p - 1, exponent);
    const bool negative = (rng() & 1) != 0;
    out.push_back(Write(half, exponent, negative, rng));
    out.push_back(Write(OneLess(half), exponent, negative, rng));
    out.push_back(Write(half + "1", exponent - 1, negative, rng));
  }
}

// Halfway points cut to 17 to 40 digits and then continued: by zeros (below
// the tie), by nines (just below it, for a cut that dropped a unit), by
// random digits, at lengths up to 1 000.
void AroundHalfway(int, std::size_t size, Rng& rng, Cases& out) {
  std::uniform_int_distribution<int> cut(17, 40), extra(1, 960);
  while (out.size() < size) {
    std::int64_t exponent = 0;
    const std::string half = Halfway(RandomFiniteBits(rng), exponent);
    const std::size_t keep = std::min(half.size(), static_cast<std::size_t>(cut(rng)));
    const std::int64_t shift = static_cast<std::int64_t>(half.size() - keep);
    std::string head = half.substr(0, keep);
    const auto more = static_cast<std::size_t>(extra(rng));
    std::string digits;
    switch (rng() % 3) {
      case 0: digits = head + std::string(more, '0') + "1"; break;
      case 1: digits = OneLess(head) + std::string(more, '9'); break;
      default: digits = head + RandomDigits(more, rng); break;
    }
    const std::int64_t e = exponent + shift - static_cast<std::int64_t>(digits.size() - keep);
    out.push_back(Write(std::move(digits), e, (rng() & 1) != 0, rng));
  }
}

// The ends of the range: around the largest double and the point halfway to
// 2^1024, around the smallest normal, the smallest subnormal and half of it,
// powers of ten from 10^-345 to 10^320, and exponents far beyond any double
// made up for by leading zeros or by many digits.
void ExponentEdges(int index, std::size_t size, Rng& rng, Cases& out) {
  const std::uint64_t edges[] = {0x7fefffffffffffffu, 0x7feffffffffffffeu, 0x0010000000000000u,
                                 0x000fffffffffffffu, 0x0000000000000001u, 0x0000000000000002u};
  while (out.size() < size) {
    for (const std::uint64_t bits : edges) {
      std::int64_t exponent = 0;
      const std::string half = Halfway(bits, exponent);
      out.push_back(Write(half, exponent, false, rng));
      out.push_back(Write(OneLess(half), exponent, true, rng));
      out.push_back(Write(half + std::to_string(rng() % 9 + 1), exponent - 1, false, rng));
      // the double itself, its shortest text and its neighbours' digits
      char text[64];
      out.push_back(Parse(std::string(text, std::to_chars(text, text + sizeof text, FromBits(bits)).ptr)));
    }
    // the half of the smallest subnormal: a tie between 0 and 2^-1074
    std::int64_t exponent = 0;
    const std::string tiny = ExactDigits(1, -1075, exponent);
    out.push_back(Write(tiny, exponent, false, rng));
    out.push_back(Write(tiny + "1", exponent - 1, false, rng));
    out.push_back(Write(OneLess(tiny), exponent, false, rng));
    const int k = static_cast<int>(rng() % 666) - 345;
    const auto n = static_cast<std::size_t>(1 + rng() % 30);
    out.push_back(Write("1", k, false, rng));
    out.push_back(Write(RandomDigits(n, rng), k - static_cast<std::int64_t>(n), false, rng));
    // leading zeros paid back by the exponent, and exponents of 20 digits
    const auto zeros = static_cast<std::size_t>(1 + rng() % 2000);
    out.push_back(Parse("0." + std::string(zeros, '0') + "123e" + std::to_string(zeros + 1)));
    if (index == 0) {
      out.push_back(Parse("1e99999999999999999999"));
      out.push_back(Parse("-1e-99999999999999999999"));
    }
  }
}

struct Mismatch {
  std::string text;
  double got, expected;
  const char* family;
};

// from_chars of the whole text; out of its range (ec result_out_of_range),
// infinite when the number has digits before its point, else 0.
double Expected(const Case& c) {
  double v = 0.0;
  const auto [end, ec] = std::from_chars(c.text.data(), c.text.data() + c.text.size(), v);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    const bool huge = c.digitCount + c.exponent > 0;
    v = huge ? std::numeric_limits<double>::infinity() : 0.0;
    if (c.negative) v = -v;
  }
  return v;
}

class Checker {
public:
  explicit Checker(std::uint64_t seed) : seed_(seed) {}

  void CheckFamily(const Family& family, int familyIndex, int index, std::size_t size) {
    Rng rng(seed_ * 1000003u + static_cast<std::uint64_t>(familyIndex) * 1000u + static_cast<std::uint64_t>(index));
    Cases cases([&](const Case& c) {
      const double got = quevra::TextValue(c.text);
      const double expected = Expected(c);
      if (std::bit_cast<std::uint64_t>(got) != std::bit_cast<std::uint64_t>(expected))
        Report({c.text, got, expected, family.name});
    });
    const auto start = std::chrono::steady_clock::now();
    family.fill(index, size, rng, cases);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::lock_guard lock(mutex_);
    counts_[family.name] += cases.size();
    seconds_[family.name] += seconds;
  }

  bool Failed() const { return mismatches_ > 0; }
  std::uint64_t Mismatches() const { return mismatches_; }
  std::uint64_t Total() const {
    std::uint64_t total = 0;
    for (const auto& [name, count] : counts_) total += count;
    return total;
  }
  const std::map<std::string, std::uint64_t>& Counts() const { return counts_; }
  double Seconds(const std::string& family) const { return seconds_.at(family); }

private:
  void Report(const Mismatch& m) {
    std::lock_guard lock(mutex_);
    if (++mismatches_ <= 20) {
      const std::string shown = m.text.size() > 120 ? m.text.substr(0, 60) + "..." + m.text.substr(m.text.size() - 50)
                                                    : m.text;
      std::printf("MISMATCH %s: \"%s\" (%zu chars): got %a, expected %a\n", m.family, shown.c_str(), m.text.size(),
                  m.got, m.expected);
    }
  }

  std::uint64_t seed_;
  std::mutex mutex_;
  std::uint64_t mismatches_ = 0;
  std::map<std::string, std::uint64_t> counts_;
  std::map<std::string, double> seconds_;  // summed over the threads
};

}  // namespace

int main(int argc, char** argv) {
  const std::optional<quevra::test::CheckOptions> options = quevra::test::ParseCheckOptions(argc, argv);
  if (!options) return 2;
  const bool quick = options->quick;
  const std::uint64_t seed = options->seed;
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  const std::size_t size = quick ? kChunk / 64 : kChunk;
  const std::vector<Family> families = {
      {"run texts", quick ? 4 : 30, RunTexts},
      {"random doubles' texts", quick ? 4 : 24, DoubleTexts},
      {"1 to 40 random digits", quick ? 4 : 30, ShortTexts},
      {"every length to 1200", quick ? 2 : 4, EveryLength},
      {"exact halfway", 2, ExactHalfway},
      {"short halfway", quick ? 4 : 12, ShortHalfway},
      {"around halfway", 2, AroundHalfway},
      {"exponent edges", quick ? 1 : 2, ExponentEdges},
  };
  struct Task {
    int family, index;
  };
  std::vector<Task> tasks;
  for (int f = 0; f < static_cast<int>(families.size()); ++f)
    for (int i = 0; i < families[f].chunks; ++i) tasks.push_back({f, i});
  // The slow families first, so that no thread is left with one at the end.
  std::stable_sort(tasks.begin(), tasks.end(), [](const Task& a, const Task& b) {
    auto slow = [](int f) { return f == 3 || f == 4 || f == 6; };
    return slow(a.family) && !slow(b.family);
  });

  Checker checker(seed);
  const auto [seconds, threads] = quevra::test::RunOnAllCores(tasks.size(), [&](std::size_t t) {
    const Task& task = tasks[t];
    checker.CheckFamily(families[static_cast<std::size_t>(task.family)], task.family, task.index, size);
  });

  for (const auto& [name, count] : checker.Counts())
    std::printf("%-24s %12llu texts %7.1f thread-s\n", name.c_str(), static_cast<unsigned long long>(count),
                checker.Seconds(name));
  std::printf("TextValue against from_chars: %llu texts, seed %llu, %u threads, %.1f s: ",
              static_cast<unsigned long long>(checker.Total()), static_cast<unsigned long long>(seed), threads,
              seconds);
  if (checker.Failed()) std::printf("%llu MISMATCHES\n", static_cast<unsigned long long>(checker.Mismatches()));
  else std::printf("all equal\n");
  return checker.Failed() ? 1 : 0;
}
