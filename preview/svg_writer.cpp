#include "preview/svg_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace quevra::preview {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The larger side of the picture in pixels, when it is shown at its own size.
constexpr double kPictureSize = 800.0;
// Fractions of the larger side of the view.
constexpr double kMargin = 0.05;
constexpr double kStroke = 1.0 / 400.0;
constexpr double kMarkRadius = 1.0 / 120.0;
constexpr double kFontSize = 1.0 / 30.0;
// A drawing smaller than this (or nothing, or a single point) is framed at a
// nominal size: below it the margins and the font would underflow to zero.
constexpr double kSmallestExtent = 1e-100;
constexpr double kNominalExtent = 100.0;
constexpr std::size_t kFlushAt = 1 << 16;

// The counterclockwise span from start to end in [0, 360); 0 means a whole
// circle (equal angles, or angles a multiple of 360 apart).
double Span(const Arc& a) {
  double span = std::fmod(a.end - a.start, 360.0);
  if (span < 0.0) span += 360.0;
  return span;
}

double Radians(double degrees) { return degrees * kPi / 180.0; }

// The width a message takes, in ems, guessed: a full em for a double-byte
// character, six tenths for ASCII (no font metrics here).
double TextEms(std::string_view utf8) {
  double ems = 0.0;
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) ems += 0.6;
    else if ((b & 0xC0) != 0x80) ems += 1.0;
  }
  return ems;
}

// A point's name stands beside its dot on the side away from the wave, which
// lies right of the base line seen from the base point: it covers no turn.
struct LabelBox {
  double x, y;  // the centre
  double halfWidth, halfHeight;
};
constexpr std::string_view kFontFamily = "IPAGothic, 'IPA Gothic', sans-serif";
constexpr double kLabelEms = 3.0;  // 基準点, 方向点

// The unit vector to the left of the base line; up for identical points.
std::array<double, 2> AwayFromWave(const HostPoints& p) {
  const double dx = p.direction.x - p.base.x, dy = p.direction.y - p.base.y;
  const double length = std::hypot(dx, dy);
  if (!(length > 0.0 && std::isfinite(length))) return {0.0, 1.0};
  return {-dy / length, dx / length};
}

// The box whose edge nearest the dot lies `gap` from its centre, along `away`.
LabelBox PlaceLabel(const quevra::Point& at, std::array<double, 2> away, double fontSize,
                    double gap) {
  const double halfWidth = 0.5 * kLabelEms * fontSize, halfHeight = 0.5 * fontSize;
  const double reach = gap + std::fabs(away[0]) * halfWidth + std::fabs(away[1]) * halfHeight;
  return {at.x + away[0] * reach, at.y + away[1] * reach, halfWidth, halfHeight};
}

}  // namespace

bool Drawable(const HostPoints& p) {
  for (double v : {p.base.x, p.base.y, p.direction.x, p.direction.y})
    if (!(std::fabs(v) <= kDrawableLimit)) return false;
  return true;
}

void Extent::AddPoint(double x, double y) {
  minX_ = std::min(minX_, x);
  maxX_ = std::max(maxX_, x);
  minY_ = std::min(minY_, y);
  maxY_ = std::max(maxY_, y);
}

void Extent::Add(const Element& e) {
  if (const auto* a = std::get_if<Arc>(&e.shape)) {
    const double span = Span(*a);
    const auto at = [&](double degrees) {
      AddPoint(a->cx + a->r * std::cos(Radians(degrees)), a->cy + a->r * std::sin(Radians(degrees)));
    };
    at(a->start);
    at(a->end);
    for (int k = 0; k < 4; ++k) {  // the extreme points the arc passes
      double offset = std::fmod(90.0 * k - a->start, 360.0);
      if (offset < 0.0) offset += 360.0;
      if (span == 0.0 || offset <= span) at(90.0 * k);
    }
  } else if (const auto* s = std::get_if<Segment>(&e.shape)) {
    AddPoint(s->x1, s->y1);
    AddPoint(s->x2, s->y2);
  } else {
    textEms_ = std::max(textEms_, TextEms(std::get<Message>(e.shape).utf8));
    ++messages_;
  }
}

void Extent::AddMarks(const HostPoints& p) {
  AddPoint(p.base.x, p.base.y);
  AddPoint(p.direction.x, p.direction.y);
}

SvgWriter::SvgWriter(const Extent& x, const std::optional<HostPoints>& marks, Sink sink)
    : marks_(marks), sink_(std::move(sink)) {
  const bool empty = x.minX_ > x.maxX_;
  double minX = empty ? 0.0 : x.minX_, maxX = empty ? 0.0 : x.maxX_;
  double minY = empty ? 0.0 : x.minY_, maxY = empty ? 0.0 : x.maxY_;
  // The scale of everything drawn: the larger side of the drawing.
  extent_ = std::max(maxX - minX, maxY - minY);
  if (!(extent_ >= kSmallestExtent)) extent_ = kNominalExtent;
  fontSize_ = extent_ * kFontSize;
  if (marks_) {  // the view holds the points' names too
    const auto away = AwayFromWave(*marks_);
    for (const quevra::Point& p : {marks_->base, marks_->direction}) {
      const LabelBox box = PlaceLabel(p, away, fontSize_, 1.5 * extent_ * kMarkRadius);
      minX = std::min(minX, box.x - box.halfWidth);
      maxX = std::max(maxX, box.x + box.halfWidth);
      minY = std::min(minY, box.y - box.halfHeight);
      maxY = std::max(maxY, box.y + box.halfHeight);
    }
  }

  const double rows = 1.5 * fontSize_ * static_cast<double>(x.messages_);
  textTop_ = maxY + rows;
  textLeft_ = minX;
  const double margin = extent_ * kMargin;
  const double left = minX - margin;
  const double top = -textTop_ - margin;  // SVG y
  const double width = std::max(maxX - minX, x.textEms_ * fontSize_) + 2.0 * margin;
  const double height = textTop_ - minY + 2.0 * margin;
  const double pixels = kPictureSize / std::max(width, height);

  *this << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << std::ceil(width * pixels)
        << "\" height=\"" << std::ceil(height * pixels) << "\" viewBox=\"" << left << ' ' << top
        << ' ' << width << ' ' << height << "\">\n";
  *this << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << width << "\" height=\""
        << height << "\" fill=\"white\"/>\n";
  *this << "<g fill=\"none\" stroke=\"black\" stroke-width=\"" << extent_ * kStroke
        << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
}

SvgWriter& SvgWriter::operator<<(std::string_view s) {
  out_ += s;
  return *this;
}
SvgWriter& SvgWriter::operator<<(char c) {
  out_ += c;
  return *this;
}
SvgWriter& SvgWriter::operator<<(double v) {
  if (v == 0.0) v = 0.0;  // no "-0"
  char buffer[32];
  out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
  return *this;
}
SvgWriter& SvgWriter::operator<<(std::uint64_t v) {
  char buffer[24];
  out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
  return *this;
}
SvgWriter& SvgWriter::Point(double x, double y) { return *this << x << ' ' << -y; }

SvgWriter& SvgWriter::Escaped(std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out_ += "&amp;"; break;
      case '<': out_ += "&lt;"; break;
      case '>': out_ += "&gt;"; break;
      case '"': out_ += "&quot;"; break;
      default:
        // XML 1.0 has no control characters but tab, LF and CR.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') out_ += "?";
        else out_ += c;
    }
  }
  return *this;
}

void SvgWriter::Flush(std::size_t above) {
  if (out_.size() < above) return;
  sink_(out_);
  out_.clear();
}

void SvgWriter::Write(const Element& e) {
  if (const auto* a = std::get_if<Arc>(&e.shape)) {
    const double span = Span(*a);
    const double x0 = a->cx + a->r * std::cos(Radians(a->start));
    const double y0 = a->cy + a->r * std::sin(Radians(a->start));
    *this << "<path class=\"arc\" data-line=\"" << e.line << "\" d=\"M ";
    Point(x0, y0);
    if (span == 0.0) {
      // SVG cannot draw a whole circle as one arc (equal end points draw
      // nothing): two halves, through the opposite point.
      *this << " A " << a->r << ' ' << a->r << " 0 0 0 ";
      Point(a->cx - (x0 - a->cx), a->cy - (y0 - a->cy));
      *this << " A " << a->r << ' ' << a->r << " 0 0 0 ";
      Point(x0, y0);
    } else {
      *this << " A " << a->r << ' ' << a->r << " 0 " << (span > 180.0 ? "1" : "0") << " 0 ";
      Point(a->cx + a->r * std::cos(Radians(a->end)), a->cy + a->r * std::sin(Radians(a->end)));
    }
    *this << "\"/>\n";
  } else if (const auto* s = std::get_if<Segment>(&e.shape)) {
    *this << "<line class=\"line\" data-line=\"" << e.line << "\" x1=\"" << s->x1 << "\" y1=\""
          << -s->y1 << "\" x2=\"" << s->x2 << "\" y2=\"" << -s->y2 << "\"/>\n";
  } else {
    // In the group, so it needs its own paint.
    const double baseline = textTop_ - 1.5 * fontSize_ * static_cast<double>(++messagesWritten_);
    *this << "<text class=\"message\" data-line=\"" << e.line << "\" x=\"" << textLeft_
          << "\" y=\"" << -(baseline + 0.4 * fontSize_) << "\" font-size=\"" << fontSize_
          << "\" font-family=\"" << kFontFamily << "\" fill=\"darkred\""
             " stroke=\"none\">";
    Escaped(std::get<Message>(e.shape).utf8) << "</text>\n";
  }
  Flush(kFlushAt);
}

void SvgWriter::End() {
  *this << "</g>\n";
  if (marks_) {
    const double r = extent_ * kMarkRadius;
    const auto away = AwayFromWave(*marks_);
    const auto mark = [&](const quevra::Point& p, std::string_view colour, std::string_view name,
                          std::string_view label) {
      *this << "<circle class=\"" << name << "\" cx=\"" << p.x << "\" cy=\"" << -p.y << "\" r=\""
            << r << "\" fill=\"" << colour << "\" fill-opacity=\"0.8\"/>\n";
      // The baseline a little below the box's middle, as for the messages.
      const LabelBox box = PlaceLabel(p, away, fontSize_, 1.5 * r);
      *this << "<text class=\"" << name << "-label\" x=\"" << box.x << "\" y=\""
            << -(box.y - 0.35 * fontSize_) << "\" font-size=\"" << fontSize_ << "\" font-family=\""
            << kFontFamily << "\" text-anchor=\"middle\" fill=\"" << colour << "\">" << label
            << "</text>\n";
    };
    mark(marks_->base, "red", "hp1", "基準点");
    mark(marks_->direction, "blue", "hp2", "方向点");
  }
  *this << "</svg>\n";
  Flush(0);
}

std::string RenderSvg(const TempRecords& records, const std::optional<HostPoints>& marks) {
  Extent extent;
  for (const Element& e : records.elements) extent.Add(e);
  if (marks) extent.AddMarks(*marks);
  std::string svg;
  SvgWriter writer(extent, marks, [&svg](std::string_view piece) { svg += piece; });
  for (const Element& e : records.elements) writer.Write(e);
  writer.End();
  return svg;
}

}  // namespace quevra::preview
