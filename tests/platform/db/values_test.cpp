// Every SQL type the module reads or writes, bound as a parameter and read back as a field:
// bounds, conversions of text to numbers and dates, NULL, and the values a type must refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/db/error.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/test_database.h"

namespace {

// Sends values through a statement parameter and reads them back, one test for each row of
// kValues. A row either names the value expected back or a fragment of the error expected instead.
// Those tests share one database because they only select; the last test creates its own, since it
// fills a table to check that a prepared statement can be reused after NULLs and refused values.
using var::Date;
using var::Decimal;
using var::Time;
using var::Timestamp;
using var::Variant;

struct ValueCase {
  const char* name;
  const char* expression;  // a SELECT list item with one "?" marker
  Variant input;
  // Left as {} it means Null; a row with a refusal never gets as far as comparing it.
  Variant expected;          // compared by kind of value and by text
  const char* refusal = "";  // when set: the db::Error text must contain it
};

// The length is given explicitly because the zero bytes would otherwise end the literal early. The
// last byte is a blank, which trimming on the right would lose.
const std::string kOctets("\xA0\xBD\xC1\xA8\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x20", 16);
// Each letter takes two bytes in UTF-8, so the whole is 40003 bytes. The distinct tail shows up a
// value cut short or put together in the wrong order.
const std::string kLongCyrillic = [] {
  std::string s;
  for (int i = 0; i < 20000; ++i) s += "Ж";  // 40000 bytes: more than one message can carry
  return s + "end";
}();

// Decimal holds the unscaled number and the scale, so Decimal{12345, 2} is 123.45. Rounding goes
// away from zero at a half: "1.2345" at scale 3 is 1234.5 thousandths and becomes 1235. The double
// 2.675 is stored slightly below that value, so rounding its exact binary value would give 267
// rather than the 268 expected. Day numbers may be negative: 29.12.1899 is -1. A number bound to a
// timestamp is days plus a fraction of a day, so 44196.5 is noon on 31.12.2020.
const ValueCase kValues[] = {
    // Integers, bound and read at their bounds; text and floating values convert.
    {"SmallintMin", "CAST(? AS SMALLINT)", -32768, std::int64_t{-32768}},
    {"SmallintMax", "CAST(? AS SMALLINT)", 32767, std::int64_t{32767}},
    {"SmallintOverflow", "CAST(? AS SMALLINT)", 32768, {}, "Parameter 1 (SMALLINT)"},
    {"IntegerMin", "CAST(? AS INTEGER)", std::int64_t{-2147483648LL}, std::int64_t{-2147483648LL}},
    {"IntegerMax", "CAST(? AS INTEGER)", std::int64_t{2147483647}, std::int64_t{2147483647}},
    {"IntegerOverflow", "CAST(? AS INTEGER)", std::int64_t{2147483648LL}, {}, "out of range"},
    {"BigintMin", "CAST(? AS BIGINT)", std::numeric_limits<std::int64_t>::min(),
     std::numeric_limits<std::int64_t>::min()},
    {"BigintMax", "CAST(? AS BIGINT)", std::numeric_limits<std::int64_t>::max(),
     std::numeric_limits<std::int64_t>::max()},
    {"IntegerFromText", "CAST(? AS INTEGER)", " 42", std::int64_t{42}},
    {"IntegerFromDoubleRoundsHalfAway", "CAST(? AS INTEGER)", -2.5, std::int64_t{-3}},
    {"IntegerFromBadText", "CAST(? AS INTEGER)", "4x2", {}, "Parameter 1 (INTEGER)"},

    // Scaled numbers stay exact decimals with the column's scale.
    {"Numeric15_2", "CAST(? AS NUMERIC(15,2))", Decimal{12345, 2}, Decimal{12345, 2}},
    {"NumericNegativeFraction", "CAST(? AS NUMERIC(15,2))", "-0.07", Decimal{-7, 2}},
    {"NumericFromInteger", "CAST(? AS NUMERIC(15,2))", 7, Decimal{700, 2}},
    {"NumericFromDouble", "CAST(? AS NUMERIC(15,2))", 2.675, Decimal{268, 2}},
    {"NumericInSmallint", "CAST(? AS NUMERIC(4,2))", "99.99", Decimal{9999, 2}},
    {"NumericInInteger", "CAST(? AS NUMERIC(9,3))", Decimal{-123456789, 3}, Decimal{-123456789, 3}},
    {"DecimalRoundsHalfAway", "CAST(? AS DECIMAL(9,3))", "1.2345", Decimal{1235, 3}},
    {"Numeric18_4Max", "CAST(? AS NUMERIC(18,4))",
     Decimal{std::numeric_limits<std::int64_t>::max(), 4},
     Decimal{std::numeric_limits<std::int64_t>::max(), 4}},
    {"NumericFromBadText", "CAST(? AS NUMERIC(15,2))", "1,5", {}, "Parameter 1 (NUMERIC, scale 2)"},

    // Floating values.
    {"Double", "CAST(? AS DOUBLE PRECISION)", 0.1, 0.1},
    {"DoubleLarge", "CAST(? AS DOUBLE PRECISION)", 1e300, 1e300},
    {"DoubleFromText", "CAST(? AS DOUBLE PRECISION)", "1.5", 1.5},
    {"Float", "CAST(? AS FLOAT)", 0.5, 0.5},

    // Text: VARCHAR and CHAR in the WIN1251 database over a UTF8 connection.
    {"Varchar", "CAST(? AS VARCHAR(10))", "abc", "abc"},
    {"VarcharEmptyIsNotNull", "CAST(? AS VARCHAR(10))", "", ""},
    {"VarcharCyrillicCountsCharacters", "CAST(? AS VARCHAR(5))", "Ёжики", "Ёжики"},
    {"VarcharFromInteger", "CAST(? AS VARCHAR(10))", -42, "-42"},
    {"VarcharFromDecimal", "CAST(? AS VARCHAR(10))", Decimal{150, 2}, "1.50"},
    {"VarcharTooLong", "CAST(? AS VARCHAR(3))", "abcd", {}, "string right truncation"},
    {"VarcharEuroSign", "CAST(? AS VARCHAR(3))", "€", "€"},
    {"CharTrimmedOnTheRight", "CAST(? AS CHAR(5))", "  ab", "  ab"},
    {"CharCyrillic", "CAST(? AS CHAR(3))", "Жук", "Жук"},
    {"CharOctetsKeepTheirBlanks", "CHAR_TO_UUID(?)", "A0BDC1A8-0000-0000-0000-000000000020",
     Variant(kOctets)},

    // Text blobs, short and longer than a message.
    {"TextBlob", "CAST(? AS BLOB SUB_TYPE TEXT)", "Привет, мир", "Привет, мир"},
    {"TextBlobLong", "CAST(? AS BLOB SUB_TYPE TEXT)", kLongCyrillic, kLongCyrillic},

    // Dates (days since 30.12.1899), times (1/10000 s) and timestamps.
    {"Date", "CAST(? AS DATE)", Date::fromYmd(2020, 12, 31), Date::fromYmd(2020, 12, 31)},
    {"DateFirst", "CAST(? AS DATE)", Date::fromYmd(1, 1, 1), Date::fromYmd(1, 1, 1)},
    {"DateLast", "CAST(? AS DATE)", Date::fromYmd(9999, 12, 31), Date::fromYmd(9999, 12, 31)},
    {"DateBeforeEpoch", "CAST(? AS DATE)", Date::fromYmd(1899, 12, 29), Date{-1}},
    {"DateFromText", "CAST(? AS DATE)", "01.02.2021", Date::fromYmd(2021, 2, 1)},
    {"DateFromTimestamp", "CAST(? AS DATE)",
     Timestamp{Date::fromYmd(2021, 3, 4), Time::fromHms(10, 0, 0)}, Date::fromYmd(2021, 3, 4)},
    {"DateFromBadText", "CAST(? AS DATE)", "31.02.2020", {}, "Parameter 1 (DATE)"},
    {"Time", "CAST(? AS TIME)", Time::fromHms(23, 59, 59, 999), Time::fromHms(23, 59, 59, 999)},
    {"TimeFromText", "CAST(? AS TIME)", "10:30", Time::fromHms(10, 30, 0)},
    {"TimeFromBadText", "CAST(? AS TIME)", "25:00", {}, "Parameter 1 (TIME)"},
    {"Timestamp", "CAST(? AS TIMESTAMP)",
     Timestamp{Date::fromYmd(2020, 2, 29), Time::fromHms(12, 34, 56, 789)},
     Timestamp{Date::fromYmd(2020, 2, 29), Time::fromHms(12, 34, 56, 789)}},
    {"TimestampFromText", "CAST(? AS TIMESTAMP)", "31.12.2020 10:20:30",
     Timestamp{Date::fromYmd(2020, 12, 31), Time::fromHms(10, 20, 30)}},
    {"TimestampFromDate", "CAST(? AS TIMESTAMP)", Date::fromYmd(2020, 12, 31),
     Timestamp{Date::fromYmd(2020, 12, 31), Time{}}},
    {"TimestampFromDateTime", "CAST(? AS TIMESTAMP)", 44196.5,
     Timestamp{Date::fromYmd(2020, 12, 31), Time::fromHms(12, 0, 0)}},

    {"Boolean", "CAST(? AS BOOLEAN)", true, true},

    // NULL binds as NULL and reads as Null in every type.
    {"NullSmallint", "CAST(? AS SMALLINT)", {}, {}},
    {"NullBigint", "CAST(? AS BIGINT)", {}, {}},
    {"NullNumeric", "CAST(? AS NUMERIC(15,2))", {}, {}},
    {"NullDouble", "CAST(? AS DOUBLE PRECISION)", {}, {}},
    {"NullVarchar", "CAST(? AS VARCHAR(10))", {}, {}},
    {"NullChar", "CAST(? AS CHAR(3))", {}, {}},
    {"NullBlob", "CAST(? AS BLOB SUB_TYPE TEXT)", {}, {}},
    {"NullDate", "CAST(? AS DATE)", {}, {}},
    {"NullTime", "CAST(? AS TIME)", {}, {}},
    {"NullTimestamp", "CAST(? AS TIMESTAMP)", {}, {}},
};

class Values : public testing::TestWithParam<ValueCase> {
 protected:
  // Built once for the whole suite. Each case runs a single select in a read transaction, so no
  // case can affect the next.
  static void SetUpTestSuite() { database_.emplace(); }
  static void TearDownTestSuite() { database_.reset(); }
  // Optional, so that the database is made when the suite starts and removed when it ends, not
  // during static initialization and destruction.
  static std::optional<testsupport::TestDatabase> database_;
};
std::optional<testsupport::TestDatabase> Values::database_;

TEST_P(Values, RoundTrip) {
  const ValueCase& c = GetParam();
  db::Transaction tx{database_->attachment(), db::Tpb::read()};
  // RDB$DATABASE is the system table with exactly one row, so the select list is evaluated once
  // and one fetch is enough.
  db::Statement select{tx, std::string("SELECT ") + c.expression + " FROM RDB$DATABASE"};
  // The member defaults to a literal and is never null in the table, so it can be dereferenced to
  // see whether a text was given.
  if (*c.refusal) {
    try {
      // A value may be refused while it is bound or only when the server evaluates the cast, so
      // both execute and fetch stand inside the try.
      select.execute(tx, {c.input});
      select.fetch();
      FAIL() << "accepted " << c.input.text();
    } catch (const db::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
      // The error must also carry the text of the statement that failed.
      EXPECT_EQ(e.sql(), select.sql());
    }
    return;
  }
  select.execute(tx, {c.input});
  ASSERT_TRUE(select.fetch());
  const Variant got = select.value(0);
  // Equal text is not enough: a Decimal of 1.50 and the string "1.50" print alike but are
  // different kinds of value. The index tells which alternative the Variant holds.
  EXPECT_EQ(got.storage().index(), c.expected.storage().index()) << got.text();
  EXPECT_EQ(got.text(), c.expected.text());
  EXPECT_TRUE(got == c.expected);
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Db, Values, testing::ValuesIn(kValues),
                         [](const auto& info) { return std::string(info.param.name); });

// The same prepared statement runs with values of every shape in turn: a NULL, a text that
// overflows the marker, then an ordinary text must each leave the next execute unaffected.
TEST(Values, ReusedMarkersKeepNoTraceOfEarlierValues) {
  testsupport::TestDatabase database;
  database.attachment().executeImmediate(
      "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(5), NOTE BLOB SUB_TYPE TEXT)");
  db::Transaction tx{database.attachment(), db::Tpb::write()};
  db::Statement insert{tx, "INSERT INTO T (ID, NAME, NOTE) VALUES (?, ?, ?)"};
  // Both nullable markers start as NULL, so a null flag left behind would spoil the rows that
  // follow.
  insert.execute(tx, {1, Variant{}, Variant{}});
  // Seven characters do not fit VARCHAR(5). The transaction stays active after the refusal and the
  // same statement goes on being used.
  EXPECT_THROW(insert.execute(tx, {2, "toolong", "x"}), db::Error);
  insert.execute(tx, {3, "Ёж", kLongCyrillic});
  insert.execute(tx, {4, "abc", "short"});
  // The integer is stored as text and exactly fills the five characters; NOTE goes back to NULL
  // straight after a row that had a blob.
  insert.execute(tx, {5, 12345, Variant{}});
  try {
    insert.execute(tx, {6, "中", Variant{}});  // WIN1251 cannot hold it: the server refuses
    ADD_FAILURE() << "a character outside WIN1251 was stored";
  } catch (const db::Error& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot transliterate"), std::string::npos) << e.what();
  }

  db::Statement select{tx, "SELECT ID, NAME, NOTE FROM T ORDER BY ID"};
  // Nothing is committed in this test; the select sees the rows because it runs in the transaction
  // that inserted them.
  select.execute(tx);
  // Rows 2 and 6 are absent because their inserts were refused. ORDER BY ID makes the comparison
  // by position valid.
  const std::vector<std::vector<Variant>> expected = {
      {1, {}, {}}, {3, "Ёж", kLongCyrillic}, {4, "abc", "short"}, {5, "12345", {}}};
  for (const auto& row : expected) {
    ASSERT_TRUE(select.fetch());
    EXPECT_EQ(select.row(), row) << row[0].text();
  }
  // No further row may follow, so a refused insert that had left one behind would be caught here
  // or in the loop.
  EXPECT_FALSE(select.fetch());
}

}  // namespace
