/*
 * Keeps one prepared statement per query object and steps through its result a row at a time,
 * without buffering. Open and ExecSQL both go through run, which closes the previous result and
 * asks prepared for a statement that fits the current text and attachment. The getters by name
 * share onRow, which checks that the query is open, then the field, then the row.
 */
#include "data/query.h"

#include <fmt/format.h>

#include "platform/db/attachment.h"
#include "platform/db/error.h"
#include "platform/db/transaction.h"

TDtQuery::TDtQuery(db::Transaction& transaction, bool startsOnDemand)
    : transaction_(&transaction), startsOnDemand_(startsOnDemand) {}

TDtQuery::~TDtQuery() = default;

void TDtQuery::SetSQL(std::string sql) {
  close();
  sql_ = std::move(sql);
}

void TDtQuery::SetTransaction(db::Transaction& transaction, bool startsOnDemand) {
  close();
  transaction_ = &transaction;
  startsOnDemand_ = startsOnDemand;
}

// SetSQL only stores the text, so the comparison with preparedSql_ is what notices a change, and
// setting an equal text again keeps the statement. The handle is compared as well because a
// statement belongs to the attachment it was prepared on.
db::Statement& TDtQuery::prepared() {
  if (startsOnDemand_) transaction_->ensureStarted();
  const std::uint32_t handle = transaction_->attachment().handle();
  if (!statement_ || preparedSql_ != sql_ || preparedOn_ != handle) {
    if (sql_.empty()) throw db::Error("The query has no SQL text");
    // The old statement goes first, and the text and handle are recorded only after the new one
    // exists. If preparing throws, statement_ is empty and the next call prepares again.
    statement_.reset();
    statement_.emplace(*transaction_, sql_);
    preparedSql_ = sql_;
    preparedOn_ = handle;
    ++prepareCount_;
  }
  return *statement_;
}

void TDtQuery::Prepare() {
  prepared();
}

void TDtQuery::Unprepare() {
  close();
  statement_.reset();
  preparedSql_.clear();
}

void TDtQuery::run(std::span<const var::Variant> params) {
  // Closing comes first, so a failure in preparing or executing leaves the query closed and at
  // eof.
  close();
  db::Statement& statement = prepared();
  statement.execute(*transaction_, params);
}

void TDtQuery::Open(std::span<const var::Variant> params) {
  run(params);
  params_.assign(params.begin(), params.end());
  active_ = true;
  // A result without rows has both bof_ and eof_ true.
  bof_ = true;
  eof_ = !statement_->fetch();
}

void TDtQuery::Open(std::initializer_list<var::Variant> params) {
  Open(std::span<const var::Variant>(params.begin(), params.size()));
}

void TDtQuery::ExecSQL(std::span<const var::Variant> params) {
  run(params);
  // Only the result is closed; the statement object stays, because RowsAffected asks it for the
  // count.
  statement_->close();
}

void TDtQuery::ExecSQL(std::initializer_list<var::Variant> params) {
  ExecSQL(std::span<const var::Variant>(params.begin(), params.size()));
}

std::int64_t TDtQuery::RowsAffected() const {
  if (!statement_) throw db::Error("The query has not run", sql_);
  return statement_->affectedRows();
}

int TDtQuery::fieldCount() const {
  return statement_ ? statement_->columnCount() : 0;
}

const std::string& TDtQuery::fieldName(int index) const {
  if (!statement_) throw ds::DataSetError(fmt::format("Запрос не подготовлен: {}", sql_));
  return statement_->columnName(index);
}

int TDtQuery::fieldIndex(std::string_view name) const {
  for (int i = 0; i < fieldCount(); ++i)
    if (ds::sameFieldName(statement_->columnName(i), name)) return i;
  return -1;
}

void TDtQuery::first() {
  if (!active_) throw ds::DataSetError(fmt::format("Запрос закрыт: {}", sql_));
  // Still on the first row, so nothing has to run again. An empty result also ends here, since
  // next() returns at eof before it clears bof_.
  if (bof_) return;
  // Open assigns params_ from the span it receives, so the values move to a local first; a span
  // over params_ itself would make the vector copy from its own elements.
  const std::vector<var::Variant> params = std::move(params_);
  Open(params);
}

void TDtQuery::next() {
  if (!active_) throw ds::DataSetError(fmt::format("Запрос закрыт: {}", sql_));
  if (eof_) return;
  bof_ = false;
  eof_ = !statement_->fetch();
}

var::Variant TDtQuery::value(int index) const {
  if (!active_) throw ds::DataSetError(fmt::format("Запрос закрыт: {}", sql_));
  if (index < 0 || index >= fieldCount())
    throw ds::DataSetError(
        fmt::format("Поле с номером {} не найдено (полей: {})", index, fieldCount()));
  // A result without rows, or the position past its last row, has no field to read: a reader
  // that reads there has forgotten to look at eof().
  if (!statement_->hasRow())
    throw ds::DataSetError(
        fmt::format("Поле {} прочитано без строки: {}", statement_->columnName(index), sql_));
  return statement_->value(index);
}

const db::Statement& TDtQuery::onRow(std::string_view name, int& index) const {
  if (!active_) throw ds::DataSetError(fmt::format("Запрос закрыт: {}", sql_));
  // The name is resolved before the row check, so an unknown field is reported even when the
  // result is empty.
  index = requireField(name);
  if (!statement_->hasRow())
    throw ds::DataSetError(
        fmt::format("Поле {} прочитано без строки: {}", statement_->columnName(index), sql_));
  return *statement_;
}

std::int64_t TDtQuery::getInt(std::string_view name) const {
  int i = 0;
  const db::Statement& s = onRow(name, i);
  return s.getInt(i);
}
std::int64_t TDtQuery::getIntOr(std::string_view name, std::int64_t fallback) const {
  int i = 0;
  const db::Statement& s = onRow(name, i);
  return s.getIntOr(i, fallback);
}
var::Decimal TDtQuery::getDecimal(std::string_view name, int scale) const {
  int i = 0;
  const db::Statement& s = onRow(name, i);
  return s.getDecimal(i, scale);
}
var::Decimal TDtQuery::getDecimalOr(std::string_view name, int scale, var::Decimal fallback) const {
  int i = 0;
  const db::Statement& s = onRow(name, i);
  return s.getDecimalOr(i, scale, fallback);
}
std::string TDtQuery::getText(std::string_view name) const {
  int i = 0;
  const db::Statement& s = onRow(name, i);
  return s.getText(i);
}
std::string TDtQuery::getTextOr(std::string_view name, std::string fallback) const {
  int i = 0;
  const db::Statement& s = onRow(name, i);
  return s.getTextOr(i, std::move(fallback));
}
var::Date TDtQuery::getDate(std::string_view name) const {
  int i = 0;
  const db::Statement& s = onRow(name, i);
  return s.getDate(i);
}

void TDtQuery::close() {
  if (statement_) statement_->close();
  active_ = false;
  bof_ = false;
  // With eof_ true, a loop over a closed query ends at once.
  eof_ = true;
}
