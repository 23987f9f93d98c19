// Regression tests, each named after the fault it caught.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "exchange/output_file.h"
#include "exchange/point_file.h"
#include "exchange/text_value.h"
#include "run/run_execute.h"
#include "support/temp_dir.h"
#include "support/wave_check.h"

namespace quevra {
namespace {

// Found by the run fuzz target. A wave towards -x: the cut-off turn's end angle
// is 359.99999999999994, inside [0, 360) as a double, but written with 15
// significant digits it read "360".
TEST(Regression, AngleJustBelow360IsNotWrittenAs360) {
  test::TempDir folder;
  folder.Write(kPointFileName, "hp1 a b 100 0\r\nhp2 a b 0 0\r\n");
  const RunOutcome outcome = RunExecute({"100", "2", "30", 0}, folder.path());
  ASSERT_EQ(outcome.action, RunOutcome::Action::EndProcess);
  EXPECT_EQ(test::CheckWaveText(folder.Read(kOutputFileName), 2.0), "");
}

// Found by reading the scanner against strtod: the written exponent saturated
// at 100000 while the count of leading fraction zeros did not, so a long
// fraction whose exponent makes up for it lost the exponent's last digits:
// 0.(a million zeros)1e1000005 is 1e4 and was read as 0.
TEST(Regression, LongFractionWithCompensatingExponent) {
  const int zeros = 1'000'000;
  const std::string text = "0." + std::string(zeros, '0') + "1e" + std::to_string(zeros + 5);
  EXPECT_EQ(TextValue(text), 1e4);
  // The same as a coordinate of the point file, whose fields have no length limit.
  const PointFile file = ParsePointFile("hp1 a b " + text + " 0\r\n");
  EXPECT_EQ(file.base.x, 1e4);
}

// Found by comparing &H texts with an exact model: the digits were summed in
// doubles, rounding at every step, so 2^63 + 1025 read as 2^63 and two points
// 2048 mm apart were written as the identical-points record.
TEST(Regression, HexCoordinatesAbove2To53KeepTheirDifference) {
  test::TempDir folder;
  folder.Write(kPointFileName, "hp1 a b &H8000000000000000 0\r\nhp2 a b &H8000000000000401 0\r\n");
  const RunOutcome outcome = RunExecute({"100", "20", "30", 0}, folder.path());
  ASSERT_EQ(outcome.action, RunOutcome::Action::EndProcess) << outcome.Text();
  const std::string text = folder.Read(kOutputFileName);
  EXPECT_FALSE(text.starts_with("he ")) << "the points were taken as identical";
  EXPECT_EQ(test::CheckWaveText(text, 20.0), "");
}

}  // namespace
}  // namespace quevra
