#pragma once
// Paints the dialog's explanatory diagram (parameter_form's kDiagram).

#include <windows.h>

namespace quevra::win32 {

struct DiagramColours {
  COLORREF ink;         // lines and outlines
  COLORREF background;  // the masks: the dialog's background
  COLORREF baseMarker;
  COLORREF directionMarker;
};

// The system's colours: the window-text colour on the button face of the
// dialog's background, the markers pure red and blue; in a high-contrast theme
// the markers too are in the window-text colour, so that only the theme's two
// colours appear.
DiagramColours SystemDiagramColours(bool highContrast);

// Whether the user has chosen a high-contrast theme.
bool HighContrastOn();

// Draws every element, back to front, at `dpi` onto a client area whose
// background is already colours.background. Only paints: creates and frees
// its pens and brushes, and leaves the device context as it found it.
void PaintDiagram(HDC dc, UINT dpi, const DiagramColours& colours);

}  // namespace quevra::win32
