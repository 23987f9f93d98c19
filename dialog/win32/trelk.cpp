#include "dialog/win32/trelk.h"

#include <imm.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "dialog/parameter_form.h"
#include "dialog/win32/diagram.h"
#include "dialog/win32/diagram_object.h"
#include "dialog/win32/dpi.h"
#include "dialog/win32/field_font.h"
#include "dialog/win32/system_library.h"
#include "run/messages.h"
#include "run/run_execute.h"
#include "win32/system_message.h"
#include "win32/text_convert.h"

namespace quevra::win32 {
namespace {

constexpr wchar_t kClassName[] = L"QuevraTrelk";
constexpr wchar_t kMessageTitle[] = L"Quevra";

// A caption and a fixed frame, nothing else: without WS_SYSMENU the title bar
// has no system menu and no close, minimise or maximise button.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW;

// Every control clips its siblings: Check1 and Check2 overlap Frame1, and the
// frame must not paint over them.
constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;

struct ControlClass {
  const wchar_t* className;
  DWORD style;
  DWORD exStyle;
};

// Each Tab stop is a group of its own, so the arrow keys never move the focus
// between controls behind the Tab order's back.
ControlClass ClassOf(form::ControlKind kind) {
  switch (kind) {
    case form::ControlKind::TextField:
      return {L"EDIT", WS_TABSTOP | WS_GROUP | ES_RIGHT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case form::ControlKind::CheckBox:
      return {L"BUTTON", WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 0};
    case form::ControlKind::GroupFrame:
      return {L"BUTTON", BS_GROUPBOX, 0};
    case form::ControlKind::PushButton:
      return {L"BUTTON", WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0};
    case form::ControlKind::StaticText:
      return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
  }
  return {L"STATIC", 0, 0};
}

LOGFONTW DesignFont(const form::FontDesign& design, UINT dpi) {
  LOGFONTW font{};
  font.lfHeight = -MulDiv(design.points, static_cast<int>(dpi), 72);
  font.lfWeight = design.bold ? FW_BOLD : FW_NORMAL;
  // Asking for the Japanese character set lets Windows substitute a Japanese
  // face where this one is not installed, instead of a Latin one.
  font.lfCharSet = SHIFTJIS_CHARSET;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  const std::wstring face = Widen(design.face);
  std::copy_n(face.begin(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1), font.lfFaceName);
  return font;
}

// The width of a control's text in `font`, in pixels.
int TextWidth(HWND control, HFONT font) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  const int length = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
  const HDC dc = GetDC(control);
  const HGDIOBJ old = SelectObject(dc, font);
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), std::max(length, 0), &extent);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return extent.cx;
}

// A theme draws a group box's caption in its own colour (blue in some);
// unthemed, the frame's caption is in the window-text colour. Without
// uxtheme there is no theme to take off.
void Unthemed(HWND control) {
  using SetWindowThemeFn = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
  static const auto setWindowTheme = SystemFunction<SetWindowThemeFn>(L"uxtheme.dll", "SetWindowTheme");
  if (setWindowTheme != nullptr) setWindowTheme(control, L"", L"");
}

}  // namespace

Trelk::Trelk(HINSTANCE instance, HighContrastQuery highContrastOn)
    : instance_(instance), highContrastOn_(highContrastOn), exitStatus_(kExitNothingWritten) {}

Trelk::~Trelk() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

bool Trelk::Create(HICON icon, HICON smallIcon) {
  // As a run does first: whether the dialog ends with Execute or Cancel, no
  // temporary file of a killed run stays behind.
  RemoveEndedTemporaries(L".");
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Trelk::WindowProc;
  windowClass.hInstance = instance_;
  windowClass.hIcon = icon;
  windowClass.hIconSm = smallIcon;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  windowClass.lpszClassName = kClassName;
  if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return false;
  if (!RegisterDiagramClass(instance_)) return false;
  // Created at any size: OnCreate sizes it once it knows its monitor's DPI.
  CreateWindowExW(kExStyle, kClassName, Widen(form::kCaption).c_str(), kStyle, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance_, this);
  return hwnd_ != nullptr;
}

void Trelk::Show(int showCommand) {
  ShowWindow(hwnd_, showCommand);
  UpdateWindow(hwnd_);
  MoveFocus(focus_);
}

LRESULT CALLBACK Trelk::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Trelk*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Trelk*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT Trelk::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate();
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_ACTIVATE:
      OnActivate(LOWORD(wParam) != WA_INACTIVE);
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_PRINTCLIENT: {  // themed controls ask for the background behind them
      const HDC dc = reinterpret_cast<HDC>(wParam);
      RECT client;
      GetClientRect(hwnd_, &client);
      FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
      PaintDiagram(dc, dpi_, SystemDiagramColours(highContrast_));
      return 0;
    }
    case WM_SYSCOLORCHANGE:  // the diagram is drawn in system colours
      OnColoursChanged();
      return 0;
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETHIGHCONTRAST) OnColoursChanged();
      return DefWindowProcW(hwnd_, message, wParam, lParam);
    case WM_GETDPISCALEDSIZE:
      // Per-monitor v2 asks, before a DPI change, for the size to suggest:
      // the one that gives the dialog's client area at the new DPI.
      *reinterpret_cast<SIZE*>(lParam) = WindowSizeAt(static_cast<UINT>(wParam));
      return TRUE;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_CLOSE:
      // Alt+F4 or a window manager's close: the same as Cancel.
      OnCommand2Click(*this);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(exitStatus_);
      return 0;
    default:
      return DefWindowProcW(hwnd_, message, wParam, lParam);
  }
}

void Trelk::OnCreate() {
  dpi_ = WindowDpi(hwnd_);
  highContrast_ = highContrastOn_();
  // Created in z-order from the front, which is also the order Tab follows.
  for (const form::ControlRow& row : form::CreationOrder()) {
    if (row.kind == form::ControlKind::TextField) {
      // The field's name, just before it: the system's accessibility interface
      // names an edit control after the static text that precedes it. Visible,
      // as it may skip hidden ones, but of no size, so it shows nothing.
      for (const form::FieldName& field : form::kFieldNames)
        if (field.fieldId == row.id)
          CreateWindowExW(0, L"STATIC", Widen(field.name).c_str(), kChildStyle | SS_LEFT | SS_NOPREFIX, 0,
                          0, 0, 0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(field.labelId)),
                          instance_, nullptr);
    }
    const ControlClass cls = ClassOf(row.kind);
    const HWND control = CreateWindowExW(
        cls.exStyle, cls.className, Widen(row.caption).c_str(), kChildStyle | cls.style, 0, 0, 0,
        0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)), instance_, nullptr);
    if (row.kind == form::ControlKind::GroupFrame) Unthemed(control);
    if (row.kind == form::ControlKind::TextField) {
      // Limits typing and pasting alike.
      SendMessageW(control, EM_SETLIMITTEXT, static_cast<WPARAM>(row.maxLength), 0);
      // Numbers only: without an input context the IME stays out, and the
      // keyboard gives ASCII digits whatever state the IME is in.
      ImmAssociateContextEx(control, nullptr, 0);
    }
  }
  // Behind every control, over the diagram that the dialog paints beneath it.
  CreateWindowExW(0, kDiagramClassName, Widen(form::kDiagramName).c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                  hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(ids::kDiagram)), instance_, nullptr);
  LayOutAtDpi();
  SizeWindow(nullptr);
  // The first digit typed replaces the default, as after Tab.
  focus_ = Control(ids::kText1);
  SelectAll(Field::Text1);
}

void Trelk::OnCommand(int id, int code) {
  switch (id) {
    case ids::kText1:
    case ids::kText2:
    case ids::kText3:
      if (code == EN_CHANGE) OnTextChange(*this, static_cast<Field>(id));
      // A click into a field, after Tab has framed a button.
      if (code == EN_SETFOCUS) MarkDefaultButton(Control(id));
      return;
    case ids::kCheck1:
      if (code == BN_CLICKED) OnCheck1Click(*this);
      return;
    case ids::kCheck2:
      if (code == BN_CLICKED) OnCheck2Click(*this);
      return;
    case ids::kCommand1:
      if (code == BN_CLICKED) Execute();
      return;
    case ids::kCommand2:
      if (code == BN_CLICKED) OnCommand2Click(*this);
      return;
    default:
      // IDOK and IDCANCEL, which IsDialogMessage sends for Enter and Escape:
      // the dialog has no default and no cancel button.
      return;
  }
}

void Trelk::OnActivate(bool active) {
  // A plain window loses its controls' focus when it is deactivated (a message
  // box, another program); keep it and give it back.
  if (!active) {
    const HWND focus = GetFocus();
    if (focus != nullptr && IsChild(hwnd_, focus)) focus_ = focus;
  } else if (focus_ != nullptr) {
    MoveFocus(focus_);
  }
}

void Trelk::MoveFocus(HWND control) {
  SetFocus(control);
  MarkDefaultButton(GetFocus());
}

void Trelk::MarkDefaultButton(HWND focus) {
  // The window is of no dialog class: no DefDlgProc looks after the frame.
  for (const form::ControlRow& row : form::kControls) {
    if (row.kind != form::ControlKind::PushButton) continue;
    const HWND button = Control(row.id);
    const LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK;
    const LONG_PTR wanted = button == focus ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if (style != wanted) SendMessageW(button, BM_SETSTYLE, static_cast<WPARAM>(wanted), TRUE);
  }
}

void Trelk::OnDpiChanged(UINT dpi, const RECT& suggested) {
  dpi_ = dpi;
  LayOutAtDpi();
  // The suggested place keeps the window on the monitor it moved to; the size
  // comes from the client area, so it is exact whatever the frame does.
  const POINT topLeft{suggested.left, suggested.top};
  SizeWindow(&topLeft);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Trelk::OnPaint() {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(hwnd_, &paint);
  PaintDiagram(dc, dpi_, SystemDiagramColours(highContrast_));
  EndPaint(hwnd_, &paint);
}

void Trelk::OnColoursChanged() {
  highContrast_ = highContrastOn_();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Trelk::Execute() {
  // The texts and Check1 as they are at the click.
  const std::string height = GetText(Field::Text1);
  const std::string radius = GetText(Field::Text2);
  const std::string width = GetText(Field::Text3);
  const RunInput input{height, radius, width, GetCheck(Option::Check1)};
  // A fault the run cannot answer (memory that runs out) ends the process
  // with a message box of its own (app/answer_and_end.cpp).
  const RunOutcome outcome = RunExecute(input, L".");
  if (outcome.action == RunOutcome::Action::EndProcess) {
    EndProcess(outcome.exitStatus);
    return;
  }
  const Message message = outcome.message;
  std::wstring text = Widen(TextOf(outcome.message));
  // A file that cannot be read or written: the system's reason below, in
  // the user's language, and the folder where it was.
  if (outcome.error.failed())
    text += L"\n" + SystemMessage(outcome.error.code) + L"\n" + Widen(messages::kFolderLabel) + outcome.folder;
  MessageBoxW(hwnd_, text.c_str(), kMessageTitle, MB_OK | MB_ICONEXCLAMATION);
  // To the field the message is about, selected for the corrected value. The
  // activation that follows the box gives the focus to focus_, whether it
  // comes before MessageBoxW returns or after.
  const std::optional<Field> field =
      FieldOfMessage(message, IsWindowEnabled(Control(ids::kText3)) != FALSE);
  if (!field) return;
  focus_ = Control(static_cast<int>(*field));
  MoveFocus(focus_);
  SelectAll(*field);
}

void Trelk::LayOutAtDpi() {
  const LOGFONTW dialogDesign = DesignFont(form::kDialogFont, dpi_);
  Font dialog(CreateFontIndirectW(&dialogDesign));
  // The controls take the new fonts before the old ones are deleted.
  std::array<HWND, 3> fields{};
  std::size_t fieldCount = 0;
  int digits = 0;
  for (const form::ControlRow& row : form::kControls) {
    const HWND control = Control(row.id);
    if (row.kind == form::ControlKind::TextField) {
      fields.at(fieldCount++) = control;
      digits = std::max(digits, row.maxLength);
    } else {
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(dialog.get()), TRUE);
    }
  }
  dialogFont_ = std::move(dialog);
  LayOut();
  // Fitted to the fields' boxes, so after the layout.
  fieldFont_ = Font(FitFieldFont(std::span(fields.data(), fieldCount),
                                 DesignFont(form::kFieldFont, dpi_), digits));
}

void Trelk::LayOut() {
  const int dpi = static_cast<int>(dpi_);
  const int clientWidth = form::TwipsToPixels(form::kClientWidth, dpi);
  for (const form::ControlRow& row : form::kControls) {
    const HWND control = Control(row.id);
    const form::PixelBox box = form::ToPixels(form::ClientBox(row), dpi);
    int width = box.width();
    // A substitute for the design font may run wider ("(mm)" in IPA P Gothic
    // does): a label grows to the right, within the dialog, rather than lose
    // the end of its text.
    if (row.kind == form::ControlKind::StaticText)
      width = std::max(width, std::min(TextWidth(control, dialogFont_.get()),
                                       clientWidth - box.left));
    SetWindowPos(control, nullptr, box.left, box.top, width, box.height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The fields' names where the fields are, of no size.
  for (const form::FieldName& field : form::kFieldNames) {
    const form::PixelBox box = form::ToPixels(form::ControlById(field.fieldId)->box, dpi);
    SetWindowPos(Control(field.labelId), nullptr, box.left, box.top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const form::PixelBox diagram = form::ToPixels(form::DiagramBox(), dpi);
  SetWindowPos(Control(ids::kDiagram), nullptr, diagram.left, diagram.top, diagram.width(), diagram.height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE Trelk::WindowSizeAt(UINT dpi) {
  return WindowSizeForClient(form::TwipsToPixels(form::kClientWidth, static_cast<int>(dpi)),
                             form::TwipsToPixels(form::kClientHeight, static_cast<int>(dpi)),
                             kStyle, kExStyle, dpi);
}

void Trelk::SizeWindow(const POINT* topLeft) {
  const int dpi = static_cast<int>(dpi_);
  const int width = form::TwipsToPixels(form::kClientWidth, dpi);
  const int height = form::TwipsToPixels(form::kClientHeight, dpi);
  const SIZE size = WindowSizeAt(dpi_);
  const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (topLeft != nullptr)
    SetWindowPos(hwnd_, nullptr, topLeft->x, topLeft->y, size.cx, size.cy, flags);
  else
    SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy, flags | SWP_NOMOVE);
  // Under per-monitor awareness v1 the frame keeps the metrics of the system
  // DPI, which the DPI alone does not predict: correct by what the client
  // area came out as.
  RECT client;
  GetClientRect(hwnd_, &client);
  const int dx = width - client.right;
  const int dy = height - client.bottom;
  if (dx != 0 || dy != 0)
    SetWindowPos(hwnd_, nullptr, 0, 0, size.cx + dx, size.cy + dy, flags | SWP_NOMOVE);
}

std::string Trelk::GetText(Field field) {
  const HWND control = Control(static_cast<int>(field));
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  const int length = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  return Narrow(text);
}

void Trelk::SetText(Field field, std::string_view text) {
  // The edit control sends EN_CHANGE before SetWindowTextW returns.
  SetWindowTextW(Control(static_cast<int>(field)), Widen(text).c_str());
}

void Trelk::SelectAll(Field field) {
  SendMessageW(Control(static_cast<int>(field)), EM_SETSEL, 0, -1);
}

int Trelk::GetCheck(Option option) {
  return SendMessageW(Control(static_cast<int>(option)), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void Trelk::SetEnabled(Field field, bool enabled) {
  EnableWindow(Control(static_cast<int>(field)), enabled ? TRUE : FALSE);
}

void Trelk::SetReadOnly(Field field, bool readOnly) {
  SendMessageW(Control(static_cast<int>(field)), EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
}

void Trelk::EndProcess(int exitStatus) {
  // WM_DESTROY posts the quit message with this status; the message loop ends
  // and the entry point returns it.
  exitStatus_ = exitStatus;
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

}  // namespace quevra::win32
