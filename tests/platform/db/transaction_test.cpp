// The two transaction kinds of the module: what each sees, what each may do, and how a
// transaction ends (commit, rollback, scope).
#include <gtest/gtest.h>

#include <string>

#include "platform/db/error.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/db_error.h"
#include "support/test_database.h"

namespace {

using testsupport::dbErrorText;

// Runs db::Transaction and its two parameter blocks against a real database, with a fresh table T
// for every test. The helpers take the transaction as an argument, so a test can write through one
// and look through another on the same attachment, which is how visibility, locking and rollback
// are observed. Failures are turned into text by dbErrorText and matched on a fragment. A
// transaction object outlives the transaction it holds: once ended it can be started again, and
// several tests rely on that.
class Transactions : public testing::Test {
 protected:
  void SetUp() override {
    database_.attachment().executeImmediate(
        "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
  }
  // COUNT(*) without grouping yields one row even for an empty table, so taking the first field is
  // valid and gives 0 there.
  std::int64_t count(db::Transaction& tx) {
    db::Statement select{tx, "SELECT COUNT(*) FROM T"};
    return select.one(tx)[0].asInt();
  }
  // ID is the primary key, so each id can be inserted only once per test unless the earlier row
  // was rolled back.
  void insert(db::Transaction& tx, int id) {
    db::Statement insert{tx, "INSERT INTO T (ID, NAME) VALUES (?, ?)"};
    insert.exec(tx, {id, "row"});
  }
  db::Attachment& attachment() { return database_.attachment(); }
  testsupport::TestDatabase database_;
};

// The parameter blocks byte for byte, and what the server made of them.
TEST_F(Transactions, ParametersAreExactlyTheModulesOnes) {
  struct Case {
    const char* name;
    db::Tpb tpb;
    std::string bytes;  // version3, read_committed, rec_version, nowait[, read]
    std::int64_t readOnly;
  };
  const Case cases[] = {
      {"read", db::Tpb::read(), std::string("\x03\x0F\x11\x07\x08", 5), 1},
      {"write", db::Tpb::write(), std::string("\x03\x0F\x11\x07", 4), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.tpb.bytes, c.bytes);
    db::Transaction tx{attachment(), c.tpb};
    // The query runs inside the transaction under test, so CURRENT_TRANSACTION picks out its own
    // row among those the server is monitoring.
    db::Statement mode{tx,
                       "SELECT MON$ISOLATION_MODE, MON$LOCK_TIMEOUT, MON$READ_ONLY "
                       "FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION"};
    const auto row = mode.one(tx);
    EXPECT_EQ(row[0].asInt(), 2);  // read committed, record version
    EXPECT_EQ(row[1].asInt(), 0);  // nowait
    EXPECT_EQ(row[2].asInt(), c.readOnly);
  }
}

TEST_F(Transactions, WriteSeesItsOwnRowsAndReadSeesOnlyCommittedOnes) {
  db::Transaction write{attachment(), db::Tpb::write()};
  db::Transaction read{attachment(), db::Tpb::read()};
  insert(write, 1);
  EXPECT_EQ(count(write), 1);
  EXPECT_EQ(count(read), 0);  // rec_version: the uncommitted version is skipped, not waited for
  write.commit();
  EXPECT_EQ(count(read), 1);  // read_committed: the same read transaction sees the commit
}

TEST_F(Transactions, RolledBackRowsAreGone) {
  db::Transaction write{attachment(), db::Tpb::write()};
  insert(write, 1);
  write.rollback();
  // The rollback ended the transaction, and count needs an active one, so the same object is
  // started again.
  write.start();
  EXPECT_EQ(count(write), 0);
}

TEST_F(Transactions, TheReadTransactionRefusesToWrite) {
  db::Transaction read{attachment(), db::Tpb::read()};
  // The helper prepares and then executes; the refusal may come from either step, since only the
  // error text is checked.
  EXPECT_NE(dbErrorText([&] { insert(read, 1); }).find("read-only transaction"), std::string::npos);
}

TEST_F(Transactions, NowaitReportsALockConflictAtOnce) {
  {
    // The row must be committed before the two rivals touch it, otherwise the second could not see
    // it and there would be no conflict.
    db::Transaction setup{attachment(), db::Tpb::write()};
    insert(setup, 1);
    setup.commit();
  }
  db::Transaction first{attachment(), db::Tpb::write()};
  db::Transaction second{attachment(), db::Tpb::write()};
  // One statement, prepared under the first transaction, is executed under both. The first is left
  // uncommitted so that its change to the row is still pending when the second tries.
  db::Statement update{first, "UPDATE T SET NAME = ? WHERE ID = 1"};
  update.exec(first, {"first"});
  // A waiting transaction would block this test for ever.
  const std::string text = dbErrorText([&] { update.exec(second, {"second"}); });
  EXPECT_NE(text.find("update conflicts with concurrent update"), std::string::npos) << text;
}

TEST_F(Transactions, LeavingTheScopeRollsBack) {
  {
    // Nothing ends this transaction explicitly; if the destructor committed, the count below would
    // be 1.
    db::Transaction write{attachment(), db::Tpb::write()};
    insert(write, 1);
  }
  db::Transaction read{attachment(), db::Tpb::read()};
  EXPECT_EQ(count(read), 0);
}

TEST_F(Transactions, CommitRetainingKeepsTheTransactionActive) {
  db::Transaction write{attachment(), db::Tpb::write()};
  insert(write, 1);
  write.commitRetaining();
  EXPECT_TRUE(write.active());
  // The rollback can undo only work done since commitRetaining, and there is none, so row 1 stays.
  write.rollback();
  db::Transaction read{attachment(), db::Tpb::read()};
  EXPECT_EQ(count(read), 1);
}

TEST_F(Transactions, EndingTwice) {
  db::Transaction write{attachment(), db::Tpb::write()};
  write.commit();
  EXPECT_FALSE(write.active());
  EXPECT_NE(dbErrorText([&] { write.commit(); }).find("not active"), std::string::npos);
  EXPECT_NE(dbErrorText([&] { write.commitRetaining(); }).find("not active"), std::string::npos);
  EXPECT_NO_THROW(write.rollback());  // a second rollback is quiet
  EXPECT_NO_THROW(write.rollback());
  write.start();
  EXPECT_NE(dbErrorText([&] { write.start(); }).find("already active"), std::string::npos);
  write.ensureStarted();  // no-op while active
  EXPECT_TRUE(write.active());
}

TEST_F(Transactions, AFailedCommitLeavesTheWorkUndone) {
  // A commit trigger that refuses stands in for every failure at commit time.
  attachment().executeImmediate("CREATE EXCEPTION E_REFUSED 'commit refused'");
  attachment().executeImmediate(
      "CREATE TRIGGER REFUSE_COMMIT ON TRANSACTION COMMIT AS BEGIN "
      "IF (EXISTS (SELECT 1 FROM T WHERE NAME = 'fail')) THEN EXCEPTION E_REFUSED; END");
  // The trigger fires at the commit of other transactions too, so its condition lets them pass
  // unless a row is named 'fail'. The insert writes 'row', and the update then arms the refusal
  // for this commit alone.
  db::Transaction write{attachment(), db::Tpb::write()};
  insert(write, 1);
  db::Statement update{write, "UPDATE T SET NAME = 'fail'"};
  update.exec(write);
  EXPECT_NE(dbErrorText([&] { write.commit(); }).find("commit refused"), std::string::npos);
  // A refused commit still ends the transaction: the object is inactive and needs no rollback by
  // the caller.
  EXPECT_FALSE(write.active());
  db::Transaction read{attachment(), db::Tpb::read()};
  EXPECT_EQ(count(read), 0);
}

TEST_F(Transactions, WorkNeedsAnActiveTransaction) {
  db::Transaction later{attachment(), db::Tpb::write(), db::Transaction::Start::Later};
  EXPECT_FALSE(later.active());
  EXPECT_NE(dbErrorText([&] {
              db::Statement s{later, "SELECT 1 FROM RDB$DATABASE"};
            }).find("not active"),
            std::string::npos);
  db::Transaction active{attachment(), db::Tpb::write()};
  // Preparing under an active transaction gets past the check at prepare time, so this shows that
  // execute checks the transaction it is given as well.
  db::Statement select{active, "SELECT 1 FROM RDB$DATABASE"};
  EXPECT_NE(dbErrorText([&] { select.execute(later); }).find("not active"), std::string::npos);
}

}  // namespace
