#include "run/run_execute.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "run/messages.h"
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

const std::string kDefaultPoints = "hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n";
const std::string kOld = "old output\r\n";
constexpr const char* kAbsent = nullptr;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

TEST(RunExecuteTest, DefaultWaveIsWrittenRecordByRecord) {
  test::TempDir dir;
  dir.Write("jwc_temp.txt", kDefaultPoints);
  const RunOutcome out = RunExecute({"100", "20", "30", 0}, dir.path());
  ASSERT_EQ(out.action, RunOutcome::Action::EndProcess) << out.message;
  EXPECT_EQ(out.exitStatus, kExitWritten);
  const std::string text = dir.Read("temp.txt");
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 23u);
  const std::string number = R"(-?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?)";
  const std::regex arc("ci " + number + "( " + number + "){4}");
  const std::regex line(number + "( " + number + "){3}");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool isArc = i % 2 == 0;  // arcs and lines alternate, arc first
    EXPECT_TRUE(std::regex_match(lines[i], isArc ? arc : line)) << i + 1 << ": " << lines[i];
  }
  EXPECT_EQ(lines[0].substr(0, 18), "ci -10 -80 20 300 ");
  EXPECT_EQ(lines[2].substr(0, 14), "ci 20 -20 20 3");
  EXPECT_EQ(lines[22].substr(0, 18), "ci 320 -20 20 120 ");
}

// The texts of one run and what it must answer.
struct RunCase {
  const char* name;
  const char* height;
  const char* radius;
  const char* width;
  int check1;
  const char* pointFile;  // kAbsent: no file
  std::string_view message;  // empty: the process ends
  int exitStatus;
  bool writes;  // a new temp.txt replaces the old one
};

class RunOutcomeTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunOutcomeTest, AnswersAndLeavesTempTxtAlone) {
  const RunCase& c = GetParam();
  test::TempDir dir;
  if (c.pointFile != kAbsent) dir.Write("jwc_temp.txt", c.pointFile);
  dir.Write("temp.txt", kOld);
  const RunOutcome out = RunExecute({c.height, c.radius, c.width, c.check1}, dir.path());
  if (c.message.empty()) {
    ASSERT_EQ(out.action, RunOutcome::Action::EndProcess) << out.message;
    EXPECT_EQ(out.exitStatus, c.exitStatus);
  } else {
    ASSERT_EQ(out.action, RunOutcome::Action::ShowMessage);
    EXPECT_EQ(out.message, c.message);
  }
  if (c.writes) EXPECT_NE(dir.Read("temp.txt"), kOld);
  else EXPECT_EQ(dir.Read("temp.txt"), kOld);
  // never a temporary file left behind
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, c.pointFile != kAbsent ? 2 : 1);
}

using namespace messages;
const char* const kPoints = "hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, RunOutcomeTest,
    ::testing::Values(
        // sign tests, in order, before the point file is read
        RunCase{"NegativeHeight", "-1", "-1", "-1", 0, kPoints, kHeightNegative, 0, false},
        RunCase{"NegativeRadius", "100", "-1", "-1", 0, kPoints, kRadiusNegative, 0, false},
        RunCase{"NegativeWidth", "100", "20", "-5", 0, kPoints, kWidthNegative, 0, false},
        RunCase{"NegativeWithoutPointFile", "-100", "20", "30", 0, kAbsent, kHeightNegative, 0, false},
        // an empty point file ends silently, whatever the numbers
        RunCase{"EmptyPointFile", "100", "90", "10", 0, "", {}, kExitNothingWritten, false},
        RunCase{"OnlyOtherLines", "100", "20", "30", 0, "lg 1\r\n", kPointsMissing, 0, false},
        // identical points come before the radius tests
        RunCase{"IdenticalPoints", "100", "20", "30", 0, "hp1 0 0 5 5\r\nhp2 0 0 5 5\r\n", {}, kExitWritten, true},
        RunCase{"IdenticalPointsBeatRadiusTest", "10", "20", "30", 0, "hp1 0 0 5 5\r\nhp2 0 0 5 5\r\n", {}, kExitWritten, true},
        RunCase{"TinyDifferenceIsNotIdentical", "100", "20", "30", 0, "hp1 0 0 5 5\r\nhp2 0 0 5 5.000000000001\r\n", {}, kExitWritten, true},
        RunCase{"RadiusOverHalfHeight", "100", "60", "70", 0, kPoints, kRadiusOverHalfHeight, 0, false},
        RunCase{"RadiusHalfHeightPasses", "40", "20", "50", 0, kPoints, {}, kExitWritten, true},
        RunCase{"RadiusOverWidth", "100", "40", "30", 0, kPoints, kRadiusOverWidth, 0, false},
        RunCase{"TurnsTooClose", "40", "20", "40", 0, kPoints, kTurnsTooClose, 0, false},
        RunCase{"UniformUsesFinalWidth", "100", "15", "29", 1, "hp1 0 0 0 0\r\nhp2 0 0 120 0\r\n", {}, kExitWritten, true},
        RunCase{"NonNumericFieldsAreZero", "abc", "", "x", 0, kPoints, kCannotDraw, 0, false},
        // inputs the run cannot complete
        RunCase{"MissingPointFile", "100", "20", "30", 0, kAbsent, kPointFileUnreadable, 0, false},
        RunCase{"NoDirectionPoint", "100", "20", "30", 0, "hp1 0 0 0 0\r\n", kPointsMissing, 0, false},
        RunCase{"ShortBaseLine", "100", "20", "30", 0, "hp1 0 0 0\r\nhp2 0 0 300 0\r\n", kPointsMissing, 0, false},
        RunCase{"ZeroWidthAndRadius", "100", "0", "0", 0, kPoints, kCannotDraw, 0, false},
        RunCase{"ZeroRadius", "100", "0", "30", 0, kPoints, kCannotDraw, 0, false},
        RunCase{"WidthEqualsRadius", "100", "20", "20", 0, kPoints, kCannotDraw, 0, false},
        RunCase{"UniformZeroPitches", "100", "20", "30", 1, "hp1 0 0 0 0\r\nhp2 0 0 45 0\r\n", kCannotDraw, 0, false},
        RunCase{"UniformPitchBelowRadius", "100", "20", "20", 1, "hp1 0 0 0 0\r\nhp2 0 0 25 0\r\n", kCannotDraw, 0, false},
        RunCase{"InfiniteCoordinate", "100", "20", "30", 0, "hp1 0 0 0 0\r\nhp2 0 0 1e999 0\r\n", kCannotDraw, 0, false},
        RunCase{"InfiniteBothCoordinates", "100", "20", "30", 0, "hp1 0 0 -1e999 0\r\nhp2 0 0 -1e999 0\r\n", kCannotDraw, 0, false},
        // finite points whose difference overflows: the points are named, after tests 4 and 5
        RunCase{"OverflowingDifference", "100", "20", "30", 0, "hp1 0 0 -1e308 0\r\nhp2 0 0 1e308 0\r\n", kPointsTooFar, 0, false},
        RunCase{"OverflowingSquare", "100", "20", "30", 0, "hp1 0 0 1e160 0\r\nhp2 0 0 -1e160 1\r\n", kPointsTooFar, 0, false},
        RunCase{"FarButSquareFinite", "100", "20", "30", 0, "hp1 0 0 0 0\r\nhp2 0 0 1e150 0\r\n", kWaveTooLong, 0, false},
        RunCase{"OverflowingDifferenceAfterRadiusTest", "100", "60", "70", 0, "hp1 0 0 -1e308 0\r\nhp2 0 0 1e308 0\r\n", kRadiusOverHalfHeight, 0, false},
        RunCase{"InfiniteHeight", "1e999", "20", "30", 0, kPoints, kCannotDraw, 0, false},
        RunCase{"WaveTooLong", "100", "20", "30", 0, "hp1 0 0 0 0\r\nhp2 0 0 1e9 0\r\n", kWaveTooLong, 0, false},
        RunCase{"TwoPitches", "100", "20", "30", 0, "hp1 0 0 0 0\r\nhp2 0 0 100 0\r\n", {}, kExitWritten, true}),
    test::CaseName());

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
  converted.resize(in.size() * 2);
  char* src = in.data();
  char* dst = converted.data();
  std::size_t srcLeft = in.size(), dstLeft = converted.size();
  ASSERT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), static_cast<std::size_t>(-1));
  converted.resize(converted.size() - dstLeft);
  iconv_close(cd);
#endif
  EXPECT_EQ(converted, std::string(kIdenticalPointsCp932));
}

TEST(RunExecuteTest, CorrectingTheRadiusAfterAMessageCompletesTheRun) {
  test::TempDir dir;
  dir.Write("jwc_temp.txt", kDefaultPoints);
  const RunOutcome first = RunExecute({"100", "60", "70", 0}, dir.path());
  ASSERT_EQ(first.action, RunOutcome::Action::ShowMessage);
  EXPECT_EQ(first.message, kRadiusOverHalfHeight);
  EXPECT_FALSE(dir.Exists("temp.txt"));
  dir.Write("jwc_temp.txt", "hp1 0 0 0 0\r\nhp2 0 0 280 0\r\n");  // read afresh
  const RunOutcome second = RunExecute({"100", "20", "70", 0}, dir.path());
  ASSERT_EQ(second.action, RunOutcome::Action::EndProcess) << second.message;
  EXPECT_FALSE(dir.Read("temp.txt").empty());
}

TEST(RunExecuteTest, PointFileThatIsAFolderIsUnreadable) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "jwc_temp.txt");
  const RunOutcome out = RunExecute({"100", "20", "30", 0}, dir.path());
  ASSERT_EQ(out.action, RunOutcome::Action::ShowMessage);
  EXPECT_EQ(out.message, kPointFileUnreadable);
}

// The two file messages name the folder they looked in, by its absolute name
// even when the run was given a relative one; no other message names one.
TEST(RunExecuteTest, FileMessagesNameTheFolderByItsAbsoluteName) {
  struct Case {
    const char* what;
    const char* pointFile;  // kAbsent: none
    bool outputFolder;      // "temp.txt" is a folder
    std::string_view message;
  };
  const Case cases[] = {
      {"no point file", kAbsent, false, kPointFileUnreadable},
      {"temp.txt a folder", kPoints, true, kOutputUnwritable},
      {"identical points, temp.txt a folder", "hp1 0 0 1 1\r\nhp2 0 0 1 1\r\n", true, kOutputUnwritable},
      {"no base point", "hp2 0 0 1 1\r\n", false, kPointsMissing},
      {"radius over the width", kPoints, false, kRadiusOverWidth},
  };
  struct RestoreCurrentFolder {
    std::filesystem::path before = std::filesystem::current_path();
    ~RestoreCurrentFolder() { std::filesystem::current_path(before); }
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const RestoreCurrentFolder restore;  // before the folder goes
    const std::filesystem::path work = dir.path() / "work folder";
    std::filesystem::create_directory(work);
    if (c.pointFile != kAbsent) std::ofstream(work / "jwc_temp.txt", std::ios::binary) << c.pointFile;
    if (c.outputFolder) std::filesystem::create_directory(work / "temp.txt");
    const std::string radius = c.message == kRadiusOverWidth ? "40" : "20";
    const bool named = c.message == kPointFileUnreadable || c.message == kOutputUnwritable;
    const std::filesystem::path expected = named ? work.lexically_normal() : std::filesystem::path();
    // Given absolutely, relative to the current folder, and as the current folder itself.
    std::filesystem::current_path(dir.path());
    for (const std::filesystem::path& given :
         {work, std::filesystem::path("work folder"), std::filesystem::path(".")}) {
      if (given == ".") std::filesystem::current_path(work);
      const RunOutcome out = RunExecute({"100", radius, "30", 0}, given.native());
      EXPECT_EQ(out.message, c.message) << c.what;
      EXPECT_EQ(std::filesystem::path(out.folder).lexically_normal(), expected) << c.what << ", given " << given;
    }
  }
}

TEST(RunExecuteTest, OutputThatIsAFolderIsReportedAndLeftAlone) {
  test::TempDir dir;
  dir.Write("jwc_temp.txt", kDefaultPoints);
  std::filesystem::create_directory(dir.path() / "temp.txt");
  for (const char* points : {"hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n", "hp1 0 0 1 1\r\nhp2 0 0 1 1\r\n"}) {
    dir.Write("jwc_temp.txt", points);
    const RunOutcome out = RunExecute({"100", "20", "30", 0}, dir.path());
    ASSERT_EQ(out.action, RunOutcome::Action::ShowMessage);
    EXPECT_EQ(out.message, kOutputUnwritable);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "temp.txt"));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2);
  }
}

TEST(RunExecuteTest, MinusOnePitchWithSeparateTurnsWritesAnEmptyFile) {
  test::TempDir dir;
  dir.Write("jwc_temp.txt", "hp1 0 0 0 0\r\nhp2 0 0 1 0\r\n");
  const RunOutcome out = RunExecute({"100", "10", "21", 0}, dir.path());
  ASSERT_EQ(out.action, RunOutcome::Action::EndProcess) << out.message;
  ASSERT_TRUE(dir.Exists("temp.txt"));
  EXPECT_EQ(dir.Read("temp.txt"), "");
}

}  // namespace
}  // namespace quevra
