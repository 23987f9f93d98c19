#include "win32/system_message.h"

#include <windows.h>

namespace quevra::win32 {
namespace {

std::wstring Formatted(std::uint32_t code, DWORD language) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text != nullptr ? text : L"", text != nullptr ? length : 0);
  LocalFree(text);
  return message;
}

}  // namespace

std::wstring SystemMessage(std::uint32_t code) {
  // "ファイルが大きすぎます。", as strerror words EFBIG: "File too large".
  if (code == kErrorFileTooLarge) return L"\u30d5\u30a1\u30a4\u30eb\u304c\u5927\u304d\u3059\u304e\u307e\u3059\u3002";
  // "別のプログラムがファイルを開いています。"
  if (code == kErrorHeldByAnother) return L"\u5225\u306e\u30d7\u30ed\u30b0\u30e9\u30e0\u304c\u30d5\u30a1\u30a4\u30eb\u3092\u958b\u3044\u3066\u3044\u307e\u3059\u3002";
  std::wstring message = Formatted(code, LANG_USER_DEFAULT);
  // No text in that language: the system's own order (neutral, thread, user,
  // system, English).
  if (message.empty()) message = Formatted(code, 0);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  if (message.empty()) {
    // Digits by hand: std::to_wstring would bring the C runtime's printf.
    wchar_t digits[10];
    int n = 0;
    do {
      digits[n++] = static_cast<wchar_t>(L'0' + code % 10);
      code /= 10;
    } while (code != 0);
    message = L"\u30a8\u30e9\u30fc ";
    while (n > 0) message += digits[--n];
  }
  return message;
}

}  // namespace quevra::win32
