#include "tools/preview/svg_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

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

struct Box {
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();
  bool Empty() const { return minX > maxX; }
  void Add(double x, double y) {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
};

// The counterclockwise span from start to end in [0, 360); 0 means a whole
// circle (equal angles, or angles a multiple of 360 apart).
double Span(const Arc& a) {
  double span = std::fmod(a.end - a.start, 360.0);
  if (span < 0.0) span += 360.0;
  return span;
}

double Radians(double degrees) { return degrees * kPi / 180.0; }

void AddArc(Box& box, const Arc& a) {
  const double span = Span(a);
  const auto at = [&](double degrees) {
    box.Add(a.cx + a.r * std::cos(Radians(degrees)), a.cy + a.r * std::sin(Radians(degrees)));
  };
  at(a.start);
  at(a.end);
  for (int k = 0; k < 4; ++k) {  // the extreme points the arc passes
    double offset = std::fmod(90.0 * k - a.start, 360.0);
    if (offset < 0.0) offset += 360.0;
    if (span == 0.0 || offset <= span) at(90.0 * k);
  }
}

// The width a message takes, guessed: a full em for a double-byte character,
// six tenths for ASCII (no font metrics here).
double TextWidth(std::string_view utf8, double fontSize) {
  double ems = 0.0;
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) ems += 0.6;
    else if ((b & 0xC0) != 0x80) ems += 1.0;
  }
  return ems * fontSize;
}

class Writer {
public:
  std::string out;

  Writer& operator<<(std::string_view s) {
    out += s;
    return *this;
  }
  Writer& operator<<(char c) {
    out += c;
    return *this;
  }
  Writer& operator<<(double v) {
    if (v == 0.0) v = 0.0;  // no "-0"
    char buffer[32];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
    return *this;
  }
  Writer& operator<<(std::uint64_t v) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
    return *this;
  }
  Writer& Point(double x, double y) { return *this << x << ' ' << -y; }
  Writer& Escaped(std::string_view text) {
    for (char c : text) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
          // XML 1.0 has no control characters but tab, LF and CR.
          if (static_cast<unsigned char>(c) < 0x20 && c != '\t') out += "?";
          else out += c;
      }
    }
    return *this;
  }

  void WriteArc(const Arc& a, std::uint64_t line) {
    const double span = Span(a);
    const double x0 = a.cx + a.r * std::cos(Radians(a.start));
    const double y0 = a.cy + a.r * std::sin(Radians(a.start));
    *this << "<path class=\"arc\" data-line=\"" << line << "\" d=\"M ";
    Point(x0, y0);
    if (span == 0.0) {
      // SVG cannot draw a whole circle as one arc (equal end points draw
      // nothing): two halves, through the opposite point.
      *this << " A " << a.r << ' ' << a.r << " 0 0 0 ";
      Point(a.cx - (x0 - a.cx), a.cy - (y0 - a.cy));
      *this << " A " << a.r << ' ' << a.r << " 0 0 0 ";
      Point(x0, y0);
    } else {
      *this << " A " << a.r << ' ' << a.r << " 0 " << (span > 180.0 ? "1" : "0") << " 0 ";
      Point(a.cx + a.r * std::cos(Radians(a.end)), a.cy + a.r * std::sin(Radians(a.end)));
    }
    *this << "\"/>\n";
  }

  void WriteSegment(const Segment& s, std::uint64_t line) {
    *this << "<line class=\"line\" data-line=\"" << line << "\" x1=\"" << s.x1 << "\" y1=\""
          << -s.y1 << "\" x2=\"" << s.x2 << "\" y2=\"" << -s.y2 << "\"/>\n";
  }
};

}  // namespace

std::string RenderSvg(const TempRecords& records, const std::optional<HostPoints>& marks) {
  Box box;
  std::vector<const Message*> messages;
  for (const Element& e : records.elements) {
    if (const auto* a = std::get_if<Arc>(&e.shape)) AddArc(box, *a);
    else if (const auto* s = std::get_if<Segment>(&e.shape)) {
      box.Add(s->x1, s->y1);
      box.Add(s->x2, s->y2);
    } else {
      messages.push_back(&std::get<Message>(e.shape));
    }
  }
  if (marks) {
    box.Add(marks->base.x, marks->base.y);
    box.Add(marks->direction.x, marks->direction.y);
  }

  // The scale of everything drawn: the larger side of the drawing, or a
  // nominal size when there is nothing (or a single point) to fit.
  double extent = box.Empty() ? 0.0 : std::max(box.maxX - box.minX, box.maxY - box.minY);
  if (!(extent > 0.0) || !std::isfinite(extent)) extent = 100.0;
  if (box.Empty()) box.Add(0.0, 0.0);
  const double fontSize = extent * kFontSize;

  // Messages stand above the drawing, one per row, left-aligned with it.
  double textWidth = 0.0;
  for (const Message* m : messages) textWidth = std::max(textWidth, TextWidth(m->utf8, fontSize));
  const double textTop = box.maxY + 1.5 * fontSize * static_cast<double>(messages.size());
  const double margin = extent * kMargin;
  const double left = box.minX - margin;
  const double top = -(messages.empty() ? box.maxY : textTop) - margin;  // SVG y
  const double width = std::max(box.maxX - box.minX, textWidth) + 2.0 * margin;
  const double height = (messages.empty() ? box.maxY : textTop) - box.minY + 2.0 * margin;
  const double pixels = kPictureSize / std::max(width, height);

  Writer w;
  w << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << std::ceil(width * pixels)
    << "\" height=\"" << std::ceil(height * pixels) << "\" viewBox=\"" << left << ' ' << top
    << ' ' << width << ' ' << height << "\">\n";
  w << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << width << "\" height=\""
    << height << "\" fill=\"white\"/>\n";
  w << "<g fill=\"none\" stroke=\"black\" stroke-width=\"" << extent * kStroke
    << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
  for (const Element& e : records.elements) {
    if (const auto* a = std::get_if<Arc>(&e.shape)) w.WriteArc(*a, e.line);
    else if (const auto* s = std::get_if<Segment>(&e.shape)) w.WriteSegment(*s, e.line);
  }
  w << "</g>\n";

  if (marks) {
    const double r = extent * kMarkRadius;
    const auto mark = [&](const quevra::Point& p, std::string_view colour, std::string_view name) {
      w << "<circle class=\"" << name << "\" cx=\"" << p.x << "\" cy=\"" << -p.y << "\" r=\"" << r
        << "\" fill=\"" << colour << "\" fill-opacity=\"0.8\"/>\n";
      w << "<text x=\"" << p.x + 1.5 * r << "\" y=\"" << -p.y - 1.5 * r << "\" font-size=\""
        << 2.5 * r << "\" font-family=\"sans-serif\" fill=\"" << colour << "\">" << name
        << "</text>\n";
    };
    mark(marks->base, "red", "hp1");
    mark(marks->direction, "blue", "hp2");
  }

  double baseline = textTop;
  for (const Message* m : messages) {
    baseline -= 1.5 * fontSize;
    w << "<text class=\"message\" x=\"" << box.minX << "\" y=\"" << -(baseline + 0.4 * fontSize)
      << "\" font-size=\"" << fontSize
      << "\" font-family=\"IPAGothic, 'IPA Gothic', sans-serif\" fill=\"darkred\">";
    w.Escaped(m->utf8) << "</text>\n";
  }
  w << "</svg>\n";
  return std::move(w.out);
}

}  // namespace quevra::preview
