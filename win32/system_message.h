#pragma once
// The system's own text for an error code of GetLastError(), as Windows words
// it for the user.

#include <cstdint>
#include <string>

namespace quevra::win32 {

// The program's own reason where the system has none that fits: a code with
// bit 29 set, which Windows leaves to applications. The platform layer gives
// it (os_file_win32.cpp's TooLarge).
inline constexpr std::uint32_t kErrorFileTooLarge = 0x20000001;  // larger than its reader takes
// Another program keeps the file open without delete sharing: the system's
// ERROR_SHARING_VIOLATION speaks of processes, and Wine has no words for it
// but English ones.
inline constexpr std::uint32_t kErrorHeldByAnother = 0x20000002;

// FormatMessageW's text in the user's default language (the system's search
// order where it has none in that language), without its trailing line end;
// "エラー <code>" for a code the system has no text for; the program's own
// words for its own codes.
std::wstring SystemMessage(std::uint32_t code);

}  // namespace quevra::win32
