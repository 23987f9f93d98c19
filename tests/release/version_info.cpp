// quevra-version-info EXE: prints an executable's version resource as Windows
// reads it (GetFileVersionInfoW, VerQueryValueW), one UTF-8 line per item:
//   fixed FILEVERSION PRODUCTVERSION      e.g. "fixed 1.0.0.0 1.0.0.0"
//   translation LANG CODEPAGE             e.g. "translation 0411 04b0"
//   LANG CODEPAGE KEY VALUE               for each key present in that table
// Exit status 1 when the file has no version resource.

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kKeys[] = {L"CompanyName",      L"FileDescription", L"FileVersion",
                                    L"InternalName",     L"LegalCopyright",  L"OriginalFilename",
                                    L"ProductName",      L"ProductVersion"};

std::string Utf8(const wchar_t* text, int length) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), size, nullptr, nullptr);
  return bytes;
}

std::string Quad(DWORD high, DWORD low) {
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned{HIWORD(high)}, unsigned{LOWORD(high)},
                unsigned{HIWORD(low)}, unsigned{LOWORD(low)});
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: quevra-version-info EXE\n", stderr);
    return 2;
  }
  _setmode(_fileno(stdout), _O_BINARY);  // LF line ends, UTF-8 bytes as they are
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
  if (size == 0) return 1;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(argv[1], 0, size, block.data())) return 1;

  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    std::printf("fixed %s %s\n", Quad(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str(),
                Quad(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str());
  }
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length)) return 0;
  const auto* pairs = static_cast<const WORD*>(value);
  for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
    wchar_t table[16];
    swprintf(table, 16, L"%04x%04x", pairs[i], pairs[i + 1]);
    std::printf("translation %04x %04x\n", unsigned{pairs[i]}, unsigned{pairs[i + 1]});
    for (const wchar_t* key : kKeys) {
      const std::wstring path = std::wstring(L"\\StringFileInfo\\") + table + L"\\" + key;
      void* text = nullptr;
      UINT chars = 0;
      if (!VerQueryValueW(block.data(), path.c_str(), &text, &chars)) continue;
      const auto* wide = static_cast<const wchar_t*>(text);
      // The count may include the terminating NUL.
      while (chars > 0 && wide[chars - 1] == L'\0') --chars;
      std::printf("%04x %04x %s %s\n", unsigned{pairs[i]}, unsigned{pairs[i + 1]},
                  Utf8(key, static_cast<int>(wcslen(key))).c_str(),
                  Utf8(wide, static_cast<int>(chars)).c_str());
    }
  }
  return 0;
}
