#pragma once
// The system's own text for an error code of GetLastError(), as Windows words
// it for the user.

#include <cstdint>
#include <string>

namespace quevra::win32 {

// FormatMessageW's text in the user's default language (the system's search
// order where it has none in that language), without its trailing line end;
// "エラー <code>" for a code the system has no text for.
std::wstring SystemMessage(std::uint32_t code);

}  // namespace quevra::win32
