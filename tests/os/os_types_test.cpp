#include "os/os_types.h"

#include "os/os_file.h"
#include "os/os_platform.h"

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

struct SplitCase {
  const char* path;
  const char* posix;    // the folder cut off on POSIX
  const char* windows;  // on Windows
};

// The folder keeps its separator, so that joining the two gives the path back
// whatever the path was: a bare name, a folder, the root, a drive.
TEST(SplitFolder, CutsAfterTheLastSeparatorAndJoinsBack) {
  const SplitCase cases[] = {
      {"wave.svg", "", ""},
      {"./wave.svg", "./", "./"},
      {"out/wave.svg", "out/", "out/"},
      {"/wave.svg", "/", "/"},
      {"a/b/wave.svg", "a/b/", "a/b/"},
      {"out\\wave.svg", "", "out\\"},  // a backslash is a name's character on POSIX
      {"C:wave.svg", "", "C:"},           // Windows: the drive's current folder
      {"C:\\out/wave.svg", "C:\\out/", "C:\\out/"},
      {"out/", "out/", "out/"},           // no name
  };
  for (const SplitCase& c : cases) {
#ifdef _WIN32
    const char* expected = c.windows;
#else
    const char* expected = c.posix;
#endif
    const NativePath path = AsciiPath(c.path);
    NativePath folder, name;
    SplitFolder(path, folder, name);
    EXPECT_EQ(folder, AsciiPath(expected)) << c.path;
    EXPECT_EQ(folder + name, path) << c.path;
    EXPECT_EQ(Join(folder, name), path) << c.path;
  }
}

}  // namespace
}  // namespace quevra::os
