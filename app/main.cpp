// quevra.exe: shows the dialog and runs its message loop until a run or Cancel
// ends it; the process's exit status is the one the dialog ended with.

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "dialog/win32/system_library.h"
#include "dialog/win32/trelk.h"
#include "resource.h"
#include "run/exit_status.h"

namespace {

HICON LoadAppIcon(HINSTANCE instance, int metricX, int metricY) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_QUEVRA), IMAGE_ICON,
                                       GetSystemMetrics(metricX), GetSystemMetrics(metricY),
                                       LR_DEFAULTCOLOR));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  // Before anything can load a DLL: the program's folder may be one that
  // others write to (Downloads).
  quevra::win32::SearchSystemFolderOnly();
  // Registers the Common Controls 6 classes the manifest asks for (the
  // side-by-side assembly is part of every Windows it names; the call is
  // skipped only where the function cannot be had).
  using InitCommonControlsExFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  if (const auto initCommonControls =
          quevra::win32::SystemFunction<InitCommonControlsExFn>(L"comctl32.dll", "InitCommonControlsEx")) {
    const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_STANDARD_CLASSES};
    initCommonControls(&classes);
  }
  // The diagram's accessible object is handed to other processes (a screen
  // reader) through COM, on this thread, whose message loop serves their calls.
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

  const HICON icon = LoadAppIcon(instance, SM_CXICON, SM_CYICON);
  const HICON smallIcon = LoadAppIcon(instance, SM_CXSMICON, SM_CYSMICON);
  int status = quevra::kExitNothingWritten;
  {
    quevra::win32::Trelk trelk(instance);
    if (!trelk.Create(icon, smallIcon)) return status;
    trelk.Show(showCommand);

    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
      if (got == -1) break;
      // Tab moves the focus, Space presses the focused button; Enter and
      // Escape arrive as IDOK and IDCANCEL, which the dialog ignores.
      const HWND dialog = trelk.window();
      if (dialog != nullptr && IsDialogMessageW(dialog, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (got == 0) status = static_cast<int>(message.wParam);
  }
  DestroyIcon(icon);
  DestroyIcon(smallIcon);
  if (com) CoUninitialize();
  return status;
}
