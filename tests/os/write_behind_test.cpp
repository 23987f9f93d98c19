#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "os/os_file.h"
#include "os/write_behind.h"
#include "support/temp_dir.h"

namespace quevra::os {
namespace {

// Buffers of every size from empty to full, each with its own bytes, handed
// over far more often than the ring has buffers: a buffer given back before
// its write had ended would be refilled under the writer and show in the file.
TEST(WriteBehind, WritesEveryBufferInOrderAndTheTargetOnlyChangesAtTheCommit) {
  test::TempDir dir;
  dir.Write("out.txt", "old");
  ReplacingFile file;
  ASSERT_FALSE(file.Open(dir.path().native(), "out.txt").failed());
  constexpr std::size_t kSize = 4096;
  WriteBehind behind;
  ASSERT_TRUE(behind.Start(file, kSize));
  std::string expected;
  const auto fill = [&](int i) {
    const std::size_t size = static_cast<std::size_t>(i) * 37 % (kSize + 1);
    char* buffer = behind.Buffer();
    for (std::size_t j = 0; j < size; ++j) buffer[j] = static_cast<char>('a' + (static_cast<std::size_t>(i) + j) % 26);
    expected.append(buffer, size);
    return size;
  };
  for (int i = 0; i < 2000; ++i) ASSERT_FALSE(behind.Hand(fill(i)).failed()) << "buffer " << i;
  EXPECT_EQ(dir.Read("out.txt"), "old");
  ASSERT_FALSE(behind.Finish(fill(2000)).failed());
  EXPECT_FALSE(behind.Running());
  EXPECT_EQ(dir.Read("out.txt"), "old");
  ASSERT_FALSE(file.Commit().failed());
  const std::string got = dir.Read("out.txt");
  const auto differs = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  EXPECT_TRUE(got == expected) << got.size() << " bytes instead of " << expected.size()
                               << ", the first difference at " << (differs.first - got.begin());
}

// A write that fails (here: into a file never opened) is the answer of the
// hand-overs after it and of Finish; the buffers after it go back unwritten,
// so the caller never waits on a lost file.
TEST(WriteBehind, KeepsTheFirstFailureAndGivesTheBuffersBack) {
  ReplacingFile unopened;
  const FileError expected = unopened.Write("x", 1);
  ASSERT_TRUE(expected.failed());
  WriteBehind behind;
  ASSERT_TRUE(behind.Start(unopened, 1024));
  FileError seen;
  for (int i = 0; i < 200 && !seen.failed(); ++i) {
    std::memset(behind.Buffer(), 'x', 1024);
    seen = behind.Hand(1024);
  }
  // Seen by a hand-over at the latest once the ring has gone round.
  EXPECT_EQ(seen, expected);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(behind.Hand(1024), expected);
  EXPECT_EQ(behind.Finish(1024), expected);
  EXPECT_FALSE(behind.Running());
}

// The thread stops writing at its first failure: the second write fails (the
// replacement's step hook), and no write is tried after it, though 20 more
// buffers are handed over.
int writes = 0;
FileError FailSecondWrite(ReplaceStep step) {
  if (step != ReplaceStep::Write) return {};
  return ++writes == 2 ? FileError{5} : FileError{};
}

TEST(WriteBehind, TriesNoWriteAfterItsFirstFailure) {
  test::TempDir dir;
  ReplacingFile file;
  ASSERT_FALSE(file.Open(dir.path().native(), "out.txt").failed());
  writes = 0;
  SetReplaceStepHook(&FailSecondWrite);
  WriteBehind behind;
  ASSERT_TRUE(behind.Start(file, 1024));
  for (int i = 0; i < 22; ++i) static_cast<void>(behind.Hand(1024));
  EXPECT_EQ(behind.Finish(1024), FileError{5});
  SetReplaceStepHook(nullptr);
  EXPECT_EQ(writes, 2);
}

// A buffer size whose ring would overflow the size type is refused, not
// wrapped round to a few bytes that every hand-over would then overrun.
TEST(WriteBehind, RefusesARingLargerThanMemoryCanHold) {
  test::TempDir dir;
  ReplacingFile file;
  ASSERT_FALSE(file.Open(dir.path().native(), "out.txt").failed());
  WriteBehind behind;
  // kBuffers times this is one more than a multiple of the size type's range.
  const std::size_t wraps = std::size_t(-1) / WriteBehind::kBuffers + 2;
  EXPECT_FALSE(behind.Start(file, wraps));
  EXPECT_FALSE(behind.Running());
}

// Dropped while running (the caller's run ended early): the thread ends with
// it, the data handed over is written, and the uncommitted file goes.
TEST(WriteBehind, DroppedWhileRunningEndsItsThreadAndLeavesNoFile) {
  test::TempDir dir;
  {
    ReplacingFile file;
    ASSERT_FALSE(file.Open(dir.path().native(), "out.txt").failed());
    WriteBehind behind;
    ASSERT_TRUE(behind.Start(file, 1024));
    for (int i = 0; i < 50; ++i) ASSERT_FALSE(behind.Hand(1024).failed());
    EXPECT_EQ(behind.Finish(0), FileError{});
    EXPECT_EQ(behind.Hand(1), behind.Hand(1)) << "not running: every hand-over is refused alike";
    EXPECT_TRUE(behind.Hand(1).failed());
    ASSERT_TRUE(behind.Start(file, 1024)) << "a finished one starts again";
    ASSERT_FALSE(behind.Hand(10).failed());
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace quevra::os
