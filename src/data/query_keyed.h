// The rows of one statement kept in memory and grouped by a key, for readers that need the rows
// of many owners (courses, cases, visits ...) and would otherwise run one statement per owner.
// The statement is run once; its first `keyColumns` columns are the key, the others the values.
// `Of` gives the rows of one key, in the statement's order, as a dataset whose fields are the
// value columns (the key columns are not among them), so a reader takes them by name or by
// position as it would from a query of that owner alone.
//
//   KeyedRows opers;
//   opers.Load(tx, "SELECT PRSCS_ID, OPER_ID FROM PERSCURSOPER P JOIN ID_LIST(?) K ON K.ID = "
//                  "P.PRSCS_ID ORDER BY 1, 2", {IdListText(courses)});
//   for (KeyedRows::Rows r = opers.Of({course}); !r.eof(); r.next()) use(r.value("OPER_ID"));
//
// Reading a field where there is no row (an empty group, past its last row) is a usage error
// (ds::DataSetError): a reader decides what an owner without rows means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/variant/variant.h"

namespace db {
class Transaction;
}

// The text that ID_LIST reads: every id in a field of 20 characters, right-aligned.
std::string IdListText(const std::set<std::int64_t>& ids);

class KeyedRows {
 public:
  using Row = std::vector<var::Variant>;

  // The rows of one key: a read-only dataset standing on its first row.
  class Rows final : public ds::DataSet {
   public:
    Rows(const KeyedRows& table, const std::vector<std::size_t>* rows);
    bool active() const override { return true; }
    int fieldCount() const override;
    const std::string& fieldName(int index) const override;
    int fieldIndex(std::string_view name) const override;
    void first() override { at_ = 0; }
    void next() override;
    bool bof() const override { return at_ == 0; }
    bool eof() const override { return at_ >= count(); }
    var::Variant value(int index) const override;
    using ds::DataSet::value;
    void close() override {}
    std::size_t count() const { return rows_ ? rows_->size() : 0; }
    bool empty() const { return count() == 0; }
    // The field of the first row; Null when the key has no row.
    var::Variant firstOr(int index) const;

   private:
    const KeyedRows* table_;
    const std::vector<std::size_t>* rows_;
    std::size_t at_ = 0;
  };

  // Runs `sql` with `params` on `tx` and keeps its rows; rows loaded before are dropped. A
  // statement whose first parameter is the ID_LIST text of no ids is prepared (its columns are
  // known) but not run: it would read nothing.
  void Load(db::Transaction& tx, const std::string& sql, std::span<const var::Variant> params,
            int keyColumns = 1);
  void Load(db::Transaction& tx, const std::string& sql, std::initializer_list<var::Variant> params,
            int keyColumns = 1);

  Rows Of(std::initializer_list<var::Variant> key) const;
  Rows Of(std::span<const var::Variant> key) const;
  // Every row in the statement's order.
  Rows All() const { return Rows{*this, &order_}; }
  bool Contains(std::initializer_list<var::Variant> key) const { return !Of(key).empty(); }
  std::size_t size() const { return rows_.size(); }

 private:
  static std::string keyText(std::span<const var::Variant> key);

  int keyColumns_ = 1;
  std::vector<std::string> names_;  // the value columns
  std::vector<Row> rows_;
  std::vector<std::size_t> order_;
  std::unordered_map<std::string, std::vector<std::size_t>> groups_;
};
