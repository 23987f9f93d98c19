#pragma once
// What the exhaustive checks against an oracle share (NumberText against
// to_chars, TextValue against from_chars): their command line, and their
// chunks of work spread over every core.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace quevra::test {

struct CheckOptions {
  bool quick = false;  // the part ctest runs
  std::uint64_t seed = 1;
};

// --quick and --seed N; anything else prints the usage and gives nothing.
inline std::optional<CheckOptions> ParseCheckOptions(int argc, char** argv) {
  CheckOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--quick") {
      options.quick = true;
    } else if (arg == "--seed" && i + 1 < argc) {
      options.seed = std::strtoull(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [--seed N]\n", argv[0]);
      return std::nullopt;
    }
  }
  return options;
}

struct PoolRun {
  double seconds;
  unsigned threads;
};

// Calls `task` once for each index below `count`, on one thread per core,
// each thread taking the next index when done with its last: tasks of
// different lengths keep every core busy to the end.
inline PoolRun RunOnAllCores(std::size_t count, const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  const auto start = std::chrono::steady_clock::now();
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i)
    pool.emplace_back([&] {
      for (std::size_t t; (t = next++) < count;) task(t);
    });
  for (std::thread& t : pool) t.join();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), threads};
}

}  // namespace quevra::test
