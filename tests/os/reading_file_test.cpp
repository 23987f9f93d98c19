#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/os_file.h"
#include "support/temp_dir.h"

namespace quevra::os {
namespace {

std::string Pass(ReadingFile& file) {
  std::string bytes;
  EXPECT_FALSE(file.ReadChunks([&](std::string_view chunk) { bytes += chunk; }).failed());
  return bytes;
}

// Every pass reads the file as it was opened, from its first byte to the size
// it had then: what is appended later is not read, and a file renamed over its
// name is not the one read (POSIX: Windows refuses to rename over a file open
// without delete sharing). Longer than one chunk, so a pass takes several reads.
TEST(ReadingFile, EveryPassReadsTheFileOpenedFirst) {
  test::TempDir dir;
  std::string first;
  for (int i = 0; first.size() < 200'000; ++i) first += std::to_string(i) + "\r\n";
  dir.Write("records.txt", first);
  ReadingFile file;
  ASSERT_FALSE(file.Open(NativePath((dir.path() / "records.txt").native())).failed());
  EXPECT_EQ(Pass(file), first);
  std::ofstream(dir.path() / "records.txt", std::ios::binary | std::ios::app) << "appended\r\n";
  EXPECT_EQ(Pass(file), first);
#ifndef _WIN32
  dir.Write("other.txt", "another file\r\n");
  std::filesystem::rename(dir.path() / "other.txt", dir.path() / "records.txt");
  EXPECT_EQ(Pass(file), first);
#endif
}

TEST(ReadingFile, RefusesWhatReadFileChunksRefuses) {
  test::TempDir dir;
  ReadingFile file;
  EXPECT_TRUE(file.Open(NativePath((dir.path() / "missing.txt").native())).failed());
  EXPECT_TRUE(file.Open(NativePath(dir.path().native())).failed()) << "a folder";
  EXPECT_TRUE(file.ReadChunks([](std::string_view) {}).failed()) << "read without an open file";
}

}  // namespace
}  // namespace quevra::os
