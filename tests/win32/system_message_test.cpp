#include "win32/system_message.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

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

TEST(SystemMessage, NamesACodeTheSystemHasNoTextFor) {
  EXPECT_EQ(SystemMessage(0xDEADBEEFu), L"\u30a8\u30e9\u30fc 3735928559");
}

}  // namespace
}  // namespace quevra::win32
