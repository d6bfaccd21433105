// A prepared statement. Prepared once (in the constructor), run many times with parameters:
// `execute` binds the values to the "?" markers in order and runs it; a SELECT then yields rows
// through `fetch`. Field values are valid until the next fetch or execute; `value` copies one.
// Move-only; the handle is dropped in the destructor.
//
//   db::Statement find{tx, "SELECT PRS_ID, PRS_NAME FROM PERSON WHERE PRS_ID = ?"};
//   find.execute(tx, {std::int64_t{7}});
//   while (find.fetch()) use(find.value(0).asInt(), find.value("PRS_NAME").text());
//
// Every failure throws db::Error with the server's text and the SQL.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/variant/variant.h"

namespace db {

class Transaction;

enum class StatementType { Select, Insert, Update, Delete, Ddl, Procedure, Other };

// What the process has sent the server so far: statements prepared and runs of them. A piece of
// work that must not send a statement per row is checked by the difference before and after.
struct StatementCounts {
  std::uint64_t prepared = 0;
  std::uint64_t executed = 0;
};
StatementCounts statementCounts();

class Statement {
 public:
  // Prepares `sql` (the transaction is needed only for the server's metadata look-up).
  Statement(Transaction& tx, std::string sql);
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;
  ~Statement();

  const std::string& sql() const;
  StatementType type() const;
  int paramCount() const;
  int columnCount() const;
  const std::string& columnName(int index) const;  // the alias, as the server reports it
  int columnIndex(std::string_view name) const;    // -1 when absent (exact name)

  // Runs with the parameters; a cursor opened before is closed first. Null binds as NULL;
  // the number of values must equal paramCount().
  void execute(Transaction& tx, std::span<const var::Variant> params = {});
  void execute(Transaction& tx, std::initializer_list<var::Variant> params);
  // Next row of a SELECT (or the output row of EXECUTE PROCEDURE, once); false at the end.
  bool fetch();
  // The field of the current row. CHAR comes trimmed of the right padding; NUMERIC/DECIMAL as
  // var::Decimal; text BLOBs as text. Reading without a current row is a usage error (db::Error).
  var::Variant value(int index) const;
  var::Variant value(std::string_view name) const;  // throws db::Error on an unknown name
  std::vector<var::Variant> row() const;

  // Typed reads of the current row that decide NULL where the value is read: the plain form
  // requires a value (a Null throws db::Error naming the column), the `...Or` form gives the
  // fallback for a Null. Decimals come to `scale` digits, rounded half away from zero.
  std::int64_t getInt(int index) const;
  std::int64_t getIntOr(int index, std::int64_t fallback) const;
  var::Decimal getDecimal(int index, int scale) const;
  var::Decimal getDecimalOr(int index, int scale, var::Decimal fallback) const;
  std::string getText(int index) const;
  std::string getTextOr(int index, std::string fallback) const;
  var::Date getDate(int index) const;
  bool hasRow() const;
  void close();  // closes an open cursor; quiet when none

  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t affectedRows() const;

  // Shapes: run and expect no rows / exactly one row / at most one row (the values copied).
  void exec(Transaction& tx, std::initializer_list<var::Variant> params = {});
  std::vector<var::Variant> one(Transaction& tx, std::initializer_list<var::Variant> params = {});
  std::optional<std::vector<var::Variant>> optional(
      Transaction& tx, std::initializer_list<var::Variant> params = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace db
