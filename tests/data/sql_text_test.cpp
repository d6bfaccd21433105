// The routines that put values into SQL text, as one table per routine family.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "data/sql_text.h"

namespace {

// Checks the routines that turn variants into SQL text, plain text and integers. Most cases are
// table rows holding an input and its expected result, and a parameterised test runs once per row
// under the row's own name. In the text table a null expectation switches the check from comparing
// text to requiring std::invalid_argument. What does not fit a row, such as the wording of an
// exception, has a plain TEST after the tables.
using var::Date;
using var::Decimal;
using var::Time;
using var::Timestamp;
using var::Variant;

// The routines share one signature, so a plain function pointer lets a single table mix them and a
// single test body call them.
struct TextCase {
  const char* name;
  std::string (*routine)(const Variant&);
  Variant value;
  const char* expected;  // nullptr: the routine must refuse the value
};

// Must stay above kTexts, whose rows copy it while globals are initialised in order of definition.
// The time is not midnight, so a routine that let it through would show it in the text.
const Timestamp kNoon{Date::fromYmd(2020, 12, 31), Time::fromHms(12, 0, 0)};

// An empty {} makes a null Variant. Decimal{150, 2} is 150 with two decimal places, so "1.50" also
// proves that the trailing zero survives.
const TextCase kTexts[] = {
    // VarToSQL: numbers and numeric text as they are, Null as NULL, other text refused.
    {"ToSqlInteger", VarToSQL, 5, "5"},
    {"ToSqlNegative", VarToSQL, -17, "-17"},
    {"ToSqlDouble", VarToSQL, 2.5, "2.5"},
    {"ToSqlDecimalKeepsScale", VarToSQL, Decimal{150, 2}, "1.50"},
    {"ToSqlNumericText", VarToSQL, "42", "42"},
    {"ToSqlNumericTextWithFraction", VarToSQL, "-0.07", "-0.07"},
    {"ToSqlNull", VarToSQL, {}, "NULL"},
    {"ToSqlRefusesText", VarToSQL, "1; DROP TABLE REESTR", nullptr},
    {"ToSqlRefusesQuote", VarToSQL, "1 OR '1'='1'", nullptr},
    {"ToSqlRefusesEmptyText", VarToSQL, "", nullptr},
    {"ToSqlRefusesBlankPaddedNumber", VarToSQL, " 5", nullptr},
    {"ToSqlRefusesHalfNumber", VarToSQL, "5.", nullptr},

    // VarToSQLStr: quoted text, dates alone in the short date format.
    {"ToSqlStrText", VarToSQLStr, "X", "'X'"},
    {"ToSqlStrApostrophe", VarToSQLStr, "a'b", "'a''b'"},
    {"ToSqlStrEmpty", VarToSQLStr, "", "''"},
    {"ToSqlStrDate", VarToSQLStr, Date::fromYmd(2020, 12, 31), "'31.12.2020'"},
    {"ToSqlStrTimestampDropsTheTime", VarToSQLStr, kNoon, "'31.12.2020'"},
    {"ToSqlStrNumber", VarToSQLStr, 7, "'7'"},
    {"ToSqlStrCyrillic", VarToSQLStr, "Д'Артаньян", "'Д''Артаньян'"},
    {"ToSqlStrNull", VarToSQLStr, {}, "NULL"},

    // VarToSQLCond and VarToSQLCondStr: the tail of a condition.
    {"CondNumber", VarToSQLCond, 7, "= 7"},
    {"CondNumericText", VarToSQLCond, "7", "= 7"},
    {"CondNull", VarToSQLCond, {}, "IS NULL"},
    {"CondRefusesText", VarToSQLCond, "X", nullptr},
    {"CondStrText", VarToSQLCondStr, "X", "= 'X'"},
    {"CondStrApostrophe", VarToSQLCondStr, "O'Brien", "= 'O''Brien'"},
    {"CondStrDate", VarToSQLCondStr, kNoon, "= '31.12.2020'"},
    {"CondStrNull", VarToSQLCondStr, {}, "IS NULL"},
};

class SqlText : public testing::TestWithParam<TextCase> {};

TEST_P(SqlText, Routine) {
  const TextCase& c = GetParam();
  // Tested first because comparing a std::string with a null char pointer is undefined.
  if (c.expected == nullptr) {
    EXPECT_THROW(c.routine(c.value), std::invalid_argument);
  } else {
    EXPECT_EQ(c.routine(c.value), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Data, SqlText, testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SqlText, QuoteSql) {
  EXPECT_EQ(QuoteSQL("O'Brien"), "O''Brien");
  // Each apostrophe is doubled on its own, 2 becoming 4: a pair is not taken as already escaped,
  // so quoting a text twice changes it twice.
  EXPECT_EQ(QuoteSQL("''"), "''''");
  EXPECT_EQ(QuoteSQL("no apostrophes; \"quotes\" stay"), "no apostrophes; \"quotes\" stay");
  EXPECT_EQ(QuoteSQL(""), "");
}

TEST(SqlText, RefusalNamesTheValue) {
  try {
    VarToSQL("abc");
    // Reached only if nothing was thrown. FAIL returns from the test, and an exception of another
    // type passes the handler and fails the test as well.
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("'abc'"), std::string::npos) << e.what();
  }
}

struct IntCase {
  const char* name;
  bool condition;
  Variant first, second;
  std::int64_t expected;
};

// Where both sides are numbers they differ (5 and 9), so reading the wrong side shows.
// Decimal{1200, 2} is 12.00 and gives 12, while null, dates and booleans give -1.
const IntCase kInts[] = {
    {"TrueTakesTheFirstNumber", true, 5, 9, 5},
    {"TrueDouble", true, 7.0, 9, 7},
    {"TrueDecimal", true, Decimal{1200, 2}, 9, 12},
    {"TrueStringIsNotConverted", true, "12", 9, -1},  // strings convert on the false side only
    {"TrueNull", true, {}, 9, -1},
    {"TrueDate", true, Date::fromYmd(2020, 1, 1), 9, -1},
    {"FalseTakesTheSecondNumber", false, 5, 9, 9},
    {"FalseConvertsAString", false, 5, "12", 12},
    {"FalseNegativeString", false, 5, "-3", -3},
    {"FalseNull", false, 5, {}, -1},
    {"FalseBoolean", false, 5, true, -1},
};

class IntDef : public testing::TestWithParam<IntCase> {};

TEST_P(IntDef, VarToIntDef) {
  const IntCase& c = GetParam();
  EXPECT_EQ(VarToIntDef(c.condition, c.first, c.second), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Data, IntDef, testing::ValuesIn(kInts),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike null or a boolean, a bad string on this side throws instead of giving -1, and "12.5" is
// not cut to 12.
TEST(IntDef, AStringThatIsNoIntegerFailsOnTheFalseSide) {
  EXPECT_THROW(VarToIntDef(false, 1, "12.5"), var::VariantError);
  EXPECT_THROW(VarToIntDef(false, 1, "abc"), var::VariantError);
  EXPECT_EQ(VarToIntDef(true, 1, "abc"), 1);  // the second value is not looked at
}

TEST(SqlText, VarToStrIf) {
  EXPECT_EQ(VarToStrIf(true, "a", "b"), "a");
  EXPECT_EQ(VarToStrIf(false, "a", "b"), "b");
  EXPECT_EQ(VarToStrIf(true, 5, "b"), "");  // a number gives an empty text
  EXPECT_EQ(VarToStrIf(false, "a", Variant{}), "");
  EXPECT_EQ(VarToStrIf(false, "a", Date::fromYmd(2020, 1, 1)), "");
}

TEST(SqlText, Flags) {
  EXPECT_EQ(BoolToInt(true), 1);
  EXPECT_EQ(BoolToInt(false), 0);
  EXPECT_TRUE(IntToBool(1));
  // 257 and 65537 have a lowest byte of 1, and 65537 also has its low 16 bits equal to 1, so
  // narrowing the number before the comparison would wrongly give true.
  for (std::int64_t other : {0, 2, -1, 256 + 1, 65537}) EXPECT_FALSE(IntToBool(other)) << other;
}

}  // namespace
