/*
 * Reads a whole result into memory and hands out its rows by key. Load turns the key columns of
 * each row into a text, under which groups_ lists the row's position in rows_; Of builds the same
 * text from the caller's key and wraps the matching list in a cursor. Cursors point into the
 * table, so they must not outlive it or be used after another Load.
 */
#include "data/query_keyed.h"

#include <fmt/format.h>

#include "platform/db/statement.h"
#include "platform/db/transaction.h"

std::string IdListText(const std::set<std::int64_t>& ids) {
  std::string text;
  text.reserve(ids.size() * 20);
  // The longest 64-bit id, -9223372036854775808, fills exactly 20 characters, so the fields need
  // no separator; 42 becomes 18 spaces and "42".
  for (std::int64_t id : ids) text += fmt::format("{:>20}", id);
  return text;
}

KeyedRows::Rows::Rows(const KeyedRows& table, const std::vector<std::size_t>* rows)
    : table_(&table), rows_(rows) {}

int KeyedRows::Rows::fieldCount() const {
  return static_cast<int>(table_->names_.size());
}

const std::string& KeyedRows::Rows::fieldName(int index) const {
  if (index < 0 || index >= fieldCount())
    throw ds::DataSetError(
        fmt::format("Поле с номером {} не найдено (полей: {})", index, fieldCount()));
  return table_->names_[static_cast<std::size_t>(index)];
}

int KeyedRows::Rows::fieldIndex(std::string_view name) const {
  for (int i = 0; i < fieldCount(); ++i)
    if (ds::sameFieldName(table_->names_[static_cast<std::size_t>(i)], name)) return i;
  return -1;
}

void KeyedRows::Rows::next() {
  if (at_ < count()) ++at_;
}

var::Variant KeyedRows::Rows::value(int index) const {
  // Called only for its range check, which throws on a bad index.
  fieldName(index);
  if (eof())
    throw ds::DataSetError(fmt::format("Поле {} прочитано без строки",
                                       table_->names_[static_cast<std::size_t>(index)]));
  // The cursor position selects an entry of the group's list, and that entry selects the row.
  // Value columns follow the key, so with two key columns index 0 reads column 2.
  const Row& row = table_->rows_[(*rows_)[at_]];
  return row[static_cast<std::size_t>(table_->keyColumns_ + index)];
}

var::Variant KeyedRows::Rows::firstOr(int index) const {
  fieldName(index);
  if (empty()) return {};
  return table_->rows_[rows_->front()][static_cast<std::size_t>(table_->keyColumns_ + index)];
}

// Each part ends with byte 2, which keeps ("1", "23") apart from ("12", "3"), and byte 1 keeps
// Null apart from an empty text.
std::string KeyedRows::keyText(std::span<const var::Variant> key) {
  std::string text;
  for (const var::Variant& part : key) {
    // An id reads the same whether it came as an integer or as a NUMERIC of scale 0.
    if (part.isNull())
      text += '\x01';
    else if (part.isInt() || part.isDecimal())
      text += std::to_string(part.asInt());
    else
      text += part.text();
    text += '\x02';
  }
  return text;
}

void KeyedRows::Load(db::Transaction& tx, const std::string& sql,
                     std::span<const var::Variant> params, int keyColumns) {
  // The old contents go before the statement is prepared, so a failure there cannot leave rows of
  // the previous load.
  keyColumns_ = keyColumns;
  names_.clear();
  rows_.clear();
  order_.clear();
  groups_.clear();
  db::Statement statement{tx, sql};
  if (statement.columnCount() < keyColumns)
    throw ds::DataSetError(fmt::format("The statement has fewer columns than its key: {}", sql));
  for (int i = keyColumns; i < statement.columnCount(); ++i)
    names_.push_back(statement.columnName(i));
  // No id to read the rows of: the columns are known, and there is nothing to run.
  if (!params.empty() && params.front().isString() && params.front().text().empty() &&
      sql.find("ID_LIST(?)") != std::string::npos)
    return;
  statement.execute(tx, params);
  while (statement.fetch()) {
    Row row = statement.row();
    const std::size_t at = rows_.size();
    groups_[keyText(
                std::span<const var::Variant>(row.data(), static_cast<std::size_t>(keyColumns)))]
        .push_back(at);
    order_.push_back(at);
    // The row is moved last because keyText reads its key columns through a span.
    rows_.push_back(std::move(row));
  }
}

void KeyedRows::Load(db::Transaction& tx, const std::string& sql,
                     std::initializer_list<var::Variant> params, int keyColumns) {
  Load(tx, sql, std::span<const var::Variant>(params.begin(), params.size()), keyColumns);
}

KeyedRows::Rows KeyedRows::Of(std::span<const var::Variant> key) const {
  const auto found = groups_.find(keyText(key));
  // An unknown key gives a null list, which the cursor counts as zero rows.
  return Rows{*this, found == groups_.end() ? nullptr : &found->second};
}

KeyedRows::Rows KeyedRows::Of(std::initializer_list<var::Variant> key) const {
  return Of(std::span<const var::Variant>(key.begin(), key.size()));
}
