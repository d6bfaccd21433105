/*
 * Packs dataset rows into single byte blocks and keeps sorted and hashed access paths over them.
 * The layout works out once where each field lives; reading, comparing, hashing and sort keys then
 * work straight on the bytes, and a change builds a new block from the old one. The table owns the
 * blocks and names a row by its position, while indexes and key maps hold only those positions. An
 * ordered index reads rows back through the table, so it must drop a row while the old bytes still
 * stand there.
 */
#include "platform/dataset/row_store.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/dataset/collation.h"

namespace ds::detail {

namespace {

// Bytes a field takes in the fixed part. same() and hash() also read this many raw bytes, so it
// must match what encode() stores.
std::uint32_t slotSize(FieldType type) {
  switch (type) {
    case FieldType::Boolean:
      return 1;
    case FieldType::SmallInt:
      return 2;
    case FieldType::Integer:
    case FieldType::Date:
      return 4;
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::Decimal:
    case FieldType::Timestamp:
      return 8;
    case FieldType::String:
    case FieldType::Memo:
      return 0;  // decided by the layout's offset width
  }
  return 0;
}

bool isText(FieldType type) {
  return type == FieldType::String || type == FieldType::Memo;
}

// Slots are packed without padding, so a number may start at any address; copying its bytes avoids
// a misaligned read.
template <typename T>
T load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void store(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

template <typename T>
int order(T a, T b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

RowLayout::RowLayout(const std::vector<FieldDef>& fields) {
  // The offset width must be known before any slot is placed, since it shifts the slots after a
  // text. A memo or an unsized string has no bound and forces wide offsets. One string of 16383
  // characters gives 65532 bytes and stays narrow; 16384 gives 65536 and goes wide.
  std::uint64_t maxText = 0;
  for (const auto& f : fields) {
    if (f.type == FieldType::Memo || (f.type == FieldType::String && f.size <= 0))
      maxText = UINT64_MAX / 2;
    else if (f.type == FieldType::String)
      maxText += 4u * static_cast<std::uint64_t>(f.size);  // UTF-8: at most 4 bytes a character
  }
  wideOffsets_ = maxText > 0xFFFF;
  // Starts as the presence bits rounded up to whole bytes, then serves as the next free offset: 10
  // fields take 2 bytes, so the first slot sits at offset 2.
  fixedSize_ = static_cast<std::uint32_t>((fields.size() + 7) / 8);
  for (const auto& f : fields) {
    Slot s{f.type, f.size, fixedSize_, -1};
    if (isText(f.type)) {
      s.text = static_cast<int>(textFields_.size());
      textFields_.push_back(static_cast<int>(slots_.size()));
      fixedSize_ += wideOffsets_ ? 4 : 2;
    } else {
      fixedSize_ += slotSize(f.type);
    }
    slots_.push_back(s);
  }
}

// A set bit means a value is present, so zeroed bits read as Null. Field 10 is bit 2 of byte 1.
bool RowLayout::isNull(const std::uint8_t* row, int field) const {
  return (row[field / 8] & (1u << (field % 8))) == 0;
}

// Ends count from the start of the text area, and a text begins where the one before it ends;
// ordinal -1 gives 0, the start of the first text. Texts "ab", "" and "cde" store 2, 2 and 5, so
// the third starts at 2 and is 3 bytes long.
std::uint32_t RowLayout::textEnd(const std::uint8_t* row, int text) const {
  if (text < 0) return 0;
  const std::uint8_t* p = row + slots_[static_cast<std::size_t>(textFields_[text])].offset;
  return wideOffsets_ ? load<std::uint32_t>(p) : load<std::uint16_t>(p);
}

void RowLayout::setTextEnd(std::uint8_t* row, int text, std::uint32_t end) const {
  std::uint8_t* p = row + slots_[static_cast<std::size_t>(textFields_[text])].offset;
  if (wideOffsets_)
    store<std::uint32_t>(p, end);
  else
    store<std::uint16_t>(p, static_cast<std::uint16_t>(end));
}

// The view points into the row's own block and lives no longer than it. A Null text has no bytes
// either; only the presence bit tells it from an empty one.
std::string_view RowLayout::textOf(const std::uint8_t* row, int field) const {
  int t = slots_[static_cast<std::size_t>(field)].text;
  std::uint32_t begin = textEnd(row, t - 1);
  std::uint32_t end = textEnd(row, t);
  return {reinterpret_cast<const char*>(row + fixedSize_ + begin), end - begin};
}

std::size_t RowLayout::size(const std::uint8_t* row) const {
  return fixedSize_ +
         (textFields_.empty() ? 0 : textEnd(row, static_cast<int>(textFields_.size()) - 1));
}

var::Variant RowLayout::value(const std::uint8_t* row, int field) const {
  if (isNull(row, field)) return {};
  const Slot& s = slots_[static_cast<std::size_t>(field)];
  const std::uint8_t* p = row + s.offset;
  switch (s.type) {
    case FieldType::Boolean:
      return var::Variant{*p != 0};
    case FieldType::SmallInt:
      return var::Variant{static_cast<std::int64_t>(load<std::int16_t>(p))};
    case FieldType::Integer:
      return var::Variant{static_cast<std::int64_t>(load<std::int32_t>(p))};
    case FieldType::LargeInt:
      return var::Variant{load<std::int64_t>(p)};
    case FieldType::Float:
      return var::Variant{load<double>(p)};
    case FieldType::Decimal:
      return var::Variant{var::Decimal{load<std::int64_t>(p), s.scale}};
    case FieldType::Date:
      return var::Variant{var::Date{load<std::int32_t>(p)}};
    case FieldType::Timestamp:
      return var::Variant{
          var::Timestamp{var::Date{load<std::int32_t>(p)}, var::Time{load<std::uint32_t>(p + 4)}}};
    case FieldType::String:
    case FieldType::Memo:
      return var::Variant{std::string(textOf(row, field))};
  }
  return {};
}

// Builds a fresh block and leaves `old` as it was, but `old` must outlive the call because its
// untouched texts are copied from it near the end.
RowBytes RowLayout::encode(const std::uint8_t* old, const std::vector<var::Variant>& values,
                           const std::vector<bool>& touched) const {
  // The texts first: their bytes decide the row's size.
  std::uint32_t textBytes = 0;
  std::vector<std::string_view> texts(textFields_.size());
  for (std::size_t t = 0; t < textFields_.size(); ++t) {
    auto f = static_cast<std::size_t>(textFields_[t]);
    if (touched[f])
      texts[t] = values[f].isNull() ? std::string_view{} : std::string_view{values[f].asString()};
    else if (old)
      texts[t] = textOf(old, static_cast<int>(f));
    textBytes += static_cast<std::uint32_t>(texts[t].size());
  }
  if (!wideOffsets_ && textBytes > 0xFFFF)
    throw DataSetError("Текстовые значения записи набора данных длиннее 65535 байт");
  RowBytes row(new std::uint8_t[fixedSize_ + textBytes]);
  // Untouched fields keep their presence bits and slots through this copy; without an old row the
  // zeros make them Null.
  if (old)
    std::memcpy(row.get(), old, fixedSize_);
  else
    std::memset(row.get(), 0, fixedSize_);

  for (std::size_t f = 0; f < slots_.size(); ++f) {
    if (!touched[f]) continue;
    const Slot& s = slots_[f];
    const var::Variant& v = values[f];
    auto bit = static_cast<std::uint8_t>(1u << (f % 8));
    if (v.isNull()) {
      // Only the bit is cleared and the slot may keep its former bytes, so readers must test
      // isNull() before they use a slot.
      row[f / 8] &= static_cast<std::uint8_t>(~bit);
      continue;
    }
    row[f / 8] |= bit;
    std::uint8_t* p = row.get() + s.offset;
    switch (s.type) {
      case FieldType::Boolean:
        *p = v.asBool() ? 1 : 0;
        break;
      case FieldType::SmallInt:
        store(p, static_cast<std::int16_t>(v.asInt()));
        break;
      case FieldType::Integer:
        store(p, static_cast<std::int32_t>(v.asInt()));
        break;
      case FieldType::LargeInt:
        store(p, v.asInt());
        break;
      case FieldType::Float:
        store(p, v.asDouble());
        break;
      case FieldType::Decimal:
        // Stored at the field's scale, so compare() can order the units of two rows as plain
        // integers.
        store(p, v.asDecimal(s.scale).units);
        break;
      case FieldType::Date:
        store(p, v.asDate().days);
        break;
      case FieldType::Timestamp: {
        var::Timestamp ts = v.asTimestamp();
        store(p, ts.date.days);
        store(p + 4, ts.time.ticks);
        break;
      }
      case FieldType::String:
      case FieldType::Memo:
        break;
    }
  }
  // Untouched texts are written again too: a text that grows or shrinks moves those behind it, so
  // the ends copied from the old row no longer hold.
  std::uint32_t end = 0;
  for (std::size_t t = 0; t < textFields_.size(); ++t) {
    if (!texts[t].empty())
      std::memcpy(row.get() + fixedSize_ + end, texts[t].data(), texts[t].size());
    end += static_cast<std::uint32_t>(texts[t].size());
    setTextEnd(row.get(), static_cast<int>(t), end);
  }
  return row;
}

int RowLayout::compare(int field, const std::uint8_t* a, const std::uint8_t* b,
                       bool ignoreCase) const {
  bool na = isNull(a, field);
  bool nb = isNull(b, field);
  if (na || nb) return na == nb ? 0 : na ? -1 : 1;
  const Slot& s = slots_[static_cast<std::size_t>(field)];
  const std::uint8_t* pa = a + s.offset;
  const std::uint8_t* pb = b + s.offset;
  switch (s.type) {
    case FieldType::Boolean:
      return order(*pa, *pb);
    case FieldType::SmallInt:
      return order(load<std::int16_t>(pa), load<std::int16_t>(pb));
    case FieldType::Integer:
    case FieldType::Date:
      return order(load<std::int32_t>(pa), load<std::int32_t>(pb));
    case FieldType::LargeInt:
    case FieldType::Decimal:
      return order(load<std::int64_t>(pa), load<std::int64_t>(pb));
    case FieldType::Float:
      return order(load<double>(pa), load<double>(pb));
    case FieldType::Timestamp: {
      int c = order(load<std::int32_t>(pa), load<std::int32_t>(pb));
      return c ? c : order(load<std::uint32_t>(pa + 4), load<std::uint32_t>(pb + 4));
    }
    case FieldType::String:
    case FieldType::Memo:
      return compareText(textOf(a, field), textOf(b, field), ignoreCase);
  }
  return 0;
}

// Exact equality for key lookups: text case counts and slots are compared as raw bytes. It must
// stay in step with hash(), which reads the same bytes, or KeyMap::find() would miss equal keys.
bool RowLayout::same(int field, const std::uint8_t* a, const std::uint8_t* b) const {
  bool na = isNull(a, field);
  bool nb = isNull(b, field);
  if (na || nb) return na == nb;
  const Slot& s = slots_[static_cast<std::size_t>(field)];
  if (s.text >= 0) return textOf(a, field) == textOf(b, field);
  return std::memcmp(a + s.offset, b + s.offset, slotSize(s.type)) == 0;
}

namespace {
template <typename U>
void appendBigEndian(U v, std::string& out) {
  for (int shift = static_cast<int>(sizeof(U) * 8) - 8; shift >= 0; shift -= 8)
    out += static_cast<char>((v >> shift) & 0xFF);
}
}  // namespace

// Lets the keys of several fields be joined and compared as one string. compareText and
// appendTextSortKey must agree on the order of texts, because an index is sorted by these keys but
// searched with compare().
void RowLayout::appendSortKey(int field, const std::uint8_t* row, bool ignoreCase, bool descending,
                              std::string& out) const {
  std::size_t start = out.size();
  if (isNull(row, field)) {
    out += '\0';  // Null first
  } else {
    out += '\1';
    const Slot& s = slots_[static_cast<std::size_t>(field)];
    const std::uint8_t* p = row + s.offset;
    switch (s.type) {
      case FieldType::Boolean:
        out += static_cast<char>(*p);
        break;
      case FieldType::SmallInt:
        // Flipping the sign bit puts negatives before positives. The xor widens the value to 32
        // bits, so four bytes are appended: -1 gives 00 00 7F FF and 1 gives 00 00 80 01.
        appendBigEndian(static_cast<std::uint16_t>(load<std::int16_t>(p)) ^ 0x8000u, out);
        break;
      case FieldType::Integer:
      case FieldType::Date:
        appendBigEndian(static_cast<std::uint32_t>(load<std::int32_t>(p)) ^ 0x80000000u, out);
        break;
      case FieldType::LargeInt:
      case FieldType::Decimal:
        appendBigEndian(static_cast<std::uint64_t>(load<std::int64_t>(p)) ^ (1ull << 63), out);
        break;
      case FieldType::Float: {
        double d = load<double>(p);
        if (d == 0) d = 0;  // -0 equals 0
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        // Positive doubles already order as integers and need only the sign bit set; negative ones
        // run backwards, so all their bits are flipped. -2.0 gives 3FFFFFFFFFFFFFFF, -1.0 gives
        // 400FFFFFFFFFFFFF and 1.0 gives BFF0000000000000.
        appendBigEndian((bits >> 63) ? ~bits : bits ^ (1ull << 63), out);
        break;
      }
      case FieldType::Timestamp:
        appendBigEndian(static_cast<std::uint32_t>(load<std::int32_t>(p)) ^ 0x80000000u, out);
        appendBigEndian(load<std::uint32_t>(p + 4), out);
        break;
      case FieldType::String:
      case FieldType::Memo:
        appendTextSortKey(textOf(row, field), ignoreCase, out);
        break;
    }
  }
  // Only the bytes added by this call are inverted, since `out` may already hold the keys of
  // earlier fields. The Null mark is inverted too, 00 to FF and 01 to FE, so Nulls go last, as in
  // OrderedIndex::compare().
  if (descending)
    for (std::size_t i = start; i < out.size(); ++i) out[i] = static_cast<char>(~out[i]);
}

std::size_t RowLayout::hash(int field, const std::uint8_t* row) const {
  if (isNull(row, field)) return 0x9E3779B97F4A7C15ull;
  const Slot& s = slots_[static_cast<std::size_t>(field)];
  if (s.text >= 0) return std::hash<std::string_view>{}(textOf(row, field));
  std::string_view raw{reinterpret_cast<const char*>(row + s.offset), slotSize(s.type)};
  return std::hash<std::string_view>{}(raw);
}

// ---------------------------------------------------------------------------------------------

// Built from each row's sort key, which orders as compare() does: one pass over the rows,
// then a sort of short contiguous keys instead of comparisons that decode two rows each.
OrderedIndex::OrderedIndex(const Table& table, IndexKey key) : table_(table), key_(std::move(key)) {
  std::vector<std::pair<std::string, RowId>> keys(table_.rows.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    keys[i].second = static_cast<RowId>(i);
    for (std::size_t f = 0; f < key_.fields.size(); ++f)
      table_.layout.appendSortKey(key_.fields[f], table_.row(keys[i].second), key_.ignoreCase,
                                  key_.descending[f], keys[i].first);
  }
  std::sort(keys.begin(), keys.end());  // equal keys by row id: the order of appending
  order_.reserve(keys.size());
  for (const auto& k : keys) order_.push_back(k.second);
}

int OrderedIndex::compare(const std::uint8_t* a, const std::uint8_t* b, int fields) const {
  auto n = fields < 0 ? key_.fields.size() : static_cast<std::size_t>(fields);
  for (std::size_t i = 0; i < n && i < key_.fields.size(); ++i) {
    int c = table_.layout.compare(key_.fields[i], a, b, key_.ignoreCase);
    if (c) return key_.descending[i] ? -c : c;
  }
  return 0;
}

// Rows sorted by the whole key are also sorted by its leading fields, so a shorter probe finds one
// unbroken run. With keys (1,a), (1,b), (2,a) and a probe of 1 on one field, this gives 0 and
// upperBound() gives 2.
std::size_t OrderedIndex::lowerBound(const std::uint8_t* probe, int fields) const {
  return static_cast<std::size_t>(std::lower_bound(order_.begin(), order_.end(), probe,
                                                   [&](RowId id, const std::uint8_t* p) {
                                                     return compare(table_.row(id), p, fields) < 0;
                                                   }) -
                                  order_.begin());
}

std::size_t OrderedIndex::upperBound(const std::uint8_t* probe, int fields) const {
  return static_cast<std::size_t>(std::upper_bound(order_.begin(), order_.end(), probe,
                                                   [&](const std::uint8_t* p, RowId id) {
                                                     return compare(p, table_.row(id), fields) < 0;
                                                   }) -
                                  order_.begin());
}

// Rows of equal keys stay in append order, so a row is found among its equals by its id.
std::size_t OrderedIndex::positionOf(RowId id, const std::uint8_t* row) const {
  // The search reads other rows from the table, so their bytes there must be those the index was
  // sorted by. For an absent id it gives the place to insert: among equals with ids 2 and 7, id 5
  // goes between them.
  auto it = std::lower_bound(order_.begin(), order_.end(), id, [&](RowId other, RowId) {
    int c = compare(table_.row(other), row);
    return c < 0 || (c == 0 && other < id);
  });
  return static_cast<std::size_t>(it - order_.begin());
}

void OrderedIndex::insert(RowId id, const std::uint8_t* row) {
  order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(positionOf(id, row)), id);
}

void OrderedIndex::erase(RowId id, const std::uint8_t* row) {
  std::size_t pos = positionOf(id, row);
  if (pos < order_.size() && order_[pos] == id)
    order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(pos));
}

// ---------------------------------------------------------------------------------------------

KeyMap::KeyMap(const Table& table, std::vector<int> fields)
    : table_(table), fields_(std::move(fields)) {
  rows_.reserve(table_.rows.size());
  for (std::size_t i = 0; i < table_.rows.size(); ++i)
    insert(static_cast<RowId>(i), table_.row(static_cast<RowId>(i)));
}

// The multiplication makes the order of the fields count: field hashes 5 and 7 give 5000008, while
// 7 and 5 give 7000016.
std::size_t KeyMap::hashOf(const std::uint8_t* row) const {
  std::size_t h = 0;
  for (int f : fields_) h = h * 1000003u ^ table_.layout.hash(f, row);
  return h;
}

std::vector<RowId> KeyMap::find(const std::uint8_t* probe) const {
  std::vector<RowId> out;
  auto [from, to] = rows_.equal_range(hashOf(probe));
  for (auto it = from; it != to; ++it) {
    const std::uint8_t* row = table_.row(it->second);
    // Different keys can share a hash, so each candidate is checked field by field.
    if (std::all_of(fields_.begin(), fields_.end(),
                    [&](int f) { return table_.layout.same(f, row, probe); }))
      out.push_back(it->second);
  }
  // The multimap promises no order by id among equal hashes; sorting restores the order of
  // appending.
  std::sort(out.begin(), out.end());
  return out;
}

void KeyMap::insert(RowId id, const std::uint8_t* row) {
  rows_.emplace(hashOf(row), id);
}

// The hash is taken from `row`, so the caller must pass the bytes the id was entered under;
// changed ones could lead elsewhere and leave a stale entry.
void KeyMap::erase(RowId id, const std::uint8_t* row) {
  auto [from, to] = rows_.equal_range(hashOf(row));
  for (auto it = from; it != to; ++it)
    if (it->second == id) {
      rows_.erase(it);
      return;
    }
}

// ---------------------------------------------------------------------------------------------

namespace {
// Only ASCII letters are folded; the bytes of other UTF-8 characters pass unchanged, so those must
// match in case.
std::string upperName(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}
}  // namespace

// `fields` is declared before `layout` in the class, so it is filled by the time the layout reads
// it. Names meet in upper case: "Id" and "ID" count as a duplicate and throw.
Table::Table(std::vector<FieldDef> defs) : fields(std::move(defs)), layout(fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name.empty()) throw DataSetError("Имя поля набора данных не указано");
    if (!byName.emplace(upperName(fields[i].name), static_cast<int>(i)).second)
      throw DataSetError("Поле '" + fields[i].name + "' описано дважды");
  }
}

int Table::fieldIndex(std::string_view name) const {
  auto it = byName.find(upperName(name));
  return it == byName.end() ? -1 : it->second;
}

RowId Table::insert(RowBytes row) {
  if (rows.size() >= UINT32_MAX) throw DataSetError("Слишком много записей в наборе данных");
  auto id = static_cast<RowId>(rows.size());
  rows.push_back(std::move(row));
  for (auto& index : indexes) index->insert(id, rows.back().get());
  for (auto& map : keyMaps) map->insert(id, rows.back().get());
  ++generation;
  return id;
}

// Indexes whose key changes drop the id before the new row is stored, because their binary search
// reads rows through the table and would meet a row out of order. Afterwards the same comparison
// picks the indexes that must take the id back.
void Table::replace(RowId id, RowBytes row) {
  const std::uint8_t* old = rows[id].get();
  for (auto& index : indexes) {
    if (index->compare(old, row.get()) == 0) continue;  // same key, same place
    index->erase(id, old);
  }
  for (auto& map : keyMaps) {
    const auto& f = map->fields();
    if (std::all_of(f.begin(), f.end(), [&](int i) { return layout.same(i, old, row.get()); }))
      continue;
    map->erase(id, old);
    map->insert(id, row.get());
  }
  // Moving the pointer leaves the block in place; `previous` keeps the old bytes alive for the
  // comparison below and frees them on return, so earlier pointers to this row end here.
  RowBytes previous = std::move(rows[id]);
  rows[id] = std::move(row);
  for (auto& index : indexes)
    if (index->compare(previous.get(), rows[id].get()) != 0) index->insert(id, rows[id].get());
  ++generation;
}

void Table::clear() {
  rows.clear();
  for (auto& index : indexes) index->clear();
  for (auto& map : keyMaps) map->clear();
  ++generation;
}

// The first request for a key builds the index from the present rows; later ones reuse it. The
// index refers to this table, which must therefore stay at its address. The returned reference
// survives later additions, as each index is allocated on its own.
OrderedIndex& Table::indexFor(const IndexKey& key) {
  for (auto& index : indexes)
    if (index->key() == key) return *index;
  indexes.push_back(std::make_unique<OrderedIndex>(*this, key));
  return *indexes.back();
}

KeyMap& Table::keyMapFor(const std::vector<int>& keyFields) {
  for (auto& map : keyMaps)
    if (map->fields() == keyFields) return *map;
  keyMaps.push_back(std::make_unique<KeyMap>(*this, keyFields));
  return *keyMaps.back();
}

std::size_t Table::memoryBytes() const {
  std::size_t bytes = rows.capacity() * sizeof(RowBytes);
  for (const auto& r : rows) bytes += layout.size(r.get());
  for (const auto& index : indexes) bytes += index->order().capacity() * sizeof(RowId);
  return bytes;
}

}  // namespace ds::detail
