// The database object, its query sets and the statement routines on a real database.
#include <gtest/gtest.h>

#include <ctime>
// ctime must come first: ibase.h uses struct tm without including it.
#include <ibase.h>

#include <memory>
#include <string>
#include <vector>

#include "common/errors/application.h"
#include "data/dtmdobj.h"
#include "platform/db/error.h"
#include "platform/db/statement.h"
#include "platform/ui/scripted_front_end.h"
#include "support/test_database.h"

namespace {

using var::Variant;

// Collects what reaches the host's exception handler.
struct HandlerLog {
  std::vector<std::string> messages;
  static void handle(void* context, void*, const ReeError* error) {
    static_cast<HandlerLog*>(context)->messages.push_back(error->message);
  }
};

class DatabaseObject : public testing::Test {
 protected:
  void SetUp() override {
    database_.attachment().executeImmediate(
        "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
    db::Transaction tx{database_.attachment(), db::Tpb::write()};
    db::Statement insert{tx, "INSERT INTO T (ID, NAME) VALUES (?, ?)"};
    insert.exec(tx, {1, "one"});
    insert.exec(tx, {2, "two"});
    tx.commit();
    app::Application::instance().setExceptionHandler(&HandlerLog::handle, &handled_);
  }
  void TearDown() override { app::Application::instance().reset(); }

  // Rows of T as seen from a fresh transaction of our own.
  std::int64_t committedRows() {
    db::Attachment other = database_.attach();
    db::Transaction tx{other, db::Tpb::read()};
    db::Statement count{tx, "SELECT COUNT(*) FROM T"};
    return count.one(tx)[0].asInt();
  }

  testsupport::TestDatabase database_;
  HandlerLog handled_;
};

TEST_F(DatabaseObject, ExecSqlRunsInTheCallersWriteTransaction) {
  TDtMdObj dtMdObj{database_.attachment()};
  EXPECT_FALSE(dtMdObj.ExecSQL("INSERT INTO T (ID, NAME) VALUES (3, 'three')"));
  EXPECT_NE(dtMdObj.LastError.find("transaction is not active"), std::string::npos)
      << dtMdObj.LastError;  // it never starts the write transaction by itself

  dtMdObj.WriteTransaction().start();
  EXPECT_TRUE(dtMdObj.ExecSQL("INSERT INTO T (ID, NAME) VALUES (3, 'three')"));
  EXPECT_EQ(dtMdObj.LastError, "");
  EXPECT_EQ(committedRows(), 2);  // not committed by ExecSQL either
  dtMdObj.WriteTransaction().commit();
  EXPECT_EQ(committedRows(), 3);
}

TEST_F(DatabaseObject, ExecSqlFailureKeepsTheMessageAndTheStatement) {
  TDtMdObj dtMdObj{database_.attachment()};
  dtMdObj.WriteTransaction().start();
  const std::string sql = "INSERT INTO T (ID, NAME) VALUES (1, 'again')";
  EXPECT_FALSE(dtMdObj.ExecSQL(sql));
  EXPECT_EQ(dtMdObj.LastError.rfind("Error: violation of PRIMARY or UNIQUE KEY constraint", 0), 0u)
      << dtMdObj.LastError;
  EXPECT_NE(dtMdObj.LastError.find(", SQL: " + sql), std::string::npos);
  EXPECT_TRUE(dtMdObj.ExecSQL("UPDATE T SET NAME = 'uno' WHERE ID = 1"));
  EXPECT_EQ(dtMdObj.LastError, "");  // cleared by the next success
}

TEST_F(DatabaseObject, WriteQueriesSeeUncommittedRowsReadQueriesDoNot) {
  TDtMdObj dtMdObj{database_.attachment()};
  TDtMdQry qry{dtMdObj};
  dtMdObj.WriteTransaction().start();
  ASSERT_TRUE(dtMdObj.ExecSQL("INSERT INTO T (ID, NAME) VALUES (3, 'three')"));

  const std::string count = "SELECT COUNT(*) FROM T";
  std::string error;
  for (TDtQuery* write : {&qry.QryWr1(), &qry.QryWr2()}) {
    ASSERT_NE(OpenSQL(*write, count, error), nullptr) << error;
    EXPECT_EQ(write->value(0).asInt(), 3);
  }
  for (TDtQuery* read : {&qry.QryRd1(), &qry.QryRd2(), &qry.QryRd3()}) {
    ASSERT_NE(OpenSQL(*read, count, error), nullptr) << error;
    EXPECT_EQ(read->value(0).asInt(), 2);
  }
  EXPECT_TRUE(dtMdObj.ReadTransaction().active());  // started on demand by the read queries

  dtMdObj.WriteTransaction().commit();
  qry.QryRd1().Open();  // read_committed: the same read transaction now sees the row
  EXPECT_EQ(qry.QryRd1().value(0).asInt(), 3);
}

TEST_F(DatabaseObject, DestructionRollsBackAnOpenWriteTransaction) {
  {
    TDtMdObj dtMdObj{database_.attachment()};
    TDtMdQry qry{dtMdObj};
    dtMdObj.WriteTransaction().start();
    ASSERT_TRUE(dtMdObj.ExecSQL("INSERT INTO T (ID, NAME) VALUES (3, 'three')"));
    std::string error;
    ASSERT_NE(OpenSQL(qry.QryRd1(), "SELECT ID FROM T", error), nullptr);
  }
  EXPECT_EQ(committedRows(), 2);
  EXPECT_TRUE(handled_.messages.empty());
  // The attachment is still usable: nothing of the object stays open on it.
  db::Transaction tx{database_.attachment(), db::Tpb::write()};
  db::Statement drop{tx, "DELETE FROM T"};
  drop.exec(tx);
  tx.commit();
}

TEST_F(DatabaseObject, DestructionWithoutAnAttachmentRollsNothingBack) {
  db::Attachment host = database_.attach();
  db::Attachment adopted = db::Attachment::adopt(host.handle());
  std::uint32_t leftover = 0;
  {
    TDtMdObj dtMdObj{adopted};
    dtMdObj.WriteTransaction().start();
    ASSERT_TRUE(dtMdObj.ExecSQL("INSERT INTO T (ID, NAME) VALUES (3, 'three')"));
    leftover = dtMdObj.WriteTransaction().handle();
    adopted = db::Attachment::adopt(0);  // the database component no longer reports a connection
  }
  EXPECT_TRUE(handled_.messages.empty());
  // The transaction is still there on the host's attachment: nothing was rolled back ...
  {
    db::Transaction tx{host, db::Tpb::read()};
    db::Statement active{tx,
                         "SELECT COUNT(*) FROM MON$TRANSACTIONS "
                         "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"};
    EXPECT_EQ(active.one(tx)[0].asInt(), 2);  // this one and the module's
  }
  // ... and ends only when its owner ends it.
  ISC_STATUS_ARRAY status;
  isc_tr_handle handle = leftover;
  EXPECT_EQ(isc_rollback_transaction(status, &handle), 0);
  EXPECT_EQ(committedRows(), 2);
}

TEST_F(DatabaseObject, OpenSqlOnARejectedStatement) {
  ui::ScriptScope script;  // records the busy cursor
  TDtMdObj dtMdObj{database_.attachment()};
  TDtMdQry qry{dtMdObj};
  std::string error = "previous";
  const std::string sql = "SELECT NOPE FROM T";
  EXPECT_EQ(OpenSQL(qry.QryRd1(), sql, error), nullptr);
  EXPECT_EQ(error,
            "Error: Dynamic SQL Error\nSQL error code = -206\nColumn unknown\nNOPE\n"
            "At line 1, column 8, SQL: " +
                sql);
  EXPECT_FALSE(qry.QryRd1().active());
  EXPECT_EQ(script->busyCalls(), 2);  // shown, and back to the default cursor after the failure
  EXPECT_EQ(script->busyDepth(), 0);

  ASSERT_EQ(OpenSQL(qry.QryRd1(), "SELECT ID, NAME FROM T ORDER BY ID", error), &qry.QryRd1());
  EXPECT_EQ(error, "");
}

TEST_F(DatabaseObject, TypedGettersDecideNullWhereTheyRead) {
  TDtMdObj dtMdObj{database_.attachment()};
  TDtMdQry qry{dtMdObj};
  TDtQuery& q = qry.QryRd1();
  q.SetSQL(
      "SELECT ID, NAME, CAST(NULL AS INTEGER) AS NOTHING, CAST(1.235 AS NUMERIC(9, 3)) AS "
      "AMOUNT FROM T WHERE ID = ?");
  q.Open({1});
  ASSERT_FALSE(q.eof());
  EXPECT_EQ(q.getInt("ID"), 1);
  EXPECT_EQ(q.getText("NAME"), q.value("NAME").text());
  EXPECT_EQ(q.getIntOr("NOTHING", -7), -7);
  EXPECT_EQ(q.getDecimal("AMOUNT", 2), (var::Decimal{124, 2}));  // half away from zero
  try {
    q.getInt("NOTHING");
    ADD_FAILURE() << "a required Null was read";
  } catch (const db::Error& e) {
    EXPECT_NE(std::string{e.what()}.find("NOTHING"), std::string::npos) << e.what();
  }
  EXPECT_THROW(q.getInt("NO_SUCH_FIELD"), ds::DataSetError);
  q.next();
  ASSERT_TRUE(q.eof());
  // Past the last row there is nothing to read, whether typed or not.
  EXPECT_THROW(q.getIntOr("ID", 0), ds::DataSetError);
  EXPECT_THROW(q.value(0), ds::DataSetError);
}

TEST_F(DatabaseObject, QueriesPrepareATextOnceAndReadAsDatasets) {
  TDtMdObj dtMdObj{database_.attachment()};
  TDtMdQry qry{dtMdObj};
  TDtQuery& q = qry.QryRd1();
  q.SetSQL("SELECT ID, NAME FROM T WHERE ID >= ? ORDER BY ID");
  std::vector<std::string> names;
  for (int from : {1, 2, 3}) {
    q.SetSQL("SELECT ID, NAME FROM T WHERE ID >= ? ORDER BY ID");  // the same text again
    for (q.Open({from}); !q.eof(); q.next()) names.push_back(q.value("name").text());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "two"}));
  EXPECT_EQ(q.PrepareCount(), 1);

  q.Open({3});
  EXPECT_TRUE(q.isEmpty());
  // An empty result has no field to read: the reader must look at eof() first.
  EXPECT_THROW(q.value("ID"), ds::DataSetError);
  q.Open({1});
  q.next();
  q.first();  // runs again from the start
  EXPECT_EQ(q.value(0).asInt(), 1);
  EXPECT_TRUE(q.bof());

  q.SetSQL("SELECT NAME FROM T WHERE ID = ?");
  q.Open({2});
  EXPECT_EQ(q.value(0).text(), "two");
  EXPECT_EQ(q.PrepareCount(), 2);

  q.close();
  EXPECT_THROW(q.value(0), ds::DataSetError);
  q.Open({2});
  EXPECT_THROW(q.value("MISSING"), ds::DataSetError);
  EXPECT_THROW(q.value(1), ds::DataSetError);
}

TEST_F(DatabaseObject, SelectValue) {
  TDtMdObj dtMdObj{database_.attachment()};
  TDtMdQry qry{dtMdObj};
  Variant value;
  SelectValue(qry.QryRd1(), "SELECT ID, NAME FROM T WHERE ID = 2", 1, value);
  EXPECT_EQ(value.text(), "two");
  EXPECT_FALSE(qry.QryRd1().Prepared());  // closed and unprepared afterwards

  SelectValue(qry.QryRd1(), "SELECT NAME FROM T WHERE ID = 99", 0, value);
  EXPECT_TRUE(value.isNull());  // no row: Null

  value = "kept";
  SelectValue(qry.QryRd1(), "SELECT NOPE FROM T", 0, value);
  EXPECT_EQ(value.text(), "kept");  // a failure leaves the value as it was ...
  SelectValue(qry.QryRd1(), "SELECT NAME FROM T WHERE ID = 1", 5, value);
  EXPECT_EQ(value.text(), "kept");
  ASSERT_EQ(handled_.messages.size(), 2u);  // ... and reaches the exception handler
  EXPECT_NE(handled_.messages[0].find("Column unknown"), std::string::npos);
}

TEST_F(DatabaseObject, ExecIbSqlReportsTheBareMessage) {
  TDtMdObj dtMdObj{database_.attachment()};
  dtMdObj.WriteTransaction().start();
  std::string error = "previous";
  EXPECT_TRUE(ExecIBSQL(dtMdObj.WriteSQL(), "UPDATE T SET NAME = 'x' WHERE ID = 1", error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(dtMdObj.WriteSQL().RowsAffected(), 1);
  EXPECT_FALSE(ExecIBSQL(dtMdObj.WriteSQL(), "UPDATE NOPE SET X = 1", error));
  EXPECT_EQ(error.rfind("Dynamic SQL Error\n", 0), 0u) << error;
  EXPECT_EQ(error.find("SQL: "), std::string::npos);
  dtMdObj.WriteTransaction().rollback();
}

TEST_F(DatabaseObject, DataSetHasFieldComparesExactly) {
  TDtMdObj dtMdObj{database_.attachment()};
  TDtMdQry qry{dtMdObj};
  std::string error;
  ASSERT_NE(OpenSQL(qry.QryRd1(), "SELECT ID, NAME AS \"Name\" FROM T", error), nullptr);
  EXPECT_TRUE(DataSetHasField(qry.QryRd1(), "ID"));
  EXPECT_TRUE(DataSetHasField(qry.QryRd1(), "Name"));
  EXPECT_FALSE(DataSetHasField(qry.QryRd1(), "NAME"));  // case counts here ...
  EXPECT_EQ(qry.QryRd1().fieldIndex("NAME"), 1);        // ... but not for field look-up
  EXPECT_FALSE(DataSetHasField(qry.QryRd1(), "id"));
}

}  // namespace
