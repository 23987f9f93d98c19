// Waves of 10^6 pitches as a user gets them: a whole quevra-run process
// (posix_spawn and waitpid) writing temp.txt along the x axis and at a slant,
// and the axis wave as a DXF, each against the floor of its own finished
// bytes: the file the process wrote, read once before the timing and written
// in one piece through the same replacement (os::ReplacingFile), with no work
// of ours beyond writing it; and the formatting of those waves alone.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "exchange/output_records.h"
#include "os/os_file.h"
#include "run/run_execute.h"
#include "wave/emission.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct WaveCase {
  const char* points;  // jwc_temp.txt
  bool dxf;            // --dxf wave.dxf instead of temp.txt
};
// The defaults (height 100, radius 20, width 30) on a base line of
// 2R + 10^6 W: along +x, and at the angle whose tangent is 3/4 (the step is
// (24, 18): whole).
constexpr WaveCase kAxis{"hp1 0 0 0 0\r\nhp2 0 0 30000040 0\r\n", false};
constexpr WaveCase kSlanted{"hp1 0 0 0 0\r\nhp2 0 0 24000032 18000024\r\n", false};
constexpr WaveCase kAxisDxf{"hp1 0 0 0 0\r\nhp2 0 0 30000040 0\r\n", true};
// At 20 degrees, where the step's components are not whole and no fraction
// comes again: the base line of the same length to the millimetre.
constexpr WaveCase kOblique{"hp1 0 0 0 0\r\nhp2 0 0 28190821.6 10260617.3\r\n", false};

const char* OutputName(const WaveCase& wave) { return wave.dxf ? "wave.dxf" : "temp.txt"; }

class WaveFolder {
public:
  explicit WaveFolder(const WaveCase& wave) {
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("quevra-whole-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
    std::ofstream(path_ / "jwc_temp.txt", std::ios::binary) << wave.points;
  }
  ~WaveFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

// One quevra-run process in `folder`; false unless it exits with 0.
bool SpawnRun(const WaveCase& wave, const fs::path& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string exe = QUEVRA_RUN_EXE, option = "--dxf", name = OutputName(wave);
  std::vector<char*> argv{exe.data()};
  if (wave.dxf) argv.insert(argv.end(), {option.data(), name.data()});
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  const bool done = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) == 0 &&
                    ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return done;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_Process(benchmark::State& state, const WaveCase& wave) {
  const WaveFolder folder(wave);
  for (auto _ : state)
    if (!SpawnRun(wave, folder.path())) {
      state.SkipWithError("quevra-run did not write its file");
      break;
    }
  const std::uintmax_t size = fs::file_size(folder.path() / OutputName(wave));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK_CAPTURE(BM_Process, axis, kAxis)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, slanted, kSlanted)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, oblique, kOblique)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, dxf, kAxisDxf)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FloorOf(benchmark::State& state, const WaveCase& wave) {
  const WaveFolder folder(wave);
  if (!SpawnRun(wave, folder.path())) {
    state.SkipWithError("quevra-run did not write its file");
    return;
  }
  const std::string bytes = ReadAll(folder.path() / OutputName(wave));
  const quevra::os::NativePath where = folder.path().native();
  for (auto _ : state) {
    quevra::os::ReplacingFile replacing;
    if (replacing.Open(where, OutputName(wave)).failed() ||
        replacing.Write(bytes.data(), bytes.size()).failed() || replacing.Commit().failed()) {
      state.SkipWithError("cannot write the file");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK_CAPTURE(BM_FloorOf, axis, kAxis)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FloorOf, slanted, kSlanted)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FloorOf, oblique, kOblique)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FloorOf, dxf, kAxisDxf)->UseRealTime()->Unit(benchmark::kMillisecond);

// The formatting alone, what the writing has to hide: the same waves' records
// (PlanWave and EmitWave on the same points, with the defaults) through the
// output's RecordTexts into a 64 KiB buffer, CR LF after each, no file.
class FormatSink final : public quevra::RecordSink {
public:
  std::uint64_t bytes = 0;
  void AppendRecords(std::span<const quevra::Record> records) override {
    for (const quevra::Record& r : records) {
      if (sizeof buffer_ - used_ < quevra::MaxRecordSize(r) + 2) {
        bytes += used_;
        used_ = 0;
      }
      char* end = texts_.Write(r, buffer_ + used_);
      *end++ = '\r';
      *end++ = '\n';
      used_ = static_cast<std::size_t>(end - buffer_);
    }
    benchmark::DoNotOptimize(buffer_);
  }
  std::uint64_t Total() const { return bytes + used_; }

private:
  quevra::RecordTexts texts_;
  char buffer_[1 << 16];
  std::size_t used_ = 0;
};

void BM_Format(benchmark::State& state, quevra::Point direction) {
  const quevra::WavePlan plan = quevra::PlanWave({100.0, 20.0, 30.0, false}, {{0.0, 0.0}, direction});
  if (!plan.wave) {
    state.SkipWithError("no wave for these points");
    return;
  }
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    auto sink = std::make_unique<FormatSink>();
    quevra::EmitWave(*plan.wave, *sink);
    bytes = sink->Total();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(BM_Format, axis, quevra::Point{30000040, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Format, slanted, quevra::Point{24000032, 18000024})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Format, oblique, quevra::Point{28190821.6, 10260617.3})->Unit(benchmark::kMillisecond);

}  // namespace
