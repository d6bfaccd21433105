/*
 * Runs a cursor over a table of encoded rows that clones share through table_, while each dataset
 * keeps its own order, range, filter and pending edit. Moves go through sync(), which refreshes
 * the range bounds and the current position once the table's generation has changed, and then test
 * rows with visible(). Writing collects converted values in buffer_, and post() encodes them into
 * the table. Key searches and ranges turn their values into a probe row of the same encoding, so
 * an index can compare it with stored rows directly. The row number row_ identifies the current
 * row, and pos_ is derived from it for the order in use.
 */
#include "platform/dataset/memory_dataset.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "platform/dataset/filter_expression.h"
#include "platform/dataset/row_store.h"
#include "platform/text/encoding.h"

namespace ds {

namespace {

const char* typeName(FieldType type) {
  switch (type) {
    case FieldType::Boolean:
      return "Boolean";
    case FieldType::SmallInt:
      return "SmallInt";
    case FieldType::Integer:
      return "Integer";
    case FieldType::LargeInt:
      return "LargeInt";
    case FieldType::Float:
      return "Float";
    case FieldType::Decimal:
      return "Decimal";
    case FieldType::String:
      return "String";
    case FieldType::Date:
      return "Date";
    case FieldType::Timestamp:
      return "Timestamp";
    case FieldType::Memo:
      return "Memo";
  }
  // The switch has no default, so a compiler can warn when a FieldType is added without a name
  // here.
  return "?";
}

// Both bounds are allowed values: for a SmallInt 32767 passes and 32768 throws. The result stays a
// 64-bit integer whatever the width of the field.
var::Variant checkedInt(const FieldDef& def, std::int64_t v, std::int64_t lo, std::int64_t hi) {
  if (v < lo || v > hi)
    throw DataSetError(
        fmt::format("Значение {} вне диапазона поля '{}' ({}..{})", v, def.name, lo, hi));
  return var::Variant{v};
}

// Put into generation_ to make the next sync() recompute bounds and position although the table
// itself has not changed. It works as long as no table counts up to this value.
constexpr std::uint64_t kStale = std::numeric_limits<std::uint64_t>::max();

}  // namespace

// The treatment of a value that does not fit depends on the type: a String longer than its size is
// cut silently, while an integer out of range throws.
var::Variant convertToField(const FieldDef& def, const var::Variant& value) {
  if (value.isNull()) return {};
  if (def.type == FieldType::String || def.type == FieldType::Memo) {
    std::string s = value.isString() ? value.asString() : value.text();
    // A text of no more bytes than characters allowed fits without counting them.
    if (def.type == FieldType::String && def.size > 0 &&
        s.size() > static_cast<std::size_t>(def.size) &&
        text::length(s) > static_cast<std::size_t>(def.size))
      s = text::left(s, static_cast<std::size_t>(def.size));
    return var::Variant{std::move(s)};
  }
  // Text fields have returned by now, so an empty text stays an empty text in String and Memo and
  // becomes Null in the other types.
  if (value.isString() && value.asString().empty()) return {};
  // Conversion errors of the variant are rethrown as DataSetError, so callers have one type to
  // catch and the message names the field.
  try {
    switch (def.type) {
      case FieldType::Boolean:
        return var::Variant{value.asBool()};
      case FieldType::SmallInt:
        return checkedInt(def, value.asInt(), std::numeric_limits<std::int16_t>::min(),
                          std::numeric_limits<std::int16_t>::max());
      case FieldType::Integer:
        return checkedInt(def, value.asInt(), std::numeric_limits<std::int32_t>::min(),
                          std::numeric_limits<std::int32_t>::max());
      case FieldType::LargeInt:
        return var::Variant{value.asInt()};
      case FieldType::Float:
        return var::Variant{value.asDouble()};
      case FieldType::Decimal:
        // For a Decimal the size is the scale, not a length limit.
        return var::Variant{value.asDecimal(def.size)};
      case FieldType::Date:
        return var::Variant{value.asDate()};
      case FieldType::Timestamp:
        return var::Variant{value.asTimestamp()};
      case FieldType::String:
      case FieldType::Memo:
        break;
    }
  } catch (const var::VariantError& e) {
    throw DataSetError(fmt::format("Значение '{}' недопустимо для поля '{}' типа {}: {}",
                                   value.text(), def.name, typeName(def.type), e.what()));
  }
  return {};
}

// Converts a search value, refusing one that the field could not hold exactly. Without this a
// search could match a row that differs from what was asked: if 2.5 became 2 in an Integer field,
// it would find rows holding 2.
var::Variant detail::convertKey(const FieldDef& def, const var::Variant& value) {
  FieldDef whole = def;
  // With the limit lifted the key is not cut. In a field of size 3 the key "abcd" would otherwise
  // become "abc" and match a stored "abc".
  if (whole.type == FieldType::String) whole.size = 0;
  var::Variant key = convertToField(whole, value);
  bool changed = false;
  if (value.isNumeric() && key.isNumeric()) changed = !(key == value);
  // A number given as text is compared with its exact decimal reading. Float is left out, because
  // a double cannot hold a text such as "0.1" exactly and ordinary keys would be refused.
  if (value.isString() && key.isNumeric() && def.type != FieldType::Float) {
    try {
      changed = !(key == var::Variant{var::Decimal::parse(value.asString())});
    } catch (const var::VariantError&) {
      changed = true;  // converted by the field's own rules, yet no plain number
    }
  }
  // A Date has no room for a time of day, so a timestamp passes as a key only at midnight.
  if (value.isTimestamp() && def.type == FieldType::Date)
    changed = value.asTimestamp().time.ticks != 0;
  if (changed)
    throw DataSetError(fmt::format("Значение {} поля '{}' типа {} не хранится точно", value.text(),
                                   def.name, typeName(def.type)));
  return key;
}

// ---------------------------------------------------------------------------------------------

var::Variant RowView::value(int index) const {
  if (index < 0 || index >= static_cast<int>(table_.fields.size()))
    throw DataSetError(fmt::format("Номер поля {} вне диапазона 0..{}", index,
                                   static_cast<int>(table_.fields.size()) - 1));
  return table_.layout.value(row_, index);
}

var::Variant RowView::value(std::string_view name) const {
  int index = table_.fieldIndex(name);
  if (index < 0) throw DataSetError(fmt::format("Поле '{}' не найдено", name));
  return table_.layout.value(row_, index);
}

// ---------------------------------------------------------------------------------------------

struct MemDataSet::Range {
  // The bounds are kept as encoded probe rows, so sync() can search for them again after the rows
  // change without converting the values anew.
  std::vector<std::uint8_t> start;
  std::vector<std::uint8_t> end;
  // How many leading index fields each bound gives a value for. The remaining fields of the probe
  // row are Null and must not take part in the comparison.
  int startFields = 0;
  int endFields = 0;
};

// An empty table is made even without fields, so table_ can be dereferenced before
// createDataSet().
MemDataSet::MemDataSet() : table_(std::make_shared<detail::Table>(std::vector<FieldDef>{})) {
  active_ = false;
}

MemDataSet::MemDataSet(std::vector<FieldDef> fields) {
  createDataSet(std::move(fields));
}

// A moved-from dataset has no table_; it needs an assignment or createDataSet() before other use.
// The raw index_ may be moved along, because the table changes hands without changing its address.
MemDataSet::MemDataSet(MemDataSet&&) noexcept = default;
MemDataSet& MemDataSet::operator=(MemDataSet&&) noexcept = default;
MemDataSet::~MemDataSet() = default;

void MemDataSet::createDataSet(std::vector<FieldDef> fields) {
  // The new table is built before anything is changed, so field definitions that it rejects leave
  // the present dataset as it was.
  auto table = std::make_shared<detail::Table>(std::move(fields));
  table_ = std::move(table);
  index_ = nullptr;
  indexName_.clear();
  indexFields_.clear();
  range_.reset();
  filter_ = nullptr;
  state_ = State::Browse;
  buffer_.assign(table_->fields.size(), var::Variant{});
  touched_.assign(table_->fields.size(), false);
  touchedList_.clear();
  active_ = true;
  // The generation remembered from the old table could equal that of the new one, and sync() would
  // then keep the old bounds.
  generation_ = kStale;
  seekFirst();
}

int MemDataSet::fieldCount() const {
  return static_cast<int>(table_->fields.size());
}

const std::string& MemDataSet::fieldName(int index) const {
  return fieldDef(index).name;
}

int MemDataSet::fieldIndex(std::string_view name) const {
  return table_->fieldIndex(name);
}

const FieldDef& MemDataSet::fieldDef(int index) const {
  requireIndex(index);
  return table_->fields[static_cast<std::size_t>(index)];
}

void MemDataSet::requireActive() const {
  if (!active_) throw DataSetError("Операция невозможна: набор данных закрыт");
}

void MemDataSet::requireIndex(int index) const {
  if (index < 0 || index >= fieldCount())
    throw DataSetError(fmt::format("Номер поля {} вне диапазона 0..{}", index, fieldCount() - 1));
}

void MemDataSet::requireOrder(const char* what) const {
  if (!index_) throw DataSetError(fmt::format("{}: у набора данных нет текущего индекса", what));
}

// ---------------------------------------------------------------------------------------------
// The cursor.

std::size_t MemDataSet::orderSize() const {
  return index_ ? index_->order().size() : table_->rows.size();
}

// A position is a place in the current order, a row is a number in storage; without an index the
// two are the same. The position is not checked, so callers stay below orderSize().
std::uint32_t MemDataSet::rowAt(std::size_t pos) const {
  return index_ ? index_->order()[pos] : static_cast<std::uint32_t>(pos);
}

std::size_t MemDataSet::positionOf(std::uint32_t row) const {
  return index_ ? index_->positionOf(row, table_->row(row)) : row;
}

// Brings the cached bounds and position in line with the table, which this dataset or a clone may
// have changed. It is const because reading methods need it too, so even those write the mutable
// fields. Positions must not be used before it has run.
void MemDataSet::sync() const {
  if (generation_ == table_->generation) return;
  generation_ = table_->generation;
  // The range becomes the half-open span lo_..hi_. With ascending keys 1, 3, 4, 5, 7 and a range
  // from 3 to 5, lo_ is 1 and hi_ is 4, which makes three rows.
  if (range_ && index_) {
    lo_ = index_->lowerBound(range_->start.data(), range_->startFields);
    // If the end key sorts before the start key, the upper bound falls below lo_; the maximum then
    // gives an empty span instead of a negative length.
    hi_ = std::max(lo_, index_->upperBound(range_->end.data(), range_->endFields));
  } else {
    lo_ = 0;
    hi_ = orderSize();
  }
  // The row keeps its number while its place may shift: a row inserted ahead of it moves it from
  // position 2 to 3. The size test covers rows that were emptied through a clone.
  if (hasRow_ && row_ < table_->rows.size()) pos_ = positionOf(row_);
}

// The bounds are tested first, which keeps rowAt() within the order. The filter sees the stored
// row, so values of a pending edit have no effect until they are posted.
bool MemDataSet::visible(std::size_t pos) const {
  if (pos < lo_ || pos >= hi_) return false;
  return !filter_ || filter_(RowView(*table_, table_->row(rowAt(pos))));
}

// Sets position and row together so they cannot disagree. The caller sets bof_ and eof_, and must
// have called sync() before choosing the position.
void MemDataSet::moveTo(std::size_t pos) {
  pos_ = pos;
  row_ = rowAt(pos);
  hasRow_ = true;
}

// Neither checks for an open dataset nor posts a change, which lets createDataSet() and clone()
// use it during setup. When no row is visible, bof_ and eof_ are both true and hasRow_ is false.
void MemDataSet::seekFirst() {
  sync();
  std::size_t pos = lo_;
  while (pos < hi_ && !visible(pos)) ++pos;
  bof_ = true;
  if (pos < hi_) {
    moveTo(pos);
    eof_ = false;
  } else {
    hasRow_ = false;
    eof_ = true;
  }
}

void MemDataSet::first() {
  requireActive();
  // The pending values belong to row_, so they are stored before the cursor leaves it. The other
  // methods that post first do so for the same reason.
  if (state_ != State::Browse) post();
  seekFirst();
}

// Posting an edit of an index field can move the row within the order, and the walk then goes on
// from its new place. A loop that changes the fields it is ordered by may therefore meet rows
// twice or pass over some.
void MemDataSet::next() {
  requireActive();
  if (state_ != State::Browse) post();
  sync();
  if (eof_) return;
  bof_ = false;
  // An edit may have put the current row ahead of the range; the maximum makes the walk resume at
  // the range's first row. Without a current row it goes straight to the end.
  std::size_t pos = hasRow_ ? std::max(pos_ + 1, lo_) : hi_;
  while (pos < hi_ && !visible(pos)) ++pos;
  // At the end pos_ and row_ stay on the last row, which is why recNo() still answers there while
  // value() gives Null.
  if (pos < hi_)
    moveTo(pos);
  else
    eof_ = true;
}

var::Variant MemDataSet::value(int index) const {
  requireActive();
  requireIndex(index);
  auto i = static_cast<std::size_t>(index);
  // While a change is pending, a field that was set comes from the buffer. One that was not set
  // comes from the stored row in an edit and is Null in an insert.
  if (state_ != State::Browse) {
    if (touched_[i]) return buffer_[i];
    return state_ == State::Edit ? table_->layout.value(table_->row(row_), index) : var::Variant{};
  }
  if (!hasRow_ || eof_ || row_ >= table_->rows.size()) return {};
  return table_->layout.value(table_->row(row_), index);
}

void MemDataSet::close() {
  // A pending change is dropped, not posted. There is no check for an open dataset, so closing
  // twice does no harm.
  if (state_ != State::Browse) cancel();
  active_ = false;
  hasRow_ = false;
  bof_ = eof_ = true;
}

void MemDataSet::open() {
  active_ = true;
  first();
}

// Without a filter this is a subtraction; with one the predicate runs on every row of the range,
// so avoid calling it inside a loop over the rows.
int MemDataSet::recordCount() const {
  sync();
  if (!filter_) return static_cast<int>(hi_ - lo_);
  int count = 0;
  for (std::size_t pos = lo_; pos < hi_; ++pos) count += visible(pos) ? 1 : 0;
  return count;
}

int MemDataSet::recNo() const {
  sync();
  // A current row can lie outside the range, for instance after an edit of its key, and then has
  // no number.
  if (!hasRow_ || pos_ < lo_ || pos_ >= hi_) return -1;
  if (!filter_) return static_cast<int>(pos_ - lo_);
  int count = 0;
  // Counts the visible rows ahead of the current one. With lo_ 3 and pos_ 5 the answer is 2, or 1
  // if the filter hides position 4.
  for (std::size_t pos = lo_; pos < pos_; ++pos) count += visible(pos) ? 1 : 0;
  return count;
}

// ---------------------------------------------------------------------------------------------
// Writing.

void MemDataSet::resetBuffer() {
  // Clears just the fields that were set, so the cost follows the size of the change and not the
  // width of the table. Entries outside touchedList_ are already Null and false.
  for (int i : touchedList_) {
    buffer_[static_cast<std::size_t>(i)] = var::Variant{};
    touched_[static_cast<std::size_t>(i)] = false;
  }
  touchedList_.clear();
}

// Nothing enters the table until post(). The cursor is left alone, so after cancel() the former
// row is current again.
void MemDataSet::append() {
  requireActive();
  if (state_ != State::Browse) post();
  resetBuffer();
  state_ = State::Insert;
}

void MemDataSet::edit() {
  requireActive();
  // A second edit() keeps the values set so far. After an insert, by contrast, the new row is
  // posted and becomes the one being edited.
  if (state_ == State::Edit) return;
  if (state_ == State::Insert) post();
  sync();
  if (!hasRow_ || eof_) throw DataSetError("Нет текущей записи для редактирования");
  resetBuffer();
  state_ = State::Edit;
}

// In browse state this changes nothing. If encoding or storing throws, the buffer and the state
// are kept, so the caller can correct the value or cancel.
void MemDataSet::post() {
  requireActive();
  if (state_ == State::Insert) {
    // Without a base row the fields that were not set are encoded as Null. row_ has to be assigned
    // before sync(), which looks up the position of that row; the new row becomes current even if
    // the range or filter hides it.
    row_ = table_->insert(table_->layout.encode(nullptr, buffer_, touched_));
    hasRow_ = true;
    bof_ = eof_ = false;
    sync();
  } else if (state_ == State::Edit && !touchedList_.empty()) {
    // The stored row supplies the fields that were not set, so changes posted to them through a
    // clone in the meantime survive. An edit that set nothing skips the replacement altogether.
    table_->replace(row_, table_->layout.encode(table_->row(row_), buffer_, touched_));
    sync();
  }
  resetBuffer();
  state_ = State::Browse;
}

void MemDataSet::cancel() {
  resetBuffer();
  state_ = State::Browse;
}

void MemDataSet::setValue(int index, const var::Variant& value) {
  requireActive();
  requireIndex(index);
  if (state_ == State::Browse)
    throw DataSetError("Набор данных не в режиме редактирования или вставки");
  auto i = static_cast<std::size_t>(index);
  // Conversion comes before the field is marked, so a refused value leaves the field as it was.
  buffer_[i] = convertToField(table_->fields[i], value);
  // The mark tells a field set to Null from one not set at all, and keeps each index in
  // touchedList_ once.
  if (!touched_[i]) {
    touched_[i] = true;
    touchedList_.push_back(index);
  }
}

void MemDataSet::setValue(std::string_view name, const var::Variant& value) {
  setValue(requireField(name), value);
}

void MemDataSet::appendRecord(std::initializer_list<var::Variant> values) {
  // Checked before append(), so a call with too many values neither posts a pending change nor
  // starts a row.
  if (values.size() > table_->fields.size())
    throw DataSetError(
        fmt::format("Значений {} больше, чем полей {}", values.size(), table_->fields.size()));
  append();
  int index = 0;
  try {
    for (const auto& v : values) setValue(index++, v);
  } catch (...) {
    // Drops the half-filled row and returns to browse state. A change that was pending before the
    // call has already been posted by append() and stays.
    cancel();
    throw;
  }
  post();
}

void MemDataSet::emptyDataSet() {
  requireActive();
  cancel();
  table_->clear();
  // sync() does not clear hasRow_, so the cursor is ended here.
  hasRow_ = false;
  bof_ = eof_ = true;
}

// ---------------------------------------------------------------------------------------------
// Indexes, keys and ranges.

std::vector<int> MemDataSet::parseFields(std::string_view list) const {
  std::vector<int> fields;
  while (!list.empty()) {
    // Empty parts are skipped: "A; ;B;" gives the fields A and B. An unknown name is refused by
    // requireField().
    std::size_t cut = list.find(';');
    std::string name = text::trim(list.substr(0, cut));
    list = cut == std::string_view::npos ? std::string_view{} : list.substr(cut + 1);
    if (name.empty()) continue;
    fields.push_back(requireField(name));
  }
  return fields;
}

// Encodes key values as a row in which the other fields are Null. Fewer values than fields are
// allowed, so the caller must also pass on how many count.
std::vector<std::uint8_t> MemDataSet::probe(const std::vector<int>& fields,
                                            const std::vector<var::Variant>& values) const {
  std::size_t n = table_->fields.size();
  // The scratch vectors are kept between calls and are resized when the number of fields has
  // changed.
  if (probeValues_.size() != n) {
    probeValues_.assign(n, var::Variant{});
    probeTouched_.assign(n, false);
  }
  // Runs on success and on failure alike; a value left behind would slip into the next probe row.
  auto reset = [&] {
    for (int f : fields) {
      probeValues_[static_cast<std::size_t>(f)] = var::Variant{};
      probeTouched_[static_cast<std::size_t>(f)] = false;
    }
  };
  detail::RowBytes bytes;
  try {
    for (std::size_t k = 0; k < fields.size() && k < values.size(); ++k) {
      auto f = static_cast<std::size_t>(fields[k]);
      probeValues_[f] = detail::convertKey(table_->fields[f], values[k]);
      probeTouched_[f] = true;
    }
    bytes = table_->layout.encode(nullptr, probeValues_, probeTouched_);
  } catch (...) {
    reset();
    throw;
  }
  reset();
  return {bytes.get(), bytes.get() + table_->layout.size(bytes.get())};
}

void MemDataSet::addIndex(const IndexDef& def) {
  if (def.name.empty()) throw DataSetError("Имя индекса набора данных не указано");
  // The definitions live in the shared table, so a name taken through a clone counts as well.
  for (const auto& named : table_->named)
    if (sameFieldName(named.name, def.name))
      throw DataSetError(fmt::format("Индекс '{}' описан дважды", def.name));
  detail::IndexKey key;
  key.fields = parseFields(def.fields);
  if (key.fields.empty())
    throw DataSetError(fmt::format("Для индекса '{}' не указаны поля", def.name));
  key.descending.assign(key.fields.size(), false);
  // Descending flags go by place in the key, not by field number: for "PRS_NAME;PRS_CD" with
  // "PRS_CD" descending they are false, true.
  for (int f : parseFields(def.descending)) {
    auto it = std::find(key.fields.begin(), key.fields.end(), f);
    if (it == key.fields.end())
      throw DataSetError(fmt::format("Поле '{}' убывания не входит в индекс '{}'",
                                     table_->fields[static_cast<std::size_t>(f)].name, def.name));
    key.descending[static_cast<std::size_t>(it - key.fields.begin())] = true;
  }
  key.ignoreCase = def.ignoreCase;
  table_->named.push_back({def.name, std::move(key)});
}

// A null index means the order of appending. The pending change is posted while the old index is
// still in place. The range is dropped because its bounds were encoded for the old index's fields;
// the filter stays.
void MemDataSet::useIndex(detail::OrderedIndex* index, std::string name, std::string fields) {
  requireActive();
  if (state_ != State::Browse) post();
  index_ = index;
  indexName_ = std::move(name);
  indexFields_ = std::move(fields);
  range_.reset();
  generation_ = kStale;
  seekFirst();
}

void MemDataSet::setIndex(std::string_view name) {
  for (const auto& named : table_->named) {
    if (!sameFieldName(named.name, name)) continue;
    std::string fields;
    // The list is rebuilt from the field definitions, so indexFieldNames() gives names as the
    // table spells them. setIndexFields() keeps the caller's text instead.
    for (int f : named.key.fields)
      fields += (fields.empty() ? "" : ";") + table_->fields[static_cast<std::size_t>(f)].name;
    useIndex(&table_->indexFor(named.key), named.name, std::move(fields));
    return;
  }
  throw DataSetError(fmt::format("Индекс '{}' не найден", name));
}

void MemDataSet::setIndexFields(std::string_view fields) {
  detail::IndexKey key;
  key.fields = parseFields(fields);
  if (key.fields.empty()) {
    useIndex(nullptr, {}, {});
    return;
  }
  key.descending.assign(key.fields.size(), false);
  useIndex(&table_->indexFor(key), {}, std::string(fields));
}

bool MemDataSet::findKey(const std::vector<var::Variant>& key) {
  requireActive();
  if (state_ != State::Browse) post();
  requireOrder("Поиск по ключу");
  const auto& fields = index_->key().fields;
  if (key.empty() || key.size() > fields.size())
    throw DataSetError(fmt::format("Ключ из {} значений не подходит к индексу из {} полей",
                                   key.size(), fields.size()));
  std::vector<std::uint8_t> p = probe(fields, key);
  int n = static_cast<int>(key.size());
  sync();
  // Equal keys stand together, so the scan starts at the first of them and stops at the first
  // difference. With rows (1,5), (2,3), (2,7) and the key {2} it starts at position 1, and goes on
  // to 2 if the filter hides that row.
  for (std::size_t pos = std::max(index_->lowerBound(p.data(), n), lo_); pos < hi_; ++pos) {
    if (index_->compare(table_->row(rowAt(pos)), p.data(), n) != 0) break;
    if (!visible(pos)) continue;
    moveTo(pos);
    bof_ = eof_ = false;
    return true;
  }
  return false;
}

void MemDataSet::setRange(const std::vector<var::Variant>& start,
                          const std::vector<var::Variant>& end) {
  requireActive();
  if (state_ != State::Browse) post();
  requireOrder("Диапазон");
  const auto& fields = index_->key().fields;
  if (start.size() > fields.size() || end.size() > fields.size())
    throw DataSetError(fmt::format("Границы диапазона длиннее индекса из {} полей", fields.size()));
  // Both bounds are encoded before range_ is replaced, so a value that does not convert leaves the
  // former range in force.
  auto range = std::make_unique<Range>();
  range->start = probe(fields, start);
  range->end = probe(fields, end);
  range->startFields = static_cast<int>(start.size());
  range->endFields = static_cast<int>(end.size());
  range_ = std::move(range);
  generation_ = kStale;
  seekFirst();
}

void MemDataSet::cancelRange() {
  requireActive();
  range_.reset();
  generation_ = kStale;
  seekFirst();
}

bool MemDataSet::hasRange() const {
  return static_cast<bool>(range_);
}

// ---------------------------------------------------------------------------------------------
// Filters, bookmarks, clones and look-ups.

void MemDataSet::setFilter(std::string_view expression) {
  // The text is parsed first, so a faulty expression leaves the old filter and any pending change
  // untouched.
  setFilter(parseFilter(*table_, expression));
}

void MemDataSet::setFilter(Filter filter) {
  requireActive();
  if (state_ != State::Browse) post();
  // The bounds do not depend on the filter, so generation_ need not be made stale. An empty
  // function means no filter, which is how clearFilter() works.
  filter_ = std::move(filter);
  seekFirst();
}

void MemDataSet::clearFilter() {
  setFilter(Filter{});
}

Bookmark MemDataSet::bookmark() const {
  if (!active_ || !hasRow_ || eof_) throw DataSetError("Нет текущей записи для закладки");
  // The storage row number is kept rather than the position, so the bookmark outlives a change of
  // index and also serves the clones, which have the same table.
  return {table_.get(), row_};
}

void MemDataSet::gotoBookmark(const Bookmark& mark) {
  requireActive();
  if (state_ != State::Browse) post();
  if (mark.table != table_.get() || mark.row >= table_->rows.size())
    throw DataSetError("Закладка не относится к записям этого набора данных");
  sync();
  std::size_t pos = positionOf(mark.row);
  // Tested before moving, so a hidden row throws with the cursor still in its place.
  if (!visible(pos))
    throw DataSetError("Запись закладки скрыта диапазоном или фильтром набора данных");
  moveTo(pos);
  bof_ = eof_ = false;
}

// A pending change stays with this dataset; the copy sees the stored rows and starts on the first
// of them.
MemDataSet MemDataSet::clone() const {
  MemDataSet copy;
  copy.table_ = table_;
  copy.buffer_.assign(table_->fields.size(), var::Variant{});
  copy.touched_.assign(table_->fields.size(), false);
  copy.active_ = true;
  copy.generation_ = kStale;
  copy.seekFirst();
  return copy;
}

// Works under any order, because it looks the values up in a key map of the given fields and not
// in the current index. Unlike findKey() it needs a value for each field.
std::optional<std::pair<std::uint32_t, std::size_t>> MemDataSet::matches(
    std::string_view fields, const std::vector<var::Variant>& values) const {
  std::vector<int> keyFields = parseFields(fields);
  if (keyFields.empty() || keyFields.size() != values.size())
    throw DataSetError(fmt::format("Поиск по полям '{}': полей {}, значений {}", fields,
                                   keyFields.size(), values.size()));
  std::vector<std::uint8_t> p = probe(keyFields, values);
  std::vector<std::uint32_t> found = table_->keyMapFor(keyFields).find(p.data());
  sync();
  // The first in this cursor's order among the rows it shows.
  std::size_t best = std::numeric_limits<std::size_t>::max();
  std::uint32_t bestRow = 0;
  // The map gives rows in no order that matters here, so the smallest visible position wins: rows
  // 4 and 9 at positions 7 and 2 give row 9. Comparing positions first spares filter calls.
  for (std::uint32_t row : found) {
    std::size_t pos = positionOf(row);
    if (pos < best && visible(pos)) {
      best = pos;
      bestRow = row;
    }
  }
  if (best == std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return std::make_pair(bestRow, best);
}

bool MemDataSet::locate(std::string_view fields, const std::vector<var::Variant>& values) {
  requireActive();
  if (state_ != State::Browse) post();
  auto found = matches(fields, values);
  if (!found) return false;
  moveTo(found->second);
  bof_ = eof_ = false;
  return true;
}

// Does not post a pending change, so it searches and returns stored values. A Null result can mean
// either that no row matched or that the field of the matching row is Null.
var::Variant MemDataSet::lookup(std::string_view fields, const std::vector<var::Variant>& values,
                                std::string_view resultField) {
  requireActive();
  int result = requireField(resultField);
  auto found = matches(fields, values);
  if (!found) return {};
  return table_->layout.value(table_->row(found->first), result);
}

// Clones share the table and report the same figure, so their results must not be added up. The
// cursor's own buffers are not counted.
std::size_t MemDataSet::memoryBytes() const {
  return table_->memoryBytes();
}

}  // namespace ds
