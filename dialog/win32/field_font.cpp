#include "dialog/win32/field_font.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace quevra::win32 {
namespace {

int FormatWidth(HWND field) {
  RECT rect{};
  SendMessageW(field, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
  return rect.right - rect.left;
}

// Whether `digits` digits and the caret fit in the field with its current font.
bool Fits(HWND field, int digits) {
  const HDC dc = GetDC(field);
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(field, WM_GETFONT, 0, 0)));
  const int need = WidestDigitsWidth(dc, digits) + CaretWidth();
  SelectObject(dc, old);
  ReleaseDC(field, dc);
  return need <= FormatWidth(field);
}

}  // namespace

int CaretWidth() {
  DWORD width = 0;
  if (!SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &width, 0) || width == 0) return 1;
  return static_cast<int>(width);
}

int WidestDigitsWidth(HDC dc, int digits) {
  // Without kerning a text is as wide as its advances: the widest digit,
  // repeated, is the widest text.
  int widest = 0;
  for (wchar_t d = L'0'; d <= L'9'; ++d) {
    const std::wstring text(static_cast<std::size_t>(digits), d);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), digits, &extent);
    widest = std::max(widest, static_cast<int>(extent.cx));
  }
  return widest;
}

HFONT FitFieldFont(std::span<const HWND> fields, const LOGFONTW& design, int digits) {
  LOGFONTW font = design;
  HFONT previous = nullptr;
  for (int height = std::max(std::abs(static_cast<int>(design.lfHeight)), 1); height >= 1; --height) {
    font.lfHeight = design.lfHeight < 0 ? -height : height;
    const HFONT candidate = CreateFontIndirectW(&font);
    bool fits = true;
    for (HWND field : fields) {
      SendMessageW(field, WM_SETFONT, reinterpret_cast<WPARAM>(candidate), TRUE);
      // A new font brings margins of its own; the box is narrow enough as it is.
      SendMessageW(field, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
      fits = fits && Fits(field, digits);
    }
    // The fields have left the previous size behind: it can go.
    if (previous != nullptr) DeleteObject(previous);
    if (fits || height == 1) return candidate;
    previous = candidate;
  }
  return previous;
}

}  // namespace quevra::win32
