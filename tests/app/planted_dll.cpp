// A stand-in for a system DLL that someone put beside a program or in its
// working folder (PLANTED_AS_... names which). Loaded, it leaves its trace
// before anything else: a file "<its own path>.ran" that names the program it
// ran in. It exports what a program that imports the real DLL takes from it,
// each function failing, so that a link-time import resolves to it.
#include <windows.h>

#define EXPORT extern "C" __declspec(dllexport)

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t trace[MAX_PATH + 8];
  const DWORD length = GetModuleFileNameW(self, trace, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  lstrcpyW(trace + length, L".ran");
  const HANDLE file = CreateFileW(trace, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    wchar_t program[MAX_PATH];
    const DWORD chars = GetModuleFileNameW(nullptr, program, MAX_PATH);
    DWORD written = 0;
    WriteFile(file, program, chars * static_cast<DWORD>(sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
  }
  return TRUE;
}

#if defined(PLANTED_AS_UXTHEME)
EXPORT HRESULT WINAPI SetWindowTheme(HWND, LPCWSTR, LPCWSTR) {
  return E_FAIL;
}
#elif defined(PLANTED_AS_OLEACC)
EXPORT HRESULT WINAPI CreateStdAccessibleObject(HWND, LONG, REFIID, void** object) {
  *object = nullptr;
  return E_FAIL;
}
EXPORT LRESULT WINAPI LresultFromObject(REFIID, WPARAM, IUnknown*) {
  return static_cast<LRESULT>(E_FAIL);
}
#elif defined(PLANTED_AS_COMCTL32)
struct INITCOMMONCONTROLSEX;
EXPORT BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
  return FALSE;
}
#else
#error PLANTED_AS_... names the DLL this one stands in for
#endif
