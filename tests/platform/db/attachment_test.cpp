// Attachments: the module adopts the host's handle and must never detach it; the host's own
// attachment goes on working after the adopted one is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/db/attachment.h"
#include "platform/db/error.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/test_database.h"

namespace {

// Runs in a transaction of its own, so it counts only what others have committed, and it needs a
// table T. COUNT(*) gives one row even for an empty table, which is what one() requires.
std::int64_t countRows(db::Attachment& attachment) {
  db::Transaction tx{attachment, db::Tpb::read()};
  db::Statement select{tx, "SELECT COUNT(*) FROM T"};
  return select.one(tx)[0].asInt();
}

TEST(Attachment, AnAdoptedHandleIsNeverDetached) {
  testsupport::TestDatabase database;
  db::Attachment host = database.attach();
  host.executeImmediate("CREATE TABLE T (ID INTEGER)");
  {
    db::Attachment module = db::Attachment::adopt(host.handle());
    EXPECT_FALSE(module.owning());
    EXPECT_EQ(module.handle(), host.handle());
    // Locals are destroyed in reverse order: the statement first, then the transaction, then the
    // attachment they both depend on.
    db::Transaction tx{module, db::Tpb::write()};
    db::Statement insert{tx, "INSERT INTO T (ID) VALUES (?)"};
    insert.exec(tx, {1});
    // Without the commit the count through the host below would not see the row.
    tx.commit();
  }  // the module's attachment, its statement and its transaction are gone
  // Counting needs a new transaction on the host's handle, which would fail if the end of the
  // block had detached it.
  EXPECT_EQ(countRows(host), 1);

  db::Attachment again = db::Attachment::adopt(host.handle());
  again.close();  // lets go only
  EXPECT_FALSE(again.connected());
  EXPECT_EQ(countRows(host), 1);

  // Moving an adopted attachment over another one does not detach either.
  db::Attachment first = db::Attachment::adopt(host.handle());
  // The old value of first is released by the assignment and the temporary is destroyed after it;
  // neither step may detach the shared handle.
  first = db::Attachment::adopt(host.handle());
  EXPECT_EQ(countRows(host), 1);
}

TEST(Attachment, AnOwningAttachmentDetachesAndMovesItsOwnership) {
  testsupport::TestDatabase database;
  db::Attachment owner = database.attach();
  db::Attachment moved = std::move(owner);
  // The moved-from object has given up its handle, so only one of the two is left to detach.
  EXPECT_FALSE(owner.connected());
  EXPECT_TRUE(moved.owning());
  moved.executeImmediate("CREATE TABLE T (ID INTEGER)");
  EXPECT_EQ(countRows(moved), 0);
  moved.close();
  EXPECT_FALSE(moved.connected());
  EXPECT_NO_THROW(moved.close());  // closing twice is quiet
}

TEST(Attachment, NoHandleNoWork) {
  // A handle of 0 stands for no connection: adopting it succeeds, and the error comes with the
  // first use.
  db::Attachment none = db::Attachment::adopt(0);
  EXPECT_FALSE(none.connected());
  EXPECT_THROW(none.executeImmediate("SELECT 1 FROM RDB$DATABASE"), db::Error);
  EXPECT_THROW(db::Transaction(none, db::Tpb::read()), db::Error);
}

TEST(Attachment, CreatesAWin1251DatabaseWithPageSize8192) {
  // The process id keeps test processes running at the same time from using the same file.
  const auto path = testsupport::TestDatabase::templatePath().parent_path() /
                    ("created-" + std::to_string(::getpid()) + ".fdb");
  // A file left by an earlier run would make create() fail, since it refuses an existing path;
  // remove() is quiet when there is none.
  std::filesystem::remove(path);
  {
    // The inner block ends this attachment before the second create() and before the file is
    // removed.
    db::Attachment created = db::Attachment::create(path.string(), {"SYSDBA", "", ""});
    db::Transaction tx{created, db::Tpb::read()};
    db::Statement info{
        tx,
        "SELECT TRIM(D.RDB$CHARACTER_SET_NAME), M.MON$PAGE_SIZE, M.MON$SQL_DIALECT, "
        "(SELECT TRIM(C.RDB$CHARACTER_SET_NAME) FROM MON$ATTACHMENTS A "
        " JOIN RDB$CHARACTER_SETS C ON C.RDB$CHARACTER_SET_ID = A.MON$CHARACTER_SET_ID "
        " WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION) "
        "FROM RDB$DATABASE D CROSS JOIN MON$DATABASE M"};
    // The columns are the database's character set, its page size, its SQL dialect and the
    // character set of this very connection. The first and the last differ: data is stored as
    // WIN1251 while the client talks in UTF8.
    const auto row = info.one(tx);
    EXPECT_EQ(row[0].text(), "WIN1251");
    EXPECT_EQ(row[1].asInt(), 8192);
    EXPECT_EQ(row[2].asInt(), 3);
    EXPECT_EQ(row[3].text(), "UTF8");
  }
  EXPECT_THROW(db::Attachment::create(path.string(), {"SYSDBA", "", ""}), db::Error);  // exists
  std::filesystem::remove(path);
}

TEST(Attachment, AMissingFileIsReportedInTheServersWords) {
  try {
    db::Attachment::open("/nonexistent/folder/clinic.fdb", {"SYSDBA", "", ""});
    FAIL() << "attached to a missing file";
  } catch (const db::Error& e) {
    // The fragment stops before the file name, so the check does not depend on how the server
    // prints the path.
    EXPECT_NE(std::string(e.what()).find("I/O error during \"open\" operation for file"),
              std::string::npos)
        << e.what();
    EXPECT_EQ(e.sqlcode(), -902);
  }
}

}  // namespace
