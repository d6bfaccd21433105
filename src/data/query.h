// A query of the module: an SQL text run in one of the database object's transactions, read as a
// dataset (ds::DataSet: fields by name or index, eof/next) or run for its effect (ExecSQL).
// The text is prepared once and kept while it stays the same, so a loop that reopens one text
// with other parameters does not prepare it again; "?" markers take the parameters by position.
//
//   TDtQuery& q = qry.QryRd1();
//   q.SetSQL("SELECT PRS_ID, PRS_NAME FROM PERSON WHERE LPU_ID = ?");
//   for (q.Open({lpuId}); !q.eof(); q.next()) use(q.value("PRS_NAME").text());
//
// A query on the read transaction starts it when it needs it; a query on the write transaction
// never does (the caller starts, commits and rolls back). Failures throw db::Error with the
// server's text and the SQL; reading a closed query or an unknown field throws ds::DataSetError.
// Field values are copies. Reading a field where there is no row (an empty result, the position
// past the last row) is a usage error (ds::DataSetError): a reader looks at eof() and decides
// there what no row means. The typed getters decide NULL where the value is read, as
// db::Statement's: the plain form requires a value (a Null throws db::Error naming the column),
// the `...Or` form gives the fallback.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/db/statement.h"
#include "platform/variant/variant.h"

namespace db {
class Transaction;
}

class TDtQuery final : public ds::DataSet {
 public:
  // `startsOnDemand`: the query starts the transaction when it is not active (the read one).
  explicit TDtQuery(db::Transaction& transaction, bool startsOnDemand = false);
  TDtQuery(const TDtQuery&) = delete;
  TDtQuery& operator=(const TDtQuery&) = delete;
  ~TDtQuery() override;

  const std::string& SQL() const { return sql_; }
  // Closes the query and takes the new text; it is prepared when next needed.
  void SetSQL(std::string sql);
  db::Transaction& Transaction() const { return *transaction_; }
  bool StartsOnDemand() const { return startsOnDemand_; }
  // Closes the query; the prepared statement is kept (it belongs to the attachment).
  void SetTransaction(db::Transaction& transaction, bool startsOnDemand = false);

  // Prepares the text unless it is prepared already (same text, same attachment).
  void Prepare();
  // Closes and drops the prepared statement.
  void Unprepare();
  bool Prepared() const { return statement_.has_value(); }
  // How many times this query has prepared a text (a diagnostic for the prepare-once rule).
  int PrepareCount() const { return prepareCount_; }

  // Runs the text with the parameters and moves to the first row.
  void Open(std::span<const var::Variant> params = {});
  void Open(std::initializer_list<var::Variant> params);
  // Runs the text for its effect (INSERT, UPDATE, DELETE, EXECUTE PROCEDURE ...); the query is
  // closed afterwards.
  void ExecSQL(std::span<const var::Variant> params = {});
  void ExecSQL(std::initializer_list<var::Variant> params);
  // Rows changed by the last ExecSQL.
  std::int64_t RowsAffected() const;

  // ds::DataSet. first() runs the text again with the same parameters unless the query still
  // stands on its first row.
  bool active() const override { return active_; }
  int fieldCount() const override;
  const std::string& fieldName(int index) const override;
  int fieldIndex(std::string_view name) const override;  // ASCII case ignored
  void first() override;
  void next() override;
  bool bof() const override { return bof_; }
  bool eof() const override { return eof_; }
  var::Variant value(int index) const override;
  using ds::DataSet::value;

  std::int64_t getInt(std::string_view name) const;
  std::int64_t getIntOr(std::string_view name, std::int64_t fallback) const;
  var::Decimal getDecimal(std::string_view name, int scale) const;
  var::Decimal getDecimalOr(std::string_view name, int scale, var::Decimal fallback) const;
  std::string getText(std::string_view name) const;
  std::string getTextOr(std::string_view name, std::string fallback) const;
  var::Date getDate(std::string_view name) const;
  void close() override;

 private:
  void run(std::span<const var::Variant> params);
  // The statement standing on a row, with the index of the field `name`.
  const db::Statement& onRow(std::string_view name, int& index) const;
  db::Statement& prepared();

  db::Transaction* transaction_;
  bool startsOnDemand_;
  std::string sql_;
  std::optional<db::Statement> statement_;
  std::string preparedSql_;
  std::uint32_t preparedOn_ = 0;  // the attachment handle the statement was prepared on
  int prepareCount_ = 0;
  std::vector<var::Variant> params_;  // of the last Open, for first()
  bool active_ = false;
  bool bof_ = false;
  bool eof_ = true;
};
