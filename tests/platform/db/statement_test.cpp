// Statements: the shapes of their results, fields by name and index, empty results as Null
// fields, procedures and RETURNING, and the misuse a caller can make of them.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/error.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/db_error.h"
#include "support/test_database.h"

namespace {

using testsupport::dbErrorText;

using var::Variant;

class Statements : public testing::Test {
 protected:
  // Tables, generator and procedure are created before the transaction starts, so the insert can
  // be prepared against them. The tests rely on these two rows: ID 1 with all fields filled and ID
  // 2 with a Null sum.
  void SetUp() override {
    attachment().executeImmediate(
        "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), SUM_ NUMERIC(15,2))");
    attachment().executeImmediate("CREATE GENERATOR GEN_T_ID");
    attachment().executeImmediate(
        "CREATE PROCEDURE HALF (X INTEGER) RETURNS (H INTEGER, R INTEGER) AS "
        "BEGIN H = X / 2; R = MOD(X, 2); END");
    db::Transaction tx{attachment(), db::Tpb::write()};
    db::Statement insert{tx, "INSERT INTO T (ID, NAME, SUM_) VALUES (?, ?, ?)"};
    // 150 with scale 2 is 1.50, which matches the two decimals of SUM_.
    insert.exec(tx, {1, "one", var::Decimal{150, 2}});
    insert.exec(tx, {2, "two", Variant{}});
    // The tests read through transactions of their own and would find an empty table without this
    // commit.
    tx.commit();
  }
  db::Attachment& attachment() { return database_.attachment(); }
  testsupport::TestDatabase database_;
};

TEST_F(Statements, DescribesItsColumnsAndParameters) {
  db::Transaction tx{attachment(), db::Tpb::read()};
  // The statement is prepared but not executed in this test: its type, columns and parameter count
  // are known from preparing it.
  db::Statement select{tx, "SELECT ID, NAME AS LABEL, COUNT(*) FROM T WHERE ID > ? GROUP BY 1, 2"};
  EXPECT_EQ(select.type(), db::StatementType::Select);
  EXPECT_EQ(select.paramCount(), 1);
  ASSERT_EQ(select.columnCount(), 3);
  EXPECT_EQ(select.columnName(0), "ID");
  EXPECT_EQ(select.columnName(1), "LABEL");
  // A column without an alias gets its name from the server, here that of the function.
  EXPECT_EQ(select.columnName(2), "COUNT");
  EXPECT_EQ(select.columnIndex("LABEL"), 1);
  EXPECT_EQ(select.columnIndex("label"), -1);  // exact names
  // The alias replaces the name of the underlying column, which can no longer be used for lookup.
  EXPECT_EQ(select.columnIndex("NAME"), -1);
}

TEST_F(Statements, RowsByIndexAndName) {
  db::Transaction tx{attachment(), db::Tpb::read()};
  db::Statement select{tx, "SELECT ID, NAME, SUM_ FROM T WHERE ID >= ? ORDER BY ID"};
  // Execute opens the cursor in front of the first row, so a fetch is needed before any value can
  // be read.
  select.execute(tx, {1});
  EXPECT_FALSE(select.hasRow());
  EXPECT_THROW(select.value(0), db::Error);  // before the first fetch: no row to read
  ASSERT_TRUE(select.fetch());
  EXPECT_EQ(select.value("NAME").text(), "one");
  // The text keeps the scale of the column: 1.50, not 1.5.
  EXPECT_EQ(select.value(2).text(), "1.50");
  ASSERT_TRUE(select.fetch());
  EXPECT_EQ(select.value(0).asInt(), 2);
  EXPECT_TRUE(select.value("SUM_").isNull());
  // The end of the rows is reported as false, not as an error; only IDs 1 and 2 match the
  // condition.
  EXPECT_FALSE(select.fetch());
  EXPECT_THROW(select.value(0), db::Error);  // after the end: no row either
}

TEST_F(Statements, AnEmptyResultHasNoFieldsToRead) {
  db::Transaction tx{attachment(), db::Tpb::read()};
  db::Statement select{tx, "SELECT ID, NAME FROM T WHERE ID = ?"};
  select.execute(tx, {99});
  EXPECT_FALSE(select.fetch());
  EXPECT_THROW(select.row(), db::Error);
  // optional() executes the statement itself with the given parameters, so no call to execute() is
  // needed, and no row is a normal answer here.
  EXPECT_FALSE(select.optional(tx, {99}).has_value());
  EXPECT_EQ(select.optional(tx, {2})->at(1).text(), "two");
}

TEST_F(Statements, ReExecutingClosesTheOpenCursor) {
  db::Transaction tx{attachment(), db::Tpb::read()};
  db::Statement select{tx, "SELECT ID FROM T ORDER BY ID"};
  for (int round = 0; round < 3; ++round) {
    select.execute(tx);
    ASSERT_TRUE(select.fetch());
    // Each round reads one row and leaves the cursor open. Getting ID 1 again shows that execute()
    // started over instead of going on with the old cursor.
    EXPECT_EQ(select.value(0).asInt(), 1) << round;
  }
  select.close();
  select.close();  // quiet
}

TEST_F(Statements, ACursorOutlivingItsTransaction) {
  db::Transaction first{attachment(), db::Tpb::read()};
  db::Statement select{first, "SELECT ID FROM T ORDER BY ID"};
  select.execute(first);
  ASSERT_TRUE(select.fetch());
  // The cursor lives inside this transaction, so committing ends it although the statement object
  // remains.
  first.commit();
  EXPECT_THROW(select.fetch(), db::Error);
  // The prepared statement belongs to the attachment, so it can be run in another transaction
  // without being prepared again.
  db::Transaction second{attachment(), db::Tpb::read()};
  select.execute(second);  // the stale cursor is dropped quietly
  ASSERT_TRUE(select.fetch());
  EXPECT_EQ(select.value(0).asInt(), 1);
}

TEST_F(Statements, ProceduresAndReturningGiveOneRow) {
  db::Transaction tx{attachment(), db::Tpb::write()};
  db::Statement half{tx, "EXECUTE PROCEDURE HALF ?"};
  EXPECT_EQ(half.type(), db::StatementType::Procedure);
  half.execute(tx, {7});
  ASSERT_TRUE(half.fetch());
  // For 7 the procedure gives 7 / 2 = 3 in integer division and a remainder of 1; for 10 below it
  // gives 5 and 0.
  EXPECT_EQ(half.row(), (std::vector<Variant>{3, 1}));
  EXPECT_EQ(half.one(tx, {10}), (std::vector<Variant>{5, 0}));

  db::Statement insert{tx,
                       "INSERT INTO T (ID, NAME) VALUES (GEN_ID(GEN_T_ID, 1) + 100, ?) "
                       "RETURNING ID"};
  // The new generator starts at 0, so the first GEN_ID gives 1 and the ID is 101; the next call
  // gives 102. The offset of 100 keeps clear of the rows from SetUp.
  EXPECT_EQ(insert.one(tx, {"three"})[0].asInt(), 101);
  EXPECT_EQ(insert.one(tx, {"four"})[0].asInt(), 102);
}

TEST_F(Statements, AffectedRows) {
  db::Transaction tx{attachment(), db::Tpb::write()};
  db::Statement update{tx, "UPDATE T SET NAME = NAME || '!' WHERE ID <= ?"};
  update.exec(tx, {2});
  EXPECT_EQ(update.affectedRows(), 2);
  // No ID is 0 or less, and the count must drop from 2 to 0 instead of keeping the previous
  // result.
  update.exec(tx, {0});
  EXPECT_EQ(update.affectedRows(), 0);
  db::Statement remove{tx, "DELETE FROM T WHERE ID = ?"};
  remove.exec(tx, {1});
  EXPECT_EQ(remove.affectedRows(), 1);
}

TEST_F(Statements, MovedStatementsKeepTheirCursor) {
  db::Transaction tx{attachment(), db::Tpb::read()};
  db::Statement select{tx, "SELECT ID FROM T ORDER BY ID"};
  select.execute(tx);
  ASSERT_TRUE(select.fetch());
  // The move takes place between two fetches, so the next fetch must go on to ID 2 and not restart
  // at ID 1.
  db::Statement moved = std::move(select);
  ASSERT_TRUE(moved.fetch());
  EXPECT_EQ(moved.value(0).asInt(), 2);
}

// Misuse: each of these is an error that says what went wrong, never a crash or a silent result.
TEST_F(Statements, Misuse) {
  db::Transaction tx{attachment(), db::Tpb::write()};
  db::Statement select{tx, "SELECT ID, NAME FROM T WHERE ID = ?"};
  db::Statement insert{tx, "INSERT INTO T (ID) VALUES (?)"};

  EXPECT_NE(dbErrorText([&] { select.fetch(); }).find("Fetch before the statement was executed"),
            std::string::npos);
  // The number of values is compared with the number of placeholders, and both too few and too
  // many are refused.
  EXPECT_NE(dbErrorText([&] { select.execute(tx); }).find("expects 1 parameter(s), 0 given"),
            std::string::npos);
  EXPECT_NE(dbErrorText([&] {
              select.execute(tx, {1, 2});
            }).find("expects 1 parameter(s), 2 given"),
            std::string::npos);

  select.execute(tx, {1});
  EXPECT_TRUE(select.fetch());
  // The first fetch past the last row answers false; asking once more is treated as misuse and
  // throws.
  EXPECT_FALSE(select.fetch());
  EXPECT_NE(dbErrorText([&] { select.fetch(); }).find("Fetch past the end"), std::string::npos);

  // There is no current row at this point, yet the error names the field, so a wrong index or name
  // is reported ahead of the missing row.
  EXPECT_NE(dbErrorText([&] { select.value(2); }).find("No field 2"), std::string::npos);
  EXPECT_NE(dbErrorText([&] { select.value("MISSING"); }).find("Field 'MISSING' not found"),
            std::string::npos);
  EXPECT_NE(dbErrorText([&] { select.columnName(-1); }).find("No field -1"), std::string::npos);

  // NAME is left out and becomes Null; the last checks of this test read this row.
  insert.exec(tx, {10});
  EXPECT_NE(dbErrorText([&] { insert.fetch(); }).find("returns no rows"), std::string::npos);
  EXPECT_NE(dbErrorText([&] { insert.one(tx, {11}); }).find("returns no rows"), std::string::npos);

  db::Statement all{tx, "SELECT ID FROM T"};
  // one() insists on exactly one row, and T holds at least IDs 1, 2 and 10 by now.
  EXPECT_NE(dbErrorText([&] { all.one(tx); }).find("more than one row"), std::string::npos);
  EXPECT_NE(dbErrorText([&] { all.exec(tx); }).find("returned rows where none were expected"),
            std::string::npos);
  EXPECT_NE(dbErrorText([&] { select.one(tx, {99}); }).find("no row where one was expected"),
            std::string::npos);

  // A Null where the caller needs a value is refused where the value is read.
  select.execute(tx, {10});
  ASSERT_TRUE(select.fetch());
  EXPECT_TRUE(select.value("NAME").isNull());
  EXPECT_THROW(select.value("NAME").asInt(), var::VariantError);
  // intOr gives its fallback for the same Null that asInt refuses just above.
  EXPECT_EQ(select.value("NAME").intOr(-1), -1);
}

}  // namespace

namespace {

// The typed reads decide NULL where the value is read: a required value that is Null fails
// naming its column, the fallback form gives the fallback.
TEST_F(Statements, TypedReadsDecideNullWhereTheyRead) {
  db::Transaction tx{attachment(), db::Tpb::read()};
  db::Statement select{tx, "SELECT ID, NAME, SUM_ FROM T WHERE ID = ?"};
  // ID 2 is the row whose sum is Null, so one row serves both the plain reads and the fallbacks.
  select.execute(tx, {2});
  ASSERT_TRUE(select.fetch());
  EXPECT_EQ(select.getInt(0), 2);
  EXPECT_EQ(select.getText(1), "two");
  ASSERT_TRUE(select.value(2).isNull());
  // The first argument is the column and the second the scale wanted. The message has to name the
  // column, not just its number.
  const std::string text = testsupport::dbErrorText([&] { select.getDecimal(2, 2); });
  EXPECT_NE(text.find("SUM_"), std::string::npos) << text;
  EXPECT_NE(text.find("Null"), std::string::npos) << text;
  // The fallback is brought to the requested scale too: Decimal{5, 0} read at scale 2 gives 5.00.
  EXPECT_EQ(select.getDecimalOr(2, 2, var::Decimal{5, 0}).text(), "5.00");
  // The column is numeric with two decimals, but as it is Null the integer and text reads give
  // their fallbacks.
  EXPECT_EQ(select.getIntOr(2, -1), -1);
  EXPECT_EQ(select.getTextOr(2, "none"), "none");
  EXPECT_FALSE(select.fetch());
  // A fallback stands in for a Null field, not for a missing row, so reading after the end still
  // throws.
  EXPECT_THROW(select.getIntOr(0, 0), db::Error);  // no current row: a usage error
}

}  // namespace
