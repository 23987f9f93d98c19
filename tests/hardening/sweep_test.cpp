// The sweep that removes what killed runs left: only files named exactly as
// the program names its temporaries (looked up by name, never by listing), only regular files of the folder itself
// (never a link, a folder or what a link points to), and only those that no
// writer holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "os/os_file.h"
#include "run/run_execute.h"
#include "support/collect.h"
#include "support/temp_dir.h"

namespace quevra {
namespace {

namespace fs = std::filesystem;

void Sweep(const fs::path& dir) { RemoveEndedTemporaries(dir.native()); }

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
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

// Every slot is looked at, the last as the first; a name of any other form
// is none of the program's, whatever it resembles, and so is the form of
// earlier releases, "<name>.<pid>-<n>.tmp".
INSTANTIATE_TEST_SUITE_P(
    Names, SweptName,
    ::testing::Values(NameCase{"FirstSlot", "temp.txt.quevra-0.tmp", true},
                      NameCase{"MiddleSlot", "temp.txt.quevra-9.tmp", true},
                      NameCase{"LastSlot", "temp.txt.quevra-15.tmp", true},
                      NameCase{"SlotNeverMade", "temp.txt.quevra-16.tmp", false},
                      NameCase{"SlotLeadingZero", "temp.txt.quevra-01.tmp", false},
                      NameCase{"NoSlot", "temp.txt.quevra-.tmp", false},
                      NameCase{"SignedSlot", "temp.txt.quevra-+1.tmp", false},
                      NameCase{"OtherEnding", "temp.txt.quevra-0.tmpx", false},
                      NameCase{"OtherTag", "temp.txt.other-0.tmp", false},
                      NameCase{"EarlierForm", "temp.txt.4000001-0.tmp", false},
                      NameCase{"OtherFile", "temp.txt.bak", false},
                      NameCase{"OtherTarget", "out.dxf.quevra-0.tmp", false}),
    test::CaseName());

// A folder named like a leftover is no leftover: kept with what it holds.
TEST(SweptKind, AFolderIsKept) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "temp.txt.quevra-4.tmp");
  dir.Write("temp.txt.quevra-4.tmp/inside", "x");
  Sweep(dir.path());
  EXPECT_EQ(dir.Read("temp.txt.quevra-4.tmp/inside"), "x");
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
  dir.Write("temp.txt.quevra-5.tmp", "a leftover");
  const std::string target =
      std::string(c.target) == "OUTSIDE" ? (outside.path() / "thesis.doc").string() : c.target;
  ASSERT_EQ(symlink(target.c_str(), (dir.path() / "temp.txt.quevra-6.tmp").c_str()), 0);
  Sweep(dir.path());
  struct stat link {};
  EXPECT_EQ(lstat((dir.path() / "temp.txt.quevra-6.tmp").c_str(), &link), 0) << "the link went";
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(outside.Read("thesis.doc"), "a user's file");
  EXPECT_EQ(dir.Read("temp.txt"), "the old output");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "temp.txt.quevra-5.tmp")))
      << "the plain leftover beside the link stays";
}

INSTANTIATE_TEST_SUITE_P(Links, SweptLink,
                         ::testing::Values(LinkCase{"ToAFileOutside", "OUTSIDE"},
                                           LinkCase{"ToTempTxt", "temp.txt"},
                                           LinkCase{"ToALeftover", "temp.txt.quevra-5.tmp"},
                                           LinkCase{"ToNothing", "gone"}),
                         test::CaseName());

// A FIFO named like a leftover is neither waited for nor removed.
TEST(SweptKind, AFifoIsKeptAndNotWaitedFor) {
  test::TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "temp.txt.quevra-7.tmp").c_str(), 0600), 0);
  Sweep(dir.path());
  EXPECT_TRUE(fs::is_fifo(dir.path() / "temp.txt.quevra-7.tmp"));
}
#endif

// The writer's hold decides: a live writer's named temporary survives a sweep
// at any moment of the protocol, and the writer then commits. A writer that
// let go between the close and the rename would lose its file.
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
