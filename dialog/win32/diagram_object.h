#pragma once
// The diagram as assistive technology meets it. The dialog paints the diagram
// on its own client area, where nothing can carry a name; a child window over
// the diagram's area stands in for it: it paints nothing, lets the mouse
// through to the dialog beneath, and answers the system's accessibility
// interface (WM_GETOBJECT) as a diagram with parameter_form's name and
// description.

#include <windows.h>

namespace quevra::win32 {

inline constexpr wchar_t kDiagramClassName[] = L"QuevraDiagram";

// Registers the stand-in's window class; false if Windows refuses.
bool RegisterDiagramClass(HINSTANCE instance);

}  // namespace quevra::win32
