/*
 * Feeds record text to the preview and checks both stages: the elements and problems from
 * ParseTempRecords, and the SVG text RenderSvg makes of them. ParseShapes or a regular expression
 * reads the SVG back, so the geometry is judged as it would be drawn. Records count y upwards and
 * degrees counterclockwise while SVG counts y downwards, so y values and angles change sign
 * between the two. Elements, problems and shapes carry the one-based line of their record, which
 * ties a shape to its source. The first test takes its records from a RunExecute in a temporary
 * folder; the others build theirs in memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "preview/svg_shapes.h"
#include "run/messages.h"
#include "run/run_execute.h"
#include "support/collect.h"
#include "support/temp_dir.h"
#include "preview/cp932.h"
#include "preview/svg_writer.h"
#include "preview/temp_records.h"

namespace quevra {
namespace {

using preview::ParseTempRecords;
using preview::RenderSvg;
using test::ParseShapes;
using test::SvgPoint;
using test::SvgShape;

// The SVG carries shortest round-trip numbers, and the records 12 decimals:
// points rebuilt through cos and sin agree to far better than this.
constexpr double kTouch = 1e-9;
// The centre of an arc recovered from its end points and flags is
// ill-conditioned near a half circle (the square root of a rounding error of
// r², some 1e-8 r), and so are the angles taken from it; a wrong flag is off by
// the whole radius or by tens of degrees.
constexpr double kCentre = 1e-6;
// In degrees. Turn also uses it as the width of the band just below 360 that counts as zero.
constexpr double kAngle = 1e-5;

// A number written out in full, as records carry numbers: no exponent.
std::string Full(double v) {
  // Without decimals a value of 1 or more loses its fraction, so callers pass whole numbers such
  // as 1e301 or tiny ones such as 1e-300.
  std::ostringstream out;
  out << std::fixed << std::setprecision(0) << v;
  std::string text = out.str();
  if (std::fabs(v) < 1.0) {  // small numbers: enough decimals for their digits
    std::ostringstream small;
    // 1e-300 has its first digit at the 300th decimal; 340 places leave some 40 more for the
    // digits after it.
    small << std::fixed << std::setprecision(340) << v;
    text = small.str();
  }
  return text;
}

double Distance(SvgPoint a, SvgPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The angle reduced to [0, 360).
double Turn(double degrees) {
  // fmod keeps the sign of its first argument: -90 stays -90 and needs the 360 added to become
  // 270.
  double d = std::fmod(degrees, 360.0);
  if (d < 0.0) d += 360.0;
  // An angle a rounding error short of a full turn comes back slightly negative, 359.999999 as
  // -0.000001, so that it compares as near to 0 and not a whole turn away. The result therefore
  // lies from -kAngle up to just under 360 - kAngle.
  return d >= 360.0 - kAngle ? d - 360.0 : d;
}

// An arc in the record's own terms: y upwards, angles in degrees, running counterclockwise from
// start to end.
struct DrawingArc {
  double cx, cy, r, start, end;
};

// What a renderer draws for the path must be the host's arc: same circle,
// beginning at the start angle and running counterclockwise in the drawing
// (clockwise in SVG's y-down angles, a negative delta) for `span` degrees.
void ExpectDrawsArc(const SvgShape& shape, const DrawingArc& a, double span) {
  // An ASSERT leaves only this function, so a caller's loop goes on with its next shape after a
  // failure here.
  ASSERT_EQ(shape.kind, SvgShape::Path);
  ASSERT_FALSE(shape.arcs.empty());
  double swept = 0.0;
  // One record may be drawn in several pieces: an SVG arc whose two end points coincide draws
  // nothing, so a whole circle can't be a single one. Each piece must lie on the same circle and
  // turn the same way; their deltas are summed for the span.
  for (const test::SvgArc& piece : shape.arcs) {
    EXPECT_NEAR(piece.r, a.r, kCentre);
    EXPECT_NEAR(piece.centre.x, a.cx, kCentre) << "line " << shape.line;
    EXPECT_NEAR(piece.centre.y, -a.cy, kCentre) << "line " << shape.line;
    EXPECT_LT(piece.delta, 0.0) << "line " << shape.line << ": drawn clockwise";
    swept += piece.delta;
  }
  // Negating theta turns the y-down angle into the record's. Both sides go through Turn, so a
  // start of -90 matches a drawn 270.
  EXPECT_NEAR(Turn(-shape.arcs.front().theta), Turn(a.start), kAngle) << "line " << shape.line;
  // The sum is compared without Turn, which would make a whole turn of 360 equal to nothing drawn.
  EXPECT_NEAR(-swept, span, kAngle) << "line " << shape.line;
}

// Splits at LF and drops one CR before it, so the record on line n is at index n - 1. A line end
// at the very end of the text adds no empty line.
std::vector<std::string> RecordLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The shapes form one chain: each meets the next at one of its ends, and
// leaves through the end it did not enter by.
void ExpectOneChain(const std::vector<SvgShape>& shapes) {
  // Which end of the current shape the chain came in by; empty for the first shape, which nothing
  // leads into.
  std::optional<bool> enteredAtFirst;
  for (std::size_t i = 0; i + 1 < shapes.size(); ++i) {
    const SvgPoint ends[2] = {shapes[i].first, shapes[i].last};
    const SvgPoint next[2] = {shapes[i + 1].first, shapes[i + 1].last};
    // The pair holds the end of shape i (0 first, 1 last) and the end of shape i + 1 that touch.
    // Both ends of both shapes are tried because a shape may be drawn against the direction of the
    // chain.
    std::optional<std::pair<int, int>> joint;
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b)
        if (!joint && Distance(ends[a], next[b]) < kTouch) joint = {a, b};
    ASSERT_TRUE(joint) << "shapes " << i << " and " << i + 1 << " do not meet";
    if (enteredAtFirst) {
      // Entered at its first end, a shape must be left by its last, and the other way round. If
      // both were the same end, the chain would branch there and leave the other end loose.
      EXPECT_NE(joint->first == 0, *enteredAtFirst) << "shape " << i;
    }
    enteredAtFirst = joint->second == 0;
  }
}

TEST(PreviewDefaultWave, DrawsTwelveArcsAndElevenLinesAsOneChain) {
  test::TempDir dir;
  dir.Write("jwc_temp.txt", "hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n");
  // The run reads the points written above and leaves its records in temp.txt in the same folder.
  // The exit status is asserted first, since without that file the rest has nothing to check.
  ASSERT_EQ(RunExecute({"100", "20", "30", 0}, dir.path()).exitStatus, kExitWritten);
  const std::string text = dir.Read("temp.txt");

  const preview::TempRecords records = ParseTempRecords(text);
  EXPECT_TRUE(records.problems.empty());
  const std::vector<SvgShape> shapes = ParseShapes(RenderSvg(records, std::nullopt));
  const auto arcs = std::count_if(shapes.begin(), shapes.end(),
                                  [](const SvgShape& s) { return s.kind == SvgShape::Path; });
  EXPECT_EQ(arcs, 12);
  EXPECT_EQ(static_cast<long>(shapes.size()) - arcs, 11);
  ExpectOneChain(shapes);

  // Every arc against its record, read here without the preview's parser.
  const std::vector<std::string> lines = RecordLines(text);
  for (const SvgShape& shape : shapes) {
    // Both bounds are asserted before the line number is used as an index; a shape with a line of
    // 0 would otherwise index far outside the vector.
    ASSERT_GE(shape.line, 1);
    ASSERT_LE(static_cast<std::size_t>(shape.line), lines.size());
    std::istringstream record(lines[static_cast<std::size_t>(shape.line - 1)]);
    std::string prefix;
    if (shape.kind == SvgShape::Line) {
      double x1, y1, x2, y2;
      ASSERT_TRUE(record >> x1 >> y1 >> x2 >> y2);
      // First is held against the record's first point and last against its second, so a line
      // drawn from the wrong end fails too.
      EXPECT_NEAR(Distance(shape.first, {x1, -y1}), 0.0, kTouch);
      EXPECT_NEAR(Distance(shape.last, {x2, -y2}), 0.0, kTouch);
      continue;
    }
    DrawingArc a{};
    ASSERT_TRUE(record >> prefix >> a.cx >> a.cy >> a.r >> a.start >> a.end);
    // Angles a full turn apart, such as 0 and 360, reduce to 0 here, and so do equal ones. The
    // host draws a whole circle for them, hence 360 in place of 0 below.
    const double span = Turn(a.end - a.start);
    ExpectDrawsArc(shape, a, span == 0.0 ? 360.0 : span);
  }
}

struct DirectionCase {
  std::string name;
  double start, end;
  double span;  // counterclockwise, as the host draws it
};

class PreviewArcDirection : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(PreviewArcDirection, RunsCounterclockwiseInTheDrawing) {
  const DirectionCase& c = GetParam();
  // The centre lies off both axes with different distances and signs, so a swapped coordinate or a
  // forgotten change of sign moves the circle and is noticed.
  const DrawingArc a{5.0, -7.0, 3.0, c.start, c.end};
  std::ostringstream record;
  // The default six digits would write 10.039225265628 as 10.0392, an error of 0.000025 degrees
  // and more than kAngle allows.
  record.precision(17);
  record << "ci " << a.cx << ' ' << a.cy << ' ' << a.r << ' ' << c.start << ' ' << c.end << "\r\n";
  const std::string svg = RenderSvg(ParseTempRecords(record.str()), std::nullopt);
  const std::vector<SvgShape> shapes = ParseShapes(svg);
  ASSERT_EQ(shapes.size(), 1u) << svg;
  ExpectDrawsArc(shapes[0], a, c.span);

  // The view holds the whole arc, and not much more than it.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(svg, m, std::regex(R"re(viewBox="(\S+) (\S+) (\S+) (\S+)")re")));
  // The four numbers of a viewBox are left, top, width and height, so right and bottom have to be
  // added up.
  const double left = std::stod(m[1]), top = std::stod(m[2]);
  const double right = left + std::stod(m[3]), bottom = top + std::stod(m[4]);
  // The bounds are found by walking the arc in 3600 steps, independently of how the writer finds
  // them. A step is at most 0.1 degrees, so with radius 3 an extreme point between two samples is
  // missed by about a millionth.
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (int i = 0; i <= 3600; ++i) {
    const double t = (c.start + c.span * i / 3600.0) * 3.14159265358979323846 / 180.0;
    const double x = a.cx + a.r * std::cos(t), y = -(a.cy + a.r * std::sin(t));
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  // The margin allowed on each side is 15 % of the larger extent. The quarter from 0 to 90 spans x
  // from 5 to 8 and SVG y from 4 to 7, so the slack is 0.45 and the left edge must lie between
  // 4.55 and 5.
  const double slack = 0.15 * std::max(maxX - minX, maxY - minY);
  EXPECT_LT(left, minX);
  EXPECT_GT(left, minX - slack);
  EXPECT_GT(right, maxX);
  EXPECT_LT(right, maxX + slack);
  EXPECT_LT(top, minY);
  EXPECT_GT(top, minY - slack);
  EXPECT_GT(bottom, maxY);
  EXPECT_LT(bottom, maxY + slack);
}

// SVG's large-arc flag changes at 180 degrees, so 179.999 and 180.001 stand on either side of it;
// a wrong flag would draw the rest of the turn instead. Where the end is smaller than the start
// the span passes zero: from 300 to 10.039225265628 it is 70.039225265628.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewArcDirection,
    ::testing::Values(
        DirectionCase{"QuarterUpperRight", 0, 90, 90},
        DirectionCase{"ThreeQuartersFrom90", 90, 0, 270},
        DirectionCase{"HalfUpper", 0, 180, 180},
        DirectionCase{"HalfLower", 180, 0, 180},
        DirectionCase{"JustUnderHalf", 10, 189.999, 179.999},
        DirectionCase{"JustOverHalf", 10, 190.001, 180.001},
        DirectionCase{"AcrossZero", 350, 10, 20},
        DirectionCase{"AllButAcrossZero", 10, 350, 340},
        DirectionCase{"CutOffTurn", 300, 10.039225265628, 70.039225265628},
        DirectionCase{"UpperTurn", 349.960774734372, 190.039225265628, 200.078450531256},
        DirectionCase{"WholeAsZeroTo360", 0, 360, 360},
        DirectionCase{"WholeAsEqualAngles", 45, 45, 360},
        DirectionCase{"NegativeStart", -90, 0, 90}),
    test::CaseName());

struct MalformedCase {
  std::string name;
  std::string line;  // without its line end
  std::string says;  // part of the note
};

// Googletest finds this by its name and argument type and prints the case with it; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class PreviewMalformedLine : public ::testing::TestWithParam<MalformedCase> {};

// A bad record between two good ones: noted with its line number and left
// out, the records around it still drawn.
TEST_P(PreviewMalformedLine, IsReportedWithItsNumberAndSkipped) {
  const MalformedCase& c = GetParam();
  // The case's line is the second of three, so the good records must keep the numbers 1 and 3: a
  // skipped line still counts.
  const preview::TempRecords r =
      ParseTempRecords("ci 0 0 10 0 90\r\n" + c.line + "\r\n0 10 -10 10\r\n");
  // Asserted, not expected, because the lines after it index the vector.
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].line, 2u);
  EXPECT_TRUE(r.problems[0].skipped);
  EXPECT_NE(r.problems[0].what.find(c.says), std::string::npos) << r.problems[0].what;
  ASSERT_EQ(r.elements.size(), 2u);
  EXPECT_EQ(r.elements[0].line, 1u);
  EXPECT_EQ(r.elements[1].line, 3u);
  EXPECT_EQ(ParseShapes(RenderSvg(r, std::nullopt)).size(), 2u);
}

// Fields are counted after the "ci" prefix, so field 4 of an arc is its start angle; "CI" and
// "ci0" are no prefix and fail as field 1 of a line record. Exactly one blank separates fields: a
// second one makes an empty field 2, and a trailing one opens a fifth field. The limit for drawing
// lies between 1e300, which PreviewExtremes draws, and 1e301, refused here. TooLong has 6 + 4091 =
// 4097 bytes, one over the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewMalformedLine,
    ::testing::Values(
        MalformedCase{"Empty", "", "empty line"},
        MalformedCase{"ArcShort", "ci 0 0 10 0", "4 numbers, 5 expected"},
        MalformedCase{"ArcLong", "ci 0 0 10 0 90 1", "more than 5"},
        MalformedCase{"ArcZeroRadius", "ci 0 0 0 0 90", "radius"},
        MalformedCase{"ArcNegativeRadius", "ci 0 0 -1 0 90", "radius"},
        MalformedCase{"ArcUpperCase", "CI 0 0 10 0 90", "field 1"},
        MalformedCase{"LineShort", "1 2 3", "3 numbers, 4 expected"},
        MalformedCase{"LineLong", "1 2 3 4 5", "more than 4"},
        MalformedCase{"TwoBlanks", "1  2 3 4", "field 2"},
        MalformedCase{"TrailingBlank", "1 2 3 4 ", "more than 4"},
        MalformedCase{"Letters", "1 2 3 4mm", "field 4"},
        MalformedCase{"Exponent", "1 2 3 1e5", "field 4"},
        MalformedCase{"PlusSign", "+1 2 3 4", "field 1"},
        MalformedCase{"Comma", "1,5 2 3 4", "field 1"},
        MalformedCase{"Nan", "nan 2 3 4", "field 1 is nan, no number to draw"},
        MalformedCase{"NegativeNan", "0 -nan 3 4", "field 2 is nan, no number to draw"},
        MalformedCase{"Infinite", "1 2 inf 4", "field 3 is infinite, too far out to draw"},
        MalformedCase{"MinusInfinity", "ci 0 0 5 -infinity 90", "field 4 is infinite, too far out to draw"},
        MalformedCase{"Huge", "1e400 2 3 4", "field 1"},
        MalformedCase{"PrefixWithoutBlank", "ci0 0 10 0 90", "field 1"},
        // numbers too far out to draw: the view's arithmetic would overflow
        MalformedCase{"LineBeyondDrawable", Full(1e301) + " 0 0 0", "field 1 is beyond"},
        MalformedCase{"LineOverflowingWhenJoined", Full(1e308) + " 0 -" + Full(1e308) + " 0",
                      "field 1 is beyond"},
        MalformedCase{"ArcAngleBeyondDrawable", "ci 0 0 5 " + Full(1e308) + " 90", "field 4 is beyond"},
        MalformedCase{"ArcRadiusBeyondDrawable", "ci 0 0 " + Full(1e301) + " 0 90", "field 3 is beyond"},
        MalformedCase{"OutOfRange", "1" + std::string(400, '0') + " 0 0 0", "field 1 is out of the range"},
        // what a note echoes is escaped and short
        MalformedCase{"ControlCharactersEscaped", "1 \x1b[31m 3 4", "field 2 is not a number: \"\\x1B[31m\""},
        MalformedCase{"LongFieldCut", "1 " + std::string(300, 'x') + " 3 4",
                      "field 2 is not a number: \"" + std::string(80, 'x') + "\""},
        MalformedCase{"TooLong", "0 0 1 " + std::string(4091, '1'), "longer than 4096 bytes, starting \"0 0 1 111"}),
    test::CaseName());

// The reader holds one line: fed in pieces of any size, it reads what it reads
// from the whole text, around CR LF, long lines and the last line alike.
std::string Transcript(const preview::TempRecords& r) {
  std::ostringstream out;
  // With 17 digits two different doubles never print alike, so equal transcripts mean equal
  // numbers.
  out.precision(17);
  for (const auto& e : r.elements) {
    out << e.line << ':';
    if (const auto* a = std::get_if<preview::Arc>(&e.shape))
      out << "arc " << a->cx << ' ' << a->cy << ' ' << a->r << ' ' << a->start << ' ' << a->end;
    else if (const auto* l = std::get_if<preview::Segment>(&e.shape))
      out << "line " << l->x1 << ' ' << l->y1 << ' ' << l->x2 << ' ' << l->y2;
    else out << "he " << std::get<preview::Message>(e.shape).utf8;
    out << '\n';
  }
  for (const auto& p : r.problems) out << p.line << ':' << p.what << (p.skipped ? " (skipped)" : "") << '\n';
  return out.str();
}

TEST(PreviewReader, PiecesOfAnySizeReadAsTheWhole) {
  // The text mixes good records with an empty line, a bare LF, a line of 5000 bytes, a doubled CR
  // and a last line without an end. The lines of twos and threes take exactly 4096 bytes with
  // their line ends (4 + 4090 + 2 and 4 + 4089 + 3), so their CR and LF fall right at the reader's
  // limit.
  const std::string text = "ci 0 0 10 0 90\r\n\r\n0 0 1 1\n" + std::string(5000, '7') +
                           "\r\nhe a<b\r\n" + "0 0 " + std::string(4090, '2') + "\r\n" +
                           "0 0 " + std::string(4089, '3') + "\r\r\n1 2 3 4";
  const std::string whole = Transcript(ParseTempRecords(text));
  // Makes sure the reference itself went through the path for overlong lines; otherwise the
  // comparison would prove nothing about it.
  EXPECT_NE(whole.find("longer than 4096"), std::string::npos) << whole;
  // The first piece has cut bytes, none at all in the first round, and the rest follows three at a
  // time. As 7 leaves 1 when divided by 3, successive cuts shift the three-byte grid through all
  // its positions, so line ends are split in each way.
  for (std::size_t cut = 0; cut <= text.size(); cut += 7) {
    struct Collect : preview::RecordVisitor {
      preview::TempRecords r;
      void OnElement(const preview::Element& e) override { r.elements.push_back(e); }
      void OnProblem(const preview::Problem& p) override { r.problems.push_back(p); }
    } collect;
    preview::TempRecordReader reader(collect);
    reader.Feed(std::string_view(text).substr(0, cut));
    for (std::size_t at = cut; at < text.size(); at += 3) reader.Feed(std::string_view(text).substr(at, 3));
    // Only here can the reader know that "1 2 3 4" is complete, as no line end follows it.
    reader.Finish();
    ASSERT_EQ(Transcript(collect.r), whole) << "cut at " << cut;
  }
}

TEST(PreviewReader, LinesOfExactlyTheLimitAreRecords) {
  // "0 0 1 1." has 8 bytes, and the zeros fill it up to 4096 without changing the value. The
  // second line has one zero more and is refused, which shows that the CR LF isn't counted in the
  // limit.
  const std::string line = "0 0 1 1." + std::string(4096 - 8, '0');
  ASSERT_EQ(line.size(), preview::kMaxLineLength);
  const preview::TempRecords r = ParseTempRecords(line + "\r\n" + line + "0\r\n");
  ASSERT_EQ(r.elements.size(), 1u);
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].line, 2u);
  EXPECT_TRUE(r.problems[0].skipped);
}

TEST(PreviewReader, MessagesBeyondTheHundredthAreSkipped) {
  std::string text;
  for (int i = 0; i < 102; ++i) text += "he " + std::to_string(i) + "\r\n";
  const preview::TempRecords r = ParseTempRecords(text);
  EXPECT_EQ(r.elements.size(), preview::kMaxMessages);
  ASSERT_EQ(r.problems.size(), 2u);
  EXPECT_EQ(r.problems[0].line, 101u);
  EXPECT_EQ(r.problems[0].what, "more than 100 messages");
  const std::string svg = RenderSvg(r, std::nullopt);
  std::size_t rows = 0;
  // The step past each match is needed, as find would otherwise return the same position for ever.
  for (std::size_t at = 0; (at = svg.find("<text class=\"message\"", at)) != std::string::npos; ++at)
    ++rows;
  EXPECT_EQ(rows, preview::kMaxMessages);
}

// Drawings at the edges of what can be drawn: every number of the SVG finite.
struct ExtremeCase {
  std::string name;
  std::string records;
  // The host's points to mark in the picture, or empty for a drawing without marks.
  std::optional<HostPoints> marks;
};

void PrintTo(const ExtremeCase& c, std::ostream* os) { *os << c.name; }

class PreviewExtremes : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(PreviewExtremes, WriteOnlyFiniteNumbers) {
  const ExtremeCase& c = GetParam();
  const preview::TempRecords r = ParseTempRecords(c.records);
  // The streamed part is evaluated only when the check fails, so problems[0] isn't touched while
  // the vector is empty.
  EXPECT_TRUE(r.problems.empty()) << r.problems[0].what;
  const std::string svg = RenderSvg(r, c.marks);
  // Finds numbers anywhere in the text, even digits within names, which do no harm as they are
  // finite. The words nan and inf are matched as well, because strtod turns them into values that
  // isfinite refuses. The iterator keeps a pointer to the expression, so it must be a named
  // object.
  static const std::regex number(R"re([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?|nan|inf)re",
                                 std::regex::icase);
  int numbers = 0;
  for (std::sregex_iterator it(svg.begin(), svg.end(), number), end; it != end; ++it, ++numbers)
    EXPECT_TRUE(std::isfinite(std::strtod(it->str().c_str(), nullptr)))
        << it->str() << " in " << svg.substr(0, 400);
  // An SVG without numbers would pass the loop unchecked.
  EXPECT_GT(numbers, 10);
}

// At 1e300 a length of 2e300 still fits a double, but a square doesn't, so careless arithmetic
// gives inf. At the other end a width of 1e-300 or 5e-323, the latter below the normal range of a
// double, can bring a scale or a division to inf or nan.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewExtremes,
    ::testing::Values(
        ExtremeCase{"LineAcrossTheLimit", Full(1e300) + " 0 -" + Full(1e300) + " 0\r\n", {}},
        ExtremeCase{"ArcAtTheLimit", "ci " + Full(1e300) + " -" + Full(1e300) + " " + Full(1e300) +
                                         " 0 90\r\nci -" + Full(1e300) + " 0 " + Full(1e300) + " " +
                                         Full(1e300) + " 1\r\n", {}},
        ExtremeCase{"AngleAtTheLimit", "ci 0 0 5 " + Full(1e300) + " " + Full(-1e300) + "\r\n", {}},
        ExtremeCase{"MessagesAndFarLines", "he " + std::string(4000, 'W') + "\r\n" + Full(1e300) +
                                               " 0 " + Full(-1e300) + " 0\r\n", {}},
        ExtremeCase{"TinyDrawing", "0 0 " + Full(1e-300) + " 0\r\n", {}},
        ExtremeCase{"SubnormalDrawing", "0 0 0." + std::string(322, '0') + "5 0\r\n", {}},
        ExtremeCase{"MarksAtTheLimit", "0 0 1 1\r\n", HostPoints{{1e300, -1e300}, {-1e300, 1e300}}}),
    test::CaseName());

// Line ends the host would still read are noted but drawn.
TEST(PreviewLineEnds, LooseEndsAreNotedNotSkipped) {
  const preview::TempRecords r = ParseTempRecords("0 0 1 1\n0 0 2 2\r\n0 0 3 3");
  ASSERT_EQ(r.elements.size(), 3u);
  ASSERT_EQ(r.problems.size(), 2u);
  EXPECT_EQ(r.problems[0].line, 1u);
  EXPECT_EQ(r.problems[0].what, "LF without CR");
  EXPECT_EQ(r.problems[1].line, 3u);
  EXPECT_EQ(r.problems[1].what, "no line end after the last record");
  EXPECT_FALSE(r.problems[0].skipped || r.problems[1].skipped);
}

struct MessageCase {
  std::string name;
  std::string cp932;
  std::string utf8;
  // Counts characters without a translation, not bytes: the two bytes 88 9F are one, while 80 and
  // A0 are one each.
  std::size_t unknown;
};

class PreviewMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(PreviewMessage, IsShownAsText) {
  const MessageCase& c = GetParam();
  const preview::TempRecords r = ParseTempRecords("he " + c.cp932 + "\r\n");
  ASSERT_EQ(r.elements.size(), 1u);
  EXPECT_EQ(std::get<preview::Message>(r.elements[0].shape).utf8, c.utf8);
  // However many characters are unknown, the message gets a single problem and is still shown: two
  // of them in NeverAByte, one note.
  EXPECT_EQ(r.problems.size(), c.unknown == 0 ? 0u : 1u);
  EXPECT_EQ(preview::DecodeCp932(c.cp932).unknown, c.unknown);
  const std::string svg = RenderSvg(r, std::nullopt);
  EXPECT_TRUE(ParseShapes(svg).empty());
  // The ampersand has to go first; after the other replacement, "&lt;" would become "&amp;lt;".
  std::string escaped = std::regex_replace(c.utf8, std::regex("&"), "&amp;");
  escaped = std::regex_replace(escaped, std::regex("<"), "&lt;");
  EXPECT_NE(svg.find(">" + escaped + "</text>"), std::string::npos) << svg;
}

// The literal is split before the b in KanjiOutsideTable because a hex escape takes in every hex
// digit that follows, and b is one.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewMessage,
    ::testing::Values(
        // The program's own record: its code page 932 bytes against its UTF-8.
        MessageCase{"IdenticalPoints", std::string(messages::kIdenticalPointsCp932),
                    std::string(messages::kIdenticalPoints), 0},
        MessageCase{"HalfWidthKatakana", "\xb1\xdf", "ｱﾟ", 0},
        MessageCase{"WindowsBackslash", "\x81\x5f", "＼", 0},
        MessageCase{"KanjiOutsideTable", "a\x88\x9f" "b", "a[889F]b", 1},
        MessageCase{"LoneLeadByteAtEnd", "x\x81", "x[81]", 1},
        MessageCase{"NeverAByte", "\x80\xa0", "[80][A0]", 2},
        MessageCase{"MarkupIsEscaped", "a<b&c", "a<b&c", 0}),
    test::CaseName());

TEST(PreviewMarks, BaseIsRedAndDirectionBlueWhereThePointsAre) {
  const HostPoints points{{-3.5, 2.0}, {240.0, 180.0}};
  const std::string svg = RenderSvg(ParseTempRecords("0 0 10 10\r\n"), points);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      svg, m, std::regex(R"re(class="hp1" cx="([^"]+)" cy="([^"]+)" r="[^"]+" fill="red")re")));
  // Exact equality holds because the SVG's shortest round-trip numbers read back as the same
  // double.
  EXPECT_EQ(std::stod(m[1]), -3.5);
  EXPECT_EQ(std::stod(m[2]), -2.0);
  ASSERT_TRUE(std::regex_search(
      svg, m, std::regex(R"re(class="hp2" cx="([^"]+)" cy="([^"]+)" r="[^"]+" fill="blue")re")));
  EXPECT_EQ(std::stod(m[1]), 240.0);
  EXPECT_EQ(std::stod(m[2]), -180.0);
}

// The points are named in words, beside their dots, on the side of the base
// line away from the wave (its left, seen from the base point), and inside
// the picture: straight, slanted and backwards.
TEST(PreviewMarks, NamesStandLeftOfTheBaseLineInsideThePicture) {
  // The last case puts both points in one place, where the base line has no direction and so no
  // left side.
  const HostPoints cases[] = {{{0.0, 0.0}, {300.0, 0.0}}, {{0.0, 0.0}, {240.0, 180.0}},
                              {{300.0, 0.0}, {0.0, 0.0}}, {{5.0, 5.0}, {5.0, 5.0}}};
  for (const HostPoints& points : cases) {
    const std::string svg = RenderSvg(ParseTempRecords("0 0 300 0\r\n"), points);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, std::regex(R"re(viewBox="([^ ]+) ([^ ]+) ([^ ]+) ([^"]+)")re")));
    // Taken out as numbers at once, since the searches in the loop overwrite m.
    const double left = std::stod(m[1]), top = std::stod(m[2]);
    const double right = left + std::stod(m[3]), bottom = top + std::stod(m[4]);
    const double dx = points.direction.x - points.base.x, dy = points.direction.y - points.base.y;
    for (const auto& [name, at, text] : {std::tuple{"hp1", points.base, "基準点"},
                                         std::tuple{"hp2", points.direction, "方向点"}}) {
      ASSERT_TRUE(std::regex_search(
          svg, m,
          std::regex(std::string("class=\"") + name +
                     R"re(-label" x="([^"]+)" y="([^"]+)" font-size="([^"]+)"[^>]*>([^<]*)</text>)re")))
          << name;
      // The sign change brings y back to the record's upward direction, in which the points are
      // given; the checks against the view's top and bottom turn it round again.
      const double x = std::stod(m[1]), y = -std::stod(m[2]), size = std::stod(m[3]);
      EXPECT_EQ(m[4], text);
      EXPECT_GE(x - 1.5 * size, left) << name;  // three full-width characters, centred
      EXPECT_LE(x + 1.5 * size, right) << name;
      // The text's y is its baseline, so the letters reach up from there by about one font size.
      EXPECT_GE(-y - size, top) << name;
      EXPECT_LE(-y, bottom) << name;
      // The cross product of the base line with the way from the point to its label. From (0,0) to
      // (300,0) it is 300 times the label's height over the point, so the label must stand above;
      // with the points exchanged the factor is -300 and it must stand below.
      const double side = dx * (y - at.y) - dy * (x - at.x);  // > 0: left of the base line
      // With both points in one place the product is 0 wherever the label stands, so it only has
      // to be above its dot.
      if (dx != 0.0 || dy != 0.0) EXPECT_GT(side, 0.0) << name << " at " << x << ", " << y;
      else EXPECT_GT(y, at.y) << name;
    }
  }
}

}  // namespace
}  // namespace quevra
