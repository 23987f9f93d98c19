/*
 * Drives RunExecute in real folders and judges it by its answer and by what is left on disk. A
 * test fills a fresh TempDir with a point file and often an old temp.txt, passes the field texts,
 * checks the action with its exit status or message, and then reads the output back. One table of
 * RunCase rows feeds two tests, one for each output format, so both must answer alike. The old
 * output or leftover has to be in place before the call, because its survival or removal is the
 * evidence. Two tests go without RunExecute: the record limit of PlanWave and the CP932 bytes.
 */
#include "run/run_execute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "exchange/text_value.h"
#include "run/messages.h"
#include "wave/emission.h"
#include "wave/pitch.h"
#include "support/collect.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace quevra {
namespace {

// The last two numbers of each line are the point, so this is a level base line from (0, 0) to
// (300, 0). A line with fewer than four numbers gives no point, which the ShortBaseLine row relies
// on.
const std::string kDefaultPoints = "hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n";
// No wave can produce this text, so finding it again in an output file proves that the run did not
// write there.
const std::string kOld = "old output\r\n";
// A null pointer means that no point file is created, while "" means one that exists and is empty.
// The two give different answers, so tests compare the pointer with kAbsent before they use the
// text.
constexpr const char* kAbsent = nullptr;

// Splits output into records without their CR LF. Empty text gives no records; text that does not
// end in CR LF still returns the complete records but fails the calling test.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  // After the last match, start is just past its CR LF. It equals the size only when nothing
  // follows, or when the text is empty and start is still 0.
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

// Checks the form of every record but the values of just three, the first two arcs and the last.
// The 23 records are 12 arcs with a line between neighbours.
TEST(RunExecuteTest, DefaultWaveIsWrittenRecordByRecord) {
  test::TempDir dir;
  dir.Write("jwc_temp.txt", kDefaultPoints);
  const RunOutcome out = RunExecute({"100", "20", "30", 0}, dir.path());
  ASSERT_EQ(out.action, RunOutcome::Action::EndProcess) << out.Text();
  EXPECT_EQ(out.exitStatus, kExitWritten);
  const std::string text = dir.Read("temp.txt");
  // The first LF must belong to the first CR LF. If the text held neither, npos would be compared
  // with npos + 1, which is 0, and the check would fail too.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 23u);
  // Plain decimals without exponent, leading zeros or trailing zeros in the fraction: 0, -80 and
  // 0.5 match, while 05, 1.50 and 1e3 do not. An arc has five such numbers after "ci", a line has
  // four and no keyword.
  const std::string number = R"(-?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?)";
  const std::regex arc("ci " + number + "( " + number + "){4}");
  const std::regex line(number + "( " + number + "){3}");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool isArc = i % 2 == 0;  // arcs and lines alternate, arc first
    EXPECT_TRUE(std::regex_match(lines[i], isArc ? arc : line)) << i + 1 << ": " << lines[i];
  }
  // The prefixes stop before the digits that depend on rounding of the angles. The first number
  // moves by the width 30 from arc to arc, so the twelfth has -10 + 11 * 30 = 320. The second
  // alternates between -80 and -20, which are 60 apart: the height 100 less twice the radius 20.
  EXPECT_EQ(lines[0].substr(0, 18), "ci -10 -80 20 300 ");
  EXPECT_EQ(lines[2].substr(0, 14), "ci 20 -20 20 3");
  EXPECT_EQ(lines[22].substr(0, 18), "ci 320 -20 20 120 ");
}

// The texts of one run and what it must answer.
struct RunCase {
  const char* name;
  // The three fields are texts, as RunExecute takes them, so a row can also hold "abc" or "" (read
  // as zero) or "1e999" (read as infinite).
  const char* height;
  const char* radius;
  const char* width;
  // 1 selects the uniform mode, in which the width is adjusted to the distance; 0 keeps the width
  // as given.
  int check1;
  const char* pointFile;  // kAbsent: no file
  std::string_view message;  // empty: the process ends
  // Compared only when message is empty. Rows that expect a message carry a 0 here that no test
  // looks at.
  int exitStatus;
  bool writes;  // a new temp.txt replaces the old one
};

// Holds no state of its own. Both tests on it run for each row of the table, so a new row must be
// valid for temp.txt and for DXF output.
class RunOutcomeTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunOutcomeTest, AnswersAndLeavesTempTxtAlone) {
  const RunCase& c = GetParam();
  test::TempDir dir;
  if (c.pointFile != kAbsent) dir.Write("jwc_temp.txt", c.pointFile);
  // Written before the run so that both outcomes can be told apart: a refusal must leave these
  // bytes, a success must replace them.
  dir.Write("temp.txt", kOld);
  const RunOutcome out = RunExecute({c.height, c.radius, c.width, c.check1}, dir.path());
  if (c.message.empty()) {
    ASSERT_EQ(out.action, RunOutcome::Action::EndProcess) << out.Text();
    EXPECT_EQ(out.exitStatus, c.exitStatus);
  } else {
    ASSERT_EQ(out.action, RunOutcome::Action::ShowMessage);
    EXPECT_EQ(out.Text(), c.message);
  }
  if (c.writes) EXPECT_NE(dir.Read("temp.txt"), kOld);
  else EXPECT_EQ(dir.Read("temp.txt"), kOld);
  // never a temporary file left behind
  int entries = 0;
  // Counts what the run left in the folder: temp.txt, and the point file if the row has one. One
  // entry more would be a temporary file that was not renamed or removed.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, c.pointFile != kAbsent ? 2 : 1);
}

// The same table with a DXF file as the output: the same answers, the DXF
// written where temp.txt would be and temp.txt never touched. Identical points
// have their message instead of the message record.
TEST_P(RunOutcomeTest, AnswersTheSameWithADxfFile) {
  const RunCase& c = GetParam();
  test::TempDir dir;
  if (c.pointFile != kAbsent) dir.Write("jwc_temp.txt", c.pointFile);
  dir.Write("temp.txt", kOld);
  dir.Write("w.dxf", kOld);
  // The input keeps a pointer to this path, so it needs a named variable that lives until
  // RunExecute returns.
  const os::NativePath dxf = (dir.path() / "w.dxf").native();
  RunInput input{c.height, c.radius, c.width, c.check1};
  input.dxfFile = &dxf;
  const RunOutcome out = RunExecute(input, dir.path());
  // The table has no column for identical points, so the test works it out from the row's own
  // point file. An absent file is parsed as empty text, which has no base point.
  const PointFile points = ParsePointFile(c.pointFile != kAbsent ? c.pointFile : "");
  // The message is expected only where the temp.txt run would have succeeded; a row that is
  // refused earlier keeps its own message. Coordinates are compared exactly: 5 against
  // 5.000000000001 is not identical, and that row must write a DXF file.
  const bool identical = c.message.empty() && c.exitStatus == kExitWritten && points.hasBase &&
                         points.base.x == points.direction.x && points.base.y == points.direction.y;
  const std::string_view message = identical ? messages::kIdenticalPoints : c.message;
  if (message.empty()) {
    ASSERT_EQ(out.action, RunOutcome::Action::EndProcess) << out.Text();
    EXPECT_EQ(out.exitStatus, c.exitStatus);
  } else {
    ASSERT_EQ(out.action, RunOutcome::Action::ShowMessage);
    EXPECT_EQ(out.Text(), message);
  }
  EXPECT_EQ(dir.Read("temp.txt"), kOld);
  // rfind with position 0 can match only at the very start, so this asks whether the file begins
  // with a DXF section. Identical points count as written in the table but must leave the old DXF
  // file here.
  if (c.writes && !identical) EXPECT_EQ(dir.Read("w.dxf").rfind("  0\r\nSECTION\r\n", 0), 0u);
  else EXPECT_EQ(dir.Read("w.dxf"), kOld);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  // One entry more than in the temp.txt test, because w.dxf stands beside temp.txt.
  EXPECT_EQ(entries, c.pointFile != kAbsent ? 3 : 2);
}

using namespace messages;
// The same text as kDefaultPoints, but as a plain pointer, which is what the RunCase fields hold.
// The literal outlives every test that reads it.
const char* const kPoints = "hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n";

// Many rows break several rules at once to pin down which test comes first: NegativeHeight has
// three negative fields, yet the height is named. TurnsTooClose sits on the boundary, with height
// and width both 40, twice the radius 20. At the small end, radius 4.9e-13 becomes 0 at 12
// decimals and is refused, while 5.1e-13 becomes 0.000000000001 and passes. At the large end,
// 1.7976931348623157e308 rounds at 15 digits to 1.79769313486232e308, beyond the largest double,
// whereas 1.79769313486231e308 is written unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, RunOutcomeTest,
    ::testing::Values(
        // sign tests, in order, before the point file is read
        RunCase{"NegativeHeight", "-1", "-1", "-1", 0, kPoints, TextOf(Message::HeightNegative), 0, false},
        RunCase{"NegativeRadius", "100", "-1", "-1", 0, kPoints, TextOf(Message::RadiusNegative), 0, false},
        RunCase{"NegativeWidth", "100", "20", "-5", 0, kPoints, TextOf(Message::WidthNegative), 0, false},
        RunCase{"NegativeWithoutPointFile", "-100", "20", "30", 0, kAbsent, TextOf(Message::HeightNegative), 0, false},
        // an empty point file ends silently, whatever the numbers
        RunCase{"EmptyPointFile", "100", "90", "10", 0, "", {}, kExitNothingWritten, false},
        RunCase{"OnlyOtherLines", "100", "20", "30", 0, "lg 1\r\n", TextOf(Message::PointsMissing), 0, false},
        // identical points come before the radius tests
        RunCase{"IdenticalPoints", "100", "20", "30", 0, "hp1 0 0 5 5\r\nhp2 0 0 5 5\r\n", {}, kExitWritten, true},
        RunCase{"IdenticalPointsBeatRadiusTest", "10", "20", "30", 0, "hp1 0 0 5 5\r\nhp2 0 0 5 5\r\n", {}, kExitWritten, true},
        RunCase{"TinyDifferenceIsNotIdentical", "100", "20", "30", 0, "hp1 0 0 5 5\r\nhp2 0 0 5 5.000000000001\r\n", {}, kExitWritten, true},
        RunCase{"RadiusOverHalfHeight", "100", "60", "70", 0, kPoints, TextOf(Message::RadiusOverHalfHeight), 0, false},
        RunCase{"RadiusHalfHeightPasses", "40", "20", "50", 0, kPoints, {}, kExitWritten, true},
        RunCase{"RadiusOverWidth", "100", "40", "30", 0, kPoints, TextOf(Message::RadiusOverWidth), 0, false},
        RunCase{"TurnsTooClose", "40", "20", "40", 0, kPoints, TextOf(Message::TurnsTooClose), 0, false},
        RunCase{"UniformUsesFinalWidth", "100", "15", "29", 1, "hp1 0 0 0 0\r\nhp2 0 0 120 0\r\n", {}, kExitWritten, true},
        RunCase{"NonNumericFieldsAreZero", "abc", "", "x", 0, kPoints, TextOf(Message::CannotDraw), 0, false},
        // inputs the run cannot complete
        RunCase{"MissingPointFile", "100", "20", "30", 0, kAbsent, TextOf(Message::PointFileUnreadable), 0, false},
        RunCase{"NoDirectionPoint", "100", "20", "30", 0, "hp1 0 0 0 0\r\n", TextOf(Message::PointsMissing), 0, false},
        RunCase{"ShortBaseLine", "100", "20", "30", 0, "hp1 0 0 0\r\nhp2 0 0 300 0\r\n", TextOf(Message::PointsMissing), 0, false},
        RunCase{"ZeroWidthAndRadius", "100", "0", "0", 0, kPoints, TextOf(Message::CannotDraw), 0, false},
        RunCase{"ZeroRadius", "100", "0", "30", 0, kPoints, TextOf(Message::CannotDraw), 0, false},
        RunCase{"WidthEqualsRadius", "100", "20", "20", 0, kPoints, TextOf(Message::CannotDraw), 0, false},
        RunCase{"UniformZeroPitches", "100", "20", "30", 1, "hp1 0 0 0 0\r\nhp2 0 0 45 0\r\n", TextOf(Message::CannotDraw), 0, false},
        RunCase{"UniformPitchBelowRadius", "100", "20", "20", 1, "hp1 0 0 0 0\r\nhp2 0 0 25 0\r\n", TextOf(Message::CannotDraw), 0, false},
        RunCase{"InfiniteCoordinate", "100", "20", "30", 0, "hp1 0 0 0 0\r\nhp2 0 0 1e999 0\r\n", TextOf(Message::CannotDraw), 0, false},
        RunCase{"InfiniteBothCoordinates", "100", "20", "30", 0, "hp1 0 0 -1e999 0\r\nhp2 0 0 -1e999 0\r\n", TextOf(Message::CannotDraw), 0, false},
        // finite points whose difference overflows: the points are named, after tests 4 and 5
        RunCase{"OverflowingDifference", "100", "20", "30", 0, "hp1 0 0 -1e308 0\r\nhp2 0 0 1e308 0\r\n", TextOf(Message::PointsTooFar), 0, false},
        RunCase{"OverflowingSquare", "100", "20", "30", 0, "hp1 0 0 1e160 0\r\nhp2 0 0 -1e160 1\r\n", TextOf(Message::PointsTooFar), 0, false},
        RunCase{"FarButSquareFinite", "100", "20", "30", 0, "hp1 0 0 0 0\r\nhp2 0 0 1e150 0\r\n", TextOf(Message::WaveTooLong), 0, false},
        RunCase{"OverflowingDifferenceAfterRadiusTest", "100", "60", "70", 0, "hp1 0 0 -1e308 0\r\nhp2 0 0 1e308 0\r\n", TextOf(Message::RadiusOverHalfHeight), 0, false},
        RunCase{"InfiniteHeight", "1e999", "20", "30", 0, kPoints, TextOf(Message::CannotDraw), 0, false},
        RunCase{"WaveTooLong", "100", "20", "30", 0, "hp1 0 0 0 0\r\nhp2 0 0 1e9 0\r\n", TextOf(Message::WaveTooLong), 0, false},
        RunCase{"TwoPitches", "100", "20", "30", 0, "hp1 0 0 0 0\r\nhp2 0 0 100 0\r\n", {}, kExitWritten, true},
        // the last line of each kind decides, even when it is too short
        RunCase{"LaterShortDirectionLineDecides", "100", "20", "30", 0, "hp1 0 0 0 0\r\nhp2 0 0 300 0\r\nhp2 0 0 1\r\n", TextOf(Message::PointsMissing), 0, false},
        // uniform: N = floor(q + 0.5), so q = -0.5 gives 0 pitches (rounding away from zero would give -1 and a wave)
        RunCase{"UniformNegativeHalfRoundsUpToZero", "100", "10", "30", 1, "hp1 0 0 0 0\r\nhp2 0 0 5 0\r\n", TextOf(Message::CannotDraw), 0, false},
        // 5,000,000 pitches of separate turns: 10,000,001 records, one past the limit
        RunCase{"OneRecordPastTheLimit", "100", "10", "30", 0, "hp1 0 0 0 0\r\nhp2 0 0 150000020 0\r\n", TextOf(Message::WaveTooLong), 0, false},
        // every number written must read back: a radius written as 0 (12 decimals) ...
        RunCase{"RadiusWrittenAsZero", "1e-12", "2e-13", "3e-13", 0, "hp1 0 0 0 0\r\nhp2 0 0 3e-12 0\r\n", TextOf(Message::CannotDraw), 0, false},
        RunCase{"RadiusJustBelowTheLastDecimalsHalf", "2e-12", "4.9e-13", "1.5e-12", 0, "hp1 0 0 0 0\r\nhp2 0 0 1e-11 0\r\n", TextOf(Message::CannotDraw), 0, false},
        // N = -1 with separate turns writes no record, so no radius either
        RunCase{"EmptyWaveWritesNoRadius", "1e-12", "1e-13", "2.1e-13", 0, "hp1 0 0 0 0\r\nhp2 0 0 1e-14 0\r\n", {}, kExitWritten, true},
        RunCase{"RadiusJustAboveTheLastDecimalsHalf", "2e-12", "5.1e-13", "1.5e-12", 0, "hp1 0 0 0 0\r\nhp2 0 0 1e-11 0\r\n", {}, kExitWritten, true},
        // ... or a coordinate whose 15 digits lie beyond the largest double
        RunCase{"CoordinatesAtTheLargestDouble", "100", "20", "30", 0, "hp1 0 0 1.7976931348623157e308 0\r\nhp2 0 0 1.7976931348623157e308 300\r\n", TextOf(Message::CannotDraw), 0, false},
        RunCase{"CoordinatesAtTheLowestDouble", "100", "20", "30", 0, "hp1 0 0 -1.7976931348623157e308 0\r\nhp2 0 0 -1.7976931348623157e308 300\r\n", TextOf(Message::CannotDraw), 0, false},
        RunCase{"CoordinatesBelowTheLastStep", "100", "20", "30", 0, "hp1 0 0 1.79769313486231e308 0\r\nhp2 0 0 1.79769313486231e308 300\r\n", {}, kExitWritten, true}),
    test::CaseName());

// The waves at the edges of what NumberText can write: every number of every
// record reads back finite, and every radius as positive.
TEST(RunExecuteTest, EveryNumberWrittenAtTheEdgesReadsBack) {
  // The accepted neighbours of refused table rows: the smallest kind of radius that is still
  // written as positive, and coordinates close to the largest and the lowest double. The table
  // shows that these runs write; here the written text itself is read back.
  const struct {
    RunInput input;
    const char* points;
  } edges[] = {
      {{"2e-12", "5.1e-13", "1.5e-12", 0}, "hp1 0 0 0 0\r\nhp2 0 0 1e-11 0\r\n"},
      {{"100", "20", "30", 0}, "hp1 0 0 1.79769313486231e308 0\r\nhp2 0 0 1.79769313486231e308 300\r\n"},
      {{"100", "20", "30", 0}, "hp1 0 0 -1.79769313486231e308 0\r\nhp2 0 0 -1.79769313486231e308 -300\r\n"},
  };
  for (const auto& edge : edges) {
    test::TempDir dir;
    dir.Write("jwc_temp.txt", edge.points);
    const RunOutcome out = RunExecute(edge.input, dir.path());
    ASSERT_EQ(out.action, RunOutcome::Action::EndProcess) << edge.points << out.Text();
    const std::vector<std::string> lines = Lines(dir.Read("temp.txt"));
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
      const bool arc = line.rfind("ci ", 0) == 0;
      // Fields are counted from the first number, so an arc skips the three characters of "ci "
      // and its radius is field 2 (centre x, centre y, radius). In a line record field 2 is a
      // coordinate and may be zero or negative.
      std::size_t field = 0, start = arc ? 3 : 0;
      // For the last field find returns npos and min turns it into the line's length. start then
      // becomes length + 1 and ends the loop, so the last number is checked as well.
      for (std::size_t end; start <= line.size(); start = end + 1, ++field) {
        end = std::min(line.find(' ', start), line.size());
        const double value = TextValue(std::string_view(line).substr(start, end - start));
        EXPECT_TRUE(std::isfinite(value)) << line;
        if (arc && field == 2) {
          EXPECT_GT(value, 0.0) << "radius: " << line;
        }
      }
    }
  }
}

// With temp.txt as the output, identical points are no refusal: the process ends as after a wave,
// and the file holds a single "he" record instead of arcs and lines.
TEST(RunExecuteTest, IdenticalPointsWriteTheMessageRecordInCp932) {
  test::TempDir dir;
  dir.Write("jwc_temp.txt", "hp1 0 0 5 5\r\nhp2 0 0 5 5\r\n");
  const RunOutcome out = RunExecute({"100", "20", "30", 0}, dir.path());
  ASSERT_EQ(out.action, RunOutcome::Action::EndProcess);
  EXPECT_EQ(dir.Read("temp.txt"), "he " + std::string(kIdenticalPointsCp932) + "\r\n");
}

// The code page 932 bytes the program writes are those of the Japanese text,
// converted here by the platform's own converter.
TEST(MessageRecordEncoding, Cp932BytesMatchTheText) {
  std::string converted;
#ifdef _WIN32
  const std::string_view u8 = kIdenticalPoints;
  // The explicit length leaves out a terminating NUL, so the sizes returned count the text alone.
  // Each conversion is called twice, first without a buffer to learn the size and then to fill it.
  const int wide = MultiByteToWideChar(CP_UTF8, 0, u8.data(), int(u8.size()), nullptr, 0);
  std::wstring w(std::size_t(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, u8.data(), int(u8.size()), w.data(), wide);
  const int n = WideCharToMultiByte(932, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  converted.resize(std::size_t(n));
  WideCharToMultiByte(932, 0, w.data(), wide, converted.data(), n, nullptr, nullptr);
#else
  iconv_t cd = iconv_open("CP932", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in(kIdenticalPoints);
  // Large enough for any text: a CP932 character takes at most two bytes, and a UTF-8 character
  // takes at least one.
  converted.resize(in.size() * 2);
  char* src = in.data();
  char* dst = converted.data();
  std::size_t srcLeft = in.size(), dstLeft = converted.size();
  ASSERT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), static_cast<std::size_t>(-1));
  // iconv moves dst forward and lowers dstLeft by what it wrote, so the unused tail is cut off
  // here. For 30 bytes in and 20 out, the buffer has 60, dstLeft ends at 40 and 20 remain.
  converted.resize(converted.size() - dstLeft);
  iconv_close(cd);
#endif
  EXPECT_EQ(converted, std::string(kIdenticalPointsCp932));
}

// Two runs in one folder must not influence each other. Radius 60 exceeds half of the height 100
// and is refused without creating temp.txt; radius 20 then passes with a changed point file.
TEST(RunExecuteTest, CorrectingTheRadiusAfterAMessageCompletesTheRun) {
  test::TempDir dir;
  dir.Write("jwc_temp.txt", kDefaultPoints);
  const RunOutcome first = RunExecute({"100", "60", "70", 0}, dir.path());
  ASSERT_EQ(first.action, RunOutcome::Action::ShowMessage);
  EXPECT_EQ(first.Text(), TextOf(Message::RadiusOverHalfHeight));
  EXPECT_FALSE(dir.Exists("temp.txt"));
  dir.Write("jwc_temp.txt", "hp1 0 0 0 0\r\nhp2 0 0 280 0\r\n");  // read afresh
  const RunOutcome second = RunExecute({"100", "20", "70", 0}, dir.path());
  ASSERT_EQ(second.action, RunOutcome::Action::EndProcess) << second.Text();
  EXPECT_FALSE(dir.Read("temp.txt").empty());
}

// The name exists but cannot be read as a file. This must give the same message as a missing file,
// not the silent end of an empty one.
TEST(RunExecuteTest, PointFileThatIsAFolderIsUnreadable) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "jwc_temp.txt");
  const RunOutcome out = RunExecute({"100", "20", "30", 0}, dir.path());
  ASSERT_EQ(out.action, RunOutcome::Action::ShowMessage);
  EXPECT_EQ(out.Text(), TextOf(Message::PointFileUnreadable));
}

// The two file messages name the folder they looked in, by its absolute name
// even when the run was given a relative one; no other message names one.
TEST(RunExecuteTest, FileMessagesNameTheFolderByItsAbsoluteName) {
  struct Case {
    const char* what;
    const char* pointFile;  // kAbsent: none
    bool outputFolder;      // "temp.txt" is a folder
    Message message;
  };
  const Case cases[] = {
      {"no point file", kAbsent, false, Message::PointFileUnreadable},
      {"temp.txt a folder", kPoints, true, Message::OutputUnwritable},
      {"identical points, temp.txt a folder", "hp1 0 0 1 1\r\nhp2 0 0 1 1\r\n", true, Message::OutputUnwritable},
      {"no base point", "hp2 0 0 1 1\r\n", false, Message::PointsMissing},
      {"radius over the width", kPoints, false, Message::RadiusOverWidth},
  };
  // The current folder belongs to the whole process, so it is put back even when an assertion or
  // exception leaves the loop body early.
  struct RestoreCurrentFolder {
    std::filesystem::path before = std::filesystem::current_path();
    ~RestoreCurrentFolder() { std::filesystem::current_path(before); }
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    // Declared after dir and therefore destroyed before it. The process has left the temporary
    // folder by the time TempDir removes it; Windows refuses to delete a current folder.
    const RestoreCurrentFolder restore;  // before the folder goes
    const std::filesystem::path work = dir.path() / "work folder";
    std::filesystem::create_directory(work);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the run reads it. Binary mode keeps the CR LF pairs as they are.
    if (c.pointFile != kAbsent) std::ofstream(work / "jwc_temp.txt", std::ios::binary) << c.pointFile;
    if (c.outputFolder) std::filesystem::create_directory(work / "temp.txt");
    // 40 is above the width 30 but within half of the height 100, so it passes the half-height
    // test and reaches the one for the width.
    const std::string radius = c.message == Message::RadiusOverWidth ? "40" : "20";
    const bool named = c.message == Message::PointFileUnreadable || c.message == Message::OutputUnwritable;
    // An empty path stands for a message that names no folder.
    const std::filesystem::path expected = named ? work.lexically_normal() : std::filesystem::path();
    // Given absolutely, relative to the current folder, and as the current folder itself.
    std::filesystem::current_path(dir.path());
    // The order matters: "work folder" resolves only while the parent is current, and "." needs
    // the move into work, so it comes last.
    for (const std::filesystem::path& given :
         {work, std::filesystem::path("work folder"), std::filesystem::path(".")}) {
      if (given == ".") std::filesystem::current_path(work);
      const RunOutcome out = RunExecute({"100", radius, "30", 0}, given.native());
      EXPECT_EQ(out.Text(), TextOf(c.message)) << c.what;
      EXPECT_EQ(std::filesystem::path(out.folder).lexically_normal(), expected) << c.what << ", given " << given;
    }
  }
}

// Both kinds of output are tried, a wave and the message record of identical points, since each
// has to be put in place of temp.txt. The two entries at the end are the point file and the
// folder, with no temporary file beside them.
TEST(RunExecuteTest, OutputThatIsAFolderIsReportedAndLeftAlone) {
  test::TempDir dir;
  dir.Write("jwc_temp.txt", kDefaultPoints);
  std::filesystem::create_directory(dir.path() / "temp.txt");
  for (const char* points : {"hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n", "hp1 0 0 1 1\r\nhp2 0 0 1 1\r\n"}) {
    dir.Write("jwc_temp.txt", points);
    const RunOutcome out = RunExecute({"100", "20", "30", 0}, dir.path());
    ASSERT_EQ(out.action, RunOutcome::Action::ShowMessage);
    EXPECT_EQ(out.Text(), TextOf(Message::OutputUnwritable));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "temp.txt"));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2);
  }
}

// Points from the caller: the point file is not read, whatever it is, and the
// wave is the one the same points in the point file give.
TEST(RunExecuteTest, GivenPointsStandForThePointFile) {
  test::TempDir reference;
  reference.Write("jwc_temp.txt", "hp1 0 0 12.5 -3 \r\nhp2 0 0 200 150\r\n");
  ASSERT_EQ(RunExecute({"100", "20", "30", 0}, reference.path()).action, RunOutcome::Action::EndProcess);
  // Must outlive the runs below, as the input holds only its address.
  const HostPoints points{{12.5, -3}, {200, 150}};
  // Each of these would show if it were read: no file and a folder give a message, the empty file
  // ends without output, and the other points give a different wave.
  for (const char* pointFile : {kAbsent, "", "hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n", "folder"}) {
    SCOPED_TRACE(pointFile ? pointFile : "no point file");
    test::TempDir dir;
    // The null test has to come first, because a string_view cannot be made from or compared with
    // a null pointer. "folder" is a marker for this loop, not the content of a file.
    if (pointFile != kAbsent && pointFile == std::string_view("folder"))
      std::filesystem::create_directory(dir.path() / "jwc_temp.txt");
    else if (pointFile != kAbsent)
      dir.Write("jwc_temp.txt", pointFile);
    RunInput input{"100", "20", "30", 0};
    input.points = &points;
    const RunOutcome out = RunExecute(input, dir.path());
    ASSERT_EQ(out.action, RunOutcome::Action::EndProcess) << out.Text();
    EXPECT_EQ(dir.Read("temp.txt"), reference.Read("temp.txt"));
  }
}

TEST(RunExecuteTest, UnwritableDxfFileIsItsOwnMessageWithTheReason) {
  test::TempDir dir;
  dir.Write("jwc_temp.txt", kDefaultPoints);
  // The inner folder keeps w.dxf from being empty, so it cannot be deleted or replaced as an empty
  // folder could.
  std::filesystem::create_directories(dir.path() / "w.dxf" / "inside");
  const os::NativePath dxf = (dir.path() / "w.dxf").native();
  RunInput input{"100", "20", "30", 0};
  input.dxfFile = &dxf;
  const RunOutcome out = RunExecute(input, dir.path());
  ASSERT_EQ(out.action, RunOutcome::Action::ShowMessage);
  EXPECT_EQ(out.Text(), TextOf(Message::DxfUnwritable));
  EXPECT_TRUE(out.error.failed());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "w.dxf"));
  // A DXF run that fails must not fall back to writing temp.txt.
  EXPECT_FALSE(dir.Exists("temp.txt"));
}

// The record limit, counted on the records the plan will write, at its
// boundary: a wave's count is odd (2N + 1 for separate turns), so 9,999,999
// is the longest wave and 10,000,001 the shortest refused.
TEST(PlanWaveTest, RecordLimitIsOnTheRecordCount) {
  // Both distances are a multiple of the width 30 plus twice the radius 10. 149,999,970 / 30 =
  // 4,999,999 pitches give 2 * 4,999,999 + 1 = 9,999,999 records; one pitch more gives 10,000,001.
  const struct {
    double distance;
    double records;
    bool refused;
  } rows[] = {
      {149'999'990.0, 9'999'999.0, false},
      {150'000'020.0, 10'000'001.0, true},
  };
  for (const auto& row : rows) {
    const WaveParams params{100.0, 10.0, 30.0, false};
    const WavePlan plan = PlanWave(params, {{0.0, 0.0}, {row.distance, 0.0}});
    EXPECT_EQ(!plan.wave, row.refused) << row.distance;
    if (row.refused) {
      EXPECT_EQ(plan.refusal, Message::WaveTooLong) << row.distance;
    }
    // The pitch is computed separately because a refused plan has no wave to count. Comparing the
    // counts as doubles is exact, as whole numbers of this size have no rounding.
    const std::optional<Pitch> pitch = ComputePitch({{0.0, 0.0}, {row.distance, 0.0}}, params);
    ASSERT_TRUE(pitch) << row.distance;
    EXPECT_EQ(RecordCount(pitch->pitchCount, 10.0, pitch->width), row.records) << row.distance;
  }
}

// A run killed between naming its temporary file and the rename leaves it; the
// next run removes it first, whatever that run's end.
TEST(RunExecuteTest, LeftoversOfKilledRunsGoWhateverTheEnd) {
  // The last slot: the sweep looks at every one, not only the first.
  const std::string leftover = "temp.txt.quevra-15.tmp";
  // One row for each stage at which a run can end, from a sign test before any file is read to a
  // written wave. A cleanup placed after one of the early exits would fail the rows above it.
  const struct {
    const char* end;
    RunInput input;
    const char* pointFile;  // kAbsent: none
  } ends[] = {
      {"a message before the point file", {"-1", "20", "30", 0}, kDefaultPoints.c_str()},
      {"no point file", {"100", "20", "30", 0}, kAbsent},
      {"an empty point file", {"100", "20", "30", 0}, ""},
      {"no points", {"100", "20", "30", 0}, "lg 1\r\n"},
      {"a message of the plan", {"100", "60", "70", 0}, kDefaultPoints.c_str()},
      {"identical points", {"100", "20", "30", 0}, "hp1 0 0 5 5\r\nhp2 0 0 5 5\r\n"},
      {"the wave", {"100", "20", "30", 0}, kDefaultPoints.c_str()},
  };
  for (const auto& e : ends) {
    test::TempDir dir;
    if (e.pointFile != kAbsent) dir.Write("jwc_temp.txt", e.pointFile);
    dir.Write(leftover, "the complete wave of a killed run\r\n");
    // The answer is dropped on purpose: the table covers it, and only the leftover counts here.
    static_cast<void>(RunExecute(e.input, dir.path()));
    EXPECT_FALSE(dir.Exists(leftover)) << e.end;
  }
}

// The width 21 exceeds twice the radius 10, so the turns are separate and the count is 2N + 1.
// With N = -1 that is -1, so no record is written. The run still succeeds and creates the file,
// unlike an empty point file, which writes nothing.
TEST(RunExecuteTest, MinusOnePitchWithSeparateTurnsWritesAnEmptyFile) {
  test::TempDir dir;
  dir.Write("jwc_temp.txt", "hp1 0 0 0 0\r\nhp2 0 0 1 0\r\n");
  const RunOutcome out = RunExecute({"100", "10", "21", 0}, dir.path());
  ASSERT_EQ(out.action, RunOutcome::Action::EndProcess) << out.Text();
  ASSERT_TRUE(dir.Exists("temp.txt"));
  EXPECT_EQ(dir.Read("temp.txt"), "");
}

}  // namespace
}  // namespace quevra
