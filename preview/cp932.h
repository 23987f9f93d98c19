#pragma once
// Code page 932 text, as the message record carries it, shown as UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace quevra::preview {

struct DecodedText {
  std::string utf8;
  std::size_t unknown = 0;  // characters outside the table, shown as [XXXX]
};

// ASCII passes through; the characters of cp932_table.inc become UTF-8; any
// other byte or byte pair is written as its hexadecimal code in brackets, so a
// preview never shows a guessed character.
DecodedText DecodeCp932(std::string_view bytes);

}  // namespace quevra::preview
