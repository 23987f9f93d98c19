#include "win32/text_convert.h"

#include <gtest/gtest.h>

#include <string>

namespace quevra::win32 {
namespace {

struct ConvertCase {
  const char* utf8;
  const wchar_t* utf16;
};

// Every caption and message passes through these on its way to the window.
TEST(TextConvert, RoundTripsTheDialogsTexts) {
  const ConvertCase cases[] = {
      {"", L""},
      {"100", L"100"},
      {"実　　行", L"\u5b9f\u3000\u3000\u884c"},
      {"Quevra　ｊｗｗ外部変形", L"Quevra\u3000\uff4a\uff57\uff57\u5916\u90e8\u5909\u5f62"},
      {"半径は、高さの1/2までしか指定できません",
       L"\u534a\u5f84\u306f\u3001\u9ad8\u3055\u306e1/2\u307e\u3067\u3057\u304b\u6307\u5b9a\u3067\u304d"
       L"\u307e\u305b\u3093"},
      {"\xF0\x9F\x8C\x8A", L"\xD83C\xDF0A"},  // beyond the BMP: a surrogate pair
  };
  for (const ConvertCase& c : cases) {
    EXPECT_EQ(Widen(c.utf8), std::wstring(c.utf16)) << c.utf8;
    EXPECT_EQ(Narrow(c.utf16), std::string(c.utf8)) << c.utf8;
  }
}

TEST(TextConvert, KeepsEmbeddedLengthsExact) {
  // Views, not C strings: only the viewed part is converted.
  const std::string text = "20mm";
  EXPECT_EQ(Widen(std::string_view(text).substr(0, 2)), L"20");
  EXPECT_EQ(Narrow(std::wstring_view(L"30\u3000").substr(0, 2)), "30");
}

}  // namespace
}  // namespace quevra::win32
