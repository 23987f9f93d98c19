// The whole Execute run (point file in, temp.txt out) for waves of 10^2 to 10^6
// pitches; the same records' numbers written by the plainest fast code, as the
// floor a run cannot beat by much; and the peak memory of a quevra-run process.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "exchange/output_records.h"
#include "wave/emission.h"
#include "wave/run_execute.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The defaults: height 100, radius 20, width 30. A base line of 2R + N·W gives
// exactly N pitches in plain mode (N = floor((L − 2R) / W + 0.9)).
constexpr double kRadius = 20.0;
constexpr double kWidth = 30.0;
const quevra::RunInput kDefaults{"100", "20", "30", 0};

double LengthFor(std::int64_t pitches) { return kRadius + kRadius + kWidth * static_cast<double>(pitches); }

// A folder of its own with the point file in it, removed afterwards.
class Folder {
public:
  explicit Folder(double x2) {
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("quevra-bench-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
    std::ofstream(path_ / "jwc_temp.txt", std::ios::binary)
        << "hp1 0 0 0 0\r\nhp2 0 0 " << quevra::NumberText(x2) << " 0\r\n";
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::uintmax_t OutputSize() const { return fs::file_size(path_ / "temp.txt"); }

private:
  fs::path path_;
};

void Run(benchmark::State& state, double x2) {
  const Folder folder(x2);
  for (auto _ : state) {
    const quevra::RunOutcome outcome = quevra::RunExecute(kDefaults, folder.path());
    if (outcome.action != quevra::RunOutcome::Action::EndProcess ||
        outcome.exitStatus != quevra::kExitWritten)
      state.SkipWithError("the run did not write temp.txt");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * folder.OutputSize()));
  state.counters["bytes"] = static_cast<double>(folder.OutputSize());
}

// The whole run: reading the point file, the checks and the geometry, the
// records through NumberText and the output writer, the rename over temp.txt.
void BM_Run(benchmark::State& state) { Run(state, LengthFor(state.range(0))); }
BENCHMARK(BM_Run)->Arg(100)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The dialog's defaults on the points (0, 0) and (300, 0): 23 records.
void BM_RunDefault(benchmark::State& state) { Run(state, 300.0); }
BENCHMARK(BM_RunDefault)->Unit(benchmark::kMicrosecond);

// The same without the files: only the computing part of the default run.
class NullSink final : public quevra::RecordSink {
public:
  std::size_t count = 0;
  void AppendRecords(std::span<const quevra::Record> records) override {
    count += records.size();
    benchmark::DoNotOptimize(records.data());
  }
};
void BM_ComputeDefault(benchmark::State& state) {
  const quevra::HostPoints points{{0.0, 0.0}, {300.0, 0.0}};
  for (auto _ : state) {
    const quevra::WavePlan plan = quevra::PlanWave({100.0, 20.0, 30.0, false}, points);
    NullSink sink;
    quevra::EmitWave(plan.wave, sink);
    benchmark::DoNotOptimize(sink.count);
  }
}
BENCHMARK(BM_ComputeDefault)->Unit(benchmark::kMicrosecond);

// The run's records as bare numbers: 5 for an arc (flagged), 4 for a line.
struct FlatRecords {
  std::vector<double> numbers;
  std::vector<bool> isArc;
};
class FlatSink final : public quevra::RecordSink {
public:
  FlatRecords flat;
  void AppendRecords(std::span<const quevra::Record> records) override {
    for (const quevra::Record& r : records) {
      if (const auto* a = std::get_if<quevra::ArcRecord>(&r)) {
        flat.isArc.push_back(true);
        flat.numbers.insert(flat.numbers.end(),
                            {a->centreX, a->centreY, a->radius, a->startAngle, a->endAngle});
      } else if (const auto* l = std::get_if<quevra::LineRecord>(&r)) {
        flat.isArc.push_back(false);
        flat.numbers.insert(flat.numbers.end(), {l->x1, l->y1, l->x2, l->y2});
      }
    }
  }
};

// The floor: the numbers known in advance, each std::to_chars'd into one
// buffer with the same prefixes, blanks and CR LF, and the buffer written to
// temp.txt with one write. `Significant15` gives the run's digits (it writes at
// most 15 significant, or 12 decimals); `Shortest` is the fastest form
// to_chars has, the shortest text that reads back exactly (up to 17 digits).
enum class Digits { Significant15, Shortest };

template <Digits digits>
void BM_Baseline(benchmark::State& state) {
  const Folder folder(LengthFor(state.range(0)));
  const quevra::WavePlan plan =
      quevra::PlanWave({100.0, 20.0, 30.0, false}, {{0.0, 0.0}, {LengthFor(state.range(0)), 0.0}});
  if (!plan.message.empty()) throw std::runtime_error("no wave for these points");
  FlatSink sink;
  quevra::EmitWave(plan.wave, sink);
  const FlatRecords& records = sink.flat;
  const std::size_t capacity = records.isArc.size() * (3 + 5 * 24 + 2);
  const auto buffer = std::make_unique<char[]>(capacity);
  const std::string file = (folder.path() / "temp.txt").string();

  std::size_t size = 0;
  for (auto _ : state) {
    char* out = buffer.get();
    char* const end = out + capacity;
    const double* number = records.numbers.data();
    for (const bool arc : records.isArc) {
      if (arc) {
        std::memcpy(out, "ci ", 3);
        out += 3;
      }
      const int count = arc ? 5 : 4;
      for (int i = 0; i < count; ++i) {
        if constexpr (digits == Digits::Significant15)
          out = std::to_chars(out, end, *number++, std::chars_format::general, 15).ptr;
        else
          out = std::to_chars(out, end, *number++).ptr;
        *out++ = i + 1 < count ? ' ' : '\r';
      }
      *out++ = '\n';
    }
    size = static_cast<std::size_t>(out - buffer.get());
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, buffer.get(), size) != static_cast<ssize_t>(size) || ::close(fd) != 0)
      state.SkipWithError("cannot write temp.txt");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["bytes"] = static_cast<double>(size);
  state.counters["records"] = static_cast<double>(records.isArc.size());
}
BENCHMARK(BM_Baseline<Digits::Significant15>)
    ->Name("BM_Baseline")
    ->Arg(100)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline<Digits::Shortest>)
    ->Name("BM_BaselineShortest")
    ->Arg(100)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

// Peak resident memory of a quevra-run process writing the wave, measured by
// quevra-peak-rss (see there why not from here); the largest of the iterations.
void BM_PeakMemory(benchmark::State& state) {
  const Folder folder(0.0);  // only a place for the helper's report
  const std::string report = (folder.path() / "peak.txt").string();
  long peak = 0, helper = 0;
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, report.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char exe[] = QUEVRA_PEAK_RSS_EXE;
    std::string pitches = std::to_string(state.range(0));
    char* argv[] = {exe, pitches.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, exe, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    long rss = 0, own = 0;
    if (error != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || !(std::ifstream(report) >> rss >> own)) {
      state.SkipWithError("quevra-peak-rss failed");
      break;
    }
    peak = std::max(peak, rss);
    helper = std::max(helper, own);
  }
  state.counters["maxrss_KiB"] = static_cast<double>(peak);
  state.counters["helper_KiB"] = static_cast<double>(helper);
}
BENCHMARK(BM_PeakMemory)
    ->Arg(1'000)
    ->Arg(1'000'000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
