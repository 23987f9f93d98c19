// The Win32 adapter with real windows: layout at the window's DPI and after a
// DPI change, the settings of the controls, and the handlers behind real edit
// controls and buttons. Needs a window system (under Wine: an X display);
// without one every test is skipped, and ctest reports them as skipped, except
// with CI=true: there a missing display is a broken machine, and they fail.

#include "dialog/win32/trelk.h"

#include <gtest/gtest.h>
#include <imm.h>
#include <oleacc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "dialog/parameter_form.h"
#include "dialog/win32/diagram.h"
#include "dialog/win32/dpi.h"
#include "dialog/win32/field_font.h"
#include "win32/text_convert.h"
#include "run/run_execute.h"
#include "support/temp_dir.h"

namespace quevra::win32 {
namespace {

std::wstring TextOf(HWND control) {
  wchar_t buffer[64] = {};
  GetWindowTextW(control, buffer, 64);
  return buffer;
}

RECT ClientRectOf(HWND control, HWND parent) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

bool WindowSystemRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

void SendDpiChange(HWND window, int dpi) {
  RECT suggested{40, 30, 40 + 900, 30 + 700};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

// Measured here, apart from the dialog's own reckoning: the widest of all the
// texts 000 to 999 in the font the field has, and the caret beside it.
int WidestThreeDigitsAndCaret(HWND field) {
  const HDC dc = GetDC(field);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(field, WM_GETFONT, 0, 0)));
  int widest = 0;
  for (int n = 0; n < 1000; ++n) {
    wchar_t text[4];
    std::swprintf(text, 4, L"%03d", n);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, 3, &extent);
    widest = std::max(widest, static_cast<int>(extent.cx));
  }
  SelectObject(dc, old);
  ReleaseDC(field, dc);
  DWORD caret = 0;
  if (!SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &caret, 0) || caret == 0) caret = 1;
  return widest + static_cast<int>(caret);
}

int FormatWidth(HWND field) {
  RECT rect{};
  SendMessageW(field, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
  return rect.right - rect.left;
}

class TrelkWindow : public ::testing::Test {
protected:
  void SetUp() override {
    if (!trelk_.Create(nullptr, nullptr)) {
      if (WindowSystemRequired()) GTEST_FAIL() << "no window system, and CI=true requires one";
      GTEST_SKIP() << "no window system";
    }
    window_ = trelk_.window();
  }
  HWND Item(int id) const { return GetDlgItem(window_, id); }

  // Every control where the form puts it at `dpi`, and the client area.
  void ExpectLayoutAt(int dpi) const {
    RECT client;
    GetClientRect(window_, &client);
    EXPECT_EQ(client.right, form::TwipsToPixels(form::kClientWidth, dpi)) << dpi;
    EXPECT_EQ(client.bottom, form::TwipsToPixels(form::kClientHeight, dpi)) << dpi;
    for (const form::ControlRow& row : form::kControls) {
      const RECT got = ClientRectOf(Item(row.id), window_);
      const form::PixelBox want = form::ToPixels(form::ClientBox(row), dpi);
      EXPECT_EQ(got.left, want.left) << row.name << " at " << dpi;
      EXPECT_EQ(got.top, want.top) << row.name << " at " << dpi;
      EXPECT_EQ(got.bottom, want.bottom) << row.name << " at " << dpi;
      // Labels may grow to the right to show their whole text.
      if (row.kind == form::ControlKind::StaticText) {
        EXPECT_GE(got.right, want.right) << row.name << " at " << dpi;
      } else {
        EXPECT_EQ(got.right, want.right) << row.name << " at " << dpi;
      }
    }
    const auto font = reinterpret_cast<HFONT>(SendMessageW(Item(ids::kText1), WM_GETFONT, 0, 0));
    LOGFONTW logfont{};
    GetObjectW(font, sizeof logfont, &logfont);
    // The design size, or a smaller one where the digits would not fit.
    EXPECT_LT(logfont.lfHeight, 0) << dpi;
    EXPECT_GE(logfont.lfHeight, -MulDiv(9, dpi, 72)) << dpi;
    EXPECT_EQ(std::wstring(logfont.lfFaceName), Widen(form::kFieldFont.face));
    EXPECT_EQ(logfont.lfWeight, FW_BOLD);
    EXPECT_EQ(logfont.lfCharSet, SHIFTJIS_CHARSET);
  }

  Trelk trelk_{GetModuleHandleW(nullptr)};
  HWND window_ = nullptr;
};

TEST_F(TrelkWindow, OpensAtTheFormsLayout) {
  const HDC screen = GetDC(nullptr);
  const int systemDpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  ExpectLayoutAt(systemDpi);
}

TEST_F(TrelkWindow, FollowsADpiChange) {
  for (int dpi : {192, 144, 120, 96}) {
    SendDpiChange(window_, dpi);
    ExpectLayoutAt(dpi);
    RECT frame;
    GetWindowRect(window_, &frame);
    EXPECT_EQ(frame.left, 40) << dpi;
    EXPECT_EQ(frame.top, 30) << dpi;
  }
}

TEST_F(TrelkWindow, HasNoTitleBarButtonsAndItsCaption) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
  EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
  EXPECT_NE(style & WS_CAPTION, 0u);
  EXPECT_EQ(TextOf(window_), L"Quevra\u3000\uff4a\uff57\uff57\u5916\u90e8\u5909\u5f62");
}

TEST_F(TrelkWindow, FieldsAreRightAlignedAndTakeThreeCharacters) {
  for (int id : {ids::kText1, ids::kText2, ids::kText3}) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(Item(id), GWL_STYLE));
    EXPECT_NE(style & ES_RIGHT, 0u) << id;
    EXPECT_EQ(SendMessageW(Item(id), EM_GETLIMITTEXT, 0, 0), 3) << id;
  }
  EXPECT_EQ(TextOf(Item(ids::kText1)), L"100");
  EXPECT_EQ(TextOf(Item(ids::kText2)), L"20");
  EXPECT_EQ(TextOf(Item(ids::kText3)), L"30");
}

// The box keeps the form's size; the text must fit in it, with the font the
// font mapper really gave (under Wine a substitute face).
TEST_F(TrelkWindow, FieldsHoldThreeDigitsAndTheCaretAtEveryDpi) {
  for (int dpi : {96, 120, 144, 192}) {
    SendDpiChange(window_, dpi);
    for (int id : {ids::kText1, ids::kText2, ids::kText3}) {
      const HWND field = Item(id);
      EXPECT_GE(FormatWidth(field), WidestThreeDigitsAndCaret(field)) << id << " at " << dpi;
      EXPECT_EQ(SendMessageW(field, EM_GETMARGINS, 0, 0), 0) << id << " at " << dpi;
    }
  }
}

// Every caption (buttons, options, frame, labels) in the dialog font at the
// window's DPI: asked for at its size in pixels there, and given at that size.
TEST_F(TrelkWindow, CaptionsTakeTheDialogFontAtTheWindowsDpi) {
  for (int dpi : {192, 144, 120, 96}) {
    SendDpiChange(window_, dpi);
    const int em = MulDiv(form::kDialogFont.points, dpi, 72);
    for (const form::ControlRow& row : form::kControls) {
      if (row.kind == form::ControlKind::TextField) continue;
      const auto font = reinterpret_cast<HFONT>(SendMessageW(Item(row.id), WM_GETFONT, 0, 0));
      ASSERT_NE(font, nullptr) << row.name << " at " << dpi;
      LOGFONTW logfont{};
      GetObjectW(font, sizeof logfont, &logfont);
      EXPECT_EQ(logfont.lfHeight, -em) << row.name << " at " << dpi;
      EXPECT_EQ(logfont.lfWeight, FW_NORMAL) << row.name << " at " << dpi;
      // What the font mapper made of it: the em square, ascent and descent
      // less the internal leading, is the size asked for, to the pixel the
      // face's own rounding of its ascent and descent may add.
      const HDC dc = GetDC(Item(row.id));
      const HGDIOBJ old = SelectObject(dc, font);
      TEXTMETRICW metrics{};
      GetTextMetricsW(dc, &metrics);
      SelectObject(dc, old);
      ReleaseDC(Item(row.id), dc);
      EXPECT_NEAR(metrics.tmHeight - metrics.tmInternalLeading, em, 1) << row.name << " at " << dpi;
    }
  }
}

// The fields' font as the form designs it, at 12 px: what FitFieldFont fits.
LOGFONTW DesignFieldFont() {
  LOGFONTW design{};
  design.lfHeight = -12;
  design.lfWeight = FW_BOLD;
  design.lfCharSet = SHIFTJIS_CHARSET;
  const std::wstring face = Widen(form::kFieldFont.face);
  std::copy(face.begin(), face.end(), design.lfFaceName);
  return design;
}

// Where the face is too wide even without margins, a smaller size of it, the
// largest that fits.
TEST(FieldFont, ShrinksToTheLargestSizeThatFits) {
  const HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"888", WS_POPUP | ES_RIGHT | ES_AUTOHSCROLL,
                                    0, 0, 22, 20, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (edit == nullptr) {
    if (WindowSystemRequired()) GTEST_FAIL() << "no window system, and CI=true requires one";
    GTEST_SKIP() << "no window system";
  }
  const LOGFONTW design = DesignFieldFont();
  const std::array<HWND, 1> fields{edit};
  const HFONT fitted = FitFieldFont(fields, design, 3);
  LOGFONTW got{};
  GetObjectW(fitted, sizeof got, &got);
  EXPECT_GT(got.lfHeight, design.lfHeight) << "12 px is too wide for this box";
  EXPECT_EQ(got.lfWeight, FW_BOLD);
  EXPECT_EQ(std::wstring(got.lfFaceName), std::wstring(design.lfFaceName));
  EXPECT_GE(FormatWidth(edit), WidestThreeDigitsAndCaret(edit));
  // One pixel more does not fit.
  LOGFONTW larger = got;
  larger.lfHeight -= 1;
  const HFONT next = CreateFontIndirectW(&larger);
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(next), FALSE);
  SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
  EXPECT_LT(FormatWidth(edit), WidestThreeDigitsAndCaret(edit)) << -larger.lfHeight << " px";
  DestroyWindow(edit);
  DeleteObject(next);
  DeleteObject(fitted);
}

// A field whose formatting rectangle holds the three widest digits exactly,
// with no pixel left for the caret: at that size the caret would push the
// text left and the first digit out of sight, so the fit takes a smaller one.
TEST(FieldFont, LeavesRoomForTheCaret) {
  const HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_POPUP | ES_RIGHT | ES_AUTOHSCROLL, 0, 0,
                                    80, 24, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (edit == nullptr) {
    if (WindowSystemRequired()) GTEST_FAIL() << "no window system, and CI=true requires one";
    GTEST_SKIP() << "no window system";
  }
  const LOGFONTW design = DesignFieldFont();
  const HFONT designFont = CreateFontIndirectW(&design);
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(designFont), FALSE);
  SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
  DWORD caret = 0;
  if (!SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &caret, 0) || caret == 0) caret = 1;
  const int digits = WidestThreeDigitsAndCaret(edit) - static_cast<int>(caret);
  RECT frame;
  GetWindowRect(edit, &frame);
  const int border = (frame.right - frame.left) - FormatWidth(edit);
  SetWindowPos(edit, nullptr, 0, 0, digits + border, 24, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  ASSERT_EQ(FormatWidth(edit), digits) << "the box is not at the boundary";
  const std::array<HWND, 1> fields{edit};
  const HFONT fitted = FitFieldFont(fields, design, 3);
  LOGFONTW got{};
  GetObjectW(fitted, sizeof got, &got);
  EXPECT_GT(got.lfHeight, design.lfHeight) << "12 px leaves no room for the caret";
  EXPECT_GE(FormatWidth(edit), WidestThreeDigitsAndCaret(edit)) << -got.lfHeight << " px";
  DestroyWindow(edit);
  DeleteObject(fitted);
  DeleteObject(designFont);
}

// The diagram painted at `dpi` into a bitmap of the client area: which
// pixels have the ink colour, and which colours appear at all.
class PaintedDiagram {
public:
  explicit PaintedDiagram(int dpi, const DiagramColours& colours = SystemDiagramColours(false))
      : width_(form::TwipsToPixels(form::kClientWidth, dpi)),
        height_(form::TwipsToPixels(form::kClientHeight, dpi)) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width_, -height_, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels_ = static_cast<const std::uint32_t*>(bits);
    old_ = SelectObject(dc_, bitmap_);
    const RECT all{0, 0, width_, height_};
    const HBRUSH background = CreateSolidBrush(colours.background);
    FillRect(dc_, &all, background);
    DeleteObject(background);
    PaintDiagram(dc_, static_cast<UINT>(dpi), colours);
    GdiFlush();
    ink_ = Pixel(colours.ink);
  }
  // A COLORREF as the bitmap holds it.
  static std::uint32_t Pixel(COLORREF c) {
    return (std::uint32_t{GetRValue(c)} << 16) | (std::uint32_t{GetGValue(c)} << 8) | GetBValue(c);
  }
  std::set<std::uint32_t> Colours() const {
    std::set<std::uint32_t> colours;
    for (int i = 0; i < width_ * height_; ++i) colours.insert(pixels_[i] & 0xFFFFFF);
    return colours;
  }
  std::uint32_t At(int x, int y) const { return pixels_[y * width_ + x] & 0xFFFFFF; }
  ~PaintedDiagram() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  bool Ink(int x, int y) const { return (pixels_[y * width_ + x] & 0xFFFFFF) == ink_; }
  // Pixels of ink in row y from x0 to x1 inclusive.
  int InkInRow(int y, int x0, int x1) const {
    int n = 0;
    for (int x = x0; x <= x1; ++x) n += Ink(x, y) ? 1 : 0;
    return n;
  }
  // The lengths of the runs of ink and of gaps down column x, from y0 to y1.
  std::vector<int> RunsInColumn(int x, int y0, int y1) const {
    std::vector<int> runs;
    bool inRun = Ink(x, y0);
    int length = 0;
    for (int y = y0; y <= y1; ++y) {
      if (Ink(x, y) != inRun) {
        runs.push_back(length);
        inRun = !inRun;
        length = 0;
      }
      ++length;
    }
    runs.push_back(length);
    return runs;
  }

private:
  int width_;
  int height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  const std::uint32_t* pixels_ = nullptr;
  std::uint32_t ink_ = 0;
};

// Whether `runs` go as `cycle` does, from any place in it on.
bool FollowsTheCycle(const std::vector<int>& runs, const std::vector<int>& cycle) {
  for (std::size_t start = 0; start < cycle.size(); ++start) {
    bool follows = true;
    for (std::size_t i = 0; i < runs.size() && follows; ++i)
      follows = runs[i] == cycle[(start + i) % cycle.size()];
    if (follows) return true;
  }
  return false;
}

// At 200 % the lines are two pixels wide and the dash-dot pattern twice as
// long, so the sketch keeps its weight beside the doubled text.
TEST(Diagram, PensAndDashesScaleWithTheDpi) {
  const auto px = [](int twips, int dpi) { return form::TwipsToPixels(twips, dpi); };
  for (int dpi : {96, 192}) {
    const PaintedDiagram diagram(dpi);
    const int scale = dpi / 96;
    // Line5, the solid height dimension at x 480, across a row of its middle.
    const int x5 = px(480, dpi);
    EXPECT_EQ(diagram.InkInRow(px(1500, dpi), x5 - 6, x5 + 6), scale) << "Line5 at " << dpi;
    // Line12, dash-dot at x 2160, between y 840 and the crossing at 1560: the
    // column where it lies, and its width.
    const int x12 = px(2160, dpi);
    const int y0 = px(840, dpi) + 1;
    const int y1 = px(1560, dpi) - 4 * scale;
    int column = x12 - 3;
    int widest = 0;
    for (int x = x12 - 3; x <= x12 + 3; ++x) {
      int ink = 0;
      for (int y = y0; y <= y1; ++y) ink += diagram.Ink(x, y) ? 1 : 0;
      if (ink > widest) {
        widest = ink;
        column = x;
      }
    }
    // A row inside the first dash, clear of Line8's end.
    EXPECT_EQ(diagram.InkInRow(px(840, dpi) + 4 * scale, x12 - 6, x12 + 6), scale) << "Line12 at " << dpi;
    std::vector<int> runs = diagram.RunsInColumn(column, y0, y1);
    ASSERT_GE(runs.size(), 6u) << dpi << ": " << ::testing::PrintToString(runs);
    runs.erase(runs.begin());  // the ends may be cut
    runs.pop_back();
    // A dash of 9 pixels, a gap of 6, a dot of 3, a gap of 6, over and over,
    // wherever the column starts in it; at 192 DPI each twice as long.
    std::vector<int> cycle{9, 6, 3, 6};
    for (int& length : cycle) length *= scale;
    EXPECT_TRUE(FollowsTheCycle(runs, cycle)) << dpi << ": " << ::testing::PrintToString(runs);
  }
}

// In a high-contrast theme everything is drawn in the theme's window-text
// colour on the dialog's background, the markers too; otherwise the markers
// are red and blue. A theme is a pair of colours the system gives, so besides
// the system's own, two pairs as high-contrast themes set them.
TEST(Diagram, HighContrastDrawsInTheThemesTwoColoursOnly) {
  const DiagramColours system = SystemDiagramColours(true);
  EXPECT_EQ(system.ink, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(system.background, GetSysColor(COLOR_BTNFACE));
  struct Row {
    const char* theme;
    DiagramColours colours;
  };
  const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0), yellow = RGB(255, 255, 0);
  const Row rows[] = {
      {"the system's colours", system},
      {"white on black", {white, black, white, white}},
      {"yellow on black", {yellow, black, yellow, yellow}},
  };
  for (const Row& row : rows) {
    for (int dpi : {96, 192}) {
      const PaintedDiagram diagram(dpi, row.colours);
      const std::set<std::uint32_t> want{PaintedDiagram::Pixel(row.colours.ink),
                                         PaintedDiagram::Pixel(row.colours.background)};
      EXPECT_EQ(diagram.Colours(), want) << row.theme << " at " << dpi;
      // The markers are filled, not left as rings: their centres are ink.
      for (const form::DiagramElement& e : form::kDiagram) {
        if (e.kind != form::DiagramKind::RedMarker && e.kind != form::DiagramKind::BlueMarker) continue;
        const form::PixelBox c = form::CircleToPixels(e.box, dpi);
        EXPECT_TRUE(diagram.Ink((c.left + c.right) / 2, (c.top + c.bottom) / 2)) << e.name << ", " << row.theme;
      }
    }
  }
  // Without high contrast the base marker is red and the direction marker blue.
  const PaintedDiagram plain(96);
  const std::set<std::uint32_t> four{
      PaintedDiagram::Pixel(GetSysColor(COLOR_WINDOWTEXT)), PaintedDiagram::Pixel(GetSysColor(COLOR_BTNFACE)),
      PaintedDiagram::Pixel(RGB(255, 0, 0)), PaintedDiagram::Pixel(RGB(0, 0, 255))};
  EXPECT_EQ(plain.Colours(), four);
  const form::PixelBox base = form::CircleToPixels(form::kDiagram[19].box, 96);
  EXPECT_EQ(form::kDiagram[19].kind, form::DiagramKind::RedMarker);
  EXPECT_EQ(plain.At((base.left + base.right) / 2, (base.top + base.bottom) / 2), 0xFF0000u);
}

// What a screen reader reads, through the system's accessibility interface.
struct Accessible {
  std::wstring name;
  std::wstring description;
  long role = 0;
  RECT location{};
};

std::wstring Take(BSTR text) {
  std::wstring out = text != nullptr ? text : L"";
  SysFreeString(text);
  return out;
}

Accessible ReadAccessible(HWND window) {
  Accessible read;
  IAccessible* object = nullptr;
  const HRESULT hr = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                reinterpret_cast<void**>(&object));
  EXPECT_TRUE(SUCCEEDED(hr) && object != nullptr) << std::hex << hr;
  if (object == nullptr) return read;
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  if (object->get_accName(self, &text) == S_OK) read.name = Take(text);
  text = nullptr;
  if (object->get_accDescription(self, &text) == S_OK) read.description = Take(text);
  VARIANT role;
  VariantInit(&role);
  if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4) read.role = role.lVal;
  long left = 0, top = 0, width = 0, height = 0;
  if (SUCCEEDED(object->accLocation(&left, &top, &width, &height, self)))
    read.location = {left, top, left + width, top + height};
  object->Release();
  return read;
}

class ComApartment {
public:
  ComApartment() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (initialised_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

private:
  bool initialised_;
};

TEST_F(TrelkWindow, FieldsHaveAccessibleNames) {
  const ComApartment com;
  const std::pair<int, const wchar_t*> want[] = {
      {ids::kText1, L"\u9ad8\u3055"}, {ids::kText2, L"\u534a\u5f84"}, {ids::kText3, L"\u5dfe"}};  // 高さ 半径 巾
  for (const auto& [id, name] : want) {
    const Accessible field = ReadAccessible(Item(id));
    EXPECT_EQ(field.name, name) << id;
    EXPECT_EQ(field.role, ROLE_SYSTEM_TEXT) << id;
  }
}

// The diagram's stand-in: a diagram with a name and a description, where the
// sketch is, that neither paints nor takes the mouse.
TEST_F(TrelkWindow, DiagramHasAnAccessibleDescription) {
  const ComApartment com;
  const HWND standIn = Item(ids::kDiagram);
  ASSERT_NE(standIn, nullptr);
  const Accessible diagram = ReadAccessible(standIn);
  EXPECT_EQ(diagram.name, Widen(form::kDiagramName));
  EXPECT_EQ(diagram.description, Widen(form::kDiagramDescription));
  EXPECT_FALSE(diagram.description.empty());
  EXPECT_EQ(diagram.role, ROLE_SYSTEM_DIAGRAM);
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  const form::PixelBox box = form::ToPixels(form::DiagramBox(), dpi);
  RECT want{box.left, box.top, box.right, box.bottom};
  MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&want), 2);
  EXPECT_EQ(diagram.location.left, want.left);
  EXPECT_EQ(diagram.location.top, want.top);
  EXPECT_EQ(diagram.location.right, want.right);
  EXPECT_EQ(diagram.location.bottom, want.bottom);
  // Behind every control, so it never covers one.
  EXPECT_EQ(GetWindow(standIn, GW_HWNDNEXT), nullptr);
  // A click on the sketch reaches the dialog, as before. Topmost: a window of
  // another test on the same desktop must not be what lies at the point.
  SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  POINT inside{form::TwipsToPixels(3000, dpi), form::TwipsToPixels(2000, dpi)};
  ClientToScreen(window_, &inside);
  EXPECT_EQ(WindowFromPoint(inside), window_);
}

// A screen reader's highlight and hit-testing cover the sketch at every DPI
// the window moves to, not its place at 96 DPI.
TEST_F(TrelkWindow, DiagramsAccessibleBoxFollowsTheDpi) {
  const ComApartment com;
  for (int dpi : {192, 144, 120, 96}) {
    SendDpiChange(window_, dpi);
    const form::PixelBox box = form::ToPixels(form::DiagramBox(), dpi);
    RECT want{box.left, box.top, box.right, box.bottom};
    MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&want), 2);
    const RECT got = ReadAccessible(Item(ids::kDiagram)).location;
    EXPECT_EQ(got.left, want.left) << dpi;
    EXPECT_EQ(got.top, want.top) << dpi;
    EXPECT_EQ(got.right, want.right) << dpi;
    EXPECT_EQ(got.bottom, want.bottom) << dpi;
  }
}

// The fields take numbers only: no IME composes in them, whatever its state.
TEST_F(TrelkWindow, FieldsHaveNoImeContext) {
  for (int id : {ids::kText1, ids::kText2, ids::kText3}) {
    const HIMC context = ImmGetContext(Item(id));
    EXPECT_EQ(context, nullptr) << id;
    if (context != nullptr) {
      EXPECT_FALSE(ImmGetOpenStatus(context)) << id;
      ImmReleaseContext(Item(id), context);
    }
  }
}

TEST_F(TrelkWindow, TabWalksTheFormsOrderAndCheck1LiesBeforeFrame1) {
  std::vector<int> order;
  HWND control = Item(ids::kText1);
  for (int i = 0; i < 8; ++i) {
    order.push_back(GetDlgCtrlID(control));
    control = GetNextDlgTabItem(window_, control, FALSE);
  }
  EXPECT_EQ(order, (std::vector<int>{ids::kText1, ids::kText2, ids::kText3, ids::kCheck1,
                                     ids::kCommand1, ids::kCommand2, ids::kCheck2, ids::kText1}));
  // z-order from the front: the check boxes paint over the frame.
  std::vector<int> front;
  for (HWND c = GetWindow(window_, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    front.push_back(GetDlgCtrlID(c));
  const auto at = [&front](int id) { return std::find(front.begin(), front.end(), id) - front.begin(); };
  EXPECT_LT(at(ids::kCheck1), at(ids::kFrame1));
  EXPECT_LT(at(ids::kCheck2), at(ids::kFrame1));
}

// The window system raises EN_CHANGE inside SetWindowTextW: the guard's
// re-set runs its second, idle round there, and the default ends selected.
TEST_F(TrelkWindow, GuardRestoresTheDefaultSelected) {
  const HWND text2 = Item(ids::kText2);
  SetWindowTextW(text2, L"0");
  EXPECT_EQ(TextOf(text2), L"20");
  DWORD start = 1, end = 0;
  SendMessageW(text2, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 2u);
  SetWindowTextW(text2, L"7");
  EXPECT_EQ(TextOf(text2), L"7");
}

TEST_F(TrelkWindow, OptionsActOnTheRealControls) {
  const auto readOnly = [this](int id) {
    return (GetWindowLongPtrW(Item(id), GWL_STYLE) & ES_READONLY) != 0;
  };
  SendMessageW(Item(ids::kCheck2), BM_CLICK, 0, 0);
  EXPECT_EQ(TextOf(Item(ids::kText1)), L"54");
  EXPECT_EQ(TextOf(Item(ids::kText2)), L"10");
  EXPECT_EQ(TextOf(Item(ids::kText3)), L"15");
  EXPECT_FALSE(readOnly(ids::kText1));
  EXPECT_TRUE(readOnly(ids::kText2));
  EXPECT_TRUE(readOnly(ids::kText3));
  SendMessageW(Item(ids::kCheck1), BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindowEnabled(Item(ids::kText3)));
  SendMessageW(Item(ids::kCheck2), BM_CLICK, 0, 0);
  EXPECT_EQ(TextOf(Item(ids::kText3)), L"30");
  EXPECT_FALSE(readOnly(ids::kText3));
  EXPECT_FALSE(IsWindowEnabled(Item(ids::kText3)));
}

TEST_F(TrelkWindow, EnterAndEscapeMeanNothing) {
  SendMessageW(window_, WM_COMMAND, IDOK, 0);
  SendMessageW(window_, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_EQ(trelk_.window(), window_);
}

// Cancel, and a close from outside the dialog (Alt+F4, the taskbar's Close,
// a window manager's), which Windows sends as WM_CLOSE.
class TrelkEnd : public TrelkWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(TrelkEnd, ClosesTheWindowAndQuitsWithNothingWritten) {
  if (std::string(GetParam()) == "Cancel")
    SendMessageW(Item(ids::kCommand2), BM_CLICK, 0, 0);
  else
    SendMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_EQ(trelk_.window(), nullptr);
  MSG message{};
  bool quit = false;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    if (message.message == WM_QUIT) {
      quit = true;
      break;
    }
  EXPECT_TRUE(quit);
  EXPECT_EQ(static_cast<int>(message.wParam), kExitNothingWritten);
}

INSTANTIATE_TEST_SUITE_P(By, TrelkEnd, ::testing::Values("Cancel", "WM_CLOSE"),
                         [](const ::testing::TestParamInfo<const char*>& name) {
                           return std::string(name.param) == "Cancel" ? "Cancel" : "Close";
                         });

// Whether the dialog then ends with Execute or Cancel, the temporary file that
// a run killed before its rename left is gone: the dialog removes such files
// when it opens, in its working folder, and nothing else.
TEST(TrelkStart, RemovesTheTemporariesOfKilledRunsThenCancelWritesNothing) {
  const std::string leftover = "temp.txt.quevra-0.tmp";  // no writer holds it
  const std::string live = "temp.txt.quevra-1.tmp";
  test::TempDir dir;
  dir.Write(leftover, "the complete wave of a killed run\r\n");
  // Held as a writer holds its temporary: open, sharing nothing.
  const HANDLE writer = CreateFileW((dir.path() / live).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  dir.Write("temp.txt", "old\r\n");
  wchar_t before[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, before), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
  Trelk trelk(GetModuleHandleW(nullptr));
  const bool created = trelk.Create(nullptr, nullptr);
  if (created) SendMessageW(GetDlgItem(trelk.window(), ids::kCommand2), BM_CLICK, 0, 0);
  SetCurrentDirectoryW(before);
  CloseHandle(writer);  // the sweep was at the opening
  if (!created) {
    if (WindowSystemRequired()) GTEST_FAIL() << "no window system, and CI=true requires one";
    GTEST_SKIP() << "no window system";
  }
  EXPECT_FALSE(dir.Exists(leftover));
  EXPECT_TRUE(dir.Exists(live)) << "a live writer's file was removed";
  EXPECT_EQ(dir.Read("temp.txt"), "old\r\n");
  EXPECT_EQ(trelk.window(), nullptr) << "Cancel did not end the dialog";
}

// The message box as it opens: read by a timer of this thread, which runs in
// the box's modal loop, and closed with OK.
struct BoxSeen {
  bool seen = false;
  std::wstring text;
  HICON icon = nullptr;
};
BoxSeen boxSeen;

void CALLBACK ReadAndCloseTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM found) CALLBACK -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(w, name, 16);
        if (std::wstring(name) != L"#32770" || !IsWindowVisible(w)) return TRUE;
        *reinterpret_cast<HWND*>(found) = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&box));
  if (box == nullptr) return;
  KillTimer(nullptr, timer);
  boxSeen.seen = true;
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
    wchar_t name[16] = {};
    GetClassNameW(child, name, 16);
    if (_wcsicmp(name, L"Static") != 0) continue;
    if ((style & SS_TYPEMASK) == SS_ICON)
      boxSeen.icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    else if (boxSeen.text.empty())
      boxSeen.text = TextOf(child);
  }
  PostMessageW(box, WM_COMMAND, IDOK, 0);
}

// A message is a warning: the box shows the warning icon (and Windows plays
// the warning's sound with it), not the information one.
TEST(TrelkMessage, ShowsTheWarningIcon) {
  // A quit that an earlier test's dialog posted would end the box's modal
  // loop before it shows.
  MSG pending;
  while (PeekMessageW(&pending, nullptr, 0, 0, PM_REMOVE)) {
  }
  test::TempDir dir;
  dir.Write("jwc_temp.txt", "hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n");
  wchar_t before[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, before), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
  Trelk trelk(GetModuleHandleW(nullptr));
  const bool created = trelk.Create(nullptr, nullptr);
  if (created) {
    boxSeen = {};
    SetWindowTextW(GetDlgItem(trelk.window(), ids::kText2), L"40");  // a radius above the width of 30
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &ReadAndCloseTheBox);
    SendMessageW(GetDlgItem(trelk.window(), ids::kCommand1), BM_CLICK, 0, 0);
    KillTimer(nullptr, timer);
  }
  SetCurrentDirectoryW(before);
  if (!created) {
    if (WindowSystemRequired()) GTEST_FAIL() << "no window system, and CI=true requires one";
    GTEST_SKIP() << "no window system";
  }
  ASSERT_TRUE(boxSeen.seen) << "no message box";
  EXPECT_EQ(boxSeen.text, L"\u5dfe\u3088\u308a\u5927\u304d\u306a\u534a\u5f84\u306e\u6307\u5b9a\u306f\u51fa\u6765"
                          L"\u307e\u305b\u3093");  // 巾より大きな半径の指定は出来ません
  EXPECT_EQ(boxSeen.icon, LoadIconW(nullptr, IDI_WARNING));
  EXPECT_NE(boxSeen.icon, LoadIconW(nullptr, IDI_INFORMATION));
  EXPECT_FALSE(dir.Exists("temp.txt"));
}

// The high-contrast setting as the system would report it. Wine keeps none
// (SPI_SETHIGHCONTRAST fails there and SPI_GETHIGHCONTRAST says off), so the
// dialog is given this stand-in for the system's answer.
bool highContrastSetting = false;
bool HighContrastSetting() { return highContrastSetting; }

// What the dialog's own painting put on the screen at the two markers' centres.
struct MarkerColours {
  COLORREF base;
  COLORREF direction;
};

MarkerColours ReadMarkers(HWND window) {
  UpdateWindow(window);
  const UINT dpi = WindowDpi(window);
  const auto centre = [&](form::DiagramKind kind) {
    for (const form::DiagramElement& e : form::kDiagram)
      if (e.kind == kind) {
        const form::PixelBox c = form::CircleToPixels(e.box, static_cast<int>(dpi));
        return POINT{(c.left + c.right) / 2, (c.top + c.bottom) / 2};
      }
    return POINT{0, 0};
  };
  const POINT base = centre(form::DiagramKind::RedMarker);
  const POINT direction = centre(form::DiagramKind::BlueMarker);
  const HDC dc = GetDC(window);
  const MarkerColours read{GetPixel(dc, base.x, base.y), GetPixel(dc, direction.x, direction.y)};
  ReleaseDC(window, dc);
  return read;
}

class TrelkHighContrast : public ::testing::Test {
protected:
  void Open(bool highContrast) {
    highContrastSetting = highContrast;
    if (!trelk_.Create(nullptr, nullptr)) {
      if (WindowSystemRequired()) GTEST_FAIL() << "no window system, and CI=true requires one";
      GTEST_SKIP() << "no window system";
    }
    window_ = trelk_.window();
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(window_, SW_SHOWNA);
  }
  void ExpectMarkers(bool highContrast, const char* when) {
    const MarkerColours got = ReadMarkers(window_);
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    EXPECT_EQ(got.base, highContrast ? ink : RGB(255, 0, 0)) << when;
    EXPECT_EQ(got.direction, highContrast ? ink : RGB(0, 0, 255)) << when;
  }

  Trelk trelk_{GetModuleHandleW(nullptr), &HighContrastSetting};
  HWND window_ = nullptr;
};

// On at the start: the markers in the theme's text colour from the first paint.
TEST_F(TrelkHighContrast, OnAtTheStartPaintsTheMarkersInTheThemesColour) {
  Open(true);
  if (window_ == nullptr) return;
  ExpectMarkers(true, "high contrast at the start");
}

// Switched while the dialog is open, as the system tells every window: a
// setting change for high contrast, and a change of the system's colours.
TEST_F(TrelkHighContrast, FollowsASwitchWhileOpen) {
  Open(false);
  if (window_ == nullptr) return;
  ExpectMarkers(false, "no high contrast at the start");
  highContrastSetting = true;
  SendMessageW(window_, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
  ExpectMarkers(true, "after WM_SETTINGCHANGE switched it on");
  highContrastSetting = false;
  SendMessageW(window_, WM_SYSCOLORCHANGE, 0, 0);
  ExpectMarkers(false, "after WM_SYSCOLORCHANGE with it off");
  highContrastSetting = true;
  SendMessageW(window_, WM_SYSCOLORCHANGE, 0, 0);
  ExpectMarkers(true, "after WM_SYSCOLORCHANGE with it on");
}

}  // namespace
}  // namespace quevra::win32

#ifdef QUEVRA_WITHOUT_DPI_FUNCTIONS
// The program of these tests hides the per-monitor DPI functions (the
// fallbacks' run): so they are, and the rest of user32 is there.
bool DpiFunctionsHidden();
TEST(WithoutDpiFunctions, TheProgramFindsNeitherFunction) { EXPECT_TRUE(DpiFunctionsHidden()); }
#endif
