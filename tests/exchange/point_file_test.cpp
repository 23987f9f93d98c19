/*
 * Runs the point file reader on small in-memory texts and compares the line count and the two
 * points it finds. A table of cases drives one parameterized test through ParsePointFile: lines
 * starting with hp1 give the base, those starting with hp2 the direction. A second test feeds one
 * text to PointFileParser in two pieces and expects the result of the whole text. The last one
 * asks ReadPointFile for a path that is not there.
 */
#include "exchange/point_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quevra {
namespace {

// Keeps NUL bytes inside a literal: a std::string made from a plain char pointer would end at the
// first one.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  // N counts the terminating NUL the compiler adds to a literal, so N - 1 leaves just the written
  // bytes.
  return std::string(text, N - 1);
}

// One row of the table. A point is compared only when its flag is true, so rows without that point
// leave it as {}.
struct PointFileCase {
  const char* name;
  std::string bytes;
  std::uint64_t lineCount;
  bool hasBase, hasDirection;
  FilePoint base, direction;
};

class PointFileTest : public ::testing::TestWithParam<PointFileCase> {};

TEST_P(PointFileTest, ReadsLinesAndPoints) {
  const PointFileCase& c = GetParam();
  const PointFile f = ParsePointFile(c.bytes);
  EXPECT_EQ(f.lineCount, c.lineCount);
  EXPECT_EQ(f.hasBase, c.hasBase);
  EXPECT_EQ(f.hasDirection, c.hasDirection);
  if (c.hasBase) {
    EXPECT_EQ(f.base.x, c.base.x);
    EXPECT_EQ(f.base.y, c.base.y);
  }
  if (c.hasDirection) {
    EXPECT_EQ(f.direction.x, c.direction.x);
    EXPECT_EQ(f.direction.y, c.direction.y);
  }
}

// Gives each row's name to the test, so names must be unique and hold only letters, digits and
// underscores, as GoogleTest requires.
std::string Name(const ::testing::TestParamInfo<PointFileCase>& info) { return info.param.name; }

// Fields are cut at single blanks and counted from 0, the key being field 0; x is field 3 and y
// field 4. So "hp1 0 0 1" ends at field 3 and gives no point, while "hp1 0 0 5 " has an empty
// field 4, which reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Table, PointFileTest,
    ::testing::Values(
        PointFileCase{"Empty", "", 0, false, false, {}, {}},
        PointFileCase{"OneEmptyLine", "\r\n", 1, false, false, {}, {}},
        PointFileCase{"BothPoints", "hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n", 2, true, true, {0, 0}, {300, 0}},
        PointFileCase{"FieldsThreeAndFour", "hp1 1 2 3 4\r\nhp2 a b 5.5 -6\r\n", 2, true, true, {3, 4}, {5.5, -6}},
        // two blanks make an empty field 1: the numbers move up one place
        PointFileCase{"DoubleBlankShiftsFields", "hp1  1 2 3 4\r\nhp2 0 0 1 1\r\n", 2, true, true, {2, 3}, {1, 1}},
        PointFileCase{"LastLineWithoutEnd", "hp1 0 0 1 2\r\nhp2 0 0 3 4", 2, true, true, {1, 2}, {3, 4}},
        PointFileCase{"LoneCrEndsLine", "hp1 0 0 1 2\rhp2 0 0 3 4\r", 2, true, true, {1, 2}, {3, 4}},
        // a lone LF stays inside the line: one line, whose field 4 reads on through it
        PointFileCase{"LoneLfDoesNotEndLine", "hp1 0 0 1 2\nhp2 0 0 3 4\n", 1, true, false, {1, 2}, {}},
        PointFileCase{"LastOfEachKeyWins", "hp1 0 0 1 1\r\nhp2 0 0 2 2\r\nhp1 0 0 9 8\r\n", 3, true, true, {9, 8}, {2, 2}},
        PointFileCase{"KeyIsFirstThreeCharacters", "hp10 0 0 7 8\r\nhp2x 0 0 1 2\r\n", 2, true, true, {7, 8}, {1, 2}},
        PointFileCase{"KeyIsCaseSensitive", "HP1 0 0 1 1\r\nHp2 0 0 2 2\r\n", 2, false, false, {}, {}},
        PointFileCase{"KeyOnlyHasOneField", "hp1\r\nhp2 0 0 1 1\r\n", 2, false, true, {}, {1, 1}},
        PointFileCase{"FourFieldsAreTooFew", "hp1 0 0 1\r\nhp2 0 0 1 1\r\n", 2, false, true, {}, {1, 1}},
        // a later short line spoils an earlier good one: the last line counts
        PointFileCase{"LastLineTooShort", "hp1 0 0 1 1\r\nhp2 0 0 2 2\r\nhp1 x\r\n", 3, false, true, {}, {2, 2}},
        PointFileCase{"LastDirectionLineTooShort", "hp1 0 0 1 1\r\nhp2 0 0 2 2\r\nhp2 0 0 3\r\n", 3, true, false, {1, 1}, {}},
        PointFileCase{"TrailingBlankGivesEmptyField", "hp1 0 0 5 \r\nhp2 0 0 1 1\r\n", 2, true, true, {5, 0}, {1, 1}},
        PointFileCase{"NumbersWithUnits", "hp1 0 0 12.5mm abc\r\nhp2 0 0 1 1\r\n", 2, true, true, {12.5, 0}, {1, 1}},
        PointFileCase{"TabsDoNotCut", "hp1\t0 0 0 7 8\r\nhp2 0 0 1 1\r\n", 2, true, true, {7, 8}, {1, 1}},
        PointFileCase{"OtherLinesCounted", "# host data\r\nlg 1\r\n\r\nhp1 0 0 1 1\r\nhp2 0 0 2 2\r\n", 5, true, true, {1, 1}, {2, 2}},
        PointFileCase{"ShortLines", "h\r\nhp\r\n", 2, false, false, {}, {}},
        // code page 932 text around the keys: byte-level reading is exact
        PointFileCase{"Cp932Text", "\x8a\xee\x8f\x80\r\nhp1 \x93\x5f 0 1 2\r\nhp2 0 0 3 4\r\n", 3, true, true, {1, 2}, {3, 4}},
        PointFileCase{"NulBytes", Bytes("\0\0\r\nhp1 0 0 1 2\0\r\nhp2 0 0 3 4\r\n"), 3, true, true, {1, 2}, {3, 4}}),
    Name);

TEST(PointFileChunks, CrLfSplitAcrossChunksCountsOnce) {
  // The reader gets the file in chunks; a CR at the end of one chunk and its
  // LF at the start of the next is still one line end.
  const std::string text = "hp1 0 0 1 2\r\nhp2 0 0 3 4\r\n";
  const PointFile whole = ParsePointFile(text);
  // Both ends are included, so either piece may be empty. Cuts at 12 and 25 fall between a CR and
  // its LF.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    // A new parser for each cut, since its state carries over from one Feed to the next.
    PointFileParser parser;
    parser.Feed(std::string_view(text).substr(0, cut));
    parser.Feed(std::string_view(text).substr(cut));
    const PointFile f = parser.Finish();
    EXPECT_EQ(f.lineCount, whole.lineCount) << "cut at " << cut;
    EXPECT_EQ(f.direction.x, whole.direction.x) << "cut at " << cut;
    EXPECT_TRUE(f.hasBase && f.hasDirection) << "cut at " << cut;
  }
}

TEST(PointFileRead, MissingFileIsUnreadable) {
  const PointFileRead r =
      ReadPointFile(std::filesystem::path(::testing::TempDir()) / "no-such-folder-quevra");
  // A failed read must show both ways: no file in the result, and an error that says so.
  EXPECT_FALSE(r.file);
  EXPECT_TRUE(r.error.failed());
}

}  // namespace
}  // namespace quevra
