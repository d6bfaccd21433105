// Numbers and dates as the XML files write them.
#include "platform/xml/values.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

namespace {

struct NumberCase {
  const char* name;
  var::Variant value;
  const char* pattern;
  const char* expected;
};

// A double is expected to be taken at 15 significant digits and then rounded half away from zero:
// 2.675 is stored slightly below that value, so rounding it directly would give 2.67, not 2.68.
// Decimal{12345, 2} is exactly 123.45 and gives 123.5 at one place. With only # before the point a
// zero whole part vanishes, so 0.5 is .50 under #.00 but 0.50 under 0.00.
const NumberCase kNumbers[] = {
    {"TwoDecimals", 12.5, "#0.00", "12.50"},
    {"HalfRoundsAwayFromZeroAfter15Digits", 2.675, "#0.00", "2.68"},
    {"NegativeHalf", -2.675, "#0.00", "-2.68"},
    {"NoMinusOnARoundedZero", -0.001, "#0.00", "0.00"},
    {"HashPointNoLeadingZero", 0.5, "#.00", ".50"},
    {"HashPointZero", 0, "#.00", ".00"},
    {"HashPointAboveOne", 1234.567, "#.00", "1234.57"},
    {"ZeroPointKeepsTheZero", 0.5, "0.00", "0.50"},
    {"OneDecimal", 70.55, "#0.0", "70.6"},
    {"ThreeDecimalsOfAnInteger", 3, "#0.000", "3.000"},
    {"FiveDecimals", 1.0 / 3, "#0.00000", "0.33333"},
    {"SixDecimals", 100.1234, "#0.000000", "100.123400"},
    {"DecimalRoundsExactly", var::Decimal{12345, 2}, "#0.0", "123.5"},
    {"DecimalNegative", var::Decimal{-5, 3}, "#0.00", "-0.01"},
    {"NumericText", "7.125", "#0.00", "7.13"},
    {"NoDecimals", 41.5, "#0", "42"},
    {"MinimumIntegerDigits", 5, "000.0", "005.0"},
};

// GoogleTest finds this overload by argument-dependent lookup, so a failure shows the case name
// rather than the raw bytes of the struct.
void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << c.name;
}

class XmlNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(XmlNumber, FollowsThePattern) {
  EXPECT_EQ(xml::formatNumber(GetParam().value, GetParam().pattern), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Numbers, XmlNumber, testing::ValuesIn(kNumbers),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST(XmlNumber, OtherPatternsAndNonNumbersFail) {
  // A bad pattern and a bad value fail with different exception types, so the value here is a
  // valid number.
  for (const char* pattern : {"", "#0,00", "0#.00", "#0.0#", "x"})
    EXPECT_THROW(xml::formatNumber(1.5, pattern), std::invalid_argument) << pattern;
  EXPECT_THROW(xml::formatNumber(var::Variant{}, "#0.00"), var::VariantError);
  EXPECT_THROW(xml::formatNumber("abc", "#0.00"), var::VariantError);
}

TEST(XmlDate, IsWrittenYearMonthDay) {
  EXPECT_EQ(xml::formatDate(var::Date::fromYmd(2024, 3, 5)), "2024-03-05");
  // The time of day is cut off, not rounded: one second before midnight still gives the same day.
  EXPECT_EQ(xml::formatDate(
                var::Timestamp{var::Date::fromYmd(1999, 12, 31), var::Time::fromHms(23, 59, 59)}),
            "1999-12-31");
  // Text is read day first, so this is 1 February and not 2 January.
  EXPECT_EQ(xml::formatDate("01.02.2024"), "2024-02-01");
  EXPECT_THROW(xml::formatDate(var::Variant{}), var::VariantError);
}

}  // namespace
