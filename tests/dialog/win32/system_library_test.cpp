// The DLLs the dialog loads at run time come from the system folder, by name
// and by the full name of the fallback, and a name too long for it loads
// nothing. (tests/e2e/test_planted_dlls.py plants stand-ins for them.)

#include "dialog/win32/system_library.h"

#include <gtest/gtest.h>

#include <string>

namespace quevra::win32 {
namespace {

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

std::wstring SystemFolder() {
  wchar_t path[MAX_PATH];
  const UINT length = GetSystemDirectoryW(path, MAX_PATH);
  return Lower(std::wstring(path, length));
}

std::wstring FolderOf(HMODULE module) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  const std::wstring name = Lower(std::wstring(path, length));
  return name.substr(0, name.find_last_of(L'\\'));
}

TEST(SystemLibrary, LoadsTheDialogsDllsFromTheSystemFolder) {
  // comctl32 too: this test has no manifest, so no side-by-side assembly.
  for (const wchar_t* name : {L"uxtheme.dll", L"oleacc.dll", L"comctl32.dll"}) {
    const HMODULE byName = SystemLibrary(name);
    ASSERT_NE(byName, nullptr) << name;
    EXPECT_EQ(FolderOf(byName), SystemFolder()) << name;
    EXPECT_EQ(SystemLibraryByFullName(name), byName) << name;
  }
}

TEST(SystemLibrary, FunctionsByNameAndNothingForWhatIsMissing) {
  using SetWindowThemeFn = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
  EXPECT_NE(SystemFunction<SetWindowThemeFn>(L"uxtheme.dll", "SetWindowTheme"), nullptr);
  EXPECT_EQ(SystemFunction<SetWindowThemeFn>(L"uxtheme.dll", "NoSuchFunction"), nullptr);
  EXPECT_EQ(SystemFunction<SetWindowThemeFn>(L"no-such-library.dll", "SetWindowTheme"), nullptr);
  EXPECT_EQ(SystemLibraryByFullName(L"no-such-library.dll"), nullptr);
}

TEST(SystemLibrary, AFullNameLongerThanMaxPathLoadsNothing) {
  const std::size_t room = MAX_PATH - 1 - SystemFolder().size();  // the backslash, then the name
  // The longest name that fits, and one character more: neither is a DLL,
  // but only the first is looked for.
  const std::wstring fits = std::wstring(room - 5, L'x') + L".dll";
  const std::wstring over = std::wstring(room - 4, L'x') + L".dll";
  SetLastError(0);
  EXPECT_EQ(SystemLibraryByFullName(fits.c_str()), nullptr);
  EXPECT_NE(GetLastError(), 0u) << "the name that fits was looked for";
  SetLastError(0);
  EXPECT_EQ(SystemLibraryByFullName(over.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), 0u) << "the name that is too long was looked for";
}

}  // namespace
}  // namespace quevra::win32
