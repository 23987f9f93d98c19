// quevra.exe's answer where the standard library would throw
// (win32/runtime_failure.h): a message box over the dialog, then the end,
// with nothing written. Nothing here allocates: the texts are converted on
// the stack.

#include <windows.h>

#include <cstdlib>

#include "run/exit_status.h"
#include "run/messages.h"
#include "win32/runtime_failure.h"

namespace quevra::win32 {

void AnswerAndEnd(const char* what) noexcept {
  wchar_t text[512];
  const char* utf8 = what != nullptr ? what : messages::kOutOfMemory.data();
  const int length = what != nullptr ? -1 : static_cast<int>(messages::kOutOfMemory.size());
  const int chars = MultiByteToWideChar(CP_UTF8, 0, utf8, length, text, 511);
  text[chars > 0 ? chars : 0] = L'\0';
  // Over the dialog when the dialog's thread ran out (Execute runs there);
  // from another thread, task-modal: it disables the dialog all the same.
  const HWND owner = GetActiveWindow();
  MessageBoxW(owner, text, L"Quevra", MB_OK | MB_ICONERROR | MB_SETFOREGROUND | (owner ? MB_APPLMODAL : MB_TASKMODAL));
  std::_Exit(kExitNothingWritten);
}

}  // namespace quevra::win32
