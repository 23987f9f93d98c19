#pragma once
// Control identifiers of the dialog: shared by the window code and by the
// end-to-end driver that finds the controls from outside the process.

namespace quevra::ids {

inline constexpr int kText1 = 101;     // height
inline constexpr int kText2 = 102;     // radius
inline constexpr int kText3 = 103;     // width
inline constexpr int kCheck1 = 104;    // uniform spacing
inline constexpr int kCheck2 = 105;    // tatami preset, inside Frame1
inline constexpr int kCommand1 = 106;  // Execute
inline constexpr int kCommand2 = 107;  // Cancel
inline constexpr int kFrame1 = 108;
inline constexpr int kLabel1 = 109;
inline constexpr int kLabel2 = 110;
inline constexpr int kLabel5 = 111;
// What assistive technology reads: the fields' labels, which are never shown,
// and the stand-in window of the painted diagram.
inline constexpr int kText1Name = 121;
inline constexpr int kText2Name = 122;
inline constexpr int kText3Name = 123;
inline constexpr int kDiagram = 124;

}  // namespace quevra::ids
