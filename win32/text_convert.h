#pragma once
// UTF-8 (the program's own text) to and from UTF-16 (the window system's).

#include <string>
#include <string_view>

namespace quevra::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace quevra::win32
