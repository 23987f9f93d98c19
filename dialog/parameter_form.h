#pragma once
// The dialog `Trelk` as data: the window, its controls and the explanatory
// diagram, in twips (1/1440 inch) from the top-left corner of the client area.
// No window-system calls here: the Win32 adapter builds the window from these
// tables, and the tests hold them against the dialog's design values.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "dialog/control_ids.h"

namespace quevra::form {

inline constexpr int kTwipsPerInch = 1440;

inline constexpr std::string_view kCaption = "Quevra　ｊｗｗ外部変形";  // U+3000 inside
inline constexpr int kClientWidth = 6075;
inline constexpr int kClientHeight = 4305;

struct TwipBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  constexpr int right() const { return left + width; }
  constexpr int bottom() const { return top + height; }
};

struct TwipPoint {
  int x = 0;
  int y = 0;
};

// A font by design value; the adapter asks for the Japanese character set.
struct FontDesign {
  std::string_view face;  // UTF-8
  int points = 9;
  bool bold = false;
};

// The three fields' font.
inline constexpr FontDesign kFieldFont{"ＭＳ Ｐゴシック", 9, true};
// Every other control: the usual Japanese dialog font, named explicitly so the
// captions show on a Windows whose own GUI font has no Japanese glyphs.
inline constexpr FontDesign kDialogFont{"ＭＳ Ｐゴシック", 9, false};

enum class ControlKind : std::uint8_t { TextField, CheckBox, GroupFrame, PushButton, StaticText };

struct ControlRow {
  std::string_view name;
  ControlKind kind;
  int id;                   // dialog/control_ids.h
  std::string_view caption; // caption or initial text, UTF-8
  TwipBox box;              // relative to the client area, or to Frame1 when inFrame1
  int tabOrder;             // 1.. in Tab order; 0: never takes the focus by Tab
  bool inFrame1;            // placed within Frame1 (Check2)
  int maxLength;            // characters a text field accepts; 0: not a text field
};

// Rows in the dialog's design order, not its Tab order. The fields take at
// most three characters, typed or pasted.
inline constexpr std::array<ControlRow, 11> kControls{{
    // name, kind, id, caption, {left, top, width, height}, tab order, inFrame1, maxLength
    {"Text1", ControlKind::TextField, ids::kText1, "100", {135, 1920, 495, 270}, 1, false, 3},
    {"Text2", ControlKind::TextField, ids::kText2, "20", {1035, 240, 495, 270}, 2, false, 3},
    {"Text3", ControlKind::TextField, ids::kText3, "30", {1635, 240, 495, 270}, 3, false, 3},
    // On the dialog, not in Frame1, though it lies over the frame's area.
    {"Check1", ControlKind::CheckBox, ids::kCheck1, "均等変形", {2955, 660, 1095, 255}, 4, false, 0},
    {"Frame1", ControlKind::GroupFrame, ids::kFrame1, "Option", {2730, 120, 1440, 870}, 0, false, 0},
    {"Check2", ControlKind::CheckBox, ids::kCheck2, "畳", {225, 255, 690, 240}, 7, true, 0},
    {"Command1", ControlKind::PushButton, ids::kCommand1, "実　　行", {1560, 3735, 1095, 375}, 5, false, 0},
    {"Command2", ControlKind::PushButton, ids::kCommand2, "中　　止", {3480, 3720, 975, 375}, 6, false, 0},
    {"Label1", ControlKind::StaticText, ids::kLabel1, "基準点", {450, 795, 570, 210}, 0, false, 0},
    {"Label2", ControlKind::StaticText, ids::kLabel2, "方向点", {5265, 840, 585, 225}, 0, false, 0},
    {"Label5", ControlKind::StaticText, ids::kLabel5, "(mm)", {5400, 120, 375, 255}, 0, false, 0},
}};

// The fields have no captions: the diagram's dimensions say what they mean.
// For assistive technology each has a name, the text of a label that is never
// shown, placed just before the field in z-order, where the system's
// accessibility interface looks for an edit control's name.
struct FieldName {
  int fieldId;
  int labelId;
  std::string_view name;  // UTF-8
};
inline constexpr std::array<FieldName, 3> kFieldNames{{
    {ids::kText1, ids::kText1Name, "高さ"},
    {ids::kText2, ids::kText2Name, "半径"},
    {ids::kText3, ids::kText3Name, "巾"},
}};

// The painted diagram as assistive technology meets it: a picture with a
// name and a description of what it shows.
inline constexpr std::string_view kDiagramName = "波線の寸法図";
inline constexpr std::string_view kDiagramDescription =
    "基準点から方向点へ、上側と下側の山（半円）が交互に並ぶ波線の図です。"
    "高さは上側の山の外側から下側の山の外側まで、半径は山の半径、"
    "巾は上側の山の中心から次の下側の山の中心までの距離を示します。";

// The row with this control id, if any.
std::optional<ControlRow> ControlById(int id);

// A control's box relative to the client area (Check2 is placed within Frame1).
TwipBox ClientBox(const ControlRow& row);

// The order in which the adapter creates the controls, which is also their
// z-order from the front: the Tab stops in Tab order (the window system walks
// Tab stops in z-order, and it puts Check1 and Check2 in front of Frame1),
// then the rest in table order.
std::array<ControlRow, kControls.size()> CreationOrder();

enum class DiagramKind : std::uint8_t {
  SolidLine,
  DashDotLine,
  Mask,        // rectangle, border and fill in the background colour
  Circle,      // outline only
  BlueMarker,  // circle filled pure blue
  RedMarker,   // circle filled pure red
};

struct DiagramElement {
  std::string_view name;
  DiagramKind kind;
  TwipPoint from;  // lines
  TwipPoint to;
  TwipBox box;     // rectangles and circles
  constexpr bool IsLine() const {
    return kind == DiagramKind::SolidLine || kind == DiagramKind::DashDotLine;
  }
};

namespace detail {
constexpr DiagramElement Line(std::string_view name, int x1, int y1, int x2, int y2,
                              DiagramKind kind = DiagramKind::SolidLine) {
  return {name, kind, {x1, y1}, {x2, y2}, {}};
}
constexpr DiagramElement Shape(std::string_view name, DiagramKind kind, int left, int top,
                               int width, int height) {
  return {name, kind, {}, {}, {left, top, width, height}};
}
}  // namespace detail

// Front to back: an element hides what lies behind it, so painting starts at
// the last row and ends with the first.
inline constexpr std::array<DiagramElement, 30> kDiagram{{
    detail::Line("Line11", 720, 3000, 5640, 3000, DiagramKind::DashDotLine),
    detail::Shape("Shape10", DiagramKind::Mask, 5235, 2640, 930, 870),
    detail::Line("Line14", 5145, 1620, 4800, 2970),
    detail::Shape("Shape9", DiagramKind::Mask, 4755, 1965, 930, 870),
    detail::Line("Line2(2)", 1095, 1695, 1440, 2985),
    detail::Shape("Shape8", DiagramKind::Mask, 585, 2055, 930, 870),
    detail::Line("Line4", 840, 3480, 360, 3480),
    detail::Line("Line5", 480, 1080, 480, 3480),
    detail::Shape("Shape7", DiagramKind::Mask, 75, 2640, 990, 960),
    detail::Shape("Shape4(2)", DiagramKind::Circle, 405, 2505, 1095, 975),
    detail::Line("Line13", 1560, 840, 1560, 1995, DiagramKind::DashDotLine),
    detail::Line("Line12", 2160, 840, 2160, 3720, DiagramKind::DashDotLine),
    detail::Line("Line10", 720, 1560, 5640, 1560, DiagramKind::DashDotLine),
    detail::Line("Line9", 1080, 600, 2160, 600),
    detail::Line("Line8", 2160, 480, 2160, 840),
    detail::Line("Line7", 1560, 840, 1560, 480),
    detail::Line("Line6", 1080, 840, 1080, 480),
    detail::Line("Line3", 840, 1080, 360, 1080),
    detail::Shape("Shape6", DiagramKind::BlueMarker, 5085, 1020, 150, 165),
    detail::Shape("Shape5", DiagramKind::RedMarker, 1020, 1020, 150, 165),
    detail::Line("Line2(0)", 2295, 1710, 2640, 3000),
    detail::Line("Line1", 2010, 1680, 1650, 3000),
    detail::Line("Line2(1)", 4215, 1710, 4560, 2985),
    detail::Shape("Shape2", DiagramKind::Mask, 1080, 1695, 4185, 1275),
    detail::Shape("Shape4(1)", DiagramKind::Circle, 3525, 2505, 1095, 975),
    detail::Shape("Shape3(1)", DiagramKind::Circle, 4125, 1065, 1095, 975),
    detail::Shape("Shape4(0)", DiagramKind::Circle, 1605, 2520, 1095, 975),
    detail::Shape("Shape3(0)", DiagramKind::Circle, 2205, 1065, 1095, 975),
    detail::Shape("Shape1", DiagramKind::Circle, 1005, 1065, 1095, 975),
    detail::Shape("Shape4(3)", DiagramKind::Circle, 4755, 2490, 1095, 975),
}};

// The smallest box that holds every element the diagram shows (the masks,
// which show nothing, may run past the client area and are left out).
TwipBox DiagramBox();

// Device pixels, edges exclusive on the right and bottom as GDI takes them.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
};

// twips x dpi / 1440, rounded to the nearest pixel, halves away from zero
// (the rounding of the window system's MulDiv).
int TwipsToPixels(int twips, int dpi);

// Both edges are converted, not the size, so boxes that touch in twips touch
// in pixels at every DPI.
PixelBox ToPixels(const TwipBox& box, int dpi);

// Lines and outlines are one pixel wide at 96 DPI and grow with the DPI, to the
// nearest pixel (2 at 192), so the diagram keeps its weight beside the text.
int PenWidth(int dpi);

// The dash-dot lines' pattern in pixels at `dpi`: dash, gap, dot, gap, 9, 6, 3
// and 6 at 96 DPI, scaled with the DPI as the pens are.
std::array<int, 4> DashDotPattern(int dpi);

// The circle drawn for a circle or marker element: its diameter is the smaller
// side of the box, and it is centred in the box (to half a twip).
PixelBox CircleToPixels(const TwipBox& box, int dpi);

}  // namespace quevra::form
