// quevra-run as a whole process: posix_spawn and waitpid of a default run (the
// dialog's defaults on the points (0, 0) and (300, 0), temp.txt replaced) in a
// prepared folder, against the same for /bin/true, the least a process costs.
// Their ratio is what starting, the run and exiting add to a bare process. The
// run once more in a folder in memory (/dev/shm): the file system's share,
// above all ext4's flush of a file renamed over another, left out.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A folder in `parent` with the point file in it, removed afterwards.
class PointFolder {
public:
  explicit PointFolder(const fs::path& parent) {
    path_ = parent / ("quevra-start-" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
    if (FILE* f = std::fopen((path_ / "jwc_temp.txt").c_str(), "wb")) {
      std::fputs("hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n", f);
      std::fclose(f);
    }
  }
  ~PointFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

// Spawns `exe` without arguments in `folder`, its output to /dev/null, and waits
// for it; each iteration one whole process. Fails unless it exits with 0.
void SpawnAndWait(benchmark::State& state, const char* exe, const fs::path& folder) {
  // The 122 MB files of the benchmarks before still being written back would
  // slow the run's rename over temp.txt (ext4 flushes a file renamed over
  // another): flushed first, outside the timing.
  ::sync();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string name = exe;
  char* argv[] = {name.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, exe, &actions, nullptr, argv, environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the process did not start or did not exit with 0");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

void StartRunDefault(benchmark::State& state, const fs::path& parent) {
  const PointFolder folder(parent);
  SpawnAndWait(state, QUEVRA_RUN_EXE, folder.path());
  std::error_code ec;
  if (!state.error_occurred() && fs::file_size(folder.path() / "temp.txt", ec) == 0)
    state.SkipWithError("quevra-run wrote no temp.txt");
}

void BM_StartRunDefault(benchmark::State& state) { StartRunDefault(state, fs::temp_directory_path()); }
BENCHMARK(BM_StartRunDefault)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_StartRunDefaultInMemory(benchmark::State& state) {
  std::error_code ec;
  if (!fs::is_directory("/dev/shm", ec)) {
    state.SkipWithError("no /dev/shm");
    return;
  }
  StartRunDefault(state, "/dev/shm");
}
BENCHMARK(BM_StartRunDefaultInMemory)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The default run in a folder of 10,000 other files: the sweep for leftovers
// reads the folder once per run, so the run may cost at most twice the run in
// an empty folder.
void BM_StartRunDefaultCrowded(benchmark::State& state) {
  const PointFolder folder(fs::temp_directory_path());
  for (int i = 0; i < 10'000; ++i) {
    const std::string name = (folder.path() / ("drawing-" + std::to_string(i) + ".jww")).string();
    if (FILE* f = std::fopen(name.c_str(), "wb")) std::fclose(f);
  }
  SpawnAndWait(state, QUEVRA_RUN_EXE, folder.path());
}
BENCHMARK(BM_StartRunDefaultCrowded)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_StartTrue(benchmark::State& state) {
  const PointFolder folder(fs::temp_directory_path());
  SpawnAndWait(state, "/bin/true", folder.path());
}
BENCHMARK(BM_StartTrue)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
