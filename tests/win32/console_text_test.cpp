// The command-line programs' messages as a Japanese console shows them: this
// test makes a console with code page 932 (every Japanese Windows's), starts
// quevra-run.exe and quevra-preview.exe with a screen buffer of it as their
// standard error and output, and reads the characters back from the buffer.
// UTF-8 bytes written there would read back as code page 932 garbage.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

// A build path (the build's, a Unix path under Wine) as Windows names it:
// Wine's drive Z: is the Unix root.
std::wstring WindowsPath(const char* path) {
  std::wstring name;
  if (path[0] == '/') name = L"Z:";
  for (const char* c = path; *c != '\0'; ++c) name += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  return name;
}

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeConsole();  // whatever the test was started with
    ASSERT_TRUE(AllocConsole()) << GetLastError();
    ASSERT_TRUE(SetConsoleOutputCP(932)) << GetLastError();
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    buffer_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherited, CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(buffer_, INVALID_HANDLE_VALUE) << GetLastError();
  }
  void TearDown() override {
    if (buffer_ != INVALID_HANDLE_VALUE) CloseHandle(buffer_);
    FreeConsole();
  }

  // Runs `command` in `folder` with the screen buffer as its standard output
  // and error; its exit status.
  DWORD Run(std::wstring command, const std::filesystem::path& folder) {
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = buffer_;
    start.hStdError = buffer_;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &start,
                        &process)) {
      ADD_FAILURE() << "CreateProcessW: " << GetLastError();
      return 0xFFFFFFFF;
    }
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD status = 0xFFFFFFFF;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
  }

  // The buffer's rows as the console shows them, blanks at their ends cut.
  std::vector<std::wstring> Rows() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    EXPECT_TRUE(GetConsoleScreenBufferInfo(buffer_, &info)) << GetLastError();
    std::vector<std::wstring> rows;
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
      std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
      DWORD read = 0;
      const DWORD width = static_cast<DWORD>(row.size());
      EXPECT_TRUE(ReadConsoleOutputCharacterW(buffer_, row.data(), width, {0, y}, &read)) << GetLastError();
      row.resize(read);
      row.erase(row.find_last_not_of(L' ') + 1);
      rows.push_back(row);
    }
    return rows;
  }

  // Whether a row starts with `text`.
  static bool Shown(const std::vector<std::wstring>& rows, const std::wstring& text) {
    for (const std::wstring& row : rows)
      if (row.starts_with(text)) return true;
    return false;
  }

  static std::string Listing(const std::vector<std::wstring>& rows) {
    std::string text;
    for (const std::wstring& row : rows) {
      const int size = WideCharToMultiByte(CP_UTF8, 0, row.data(), static_cast<int>(row.size()), nullptr, 0,
                                           nullptr, nullptr);
      std::string line(static_cast<std::size_t>(size), '\0');
      WideCharToMultiByte(CP_UTF8, 0, row.data(), static_cast<int>(row.size()), line.data(), size, nullptr,
                          nullptr);
      text += "  |" + line + "\n";
    }
    return text;
  }

  HANDLE buffer_ = INVALID_HANDLE_VALUE;
};

// No point file: the message, the system's reason and the folder, each on a
// row of its own, in the characters they were written in.
TEST_F(Console, ShowsQuevraRunsMessageAsWritten) {
  quevra::test::TempDir folder;
  EXPECT_EQ(Run(L"\"" + WindowsPath(QUEVRA_RUN_EXE) + L"\"", folder.path()), 3u);
  const std::vector<std::wstring> rows = Rows();
  // jwc_temp.txt を読み込めません。
  EXPECT_TRUE(Shown(rows, L"jwc_temp.txt \u3092\u8aad\u307f\u8fbc\u3081\u307e\u305b\u3093\u3002")) << Listing(rows);
  EXPECT_TRUE(Shown(rows, L"\u4f5c\u696d\u30d5\u30a9\u30eb\u30c0: ")) << Listing(rows);  // 作業フォルダ:
}

// --help goes to standard output, which is the console as well.
TEST_F(Console, ShowsQuevraRunsHelpAsWritten) {
  quevra::test::TempDir folder;
  EXPECT_EQ(Run(L"\"" + WindowsPath(QUEVRA_RUN_EXE) + L"\" --help", folder.path()), 0u);
  const std::vector<std::wstring> rows = Rows();
  EXPECT_TRUE(Shown(rows, L"usage: quevra-run")) << Listing(rows);
  // jwc_temp.txt の基準点と方向点
  EXPECT_TRUE(Shown(rows, L"jwc_temp.txt \u306e\u57fa\u6e96\u70b9\u3068\u65b9\u5411\u70b9")) << Listing(rows);
}

// A Japanese file name in quevra-preview's message.
TEST_F(Console, ShowsQuevraPreviewsMessageAsWritten) {
  quevra::test::TempDir folder;
  const std::wstring missing = L"\u6ce2\u7dda.txt";  // 波線.txt
  EXPECT_EQ(Run(L"\"" + WindowsPath(QUEVRA_PREVIEW_EXE) + L"\" " + missing, folder.path()), 2u);
  const std::vector<std::wstring> rows = Rows();
  EXPECT_TRUE(Shown(rows, L"quevra-preview: cannot read " + missing)) << Listing(rows);
}

}  // namespace
