/*
 * Gives a window that shows nothing an accessible object of its own. DiagramProc receives the
 * window's messages and passes WM_GETOBJECT to AccessibleObject, which asks oleacc for the
 * standard object, wraps it in a DiagramAccessible and returns the wrapper packed as an LRESULT.
 * The wrapper answers name, description and role itself and hands nearly everything else to the
 * standard object, which it owns through one reference. RegisterDiagramClass must succeed before a
 * window of the class is created, as Trelk::Create sees to.
 */
#include "dialog/win32/diagram_object.h"

#include <oleacc.h>

#include <new>

#include "dialog/parameter_form.h"
#include "dialog/win32/system_library.h"
#include "win32/text_convert.h"

namespace quevra::win32 {
namespace {

// The type is tested first because lVal holds a value only under VT_I4. CHILDID_SELF means the
// object itself rather than one of its children.
bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// The system's own object for the window (its place, state, parent and
// navigation), with the diagram's role, name and description in front.
class DiagramAccessible final : public IAccessible, public IOleWindow {
public:
  // Takes over the caller's reference to `standard` without an AddRef: after construction the
  // caller must not release it.
  DiagramAccessible(HWND window, IAccessible* standard) : window_(window), standard_(standard) {}
  DiagramAccessible(const DiagramAccessible&) = delete;
  DiagramAccessible& operator=(const DiagramAccessible&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // IUnknown is a base of both interfaces, so a direct cast to it would be ambiguous. It is
    // answered through the IAccessible side each time, which keeps the pointer the same for
    // clients that compare identities.
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
      *object = static_cast<IAccessible*>(this);
    } else if (iid == __uuidof(IOleWindow)) {
      *object = static_cast<IOleWindow*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    // The caller gets a reference of its own with the pointer and owes one Release for it.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is taken from the decrement's result and not read again from references_, since
    // after `delete this` the member no longer exists.
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IOleWindow: the window an object belongs to (WindowFromAccessibleObject).
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = window_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // What the diagram is.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    // A child id other than the object itself is the standard object's to answer; the same split
    // serves the description and the role.
    if (!IsSelf(child)) return standard_->get_accName(child, name);
    return Text(form::kDiagramName, name);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    if (!IsSelf(child)) return standard_->get_accDescription(child, description);
    return Text(form::kDiagramDescription, description);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!IsSelf(child)) return standard_->get_accRole(child, role);
    if (role == nullptr) return E_POINTER;
    // The caller's VARIANT may be uninitialised: VariantInit sets it to empty without trying to
    // free what it seems to hold.
    VariantInit(role);
    role->vt = VT_I4;
    role->lVal = ROLE_SYSTEM_DIAGRAM;
    return S_OK;
  }

  // The rest as the system answers for any window.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return standard_->GetTypeInfoCount(count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return standard_->GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argument) override {
    return standard_->Invoke(id, iid, locale, flags, params, result, exception, argument);
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return standard_->get_accParent(parent); }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override { return standard_->get_accChildCount(count); }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    return standard_->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return standard_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return standard_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override { return standard_->get_accFocus(focus); }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return standard_->get_accSelection(selection);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return standard_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override { return standard_->accSelect(flags, child); }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
    return standard_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return standard_->accDoDefaultAction(child);
  }
  // Name and value cannot be set from outside; the name comes from the form's constant.
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
  // Private, so that the object can live only on the heap and end only through Release.
  ~DiagramAccessible() { standard_->Release(); }

  // The BSTR is a fresh copy that the caller frees. The widened temporary lives until the full
  // expression ends, long enough for SysAllocString to copy it.
  static HRESULT Text(std::string_view text, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = SysAllocString(Widen(text).c_str());
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  HWND window_;
  IAccessible* standard_;  // owned: one reference
  // Starts at one for the creator, which AccessibleObject gives up at its end.
  LONG references_ = 1;
};

// The object for a WM_GETOBJECT that asks for the client area; 0 (the
// system then answers for the window) otherwise or when it cannot be made.
// oleacc is loaded at the first such question, which only a client of the
// accessibility interface (a screen reader, which has oleacc itself) asks;
// without it the system's own object serves, with no name or description.
LRESULT AccessibleObject(HWND window, WPARAM flags, LPARAM objectId) {
  // Only the low 32 bits of the LPARAM count. In a 64-bit process the id may arrive as
  // 0x00000000FFFFFFFC or sign-extended; both narrow to -4, which is OBJID_CLIENT.
  if (static_cast<LONG>(static_cast<DWORD>(objectId)) != OBJID_CLIENT) return 0;
  using CreateStdAccessibleObjectFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
  using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
  // Looked up once per process: a failed lookup is remembered as nullptr too and not tried again.
  static const auto createStandard =
      SystemFunction<CreateStdAccessibleObjectFn>(L"oleacc.dll", "CreateStdAccessibleObject");
  static const auto lresultFromObject = SystemFunction<LresultFromObjectFn>(L"oleacc.dll", "LresultFromObject");
  if (createStandard == nullptr || lresultFromObject == nullptr) return 0;
  IAccessible* standard = nullptr;
  if (FAILED(createStandard(window, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&standard))))
    return 0;
  auto* object = new (std::nothrow) DiagramAccessible(window, standard);
  // No wrapper was constructed, so the reference to the standard object is still held here and
  // must be released here.
  if (object == nullptr) {
    standard->Release();
    return 0;
  }
  const LRESULT result = lresultFromObject(__uuidof(IAccessible), flags, static_cast<IAccessible*>(object));
  // If the system took a reference, the count falls from 2 to 1 and the object lives on. If it
  // took none, it falls from 1 to 0, and the destructor releases the standard object as well.
  object->Release();  // the system holds its own reference now, if it took one
  // A failure comes back as an HRESULT: the system's own object then serves.
  return FAILED(static_cast<HRESULT>(result)) ? 0 : result;
}

LRESULT CALLBACK DiagramProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCHITTEST:  // the diagram does not react to the mouse: the dialog beneath gets it
      return HTTRANSPARENT;
    case WM_ERASEBKGND:  // the dialog beneath has painted the diagram
      // Nonzero reports the background as erased, so DefWindowProcW gets no say in it.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // The empty pair validates the update region; without it Windows would keep sending
      // WM_PAINT.
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_GETOBJECT:
      // Zero means no object was made: the message goes on to DefWindowProcW for the system's
      // default answer.
      if (const LRESULT result = AccessibleObject(window, wParam, lParam); result != 0) return result;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool RegisterDiagramClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &DiagramProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = nullptr;  // nothing to erase
  windowClass.lpszClassName = kDiagramClassName;
  // The error is read only after a failed registration. A class already registered under this name
  // counts as success, so a second call in the same process returns true.
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace quevra::win32
