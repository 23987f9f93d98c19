// quevra-peak-rss PITCHES: the peak resident memory of one quevra-run writing
// a wave of that many pitches, in a fresh folder. Prints "maxrss_KiB own_KiB".
//
// A child's ru_maxrss starts from the memory it was forked from (Linux keeps
// the high-water mark of the image it replaced at exec, and a vfork shares the
// parent's), so the child is forked here, from a process much smaller than
// quevra-run, and never from the benchmark with its large buffers. `own` is
// this process's size at the fork: a figure at that level would be its, not
// quevra-run's. (Its own ru_maxrss would not do: spawned from the benchmark,
// it carries the benchmark's; /proc/self/statm has what it holds now.)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: quevra-peak-rss PITCHES\n", stderr);
    return 2;
  }
  const long long pitches = std::atoll(argv[1]);
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("quevra-peak-" + std::to_string(getpid()));
  fs::create_directories(folder);
  // Base line 2R + N·W with the defaults R = 20, W = 30: exactly N pitches.
  const std::string points = "hp1 0 0 0 0\r\nhp2 0 0 " + std::to_string(40 + 30 * pitches) + " 0\r\n";
  if (FILE* f = std::fopen((folder / "jwc_temp.txt").c_str(), "wb")) {
    std::fwrite(points.data(), 1, points.size(), f);
    std::fclose(f);
  }

  long ownKiB = -1;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    long size = 0, resident = 0;
    if (std::fscanf(statm, "%ld %ld", &size, &resident) == 2)
      ownKiB = resident * (sysconf(_SC_PAGESIZE) / 1024);
    std::fclose(statm);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) == 0) execl(QUEVRA_RUN_EXE, QUEVRA_RUN_EXE, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage child{};
  const bool ok = pid > 0 && wait4(pid, &status, 0, &child) == pid && WIFEXITED(status) &&
                  WEXITSTATUS(status) == 0;
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (!ok) {
    std::fputs("quevra-peak-rss: quevra-run failed\n", stderr);
    return 1;
  }
  std::printf("%ld %ld\n", child.ru_maxrss, ownKiB);
  return 0;
}
