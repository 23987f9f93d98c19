#pragma once
// The DLLs quevra.exe uses that are no known DLLs of Windows (comctl32,
// uxtheme, oleacc): loaded at run time from the system folder only, never
// from the program's folder or the working folder, where anyone who may
// write there could have put a DLL of that name. Their functions are looked
// up by name; a caller goes without one that is missing.

#include <windows.h>

namespace quevra::win32 {

// Makes every later load of a DLL by name (the common controls', the IME's,
// the accessibility runtime's own) search the system folder only. The first
// thing the process does: the loader has mapped only known DLLs before it.
// Where Windows lacks the function (7 without its 2011 loader update), the
// loads of SystemLibrary still come from the system folder.
void SearchSystemFolderOnly();

// The system folder's `name`, loaded to the end of the process, or nullptr
// when it cannot be loaded.
HMODULE SystemLibrary(const wchar_t* name);

// The same by its full name in the system folder, for Windows without the
// search flag; nullptr also when that name would be longer than MAX_PATH.
HMODULE SystemLibraryByFullName(const wchar_t* name);

// `name` of the system folder's DLL `library`, or nullptr.
template <typename Fn>
Fn SystemFunction(const wchar_t* library, const char* name) {
  const HMODULE module = SystemLibrary(library);
  if (module == nullptr) return nullptr;
  // Through void(*)(): GCC's -Wcast-function-type (mingw) accepts that as the
  // generic function pointer; a direct cast from FARPROC would warn.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace quevra::win32
