#include "dialog/win32/diagram.h"

#include <array>
#include <ranges>

#include "dialog/parameter_form.h"

namespace quevra::win32 {
namespace {

// A GDI object owned for the length of one paint.
class GdiObject {
public:
  explicit GdiObject(HGDIOBJ object) : object_(object) {}
  ~GdiObject() { DeleteObject(object_); }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  HGDIOBJ get() const { return object_; }

private:
  HGDIOBJ object_;
};

POINT ToPixels(form::TwipPoint p, int dpi) {
  return {form::TwipsToPixels(p.x, dpi), form::TwipsToPixels(p.y, dpi)};
}

}  // namespace

DiagramColours SystemDiagramColours(bool highContrast) {
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  if (highContrast) return {ink, face, ink, ink};
  return {ink, face, RGB(255, 0, 0), RGB(0, 0, 255)};
}

bool HighContrastOn() {
  HIGHCONTRASTW settings{};
  settings.cbSize = sizeof settings;
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof settings, &settings, 0) != FALSE &&
         (settings.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

void PaintDiagram(HDC dc, UINT dpiValue, const DiagramColours& colours) {
  const int dpi = static_cast<int>(dpiValue);
  const COLORREF ink = colours.ink;
  const int width = form::PenWidth(dpi);
  const GdiObject solid(CreatePen(PS_SOLID, width, ink));
  // GDI's own dash styles are fixed in pixels and drawn solid when wider than
  // one: a pattern of our own scales with the pen. Geometric, because only a
  // geometric pen's pattern is in pixels (a cosmetic one's is in the device's
  // style units); flat ends keep each dash as long as the pattern says.
  const std::array<int, 4> pattern = form::DashDotPattern(dpi);
  const std::array<DWORD, 4> styles{static_cast<DWORD>(pattern[0]), static_cast<DWORD>(pattern[1]),
                                    static_cast<DWORD>(pattern[2]), static_cast<DWORD>(pattern[3])};
  const LOGBRUSH inkBrush{BS_SOLID, ink, 0};
  const GdiObject dashDot(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT,
                                       static_cast<DWORD>(width), &inkBrush,
                                       static_cast<DWORD>(styles.size()), styles.data()));
  // A mask's border is its edge, not a line: it stays one pixel.
  const GdiObject maskPen(CreatePen(PS_SOLID, 1, colours.background));
  const GdiObject maskFill(CreateSolidBrush(colours.background));
  const GdiObject directionFill(CreateSolidBrush(colours.directionMarker));
  const GdiObject baseFill(CreateSolidBrush(colours.baseMarker));
  const HGDIOBJ noFill = GetStockObject(NULL_BRUSH);

  const int saved = SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);  // the gaps of a dash-dot line show what lies behind
  // The table lists the elements front to back.
  for (const form::DiagramElement& e : std::views::reverse(form::kDiagram)) {
    if (e.IsLine()) {
      SelectObject(dc, e.kind == form::DiagramKind::DashDotLine ? dashDot.get() : solid.get());
      const POINT from = ToPixels(e.from, dpi);
      const POINT to = ToPixels(e.to, dpi);
      MoveToEx(dc, from.x, from.y, nullptr);
      LineTo(dc, to.x, to.y);
      // LineTo leaves out the last pixel; the dimension lines meet at their ends.
      if (e.kind == form::DiagramKind::SolidLine) SetPixelV(dc, to.x, to.y, ink);
      continue;
    }
    if (e.kind == form::DiagramKind::Mask) {
      const form::PixelBox b = form::ToPixels(e.box, dpi);
      SelectObject(dc, maskPen.get());
      SelectObject(dc, maskFill.get());
      Rectangle(dc, b.left, b.top, b.right, b.bottom);
      continue;
    }
    const form::PixelBox c = form::CircleToPixels(e.box, dpi);
    SelectObject(dc, solid.get());
    switch (e.kind) {
      case form::DiagramKind::BlueMarker: SelectObject(dc, directionFill.get()); break;
      case form::DiagramKind::RedMarker: SelectObject(dc, baseFill.get()); break;
      default: SelectObject(dc, noFill); break;
    }
    Ellipse(dc, c.left, c.top, c.right, c.bottom);
  }
  // Deselects our pens and brushes before they are deleted.
  RestoreDC(dc, saved);
}

}  // namespace quevra::win32
