// An in-memory table with typed fields, kept in memory only, as the platform's client datasets
// are. It is created empty from its field definitions; rows are added with append ... post and
// changed with edit ... post. A value set into a field is converted to the field's type at
// once, so a row only ever holds values of its fields' types (or Null).
//
//   ds::MemDataSet rows{{{"PRS_CD", ds::FieldType::Integer},
//                        {"PRS_NAME", ds::FieldType::String, 40}}};
//   rows.append(); rows.setValue("PRS_CD", 7); rows.setValue("PRS_NAME", "Иванов"); rows.post();
//
// Orders and look-ups:
//
//   rows.addIndex({"BY_NAME", "PRS_NAME;PRS_CD", "PRS_CD"});  // PRS_CD descending
//   rows.setIndex("BY_NAME");            // or rows.setIndexFields("PRS_NAME;PRS_CD")
//   rows.findKey({"Иванов"});            // first row of the key; false leaves the cursor
//   rows.setRange({"А"}, {"Ж"});         // rows between the keys, bounds included
//   rows.setFilter("[PRS_CD] >= 5");     // or a predicate on a RowView
//   ds::MemDataSet cursor = rows.clone();  // same rows, own cursor, index, range and filter
//   rows.locate("PRS_CD;PRS_NAME", {7, "Иванов"});  // Null equals Null
//
// Texts in indexes, ranges and filters compare by ds::compareText (collation.h). Rows are
// never reordered in storage; an index keeps rows of equal keys in the order of appending.
// Misuse throws DataSetError: an unknown field or index, a value that does not convert to the
// field's type or does not fit its integer width, setting a value outside edit or insert state,
// editing with no current row, a key or range without a current index.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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
  Timestamp,  // date and time
  Memo,       // text of any length
};

struct FieldDef {
  std::string name;
  FieldType type = FieldType::String;
  int size = 0;
};

// A named order: `fields` and `descending` are field lists separated by ";" (a field of
// `descending` must be one of `fields`); `ignoreCase` makes texts that differ only in case equal.
struct IndexDef {
  IndexDef(std::string name, std::string fields, std::string descending = {},
           bool ignoreCase = false)
      : name(std::move(name)),
        fields(std::move(fields)),
        descending(std::move(descending)),
        ignoreCase(ignoreCase) {}
  std::string name;
  std::string fields;
  std::string descending;
  bool ignoreCase = false;
};

// Converts `value` to a field of `def`'s type (Null stays Null; an empty text into a field that
// is not a text field is Null). Throws DataSetError naming the field on a value that does not
// convert or does not fit.
var::Variant convertToField(const FieldDef& def, const var::Variant& value);

namespace detail {
struct Table;
class OrderedIndex;
}  // namespace detail

// One stored row, as a filter predicate sees it.
class RowView {
 public:
  RowView(const detail::Table& table, const std::uint8_t* row) : table_(table), row_(row) {}
  var::Variant value(int index) const;
  var::Variant value(std::string_view name) const;
  // The stored form, for the dataset's own filters.
  const detail::Table& table() const { return table_; }
  const std::uint8_t* bytes() const { return row_; }

 private:
  const detail::Table& table_;
  const std::uint8_t* row_;
};

// A row of a dataset and of its clones; valid until the rows are emptied or redefined.
struct Bookmark {
  const void* table = nullptr;
  std::uint32_t row = 0;
  bool operator==(const Bookmark&) const = default;
};

class MemDataSet final : public DataSet {
 public:
  enum class State { Browse, Edit, Insert };
  using Filter = std::function<bool(const RowView&)>;

  // A dataset without fields, closed until createDataSet().
  MemDataSet();
  // Throws DataSetError on an empty name or two fields of the same name (case ignored).
  explicit MemDataSet(std::vector<FieldDef> fields);
  MemDataSet(MemDataSet&&) noexcept;
  MemDataSet& operator=(MemDataSet&&) noexcept;
  ~MemDataSet() override;

  // Gives the dataset new fields and no rows, and opens it: the previous rows, indexes and
  // settings are discarded (clones made before keep the old rows).
  void createDataSet(std::vector<FieldDef> fields);

  // Reading (DataSet).
  bool active() const override { return active_; }
  int fieldCount() const override;
  const std::string& fieldName(int index) const override;
  int fieldIndex(std::string_view name) const override;
  // Moves to the first / next row of the current order within the range and the filter.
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
  // Rows within the range and the filter.
  int recordCount() const;
  // The 0-based position of the current row among those rows (the last one at eof); -1 when
  // there are none.
  int recNo() const;
  State state() const { return state_; }

  // Writing. append() starts a new row of Nulls; edit() starts changing the current row;
  // post() stores the row (a new row becomes the current one, in the current order); cancel()
  // drops the change. append() or edit() while a change is pending posts it first.
  void append();
  void edit();
  void post();
  void cancel();
  void setValue(int index, const var::Variant& value);
  void setValue(std::string_view name, const var::Variant& value);
  // append(), the values in field order (fewer values leave the rest Null), post().
  void appendRecord(std::initializer_list<var::Variant> values);
  // Removes every row (a pending change is dropped); fields and indexes stay.
  void emptyDataSet();

  // Indexes. addIndex() defines a named order shared with the clones; setIndex() makes it the
  // cursor's order, setIndexFields() an ascending order of the fields ("" for the order of
  // appending). Changing the order cancels the range and moves to the first row.
  void addIndex(const IndexDef& def);
  void setIndex(std::string_view name);
  void setIndexFields(std::string_view fields);
  const std::string& indexName() const { return indexName_; }
  const std::string& indexFieldNames() const { return indexFields_; }

  // The first row whose leading index fields equal `key` (fewer values than index fields
  // compare only those); true and there, or false with the cursor left where it was.
  bool findKey(const std::vector<var::Variant>& key);
  // Limits the rows to those whose leading index fields lie between the two keys, both
  // included (fewer values compare only those), and moves to the first of them.
  void setRange(const std::vector<var::Variant>& start, const std::vector<var::Variant>& end);
  void cancelRange();
  bool hasRange() const;

  // Hides rows that do not satisfy the filter. The text form is "[FIELD] op value" with op
  // one of = <> < <= > >=, a value quoted with ' (doubled inside), a number or a date in
  // quotes, or "[FIELD] IS [NOT] NULL", joined by AND and OR (AND first, no parentheses);
  // anything else throws DataSetError naming the text. Moves to the first row.
  void setFilter(std::string_view expression);
  void setFilter(Filter filter);
  void clearFilter();
  bool filtered() const { return static_cast<bool>(filter_); }

  // The current row; throws DataSetError when there is none.
  Bookmark bookmark() const;
  // Moves to the bookmarked row; throws DataSetError for a bookmark of other rows or a row
  // hidden by the range or the filter.
  void gotoBookmark(const Bookmark& mark);

  // A dataset over the same rows with its own cursor in the order of appending, without
  // range or filter; rows posted through either are seen by both.
  MemDataSet clone() const;

  // Moves to the first row (current order, range and filter) whose fields equal the values
  // (Null equals Null; texts exactly); false leaves the cursor. `fields` as in indexes.
  bool locate(std::string_view fields, const std::vector<var::Variant>& values);
  // The value of `resultField` in the row that locate() would find, without moving; Null
  // when there is none.
  var::Variant lookup(std::string_view fields, const std::vector<var::Variant>& values,
                      std::string_view resultField);

  // Bytes held by the rows and the indexes (not counting the allocator's own).
  std::size_t memoryBytes() const;

 private:
  struct Range;
  void requireActive() const;
  void requireIndex(int index) const;
  void requireOrder(const char* what) const;
  void sync() const;
  std::size_t orderSize() const;
  std::uint32_t rowAt(std::size_t pos) const;
  bool visible(std::size_t pos) const;
  void seekFirst();
  void moveTo(std::size_t pos);
  std::size_t positionOf(std::uint32_t row) const;
  std::vector<int> parseFields(std::string_view list) const;
  std::vector<std::uint8_t> probe(const std::vector<int>& fields,
                                  const std::vector<var::Variant>& values) const;
  void useIndex(detail::OrderedIndex* index, std::string name, std::string fields);
  // The row that locate() finds and its position in the current order.
  std::optional<std::pair<std::uint32_t, std::size_t>> matches(
      std::string_view fields, const std::vector<var::Variant>& values) const;
  void resetBuffer();

  std::shared_ptr<detail::Table> table_;
  bool active_ = true;
  State state_ = State::Browse;
  bool bof_ = true;
  bool eof_ = true;
  bool hasRow_ = false;
  std::uint32_t row_ = 0;

  // Where the cursor stands in its order; found again from row_ when the rows changed.
  detail::OrderedIndex* index_ = nullptr;
  std::string indexName_;
  std::string indexFields_;
  std::unique_ptr<Range> range_;
  Filter filter_;
  mutable std::uint64_t generation_ = 0;
  mutable std::size_t pos_ = 0;
  mutable std::size_t lo_ = 0;
  mutable std::size_t hi_ = 0;

  std::vector<var::Variant> buffer_;
  std::vector<bool> touched_;
  mutable std::vector<var::Variant> probeValues_;  // scratch of probe(), all Null between calls
  mutable std::vector<bool> probeTouched_;
  std::vector<int> touchedList_;
};

}  // namespace ds
