// The fault the planted DLLs stand for: a program that imports uxtheme,
// oleacc and comctl32 at link time. Run beside them, it shows that they are
// loaded, and leave their traces, under the load order the test sets.
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>
#include <uxtheme.h>

int main(int argc, char**) {
  // Never true: the calls are there for their imports.
  if (argc > 100) {
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&classes);
    SetWindowTheme(nullptr, L"", L"");
    return static_cast<int>(LresultFromObject(IID_IAccessible, 0, nullptr));
  }
  return 0;
}
