/*
 * Pins down how dates, timestamps, exact decimals and the variant that holds them convert, print,
 * round and compare. Dates are day numbers and decimals are whole units with a count of decimal
 * places, so most tables give the stored numbers next to the text. The variant tests build on
 * both: a conversion either gives the value by the rules of the target type or throws
 * VariantError, and null converts only through the calls that take a fallback. Number texts use a
 * point under any process locale.
 */
#include "platform/variant/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>

#include "comma_locale.h"

namespace {

using var::Date;
using var::Decimal;
using var::Time;
using var::Timestamp;
using var::Variant;
using var::VariantError;

// Day numbers of the host's TDateTime (days since 30.12.1899), across the epoch and leap years.
TEST(DateNumbering, TableOfKnownDays) {
  struct Case {
    int y, m, d;
    std::int32_t days;
    int dayOfWeek;  // 1 = Sunday .. 7 = Saturday
  };
  // 1 March 1900 shows the count: 1 January is 2, January adds 31 and February 28, giving 61.
  // Weekdays follow from the number modulo 7, and day 0 is a Saturday (7). Days before the epoch
  // need care, since the remainder of a negative number in C++ is negative or zero.
  const Case cases[] = {
      {1899, 12, 30, 0, 7},  // the epoch, a Saturday
      {1899, 12, 31, 1, 1},    {1899, 12, 29, -1, 6},
      {1900, 1, 1, 2, 2},      {1900, 3, 1, 61, 5},      // 1900 is no leap year
      {1970, 1, 1, 25569, 5},  {2000, 2, 29, 36585, 3},  // 2000 is one (a 400th year)
      {2000, 3, 1, 36586, 4},  {2020, 5, 26, 43977, 3},
      {2024, 2, 29, 45351, 5}, {2100, 3, 1, 73110, 2},  // 2100 is none
      {1, 1, 1, -693593, 2},   {9999, 12, 31, 2958465, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.d << "." << c.m << "." << c.y);
    Date date = Date::fromYmd(c.y, c.m, c.d);
    EXPECT_EQ(date.days, c.days);
    int y, m, d;
    // Built from the table's number rather than from date, so an error in fromYmd cannot cancel
    // out one in toYmd.
    Date{c.days}.toYmd(y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
    EXPECT_EQ(date.dayOfWeek(), c.dayOfWeek);
  }
}

TEST(DateNumbering, EveryDayOfFourCenturiesRoundTrips) {
  // The span holds the century years 1800, 1900, 2100 and 2200, which are not leap years, and
  // 2000, which is.
  Date from = Date::fromYmd(1800, 1, 1), to = Date::fromYmd(2200, 12, 31);
  int y0, m0, d0;
  from.toYmd(y0, m0, d0);
  for (std::int32_t n = from.days + 1; n <= to.days; ++n) {
    int y, m, d;
    Date{n}.toYmd(y, m, d);
    // ASSERT stops at the first bad day; EXPECT could report the same mistake for more than a
    // hundred thousand days.
    ASSERT_EQ(Date::fromYmd(y, m, d).days, n);
    // The next day is either the next day of the month or the first of the next month.
    bool next = (y == y0 && m == m0 && d == d0 + 1) ||
                (d == 1 && ((y == y0 && m == m0 + 1) || (y == y0 + 1 && m == 1 && m0 == 12)));
    // The round trip alone would also pass if both functions skipped the same date. Comparing with
    // the day before rules that out.
    ASSERT_TRUE(next) << d << "." << m << "." << y;
    y0 = y, m0 = m, d0 = d;
  }
}

TEST(DateValidity, Table) {
  EXPECT_TRUE(Date::valid(2000, 2, 29));
  EXPECT_TRUE(Date::valid(2004, 2, 29));
  EXPECT_FALSE(Date::valid(1900, 2, 29));
  EXPECT_FALSE(Date::valid(2021, 2, 29));
  EXPECT_FALSE(Date::valid(2020, 2, 30));
  EXPECT_FALSE(Date::valid(2020, 4, 31));
  EXPECT_FALSE(Date::valid(2020, 13, 1));
  EXPECT_FALSE(Date::valid(2020, 0, 1));
  EXPECT_FALSE(Date::valid(2020, 1, 0));
  // Years start at 1; there is no year 0.
  EXPECT_FALSE(Date::valid(0, 1, 1));
  // An impossible date is refused, not carried over into March.
  EXPECT_THROW(Date::fromYmd(2020, 2, 30), VariantError);
}

TEST(DateText, ShortAndIsoForms) {
  Date d = Date::fromYmd(2020, 5, 1);
  EXPECT_EQ(d.text(), "01.05.2020");
  EXPECT_EQ(d.isoText(), "2020-05-01");
  // Day 0 is an ordinary date and prints as the epoch, not as an empty text.
  EXPECT_EQ(Date{0}.text(), "30.12.1899");
  EXPECT_EQ(Variant(d).text(), "01.05.2020");
}

TEST(DateToday, IsTheLocalCalendarDate) {
  std::time_t now = std::time(nullptr);
  // std::tm counts years from 1900 and months from 0, hence the additions where expected is built.
  std::tm local{};
  localtime_r(&now, &local);
  Date today = Date::today();
  // Around midnight the two readings may differ by one day.
  Date expected = Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  EXPECT_LE(std::abs(today.days - expected.days), 1);
  EXPECT_LE(std::abs(Timestamp::now().date.days - today.days), 1);
}

TEST(TimestampDateTime, BothWaysAroundTheEpoch) {
  struct Case {
    const char* name;
    double dateTime;
    std::int32_t days;
    int h, n, s, ms;
  };
  // Below zero the whole part still names the day and the size of the fraction is the time after
  // its midnight: -1.25 is day -1 plus a quarter of 24 hours, 06:00. Rounding down would give day
  // -2 at 18:00. The last row adds 1 hour and 1.5 seconds, a fraction that a double holds only
  // approximately, so the milliseconds must be rounded.
  const Case cases[] = {
      {"Epoch", 0.0, 0, 0, 0, 0, 0},
      {"Noon", 0.5, 0, 12, 0, 0, 0},
      {"NegativeDayPositiveTime", -1.25, -1, 6, 0, 0, 0},  // 29.12.1899 06:00
      {"Ordinary", 43977.75, 43977, 18, 0, 0, 0},
      {"Milliseconds", 43977.0 + (3600.0 + 1.5) / 86400.0, 43977, 1, 0, 1, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Timestamp t = Timestamp::fromDateTime(c.dateTime);
    EXPECT_EQ(t.date.days, c.days);
    EXPECT_EQ(t.time, Time::fromHms(c.h, c.n, c.s, c.ms));
    // 1e-9 of a day is about 0.09 ms, finer than the millisecond the times are given in.
    EXPECT_NEAR(t.toDateTime(), c.dateTime, 1e-9);
  }
  // Just before midnight rounds to the next day, not to a time of 24:00.
  Timestamp late = Timestamp::fromDateTime(43977.0 + 0.99999999999);
  // The value lies about a microsecond before midnight. The rounded time is a full day, so it
  // carries into the date and leaves zero ticks.
  EXPECT_EQ(late.date.days, 43978);
  EXPECT_EQ(late.time.ticks, 0u);
  EXPECT_EQ(Timestamp::fromDateTime(43977.75).text(), "26.05.2020 18:00:00");
}

TEST(DecimalText, ParseAndWrite) {
  struct Case {
    const char* in;
    std::int64_t units;
    int scale;
    const char* text;
  };
  // Trailing zeros count towards the scale, so " 12.30 " gives 1230 with scale 2 and prints with
  // both decimals. Zero has no sign in integer units, so "-0" prints as "0".
  const Case cases[] = {
      {"12.5", 125, 1, "12.5"}, {"-0.07", -7, 2, "-0.07"},
      {"3", 3, 0, "3"},         {" 12.30 ", 1230, 2, "12.30"},
      {"+4.", 4, 0, "4"},       {".5", 5, 1, "0.5"},
      {"-0", 0, 0, "0"},        {"9223372036854775807", INT64_MAX, 0, "9223372036854775807"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Decimal d = Decimal::parse(c.in);
    EXPECT_EQ(d.units, c.units);
    EXPECT_EQ(d.scale, c.scale);
    EXPECT_EQ(d.text(), c.text);
  }
  EXPECT_EQ((Decimal{-1230, 2}).text(), "-12.30");
  // The whole part is 0 and cannot carry the sign, so the minus has to come from the units; the
  // zeros after the point are filled up to the scale.
  EXPECT_EQ((Decimal{-5, 3}).text(), "-0.005");
  // A negative scale multiplies: 12 with scale -2 is 12 * 100.
  EXPECT_EQ((Decimal{12, -2}).text(), "1200");
  EXPECT_DOUBLE_EQ((Decimal{12, -2}).toDouble(), 1200.0);
  EXPECT_DOUBLE_EQ((Decimal{-1230, 2}).toDouble(), -12.3);
}

TEST(DecimalText, RefusesWhatIsNoNumber) {
  // Exponents, a decimal comma and inner blanks are no part of the format, and a sign or a point
  // needs a digit. 9223372036854775808 is one more than INT64_MAX and must throw instead of
  // wrapping round.
  for (const char* bad : {"", "  ", "-", ".", "1e5", "12,5", "1.2.3", "abc", "1 2",
                          "9223372036854775808", "99999999999999999999"}) {
    EXPECT_THROW(Decimal::parse(bad), VariantError) << bad;
  }
}

TEST(DecimalRounding, HalfAwayFromZeroThroughFifteenDigits) {
  struct Case {
    double value;
    int digits;
    std::int64_t units;
  };
  // The double nearest to 2.675 lies slightly below it, so rounding it directly would give 267.
  // Taken to fifteen significant digits first it is 2.675 again, and the half then goes away from
  // zero to 268. Negative values mirror this.
  const Case cases[] = {
      {2.675, 2, 268},           {-2.675, 2, -268}, {0.005, 2, 1}, {-0.005, 2, -1},
      {1.005, 2, 101},           {0.4999, 0, 0},    {0.5, 0, 1},   {-0.5, 0, -1},
      {1234.9999999, 2, 123500}, {0.285, 2, 29},    {1.15, 1, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " to " << c.digits);
    Decimal d = Decimal::fromDouble(c.value, c.digits);
    EXPECT_EQ(d.units, c.units);
    EXPECT_EQ(d.scale, c.digits);
  }
  // Neither value fits into 64-bit units: the first is far too large, and NaN is no number at all.
  EXPECT_THROW(Decimal::fromDouble(1e300, 2), VariantError);
  EXPECT_THROW(Decimal::fromDouble(NAN, 2), VariantError);
}

TEST(DecimalEquality, ByValueAcrossScales) {
  EXPECT_EQ((Decimal{10, 1}), (Decimal{1, 0}));
  // Bringing 1 to scale 18 gives 10^18, which still fits into 64 bits.
  EXPECT_EQ((Decimal{1000000000000000000, 18}), (Decimal{1, 0}));
  // Equality has no tolerance: 10^-10 is not zero.
  EXPECT_FALSE((Decimal{1, 10}) == (Decimal{0, 0}));
  // 1.25 against 1.2. Cutting the finer value down to the coarser scale would wrongly make them
  // equal.
  EXPECT_FALSE((Decimal{125, 2}) == (Decimal{12, 1}));
}

TEST(VariantConversions, ToInteger) {
  EXPECT_EQ(Variant(42).asInt(), 42);
  EXPECT_EQ(Variant(true).asInt(), 1);
  // Halves go away from zero on both sides, not to the even neighbour, which would give 2 and -2.
  EXPECT_EQ(Variant(2.5).asInt(), 3);
  EXPECT_EQ(Variant(-2.5).asInt(), -3);
  EXPECT_EQ(Variant(Decimal{125, 2}).asInt(), 1);
  EXPECT_EQ(Variant(Decimal{150, 2}).asInt(), 2);
  EXPECT_EQ(Variant(Decimal{-150, 2}).asInt(), -2);
  EXPECT_EQ(Variant(Decimal{12, -2}).asInt(), 1200);
  EXPECT_EQ(Variant(" 17 ").asInt(), 17);
  EXPECT_EQ(Variant("+17").asInt(), 17);
  EXPECT_THROW(Variant().asInt(), VariantError);
  // Text must already be a whole number, although a double or decimal with a fraction is rounded.
  EXPECT_THROW(Variant("17.5").asInt(), VariantError);
  EXPECT_THROW(Variant("x").asInt(), VariantError);
  EXPECT_THROW(Variant(1e30).asInt(), VariantError);
  // A date does not pass as an integer, yet asDouble below accepts it and gives its day number.
  EXPECT_THROW(Variant(Date{5}).asInt(), VariantError);
  EXPECT_EQ(Variant().intOr(-1), -1);
  EXPECT_EQ(Variant(3).intOr(-1), 3);
}

TEST(VariantConversions, ToDoubleDecimalAndBool) {
  EXPECT_DOUBLE_EQ(Variant("12.5").asDouble(), 12.5);
  EXPECT_DOUBLE_EQ(Variant(Date{43977}).asDouble(), 43977.0);
  // Day 1 plus half a day for noon.
  EXPECT_DOUBLE_EQ(Variant(Timestamp{Date{1}, Time::fromHms(12, 0, 0)}).asDouble(), 1.5);
  EXPECT_DOUBLE_EQ(Variant().doubleOr(7.5), 7.5);
  EXPECT_THROW(Variant("12,5").asDouble(), VariantError);

  EXPECT_EQ(Variant(2.675).asDecimal(2), (Decimal{268, 2}));
  // 12.345 to two places is a half, so it goes up to 12.35, and the negative one down to -12.35.
  EXPECT_EQ(Variant(Decimal{12345, 3}).asDecimal(2), (Decimal{1235, 2}));
  EXPECT_EQ(Variant(Decimal{-12345, 3}).asDecimal(2), (Decimal{-1235, 2}));
  EXPECT_EQ(Variant(7).asDecimal(2), (Decimal{700, 2}));
  EXPECT_EQ(Variant("0.075").asDecimal(2), (Decimal{8, 2}));

  EXPECT_TRUE(Variant(2).asBool());
  EXPECT_FALSE(Variant(0.0).asBool());
  // Text has no truth value, even where it reads as a number.
  EXPECT_THROW(Variant("1").asBool(), VariantError);
}

TEST(VariantConversions, ToDate) {
  EXPECT_EQ(Variant("26.05.2020").asDate(), Date::fromYmd(2020, 5, 26));
  // Day and month may be written with one digit; the order is always day, month, year.
  EXPECT_EQ(Variant("1.2.2020").asDate(), Date::fromYmd(2020, 2, 1));
  EXPECT_EQ(Variant(Timestamp{Date{43977}, Time::fromHms(18, 0, 0)}).asDate(), Date{43977});
  // The time of day is dropped, not rounded: 18:00 still belongs to day 43977.
  EXPECT_EQ(Variant(43977.75).asDate(), Date{43977});
  EXPECT_THROW(Variant("30.02.2020").asDate(), VariantError);
  EXPECT_THROW(Variant("2020-05-26").asDate(), VariantError);
  // The whole text has to be the date, so a trailing character is an error.
  EXPECT_THROW(Variant("26.05.2020x").asDate(), VariantError);
  EXPECT_THROW(Variant().asDate(), VariantError);
  // A date becomes the timestamp of its midnight.
  EXPECT_EQ(Variant(Date{43977}).asTimestamp(), (Timestamp{Date{43977}, Time{}}));
}

TEST(VariantText, EveryKind) {
  // Null prints as an empty text without throwing; stringOr is the call that puts something else
  // in its place.
  EXPECT_EQ(Variant().text(), "");
  EXPECT_EQ(Variant(true).text(), "True");
  EXPECT_EQ(Variant(-42).text(), "-42");
  EXPECT_EQ(Variant(0.1).text(), "0.1");
  EXPECT_EQ(Variant(Decimal{5, 2}).text(), "0.05");
  EXPECT_EQ(Variant("Ёж").text(), "Ёж");
  EXPECT_EQ(Variant(Time::fromHms(7, 5, 9)).text(), "07:05:09");
  EXPECT_EQ(Variant().stringOr("-"), "-");
}

TEST(FormatDouble, FifteenDigitsWithoutExponentForOrdinaryValues) {
  struct Case {
    double value;
    const char* text;
  };
  // Fifteen digits hide binary noise: 0.1 + 0.2 prints as 0.3. Plain notation reaches up to
  // fifteen whole digits, so 1e14 is written out and 1e15 is not. On the small side 0.00001 is
  // still plain and 1e-6 gets an exponent.
  const Case cases[] = {
      {0, "0"},
      {2.675, "2.675"},
      {267.49999999999997, "267.5"},
      {0.1 + 0.2, "0.3"},
      {-1234.5, "-1234.5"},
      {1e14, "100000000000000"},
      {123456789012345, "123456789012345"},
      {1e15, "1e+15"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {1.23456789012345e-5, "0.0000123456789012345"},
      {-0.000012, "-0.000012"},
      {1e-6, "1e-06"},
  };
  for (const auto& c : cases) EXPECT_EQ(var::formatDouble(c.value), c.text) << c.text;
  EXPECT_EQ(var::formatDouble(2.0 / 3.0, 4), "0.6667");
}

// Another process locale must change nothing (a host may set a Russian one).
TEST(FormatDouble, IndependentOfTheProcessLocale) {
  // Holds the comma locale until the end of the test, when its destructor sets the former one
  // again.
  CommaLocale ru;
  // A machine where the locale can be neither found nor built skips the test instead of failing
  // it.
  if (!ru.active()) GTEST_SKIP() << ru.why();
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // Were the point still in use, every check below would pass without proving anything.
  ASSERT_STREQ(probe, "1,5");  // the locale is really in effect
  EXPECT_EQ(var::formatDouble(2.675), "2.675");
  EXPECT_EQ(var::formatDouble(1.23456789012345e-5), "0.0000123456789012345");
  EXPECT_EQ(Variant(1234.5).text(), "1234.5");
  EXPECT_EQ(Decimal::fromDouble(2.675, 2).units, 268);
  EXPECT_EQ(Decimal::fromDouble(1234.5678, 2).units, 123457);
}

TEST(VariantEquality, NullAndNumbers) {
  EXPECT_EQ(Variant(), Variant());
  // Null equals only null. It is not zero, whichever side it stands on.
  EXPECT_FALSE(Variant() == Variant(0));
  EXPECT_FALSE(Variant(0) == Variant());
  // Integers, decimals and doubles compare by value, so 1, 1.00 and 1.0 are equal.
  EXPECT_EQ(Variant(1), Variant(Decimal{100, 2}));
  EXPECT_EQ(Variant(1), Variant(1.0));
  EXPECT_EQ(Variant(Decimal{1, 12}), Variant(Decimal{10, 13}));
  EXPECT_FALSE(Variant(Decimal{1, 12}) == Variant(0));
  EXPECT_EQ(Variant("a"), Variant("a"));
  // Text and number stay different even though "1" would convert to 1.
  EXPECT_FALSE(Variant("1") == Variant(1));
  EXPECT_EQ(Variant(Date{5}), Variant(Date{5}));
}

}  // namespace

namespace {

// Money computed exactly: what the database would store for each step, without a double.
TEST(DecimalArithmetic, SumsProductsAndRoundingAreExact) {
  const var::Decimal price{79372, 2};  // 793.72
  const var::Decimal cf{115, 2};       // 1.15
  // Multiplying adds the scales: 79372 * 115 = 9127780 with scale 2 + 2 = 4. The trailing zero
  // stays until rounded is called.
  EXPECT_EQ((price * cf).text(), "912.7780");
  EXPECT_EQ((price * cf).rounded(2).text(), "912.78");
  EXPECT_EQ((var::Decimal{1, 1} + var::Decimal{2, 1}).text(), "0.3");  // 0.1 + 0.2, exactly
  // The operands are brought to the finer scale first: 1000 - 5 = 995 thousandths.
  EXPECT_EQ((var::Decimal{100, 2} - var::Decimal{5, 3}).text(), "0.995");
  struct Case {
    var::Decimal value;
    int digits;
    const char* expected;
  };
  // Rounding to more places than the value has pads with zeros, so 5 becomes 5.00. The halves
  // -1.005 and -2.5 go away from zero, to -1.01 and -3.
  for (const Case& c :
       {Case{{1005, 3}, 2, "1.01"}, Case{{-1005, 3}, 2, "-1.01"}, Case{{1004, 3}, 2, "1.00"},
        Case{{15, 1}, 0, "2"}, Case{{5, 0}, 2, "5.00"}, Case{{-25, 1}, 0, "-3"}}) {
    SCOPED_TRACE(c.value.text());
    EXPECT_EQ(c.value.rounded(c.digits).text(), c.expected);
  }
  const var::Decimal largest{INT64_MAX, 0}, one{1, 0}, hundred{100, 0};
  // A result beyond 64 bits throws; a wrapped sum would look like a valid amount.
  EXPECT_THROW(largest + one, var::VariantError);
  EXPECT_THROW(largest * hundred, var::VariantError);
}

}  // namespace
