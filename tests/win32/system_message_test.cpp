#include "win32/system_message.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <string_view>

#include "os/os_file.h"
#include "support/temp_dir.h"

namespace quevra::win32 {
namespace {

// The codes the file operations meet; each has a text of its own, ready to
// stand on the line below a message: no line end, no trailing blank.
TEST(SystemMessage, GivesTheSystemsTextOnOneLine) {
  std::set<std::wstring> texts;
  for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                           ERROR_FILE_EXISTS, ERROR_DISK_FULL, ERROR_NOT_SUPPORTED}) {
    const std::wstring text = SystemMessage(code);
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_NE(text.back(), L'\n') << code;
    EXPECT_NE(text.back(), L'\r') << code;
    EXPECT_NE(text.back(), L' ') << code;
    EXPECT_EQ(text.find_first_of(L"\r\n"), std::wstring::npos) << code;
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), 6u) << "two codes with one text";
}

// A file too large for its reader: the platform layer's code, in the
// program's own words, since the system's ERROR_FILE_TOO_LARGE speaks of saving.
TEST(SystemMessage, WordsTheProgramsOwnCodeForAFileTooLarge) {
  test::TempDir dir;
  dir.Write("eleven", "hp1 0 0 1 1");
  const os::FileError error = os::ReadFileChunks((dir.path() / "eleven").wstring(), [](std::string_view) {}, 10);
  EXPECT_EQ(error.code, kErrorFileTooLarge);
  EXPECT_EQ(SystemMessage(error.code), L"\u30d5\u30a1\u30a4\u30eb\u304c\u5927\u304d\u3059\u304e\u307e\u3059\u3002");
}

TEST(SystemMessage, NamesACodeTheSystemHasNoTextFor) {
  EXPECT_EQ(SystemMessage(0xDEADBEEFu), L"\u30a8\u30e9\u30fc 3735928559");
}

}  // namespace
}  // namespace quevra::win32
