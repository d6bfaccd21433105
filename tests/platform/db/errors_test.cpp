// Failures carry the server's own English text (line by line, as fb_interpret gives it), the
// SQLCODE, the engine code and the statement; the error pipeline matches on these texts.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/error.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/test_database.h"

namespace {

// GoogleTest builds a new fixture object for each test, so tables and exceptions created in one
// test are not there in the next.
class Errors : public testing::Test {
 protected:
  testsupport::TestDatabase database_;
};

TEST_F(Errors, ARejectedStatementKeepsTheServersWordsAndTheSql) {
  db::Transaction tx{database_.attachment(), db::Tpb::read()};
  const std::string sql = "SELECT NAME FROM NO_SUCH_TABLE";
  try {
    // The statement is prepared in its constructor, so an unknown table is reported here, before
    // anything is executed.
    db::Statement select{tx, sql};
    FAIL() << "prepared";
  } catch (const db::Error& e) {
    // The full text is compared, including the line breaks between the server's messages. Column
    // 18 is where the table name starts: "SELECT NAME FROM " takes up the first 17.
    EXPECT_EQ(std::string(e.what()),
              "Dynamic SQL Error\nSQL error code = -204\nTable unknown\nNO_SUCH_TABLE\n"
              "At line 1, column 18");
    EXPECT_EQ(e.sql(), sql);
    EXPECT_EQ(e.sqlcode(), -204);
    EXPECT_EQ(e.gdscode(), 335544569);  // isc_dsql_error
  }
}

TEST_F(Errors, AConstraintViolationAtExecution) {
  database_.attachment().executeImmediate("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)");
  db::Transaction tx{database_.attachment(), db::Tpb::write()};
  db::Statement insert{tx, "INSERT INTO T (ID) VALUES (?)"};
  insert.exec(tx, {1});
  try {
    insert.exec(tx, {1});
    FAIL() << "a duplicate key was stored";
  } catch (const db::Error& e) {
    const std::string text = e.what();
    // rfind with position 0 can match only at the very start, so this tests a prefix: the
    // violation has to be the first thing in the text.
    EXPECT_EQ(text.rfind("violation of PRIMARY or UNIQUE KEY constraint", 0), 0u) << text;
    EXPECT_NE(text.find("on table \"T\""), std::string::npos) << text;
    EXPECT_EQ(e.sqlcode(), -803);
    EXPECT_EQ(e.sql(), insert.sql());
  }
  // The statement and the transaction stay usable after a rejected execute.
  insert.exec(tx, {2});
  db::Statement count{tx, "SELECT COUNT(*) FROM T"};
  // Keys 1 and 2 are there and the rejected duplicate is not; the transaction sees its own rows
  // before any commit.
  EXPECT_EQ(count.one(tx)[0].asInt(), 2);
}

TEST_F(Errors, ARuntimeErrorWhileFetching) {
  db::Transaction tx{database_.attachment(), db::Tpb::read()};
  // R is 1 in the first row, giving 1 / (2 - 1) = 1, and 2 in the second, giving 1 / 0. The ORDER
  // BY makes the good row come first, so the failure falls in the second fetch.
  db::Statement select{tx,
                       "SELECT 1 / (2 - R) FROM (SELECT 1 AS R FROM RDB$DATABASE UNION ALL "
                       "SELECT 2 FROM RDB$DATABASE) ORDER BY R"};
  select.execute(tx);
  ASSERT_TRUE(select.fetch());
  try {
    select.fetch();
    FAIL() << "divided by zero";
  } catch (const db::Error& e) {
    EXPECT_NE(std::string(e.what()).find("Integer divide by zero"), std::string::npos) << e.what();
  }
  // The failed fetch also drops the row read before it, so the earlier value 1 cannot be taken for
  // a current one.
  EXPECT_FALSE(select.hasRow());
  EXPECT_THROW(select.value(0), db::Error);
  select.execute(tx);  // runs again from the start
  ASSERT_TRUE(select.fetch());
  EXPECT_EQ(select.value(0).asInt(), 1);
}

TEST_F(Errors, AUserExceptionOfAProcedureKeepsItsText) {
  // The exception is created before the transaction starts, and the block below refers to it by
  // name.
  database_.attachment().executeImmediate("CREATE EXCEPTION E_NO 'Пациент не найден'");
  db::Transaction tx{database_.attachment(), db::Tpb::write()};
  db::Statement block{tx, "EXECUTE BLOCK AS BEGIN EXCEPTION E_NO; END"};
  try {
    block.exec(tx);
    FAIL() << "no exception";
  } catch (const db::Error& e) {
    // The Cyrillic text must come back readable in the encoding of this source file, not only the
    // exception's name.
    EXPECT_NE(std::string(e.what()).find("Пациент не найден"), std::string::npos) << e.what();
    EXPECT_EQ(e.sqlcode(), -836);
  }
}

}  // namespace
