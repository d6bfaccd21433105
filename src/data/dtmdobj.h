// The database object of the module and the query sets built on it.
//
// TDtMdObj works on the host's attachment (never its own) with two long-lived transactions:
// the read transaction (read_committed, rec_version, nowait, read), which starts by itself
// when a query needs it, and the write transaction (read_committed, rec_version, nowait),
// which only its callers start, commit and roll back. Every query of the module belongs to
// one of them: queries on the write transaction see the module's uncommitted rows, queries on
// the read transaction see committed rows only.
//
//   TDtMdObj dtMdObj{attachment};
//   dtMdObj.WriteTransaction().start();
//   if (!dtMdObj.ExecSQL("DELETE FROM REESTR WHERE REEHDITM_ID = 5"))
//     throw std::runtime_error(dtMdObj.LastError);
//   dtMdObj.WriteTransaction().commit();
//
// TDtMdQry is the query set that every entity and module owns: two read queries, two write
// queries and a third read query on the database object's transactions.
//
// The routines below run a statement or fetch one value and report failures as each says;
// none of them starts, commits or rolls back a transaction.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "data/query.h"
#include "platform/db/attachment.h"
#include "platform/db/transaction.h"
#include "platform/variant/variant.h"

class TDtMdObj {
 public:
  // Works on `database` (not owned; it must outlive this object).
  explicit TDtMdObj(db::Attachment& database);
  // While the database is attached, rolls back the read and then the write transaction if
  // active: nothing is committed implicitly. Without an attachment nothing is rolled back.
  ~TDtMdObj();
  TDtMdObj(const TDtMdObj&) = delete;
  TDtMdObj& operator=(const TDtMdObj&) = delete;

  db::Attachment& Database() const { return database_; }
  db::Transaction& ReadTransaction() const { return *readTransaction_; }
  db::Transaction& WriteTransaction() const { return *writeTransaction_; }
  // Replace the transaction the statement objects and later query sets use (not owned; it
  // must outlive this object). The owned ones stay until destruction.
  void SetReadTransaction(db::Transaction& transaction);
  void SetWriteTransaction(db::Transaction& transaction);

  TDtQuery& WriteSQL() { return writeSQL_; }
  TDtQuery& ReadSQL() { return readSQL_; }

  // Runs one statement on WriteSQL in the write transaction, which the caller has started.
  // False on failure, with LastError "Error: %s, SQL: %s" (the message, the statement).
  bool ExecSQL(const std::string& sql);

  // The text of the last failure of ExecSQL; empty after a success.
  std::string LastError;

 private:
  db::Attachment& database_;
  db::Transaction ownRead_;
  db::Transaction ownWrite_;
  db::Transaction* readTransaction_;
  db::Transaction* writeTransaction_;
  TDtQuery writeSQL_;
  TDtQuery readSQL_;
};

class TDtMdQry {
 public:
  explicit TDtMdQry(TDtMdObj& dtMdObj);
  // Closes and frees QryRd3, then QryRd1, QryRd2, QryWr1 and QryWr2.
  ~TDtMdQry();
  TDtMdQry(const TDtMdQry&) = delete;
  TDtMdQry& operator=(const TDtMdQry&) = delete;

  TDtMdObj& DtMdObj() const { return dtMdObj_; }
  TDtQuery& QryRd1() { return *qryRd1_; }  // the query most code uses
  TDtQuery& QryRd2() { return *qryRd2_; }
  TDtQuery& QryWr1() { return *qryWr1_; }
  TDtQuery& QryWr2() { return *qryWr2_; }
  TDtQuery& QryRd3() { return *qryRd3_; }
  // Replace a query of the set (the previous one is freed).
  void SetQryRd1(std::unique_ptr<TDtQuery> query);
  void SetQryRd2(std::unique_ptr<TDtQuery> query);
  void SetQryWr1(std::unique_ptr<TDtQuery> query);
  void SetQryWr2(std::unique_ptr<TDtQuery> query);
  void SetQryRd3(std::unique_ptr<TDtQuery> query);

 private:
  TDtMdObj& dtMdObj_;
  std::unique_ptr<TDtQuery> qryRd1_, qryRd2_, qryWr1_, qryWr2_, qryRd3_;
};

// Closes the query, gives it the text and opens it, with the busy cursor shown meanwhile.
// Returns the query, or null with `error` = "Error: %s, SQL: %s" (the message, the statement).
TDtQuery* OpenSQL(TDtQuery& query, const std::string& sql, std::string& error);

// Runs the text on the query and copies the field `fieldIndex` (0-based) of the first row into
// `value` (Null when there is no row). A failure goes to the application's exception handler
// and leaves `value` as it was, so callers set it to Null (or their default) before the call.
void SelectValue(TDtQuery& query, const std::string& sql, int fieldIndex, var::Variant& value);

// Runs the text on a statement object for its effect; false with `error` = the bare message.
bool ExecIBSQL(TDtQuery& statement, const std::string& sql, std::string& error);

// True when one of the dataset's fields is named exactly `name` (case counts).
bool DataSetHasField(const ds::DataSet& dataSet, std::string_view name);
