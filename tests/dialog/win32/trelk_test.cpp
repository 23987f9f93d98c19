// The Win32 adapter with real windows: layout at the window's DPI and after a
// DPI change, the settings of the controls, and the handlers behind real edit
// controls and buttons. Needs a window system (under Wine: an X display);
// without one every test is skipped, and ctest reports them as skipped.

#include "dialog/win32/trelk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog/parameter_form.h"
#include "wave/run_execute.h"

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

class TrelkWindow : public ::testing::Test {
protected:
  void SetUp() override {
    if (!trelk_.Create(nullptr, nullptr)) GTEST_SKIP() << "no window system";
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
    EXPECT_EQ(logfont.lfHeight, -MulDiv(9, dpi, 72)) << dpi;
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
    RECT suggested{40, 30, 40 + 900, 30 + 700};
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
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

TEST_F(TrelkWindow, CancelClosesTheWindowAndQuitsWithNothingWritten) {
  SendMessageW(Item(ids::kCommand2), BM_CLICK, 0, 0);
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

}  // namespace
}  // namespace quevra::win32
