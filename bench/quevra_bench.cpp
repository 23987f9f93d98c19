// The whole Execute run (point file in, temp.txt out) for waves of 10^2 to 10^6
// pitches; the same records' bytes written by the plainest fast code, as the
// floor a run cannot beat by much; NumberText alone against to_chars; and the
// peak memory of a quevra-run process.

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
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "os/os_file.h"
#include "exchange/output_file.h"
#include "exchange/output_records.h"
#include "tests/support/number_text_oracle.h"
#include "run/run_execute.h"
#include "wave/emission.h"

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
    quevra::EmitWave(*plan.wave, sink);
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

// The records BM_Run writes, computed once.
FlatRecords RunRecords(std::int64_t pitches) {
  const double length = LengthFor(pitches);
  const quevra::WavePlan plan = quevra::PlanWave({100.0, 20.0, 30.0, false}, {{0.0, 0.0}, {length, 0.0}});
  if (!plan.wave) throw std::runtime_error("no wave for these points");
  FlatSink sink;
  quevra::EmitWave(*plan.wave, sink);
  return std::move(sink.flat);
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The floor: the numbers known in advance, each through the run's own
// formatter (FieldText: NumberText, AngleText for the angles, and a field's
// text reused when its value repeats) with the same prefixes, blanks and CR LF
// into a buffer of the writer's size, which goes to temp.txt the way the run's
// does (os::ReplacingFile: a fresh file, renamed over the old one) whenever it
// is nearly full. The bytes are the run's: after the first iteration the file
// is compared with one the run wrote. BM_BaselineEachNumber converts every
// number afresh (the same bytes; what the reuse saves), BM_BaselineShortest
// writes every number in to_chars' shortest round-trip form instead (up to 17
// digits, other bytes): the fastest conversion the standard library has.
enum class Digits { Run, EachNumber, Shortest };

template <Digits digits>
void BM_Baseline(benchmark::State& state) {
  const Folder folder(LengthFor(state.range(0)));
  const FlatRecords records = RunRecords(state.range(0));
  std::string runBytes;
  if constexpr (digits != Digits::Shortest) {
    if (quevra::RunExecute(kDefaults, folder.path()).exitStatus != quevra::kExitWritten)
      throw std::runtime_error("the run did not write temp.txt");
    runBytes = ReadFile(folder.path() / "temp.txt");
  }
  constexpr std::size_t kBuffer = 1 << 16;       // as OutputFile's
  constexpr std::size_t kRecordMax = 3 + 5 * 32 + 2;  // this wave's numbers are short
  const auto buffer = std::make_unique<char[]>(kBuffer);
  char* const last = buffer.get() + kBuffer - kRecordMax;
  const fs::path file = folder.path() / "temp.txt";
  const quevra::os::NativePath where = folder.path().native();

  std::size_t size = 0;
  bool first = true;
  for (auto _ : state) {
    quevra::FieldText fields[2][5];  // [arc][position], fresh as in each run
    quevra::os::ReplacingFile replacing;
    bool good = !replacing.Open(where, "temp.txt").failed();
    size = 0;
    char* out = buffer.get();
    auto flush = [&] {
      const auto used = static_cast<std::size_t>(out - buffer.get());
      good = good && !replacing.Write(buffer.get(), used).failed();
      size += used;
      out = buffer.get();
    };
    const double* number = records.numbers.data();
    for (const bool arc : records.isArc) {
      if (arc) {
        std::memcpy(out, "ci ", 3);
        out += 3;
      }
      const int count = arc ? 5 : 4;
      for (int i = 0; i < count; ++i) {
        const bool angle = arc && i >= 3;
        if constexpr (digits == Digits::Run)
          out = angle ? fields[arc][i].Angle(*number++, out) : fields[arc][i].Number(*number++, out);
        else if constexpr (digits == Digits::EachNumber)
          out = angle ? quevra::AngleText(*number++, out) : quevra::NumberText(*number++, out);
        else
          out = std::to_chars(out, out + 32, *number++).ptr;
        *out++ = i + 1 < count ? ' ' : '\r';
      }
      *out++ = '\n';
      if (out > last) flush();
    }
    flush();
    if (!good || replacing.Commit().failed()) state.SkipWithError("cannot write temp.txt");
    if (digits != Digits::Shortest && first) {
      state.PauseTiming();
      const bool same = ReadFile(file) == runBytes;
      state.ResumeTiming();
      if (!same) {
        state.SkipWithError("the baseline's bytes are not the run's");
        break;
      }
    }
    first = false;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["bytes"] = static_cast<double>(size);
  state.counters["records"] = static_cast<double>(records.isArc.size());
}
BENCHMARK(BM_Baseline<Digits::Run>)
    ->Name("BM_Baseline")
    ->Arg(100)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline<Digits::EachNumber>)
    ->Name("BM_BaselineEachNumber")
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

// The true floor: the run's finished bytes, made once before the timing,
// written in one piece through the same replacement (os::ReplacingFile: an
// unnamed file, linked, renamed over temp.txt). What a run costs beyond it is
// the formatting that writing does not hide. After the first iteration the
// file must equal the run's, byte for byte.
void BM_WriteFloor(benchmark::State& state) {
  const Folder folder(LengthFor(state.range(0)));
  if (quevra::RunExecute(kDefaults, folder.path()).exitStatus != quevra::kExitWritten)
    throw std::runtime_error("the run did not write temp.txt");
  const fs::path file = folder.path() / "temp.txt";
  const std::string runBytes = ReadFile(file);
  const quevra::os::NativePath where = folder.path().native();
  bool first = true;
  for (auto _ : state) {
    quevra::os::ReplacingFile replacing;
    if (replacing.Open(where, "temp.txt").failed() ||
        replacing.Write(runBytes.data(), runBytes.size()).failed() || replacing.Commit().failed()) {
      state.SkipWithError("cannot write temp.txt");
      break;
    }
    if (first) {
      state.PauseTiming();
      const bool same = ReadFile(file) == runBytes;
      state.ResumeTiming();
      if (!same) {
        state.SkipWithError("the floor's bytes are not the run's");
        break;
      }
      first = false;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * runBytes.size()));
  state.counters["bytes"] = static_cast<double>(runBytes.size());
}
BENCHMARK(BM_WriteFloor)->Arg(100)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The conversion alone, over the numbers of the 10^6-pitch run (9 · 10^6),
// into a buffer that starts over before it could overflow: NumberText, and
// to_chars' shortest round-trip form, its fastest conversion.
template <typename Convert>
void ConvertRunNumbers(benchmark::State& state, Convert convert) {
  const std::vector<double> numbers = RunRecords(1'000'000).numbers;
  constexpr std::size_t kBuffer = 1 << 16;
  const auto buffer = std::make_unique<char[]>(kBuffer);
  char* const last = buffer.get() + kBuffer - quevra::kNumberTextMax;
  for (auto _ : state) {
    char* out = buffer.get();
    for (const double v : numbers) {
      out = convert(v, out);
      if (out > last) {
        benchmark::DoNotOptimize(buffer.get());
        out = buffer.get();
      }
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * numbers.size()));
}
void BM_NumberText(benchmark::State& state) {
  ConvertRunNumbers(state, [](double v, char* out) { return quevra::NumberText(v, out); });
}
BENCHMARK(BM_NumberText)->Unit(benchmark::kMillisecond);
void BM_ToCharsShortest(benchmark::State& state) {
  ConvertRunNumbers(state, [](double v, char* out) { return std::to_chars(out, out + 32, v).ptr; });
}
BENCHMARK(BM_ToCharsShortest)->Unit(benchmark::kMillisecond);
// to_chars with the same digits as NumberText (fixed with 12 decimals, or 15
// significant digits moved into place): the tests' oracle, the same bytes.
void BM_ToCharsSameDigits(benchmark::State& state) {
  ConvertRunNumbers(state, [](double v, char* out) { return quevra::test::OracleNumberText(v, out); });
}
BENCHMARK(BM_ToCharsSameDigits)->Unit(benchmark::kMillisecond);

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
