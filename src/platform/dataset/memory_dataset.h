// An in-memory table with typed fields, kept in memory only. It is created empty from its field
// definitions; rows are added with append ... post and changed with edit ... post, as with the
// platform's client datasets. A value set into a field is converted to the field's type at
// once, so a row only ever holds values of its fields' types (or Null).
//
//   ds::MemDataSet rows{{{"PRS_CD", ds::FieldType::Integer}, {"PRS_NAME", ds::FieldType::String,
//   40}}}; rows.append(); rows.setValue("PRS_CD", 7); rows.setValue("PRS_NAME", "Иванов");
//   rows.post();
//
// Misuse throws DataSetError: an unknown field, a value that does not convert to the field's
// type, setting a value outside edit or insert state, editing with no current row.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/dataset.h"

namespace ds {

enum class FieldType {
  Boolean,
  SmallInt,  // 16-bit signed
  Integer,   // 32-bit signed
  LargeInt,  // 64-bit signed
  Float,     // double
  Decimal,   // fixed point; FieldDef::size is the scale
  String,    // FieldDef::size is the most characters kept (0: no limit); longer text is cut
  Date,
  Timestamp,
};

struct FieldDef {
  std::string name;
  FieldType type = FieldType::String;
  int size = 0;
};

// Converts `value` to a field of `def`'s type (Null stays Null; an empty text into a field that
// is not a string field is Null). Throws DataSetError naming the field on a value that does not
// convert or does not fit.
var::Variant convertToField(const FieldDef& def, const var::Variant& value);

class MemDataSet final : public DataSet {
 public:
  enum class State { Browse, Edit, Insert };

  // Throws DataSetError on an empty name or two fields of the same name (case ignored).
  explicit MemDataSet(std::vector<FieldDef> fields);
  MemDataSet(MemDataSet&&) noexcept;
  MemDataSet& operator=(MemDataSet&&) noexcept;
  ~MemDataSet() override;

  // Reading (DataSet).
  bool active() const override { return active_; }
  int fieldCount() const override;
  const std::string& fieldName(int index) const override;
  int fieldIndex(std::string_view name) const override;
  void first() override;
  void next() override;
  bool bof() const override { return bof_; }
  bool eof() const override { return eof_; }
  // In edit or insert state the value of the row being edited.
  var::Variant value(int index) const override;
  using DataSet::value;
  // Cancels an edit and ends the cursor; the rows are kept and open() shows them again.
  void close() override;
  // Activates the dataset and moves to the first row.
  void open();

  const FieldDef& fieldDef(int index) const;
  int recordCount() const;
  // The 0-based index of the current row (the last one at eof); -1 when there are no rows.
  int recNo() const;
  State state() const { return state_; }

  // Writing. append() starts a new row of Nulls; edit() starts changing the current row;
  // post() stores the row (a new row goes to the end and becomes the current one); cancel()
  // drops the change. append() or edit() while a change is pending posts it first.
  void append();
  void edit();
  void post();
  void cancel();
  void setValue(int index, const var::Variant& value);
  void setValue(std::string_view name, const var::Variant& value);
  // append(), the values in field order (fewer values leave the rest Null), post().
  void appendRecord(std::initializer_list<var::Variant> values);
  // Removes every row (a pending change is dropped).
  void emptyDataSet();

 private:
  struct Table;
  void requireActive() const;
  void requireIndex(int index) const;

  std::unique_ptr<Table> table_;
  bool active_ = true;
  State state_ = State::Browse;
  std::int64_t current_ = -1;
  bool bof_ = true;
  bool eof_ = true;
  std::vector<var::Variant> buffer_;
};

}  // namespace ds
