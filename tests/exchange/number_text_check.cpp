// quevra-number-text-check: NumberText against the to_chars oracle, byte for
// byte, on about 2.3 · 10^8 values chosen where a fixed-point formatter goes
// wrong, FractionText and StepText on the same values as streams, and the
// eight-digit writers on every input they can get.
//
//   quevra-number-text-check [--quick] [--seed N]
//
// The full check takes 5 to 10 s on 15 threads (tools/check-number-text);
// --quick, which ctest runs, checks half a million of the values and still
// every eight-digit input. Exits 1 on a mismatch, printing the first ones.

#include <algorithm>
#include <atomic>
#include <bit>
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

#include "exchange/decimal_digits.h"
#include "exchange/number_text.h"
#include "support/number_text_oracle.h"
#include "support/oracle_check.h"
#include "support/random_wave.h"
#include "run/run_execute.h"
#include "wave/emission.h"

namespace {

using Rng = std::mt19937_64;
using Values = std::vector<double>;

double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// v and its neighbours up to `ulps` units of the last place away on each side.
void AddWithNeighbours(double v, int ulps, Values& out) {
  out.push_back(v);
  double below = v, above = v;
  for (int i = 0; i < ulps; ++i) {
    below = std::nextafter(below, -std::numeric_limits<double>::infinity());
    above = std::nextafter(above, std::numeric_limits<double>::infinity());
    if (std::isfinite(below)) out.push_back(below);
    if (std::isfinite(above)) out.push_back(above);
  }
}

double WithRandomSign(double v, Rng& rng) { return (rng() & 1) ? -v : v; }

// The decimals NumberText keeps for a magnitude of 10^e: 12 below 1000, else
// 14 - e. Levels from 12 down to -2 (the last with exact ties, see Ties).
int DecimalsAt(int e) { return e < 3 ? 12 : 14 - e; }

// One batch of values: a family's chunk `index`, `size` values or about that.
struct Family {
  const char* name;
  int chunks;
  std::function<void(int index, std::size_t size, Rng& rng, Values& out)> fill;
};

// The numbers of whole runs: the benchmark's wave (the defaults along +x), then
// waves of random parameters, base points and directions.
void RunNumbers(int index, std::size_t size, Rng& rng, Values& out) {
  // About nine numbers per pitch; the first chunk of the full check is the
  // benchmark's wave of 10^6 pitches.
  const double pitches = index == 0 && size >= (std::size_t{1} << 20)
                             ? 1e6
                             : std::max(1.0, std::floor(static_cast<double>(size) / 9.0));
  const std::optional<quevra::Wave> wave = quevra::test::RandomWave(index, pitches, rng);
  if (wave) quevra::test::ForEachNumber(*wave, [&out](double v) { out.push_back(v); });
}

// Any bit pattern that is a finite double.
void RandomBits(int, std::size_t size, Rng& rng, Values& out) {
  while (out.size() < size) {
    const double v = FromBits(rng());
    if (std::isfinite(v)) out.push_back(v);
  }
}

// Random mantissas with binary exponents from 2^-50 to 2^60: every decimal
// level NumberText has, and the 128-bit products at their largest.
void WorkingRange(int, std::size_t size, Rng& rng, Values& out) {
  std::uniform_int_distribution<int> exponent(-50, 60);
  while (out.size() < size) {
    const std::uint64_t mantissa = rng() & ((std::uint64_t{1} << 52) - 1);
    const auto biased = static_cast<std::uint64_t>(1023 + exponent(rng));
    out.push_back(WithRandomSign(FromBits(biased << 52 | mantissa), rng));
  }
}

// Whole numbers of every length below 2^53 (NumberText writes those below
// 10^15 by their digits alone), the ones next to 10^k, and their neighbours,
// which are not whole.
void WholeNumbers(int index, std::size_t size, Rng& rng, Values& out) {
  if (index == 0)
    for (double p = 1; p < 1e16; p *= 10)
      for (double d = -3; d <= 3; ++d) AddWithNeighbours(p + d, 2, out);
  std::uniform_int_distribution<int> bits(1, 53);
  while (out.size() < size) {
    const std::uint64_t n = rng() >> (64 - bits(rng));
    if (n != 0) AddWithNeighbours(WithRandomSign(static_cast<double>(n), rng), 1, out);
  }
}

// Streams as a wave along the x axis writes them: two interleaved sequences
// x0 + k · step with whole steps, so that FractionText finds its fractions
// again, from 1 to 10^14 and across binary octaves; x0 random, or an exact tie
// of its last decimal (n + t / 2^(d+1), t odd), which rounds by the fraction's
// parity alone.
void SteppedByWholeNumbers(int, std::size_t size, Rng& rng, Values& out) {
  std::uniform_int_distribution<int> level(0, 13);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  while (out.size() < size) {
    double x0[2], step[2];
    for (int s = 0; s < 2; ++s) {
      const int e = level(rng);
      const double low = std::pow(10.0, e);
      const int d = DecimalsAt(e);
      if ((rng() & 3) == 0 && d < 40) {
        const double scale = std::ldexp(1.0, d + 1);
        x0[s] = std::floor(low * (1 + 9 * unit(rng))) + static_cast<double>((rng() % 1000) * 2 + 1) / scale;
      } else {
        x0[s] = low * (1 + 9 * unit(rng));
      }
      const double steps[] = {1, 30, 60, 64, std::floor(1 + unit(rng) * 1e4)};
      step[s] = steps[rng() % std::size(steps)] * ((rng() & 7) == 0 ? -1 : 1);
    }
    const double sign = (rng() & 3) == 0 ? -1.0 : 1.0;
    for (int k = 0; k < 2000; ++k)
      for (int s = 0; s < 2; ++s) out.push_back(sign * (x0[s] + k * step[s]));
  }
}

// Streams as a wave writes them in a direction whose step is not whole: two
// interleaved sequences x0 + k · step with steps of every size and sign, from
// 1 to 10^15, so that StepText adds the changes of n to the last digits
// across carries, borrows and changes of the digit count; x0 random, or an
// exact tie of its last decimal.
void SteppedByFractions(int, std::size_t size, Rng& rng, Values& out) {
  std::uniform_int_distribution<int> level(0, 14), stepLevel(-12, 6);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  while (out.size() < size) {
    double x0[2], step[2];
    for (int s = 0; s < 2; ++s) {
      const int e = level(rng);
      const int d = DecimalsAt(e);
      x0[s] = std::pow(10.0, e) * (1 + 9 * unit(rng));
      if ((rng() & 3) == 0 && d < 40) {
        const double scale = std::ldexp(1.0, d + 1);
        x0[s] = std::floor(x0[s]) + static_cast<double>((rng() % 1000) * 2 + 1) / scale;
      }
      step[s] = std::pow(10.0, stepLevel(rng)) * (1 + 9 * unit(rng)) * ((rng() & 3) == 0 ? -1 : 1);
    }
    const double sign = (rng() & 3) == 0 ? -1.0 : 1.0;
    for (int k = 0; k < 2000; ++k)
      for (int s = 0; s < 2; ++s) out.push_back(sign * (x0[s] + k * step[s]));
  }
}

// Streams of v and 2v alternating, v stepped by a fraction of a few bits
// (k / 2^b, from halves to 2^-20): v and 2v have the same fraction bits at
// shifts one apart, and a wave's x coordinates with a fractional width bring
// such pairs one after the other. From 1 to 10^14, either sign.
void TwiceWithFractionalSteps(int, std::size_t size, Rng& rng, Values& out) {
  std::uniform_int_distribution<int> level(0, 13), bits(1, 20);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  while (out.size() < size) {
    const double scale = std::ldexp(1.0, bits(rng));
    const double x0 = std::floor(std::pow(10.0, level(rng)) * (1 + 9 * unit(rng)) * scale) / scale;
    const double step = static_cast<double>(rng() % 100000 + 1) / scale;
    const double sign = (rng() & 3) == 0 ? -1.0 : 1.0;
    for (int k = 0; k < 1000; ++k) {
      const double v = sign * (x0 + k * step);
      out.push_back(v);
      out.push_back(2 * v);
    }
  }
}

void Subnormals(int index, std::size_t size, Rng& rng, Values& out) {
  if (index == 0)
    for (std::uint64_t m = 1; m < 1000; ++m) {  // the smallest, and the edge to the normals
      out.push_back(FromBits(m));
      out.push_back(-FromBits((std::uint64_t{1} << 52) - m));
      out.push_back(FromBits((std::uint64_t{1} << 52) + m));
    }
  while (out.size() < size)
    out.push_back(WithRandomSign(FromBits(rng() & ((std::uint64_t{1} << 52) - 1)), rng));
}

// Exact ties at 12 decimals: |v| · 10^12 = n + 1/2 exactly means v = t / 2^13
// with t odd, and below 1000 those are all the ties there are (4 096 000).
// Each with both signs and its neighbours one ulp away.
constexpr int kTie12Chunks = 16;
void AllTwelveDecimalTies(int index, std::size_t size, Rng&, Values& out) {
  constexpr std::uint64_t kLimit = 1000u * 8192u;
  const std::uint64_t per = kLimit / kTie12Chunks;
  // --quick: a stride through the chunk instead of all of it
  const std::uint64_t stride = std::max<std::uint64_t>(1, per / 2 / std::max<std::size_t>(1, size / 6));
  for (std::uint64_t t = per * static_cast<std::uint64_t>(index) + 1; t < per * (index + 1u); t += 2 * stride) {
    const double v = static_cast<double>(t) / 8192.0;
    AddWithNeighbours(v, 1, out);
    AddWithNeighbours(-v, 1, out);
  }
}

// Exact ties at the other levels: with d decimals, v = t / 2^(d+1), t odd; for
// d < 0, v = t · 5^-d · 2^(-d-1) with t odd, a double only for d ≥ -2 and
// there only below 2^53 · 2^(-d-1) (above, the nearest double, still a hard case).
void Ties(int, std::size_t size, Rng& rng, Values& out) {
  std::uniform_int_distribution<int> level(3, 16);  // 10^e: d from 11 down to -2
  while (out.size() < size) {
    const int e = level(rng);
    const int d = DecimalsAt(e);
    std::uniform_real_distribution<double> magnitude(std::pow(10.0, e), std::pow(10.0, e + 1));
    double v;
    if (d >= 0) {
      const double scale = std::ldexp(1.0, d + 1);
      const auto t = static_cast<std::uint64_t>(magnitude(rng) * scale) | 1u;
      v = static_cast<double>(t) / scale;
    } else {
      const double unit = std::pow(5.0, -d) * std::ldexp(1.0, -d - 1);
      const auto t = static_cast<std::uint64_t>(magnitude(rng) / unit) | 1u;
      v = static_cast<double>(t) * unit;
    }
    AddWithNeighbours(WithRandomSign(v, rng), 1, out);
  }
}

// The double nearest to a halfway point n + 1/2 of the last decimal kept, at
// every level from 10^-13 to 10^308, and two ulps on each side of it.
void NearHalfway(int, std::size_t size, Rng& rng, Values& out) {
  std::uniform_int_distribution<int> level(-13, 308);
  while (out.size() < size) {
    const int e = level(rng);
    const int d = DecimalsAt(e);
    // n · 10^-d in [10^e, 10^(e+1)): n has e + d + 1 digits, none at 10^-13
    const int count = e + d + 1;
    std::uint64_t n = 0;
    if (count > 0) {
      std::uint64_t low = 1;
      for (int i = 1; i < count; ++i) low *= 10;
      n = std::uniform_int_distribution<std::uint64_t>(low, low * 10 - 1)(rng);
    }
    // (n + 1/2) · 10^-d as the decimal (2n + 1) · 5 · 10^(-d-1), read exactly
    const std::string text = std::to_string((2 * n + 1) * 5) + "e" + std::to_string(-d - 1);
    const double v = std::strtod(text.c_str(), nullptr);
    if (std::isfinite(v)) AddWithNeighbours(WithRandomSign(v, rng), 2, out);
  }
}

// Powers of ten, the switches at 100 and 1000 among them, and the points just
// below them where 15 significant digits round up to the next power (and 12
// decimals to 10^-12), each with 100 neighbours on each side.
void PowersOfTen(int index, std::size_t, Rng&, Values& out) {
  for (int k = -330 + index; k <= 308; k += 4) {
    AddWithNeighbours(std::strtod(("1e" + std::to_string(k)).c_str(), nullptr), 100, out);
    AddWithNeighbours(-std::strtod(("9999999999999995e" + std::to_string(k - 16)).c_str(), nullptr), 100, out);
    if (k >= -12 && k <= 2) {  // 10^k less half of 10^-12
      const std::string nines(static_cast<std::size_t>(k + 12), '9');
      AddWithNeighbours(std::strtod((nines + "95e-13").c_str(), nullptr), 100, out);
    }
  }
  if (index == 0) {
    AddWithNeighbours(5e-13, 100, out);
    AddWithNeighbours(-5e-13, 100, out);
    AddWithNeighbours(999.9999999999995, 100, out);
  }
}

struct Mismatch {
  double value;
  std::string got, expected;
  const char* family;
};

class Checker {
public:
  explicit Checker(std::uint64_t seed) : seed_(seed) {}

  // Every n < 10^8 through EightDigits and EightDigitsWord against the plain
  // division.
  void CheckDigits(std::uint32_t from, std::uint32_t to) {
    char got[8], word[8], expected[8];
    for (std::uint32_t n = from; n < to; ++n) {
      quevra::digits::EightDigits(n, got);
      const std::uint64_t digits = quevra::digits::EightDigitsWord(n);
      for (int i = 0; i < 8; ++i) word[i] = static_cast<char>(digits >> (8 * i));
      for (std::uint32_t i = 8, rest = n; i-- > 0; rest /= 10) expected[i] = static_cast<char>('0' + rest % 10);
      if (std::memcmp(got, expected, 8) != 0) {
        Report({static_cast<double>(n), std::string(got, 8), std::string(expected, 8), "eight digits"});
        return;
      }
      if (std::memcmp(word, expected, 8) != 0) {
        Report({static_cast<double>(n), std::string(word, 8), std::string(expected, 8), "eight digits, word"});
        return;
      }
    }
  }

  void CheckFamily(const Family& family, int familyIndex, int index, std::size_t size) {
    Rng rng(seed_ * 1000003u + static_cast<std::uint64_t>(familyIndex) * 1000u + static_cast<std::uint64_t>(index));
    Values values;
    values.reserve(size + 1024);
    family.fill(index, size, rng, values);
    char got[quevra::kNumberTextMax], expected[quevra::test::kOracleTextMax];
    quevra::FractionText stream;  // the family's values in their order, as one stream
    quevra::StepText steps;       // and all of them through the steps, not only FractionText's misses
    for (const double v : values) {
      char* expectedEnd = quevra::test::OracleNumberText(v, expected);
      const std::string_view want(expected, static_cast<std::size_t>(expectedEnd - expected));
      char* gotEnd = quevra::NumberText(v, got);
      if (std::string_view(got, static_cast<std::size_t>(gotEnd - got)) != want)
        Report({v, std::string(got, gotEnd), std::string(want), family.name});
      gotEnd = stream.Write(v, got);
      if (std::string_view(got, static_cast<std::size_t>(gotEnd - got)) != want)
        Report({v, std::string(got, gotEnd), std::string(want), "FractionText"});
      gotEnd = steps.Write(v, got);
      if (std::string_view(got, static_cast<std::size_t>(gotEnd - got)) != want)
        Report({v, std::string(got, gotEnd), std::string(want), "StepText"});
    }
    std::lock_guard lock(mutex_);
    counts_[family.name] += values.size();
  }

  bool Failed() const { return mismatches_ > 0; }
  std::uint64_t Total() const {
    std::uint64_t total = 0;
    for (const auto& [name, count] : counts_) total += count;
    return total;
  }
  const std::vector<std::pair<std::string, std::uint64_t>>& Counts() {
    sorted_.assign(counts_.begin(), counts_.end());
    return sorted_;
  }

private:
  void Report(const Mismatch& m) {
    std::lock_guard lock(mutex_);
    if (++mismatches_ <= 20)
      std::printf("MISMATCH %s: %a (%.17g): got \"%s\", expected \"%s\"\n", m.family, m.value, m.value,
                  m.got.c_str(), m.expected.c_str());
  }

  std::uint64_t seed_;
  std::mutex mutex_;
  std::uint64_t mismatches_ = 0;
  std::map<std::string, std::uint64_t> counts_;
  std::vector<std::pair<std::string, std::uint64_t>> sorted_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::optional<quevra::test::CheckOptions> options = quevra::test::ParseCheckOptions(argc, argv);
  if (!options) return 2;
  const bool quick = options->quick;
  const std::uint64_t seed = options->seed;
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  const std::size_t size = quick ? kChunk / 128 : kChunk;
  const std::vector<Family> families = {
      {"run numbers", quick ? 2 : 40, RunNumbers},
      {"random bit patterns", quick ? 1 : 16, RandomBits},
      {"working range", quick ? 2 : 24, WorkingRange},
      {"subnormals", quick ? 1 : 4, Subnormals},
      {"whole numbers", quick ? 1 : 8, WholeNumbers},
      {"stepped by whole numbers", quick ? 2 : 16, SteppedByWholeNumbers},
      {"stepped by fractions", quick ? 2 : 16, SteppedByFractions},
      {"v and 2v, fractional steps", quick ? 2 : 16, TwiceWithFractionalSteps},
      {"ties at 12 decimals", kTie12Chunks, AllTwelveDecimalTies},
      {"ties at 11 to -2 decimals", quick ? 2 : 24, Ties},
      {"near halfway", quick ? 2 : 20, NearHalfway},
      {"powers of ten", 4, PowersOfTen},
  };
  struct Task {
    int family, index;
  };
  std::vector<Task> tasks;
  for (int f = 0; f < static_cast<int>(families.size()); ++f)
    for (int i = 0; i < families[f].chunks; ++i) tasks.push_back({f, i});
  constexpr std::uint32_t kDigitSlices = 100;  // 10^6 inputs each
  const std::size_t digitTasks = kDigitSlices;

  Checker checker(seed);
  const auto [seconds, threads] = quevra::test::RunOnAllCores(digitTasks + tasks.size(), [&](std::size_t t) {
    if (t < digitTasks) {
      const auto from = static_cast<std::uint32_t>(t) * 1000000u;
      checker.CheckDigits(from, from + 1000000u);
    } else {
      const Task& task = tasks[t - digitTasks];
      checker.CheckFamily(families[static_cast<std::size_t>(task.family)], task.family, task.index, size);
    }
  });

  std::printf("eight digits, both writers: all %u inputs below 10^8\n", kDigitSlices * 1000000u);
  for (const auto& [name, count] : checker.Counts()) std::printf("%-26s %12llu\n", name.c_str(),
                                                                  static_cast<unsigned long long>(count));
  std::printf("NumberText against the oracle: %llu values, seed %llu, %u threads, %.1f s: %s\n",
              static_cast<unsigned long long>(checker.Total()), static_cast<unsigned long long>(seed),
              threads, seconds, checker.Failed() ? "MISMATCHES" : "all equal");
  return checker.Failed() ? 1 : 0;
}
