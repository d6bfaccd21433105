// The write scope over a long-lived transaction: what it starts it ends, what a caller started
// it leaves alone, for each mode, each state of the caller's transaction and each way out.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/db/error.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/test_database.h"

namespace {

enum class Exit { Commit, Throw };

struct ScopeCase {
  const char* name;
  db::WriteScope::Mode mode;
  bool callerActive;  // the caller has written row 1 and not committed
  Exit exit;
  bool refused;       // the scope is not made: a usage error, nothing touched
  bool scopeRowKept;  // row 2, written in the scope, is in the database in the end
  bool activeAfter;   // the long-lived transaction is still active after the scope
};

void PrintTo(const ScopeCase& c, std::ostream* os) {
  *os << c.name;
}

using Mode = db::WriteScope::Mode;
const ScopeCase kCases[] = {
    {"OwnCommits", Mode::Own, false, Exit::Commit, false, true, false},
    {"OwnRollsBackWithoutCommit", Mode::Own, false, Exit::Throw, false, false, false},
    {"OwnRefusesACallersTransaction", Mode::Own, true, Exit::Commit, true, false, true},
    {"JoinWithoutCallerOwnsAndCommits", Mode::Join, false, Exit::Commit, false, true, false},
    {"JoinWithoutCallerRollsBack", Mode::Join, false, Exit::Throw, false, false, false},
    // The caller's transaction stays the caller's: neither committed nor rolled back.
    {"JoinLeavesTheCommitToTheCaller", Mode::Join, true, Exit::Commit, false, true, true},
    {"JoinLeavesAFailureToTheCaller", Mode::Join, true, Exit::Throw, false, true, true},
};

class WriteScopeTest : public testing::TestWithParam<ScopeCase> {
 protected:
  void SetUp() override {
    database_.attachment().executeImmediate("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)");
  }
  std::vector<std::int64_t> committed() {
    db::Transaction read{database_.attachment(), db::Tpb::read()};
    db::Statement select{read, "SELECT ID FROM T ORDER BY ID"};
    select.execute(read);
    std::vector<std::int64_t> ids;
    while (select.fetch()) ids.push_back(select.value(0).asInt());
    return ids;
  }
  static void insert(db::Transaction& tx, int id) {
    db::Statement st{tx, "INSERT INTO T (ID) VALUES (?)"};
    st.exec(tx, {id});
  }
  testsupport::TestDatabase database_;
};

TEST_P(WriteScopeTest, EndsOnlyWhatItStarted) {
  const ScopeCase& c = GetParam();
  db::Transaction tx{database_.attachment(), db::Tpb::write(), db::Transaction::Start::Later};
  if (c.callerActive) {
    tx.start();
    insert(tx, 1);
  }
  bool refused = false;
  try {
    db::WriteScope scope{tx, c.mode};
    insert(scope.transaction(), 2);
    if (c.exit == Exit::Throw) throw std::runtime_error("step failed");
    scope.commit();
  } catch (const db::Error& e) {
    refused = true;
    EXPECT_NE(std::string{e.what()}.find("already active"), std::string::npos) << e.what();
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(refused, c.refused);
  EXPECT_EQ(tx.active(), c.activeAfter);
  // The caller's row survives whatever the scope did, and is committed when the caller commits.
  if (c.callerActive) {
    ASSERT_TRUE(tx.active());
    tx.commit();
  }
  std::vector<std::int64_t> expected;
  if (c.callerActive) expected.push_back(1);
  if (c.scopeRowKept) expected.push_back(2);
  EXPECT_EQ(committed(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, WriteScopeTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteScopeTest, ASecondCommitIsAUsageError) {
  db::Transaction tx{database_.attachment(), db::Tpb::write(), db::Transaction::Start::Later};
  db::WriteScope scope{tx};
  scope.commit();
  EXPECT_THROW(scope.commit(), db::Error);
}

}  // namespace
