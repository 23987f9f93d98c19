#include "exchange/text_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "support/collect.h"

namespace quevra {
namespace {

struct TextValueCase {
  const char* text;
  double value;
};

class TextValueTest : public ::testing::TestWithParam<TextValueCase> {};

TEST_P(TextValueTest, ReadsTheLeadingNumber) {
  const TextValueCase& c = GetParam();
  EXPECT_EQ(TextValue(c.text), c.value) << '"' << c.text << '"';
  // Fed one byte at a time, as the point file reader does.
  TextValueScanner scanner;
  for (const char* p = c.text; *p; ++p) scanner.Feed(*p);
  EXPECT_EQ(scanner.Value(), c.value) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextValueTest,
    ::testing::Values(
        // plain numbers and the dialog's defaults
        TextValueCase{"100", 100.0}, TextValueCase{"20", 20.0}, TextValueCase{"12.5", 12.5},
        TextValueCase{"-12.5", -12.5}, TextValueCase{"+7", 7.0}, TextValueCase{".5", 0.5},
        TextValueCase{"3.", 3.0}, TextValueCase{"007", 7.0}, TextValueCase{"0.0001", 0.0001},
        // no number at the start gives 0
        TextValueCase{"", 0.0}, TextValueCase{"abc", 0.0}, TextValueCase{"-", 0.0},
        TextValueCase{".", 0.0}, TextValueCase{"+", 0.0}, TextValueCase{"mm12", 0.0},
        TextValueCase{"--5", 0.0}, TextValueCase{"+-5", 0.0},
        // reading stops at the first byte that cannot continue
        TextValueCase{"12ab", 12.0}, TextValueCase{"12.5mm", 12.5}, TextValueCase{"1,5", 1.0},
        TextValueCase{"1.2.3", 1.2}, TextValueCase{"3-4", 3.0}, TextValueCase{"\xef\xbc\x91", 0.0},
        TextValueCase{"1\xef\xbc\x92", 1.0},
        // blanks, tabs and line feeds are skipped anywhere; CR is not
        TextValueCase{"  42", 42.0}, TextValueCase{"1 2 3", 123.0}, TextValueCase{"\t-\t5", -5.0},
        TextValueCase{"1\n5", 15.0}, TextValueCase{"3 ", 3.0}, TextValueCase{"1\r5", 1.0},
        TextValueCase{"1 . 5", 1.5},
        // exponents, either case; a letter without digits ends the number before it
        TextValueCase{"1e2", 100.0}, TextValueCase{"1E2", 100.0}, TextValueCase{"2.5e-1", 0.25},
        TextValueCase{"1e+3", 1000.0}, TextValueCase{"1E", 1.0}, TextValueCase{"1E-", 1.0},
        TextValueCase{"1E+x", 1.0}, TextValueCase{"9e9", 9e9}, TextValueCase{"1 e 2", 100.0},
        TextValueCase{"e5", 0.0}, TextValueCase{"1e2e3", 100.0},
        // &H and &O: plain unsigned value of their digits, either case
        TextValueCase{"&H1F", 31.0}, TextValueCase{"&h1f", 31.0}, TextValueCase{"&O17", 15.0},
        TextValueCase{"&o17", 15.0}, TextValueCase{"&H7", 7.0}, TextValueCase{"&HFFFF", 65535.0},
        TextValueCase{"&O8", 0.0}, TextValueCase{"&H", 0.0}, TextValueCase{"&X1", 0.0},
        TextValueCase{"&H1G", 1.0},
        // correctly rounded, like the decimal literal
        TextValueCase{"0.1", 0.1}, TextValueCase{"123456789.123456789", 123456789.123456789},
        TextValueCase{"2.2250738585072014e-308", 2.2250738585072014e-308},
        // out of range: overflow is infinite (the run rejects it), underflow is 0
        TextValueCase{"1e999", std::numeric_limits<double>::infinity()},
        TextValueCase{"-1e999", -std::numeric_limits<double>::infinity()},
        TextValueCase{"1e-999", 0.0}, TextValueCase{"1e99999999999999999999",
                                                    std::numeric_limits<double>::infinity()}));

// &H and &O beyond 2^53: the nearest double of the integer, ties to the even
// one, whatever the number of digits.
struct RadixCase {
  std::string name;
  std::string text;
  double value;
};

void PrintTo(const RadixCase& c, std::ostream* os) { *os << c.name; }

class TextValueRadix : public ::testing::TestWithParam<RadixCase> {};

// The command line's numbers: wholly one plain decimal, or refused. Accepted
// texts keep TextValue's value; each refused one is what TextValue reads as
// some number, the fault the strict reading is for.
TEST(PlainDecimalValue, TakesOnlyAWholePlainDecimal) {
  const struct {
    const char* text;
    double value;
  } taken[] = {{"12.5", 12.5}, {"-12.5", -12.5}, {"+7", 7.0}, {".5", 0.5}, {"3.", 3.0}, {"007", 7.0},
               {"0", 0.0}, {"-0", -0.0}, {"1e2", 100.0}, {"1E+2", 100.0}, {"2.5e-1", 0.25},
               {".5e1", 5.0}, {"1e999", std::numeric_limits<double>::infinity()},
               {"0.1", 0.1}, {"300", 300.0}};
  for (const auto& t : taken) {
    const std::optional<double> v = PlainDecimalValue(t.text);
    ASSERT_TRUE(v.has_value()) << '"' << t.text << '"';
    EXPECT_EQ(*v, t.value) << '"' << t.text << '"';
  }
  for (const char* text :
       {"", "abc", "12,5", "10cm", "12.5mm", "&HA", "&H14", "-", "+", ".", "-.", "e5", ".e5", "1e", "1e+",
        "1e2.5", "1.2.3", "--1", "+-1", " 5", "5 ", "\t5", "1 000", "5\n", "0x10", "inf", "nan", "1_0",
        "１２", "1e2x"}) {
    EXPECT_FALSE(PlainDecimalValue(text).has_value()) << '"' << text << '"';
  }
  // A text with a byte that is no character: not the end of the number.
  EXPECT_FALSE(PlainDecimalValue(std::string_view("5\0", 2)).has_value());
}

TEST_P(TextValueRadix, GivesTheNearestDoubleOfItsInteger) {
  const RadixCase& c = GetParam();
  EXPECT_EQ(TextValue(c.text), c.value) << c.text;
  TextValueScanner scanner;
  for (char ch : c.text) scanner.Feed(ch);
  EXPECT_EQ(scanner.Value(), c.value) << c.text;
}

const std::string kZeros242(242, '0');  // 968 bits: a 56-bit head times 2^968

INSTANTIATE_TEST_SUITE_P(
    Rows, TextValueRadix,
    ::testing::Values(
        RadixCase{"Largest53Bits", "&H1FFFFFFFFFFFFF", 0x1.fffffffffffffp52},
        // 2^53 + 1 and 2^53 + 3 lie halfway: to the even neighbour, down and up
        RadixCase{"TieDownToEven", "&H20000000000001", 0x1p53},
        RadixCase{"TieUpToEven", "&H20000000000003", 0x1.0000000000002p53},
        // 2^63 + 1025: just above half an ulp (2048); once read as 2^63
        RadixCase{"AboveHalfRoundsUp", "&H8000000000000401", 0x1.0000000000001p63},
        RadixCase{"ExactlyHalfStaysEven", "&H8000000000000400", 0x1p63},
        RadixCase{"HalfAboveOddRoundsUp", "&H8000000000000C00", 0x1.0000000000002p63},
        RadixCase{"BelowHalfRoundsDown", "&H80000000000003FF", 0x1p63},
        RadixCase{"LeadingZeros", "&H00000000000000000008000000000000401", 0x1.0000000000001p63},
        RadixCase{"LowerCase", "&h8000000000000c01", 0x1.0000000000002p63},
        // the same in octal: 8^21 = 2^63
        RadixCase{"OctalBelowHalf", "&O1000000000000000000001", 0x1p63},
        RadixCase{"OctalAboveHalf", "&O1000000000000000002001", 0x1.0000000000001p63},
        RadixCase{"OctalTie", "&O1000000000000000002000", 0x1p63},
        RadixCase{"OctalStopsAtEight", "&O10000000000000000020018", 0x1.0000000000001p63},
        // a tie decided by a digit far beyond the 53 bits
        RadixCase{"FarTie", "&H20000000000001" + std::string(20, '0'), 0x1p133},
        RadixCase{"FarTieBroken", "&H20000000000001" + std::string(19, '0') + "1",
                  0x1.0000000000001p133},
        RadixCase{"OctalFarTieBroken", "&O400000000000000001" + std::string(40, '0') + "7",
                  0x1.0000000000001p176},
        // the top of the range: the largest double, and half an ulp above it
        RadixCase{"LargestDouble", "&HFFFFFFFFFFFFF8" + kZeros242, 0x1.fffffffffffffp1023},
        RadixCase{"JustBelowOverflow", "&HFFFFFFFFFFFFFBFF" + std::string(240, '0'),
                  0x1.fffffffffffffp1023},
        RadixCase{"HalfwayOverflows", "&HFFFFFFFFFFFFFC" + kZeros242,
                  std::numeric_limits<double>::infinity()},
        RadixCase{"ThousandsOfDigits", "&H1" + std::string(5000, '0'),
                  std::numeric_limits<double>::infinity()}),
    test::CaseName());

// The exact decimal digits of odd × 2^q (q < 0: of odd × 5^-q, to be read
// with the exponent q), by schoolbook arithmetic on a decimal string.
std::string ExactDigits(unsigned long long odd, int q) {
  std::string digits = std::to_string(odd);  // most significant first
  auto multiply = [&](int factor) {
    int carry = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
      const int t = (digits[i] - '0') * factor + carry;
      digits[i] = static_cast<char>('0' + t % 10);
      carry = t / 10;
    }
    for (; carry != 0; carry /= 10) digits.insert(digits.begin(), static_cast<char>('0' + carry % 10));
  };
  for (int i = 0; i < (q < 0 ? -q : q); ++i) multiply(q < 0 ? 5 : 2);
  return digits;
}

// Decimals where a reader that takes a shortcut, or rounds ties the wrong
// way, goes wrong: exact halfway points between two doubles (to the even
// one), the digits just below and above them, at the top of the range, at
// the smallest subnormal, and just below a power of two, where the double
// below is half as far as the one above.
struct RoundingCase {
  std::string name;
  std::string text;
  double value;
};

void PrintTo(const RoundingCase& c, std::ostream* os) { *os << c.name; }

class TextValueRounding : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(TextValueRounding, GivesTheNearestDoubleTiesToEven) {
  const RoundingCase& c = GetParam();
  EXPECT_EQ(TextValue(c.text), c.value) << c.text;
}

// 2^-1075, half the smallest subnormal; (2^54 - 1) · 2^970, halfway from the
// largest double to 2^1024.
const std::string kHalfSubnormal = ExactDigits(1, -1075) + "e-1075";
const std::string kHalfOverflow = ExactDigits((1ull << 54) - 1, 970);

INSTANTIATE_TEST_SUITE_P(
    Rows, TextValueRounding,
    ::testing::Values(
        // 2^53 + 1 and 2^53 + 3, written out: ties to the even neighbour
        RoundingCase{"TieDownToEven", "9007199254740993", 0x1p53},
        RoundingCase{"TieUpToEven", "9007199254740995", 0x1.0000000000002p53},
        RoundingCase{"AboveTie", "9007199254740993.0000000000000000000001", 0x1.0000000000001p53},
        RoundingCase{"BelowTie", "9007199254740994.9999999999999999999999", 0x1.0000000000001p53},
        // 2^53 - 1/2: a tie below a power of two, to 2^53; a hair less is 2^53 - 1
        RoundingCase{"TieBelowPowerOfTwo", "9007199254740991.5", 0x1p53},
        RoundingCase{"BelowTieBelowPowerOfTwo", "9007199254740991.4999999999999999999999", 0x1.fffffffffffffp52},
        // the top: below the halfway point the largest double, at it and above infinite
        RoundingCase{"LargestDouble", "1.7976931348623157e308", 0x1.fffffffffffffp1023},
        RoundingCase{"BelowHalfwayToOverflow", "1.7976931348623158e308", 0x1.fffffffffffffp1023},
        RoundingCase{"HalfwayToOverflow", kHalfOverflow, std::numeric_limits<double>::infinity()},
        RoundingCase{"AboveHalfwayToOverflow", "1.7976931348623159e308", std::numeric_limits<double>::infinity()},
        // the bottom: half the smallest subnormal is a tie between 0 and it, to 0
        RoundingCase{"SmallestSubnormal", "4.9406564584124654e-324", 0x1p-1074},
        RoundingCase{"HalfSmallestSubnormal", kHalfSubnormal, 0.0},
        RoundingCase{"AboveHalfSmallestSubnormal", "2.4703282292062328e-324", 0x1p-1074},
        RoundingCase{"BelowHalfSmallestSubnormal", "2.4703282292062327e-324", 0.0},
        RoundingCase{"ThreeHalvesSubnormal", ExactDigits(3, -1075) + "e-1075", 0x1p-1073},
        // the edge between subnormals and normals
        RoundingCase{"LargestSubnormal", "2.2250738585072009e-308", 0x0.fffffffffffffp-1022},
        RoundingCase{"SmallestNormal", "2.2250738585072012e-308", 0x1p-1022},
        // past the one-operation path: 19 digits, 10^22 the last exact power,
        // and 10^23 = 2^23 · 5^23 with 5^23 odd and of 54 bits, itself a tie
        RoundingCase{"NineteenDigits", "1234567890123456789", 1234567890123456789.0},
        RoundingCase{"LargestExactPower", "1e22", 1e22},
        RoundingCase{"PowerOfTenTie", "1e23", 0x1.52d02c7e14af6p76}),
    test::CaseName());

TEST(TextValueLongInput, ManyDigitsRoundCorrectlyInBoundedState) {
  // Thousands of digits, far past what the scanner keeps: still rounded like
  // the exact decimal.
  const std::string huge = "1" + std::string(1999, '0');
  EXPECT_EQ(TextValue(huge), std::numeric_limits<double>::infinity());
  const std::string big = "1" + std::string(300, '0') + "." + std::string(900, '7');
  EXPECT_EQ(TextValue(big), 1e300);
  const std::string half = "0.5" + std::string(2000, '0') + "1";
  EXPECT_EQ(TextValue(half), 0.5);
  // 9007199254740993 = 2^53 + 1 is a tie between two doubles; a trailing
  // nonzero digit far beyond the kept digits must break it upwards.
  std::string tie = "9007199254740993." + std::string(1000, '0') + "1";
  EXPECT_EQ(TextValue(tie), 9007199254740994.0);
  std::string exact = "9007199254740993." + std::string(1000, '0');
  EXPECT_EQ(TextValue(exact), 9007199254740992.0);  // ties go to even
  std::string leadingZeros = "0." + std::string(1000, '0') + "1e1001";
  EXPECT_EQ(TextValue(leadingZeros), 1.0);
}

}  // namespace
}  // namespace quevra
