#include "dialog/win32/system_library.h"

#include <cwchar>

namespace quevra::win32 {

void SearchSystemFolderOnly() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  // kernel32 is loaded before any code of ours runs: no search.
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  if (kernel32 == nullptr) return;
  const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "SetDefaultDllDirectories")));
  if (setDefault != nullptr) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE SystemLibrary(const wchar_t* name) {
  // A name in the manifest's side-by-side assembly (comctl32 v6) is taken
  // from that assembly before any search, with this flag too.
  if (const HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
  // Windows without the flag refuses it as a parameter: the full name in the
  // system folder then, which no search can take elsewhere.
  return GetLastError() == ERROR_INVALID_PARAMETER ? SystemLibraryByFullName(name) : nullptr;
}

HMODULE SystemLibraryByFullName(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  const UINT folder = GetSystemDirectoryW(path, MAX_PATH);
  const std::size_t length = std::wcslen(name);
  if (folder == 0 || folder + 1 + length >= MAX_PATH) return nullptr;
  path[folder] = L'\\';
  std::wmemcpy(path + folder + 1, name, length + 1);
  return LoadLibraryExW(path, nullptr, 0);
}

}  // namespace quevra::win32
