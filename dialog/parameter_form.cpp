/*
 * Looks up rows of the constant control table, puts them in creation order, measures the drawn
 * diagram and turns twips into device pixels. Nothing here keeps state, so the calls may come in
 * any order. Each pixel conversion ends in RoundedQuotient, so positions, pens and dashes round
 * alike.
 */
#include "dialog/parameter_form.h"

#include <algorithm>
#include <cstdint>

namespace quevra::form {

std::optional<ControlRow> ControlById(int id) {
  for (const ControlRow& row : kControls)
    if (row.id == id) return row;
  return std::nullopt;
}

TwipBox ClientBox(const ControlRow& row) {
  if (!row.inFrame1) return row.box;
  // Dereferenced unchecked: kControls must keep its Frame1 row. Check2 at 225, 255 in a frame at
  // 2730, 120 gives 2955, 375.
  const TwipBox frame = ControlById(ids::kFrame1)->box;
  return {frame.left + row.box.left, frame.top + row.box.top, row.box.width, row.box.height};
}

std::array<ControlRow, kControls.size()> CreationOrder() {
  std::array<ControlRow, kControls.size()> order = kControls;
  // Stable: the rows without a Tab stop keep their table order behind the others.
  const auto key = [](const ControlRow& row) {
    // Rows with tab order 0 get 12, one more than the number of rows, so they sort after every Tab
    // stop.
    return row.tabOrder == 0 ? static_cast<int>(kControls.size()) + 1 : row.tabOrder;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&key](const ControlRow& a, const ControlRow& b) { return key(a) < key(b); });
  return order;
}

TwipBox DiagramBox() {
  // Starts inside out, so the first element extended sets all four edges. The present table gives
  // left 360, top 480, width 5490 and height 3240.
  int left = kClientWidth, top = kClientHeight, right = 0, bottom = 0;
  const auto extend = [&](int x0, int y0, int x1, int y1) {
    left = std::min({left, x0, x1});
    top = std::min({top, y0, y1});
    right = std::max({right, x0, x1});
    bottom = std::max({bottom, y0, y1});
  };
  for (const DiagramElement& e : kDiagram) {
    if (e.IsLine())
      extend(e.from.x, e.from.y, e.to.x, e.to.y);
    else if (e.kind != DiagramKind::Mask)
      extend(e.box.left, e.box.top, e.box.right(), e.box.bottom());
  }
  return {left, top, right - left, bottom - top};
}

namespace {

// Rounds numerator / denominator (denominator > 0) to the nearest integer,
// halves away from zero.
int RoundedQuotient(std::int64_t numerator, std::int64_t denominator) {
  // Division truncates towards zero, so half is added to the magnitude and the sign restored: 15
  // twips at 144 DPI are 1.5 pixels and give 2, -15 gives -2.
  const std::int64_t half = denominator / 2;
  const std::int64_t q =
      numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator);
  return static_cast<int>(q);
}

}  // namespace

int TwipsToPixels(int twips, int dpi) {
  // Widened before multiplying, so the product cannot overflow an int.
  return RoundedQuotient(std::int64_t{twips} * dpi, kTwipsPerInch);
}

PixelBox ToPixels(const TwipBox& box, int dpi) {
  return {TwipsToPixels(box.left, dpi), TwipsToPixels(box.top, dpi),
          TwipsToPixels(box.right(), dpi), TwipsToPixels(box.bottom(), dpi)};
}

namespace {
constexpr int kBaseDpi = 96;  // the DPI at which a pen is one pixel wide
}  // namespace

int PenWidth(int dpi) { return std::max(1, RoundedQuotient(dpi, kBaseDpi)); }

std::array<int, 4> DashDotPattern(int dpi) {
  constexpr std::array<int, 4> kAtBase{9, 6, 3, 6};
  std::array<int, 4> pattern{};
  for (std::size_t i = 0; i < pattern.size(); ++i)
    pattern[i] = std::max(1, RoundedQuotient(std::int64_t{kAtBase[i]} * dpi, kBaseDpi));
  return pattern;
}

PixelBox CircleToPixels(const TwipBox& box, int dpi) {
  // In half twips, so that an odd difference of the sides centres exactly.
  const int diameter = std::min(box.width, box.height);
  // A 150 by 165 box at 1020, 1020 has diameter 150 and top2 2055; at 96 DPI the top is 68.5,
  // rounded to 69.
  const std::int64_t left2 = 2 * std::int64_t{box.left} + (box.width - diameter);
  const std::int64_t top2 = 2 * std::int64_t{box.top} + (box.height - diameter);
  const std::int64_t d2 = 2 * std::int64_t{diameter};
  const std::int64_t per = 2 * kTwipsPerInch;
  return {RoundedQuotient(left2 * dpi, per), RoundedQuotient(top2 * dpi, per),
          RoundedQuotient((left2 + d2) * dpi, per), RoundedQuotient((top2 + d2) * dpi, per)};
}

}  // namespace quevra::form
