#pragma once
// The programs' messages on a standard stream: characters on a console, the
// UTF-8 bytes themselves on a file or a pipe.

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace quevra::win32 {

// Writes `utf8` to `stream` (stdout or stderr). When the stream's handle is a
// console (GetConsoleMode succeeds on it) the text goes as UTF-16 through
// WriteConsoleW, which shows it whatever code page the console has (932 in a
// Japanese cmd.exe shows UTF-8 bytes as garbage); else its bytes go to the C
// stream unchanged, for the caller to flush. 0 when written, else the
// system's code of the console write's failure.
std::uint32_t WriteText(std::FILE* stream, std::string_view utf8);

}  // namespace quevra::win32
