#include "os/os_types.h"

#include <gtest/gtest.h>

namespace quevra::os {
namespace {

struct JoinCase {
  const char* folder;
  const char* posix;    // the folder and "temp.txt", joined on POSIX
  const char* windows;  // on Windows
};

// A folder as a caller may give it: empty (the working folder), with or
// without a separator at its end; exactly one separator between.
TEST(Join, PutsOneSeparatorBetweenFolderAndName) {
  const JoinCase cases[] = {
      {"", "temp.txt", "temp.txt"},
      {".", "./temp.txt", ".\\temp.txt"},
      {"work", "work/temp.txt", "work\\temp.txt"},
      {"work/", "work/temp.txt", "work/temp.txt"},
      {"work\\", "work\\/temp.txt", "work\\temp.txt"},  // a backslash is a name's character on POSIX
      {"C:", "C:/temp.txt", "C:temp.txt"},               // Windows: the drive's current folder
  };
  for (const JoinCase& c : cases) {
#ifdef _WIN32
    const char* expected = c.windows;
#else
    const char* expected = c.posix;
#endif
    EXPECT_EQ(Join(AsciiPath(c.folder), AsciiPath("temp.txt")), AsciiPath(expected)) << c.folder;
  }
}

}  // namespace
}  // namespace quevra::os
