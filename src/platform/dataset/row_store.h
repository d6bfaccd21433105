// The rows of an in-memory dataset, shared by the dataset and its clones. Each row is one
// block of bytes laid out by its fields: a presence bit per field, a fixed slot per field
// (the integer, the decimal's units, the date's days; for a text the end of its bytes) and
// the texts' bytes after the slots. A 209-column registry row so takes its texts' bytes and
// about 750 bytes of slots, where a row of variants took nine kilobytes.
//
// Ordered indexes (row ids sorted by their fields, ties by append order) and key maps (rows
// by the hash of some fields' values, for lookups) are kept up to date by every post, so
// that cursors and clones see one order. Internal to the dataset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dataset/memory_dataset.h"

namespace ds::detail {

using RowId = std::uint32_t;
using RowBytes = std::unique_ptr<std::uint8_t[]>;

// Where each field lives in a row and how its slot is read.
class RowLayout {
 public:
  explicit RowLayout(const std::vector<FieldDef>& fields);

  bool isNull(const std::uint8_t* row, int field) const;
  var::Variant value(const std::uint8_t* row, int field) const;
  // The row made of `old` (or Nulls when there is none) with the fields whose `touched` flag
  // is set taken from `values`, already converted to their fields' types.
  RowBytes encode(const std::uint8_t* old, const std::vector<var::Variant>& values,
                  const std::vector<bool>& touched) const;
  // The order of one field of two rows: Null first, texts by compareText.
  int compare(int field, const std::uint8_t* a, const std::uint8_t* b, bool ignoreCase) const;
  bool same(int field, const std::uint8_t* a, const std::uint8_t* b) const;
  // Appends bytes whose byte-wise order is compare()'s order of the field (reversed when
  // descending); no field's bytes are a prefix of another row's bytes of the same field.
  void appendSortKey(int field, const std::uint8_t* row, bool ignoreCase, bool descending,
                     std::string& out) const;
  std::size_t hash(int field, const std::uint8_t* row) const;
  std::size_t size(const std::uint8_t* row) const;

 private:
  struct Slot {
    FieldType type;
    int scale;
    std::uint32_t offset;  // of the fixed slot
    int text;              // the ordinal among the text fields, -1 for other fields
  };
  std::string_view textOf(const std::uint8_t* row, int field) const;
  std::uint32_t textEnd(const std::uint8_t* row, int text) const;
  void setTextEnd(std::uint8_t* row, int text, std::uint32_t end) const;

  std::vector<Slot> slots_;
  std::vector<int> textFields_;  // field index of each text ordinal
  std::uint32_t fixedSize_ = 0;
  bool wideOffsets_ = false;  // 4-byte text ends when a row's texts may pass 64 KB
};

// An index's key: fields, descending flags and whether texts ignore case.
struct IndexKey {
  std::vector<int> fields;
  std::vector<bool> descending;
  bool ignoreCase = false;
  bool operator==(const IndexKey&) const = default;
};

struct Table;

class OrderedIndex {
 public:
  OrderedIndex(const Table& table, IndexKey key);
  const IndexKey& key() const { return key_; }
  const std::vector<RowId>& order() const { return order_; }
  // The order of two rows over the first `fields` fields of the key (all when -1).
  int compare(const std::uint8_t* a, const std::uint8_t* b, int fields = -1) const;
  // Position of the row in the order (the row must be in it).
  std::size_t positionOf(RowId id, const std::uint8_t* row) const;
  // First position whose row is not before `probe` / is after `probe` on `fields` fields.
  std::size_t lowerBound(const std::uint8_t* probe, int fields) const;
  std::size_t upperBound(const std::uint8_t* probe, int fields) const;
  void insert(RowId id, const std::uint8_t* row);
  void erase(RowId id, const std::uint8_t* row);
  void clear() { order_.clear(); }

 private:
  const Table& table_;
  IndexKey key_;
  std::vector<RowId> order_;
};

class KeyMap {
 public:
  KeyMap(const Table& table, std::vector<int> fields);
  const std::vector<int>& fields() const { return fields_; }
  // The rows whose key fields equal the probe's (Null equals Null), in append order.
  std::vector<RowId> find(const std::uint8_t* probe) const;
  void insert(RowId id, const std::uint8_t* row);
  void erase(RowId id, const std::uint8_t* row);
  void clear() { rows_.clear(); }

 private:
  std::size_t hashOf(const std::uint8_t* row) const;
  const Table& table_;
  std::vector<int> fields_;
  std::unordered_multimap<std::size_t, RowId> rows_;
};

// A value to look rows up by (keys, range bounds, filter literals), in the field's type but
// never changed on the way: a text is not cut to the field's size and a number that the field
// would round, or a time that a date field would drop, throws DataSetError, so that a key can
// match no row that differs from it.
var::Variant convertKey(const FieldDef& def, const var::Variant& value);

struct NamedIndex {
  std::string name;
  IndexKey key;
};

struct Table {
  explicit Table(std::vector<FieldDef> defs);

  // Stores a new row or replaces row `id`, keeping every index and key map in step.
  RowId insert(RowBytes row);
  void replace(RowId id, RowBytes row);
  void clear();
  OrderedIndex& indexFor(const IndexKey& key);
  KeyMap& keyMapFor(const std::vector<int>& fields);
  const std::uint8_t* row(RowId id) const { return rows[id].get(); }
  std::size_t memoryBytes() const;

  // The field named `name` (ASCII case ignored); -1 when there is none.
  int fieldIndex(std::string_view name) const;

  std::vector<FieldDef> fields;
  std::unordered_map<std::string, int> byName;  // upper-case ASCII name -> field
  RowLayout layout;
  std::vector<RowBytes> rows;
  std::vector<std::unique_ptr<OrderedIndex>> indexes;
  std::vector<std::unique_ptr<KeyMap>> keyMaps;
  std::vector<NamedIndex> named;
  std::uint64_t generation = 0;  // counts changes, so that cursors know to find their row again
};

}  // namespace ds::detail
