// The file-system faults a run can meet, each through RunExecute: a message
// with the system's reason for it, or the complete wave, and never a partial
// "temp.txt" nor a stray temporary file.
// On POSIX every row runs in a forked child under a watchdog, so a run that
// hangs fails its row instead of the suite. Faults that root would walk through
// (permission bits) drop the child to nobody; a full disk is a real small tmpfs
// in a private mount namespace, or a file size limit; a run killed mid-wave is
// a child killed with SIGKILL, followed by a second run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <future>

#include "win32/system_message.h"
#else
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "os/os_file.h"
#include "exchange/output_file.h"
#include "run/messages.h"
#include "run/run_execute.h"
#include "support/collect.h"
#include "support/temp_dir.h"
#include "support/wave_check.h"

namespace quevra {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::string_view kPrevious = "ci 1 2 3 4 5\r\n0 0 1 1\r\nci 9 9 3 0 90\r\n";
constexpr std::string_view kPoints = "hp1 a b 0 0\r\nhp2 a b 300 0\r\n";
// 10,000 pitches: about a megabyte of records, far past the full disk's 64 KiB.
constexpr std::string_view kFarPoints = "hp1 a b 0 0\r\nhp2 a b 300000 0\r\n";
// 100,000 pitches, 12 MB: a disk full at 2 MiB fails a write of the second
// thread, which writes from the first full buffer on.
constexpr std::string_view kFartherPoints = "hp1 a b 0 0\r\nhp2 a b 3000000 0\r\n";
constexpr std::size_t kWriteBehindSpace = 2 << 20;
// With radius 10: five million pitches, 606 MB of records, killed after the first megabyte.
constexpr std::string_view kLongWavePoints = "hp1 a b 0 0\r\nhp2 a b 149999990 0\r\n";
constexpr RunInput kRadius10 = {"100", "10", "30", 0};
// A killed run's temporary file, which no writer holds.
constexpr std::string_view kEndedRunTemporary = "temp.txt.quevra-0.tmp";
// The system's error for the faults both platforms share: errno, or
// GetLastError() on Windows, which refuses a folder opened as a file and a
// rename over a folder as access denied.
#ifdef _WIN32
constexpr std::uint32_t kNoSuchFile = ERROR_FILE_NOT_FOUND;
constexpr std::uint32_t kIsFolder = ERROR_ACCESS_DENIED;
constexpr std::uint32_t kTooLarge = win32::kErrorFileTooLarge;  // the program's own code
#else
constexpr std::uint32_t kNoSuchFile = ENOENT;
constexpr std::uint32_t kIsFolder = EISDIR;
constexpr std::uint32_t kTooLarge = EFBIG;
#endif
// No answer within this is a hang. Generous: the slowest row (100 MB point
// file under ASan) takes seconds; a hanging run never answers.
constexpr auto kWatchdog = std::chrono::seconds(60);

// A file of the row's folder, readable by the other user a row runs as under
// any umask. Never written through a link: a row's name may be one to a device.
void WriteFile(const fs::path& p, std::string_view bytes) {
#ifdef _WIN32
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
#else
  const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << p << ": " << std::strerror(errno);
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                       fchmod(fd, 0644) == 0;
  close(fd);
  ASSERT_TRUE(written) << p << ": " << std::strerror(errno);
#endif
}

// What a run left: its outcome and every entry of the folder, "temp.txt" with
// its content. The same whether it ran here or in a child.
struct Report {
  std::string skip;  // why the child could not set the fault up
  int action = -1;
  std::string message;
  std::uint32_t error = 0;  // the system's reason the outcome gives
  int exitStatus = -1;
  std::map<std::string, std::string> entries;  // name -> "file:" content, "dir", "link", "other"
  long hwmGrowthKiB = -1;                       // peak memory growth of the run, Linux only
  long long bytesRead = -1;                     // what the run read (rchar), Linux only
  bool writerStillWriting = false;              // a point file's writer had not stopped at the answer
  std::map<std::string, std::string> afterKill;  // the folder after a killed first run
};

Report Survey(const fs::path& dir, const RunOutcome& outcome) {
  Report r;
  r.action = static_cast<int>(outcome.action);
  r.message = std::string(outcome.Text());
  r.error = outcome.error.code;
  r.exitStatus = outcome.exitStatus;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    const fs::file_status s = fs::symlink_status(entry.path());
    std::string what = "other";
    if (fs::is_symlink(s)) what = "link";
    else if (fs::is_directory(s)) what = "dir";
    else if (fs::is_regular_file(s)) {
      what = "file";
      if (name == kOutputFileName) {
        std::ifstream in(entry.path(), std::ios::binary);
        what += ":" + std::string(std::istreambuf_iterator<char>(in), {});
      }
    }
    r.entries[name] = what;
  }
  return r;
}

enum class Fault {
  None,
  NamedTemporary,  // a temporary file that does not go with the process
#ifndef _WIN32
  AsNobody,   // the run without root's power over permission bits
  FileLimit,  // RLIMIT_FSIZE 64 KiB, SIGXFSZ ignored: write() fails with EFBIG
  FullTmpfs,  // the folder is a 64 KiB tmpfs: write() fails with ENOSPC
  Memory,     // measure the run's peak memory
  GrowingPointFile,  // a writer process appends to the point file while the run reads it
  KillMidWave,       // SIGKILL after the first megabyte, then a second run
  KillMidWaveNamed,  // the same with a named temporary file in the first run
#endif
};

// What "temp.txt" is before the run, and after a message still.
enum class Previous { File, Folder };

struct FaultCase {
  const char* name;
  Fault fault;
  std::function<void(const fs::path&)> arrange;  // the folder's state before the run
  std::string_view message;  // expected message; empty: the wave of `referencePoints`
  std::uint32_t reason = 0;  // the message's system error (errno; GetLastError()), 0 for none
  std::string_view referencePoints = kPoints;
  RunInput input = {"100", "20", "30", 0};
  std::vector<std::string> kept = {};  // other entries that must still be there
  Previous previous = Previous::File;  // kPrevious, or a folder with a file in it
  const char* device = nullptr;        // a device "temp.txt" links to, which must stay one
  long long maxBytesRead = -1;         // the run reads at most this (Linux); -1: unchecked
  std::size_t space = 64 * 1024;       // FileLimit, FullTmpfs: bytes a file or the folder may hold
};

#ifndef _WIN32
long HighWaterKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Bytes this process has read through read() and its kin, from /proc/self/io.
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// Appends lines to the point file until it has added `limit` bytes or is
// killed: a host or another program that keeps writing while the run reads.
// Returns once it has begun.
constexpr long long kWriterLimit = 1ll << 30;
pid_t StartPointFileWriter(const fs::path& file) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    std::string block;
    while (block.size() < (1 << 20)) block += "hp3 a line appended while the file is read, 1 2 3\r\n";
    bool told = false;
    for (long long added = 0; fd >= 0 && added < kWriterLimit; added += static_cast<long long>(block.size())) {
      if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
      if (!told) told = write(ready[1], "1", 1) == 1;
    }
    _exit(0);
  }
  close(ready[1]);
  char c = 0;
  const bool began = pid > 0 && read(ready[0], &c, 1) == 1;
  close(ready[0]);
  if (!began && pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

void Put(std::string& out, std::string_view s) {
  const std::size_t n = s.size();
  out.append(reinterpret_cast<const char*>(&n), sizeof n);
  out.append(s);
}
std::string Take(std::string_view& in) {
  std::size_t n = 0;
  if (in.size() < sizeof n) return {};
  std::memcpy(&n, in.data(), sizeof n);
  in.remove_prefix(sizeof n);
  std::string s(in.substr(0, n));
  in.remove_prefix(std::min(n, in.size()));
  return s;
}

std::string Serialize(const Report& r) {
  std::string out;
  for (const std::string& s : {r.skip, std::to_string(r.action), r.message, std::to_string(r.error),
                               std::to_string(r.exitStatus), std::to_string(r.hwmGrowthKiB),
                               std::to_string(r.bytesRead), std::to_string(r.writerStillWriting)})
    Put(out, s);
  Put(out, std::to_string(r.entries.size()));
  for (const auto& [name, what] : r.entries) {
    Put(out, name);
    Put(out, what);
  }
  for (const auto& [name, what] : r.afterKill) {
    Put(out, name);
    Put(out, what);
  }
  return out;
}
Report Deserialize(std::string_view in) {
  Report r;
  r.skip = Take(in);
  r.action = std::stoi(Take(in));
  r.message = Take(in);
  r.error = static_cast<std::uint32_t>(std::stoul(Take(in)));
  r.exitStatus = std::stoi(Take(in));
  r.hwmGrowthKiB = std::stol(Take(in));
  r.bytesRead = std::stoll(Take(in));
  r.writerStillWriting = Take(in) == "1";
  for (std::size_t n = std::stoul(Take(in)); n > 0; --n) {
    std::string name = Take(in);
    r.entries[name] = Take(in);
  }
  while (!in.empty()) {
    std::string name = Take(in);
    r.afterKill[name] = Take(in);
  }
  return r;
}

// The fault set up, the run and the survey, all in the child; the report comes
// back through a pipe. The parent only waits and reads.
Report Failed(std::string why) {
  Report r;
  r.skip = "FAILED: " + why;
  return r;
}

Report RunInChild(const FaultCase& c, const fs::path& dir) {
  int fds[2];
  if (pipe(fds) != 0) return Failed("pipe");
  const pid_t pid = fork();
  if (pid < 0) return Failed("fork");
  if (pid == 0) {
    close(fds[0]);
    Report r;
    const auto run = [&] {
      if (c.fault == Fault::FullTmpfs) {
        if (geteuid() != 0) return r.skip = "mounting a tmpfs needs root", void();
        if (unshare(CLONE_NEWNS) != 0) return r.skip = "no private mount namespace", void();
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", dir.c_str(), "tmpfs", 0,
                  ("size=" + std::to_string(c.space) + ",mode=0755").c_str()) != 0)
          return r.skip = std::string("mount failed: ") + std::strerror(errno), void();
      }
      // The other user must reach the folder whatever the umask made it; a
      // row's own fault (a read-only folder) comes after.
      if (c.fault == Fault::AsNobody) chmod(dir.c_str(), 0755);
      c.arrange(dir);
      // A failed expectation in this child would go unseen: the row fails.
      if (::testing::Test::HasFailure()) return r.skip = "FAILED: the folder could not be arranged", void();
      if (c.fault == Fault::AsNobody && geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
          return r.skip = "cannot drop to nobody", void();
        if (access(dir.c_str(), X_OK) != 0)
          return r.skip = "nobody cannot reach the test folder", void();
      }
      if (c.fault == Fault::FileLimit) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{c.space, c.space};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return r.skip = "setrlimit failed", void();
      }
      if (c.fault == Fault::NamedTemporary) os::SetProcessBoundTemporaries(false);
      if (c.fault == Fault::Memory) {
        // Reset the peak to the current size, so only the run counts.
        std::ofstream("/proc/self/clear_refs") << "5";
      }
      pid_t writer = -1;
      if (c.fault == Fault::GrowingPointFile) {
        writer = StartPointFileWriter(dir / kPointFileName);
        if (writer < 0) return r.skip = "FAILED: the point file's writer did not start", void();
      }
      const long before = HighWaterKiB();
      const long long readBefore = BytesRead();
      const RunOutcome outcome = RunExecute(c.input, dir);
      const long long readAfter = BytesRead();
      const long after = HighWaterKiB();
      bool writerStillWriting = false;
      if (writer > 0) {
        writerStillWriting = waitpid(writer, nullptr, WNOHANG) == 0;
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
      }
      r = Survey(dir, outcome);
      if (c.fault == Fault::Memory && before >= 0 && after >= 0) r.hwmGrowthKiB = after - before;
      if (readBefore >= 0 && readAfter >= 0) r.bytesRead = readAfter - readBefore;
      r.writerStillWriting = writerStillWriting;
    };
    run();
    const std::string bytes = Serialize(r);
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) _exit(1);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string bytes;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
  bool hung = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
      hung = true;
      break;
    }
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (hung) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (hung) return Failed("no answer within the watchdog's time: the run hangs");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Failed("the child died");
  return Deserialize(bytes);
}

// Bytes the process has passed to write(), from /proc/PID/io.
long long BytesWritten(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value)
    if (key == "wchar:") return value;
  return -1;
}

// The first run of a long wave, killed with SIGKILL once it has written a
// megabyte; then the folder as it left it, and a second run on the short points.
Report KillThenRunAgain(const FaultCase& c, const fs::path& dir) {
  c.arrange(dir);
  const pid_t pid = fork();
  if (pid < 0) return Failed("fork");
  if (pid == 0) {
    if (c.fault == Fault::KillMidWaveNamed) os::SetProcessBoundTemporaries(false);
    static_cast<void>(RunExecute(c.input, dir));  // killed long before it answers
    _exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
  bool ended = false;
  while (BytesWritten(pid) < (1 << 20) && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (ended) return Failed("the long wave ended before it could be killed");
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  const std::map<std::string, std::string> afterKill = Survey(dir, RunOutcome{}).entries;

  WriteFile(dir / kPointFileName, c.referencePoints);
  const FaultCase second{c.name, Fault::None, [](const fs::path&) {}, c.message, c.reason,
                         c.referencePoints, c.input};
  Report r = RunInChild(second, dir);
  r.afterKill = afterKill;
  return r;
}
#endif

Report RunCase(const FaultCase& c, const fs::path& dir) {
#ifndef _WIN32
  if (c.fault == Fault::KillMidWave || c.fault == Fault::KillMidWaveNamed)
    return KillThenRunAgain(c, dir);
  return RunInChild(c, dir);
#else
  // No fork: the run in a thread under the watchdog. A run that hangs cannot be
  // stopped, so the process ends with the row's failure.
  std::packaged_task<Report()> task([&c, &dir] {
    c.arrange(dir);
    if (c.fault == Fault::NamedTemporary) os::SetProcessBoundTemporaries(false);
    const RunOutcome outcome = RunExecute(c.input, dir);
    os::SetProcessBoundTemporaries(true);
    return Survey(dir, outcome);
  });
  std::future<Report> answer = task.get_future();
  std::thread(std::move(task)).detach();
  if (answer.wait_for(kWatchdog) != std::future_status::ready) {
    std::fprintf(stderr, "%s: no answer within the watchdog's time: the run hangs\n", c.name);
    std::fflush(stderr);
    std::_Exit(1);
  }
  return answer.get();
#endif
}

// The standard folder: a previous "temp.txt" and the given point file.
std::function<void(const fs::path&)> Folder(std::string points,
                                            std::function<void(const fs::path&)> then = {}) {
  return [points = std::move(points), then](const fs::path& dir) {
    WriteFile(dir / kOutputFileName, kPrevious);
    WriteFile(dir / kPointFileName, points);
    if (then) then(dir);
  };
}

// A point file of exactly `size` bytes: a superseded base point first, lines
// the reader must pass over, and the real points last.
std::function<void(const fs::path&)> PointFileOfSize(std::uint64_t size) {
  return [size](const fs::path& dir) {
    WriteFile(dir / kOutputFileName, kPrevious);
    const std::string head = "hp1 a b 5000 5000\r\n";
    const std::string line = "hp3 an unrelated line of the host, 12 34 56 78\r\n";
    const std::uint64_t body = size - head.size() - kPoints.size();
    std::string block;
    while (block.size() < (1 << 20)) block += line;
    std::ofstream out(dir / kPointFileName, std::ios::binary | std::ios::trunc);
    out << head;
    std::uint64_t left = body;
    while (left >= block.size() + line.size()) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      left -= block.size();
    }
    // The rest as one line of its own, at least a CR LF.
    out << std::string(static_cast<std::size_t>(left - 2), 'x') << "\r\n" << kPoints;
  };
}

std::string Cp932Junk() {
  // Lead bytes without their trail byte, bytes no code page 932 text holds,
  // and a lead byte right before the line end.
  return std::string("\x81\r\n\xff\xfe\x80\xa0\r\n") + "hp1 \x82 \x81\x81\x81 0 0 \xfd\r\n" +
         "\x82hp2 9 9 9 9\r\n" + "hp2 \xef\xbb\xbf a\x81 300 0\x81\r\n";
}

const FaultCase kCases[] = {
    {"PointFileMissing", Fault::None,
     [](const fs::path& dir) { WriteFile(dir / kOutputFileName, kPrevious); },
     TextOf(Message::PointFileUnreadable), kNoSuchFile},
    {"PointFileIsFolder", Fault::None,
     [](const fs::path& dir) {
       WriteFile(dir / kOutputFileName, kPrevious);
       fs::create_directory(dir / kPointFileName);
     },
     TextOf(Message::PointFileUnreadable), kIsFolder},
    {.name = "TempTxtIsFolder",
     .fault = Fault::None,
     .arrange =
         [](const fs::path& dir) {
           WriteFile(dir / kPointFileName, kPoints);
           fs::create_directory(dir / kOutputFileName);
           WriteFile(dir / kOutputFileName / "inside", "x");  // not even an empty folder to replace
         },
     .message = TextOf(Message::OutputUnwritable),
     .reason = kIsFolder,
     .previous = Previous::Folder},
    {"PointFileWithNulBytes", Fault::None,
     Folder("\0\0\r\nhp1 a\0 b 0\0junk 0\r\n\0hp2 a b 300 0\r\nhp2 a b 300\0 0 \0\r\n"s),
     {}},
    {"PointFileWithInvalidCp932", Fault::None, Folder(Cp932Junk()), {}},
    {"CoordinatePlusOverflow", Fault::None, Folder("hp1 a b 1e999 0\r\nhp2 a b 300 0\r\n"),
     TextOf(Message::CannotDraw)},
    {"CoordinateMinusOverflow", Fault::None, Folder("hp1 a b 0 0\r\nhp2 a b 300 -1e999\r\n"),
     TextOf(Message::CannotDraw)},
    {"BothPointsOverflow", Fault::None, Folder("hp1 a b 1e999 1e999\r\nhp2 a b 1e999 1e999\r\n"),
     TextOf(Message::CannotDraw)},
    // Finite points whose difference (or its square, the distance's) overflows.
    {"PointsDifferenceOverflows", Fault::None, Folder("hp1 a b 1e308 0\r\nhp2 a b -1e308 0\r\n"),
     TextOf(Message::PointsTooFar)},
    {"PointsDistanceOverflows", Fault::None, Folder("hp1 a b 0 -1e200\r\nhp2 a b 0 1e200\r\n"),
     TextOf(Message::PointsTooFar)},
    {"TemporaryOfEndedRunRemoved", Fault::None,
     Folder(std::string(kPoints),
            [](const fs::path& dir) {
              WriteFile(dir / kEndedRunTemporary, "part of a wave");
              // None of the program's temporary names: someone else's.
              WriteFile(dir / "temp.txt.quevra-x.tmp", "kept");
              WriteFile(dir / "temp.txt.bak", "kept");
            }),
     {}, 0, kPoints, {"100", "20", "30", 0}, {"temp.txt.quevra-x.tmp", "temp.txt.bak"}},
    // Where the file system has no unnamed files (Linux without O_TMPFILE
    // there) the named temporary file is renamed as it is.
    {"NamedTemporaryWave", Fault::NamedTemporary, Folder(std::string(kPoints)), {}},
    {.name = "NamedTemporaryTempTxtIsFolder",
     .fault = Fault::NamedTemporary,
     .arrange =
         [](const fs::path& dir) {
           WriteFile(dir / kPointFileName, kPoints);
           fs::create_directory(dir / kOutputFileName);
           WriteFile(dir / kOutputFileName / "inside", "x");
         },
     .message = TextOf(Message::OutputUnwritable),
     .reason = kIsFolder,
     .previous = Previous::Folder},
#ifdef _WIN32
    {"TempTxtReadOnly", Fault::None,
     Folder(std::string(kPoints),
            [](const fs::path& dir) {
              SetFileAttributesW((dir / kOutputFileName).c_str(), FILE_ATTRIBUTE_READONLY);
            }),
     TextOf(Message::OutputUnwritable), ERROR_ACCESS_DENIED},
#endif
#ifndef _WIN32
    // Point files that are no regular file: answered at once, never read.
    {"PointFileIsFifo", Fault::None,
     [](const fs::path& dir) {
       WriteFile(dir / kOutputFileName, kPrevious);
       mkfifo((dir / kPointFileName).c_str(), 0644);
     },
     TextOf(Message::PointFileUnreadable), ENOTSUP},
    {"PointFileLinksToDevZero", Fault::None,
     [](const fs::path& dir) {
       WriteFile(dir / kOutputFileName, kPrevious);
       fs::create_symlink("/dev/zero", dir / kPointFileName);
     },
     TextOf(Message::PointFileUnreadable), ENOTSUP},
    {"PointFileLinksToDevNull", Fault::None,
     [](const fs::path& dir) {
       WriteFile(dir / kOutputFileName, kPrevious);
       fs::create_symlink("/dev/null", dir / kPointFileName);
     },
     TextOf(Message::PointFileUnreadable), ENOTSUP},
    {"PointFileIsSocket", Fault::None,
     [](const fs::path& dir) {
       WriteFile(dir / kOutputFileName, kPrevious);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       const std::string path = (dir / kPointFileName).string();
       ASSERT_LT(path.size(), sizeof address.sun_path);
       std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
       const int s = socket(AF_UNIX, SOCK_STREAM, 0);
       ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
       close(s);
     },
     TextOf(Message::PointFileUnreadable), ENXIO},  // open() refuses a socket
    // The folder is writable, "temp.txt" is not: the user protected it.
    {"TempTxtWriteProtected", Fault::AsNobody,
     Folder(std::string(kPoints),
            [](const fs::path& dir) {
              chmod(dir.c_str(), 0777);
              chmod((dir / kOutputFileName).c_str(), 0444);
            }),
     TextOf(Message::OutputUnwritable), EACCES},
    {"KilledMidWave", Fault::KillMidWave, Folder(std::string(kLongWavePoints)), {}, 0, kPoints,
     kRadius10},
    {"KilledMidWaveNamedTemporary", Fault::KillMidWaveNamed, Folder(std::string(kLongWavePoints)),
     {}, 0, kPoints, kRadius10},
    {"FolderReadOnly", Fault::AsNobody,
     Folder(std::string(kPoints), [](const fs::path& dir) { chmod(dir.c_str(), 0555); }),
     TextOf(Message::OutputUnwritable), EACCES},
    {"PointFileUnreadable", Fault::AsNobody,
     Folder(std::string(kPoints),
            [](const fs::path& dir) { chmod((dir / kPointFileName).c_str(), 0); }),
     TextOf(Message::PointFileUnreadable), EACCES},
    {"DiskFullMidWave", Fault::FullTmpfs, Folder(std::string(kFarPoints)),
     TextOf(Message::OutputUnwritable), ENOSPC},
    {"FileSizeLimitMidWave", Fault::FileLimit, Folder(std::string(kFarPoints)),
     TextOf(Message::OutputUnwritable), EFBIG},
    {.name = "DiskFullInTheWritingThread",
     .fault = Fault::FullTmpfs,
     .arrange = Folder(std::string(kFartherPoints)),
     .message = TextOf(Message::OutputUnwritable),
     .reason = ENOSPC,
     .space = kWriteBehindSpace},
    {.name = "FileSizeLimitInTheWritingThread",
     .fault = Fault::FileLimit,
     .arrange = Folder(std::string(kFartherPoints)),
     .message = TextOf(Message::OutputUnwritable),
     .reason = EFBIG,
     .space = kWriteBehindSpace},
    // The rename replaces the link, not the device: the run writes a regular
    // file and /dev/full is never opened.
    {.name = "TempTxtLinksToDevFull",
     .fault = Fault::None,
     .arrange =
         [](const fs::path& dir) {
           WriteFile(dir / kPointFileName, kPoints);
           fs::create_symlink("/dev/full", dir / kOutputFileName);
         },
     .message = {},
     .device = "/dev/full"},
    {"LargestPointFile", Fault::Memory, PointFileOfSize(kPointFileMaxSize), {}},
    // A writer keeps appending: the run reads what the file held when it was
    // opened, and answers while the writer still writes.
    {.name = "PointFileGrowingWhileRead",
     .fault = Fault::GrowingPointFile,
     .arrange = PointFileOfSize(kPointFileMaxSize / 2),
     .message = {},
     .maxBytesRead = static_cast<long long>(kPointFileMaxSize)},
#else
    {"LargestPointFile", Fault::None, PointFileOfSize(kPointFileMaxSize), {}},
#endif
    // Larger than any point file: refused unread.
    {.name = "PointFileOneByteTooLarge",
     .fault = Fault::None,
     .arrange = PointFileOfSize(kPointFileMaxSize + 1),
     .message = TextOf(Message::PointFileUnreadable),
     .reason = kTooLarge,
     .maxBytesRead = 1 << 16},
    {.name = "PointFileSparse20GB",
     .fault = Fault::None,
     .arrange =
         [](const fs::path& dir) {
           WriteFile(dir / kOutputFileName, kPrevious);
           WriteFile(dir / kPointFileName, kPoints);
           fs::resize_file(dir / kPointFileName, 20ull << 30);  // a hole, no disk
         },
     .message = TextOf(Message::PointFileUnreadable),
     .reason = kTooLarge,
     .maxBytesRead = 1 << 16},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultTable : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTable, GivesItsAnswerAndNoPartialOutput) {
  const FaultCase& c = GetParam();
  test::TempDir folder;
  const Report r = RunCase(c, folder.path());
#ifndef _WIN32
  // So that the folder can be removed: its own mode, and the point file's
  // where a row took it away, never through a link (to /dev/null, say).
  chmod(folder.path().c_str(), 0755);
  struct stat point {};
  if (lstat((folder.path() / kPointFileName).c_str(), &point) == 0 && S_ISREG(point.st_mode))
    chmod((folder.path() / kPointFileName).c_str(), 0644);
#else
  SetFileAttributesW((folder.path() / kOutputFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
  if (r.skip.rfind("FAILED", 0) == 0) FAIL() << r.skip;
  if (!r.skip.empty()) GTEST_SKIP() << r.skip;

  const auto expected = [&c](const std::string& name) {
    return name == kOutputFileName || name == kPointFileName ||
           std::find(c.kept.begin(), c.kept.end(), name) != c.kept.end();
  };
  for (const auto& [name, what] : r.entries) EXPECT_TRUE(expected(name)) << "stray entry " << name;
  for (const std::string& name : c.kept) EXPECT_TRUE(r.entries.count(name)) << name << " was removed";
#ifndef _WIN32
  if (c.fault == Fault::KillMidWave) {
    // The unnamed temporary file went with the process.
    for (const auto& [name, what] : r.afterKill)
      EXPECT_TRUE(expected(name)) << "the killed run left " << name;
  }
  if (c.fault == Fault::KillMidWaveNamed) {
    // The named one stayed, and the second run removed it.
    int temporaries = 0;
    for (const auto& [name, what] : r.afterKill)
      if (name.rfind("temp.txt.", 0) == 0 && name.ends_with(".tmp")) ++temporaries;
    EXPECT_EQ(temporaries, 1) << "the killed run should have left its named temporary file";
  }
#endif

#ifndef _WIN32
  if (c.maxBytesRead >= 0) {
    ASSERT_GE(r.bytesRead, 0) << "no /proc/self/io";
    EXPECT_LE(r.bytesRead, c.maxBytesRead) << "the run read through the file";
  }
  if (c.fault == Fault::GrowingPointFile) {
    EXPECT_TRUE(r.writerStillWriting) << "the run answered only once the writer had stopped";
  }
#endif

  const auto temp = r.entries.find(std::string(kOutputFileName));
  if (!c.message.empty()) {
    EXPECT_EQ(r.action, static_cast<int>(RunOutcome::Action::ShowMessage));
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.error, c.reason) << "the system's reason";
    // What was there before is there still, byte for byte.
    ASSERT_NE(temp, r.entries.end()) << "temp.txt is gone";
    const std::string before = c.previous == Previous::Folder ? "dir" : "file:" + std::string(kPrevious);
    EXPECT_TRUE(temp->second == before)
        << "temp.txt changed: now " << temp->second.size() << " bytes, " << temp->second.substr(0, 80);
    return;
  }

  // The wave: the same bytes that the same input writes with a clean file in a
  // clean folder, and a wave the host can read.
  EXPECT_EQ(r.action, static_cast<int>(RunOutcome::Action::EndProcess));
  EXPECT_EQ(r.exitStatus, kExitWritten);
  test::TempDir clean;
  clean.Write(kPointFileName, c.referencePoints);
  const RunOutcome reference = RunExecute(c.input, clean.path());
  ASSERT_EQ(reference.action, RunOutcome::Action::EndProcess);
  const std::string wave = clean.Read(kOutputFileName);
  EXPECT_EQ(test::CheckWaveText(wave, TextValue(c.input.radiusText)), "");
  ASSERT_NE(temp, r.entries.end());
  EXPECT_TRUE(temp->second == "file:" + wave)
      << "temp.txt is not the complete wave: " << temp->second.size() << " bytes, "
      << temp->second.substr(0, 80);

#ifndef _WIN32
  if (c.device != nullptr) {
    struct stat s {};
    ASSERT_EQ(stat(c.device, &s), 0);
    EXPECT_TRUE(S_ISCHR(s.st_mode)) << c.device << " was replaced";
  }
  if (c.fault == Fault::Memory) {
    // The file is 64 MiB; the reader keeps one 64 KiB chunk. Allocator and
    // sanitizer slack stay far below a tenth of the file.
    ASSERT_GE(r.hwmGrowthKiB, 0) << "no VmHWM";
    EXPECT_LT(r.hwmGrowthKiB, 10 * 1024) << "the reader's memory grows with the file";
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, ::testing::ValuesIn(kCases), test::CaseName());

}  // namespace
}  // namespace quevra
