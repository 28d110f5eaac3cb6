// Tests for Decimal: text reading and writing, the float conversion, the operations with
// their scales and rounding, range failures, integer rounding and comparison.
// tests/value/decimal_oracle_test.cc checks the same operations on random operands.
#include "value/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace korvel {
namespace {

// Runs the Decimal value type through gtest tables of text, doubles and operand pairs, checking
// either the text form or the exact error kind and message. Parameterized suites carry each case
// in a small struct. A PrintTo overload per struct makes gtest name a failing case by its input.
// dec() reads operand text for most tests. apply() turns an operator character into the matching
// checked method, and both the arithmetic success suite and the failure suite use it. kMax is the
// largest coefficient written at scale 0, and the overflow and range cases are built around it.
constexpr const char* kMax = "79228162514264337593543950335";  // 2^96 - 1

// Reads text that the test expects to be valid. A bad operand is recorded as a failure and
// replaced by the default Decimal, which prints "0", so the remaining checks still run.
Decimal dec(const std::string& text) {
  Result<Decimal> d = Decimal::parse(text);
  // gtest streams the message only when the check fails, so error() is only reached on a failed
  // read.
  EXPECT_TRUE(d.ok()) << text << ": " << d.error().to_string();
  return d.ok() ? *d : Decimal();
}

// Text reading and the text form

struct ReadCase {
  std::string input;
  // Leading zeros are dropped and trailing fraction zeros are kept, so "007.10" comes back as
  // "7.10".
  std::string text;  // the text form of what was read
  // The scale read from the text, after any rounding of digits that do not fit.
  std::uint32_t scale;
};

// Gives gtest a readable parameter name in failure output instead of a byte dump of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.input;
}

class DecimalReadTest : public testing::TestWithParam<ReadCase> {};

// Checks that to_string and append_to give the same text, and that append_to adds to the end of an
// existing string rather than replacing it.
TEST_P(DecimalReadTest, ReadsWithScaleAndWritesBack) {
  Result<Decimal> d = Decimal::parse(GetParam().input);
  ASSERT_TRUE(d.ok()) << d.error().to_string();
  EXPECT_EQ(d->to_string(), GetParam().text);
  EXPECT_EQ(d->scale(), GetParam().scale);
  std::string appended = "x=";
  d->append_to(appended);
  EXPECT_EQ(appended, "x=" + GetParam().text);
}

// The last rows show the rounding. "7922816251426433759354395033.56" has 30 digits, which do not
// fit in 96 bits at any scale above 0. It therefore drops to scale 0, and .56 rounds the integer
// up to ...034. A 29th fraction digit of 5 rounds the 28th away from zero, even for a negative
// value.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecimalReadTest,
    testing::Values(
        ReadCase{"0", "0", 0}, ReadCase{"-0", "-0", 0}, ReadCase{"-0.00", "-0.00", 2},
        ReadCase{"1.50", "1.50", 2}, ReadCase{"0.005", "0.005", 3}, ReadCase{"42", "42", 0},
        ReadCase{"007.10", "7.10", 2}, ReadCase{"-12.345", "-12.345", 3},
        ReadCase{"18446744073709551616", "18446744073709551616", 0},
        ReadCase{"1234567890.1234567890123", "1234567890.1234567890123", 13},
        ReadCase{kMax, kMax, 0},
        ReadCase{"0.0000000000000000000000000001", "0.0000000000000000000000000001", 28},
        ReadCase{"7.9228162514264337593543950335", "7.9228162514264337593543950335", 28},
        // Digits that do not fit are rounded half up to the most that fit.
        ReadCase{"0.12345678901234567890123456785", "0.1234567890123456789012345679", 28},
        ReadCase{"-0.00000000000000000000000000005", "-0.0000000000000000000000000001", 28},
        ReadCase{"0.00000000000000000000000000004999", "0.0000000000000000000000000000", 28},
        ReadCase{"79228162514264337593543950334.5", kMax, 0},
        ReadCase{"7922816251426433759354395033.56", "7922816251426433759354395034", 0},
        ReadCase{"1.0000000000000000000000000000000", "1.0000000000000000000000000000", 28}));

// message is the whole text the parser reports, quoted input included.
struct RejectCase {
  std::string input;
  std::string message;
};

void PrintTo(const RejectCase& c, std::ostream* os) {
  *os << c.input;
}

class DecimalRejectTest : public testing::TestWithParam<RejectCase> {};

TEST_P(DecimalRejectTest, FailsNamingTheProblem) {
  Result<Decimal> d = Decimal::parse(GetParam().input);
  ASSERT_FALSE(d.ok()) << d->to_string();
  const RuntimeError* error = d.error().as_runtime();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, RuntimeErrorKind::InvalidArgument);
  EXPECT_EQ(error->message, GetParam().message);
}

// Long inputs are quoted only in part and end in "...". Bytes that are not printable are reported
// in hex: 0x00, and 0xc3 as the first byte of a UTF-8 letter. "79228162514264337593543950335.5" is
// rejected, not rounded. Rounding its half up would need one more than kMax, and that is reported
// as the integer part going beyond the range.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecimalRejectTest,
    testing::Values(
        RejectCase{"", "invalid decimal text '': empty text"},
        RejectCase{"-", "invalid decimal text '-': no digits"},
        RejectCase{"1.2.3", "invalid decimal text '1.2.3': more than one '.'"},
        RejectCase{".5", "invalid decimal text '.5': no digit before '.'"},
        RejectCase{"-.5", "invalid decimal text '-.5': no digit before '.'"},
        RejectCase{"5.", "invalid decimal text '5.': no digit after '.'"},
        RejectCase{"+1", "invalid decimal text '+1': unexpected character '+'"},
        RejectCase{"1e5", "invalid decimal text '1e5': unexpected character 'e'"},
        RejectCase{"1_000", "invalid decimal text '1_000': unexpected character '_'"},
        RejectCase{" 1", "invalid decimal text ' 1': unexpected character ' '"},
        RejectCase{"1 ", "invalid decimal text '1 ': unexpected character ' '"},
        RejectCase{"--1", "invalid decimal text '--1': unexpected character '-'"},
        RejectCase{"abc", "invalid decimal text 'abc': unexpected character 'a'"},
        RejectCase{std::string("1\0", 2),
                   "invalid decimal text '1" + std::string(1, '\0') + "': unexpected byte 0x00"},
        RejectCase{"1\xC3\xA9", "invalid decimal text '1\xC3\xA9': unexpected byte 0xc3"},
        RejectCase{"79228162514264337593543950336",
                   "invalid decimal text '79228162514264337593543950336': integer part beyond "
                   "the 96-bit range"},
        RejectCase{"79228162514264337593543950335.5",
                   "invalid decimal text '79228162514264337593543950335.5': integer part "
                   "beyond the 96-bit range"},
        RejectCase{"-000000000000000000000000000000000000000000000000001x",
                   "invalid decimal text '-000000000000000000000000000000000000000...': "
                   "unexpected character 'x'"},
        RejectCase{"100000000000000000000000000000000000000000000000000",
                   "invalid decimal text '1000000000000000000000000000000000000000...': integer "
                   "part beyond the 96-bit range"}));

// Sixty leading zeros would be far past the 29-digit range if they counted. They must be skipped
// before the range check.
TEST(DecimalTest, LeadingZerosDoNotCountTowardsTheRange) {
  EXPECT_EQ(dec(std::string(60, '0') + "12.5").to_string(), "12.5");
}

// Construction

TEST(DecimalTest, IntegersAndPartsConstruct) {
  // The most negative int64 has no positive int64 counterpart, so this checks that its magnitude
  // survives the conversion.
  EXPECT_EQ(Decimal::from_int(std::numeric_limits<std::int64_t>::min()).to_string(),
            "-9223372036854775808");
  EXPECT_EQ(Decimal::from_int(-5).to_string(), "-5");
  EXPECT_EQ(Decimal::from_uint(std::numeric_limits<std::uint64_t>::max()).to_string(),
            "18446744073709551615");
  EXPECT_EQ(Decimal().to_string(), "0");

  // from_parts accepts a coefficient up to kMaxCoefficient and a scale up to 28. One past either
  // bound fails with the messages below.
  Result<Decimal> parts = Decimal::from_parts(Decimal::kMaxCoefficient, 28, true);
  ASSERT_TRUE(parts.ok());
  EXPECT_EQ(parts->to_string(), "-7.9228162514264337593543950335");
  EXPECT_EQ(parts->coefficient(), Decimal::kMaxCoefficient);
  Result<Decimal> too_wide = Decimal::from_parts(Decimal::kMaxCoefficient + 1, 0, false);
  ASSERT_FALSE(too_wide.ok());
  EXPECT_EQ(too_wide.error().message(), "Decimal coefficient beyond the 96-bit range");
  Result<Decimal> too_fine = Decimal::from_parts(1, 29, false);
  ASSERT_FALSE(too_fine.ok());
  EXPECT_EQ(too_fine.error().message(), "Decimal scale 29 is above 28");
}

// negated sets the sign on zero too ("-0.00"), and abs clears it. Both keep the scale.
TEST(DecimalTest, NegatedAndAbsKeepTheScale) {
  EXPECT_EQ(dec("1.50").negated().to_string(), "-1.50");
  EXPECT_EQ(dec("-1.50").abs().to_string(), "1.50");
  EXPECT_EQ(dec("0.00").negated().to_string(), "-0.00");
  EXPECT_EQ(dec("-0").abs().to_string(), "0");
}

// The float conversion

struct FloatCase {
  double input;
  std::string text;
};

void PrintTo(const FloatCase& c, std::ostream* os) {
  *os << c.input;
}

class DecimalFromDoubleTest : public testing::TestWithParam<FloatCase> {};

// Only the text form is compared, so any scale that prints the same way passes.
TEST_P(DecimalFromDoubleTest, Converts) {
  Result<Decimal> d = Decimal::from_double(GetParam().input);
  ASSERT_TRUE(d.ok()) << d.error().to_string();
  EXPECT_EQ(d->to_string(), GetParam().text);
}

// The cases show the digit budget. 0.6666666666666666 has the coefficient 6666666666666666, which
// is above 2^52 = 4503599627370496, so it loses its last digit and rounds to 15 digits. 1.0 / 3
// gives 3333333333333333, which is below that bound and keeps all 16. A negative tiny value that
// rounds to zero keeps its sign ("-0").
INSTANTIATE_TEST_SUITE_P(
    Floats, DecimalFromDoubleTest,
    testing::Values(FloatCase{0.1, "0.1"}, FloatCase{0.30000000000000004, "0.3"},
                    FloatCase{0.6666666666666666, "0.666666666666667"}, FloatCase{1.50, "1.5"},
                    FloatCase{2.0, "2"}, FloatCase{1e2, "100"}, FloatCase{1e-30, "0"},
                    FloatCase{1e28, "9999999999999999583119736832"}, FloatCase{-0.0, "-0"},
                    FloatCase{0.0, "0"}, FloatCase{-2.5, "-2.5"}, FloatCase{1e-5, "0.00001"},
                    FloatCase{123456.789, "123456.789"}, FloatCase{1.0 / 3, "0.3333333333333333"},
                    // 2^52 and up carry no fraction digits.
                    FloatCase{4503599627370495.5, "4503599627370496"},
                    FloatCase{18446744073709551616.0, "18446744073709551616"},
                    FloatCase{0x1p96 - 0x1p43, "79228162514264328797450928128"},
                    // Tiny values: the 28th digit survives, rounding half up digit by digit
                    // (…0449… carries into a 5 and up again).
                    FloatCase{1e-28, "0.0000000000000000000000000001"},
                    FloatCase{4.5e-29, "0.0000000000000000000000000001"}, FloatCase{4.4e-29, "0"},
                    FloatCase{-1e-30, "-0"}, FloatCase{5e-324, "0"}));

// 8e28 is just above kMax. Every out-of-range or non-finite input gives the same message.
TEST(DecimalTest, FloatConversionFailsOutsideTheRange) {
  for (double bad :
       {8e28, -8e28, 0x1p96, 1e300, std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    Result<Decimal> d = Decimal::from_double(bad);
    ASSERT_FALSE(d.ok()) << bad;
    EXPECT_EQ(d.error().message(), "cannot convert f64 to Decimal") << bad;
  }
}

// Arithmetic

struct OpCase {
  // Any character other than + - * / is treated as % by apply().
  char op;  // + - * / %
  std::string a;
  std::string b;
  std::string result;
};

void PrintTo(const OpCase& c, std::ostream* os) {
  *os << c.a << ' ' << c.op << ' ' << c.b;
}

// Dispatches to the checked operations and passes their Result through unchanged, so the success
// and failure suites test the same calls.
Result<Decimal> apply(char op, const Decimal& a, const Decimal& b) {
  switch (op) {
    case '+':
      return a.checked_add(b);
    case '-':
      return a.checked_sub(b);
    case '*':
      return a.checked_mul(b);
    case '/':
      return a.checked_div(b);
    default:
      return a.checked_rem(b);
  }
}

class DecimalArithmeticTest : public testing::TestWithParam<OpCase> {};

// The expected text fixes the scale as well as the value. For example, "1.50" + "1" must keep
// scale 2.
TEST_P(DecimalArithmeticTest, ExactWithScaleRules) {
  const OpCase& c = GetParam();
  Result<Decimal> r = apply(c.op, dec(c.a), dec(c.b));
  ASSERT_TRUE(r.ok()) << r.error().to_string();
  EXPECT_EQ(r->to_string(), c.result);
}

// An addition takes the larger scale, e.g. "1.50" - "0.000" gives "1.50". When the exact result
// needs more than 96 bits, fraction digits are rounded off. kMax + 0.4 comes back to kMax. 10 -
// 5e-29 rounds up to 10 with 27 fraction digits, the most a 29-digit coefficient allows here.
INSTANTIATE_TEST_SUITE_P(
    AddSub, DecimalArithmeticTest,
    testing::Values(
        OpCase{'+', "0.1", "0.2", "0.3"}, OpCase{'+', "1.50", "1", "2.50"},
        OpCase{'-', "5", "5.00", "0.00"}, OpCase{'+', "0.00", "1", "1"},
        OpCase{'-', "0", "1.50", "-1.50"}, OpCase{'-', "1.50", "0.000", "1.50"},
        OpCase{'+', "-5", "5", "0"}, OpCase{'-', "-0.5", "0.25", "-0.75"},
        OpCase{'+', "1", "-1.5", "-0.5"},
        OpCase{'+', "18446744073709551615", "18446744073709551615", "36893488147419103230"},
        OpCase{'+', "1", "0.0000000000000000000000000001", "1.0000000000000000000000000001"},
        OpCase{'-', kMax, "1", "79228162514264337593543950334"},
        OpCase{'+', "-79228162514264337593543950334", "-1", "-79228162514264337593543950335"},
        // The exact sum needs more than 96 bits: fraction digits are rounded off.
        OpCase{'+', kMax, "0.4", kMax},
        OpCase{'+', "7922816251426433759354395033.5", "0.05", "7922816251426433759354395034"},
        OpCase{'-', "10", "0.00000000000000000000000000005", "10.000000000000000000000000000"}));

// A product's scale is the sum of the scales ("1.5" * "2" gives "3.0"), but a zero product comes
// out as plain "0". In the last row the exact product 7.9228162514264337593543950336 is one past
// kMax at scale 28. A digit is dropped, and the trailing 36 rounds to 4.
INSTANTIATE_TEST_SUITE_P(
    Mul, DecimalArithmeticTest,
    testing::Values(
        OpCase{'*', "1.5", "2", "3.0"}, OpCase{'*', "0.1", "0.1", "0.01"},
        OpCase{'*', "0.1", "3", "0.3"}, OpCase{'*', "0.00", "5", "0"},
        OpCase{'*', "-3", "-0.0", "0"}, OpCase{'*', "-1.5", "2", "-3.0"},
        OpCase{'*', "4294967296", "4294967296", "18446744073709551616"},
        OpCase{'*', "18446744073709551616", "4294967295", "79228162495817593519834398720"},
        // Beyond 28 fraction digits or 96 bits the product is rounded half up.
        OpCase{'*', "0.00000000000001", "0.000000000000015", "0.0000000000000000000000000002"},
        OpCase{'*', "0.0000000000000000000000000001", "-0.0000000000000000000000000001",
               "-0.0000000000000000000000000000"},
        OpCase{'*', "1.0000000000000000000000000001", "1.0000000000000000000000000001",
               "1.0000000000000000000000000002"},
        OpCase{'*', "7.9228162514264337593543950335", "10", "79.228162514264337593543950335"},
        OpCase{'*', "3.9614081257132168796771975168", "2", "7.922816251426433759354395034"}));

// An inexact quotient is rounded half up at 28 fraction digits, or fewer when the integer part is
// wide: 100 / 3 keeps 27. An exact quotient keeps a short scale, as in "1.00" / "0.5" giving
// "2.0". A remainder takes the dividend's sign ("-6" % "3" gives "-0") and the larger scale ("7" %
// "2.0" gives "1.0").
INSTANTIATE_TEST_SUITE_P(
    DivRem, DecimalArithmeticTest,
    testing::Values(
        OpCase{'/', "1", "3", "0.3333333333333333333333333333"},
        OpCase{'/', "2", "3", "0.6666666666666666666666666667"},
        OpCase{'/', "100", "3", "33.333333333333333333333333333"},
        OpCase{'/', "-2", "3", "-0.6666666666666666666666666667"}, OpCase{'/', "10", "4", "2.5"},
        OpCase{'/', "1", "8", "0.125"}, OpCase{'/', "1.00", "0.5", "2.0"},
        OpCase{'/', "10", "0.5", "20"}, OpCase{'/', "2.50", "2", "1.25"},
        OpCase{'/', "0", "7.5", "0"}, OpCase{'/', "-0.00", "3", "0"}, OpCase{'/', "6", "-2", "-3"},
        OpCase{'/', "1", "1024", "0.0009765625"},
        OpCase{'/', "1", "0.0000000000000000000000000003", "3333333333333333333333333333.3"},
        OpCase{'/', kMax, "10", "7922816251426433759354395033.5"},
        OpCase{'/', kMax, "-1", "-79228162514264337593543950335"},
        OpCase{'/', "0.0000000000000000000000000001", "3", "0.0000000000000000000000000000"},
        OpCase{'/', "1", "79228162514264337593543950335", "0.0000000000000000000000000000"},
        OpCase{'/', "79228162514264337593543950334", "79228162514264337593543950335",
               "1.0000000000000000000000000000"},
        OpCase{'/', "18446744073709551616", "18446744073709551617",
               "0.9999999999999999999457898914"},
        OpCase{'%', "7.5", "2", "1.5"}, OpCase{'%', "-7", "3", "-1"},
        OpCase{'%', "7", "2.0", "1.0"}, OpCase{'%', "-6", "3", "-0"}, OpCase{'%', "7", "-3", "1"},
        OpCase{'%', "0", "5.00", "0.00"},
        OpCase{'%', "1", "0.0000000000000000000000000003", "0.0000000000000000000000000001"},
        OpCase{'%', "0.5", kMax, "0.5"},
        OpCase{'%', kMax, "0.0000000000000000000000000007", "0.0000000000000000000000000000"},
        OpCase{'%', kMax, "1000000000000000000000000000.1", "228162514264337593543950327.1"}));

// kind and message are compared separately, so a change to either text or classification shows up.
struct FailCase {
  char op;
  std::string a;
  std::string b;
  RuntimeErrorKind kind;
  std::string message;
};

void PrintTo(const FailCase& c, std::ostream* os) {
  *os << c.a << ' ' << c.op << ' ' << c.b;
}

class DecimalFailTest : public testing::TestWithParam<FailCase> {};

// Operands come from dec(), so an operand that fails to read reports its own failure before this
// check.
TEST_P(DecimalFailTest, FailsWithKindAndMessage) {
  const FailCase& c = GetParam();
  Result<Decimal> r = apply(c.op, dec(c.a), dec(c.b));
  ASSERT_FALSE(r.ok()) << r->to_string();
  const RuntimeError* error = r.error().as_runtime();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, c.kind);
  EXPECT_EQ(error->message, c.message);
}

// Overflow is reported as InvalidArgument rather than a kind of its own. Only a zero divisor uses
// DivisionByZero.
constexpr RuntimeErrorKind kRange = RuntimeErrorKind::InvalidArgument;
constexpr RuntimeErrorKind kByZero = RuntimeErrorKind::DivisionByZero;

// kMax + 0.5 fails while kMax + 0.4 rounds back, because the half rounds up past the largest
// coefficient. A divisor of zero at any scale or sign fails, and % reports "Modulo" rather than
// "Division".
INSTANTIATE_TEST_SUITE_P(
    Failures, DecimalFailTest,
    testing::Values(FailCase{'+', kMax, "1", kRange, "Decimal overflow in addition"},
                    FailCase{'+', kMax, "0.5", kRange, "Decimal overflow in addition"},
                    FailCase{'-', "-1", kMax, kRange, "Decimal overflow in subtraction"},
                    FailCase{'*', kMax, "2", kRange, "Decimal overflow in multiplication"},
                    FailCase{'*', "-18446744073709551616", "18446744073709551616", kRange,
                             "Decimal overflow in multiplication"},
                    FailCase{'*', kMax, kMax, kRange, "Decimal overflow in multiplication"},
                    FailCase{'/', kMax, "0.1", kRange, "Decimal overflow in division"},
                    FailCase{'/', "10", "0.0000000000000000000000000001", kRange,
                             "Decimal overflow in division"},
                    FailCase{'/', "79228162514264337593543950334", "0.9999999999999999999999999999",
                             kRange, "Decimal overflow in division"},
                    FailCase{'/', "1", "0", kByZero, "Division by zero"},
                    FailCase{'/', "0", "-0.00", kByZero, "Division by zero"},
                    FailCase{'%', "1", "0.00", kByZero, "Modulo by zero"}));

// Integer rounding

TEST(DecimalTest, FloorCeilTrunc) {
  struct Row {
    std::string x, floor, ceil, trunc;
  };
  // All three results drop to scale 0, and a negative input that rounds to zero keeps its sign.
  // For example, ceil of -0.5 prints "-0". The 28-digit row checks that floor rounds away from
  // zero for negative values without overflowing.
  const Row rows[] = {{"7", "7", "7", "7"},
                      {"2.50", "2", "3", "2"},
                      {"-0.5", "-1", "-0", "-0"},
                      {"0.2", "0", "1", "0"},
                      {"-1.5", "-2", "-1", "-1"},
                      {"-2.00", "-2", "-2", "-2"},
                      {"-0.00", "-0", "-0", "-0"},
                      {"7.0", "7", "7", "7"},
                      {"-7922816251426433759354395033.5", "-7922816251426433759354395034",
                       "-7922816251426433759354395033", "-7922816251426433759354395033"},
                      {"0.9999999999999999999999999999", "0", "1", "0"}};
  for (const Row& row : rows) {
    const Decimal x = dec(row.x);
    EXPECT_EQ(x.floor().to_string(), row.floor) << row.x;
    EXPECT_EQ(x.ceil().to_string(), row.ceil) << row.x;
    EXPECT_EQ(x.trunc().to_string(), row.trunc) << row.x;
  }
}

// Ties go to the even kept digit: 2.5 becomes 2 and 3.5 becomes 4. More places than the scale
// leave the value as it is ("1.5" to 3 places stays "1.5"). A carry can add an integer digit
// ("9.99" becomes "10.0"). A negative value that rounds to zero drops its sign ("-0.05" becomes
// "0.0"), but an input that is already "-0.00" keeps it.
TEST(DecimalTest, RoundHalfEven) {
  struct Row {
    std::string x;
    std::uint32_t places;
    std::string result;
  };
  const Row rows[] = {
      {"2.5", 0, "2"},       {"3.5", 0, "4"},
      {"-2.5", 0, "-2"},     {"1.25", 1, "1.2"},
      {"1.35", 1, "1.4"},    {"1.005", 2, "1.00"},
      {"-0.4", 0, "0"},      {"-0.6", 0, "-1"},
      {"1.5", 3, "1.5"},     {"7", 2, "7"},
      {"2.45", 1, "2.4"},    {"2.55", 1, "2.6"},
      {"-0.00", 1, "-0.0"},  {"0.251", 1, "0.3"},
      {"9.99", 1, "10.0"},   {"-0.05", 1, "0.0"},
      {"-0.051", 1, "-0.1"}, {"7922816251426433759354395033.5", 0, "7922816251426433759354395034"}};
  for (const Row& row : rows) {
    EXPECT_EQ(dec(row.x).round_half_even(row.places).to_string(), row.result)
        << row.x << " to " << row.places;
  }
}

// Comparison and conversions

TEST(DecimalTest, ComparesNumerically) {
  // Equality compares value only, ignoring scale and the sign of zero. same_representation also
  // requires the same scale.
  EXPECT_EQ(dec("1.5"), dec("1.50"));
  EXPECT_EQ(dec("0"), dec("-0.00"));
  EXPECT_FALSE(dec("1.5").same_representation(dec("1.50")));
  EXPECT_TRUE(dec("1.50").same_representation(dec("1.50")));
  struct Row {
    std::string a, b;
    int order;
  };
  // Each row is also checked with its operands swapped and the sign of the expected order flipped.
  // The kMax row needs care in comparison: raising kMax to scale 28 would be far past 96 bits, so
  // the two sides cannot simply be brought to one scale.
  const Row rows[] = {{"-1", "0", -1},
                      {"-0", "0.0000000000000000000000000001", -1},
                      {"-0.1", "-0", -1},
                      {"-2", "-1.99", -1},
                      {"10", "9.999999999999999999999999999", 1},
                      {"1", "1.0000000000000000000000000000", 0},
                      {"1", "1.0000000000000000000000000001", -1},
                      {kMax, "7.9228162514264337593543950335", 1},
                      {"79228162514264337593", "7922816251426433759.3543950335", 1},
                      {"7922816251426433759", "7922816251426433759.0000000001", -1},
                      {"-7922816251426433759", "-7922816251426433759.0000000001", 1}};
  for (const Row& row : rows) {
    EXPECT_EQ(dec(row.a).compare(dec(row.b)), row.order) << row.a << " vs " << row.b;
    EXPECT_EQ(dec(row.b).compare(dec(row.a)), -row.order) << row.b << " vs " << row.a;
  }
}

// Only trailing fraction zeros go, so "100" keeps its integer zeros. Zero keeps its sign at scale
// 0.
TEST(DecimalTest, NormalizedDropsTrailingZeros) {
  EXPECT_EQ(dec("1.500").normalized().to_string(), "1.5");
  EXPECT_EQ(dec("2.0").normalized().to_string(), "2");
  EXPECT_EQ(dec("100").normalized().to_string(), "100");
  EXPECT_EQ(dec("-0.000").normalized().to_string(), "-0");
}

// The result is present only for an integral value within int64. Trailing zero fractions such as
// "12.00" count as integral, and both int64 bounds are checked one past their edge.
TEST(DecimalTest, ToInt64WhenIntegral) {
  EXPECT_EQ(dec("12.00").to_int64(), 12);
  EXPECT_EQ(dec("-0").to_int64(), 0);
  EXPECT_EQ(dec("-9223372036854775808").to_int64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(dec("9223372036854775807.0").to_int64(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(dec("9223372036854775808").to_int64(), std::nullopt);
  EXPECT_EQ(dec("-9223372036854775809").to_int64(), std::nullopt);
  EXPECT_EQ(dec("12.5").to_int64(), std::nullopt);
  EXPECT_EQ(dec(kMax).to_int64(), std::nullopt);
}

// to_double gives the nearest double: kMax, one below 2^96, rounds to exactly 0x1p96. The sign of
// negative zero carries into the double.
TEST(DecimalTest, ToDoubleIsNearest) {
  EXPECT_EQ(dec("0.1").to_double(), 0.1);
  EXPECT_EQ(dec("-2.50").to_double(), -2.5);
  EXPECT_EQ(dec("0.3333333333333333333333333333").to_double(), 1.0 / 3);
  EXPECT_EQ(dec(kMax).to_double(), 0x1p96);
  EXPECT_EQ(dec("0.0000000000000000000000000001").to_double(), 1e-28);
  EXPECT_TRUE(std::signbit(dec("-0").to_double()));
}

}  // namespace
}  // namespace korvel
