// Linked into a test program, hides from the whole program the per-monitor
// DPI functions of Windows 10 1607 (GetDpiForWindow, AdjustWindowRectExForDpi),
// as Windows 7 and 8.1 lack them: GetProcAddress answers null for them, so the
// dialog's fallbacks run. Wine exports them whatever Windows version it
// reports, so only this shows the fallbacks under Wine. The program's import
// slot of GetProcAddress is replaced before main, before any lookup.

#include <windows.h>

#include <cstring>

namespace {

using GetProcAddressFn = FARPROC(WINAPI*)(HMODULE, LPCSTR);

GetProcAddressFn systemGetProcAddress = nullptr;

FARPROC WINAPI GetProcAddressWithoutDpiFunctions(HMODULE module, LPCSTR name) {
  // A name, not an ordinal (whose "pointer" is below 0x10000).
  if (reinterpret_cast<ULONG_PTR>(name) > 0xFFFF &&
      (std::strcmp(name, "GetDpiForWindow") == 0 || std::strcmp(name, "AdjustWindowRectExForDpi") == 0)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return systemGetProcAddress(module, name);
}

}  // namespace

// The import address table's slot, by the name mingw's import library gives it.
#ifdef _WIN64
extern "C" GetProcAddressFn getProcAddressSlot asm("__imp_GetProcAddress");
#else
extern "C" GetProcAddressFn getProcAddressSlot asm("__imp__GetProcAddress@8");
#endif

namespace {

struct HideDpiFunctions {
  HideDpiFunctions() {
    DWORD old = 0;
    VirtualProtect(&getProcAddressSlot, sizeof getProcAddressSlot, PAGE_READWRITE, &old);
    systemGetProcAddress = getProcAddressSlot;
    getProcAddressSlot = GetProcAddressWithoutDpiFunctions;
    VirtualProtect(&getProcAddressSlot, sizeof getProcAddressSlot, old, &old);
  }
} hideDpiFunctions;

}  // namespace

// For the tests: whether the functions are hidden in this program.
bool DpiFunctionsHidden() {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return GetProcAddress(user32, "GetDpiForWindow") == nullptr &&
         GetProcAddress(user32, "AdjustWindowRectExForDpi") == nullptr &&
         GetProcAddress(user32, "GetDC") != nullptr;
}
