#include "platform/dataset/memory_dataset.h"

#include <fmt/format.h>

#include <limits>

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
  }
  return "?";
}

var::Variant checkedInt(const FieldDef& def, std::int64_t v, std::int64_t lo, std::int64_t hi) {
  if (v < lo || v > hi)
    throw DataSetError(
        fmt::format("Значение {} вне диапазона поля '{}' ({}..{})", v, def.name, lo, hi));
  return var::Variant{v};
}

}  // namespace

var::Variant convertToField(const FieldDef& def, const var::Variant& value) {
  if (value.isNull()) return {};
  if (def.type == FieldType::String) {
    std::string s = value.text();
    if (def.size > 0 && text::length(s) > static_cast<std::size_t>(def.size))
      s = text::left(s, static_cast<std::size_t>(def.size));
    return var::Variant{std::move(s)};
  }
  if (value.isString() && value.asString().empty()) return {};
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
        return var::Variant{value.asDecimal(def.size)};
      case FieldType::Date:
        return var::Variant{value.asDate()};
      case FieldType::Timestamp:
        return var::Variant{value.asTimestamp()};
      case FieldType::String:
        break;
    }
  } catch (const var::VariantError& e) {
    throw DataSetError(fmt::format("Значение '{}' недопустимо для поля '{}' типа {}: {}",
                                   value.text(), def.name, typeName(def.type), e.what()));
  }
  return {};
}

struct MemDataSet::Table {
  std::vector<FieldDef> fields;
  std::vector<std::vector<var::Variant>> rows;
};

MemDataSet::MemDataSet(std::vector<FieldDef> fields) : table_(std::make_unique<Table>()) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name.empty()) throw DataSetError("Имя поля набора данных не указано");
    for (std::size_t j = 0; j < i; ++j)
      if (sameFieldName(fields[i].name, fields[j].name))
        throw DataSetError(fmt::format("Поле '{}' описано дважды", fields[i].name));
  }
  table_->fields = std::move(fields);
}

MemDataSet::MemDataSet(MemDataSet&&) noexcept = default;
MemDataSet& MemDataSet::operator=(MemDataSet&&) noexcept = default;
MemDataSet::~MemDataSet() = default;

int MemDataSet::fieldCount() const {
  return static_cast<int>(table_->fields.size());
}

const std::string& MemDataSet::fieldName(int index) const {
  return fieldDef(index).name;
}

int MemDataSet::fieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < table_->fields.size(); ++i)
    if (sameFieldName(table_->fields[i].name, name)) return static_cast<int>(i);
  return -1;
}

const FieldDef& MemDataSet::fieldDef(int index) const {
  requireIndex(index);
  return table_->fields[static_cast<std::size_t>(index)];
}

int MemDataSet::recordCount() const {
  return static_cast<int>(table_->rows.size());
}

int MemDataSet::recNo() const {
  return static_cast<int>(current_);
}

void MemDataSet::requireActive() const {
  if (!active_) throw DataSetError("Операция невозможна: набор данных закрыт");
}

void MemDataSet::requireIndex(int index) const {
  if (index < 0 || index >= fieldCount())
    throw DataSetError(fmt::format("Номер поля {} вне диапазона 0..{}", index, fieldCount() - 1));
}

void MemDataSet::first() {
  requireActive();
  if (state_ != State::Browse) post();
  current_ = table_->rows.empty() ? -1 : 0;
  bof_ = true;
  eof_ = table_->rows.empty();
}

void MemDataSet::next() {
  requireActive();
  if (state_ != State::Browse) post();
  if (eof_) return;
  bof_ = false;
  if (current_ + 1 < static_cast<std::int64_t>(table_->rows.size())) {
    ++current_;
  } else {
    eof_ = true;
  }
}

var::Variant MemDataSet::value(int index) const {
  requireActive();
  requireIndex(index);
  auto i = static_cast<std::size_t>(index);
  if (state_ != State::Browse) return buffer_[i];
  if (current_ < 0 || eof_) return {};
  return table_->rows[static_cast<std::size_t>(current_)][i];
}

void MemDataSet::close() {
  if (state_ != State::Browse) cancel();
  active_ = false;
  current_ = -1;
  bof_ = eof_ = true;
}

void MemDataSet::open() {
  active_ = true;
  first();
}

void MemDataSet::append() {
  requireActive();
  if (state_ != State::Browse) post();
  buffer_.assign(table_->fields.size(), var::Variant{});
  state_ = State::Insert;
}

void MemDataSet::edit() {
  requireActive();
  if (state_ == State::Edit) return;
  if (state_ == State::Insert) post();
  if (current_ < 0 || eof_) throw DataSetError("Нет текущей записи для редактирования");
  buffer_ = table_->rows[static_cast<std::size_t>(current_)];
  state_ = State::Edit;
}

void MemDataSet::post() {
  requireActive();
  if (state_ == State::Insert) {
    table_->rows.push_back(std::move(buffer_));
    current_ = static_cast<std::int64_t>(table_->rows.size()) - 1;
    bof_ = eof_ = false;
  } else if (state_ == State::Edit) {
    table_->rows[static_cast<std::size_t>(current_)] = std::move(buffer_);
  }
  buffer_.clear();
  state_ = State::Browse;
}

void MemDataSet::cancel() {
  buffer_.clear();
  state_ = State::Browse;
}

void MemDataSet::setValue(int index, const var::Variant& value) {
  requireActive();
  requireIndex(index);
  if (state_ == State::Browse)
    throw DataSetError("Набор данных не в режиме редактирования или вставки");
  auto i = static_cast<std::size_t>(index);
  buffer_[i] = convertToField(table_->fields[i], value);
}

void MemDataSet::setValue(std::string_view name, const var::Variant& value) {
  setValue(requireField(name), value);
}

void MemDataSet::appendRecord(std::initializer_list<var::Variant> values) {
  if (values.size() > table_->fields.size())
    throw DataSetError(
        fmt::format("Значений {} больше, чем полей {}", values.size(), table_->fields.size()));
  append();
  int index = 0;
  try {
    for (const auto& v : values) setValue(index++, v);
  } catch (...) {
    cancel();
    throw;
  }
  post();
}

void MemDataSet::emptyDataSet() {
  requireActive();
  cancel();
  table_->rows.clear();
  current_ = -1;
  bof_ = eof_ = true;
}

}  // namespace ds
