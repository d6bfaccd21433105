/*
 * Keeps the module's read and write transactions and runs SQL text on queries bound to them.
 * TDtMdObj hands out its transactions through pointers that can be redirected, and TDtMdQry binds
 * its five queries to whatever these name when it is built. The free routines work on the query
 * they are given, so its binding decides the transaction.
 */
#include "data/dtmdobj.h"

#include <fmt/format.h>

#include <exception>

#include "common/errors/application.h"
#include "platform/db/error.h"
#include "platform/ui/service.h"

// The statement objects are declared after the transactions, so they are built on finished ones
// and destroyed before them.
TDtMdObj::TDtMdObj(db::Attachment& database)
    : database_(database),
      ownRead_(database, db::Tpb::read(), db::Transaction::Start::Later),
      ownWrite_(database, db::Tpb::write(), db::Transaction::Start::Later),
      readTransaction_(&ownRead_),
      writeTransaction_(&ownWrite_),
      writeSQL_(ownWrite_, false),
      readSQL_(ownRead_, true) {}

TDtMdObj::~TDtMdObj() {
  if (!database_.connected()) {
    // The attachment is gone and took its transactions with it: nothing to roll back.
    ownRead_.release();
    ownWrite_.release();
    return;
  }
  // The loop follows the current pointers, so a transaction set from outside is rolled back here
  // too and must still exist. Each rollback has its own try: a failing read one does not skip the
  // write one, and no rollback error leaves the destructor.
  for (db::Transaction* transaction : {readTransaction_, writeTransaction_}) {
    try {
      transaction->rollback();
    } catch (const std::exception& e) {
      app::Application::instance().handleException(e);
    }
  }
}

// Only readSQL_ is rebound; query sets built earlier stay on the previous transaction.
void TDtMdObj::SetReadTransaction(db::Transaction& transaction) {
  readTransaction_ = &transaction;
  readSQL_.SetTransaction(transaction, true);
}

void TDtMdObj::SetWriteTransaction(db::Transaction& transaction) {
  writeTransaction_ = &transaction;
  writeSQL_.SetTransaction(transaction, false);
}

bool TDtMdObj::ExecSQL(const std::string& sql) {
  std::string error;
  if (ExecIBSQL(writeSQL_, sql, error)) {
    LastError.clear();
    return true;
  }
  LastError = fmt::format("Error: {}, SQL: {}", error, sql);
  return false;
}

TDtMdQry::TDtMdQry(TDtMdObj& dtMdObj)
    : dtMdObj_(dtMdObj),
      qryRd1_(std::make_unique<TDtQuery>(dtMdObj.ReadTransaction(), true)),
      qryRd2_(std::make_unique<TDtQuery>(dtMdObj.ReadTransaction(), true)),
      qryWr1_(std::make_unique<TDtQuery>(dtMdObj.WriteTransaction(), false)),
      qryWr2_(std::make_unique<TDtQuery>(dtMdObj.WriteTransaction(), false)),
      qryRd3_(std::make_unique<TDtQuery>(dtMdObj.ReadTransaction(), true)) {}

TDtMdQry::~TDtMdQry() {
  for (auto* query : {&qryRd3_, &qryRd1_, &qryRd2_, &qryWr1_, &qryWr2_}) {
    // The setters accept an empty pointer, hence the test before closing.
    if (*query) (*query)->close();
    query->reset();
  }
}

// The assignment frees the old query, so a reference taken earlier from QryRd1 is no longer valid.
void TDtMdQry::SetQryRd1(std::unique_ptr<TDtQuery> query) {
  qryRd1_ = std::move(query);
}
void TDtMdQry::SetQryRd2(std::unique_ptr<TDtQuery> query) {
  qryRd2_ = std::move(query);
}
void TDtMdQry::SetQryWr1(std::unique_ptr<TDtQuery> query) {
  qryWr1_ = std::move(query);
}
void TDtMdQry::SetQryWr2(std::unique_ptr<TDtQuery> query) {
  qryWr2_ = std::move(query);
}
void TDtMdQry::SetQryRd3(std::unique_ptr<TDtQuery> query) {
  qryRd3_ = std::move(query);
}

TDtQuery* OpenSQL(TDtQuery& query, const std::string& sql, std::string& error) {
  error.clear();
  ui::BusyCursor busy;
  try {
    query.close();
    query.SetSQL(sql);
    // On success the query stays open for the caller to read and close.
    query.Open();
    return &query;
  } catch (const std::exception& e) {
    error = fmt::format("Error: {}, SQL: {}", e.what(), sql);
    return nullptr;
  }
}

// The field is copied out before the query closes, and `value` is assigned only after close and
// Unprepare have succeeded, so a throw at any earlier step leaves it untouched.
void SelectValue(TDtQuery& query, const std::string& sql, int fieldIndex, var::Variant& value) {
  try {
    query.close();
    query.SetSQL(sql);
    query.Prepare();
    query.Open();
    // An empty result selects Null.
    var::Variant first = query.eof() ? var::Variant{} : query.value(fieldIndex);
    query.close();
    query.Unprepare();
    value = std::move(first);
  } catch (...) {
    query.close();
    app::Application::instance().handleException(std::current_exception());
  }
}

bool ExecIBSQL(TDtQuery& statement, const std::string& sql, std::string& error) {
  error.clear();
  try {
    statement.close();
    statement.SetSQL(sql);
    // The error stays the bare message here; ExecSQL adds the statement text for its LastError.
    statement.ExecSQL();
    statement.close();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool DataSetHasField(const ds::DataSet& dataSet, std::string_view name) {
  for (int i = 0; i < dataSet.fieldCount(); ++i)
    if (dataSet.fieldName(i) == name) return true;
  return false;
}
