// quevra-e2e-driver: reads and pokes the running dialog from outside, through
// the same window messages a user's actions produce. Runs under Wine in the
// dialog's desktop; every command prints one line of JSON (ASCII, \u escapes).
//
//   launch DESKTOP EXE     start EXE in DESKTOP, wait, exit with its status
//   wait-window MS         wait for the dialog; print its process and geometry
//   wait-gone MS           wait until the dialog is gone
//   state                  every control's text, style and check state (a
//                          field's selection and first visible character), the
//                          focused control and an open message box (its text,
//                          buttons and where its icon is)
//   accessible             what a screen reader reads (the accessible name,
//                          description, role and location on the screen through
//                          AccessibleObjectFromWindow) of the three fields and
//                          the diagram
//   click ID               BM_CLICK on a control of the dialog
//   box-ok                 click OK in the open message box
//   kill                   end the dialog's process (a case that failed midway)
//   system-message CODE    the system's text for an error code, as FormatMessageW
//                          gives it in the user's default language
//   hold WxH               make the desktop a virtual one of that size if it
//                          does not exist, and stay in it until killed, so
//                          that Wine keeps it (and its X window) between cases
//
// Options before the command: --desktop NAME (the desktop to look in).

#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "dialog/control_ids.h"

namespace {

constexpr wchar_t kCaption[] = L"Quevra\u3000\uff4a\uff57\uff57\u5916\u90e8\u5909\u5f62";
constexpr int kControlIds[] = {
    quevra::ids::kText1,  quevra::ids::kText2,    quevra::ids::kText3,    quevra::ids::kCheck1,
    quevra::ids::kCheck2, quevra::ids::kCommand1, quevra::ids::kCommand2, quevra::ids::kFrame1,
    quevra::ids::kLabel1, quevra::ids::kLabel2,   quevra::ids::kLabel5};
constexpr UINT kMessageTimeoutMs = 5000;  // a hung dialog fails the command, not the suite
constexpr DWORD_PTR kMaxText = 1 << 16;

std::string Json(const std::wstring& text) {
  std::string out = "\"";
  char buf[8];
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out + "\"";
}

std::string Json(const RECT& r) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "[%ld,%ld,%ld,%ld]", r.left, r.top, r.right, r.bottom);
  return buf;
}

std::string Json(bool b) { return b ? "true" : "false"; }

std::wstring ClassOf(HWND hwnd) {
  wchar_t buf[256] = {};
  GetClassNameW(hwnd, buf, 256);
  return buf;
}

// WM_GETTEXT, not GetWindowText: the latter does not ask another process's
// edit control for its current text.
std::wstring TextOf(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &length))
    return L"";
  if (length > kMaxText) return L"";  // not a text length: a window that answers anything
  std::vector<wchar_t> buf(length + 1);
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG,
                      kMessageTimeoutMs, &copied);
  return std::wstring(buf.data(), copied);
}

// Top-level captions are read from the system, without a message to every
// window on the desktop (any of which may be busy or answer nonsense).
std::wstring CaptionOf(HWND hwnd) {
  wchar_t buf[256] = {};
  GetWindowTextW(hwnd, buf, 256);
  return buf;
}

HWND FindDialog() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND hwnd, LPARAM param) CALLBACK -> BOOL {
        if (CaptionOf(hwnd) != kCaption) return TRUE;
        *reinterpret_cast<HWND*>(param) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Controls may sit inside the frame, so search every descendant by id.
HWND FindControl(HWND dialog, int id) {
  struct Search {
    int id;
    HWND found;
  } search{id, nullptr};
  EnumChildWindows(
      dialog,
      [](HWND hwnd, LPARAM param) CALLBACK -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        if (GetDlgCtrlID(hwnd) != s->id) return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A message box of the dialog's process: a #32770 top-level window other
// than the dialog itself.
HWND FindMessageBox(HWND dialog) {
  struct Search {
    HWND dialog;
    DWORD pid;
    HWND found;
  } search{dialog, 0, nullptr};
  GetWindowThreadProcessId(dialog, &search.pid);
  EnumWindows(
      [](HWND hwnd, LPARAM param) CALLBACK -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (hwnd == s->dialog || pid != s->pid || ClassOf(hwnd) != L"#32770" || !IsWindowVisible(hwnd))
          return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitFor(bool present, int timeoutMs) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  for (;;) {
    HWND hwnd = FindDialog();
    if ((hwnd != nullptr) == present && (!present || IsWindowVisible(hwnd))) return hwnd;
    if (GetTickCount64() >= end) return nullptr;
    Sleep(50);
  }
}

int Fail(const char* what) {
  std::printf("{\"error\":\"%s\"}\n", what);
  return 1;
}

// Wine's explorer makes a desktop with a size a virtual one: a window of its
// own on the X screen, in which the dialog gets the focus and the keyboard
// like on any desktop, with no window manager around.
HDESK StartDesktop(const wchar_t* name, const wchar_t* size) {
  std::wstring cmdline = L"explorer.exe /desktop=" + std::wstring(name) + L"," + size;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmdline.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return nullptr;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  for (int tries = 0; tries < 600; ++tries) {  // a minute at most
    if (HDESK desk = OpenDesktopW(name, 0, FALSE, GENERIC_ALL)) return desk;
    Sleep(100);
  }
  return nullptr;
}

int Launch(const wchar_t* desktop, const wchar_t* exe) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  std::wstring name = desktop;
  si.lpDesktop = name.data();
  PROCESS_INFORMATION pi{};
  std::wstring cmdline = L"\"" + std::wstring(exe) + L"\"";
  if (!CreateProcessW(exe, cmdline.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "cannot start %ls: error %lu\n", exe, GetLastError());
    return 125;
  }
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hProcess);
  return static_cast<int>(status);
}

int PrintWindow(HWND dialog) {
  DWORD pid = 0;
  const DWORD tid = GetWindowThreadProcessId(dialog, &pid);
  RECT frame{}, client{};
  GetWindowRect(dialog, &frame);
  GetClientRect(dialog, &client);
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  std::printf("{\"pid\":%lu,\"tid\":%lu,\"frame\":%s,\"client\":%s,\"client_origin\":[%ld,%ld]}\n", pid, tid,
              Json(frame).c_str(), Json(client).c_str(), origin.x, origin.y);
  return 0;
}

// Read in this process, as a screen reader does: the system's object for a
// window, or the one its own process hands out through COM.
std::string AccessibleJson(HWND window) {
  IAccessible* object = nullptr;
  const HRESULT hr = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                reinterpret_cast<void**>(&object));
  if (FAILED(hr) || object == nullptr) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "{\"error\":\"0x%08lx\"}", static_cast<unsigned long>(hr));
    return buf;
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  const auto text = [](HRESULT result, BSTR value) {
    const std::wstring out = result == S_OK && value != nullptr ? value : L"";
    SysFreeString(value);
    return out;
  };
  BSTR name = nullptr;
  BSTR description = nullptr;
  const HRESULT nameResult = object->get_accName(self, &name);
  const HRESULT descriptionResult = object->get_accDescription(self, &description);
  VARIANT role;
  VariantInit(&role);
  object->get_accRole(self, &role);
  long left = 0, top = 0, width = 0, height = 0;
  const bool located = SUCCEEDED(object->accLocation(&left, &top, &width, &height, self));
  object->Release();
  const RECT location{left, top, left + width, top + height};
  return "{\"name\":" + Json(text(nameResult, name)) + ",\"description\":" +
         Json(text(descriptionResult, description)) +
         ",\"role\":" + std::to_string(role.vt == VT_I4 ? role.lVal : 0) +
         ",\"location\":" + (located ? Json(location) : std::string("null")) + "}";
}

int PrintAccessible(HWND dialog) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Fail("no COM");
  std::string out = "{";
  bool first = true;
  for (int id : {quevra::ids::kText1, quevra::ids::kText2, quevra::ids::kText3, quevra::ids::kDiagram}) {
    HWND control = FindControl(dialog, id);
    if (!first) out += ',';
    first = false;
    out += '"' + std::to_string(id) + "\":" + (control ? AccessibleJson(control) : "null");
  }
  out += "}";
  std::puts(out.c_str());
  CoUninitialize();
  return 0;
}

int PrintState(HWND dialog) {
  DWORD pid = 0;
  const DWORD tid = GetWindowThreadProcessId(dialog, &pid);
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  HWND focus = GetGUIThreadInfo(tid, &gui) ? gui.hwndFocus : nullptr;

  std::string out = "{\"caption\":" + Json(TextOf(dialog));
  out += ",\"style\":" + std::to_string(GetWindowLongW(dialog, GWL_STYLE));
  out += ",\"active\":" + Json(gui.hwndActive == dialog);
  out += ",\"focus\":" + std::to_string(focus ? GetDlgCtrlID(focus) : 0);
  out += ",\"focus_class\":" + Json(focus ? ClassOf(focus) : std::wstring());
  out += ",\"controls\":{";
  bool first = true;
  for (int id : kControlIds) {
    HWND control = FindControl(dialog, id);
    if (!control) continue;
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    RECT rect{};
    GetWindowRect(control, &rect);
    DWORD_PTR check = 0;
    const std::wstring cls = ClassOf(control);
    if (_wcsicmp(cls.c_str(), L"Button") == 0)
      SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &check);
    if (!first) out += ',';
    first = false;
    out += '"';
    out += std::to_string(id);
    out += "\":{";
    out += "\"class\":" + Json(cls);
    out += ",\"text\":" + Json(TextOf(control));
    out += ",\"enabled\":" + Json(IsWindowEnabled(control) != FALSE);
    out += ",\"visible\":" + Json(IsWindowVisible(control) != FALSE);
    out += ",\"readonly\":" + Json((style & ES_READONLY) != 0 && _wcsicmp(cls.c_str(), L"Edit") == 0);
    out += ",\"style\":" + std::to_string(style);
    out += ",\"check\":" + std::to_string(static_cast<int>(check));
    if (_wcsicmp(cls.c_str(), L"Edit") == 0) {
      // The selection comes back in the result itself, so it crosses processes;
      // a single-line edit names its first visible character as its first
      // visible line.
      DWORD_PTR sel = 0;
      DWORD_PTR firstVisible = 0;
      SendMessageTimeoutW(control, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &sel);
      SendMessageTimeoutW(control, EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs,
                          &firstVisible);
      out += ",\"sel\":[" + std::to_string(LOWORD(sel)) + "," + std::to_string(HIWORD(sel)) + "]";
      out += ",\"first_visible\":" + std::to_string(static_cast<int>(firstVisible));
    }
    out += ",\"rect\":" + Json(rect) + "}";
  }
  out += "},\"box\":";
  HWND box = FindMessageBox(dialog);
  if (!box) {
    out += "null";
  } else {
    HWND text = GetDlgItem(box, 0xFFFF);
    RECT rect{};
    GetWindowRect(box, &rect);
    HWND owner = GetWindow(box, GW_OWNER);
    out += "{\"title\":" + Json(TextOf(box)) + ",\"text\":" + Json(text ? TextOf(text) : std::wstring()) +
           ",\"owned\":" + Json(owner == dialog) + ",\"dialog_enabled\":" + Json(IsWindowEnabled(dialog) != FALSE) +
           ",\"rect\":" + Json(rect);
    // Where the box shows its icon: the static control that holds one.
    RECT iconRect{};
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (_wcsicmp(ClassOf(child).c_str(), L"Static") == 0 &&
          (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
        GetWindowRect(child, &iconRect);
    out += ",\"icon\":" + Json(iconRect);
    RECT okRect{};
    if (HWND ok = GetDlgItem(box, IDOK)) GetWindowRect(ok, &okRect);
    out += ",\"ok\":" + Json(okRect) + ",\"buttons\":[";
    // The ids of the buttons the box offers: {1} for OK only.
    bool firstButton = true;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (_wcsicmp(ClassOf(child).c_str(), L"Button") != 0 || !IsWindowVisible(child)) continue;
      if (!firstButton) out += ',';
      firstButton = false;
      out += std::to_string(GetDlgCtrlID(child));
    }
    out += "]}";
  }
  out += "}";
  std::puts(out.c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int i = 1;
  if (i + 1 < argc && std::wcscmp(argv[i], L"--desktop") == 0) {
    // Windows of another desktop are invisible to EnumWindows: join it first.
    HDESK desk = OpenDesktopW(argv[i + 1], 0, FALSE, GENERIC_ALL);
    if (!desk && i + 3 < argc && std::wcscmp(argv[i + 2], L"hold") == 0)
      desk = StartDesktop(argv[i + 1], argv[i + 3]);
    if (!desk || !SetThreadDesktop(desk)) return Fail("cannot open the desktop");
    i += 2;
  }
  if (i >= argc) return Fail("no command");
  const std::wstring command = argv[i++];
  auto arg = [&](int fallback) { return i < argc ? _wtoi(argv[i]) : fallback; };

  if (command == L"launch" && i + 1 < argc) return Launch(argv[i], argv[i + 1]);
  if (command == L"hold") {
    // A hidden window makes this process a user of the desktop.
    CreateWindowExW(0, L"STATIC", L"hold", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    std::puts("{\"holding\":true}");
    std::fflush(stdout);
    for (;;) Sleep(INFINITE);
  }
  if (command == L"wait-window") {
    HWND dialog = WaitFor(true, arg(20000));
    return dialog ? PrintWindow(dialog) : Fail("no dialog");
  }
  if (command == L"system-message") {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(arg(0)), LANG_USER_DEFAULT, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0) return Fail("no text for the code");
    std::printf("{\"text\":%s}\n", Json(std::wstring(text, length)).c_str());
    LocalFree(text);
    return 0;
  }
  if (command == L"wait-gone") {
    WaitFor(false, arg(20000));
    if (FindDialog()) return Fail("dialog still open");
    std::puts("{\"gone\":true}");
    return 0;
  }

  HWND dialog = FindDialog();
  if (!dialog) return Fail("no dialog");
  if (command == L"state") return PrintState(dialog);
  if (command == L"accessible") return PrintAccessible(dialog);
  if (command == L"click") {
    HWND control = FindControl(dialog, arg(0));
    if (!control) return Fail("no such control");
    PostMessageW(control, BM_CLICK, 0, 0);  // posted: a click may open a modal box
    std::puts("{\"clicked\":true}");
    return 0;
  }
  if (command == L"box-ok") {
    HWND box = FindMessageBox(dialog);
    HWND ok = box ? GetDlgItem(box, IDOK) : nullptr;
    if (!ok) return Fail("no message box");
    PostMessageW(ok, BM_CLICK, 0, 0);
    std::puts("{\"clicked\":true}");
    return 0;
  }
  if (command == L"kill") {
    DWORD pid = 0;
    GetWindowThreadProcessId(dialog, &pid);
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!process || !TerminateProcess(process, 99)) return Fail("cannot end the process");
    CloseHandle(process);
    std::puts("{\"killed\":true}");
    return 0;
  }
  return Fail("unknown command");
}
