#pragma once
// The dialog `Trelk` on Win32: one top-level window built from parameter_form's
// tables, painting the diagram, following its monitor's DPI, and routing the
// controls' events to control_handlers and Execute to RunExecute.

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "dialog/control_handlers.h"
#include "dialog/win32/diagram.h"

namespace quevra::win32 {

class Trelk final : private DialogControls {
public:
  // Whether a high-contrast theme is on, asked at the start and at every
  // change of the system's colours. A test may stand in for the system's
  // answer: Wine keeps no high-contrast setting.
  using HighContrastQuery = bool (*)();

  explicit Trelk(HINSTANCE instance, HighContrastQuery highContrastOn = &HighContrastOn);
  ~Trelk();
  Trelk(const Trelk&) = delete;
  Trelk& operator=(const Trelk&) = delete;

  // Creates the window with its controls, hidden; false if Windows refuses.
  // The icons stay owned by the caller and must outlive the window.
  bool Create(HICON icon, HICON smallIcon);
  void Show(int showCommand);

  // The window, for IsDialogMessage; null once the dialog has ended.
  HWND window() const { return hwnd_; }

private:
  struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
  };
  using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  void OnCreate();
  void OnCommand(int id, int code);
  void OnActivate(bool active);
  void OnDpiChanged(UINT dpi, const RECT& suggested);
  void OnPaint();
  void OnColoursChanged();  // system colours or the high-contrast setting
  void Execute();
  // Focus moved in code passes the dialog manager by, which frames a push
  // button as the default while it has the focus (Enter presses a focused
  // button only while it is framed) and unframes it when the focus leaves.
  // These do what it would: no button looks like the default unless focused.
  void MoveFocus(HWND control);
  void MarkDefaultButton(HWND focus);

  // Fonts, positions and the window's size for dpi_.
  void LayOutAtDpi();  // the fonts, then LayOut, then the fields' font fitted to them
  void LayOut();
  void SizeWindow(const POINT* topLeft);
  static SIZE WindowSizeAt(UINT dpi);  // the outer size for the client area at dpi

  HWND Control(int id) const { return GetDlgItem(hwnd_, id); }

  // DialogControls
  std::string GetText(Field field) override;
  void SetText(Field field, std::string_view text) override;
  void SelectAll(Field field) override;
  int GetCheck(Option option) override;
  void SetEnabled(Field field, bool enabled) override;
  void SetReadOnly(Field field, bool readOnly) override;
  void EndProcess(int exitStatus) override;

  HINSTANCE instance_;
  HighContrastQuery highContrastOn_;
  HWND hwnd_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  bool highContrast_ = false;  // the diagram in the theme's two colours
  Font fieldFont_;
  Font dialogFont_;
  HWND focus_ = nullptr;  // the control to give the focus back to on activation
  int exitStatus_;
};

}  // namespace quevra::win32
