// Inputs at the limits of what the fields and the point file can carry: the
// largest and smallest numbers a three-character field holds, coordinates a
// thousand billion metres out, points a nanometre apart. Each has a defined
// answer; a wave must hold the wave's invariants and be exactly what the plan
// emits.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "exchange/output_file.h"
#include "exchange/point_file.h"
#include "exchange/text_value.h"
#include "run/messages.h"
#include "run/run_execute.h"
#include "support/collect.h"
#include "support/temp_dir.h"
#include "support/wave_check.h"
#include "wave/emission.h"

namespace quevra {
namespace {

enum class Answer { Wave, IdenticalPoints, Message };

struct LimitCase {
  const char* name;
  std::string_view height, radius, width;
  bool uniform;
  std::string_view x1, y1, x2, y2;
  Answer answer;
  std::string_view message = {};
};

constexpr std::string_view kFar = "1e15", kFarNeg = "-1e15";

const LimitCase kCases[] = {
    // The fields: "9e9" is the largest value three characters hold, ".01" the
    // smallest positive one above zero with a digit that counts.
    {"LargestFieldsAllEqual", "9e9", "9e9", "9e9", false, "0", "0", "300", "0", Answer::Message,
     TextOf(Message::RadiusOverHalfHeight)},
    {"LargestHeightAndWidth", "9e9", "999", "9e9", false, "0", "0", "300", "0", Answer::Wave},
    {"LargestHeightAndWidthUniform", "9e9", "999", "9e9", true, "0", "0", "300", "0",
     Answer::Message, TextOf(Message::CannotDraw)},  // no whole pitch fits: zero divisor
    {"LargestFieldsFarPoints", "9e9", "4e9", "9e9", false, kFarNeg, kFarNeg, kFar, kFar, Answer::Wave},
    {"LargestFieldsFarPointsUniform", "9e9", "4e9", "9e9", true, "0", "0", kFar, "0",
     Answer::Wave},
    {"SmallestFields", ".04", ".01", ".03", false, "0", "0", "300", "0", Answer::Wave},
    {"SmallestFieldsUniform", ".04", ".01", ".03", true, "0", "0", "300", "0", Answer::Wave},
    {"SmallestRadius", "100", ".01", "30", false, "0", "0", "300", "0", Answer::Wave},
    {"SmallestEverything", ".01", ".01", ".01", false, "0", "0", "300", "0", Answer::Message,
     TextOf(Message::RadiusOverHalfHeight)},
    {"LargestHexFields", "&HF", "&H7", "&HF", false, "0", "0", "300", "0", Answer::Wave},
    {"LargestPlainDigits", "999", "499", "999", true, "0", "0", "3000", "0", Answer::Wave},
    // Far from the origin: ulp 0.125 mm, yet a wave, within what doubles hold.
    {"FarFromOrigin", "100", "20", "30", false, kFar, kFar, "1000000000000300", kFar, Answer::Wave},
    {"FarNegative", "100", "20", "30", true, kFarNeg, kFarNeg, kFarNeg, "-999999999999700",
     Answer::Wave},
    {"AcrossTheRange", "100", "20", "30", false, kFarNeg, kFarNeg, kFar, kFar, Answer::Message,
     TextOf(Message::WaveTooLong)},
    {"AcrossTheRangeSmallestFields", ".04", ".01", ".03", true, kFar, kFarNeg, kFarNeg, kFar,
     Answer::Message, TextOf(Message::WaveTooLong)},
    // A nanometre apart: a wave of no passes, or one point where doubles
    // cannot tell the two apart.
    {"NanometreApart", "100", "20", "30", false, "0", "0", "1e-9", "0", Answer::Wave},
    {"NanometreApartUniform", "100", "20", "30", true, "0", "0", "1e-9", "0", Answer::Wave},
    {"NanometreDiagonalSmallestFields", ".04", ".01", ".03", false, "0", "0", "1e-9", "1e-9",
     Answer::Wave},
    {"NanometreApartSmallestFieldsUniform", ".04", ".01", ".03", true, "0", "0", "0", "1e-9",
     Answer::Wave},
    {"NanometreApartFarAway", "100", "20", "30", false, kFar, "0", "1000000000000000.000000001",
     "0", Answer::IdenticalPoints},
    {"NanometreApartFarAwayLargestFields", "9e9", "9e9", "9e9", false, kFarNeg, kFar, kFarNeg,
     "1000000000000000.000000001", Answer::IdenticalPoints},
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class LimitTable : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LimitTable, HasItsDefinedAnswer) {
  const LimitCase& c = GetParam();
  test::TempDir folder;
  const std::string points = "hp1 a b " + std::string(c.x1) + " " + std::string(c.y1) +
                             "\r\nhp2 a b " + std::string(c.x2) + " " + std::string(c.y2) + "\r\n";
  folder.Write(kPointFileName, points);
  const RunOutcome outcome =
      RunExecute({c.height, c.radius, c.width, c.uniform ? 1 : 0}, folder.path());

  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder.path())) {
    ++entries;
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == kPointFileName || name == kOutputFileName) << "stray entry " << name;
  }

  if (c.answer == Answer::Message) {
    EXPECT_EQ(outcome.action, RunOutcome::Action::ShowMessage);
    EXPECT_EQ(outcome.Text(), c.message);
    EXPECT_EQ(entries, 1u) << "a message run wrote temp.txt";
    return;
  }
  ASSERT_EQ(outcome.action, RunOutcome::Action::EndProcess) << outcome.Text();
  ASSERT_EQ(outcome.exitStatus, kExitWritten);
  const std::string text = folder.Read(kOutputFileName);
  if (c.answer == Answer::IdenticalPoints) {
    EXPECT_EQ(text, "he " + std::string(messages::kIdenticalPointsCp932) + "\r\n");
    return;
  }

  const PointFile file = ParsePointFile(points);
  const WaveParams params{TextValue(c.height), TextValue(c.radius), TextValue(c.width), c.uniform};
  const test::CollectingSink sink = test::Emit(params, PointsOf(file));
  EXPECT_EQ(test::CheckWaveRecords(sink.records, params.radius), "");
  EXPECT_EQ(test::CheckWaveText(text, params.radius), "");
  EXPECT_TRUE(text == test::RecordsText(sink.records)) << "temp.txt is not the planned wave";
}

INSTANTIATE_TEST_SUITE_P(Limits, LimitTable, ::testing::ValuesIn(kCases), test::CaseName());

}  // namespace
}  // namespace quevra
