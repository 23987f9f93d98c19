#pragma once
// Paints the dialog's explanatory diagram (parameter_form's kDiagram).

#include <windows.h>

namespace quevra::win32 {

// Draws every element, back to front, at `dpi` onto a client area whose
// background is already the button face. Only paints: creates and frees its
// pens and brushes, and leaves the device context as it found it.
void PaintDiagram(HDC dc, UINT dpi);

}  // namespace quevra::win32
