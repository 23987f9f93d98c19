#include "win32/console_text.h"

#include <windows.h>

#include <string>

#include "win32/text_convert.h"

namespace quevra::win32 {

std::uint32_t WriteText(std::FILE* stream, std::string_view utf8) {
  // The C runtime's stdout and stderr are the process's standard handles.
  const HANDLE handle = GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    return 0;
  }
  // What the C stream holds goes first, so the order stays as written.
  std::fflush(stream);
  const std::wstring text = Widen(utf8);
  const wchar_t* next = text.data();
  DWORD left = static_cast<DWORD>(text.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(handle, next, left, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    next += written;
    left -= written;
  }
  return 0;
}

}  // namespace quevra::win32
