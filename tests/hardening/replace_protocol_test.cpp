// The protocol that replaces "temp.txt": the temporary file created, written,
// given the old file's mode, named, closed and renamed over it. A failure at
// any step keeps the old file byte for byte and leaves nothing beside it; the
// permission bits of the replaced file stay, so that two users can take turns
// in one shared folder; a file protected while the wave is written is kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "exchange/output_file.h"
#include "exchange/point_file.h"
#include "os/os_file.h"
#include "run/messages.h"
#include "run/run_execute.h"
#include "support/collect.h"
#include "support/temp_dir.h"

namespace quevra {
namespace {

namespace fs = std::filesystem;
using os::ReplaceStep;

const std::string kPoints = "hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n";
const std::string kOld = "ci 1 2 3 4 5\r\n";
constexpr RunInput kDefaults = {"100", "20", "30", 0};
// What the hook makes a step fail with: EIO, or ERROR_ACCESS_DENIED.
constexpr os::FileError kInjected{5};

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The hook's state: the step to fail, and the steps it saw.
std::optional<ReplaceStep> failAt;
std::vector<ReplaceStep> seen;
fs::path protectWhileWriting;  // "temp.txt" the Write step protects, if set

os::FileError Hook(ReplaceStep step) {
  seen.push_back(step);
  if (step == ReplaceStep::Write && !protectWhileWriting.empty()) {
#ifdef _WIN32
    SetFileAttributesW(protectWhileWriting.c_str(), FILE_ATTRIBUTE_READONLY);
#else
    chmod(protectWhileWriting.c_str(), 0444);
#endif
  }
  return step == failAt ? kInjected : os::FileError{};
}

// The hook and the kind of temporary file for one test, both reset after it.
class Hooked {
public:
  Hooked(bool bound, std::optional<ReplaceStep> step) {
    failAt = step;
    seen.clear();
    os::SetProcessBoundTemporaries(bound);
    os::SetReplaceStepHook(&Hook);
  }
  ~Hooked() {
    os::SetReplaceStepHook(nullptr);
    os::SetProcessBoundTemporaries(true);
    failAt.reset();
    protectWhileWriting.clear();
  }
  Hooked(const Hooked&) = delete;
  Hooked& operator=(const Hooked&) = delete;
};

struct StepCase {
  const char* name;
  bool bound;  // the unnamed (Windows: marked for deletion) file, or a named one
  ReplaceStep step;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class ReplaceProtocol : public ::testing::TestWithParam<StepCase> {};

TEST_P(ReplaceProtocol, FailureAtTheStepKeepsTheOldFileAndLeavesNothing) {
  const StepCase& c = GetParam();
  test::TempDir dir;
  dir.Write(kPointFileName, kPoints);
  dir.Write(kOutputFileName, kOld);
  const Hooked hooked(c.bound, c.step);
  const RunOutcome out = RunExecute(kDefaults, dir.path());
  ASSERT_EQ(std::count(seen.begin(), seen.end(), c.step), 1) << "the run never reached the step";
  EXPECT_EQ(seen.back(), c.step) << "a step after the failed one was taken";
  ASSERT_EQ(out.action, RunOutcome::Action::ShowMessage);
  EXPECT_EQ(out.message, Message::OutputUnwritable);
  EXPECT_EQ(out.error, kInjected);
  EXPECT_EQ(dir.Read(kOutputFileName), kOld);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"jwc_temp.txt", "temp.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReplaceProtocol,
    ::testing::Values(StepCase{"BoundCreate", true, ReplaceStep::Create},
                      StepCase{"BoundWrite", true, ReplaceStep::Write},
                      StepCase{"BoundMode", true, ReplaceStep::Mode},
                      StepCase{"BoundName", true, ReplaceStep::Name},
                      StepCase{"BoundClose", true, ReplaceStep::Close},
                      StepCase{"BoundRename", true, ReplaceStep::Rename},
                      StepCase{"NamedCreate", false, ReplaceStep::Create},
                      StepCase{"NamedWrite", false, ReplaceStep::Write},
                      StepCase{"NamedMode", false, ReplaceStep::Mode},
                      StepCase{"NamedClose", false, ReplaceStep::Close},
                      StepCase{"NamedRename", false, ReplaceStep::Rename}),
    test::CaseName());

TEST(ReplaceProtocolOrder, StepsComeInTheirOrderAndANamedFileIsNotNamedAgain) {
  for (const bool bound : {true, false}) {
    test::TempDir dir;
    dir.Write(kPointFileName, kPoints);
    const Hooked hooked(bound, std::nullopt);
    ASSERT_EQ(RunExecute(kDefaults, dir.path()).action, RunOutcome::Action::EndProcess);
    std::vector<ReplaceStep> expected = {ReplaceStep::Create, ReplaceStep::Write, ReplaceStep::Mode,
                                         ReplaceStep::Name, ReplaceStep::Close, ReplaceStep::Rename};
    if (!bound) expected.erase(expected.begin() + 3);
    EXPECT_EQ(seen, expected) << (bound ? "bound" : "named");
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"jwc_temp.txt", "temp.txt"}));
  }
}

#ifndef _WIN32
// A run in a child process as another user (root only) with the umask given;
// what it answered comes back through a pipe.
struct ChildRun {
  std::string skip;
  int action = -1;
  int exitStatus = -1;
  std::uint32_t error = 0;
};

// `group`: a supplementary group of the user's in the child, as a member of it.
ChildRun RunAs(const char* user, mode_t mask, const std::function<RunOutcome()>& run,
               std::optional<gid_t> group = std::nullopt) {
  ChildRun result;
  const passwd* account = user != nullptr ? getpwnam(user) : nullptr;
  if (user != nullptr && account == nullptr) return {std::string("no user ") + user};
  const uid_t uid = account != nullptr ? account->pw_uid : geteuid();
  const gid_t gid = account != nullptr ? account->pw_gid : getegid();
  int fds[2];
  if (pipe(fds) != 0) return {"pipe failed"};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int answer[4] = {1, -1, -1, 0};  // [0]: could not become the user
    const int groups = group ? 1 : 0;
    const gid_t* list = group ? &*group : nullptr;
    if (user == nullptr || (setgroups(groups, list) == 0 && setgid(gid) == 0 && setuid(uid) == 0)) {
      umask(mask);
      const RunOutcome out = run();
      answer[0] = 0;
      answer[1] = static_cast<int>(out.action);
      answer[2] = out.exitStatus;
      answer[3] = static_cast<int>(out.error.code);
    }
    const bool sent = write(fds[1], answer, sizeof answer) == static_cast<ssize_t>(sizeof answer);
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  int answer[4] = {};
  const bool got = read(fds[0], answer, sizeof answer) == static_cast<ssize_t>(sizeof answer);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  if (!got) return {"the child died"};
  if (answer[0] != 0) return {std::string("cannot become ") + user};
  result.action = answer[1];
  result.exitStatus = answer[2];
  result.error = static_cast<std::uint32_t>(answer[3]);
  return result;
}

mode_t ModeOf(const fs::path& p) {
  struct stat s {};
  EXPECT_EQ(stat(p.c_str(), &s), 0) << p;
  return s.st_mode & 07777;
}
uid_t OwnerOf(const fs::path& p) {
  struct stat s {};
  EXPECT_EQ(stat(p.c_str(), &s), 0) << p;
  return s.st_uid;
}

struct ModeCase {
  const char* name;
  int oldMode;  // -1: no temp.txt before
  mode_t umask;
  mode_t expected;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ReplacedMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ReplacedMode, IsTheOldFilesOrTheDefault) {
  const ModeCase& c = GetParam();
  for (const bool bound : {true, false}) {
    test::TempDir dir;
    dir.Write(kPointFileName, kPoints);
    if (c.oldMode >= 0) {
      dir.Write(kOutputFileName, kOld);
      chmod((dir.path() / kOutputFileName).c_str(), static_cast<mode_t>(c.oldMode));
    }
    const ChildRun run = RunAs(nullptr, c.umask, [&] {
      os::SetProcessBoundTemporaries(bound);
      return RunExecute(kDefaults, dir.path());
    });
    ASSERT_EQ(run.skip, "");
    ASSERT_EQ(run.action, static_cast<int>(RunOutcome::Action::EndProcess)) << run.error;
    EXPECT_NE(dir.Read(kOutputFileName), kOld);
    EXPECT_EQ(ModeOf(dir.path() / kOutputFileName), c.expected) << (bound ? "bound" : "named");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ReplacedMode,
    ::testing::Values(ModeCase{"OwnerOnly", 0600, 022, 0600},
                      ModeCase{"GroupReads", 0640, 022, 0640},
                      ModeCase{"EveryoneWrites", 0666, 022, 0666},
                      ModeCase{"OthersReadOnly", 0604, 077, 0604},
                      ModeCase{"SetIdBitsNotCarried", 02755, 022, 0755},
                      ModeCase{"NewFileUmask022", -1, 022, 0644},
                      ModeCase{"NewFileUmask077", -1, 077, 0600}),
    test::CaseName());

// Two users take turns in a folder all may write, on a "temp.txt" all may
// write: each run replaces the other's file, and the mode stays for the next.
TEST(SharedFolder, TwoUsersAlternateAndTheModeStays) {
  if (geteuid() != 0) GTEST_SKIP() << "taking turns as nobody and daemon needs root";
  test::TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  dir.Write(kPointFileName, kPoints);
  dir.Write(kOutputFileName, kOld);
  const fs::path temp = dir.path() / kOutputFileName;
  ASSERT_EQ(chmod(temp.c_str(), 0666), 0);
  ASSERT_EQ(chmod((dir.path() / kPointFileName).c_str(), 0644), 0);  // whatever the umask made it
  const passwd* nobody = getpwnam("nobody");  // a static buffer: copied at once
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  const uid_t nobodyUid = nobody->pw_uid;
  const gid_t nobodyGid = nobody->pw_gid;
  const passwd* daemon = getpwnam("daemon");
  if (daemon == nullptr) GTEST_SKIP() << "no user daemon";
  const uid_t daemonUid = daemon->pw_uid;
  ASSERT_EQ(chown(temp.c_str(), nobodyUid, nobodyGid), 0);
  for (int turn = 0; turn < 4; ++turn) {
    const bool asDaemon = turn % 2 == 0;
    const ChildRun run = RunAs(asDaemon ? "daemon" : "nobody", 022,
                               [&] { return RunExecute(kDefaults, dir.path()); });
    if (!run.skip.empty()) GTEST_SKIP() << run.skip;
    ASSERT_EQ(run.action, static_cast<int>(RunOutcome::Action::EndProcess))
        << "turn " << turn << ": " << std::strerror(static_cast<int>(run.error));
    EXPECT_EQ(run.exitStatus, kExitWritten);
    EXPECT_EQ(OwnerOf(temp), asDaemon ? daemonUid : nobodyUid) << "turn " << turn;
    EXPECT_EQ(ModeOf(temp), 0666u) << "turn " << turn;
    EXPECT_NE(dir.Read(kOutputFileName), kOld);
  }
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"jwc_temp.txt", "temp.txt"}));
}

gid_t GroupOf(const fs::path& p) {
  struct stat s {};
  EXPECT_EQ(stat(p.c_str(), &s), 0) << p;
  return s.st_gid;
}

// Two members of a group take turns in a group-shared "temp.txt" (0664) in a
// folder without setgid, where a new file gets its writer's own group: the
// replacement keeps the old file's group, so the next member may replace it.
// In a sticky folder the system refuses to replace another user's file
// whatever its mode (EPERM; the README says why).
TEST(SharedFolder, TwoMembersOfAGroupAlternateAndTheGroupStays) {
  if (geteuid() != 0) GTEST_SKIP() << "taking turns as nobody and daemon needs root";
  const group* users = getgrnam("users");
  if (users == nullptr) GTEST_SKIP() << "no group users";
  const gid_t usersGid = users->gr_gid;
  for (const bool bound : {true, false}) {
    test::TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // no setgid: new files take their writer's group
    dir.Write(kPointFileName, kPoints);
    dir.Write(kOutputFileName, kOld);
    const fs::path temp = dir.path() / kOutputFileName;
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    ASSERT_EQ(chown(temp.c_str(), nobody->pw_uid, usersGid), 0);
    ASSERT_EQ(chmod(temp.c_str(), 0664), 0);
    ASSERT_EQ(chmod((dir.path() / kPointFileName).c_str(), 0644), 0);  // whatever the umask made it
    for (int turn = 0; turn < 4; ++turn) {
      const char* user = turn % 2 == 0 ? "daemon" : "nobody";
      const ChildRun run = RunAs(
          user, 022,
          [&] {
            os::SetProcessBoundTemporaries(bound);
            return RunExecute(kDefaults, dir.path());
          },
          usersGid);
      if (!run.skip.empty()) GTEST_SKIP() << run.skip;
      ASSERT_EQ(run.action, static_cast<int>(RunOutcome::Action::EndProcess))
          << "turn " << turn << " as " << user << ": " << std::strerror(static_cast<int>(run.error));
      EXPECT_EQ(GroupOf(temp), usersGid) << "turn " << turn;
      EXPECT_EQ(ModeOf(temp), 0664u) << "turn " << turn;
    }
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"jwc_temp.txt", "temp.txt"}));
  }
}
#endif

// "temp.txt" protected by its user while a wave is written: checked again
// before the rename, and kept.
TEST(ProtectedWhileWritten, IsKeptAndAnswered) {
  for (const bool bound : {true, false}) {
    test::TempDir dir;
    dir.Write(kPointFileName, kPoints);
    dir.Write(kOutputFileName, kOld);
    const fs::path temp = dir.path() / kOutputFileName;
#ifdef _WIN32
    const Hooked hooked(bound, std::nullopt);
    protectWhileWriting = temp;
    const RunOutcome out = RunExecute(kDefaults, dir.path());
    SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(out.action, RunOutcome::Action::ShowMessage);
    EXPECT_EQ(out.message, Message::OutputUnwritable);
    EXPECT_EQ(out.error.code, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
#else
    // Root may write any file: the run is nobody's, on nobody's file, in a
    // folder nobody may write.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir.path() / kPointFileName).c_str(), 0644), 0);  // whatever the umask made it
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
      ASSERT_EQ(chown(temp.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    const ChildRun out = RunAs(geteuid() == 0 ? "nobody" : nullptr, 022, [&] {
      const Hooked hooked(bound, std::nullopt);
      protectWhileWriting = temp;
      return RunExecute(kDefaults, dir.path());
    });
    chmod(dir.path().c_str(), 0755);
    if (!out.skip.empty()) GTEST_SKIP() << out.skip;
    ASSERT_EQ(out.action, static_cast<int>(RunOutcome::Action::ShowMessage));
    EXPECT_EQ(out.error, static_cast<std::uint32_t>(EACCES));
#endif
    EXPECT_EQ(dir.Read(kOutputFileName), kOld) << (bound ? "bound" : "named");
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"jwc_temp.txt", "temp.txt"}));
  }
}

// The first slot's name is taken by a live writer: the next slot's name is
// used, and the run writes.
TEST(TemporaryNames, ATakenSlotGivesTheNextOne) {
  for (const bool bound : {true, false}) {
    test::TempDir dir;
    dir.Write(kPointFileName, kPoints);
    dir.Write(kOutputFileName, kOld);
    os::SetProcessBoundTemporaries(false);
    os::ReplacingFile holder;  // "temp.txt.quevra-0.tmp", held while the run writes
    ASSERT_FALSE(holder.Open(dir.path().native(), "temp.txt").failed());
    ASSERT_FALSE(holder.Write("x", 1).failed());
    os::SetProcessBoundTemporaries(bound);
    const RunOutcome out = RunExecute(kDefaults, dir.path());
    os::SetProcessBoundTemporaries(true);
    EXPECT_EQ(out.action, RunOutcome::Action::EndProcess) << out.error.code << (bound ? " bound" : " named");
    EXPECT_NE(dir.Read(kOutputFileName), kOld);
    // The holder's file untouched: it commits what it wrote.
    EXPECT_FALSE(holder.Commit().failed());
    EXPECT_EQ(dir.Read(kOutputFileName), "x");
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"jwc_temp.txt", "temp.txt"}));
  }
}

#ifndef _WIN32
std::string SlotTemporary(int slot) { return "temp.txt.quevra-" + std::to_string(slot) + ".tmp"; }

// A link planted at the name the named temporary would take: never written
// through (O_EXCL), kept by the sweep (a link is no leftover), and the run
// takes the next name.
TEST(TemporaryNames, ALinkPlantedAtTheNameIsNeverWrittenThrough) {
  test::TempDir outside;
  test::TempDir dir;
  outside.Write("thesis.doc", "a user's file");
  dir.Write(kPointFileName, kPoints);
  dir.Write(kOutputFileName, kOld);
  ASSERT_EQ(symlink((outside.path() / "thesis.doc").c_str(), (dir.path() / SlotTemporary(0)).c_str()), 0);
  os::SetProcessBoundTemporaries(false);
  const RunOutcome out = RunExecute(kDefaults, dir.path());
  os::SetProcessBoundTemporaries(true);
  EXPECT_EQ(out.action, RunOutcome::Action::EndProcess) << std::strerror(static_cast<int>(out.error.code));
  EXPECT_EQ(outside.Read("thesis.doc"), "a user's file");
  EXPECT_NE(dir.Read(kOutputFileName), kOld);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"jwc_temp.txt", "temp.txt", SlotTemporary(0)}));
}

// "temp.txt" a link to a file of mode 0600: the mode is read through the link,
// as the user set it on the file, and the new regular file has it.
TEST(ReplacedModeThroughALink, IsTheLinkedFilesMode) {
  for (const bool bound : {true, false}) {
    test::TempDir dir;
    dir.Write(kPointFileName, kPoints);
    dir.Write("private.txt", kOld);
    ASSERT_EQ(chmod((dir.path() / "private.txt").c_str(), 0600), 0);
    ASSERT_EQ(symlink("private.txt", (dir.path() / kOutputFileName).c_str()), 0);
    const ChildRun run = RunAs(nullptr, 022, [&] {
      os::SetProcessBoundTemporaries(bound);
      return RunExecute(kDefaults, dir.path());
    });
    ASSERT_EQ(run.action, static_cast<int>(RunOutcome::Action::EndProcess)) << run.error;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / kOutputFileName)));
    EXPECT_EQ(ModeOf(dir.path() / kOutputFileName), 0600u) << (bound ? "bound" : "named");
    EXPECT_EQ(dir.Read("private.txt"), kOld);
  }
}
#endif

}  // namespace
}  // namespace quevra
