#pragma once
// The window's DPI and the window size for a client size at that DPI, through
// the per-monitor functions where Windows has them (10 1607 and later) and the
// system-wide values where it does not.

#include <windows.h>

namespace quevra::win32 {

// The DPI the window is shown at: its monitor's under per-monitor awareness.
UINT WindowDpi(HWND window);

// The outer size of a window with this style whose client area is
// clientWidth x clientHeight pixels at `dpi`.
SIZE WindowSizeForClient(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi);

}  // namespace quevra::win32
