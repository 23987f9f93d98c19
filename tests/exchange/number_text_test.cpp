#include "exchange/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace quevra {
namespace {

struct NumberCase {
  double value;
  const char* text;
};

class NumberTextTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTest, WritesPositionalDecimal) {
  EXPECT_EQ(NumberText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumberTextTest,
    ::testing::Values(
        NumberCase{20, "20"}, NumberCase{100, "100"}, NumberCase{12.5, "12.5"},
        NumberCase{-12.5, "-12.5"}, NumberCase{0.0, "0"}, NumberCase{-0.0, "0"},
        NumberCase{0.5, "0.5"}, NumberCase{-0.5, "-0.5"},
        // rounding noise of trigonometry disappears
        NumberCase{18.000000000000004, "18"}, NumberCase{3.5527136788005e-15, "0"},
        NumberCase{-3.5527136788005e-15, "0"}, NumberCase{359.99999999999994, "360"},
        // 15 significant digits from 100 on, 12 decimals below
        NumberCase{123456789.123456789, "123456789.123457"},
        NumberCase{10.039225265628, "10.039225265628"},
        NumberCase{349.960774734372, "349.960774734372"},
        NumberCase{0.000000000001, "0.000000000001"}, NumberCase{0.0000000000004, "0"},
        NumberCase{0.0000000000006, "0.000000000001"}, NumberCase{99.9999999999999, "100"},
        NumberCase{99.999999999999, "99.999999999999"}, NumberCase{100.00000000000001, "100"},
        NumberCase{1.0 / 3.0, "0.333333333333"}, NumberCase{-2.0 / 3.0, "-0.666666666667"},
        NumberCase{1000.0 / 3.0, "333.333333333333"},
        // never an exponent, however large
        NumberCase{1e15, "1000000000000000"}, NumberCase{-1e15, "-1000000000000000"},
        NumberCase{1e21, "1000000000000000000000"},
        NumberCase{123456789012345678.0, "123456789012346000"}));

// Where rounding the exact binary value decides: ties go to the even digit,
// anything a unit of the last place off a tie goes to the nearer side.
INSTANTIATE_TEST_SUITE_P(
    HardCases, NumberTextTest,
    ::testing::Values(
        // exact ties at 12 decimals (t / 2^13, t odd), and one ulp either side
        NumberCase{0x1p-13, "0.000122070312"}, NumberCase{0x1.0000000000001p-13, "0.000122070313"},
        NumberCase{0x1.8p-12, "0.000366210938"}, NumberCase{0x1.7ffffffffffffp-12, "0.000366210937"},
        NumberCase{-0x1.8p-12, "-0.000366210938"}, NumberCase{999.0001220703125, "999.000122070312"},
        // ties at 11 and at 0 decimals
        NumberCase{1000.000244140625, "1000.00024414062"}, NumberCase{1000.000732421875, "1000.00073242188"},
        NumberCase{100000000000000.5, "100000000000000"}, NumberCase{100000000000001.5, "100000000000002"},
        // from 10^15 on, ties of the tens; a fraction makes it more than a tie
        NumberCase{1000000000000005.0, "1000000000000000"}, NumberCase{1000000000000015.0, "1000000000000020"},
        NumberCase{1000000000000005.125, "1000000000000010"}, NumberCase{4503599627370498.0, "4503599627370500"},
        // half of 10^-12 lies between two doubles
        NumberCase{0x1.19799812dea11p-41, "0"}, NumberCase{0x1.19799812dea12p-41, "0.000000000001"},
        NumberCase{-0x1.19799812dea11p-41, "0"},
        // rounding up to the next power of ten, around the switches at 100 and 1000
        NumberCase{0x1.8ffffffffffdcp+6, "99.999999999999"}, NumberCase{0x1.8ffffffffffddp+6, "100"},
        NumberCase{0x1.8ffffffffffffp+6, "100"}, NumberCase{0x1.f3ffffffffffbp+9, "999.999999999999"},
        NumberCase{0x1.f3ffffffffffcp+9, "1000"}, NumberCase{0x1.f400000000001p+9, "1000"},
        NumberCase{0x1.c6bf52633fffbp+49, "999999999999999"}, NumberCase{0x1.c6bf52633fffcp+49, "1000000000000000"},
        NumberCase{9999999999999996.0, "10000000000000000"},
        NumberCase{1e22, "10000000000000000000000"}, NumberCase{1e23, "100000000000000000000000"},
        // subnormals and the smallest normal round to zero, either sign
        NumberCase{0x0.0000000000001p-1022, "0"}, NumberCase{-0x0.0000000000001p-1022, "0"},
        NumberCase{0x1p-1022, "0"}, NumberCase{0.1 + 0.2, "0.3"}));

TEST(NumberTextLimits, LargestDoubleFitsTheBuffer) {
  const double max = std::numeric_limits<double>::max();
  const std::string text = NumberText(-max);
  EXPECT_EQ(text.size(), 310u);
  EXPECT_EQ(text.substr(0, 16), "-179769313486232");
  EXPECT_LE(text.size(), kNumberTextMax);
}

// FractionText keeps the text of a fraction for the next values with the same
// one; v and 2v have the same fraction bits at shifts one apart (1.25 and 2.5:
// .01 and .1), so a match on the bits alone writes 2.5 as "2.25". Streams as a
// wave's x coordinates with a fractional width give them: each value's text is
// NumberText's.
struct StreamCase {
  const char* name;
  double start, step;  // the stream v_k = start + k · step, written as v_k, 2 v_k, v_k + step, ...
  int count;
};

class FractionTextStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(FractionTextStream, WritesNumberTextsBytes) {
  const StreamCase& c = GetParam();
  FractionText stream;
  char out[kNumberTextMax];
  for (int k = 0; k < c.count; ++k)
    for (const double v : {c.start + k * c.step, 2 * (c.start + k * c.step)})
      ASSERT_EQ(std::string(out, stream.Write(v, out)), NumberText(v)) << "value " << k << ": " << v;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FractionTextStream,
    ::testing::Values(StreamCase{"VAndTwiceV", 1.25, 0, 2}, StreamCase{"WidthOfAQuarter", 10, 20.25, 200},
                      StreamCase{"EighthsFromAFraction", 0.375, 0.125, 500},
                      StreamCase{"NegativeHalves", -1000.5, -30.5, 300},
                      StreamCase{"FarWithEighths", 123456789.125, 60.375, 300},
                      StreamCase{"TiesAtTwelveDecimals", 1.0001220703125, 0.000244140625, 500}),
    [](const ::testing::TestParamInfo<StreamCase>& param) { return std::string(param.param.name); });

TEST(FractionTextStream, VThenTwiceVKeepsEachItsOwnDigits) {
  FractionText stream;
  char out[kNumberTextMax];
  EXPECT_EQ(std::string(out, stream.Write(1.25, out)), "1.25");
  EXPECT_EQ(std::string(out, stream.Write(2.5, out)), "2.5");
  EXPECT_EQ(std::string(out, stream.Write(65.25, out)), "65.25");
  EXPECT_EQ(std::string(out, stream.Write(131.5, out)), "131.5");
}

// StepText adds the change of n (value · 10^decimals, rounded) to the last
// value's digits. Streams as a wave's coordinates of one kind give them in a
// direction whose step is not whole, two steps interleaved; and the edges:
// carries and borrows through every digit, a change of the decimals, of the
// sign, values below 1 and from 10^15 on, whole numbers, changes far from
// the kept ones. Each text is NumberText's.
struct StepCase {
  const char* name;
  double start[2], step[2];  // two interleaved streams start + k · step
  int count;
};

class StepTextStream : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepTextStream, WritesNumberTextsBytes) {
  const StepCase& c = GetParam();
  StepText stream;
  char out[kNumberTextMax];
  for (int k = 0; k < c.count; ++k)
    for (int s = 0; s < 2; ++s) {
      const double v = c.start[s] + k * c.step[s];
      ASSERT_EQ(std::string(out, stream.Write(v, out)), NumberText(v)) << "value " << k << " of " << s << ": " << v;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StepTextStream,
    ::testing::Values(
        // 20°: the x of a wave's upper and lower turns, a pitch 60 apart
        StepCase{"TwentyDegrees", {123456.789012, 123470.883985}, {56.381643, 56.381643}, 3000},
        StepCase{"TwentyDegreesDown", {-28190821.6, -28190807.5}, {56.381643, 56.381643}, 3000},
        StepCase{"Decreasing", {98765432.1234567, 98765420.0000001}, {-37.5870369, -12.0000003}, 3000},
        StepCase{"TwoStepsFarApart", {5000.5, 7000.25}, {0.30000000000000004, 313.7}, 3000},
        // up through 1000, 10^4 ... and down through them: the decimals change
        StepCase{"AcrossDigitCounts", {999.25, 100001.5}, {0.0170001, -3.0000007}, 3000},
        // 1999.99999999990 up to 2000.0000000001: a carry through eleven digits, and
        // across the two words of digits
        StepCase{"CarryThroughEveryDigit", {1999.9999999999, 99999999.9999999}, {1e-11, 1e-8}, 40},
        StepCase{"BorrowThroughEveryDigit", {2000.0000000002, 100000000.0000002}, {-1e-11, -1e-8}, 40},
        StepCase{"AcrossZero", {-50.5, -3.25}, {0.37, 0.0625}, 400},
        StepCase{"BelowOne", {0.001, 0.5}, {0.0001234, 0.000001}, 400},
        StepCase{"FromTenToTheFifteen", {999999999999990.5, 1e15 - 2}, {1.25, 0.5}, 40},
        StepCase{"WholeNumbers", {100000000, 99999990}, {1, 3}, 300},
        StepCase{"TiesAtTheLastDecimal", {1000.00000000005, 1.0000000000005}, {0.0000000001, 0.000000000001}, 300},
        StepCase{"JumpsEveryTime", {1.5, 1e9 + 0.5}, {1234567.125, -98765.4321}, 300}),
    [](const ::testing::TestParamInfo<StepCase>& param) { return std::string(param.param.name); });

// The changes kept are those from three below a step to four above it: n
// moving by exactly these amounts (whole numbers of 10^-6 at 10^8, where n is
// value · 10^6) finds the two steps' kept digits, and one just beyond them
// makes a step of its own, never another change's digits.
TEST(StepTextChanges, NextToTheKeptStepsAndJustBeyondThem) {
  StepText stream;
  char out[kNumberTextMax];
  long long n = 100000000000000;  // 10^8 · 10^6
  // The first value is made afresh; the changes from it on.
  for (const long long change : {0, 1000, 5000, 1004, 997, 1005, 4997, 5004, 5005, 996, 995, 1008, 4996, 5000}) {
    n += change;
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%06lld", n / 1000000, n % 1000000);
    const double v = std::strtod(text, nullptr);
    ASSERT_EQ(std::string(out, stream.Write(v, out)), NumberText(v)) << "after a change of " << change;
  }
}

}  // namespace
}  // namespace quevra
