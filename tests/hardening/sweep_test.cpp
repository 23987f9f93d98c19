// The sweep that removes what killed runs left: only files named exactly as
// the program names its temporaries, only regular files of the folder itself
// (never a link, a folder or what a link points to), and only those that no
// writer holds, whatever their pid says.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "exchange/output_file.h"
#include "os/os_file.h"
#include "support/collect.h"
#include "support/temp_dir.h"

namespace quevra {
namespace {

namespace fs = std::filesystem;

void Sweep(const fs::path& dir) { RemoveEndedRunTemporaries(dir.native()); }

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

unsigned long OwnPid() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

struct NameCase {
  const char* name;
  std::string file;
  bool removed;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name << " " << c.file; }

class SweptName : public ::testing::TestWithParam<NameCase> {};

// A plain file that no writer holds: removed exactly when its name is one the
// program makes.
TEST_P(SweptName, IsRemovedOnlyWhenTheProgramMakesIt) {
  const NameCase& c = GetParam();
  test::TempDir dir;
  dir.Write(c.file, "left over");
  Sweep(dir.path());
  EXPECT_EQ(dir.Exists(c.file), !c.removed);
}

// The largest pid the system gives, and the next.
#ifdef _WIN32
constexpr const char* kLargestPid = "4294967295";
constexpr const char* kBeyondPid = "4294967296";
#else
constexpr const char* kLargestPid = "4194303";
constexpr const char* kBeyondPid = "4194304";
#endif

INSTANTIATE_TEST_SUITE_P(
    Names, SweptName,
    ::testing::Values(NameCase{"Leftover", "temp.txt.4000001-0.tmp", true},
                      NameCase{"LastAttempt", "temp.txt.4000001-99.tmp", true},
                      NameCase{"OwnPid", "temp.txt." + std::to_string(OwnPid()) + "-0.tmp", true},
                      NameCase{"LargestPid", std::string("temp.txt.") + kLargestPid + "-0.tmp", true},
                      NameCase{"NoAttempt", "temp.txt.4000002-.tmp", false},
                      NameCase{"NoPid", "temp.txt.-0.tmp", false},
                      NameCase{"TwoAttempts", "temp.txt.4000003-1-2.tmp", false},
                      NameCase{"NoDash", "temp.txt.40000030.tmp", false},
                      NameCase{"PidZero", "temp.txt.0-0.tmp", false},
                      NameCase{"PidLeadingZero", "temp.txt.04000-0.tmp", false},
                      NameCase{"AttemptLeadingZero", "temp.txt.4000-01.tmp", false},
                      NameCase{"AttemptNeverMade", "temp.txt.4000-100.tmp", false},
                      NameCase{"PidBeyondRange", std::string("temp.txt.") + kBeyondPid + "-0.tmp", false},
                      NameCase{"PidOfTwentyDigits", "temp.txt.18446744073709551616-0.tmp", false},
                      NameCase{"OtherEnding", "temp.txt.4000-0.tmpx", false},
                      NameCase{"SignedPid", "temp.txt.+4000-0.tmp", false},
                      NameCase{"OtherFile", "temp.txt.bak", false},
                      NameCase{"OtherTarget", "out.dxf.4000-0.tmp", false}),
    test::CaseName());

// A folder named like a leftover is no leftover: kept with what it holds.
TEST(SweptKind, AFolderIsKept) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "temp.txt.4000004-0.tmp");
  dir.Write("temp.txt.4000004-0.tmp/inside", "x");
  Sweep(dir.path());
  EXPECT_EQ(dir.Read("temp.txt.4000004-0.tmp/inside"), "x");
}

#ifndef _WIN32
struct LinkCase {
  const char* name;
  const char* target;  // relative to the swept folder
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class SweptLink : public ::testing::TestWithParam<LinkCase> {};

// A link named like a leftover is kept, and what it points to too: outside the
// folder (anyone may plant one in a shared folder), at another leftover, at
// temp.txt itself, at nothing. A sweep that follows it (stat for lstat, a
// removal by a followed name) loses the target. Under Wine, see
// tests/tools/sweep_links.py: a Unix link stands in for a reparse point there.
TEST_P(SweptLink, IsKeptAndSoIsItsTarget) {
  const LinkCase& c = GetParam();
  test::TempDir outside;
  test::TempDir dir;
  outside.Write("thesis.doc", "a user's file");
  dir.Write("temp.txt", "the old output");
  dir.Write("temp.txt.4000005-0.tmp", "a leftover");
  const std::string target =
      std::string(c.target) == "OUTSIDE" ? (outside.path() / "thesis.doc").string() : c.target;
  ASSERT_EQ(symlink(target.c_str(), (dir.path() / "temp.txt.4000006-0.tmp").c_str()), 0);
  Sweep(dir.path());
  struct stat link {};
  EXPECT_EQ(lstat((dir.path() / "temp.txt.4000006-0.tmp").c_str(), &link), 0) << "the link went";
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(outside.Read("thesis.doc"), "a user's file");
  EXPECT_EQ(dir.Read("temp.txt"), "the old output");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "temp.txt.4000005-0.tmp")))
      << "the plain leftover beside the link stays";
}

INSTANTIATE_TEST_SUITE_P(Links, SweptLink,
                         ::testing::Values(LinkCase{"ToAFileOutside", "OUTSIDE"},
                                           LinkCase{"ToTempTxt", "temp.txt"},
                                           LinkCase{"ToALeftover", "temp.txt.4000005-0.tmp"},
                                           LinkCase{"ToNothing", "gone"}),
                         test::CaseName());

// A FIFO named like a leftover is neither waited for nor removed.
TEST(SweptKind, AFifoIsKeptAndNotWaitedFor) {
  test::TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "temp.txt.4000007-0.tmp").c_str(), 0600), 0);
  Sweep(dir.path());
  EXPECT_TRUE(fs::is_fifo(dir.path() / "temp.txt.4000007-0.tmp"));
}
#endif

// The writer's hold, not its pid: a live writer's named temporary survives a
// sweep at any moment of the protocol, and the writer then commits. A sweep
// that trusted a pid (here its own, which it may not tell from a reused one)
// or let go between the close and the rename would take the file away.
os::ReplaceStep sweepAt = os::ReplaceStep::Create;
fs::path sweptFolder;

os::FileError SweepAtStep(os::ReplaceStep step) {
  if (step == sweepAt) Sweep(sweptFolder);
  return {};
}

class HeldTemporary : public ::testing::TestWithParam<os::ReplaceStep> {};

TEST_P(HeldTemporary, SurvivesASweepAndIsCommitted) {
  for (const bool bound : {false, true}) {
    test::TempDir dir;
    dir.Write("temp.txt", "old");
    sweepAt = GetParam();
    sweptFolder = dir.path();
    os::SetProcessBoundTemporaries(bound);
    os::SetReplaceStepHook(&SweepAtStep);
    os::ReplacingFile file;
    os::FileError error = file.Open(dir.path().native(), "temp.txt");
    if (!error.failed()) error = file.Write("new", 3);
    if (!error.failed()) error = file.Commit();
    os::SetReplaceStepHook(nullptr);
    os::SetProcessBoundTemporaries(true);
    EXPECT_FALSE(error.failed()) << error.code << (bound ? " bound" : " named");
    EXPECT_EQ(dir.Read("temp.txt"), "new");
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"temp.txt"});
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, HeldTemporary,
                         ::testing::Values(os::ReplaceStep::Write, os::ReplaceStep::Mode,
                                           os::ReplaceStep::Name, os::ReplaceStep::Close,
                                           os::ReplaceStep::Rename));

}  // namespace
}  // namespace quevra
