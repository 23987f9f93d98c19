#pragma once
// The font of the three fields, fitted to their boxes: the boxes keep the
// form's size, and the text fits in them whatever face the font mapper gives.

#include <windows.h>

#include <span>

namespace quevra::win32 {

// Pixels the edit control's caret takes beside the text.
int CaretWidth();

// The width of the widest text of `digits` decimal digits in the font selected
// into `dc`.
int WidestDigitsWidth(HDC dc, int digits);

// Gives every field zero margins and the font `design`, or the largest smaller
// size of it with which `digits` digits and the caret fit in every field's
// formatting rectangle; the fields must have their final size. The font is
// the caller's, to delete once the fields have another.
HFONT FitFieldFont(std::span<const HWND> fields, const LOGFONTW& design, int digits);

}  // namespace quevra::win32
