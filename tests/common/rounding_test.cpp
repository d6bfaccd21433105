/*
 * Checks rounding of amounts to a number of decimals, with halves away from zero, and rounding to
 * an integer with halves to even. One table drives both the int and the 16-bit form of the half-up
 * function. Further tests cover amounts that must not change, values that cannot be rounded, a
 * locale with a decimal comma and the accepted argument types. Results are compared without
 * tolerance, so an error in the last bit fails.
 */
#include "common/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "../platform/variant/comma_locale.h"

namespace {

struct RoundCase {
  const char* name;
  // May be negative: -1 rounds to tens, so 125 becomes 130.
  int decimals;
  double value;
  double expected;  // compared exactly: the result must be the double nearest to the decimal
};

const RoundCase kRoundCases[] = {
    // Binary noise below the half that the 15-digit text removes.
    {"TwoSixSevenFive", 2, 2.675, 2.68},
    {"MinusTwoSixSevenFive", 2, -2.675, -2.68},
    {"OnePointZeroZeroFive", 2, 1.005, 1.01},
    {"ZeroPointTwoEightFive", 2, 0.285, 0.29},
    {"ThreeDecimals", 3, 1.0005, 1.001},
    // Halves go away from zero.
    {"HalfKopeck", 2, 0.005, 0.01},
    {"MinusHalfKopeck", 2, -0.005, -0.01},
    {"Half", 0, 0.5, 1},
    {"MinusHalf", 0, -0.5, -1},
    {"TwoAndAHalf", 0, 2.5, 3},
    {"MinusTwoAndAHalf", 0, -2.5, -3},
    // Below the half.
    {"JustBelowHalf", 0, 0.4999, 0},
    {"MinusJustBelowHalf", 0, -0.4999, 0},
    {"ManyNines", 2, 1234.9999999, 1235},
    {"Kopecks", 2, 0.07, 0.07},
    {"AlreadyRound", 2, 1234.5, 1234.5},
    {"Zero", 2, 0, 0},
    // The last step divides by 10^n: 7 × 0.1 would be 0.7000000000000001.
    {"SevenTenths", 1, 0.7, 0.7},
    {"NoiseOfProduct", 2, 0.1 * 3, 0.3},
    // Tens and hundreds.
    {"ToTens", -1, 125, 130},
    {"MinusToTens", -1, -125, -130},
    {"ToHundreds", -2, 149.99, 100},
    // Large amounts keep their kopecks.
    {"Millions", 2, 12345678.125, 12345678.13},
    {"Billions", 2, 987654321.015, 987654321.02},
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of RoundCase.
void PrintTo(const RoundCase& c, std::ostream* os) {
  *os << "RoundHalfUp(" << c.decimals << ", " << c.value << ")";
}

class RoundHalfUpTest : public testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfUpTest, Rounds) {
  const RoundCase& c = GetParam();
  // Negative and positive zero compare equal, so -0.4999 may give either.
  EXPECT_EQ(RoundHalfUp(c.decimals, c.value), c.expected);
  EXPECT_EQ(RoundHalfUpShort(static_cast<std::int16_t>(c.decimals), c.value), c.expected);
}

// The names become parts of test names, so they must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, RoundHalfUpTest, testing::ValuesIn(kRoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every amount that already has two decimals comes back as exactly that double.
TEST(RoundHalfUp, TwoDecimalAmountsAreFixedPoints) {
  for (int cents = -100000; cents <= 100000; ++cents) {
    const double amount = cents / 100.0;
    ASSERT_EQ(RoundHalfUp(2, amount), amount) << cents;
  }
}

TEST(RoundHalfUp, NonFiniteValuesComeBackUnchanged) {
  // NaN is unequal to itself, so it cannot be checked with EXPECT_EQ.
  EXPECT_TRUE(std::isnan(RoundHalfUp(2, std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(RoundHalfUp(2, std::numeric_limits<double>::infinity()),
            std::numeric_limits<double>::infinity());
  EXPECT_EQ(RoundHalfUp(2, 1e300), 1e300);
}

TEST(RoundHalfUp, IndependentOfTheProcessLocale) {
  CommaLocale ru;
  // The locale may not be installed; skipping shows that nothing was tested.
  if (!ru.active()) GTEST_SKIP() << ru.why();
  EXPECT_EQ(RoundHalfUp(2, 2.675), 2.68);
  EXPECT_EQ(RoundHalfUp(2, 1234.9999999), 1235);
}

// (value, decimals), the order some callers write, must not compile.
template <typename D>
constexpr bool kTakesAsDecimals = requires(D d) {
  // The call depends on D, so a rejected type makes the constant false and does not stop
  // compilation.
  RoundHalfUp(d, 2.0);
};
static_assert(kTakesAsDecimals<int>);
static_assert(kTakesAsDecimals<std::int16_t>);
static_assert(!kTakesAsDecimals<double>);

TEST(RoundHalfEven, AsTheHostsRound) {
  struct Case {
    double value;
    std::int64_t expected;
  };
  // Ties go to the even neighbour: 12.5 gives 12 and 37.5 gives 38.
  const Case cases[] = {{0.5, 0},
                        {1.5, 2},
                        {2.5, 2},
                        {-0.5, 0},
                        {-1.5, -2},
                        {-2.5, -2},
                        {2.4, 2},
                        {2.6, 3},
                        {-2.6, -3},
                        {12.5, 12},
                        {37.5, 38},
                        {0, 0},
                        {1e15 + 1, 1000000000000001}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.expected) << c.value;
  // 1e19 exceeds the 64-bit range, whose top is about 9.22e18, and NaN has no integer value.
  EXPECT_THROW(RoundHalfEven(1e19), std::out_of_range);
  EXPECT_THROW(RoundHalfEven(std::numeric_limits<double>::quiet_NaN()), std::out_of_range);
}

}  // namespace
