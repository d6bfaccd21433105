/*
 * Builds a dBASE III image in memory. The constructor checks the columns and fixes the record
 * length, addRecord appends one formatted record to records_, and header() works out the leading
 * block from the columns and the count at the moment it is asked for. The records stay one string,
 * which bytes() copies behind the header and writeTable hands to the file as it is. A refused
 * value travels up as DbfError and gains its column and record number in addRecord.
 */
#include "platform/dbf/dbf_table.h"

#include <fmt/format.h>

#include <set>

#include "platform/fs/atomic_file.h"
#include "platform/text/encoding.h"

namespace dbf {
namespace {

constexpr std::uint8_t kLevel3 = 0x03;
constexpr char kTerminator = 0x0D;
constexpr char kEnd = 0x1A;

// Low byte first: 129 (0x0081) is stored as 81 00. Higher bits are dropped; the constructor's
// 0xFFFF limits keep both lengths within range.
void putLe16(std::string& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void putLe32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string typeText(const Column& c) {
  if (c.type == Type::Numeric) return fmt::format("N({},{})", c.width, c.decimals);
  return fmt::format("{}({})", static_cast<char>(c.type), c.width);
}

void checkColumn(const Column& c) {
  // Ten bytes at most, because header() has 11 bytes for a name before the type, and the zero left
  // over ends it.
  if (c.name.empty() || c.name.size() > 10)
    throw DbfError(fmt::format("Недопустимое имя поля DBF: '{}'", c.name));
  for (unsigned char ch : c.name)
    if (ch < 0x21 || ch > 0x7E)
      throw DbfError(fmt::format("Недопустимое имя поля DBF: '{}'", c.name));
  bool ok = false;
  // A type outside the enum matches no case, leaves `ok` false and is refused like a bad width.
  switch (c.type) {
    case Type::Character:
      ok = c.width >= 1 && c.width <= 254 && c.decimals == 0;
      break;
    case Type::Numeric:
      // A fraction needs a digit and the point in front of it, hence width - 2: N(4,2) can hold
      // 1.00, while N(3,2) is refused.
      ok = c.width >= 1 && c.width <= 20 && c.decimals >= 0 &&
           (c.decimals == 0 || c.decimals <= c.width - 2);
      break;
    case Type::Date:
      ok = c.width == 8 && c.decimals == 0;
      break;
  }
  if (!ok) throw DbfError(fmt::format("Недопустимый тип поля DBF {}: {}", c.name, typeText(c)));
}

}  // namespace

std::string formatNumber(const var::Variant& value, int width, int decimals) {
  if (value.isNull()) return std::string(width, ' ');
  std::string digits;
  if (value.isBool()) {
    digits = value.asBool() ? "1" : "0";
    // With width 6 and two decimals, true becomes 1.00 behind two blanks.
    if (decimals > 0) digits += "." + std::string(decimals, '0');
  } else {
    var::Decimal d;
    // Whatever the conversion throws becomes DbfError, the type addRecord catches to undo the
    // record and name the place.
    try {
      d = value.asDecimal(decimals);
    } catch (const std::exception&) {
      throw DbfError(fmt::format("значение '{}' не является числом", value.text()));
    }
    digits = d.text();
    if (decimals == 0 && d.units == 0) digits = "0";
  }
  if (static_cast<int>(digits.size()) > width)
    throw DbfError(fmt::format("значение {} не помещается в поле", digits));
  return std::string(width - digits.size(), ' ') + digits;
}

Table::Table(std::vector<Column> columns, var::Date updated)
    : columns_(std::move(columns)), updated_(updated) {
  std::set<std::string> names;
  for (const Column& c : columns_) {
    checkColumn(c);
    if (!names.insert(c.name).second)
      throw DbfError(fmt::format("Поле DBF {} задано дважды", c.name));
    // The sum starts at 1 for the deletion flag: columns of 40, 15 and 8 give 64.
    recordLength_ += c.width;
  }
  if (columns_.empty()) throw DbfError("Файл DBF без полей");
  // Both lengths go into 16-bit header fields. The header limit admits 2046 columns: 33 + 32 *
  // 2046 = 65505.
  if (headerLength() > 0xFFFF || recordLength_ > 0xFFFF)
    throw DbfError("Слишком много полей для файла DBF");
}

int Table::columnIndex(const std::string& name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].name == name) return static_cast<int>(i);
  return -1;
}

int Table::headerLength() const {
  return 32 + 32 * static_cast<int>(columns_.size()) + 1;
}

// Records have no separators, so a reader finds a column by its offset alone and each branch has
// to fill the column's width.
void Table::field(std::string& out, const Column& c, const var::Variant& v) const {
  switch (c.type) {
    case Type::Character: {
      const auto width = static_cast<std::size_t>(c.width);
      std::size_t n = 0;
      if (v.isString())
        n = text::appendCp866(out, v.asString(), width);
      else if (!v.isNull())
        n = text::appendCp866(out, v.isDateLike() ? v.asDate().text() : v.text(), width);
      // The subtraction is unsigned, so it relies on appendCp866 reporting no more than the width
      // it was given.
      out.append(width - n, ' ');
      break;
    }
    case Type::Numeric:
      out += formatNumber(v, c.width, c.decimals);
      break;
    case Type::Date: {
      if (v.isNull()) {
        out.append(8, ' ');
        break;
      }
      var::Date d;
      try {
        d = v.asDate();
      } catch (const std::exception&) {
        throw DbfError(fmt::format("значение '{}' не является датой", v.text()));
      }
      out += fmt::format("{:04}{:02}{:02}", d.year(), d.month(), d.day());
      break;
    }
  }
}

void Table::addRecord(std::span<const var::Variant> values) {
  if (values.size() > columns_.size())
    throw DbfError(
        fmt::format("Запись DBF из {} значений для {} полей", values.size(), columns_.size()));
  // Formatted in place; a refused value takes the partial record away again.
  const std::size_t start = records_.size();
  records_ += ' ';
  static const var::Variant kNull;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const Column& c = columns_[i];
    const var::Variant& v = i < values.size() ? values[i] : kNull;
    try {
      field(records_, c, v);
    } catch (const DbfError& e) {
      records_.resize(start);
      throw DbfError(
          fmt::format("Поле {} {}, запись {}: {}", c.name, typeText(c), count_ + 1, e.what()));
    }
  }
  // Counted once all columns are in, so the header's count agrees with the records held.
  ++count_;
}

void Table::reserve(std::size_t records) {
  records_.reserve(records * static_cast<std::size_t>(recordLength_));
}

void Table::addRecord(std::initializer_list<var::Variant> values) {
  addRecord(std::span<const var::Variant>(values.begin(), values.size()));
}

std::string Table::header() const {
  // Zero-filled first: bytes not set below, such as the tail of a short name, stay zero.
  std::string out(static_cast<std::size_t>(headerLength()), '\0');
  out[0] = static_cast<char>(kLevel3);
  // Years since 1900 in one byte: 2024 becomes 124.
  out[1] = static_cast<char>((updated_.year() - 1900) & 0xFF);
  out[2] = static_cast<char>(updated_.month());
  out[3] = static_cast<char>(updated_.day());
  putLe32(out, 4, count_);
  putLe16(out, 8, static_cast<std::uint32_t>(headerLength()));
  putLe16(out, 10, static_cast<std::uint32_t>(recordLength_));
  out[29] = static_cast<char>(kLanguageCp866);
  std::size_t at = 32;
  // Inside a 32-byte descriptor the name starts at 0, the type is at 11, the width at 16 and the
  // decimals at 17. checkColumn has kept the last two small enough for one byte.
  for (const Column& c : columns_) {
    out.replace(at, c.name.size(), c.name);
    out[at + 11] = static_cast<char>(c.type);
    out[at + 16] = static_cast<char>(c.width);
    out[at + 17] = static_cast<char>(c.decimals);
    at += 32;
  }
  out[at] = kTerminator;
  return out;
}

std::string Table::bytes() const {
  std::string out = header();
  out.reserve(out.size() + records_.size() + 1);
  out += records_;
  out += kEnd;
  return out;
}

void writeTable(const std::filesystem::path& target, const Table& table) {
  // The records are written from where they were built: a file of hundreds of megabytes is not
  // copied once more.
  files::AtomicFile out{target};
  // The pieces must keep the order used in bytes(). An exception before commit drops the temporary
  // file and leaves the target as it was.
  out.write(table.header());
  out.write(table.records());
  out.write(std::string_view(&kEnd, 1));
  out.commit();
}

}  // namespace dbf
