// A dBASE III table (no memo) built in memory and written whole: the payers' software reads
// these files byte by byte, so the layout is fixed here and nowhere else.
//
//   dbf::Table t{{{"FAM", dbf::Type::Character, 40}, {"SUMV", dbf::Type::Numeric, 15, 2},
//                 {"DR", dbf::Type::Date, 8}}};
//   t.addRecord({"Иванов", var::Decimal{12345, 2}, var::Date::fromYmd(1980, 3, 5)});
//   dbf::writeTable("/out/M123.DBF", t);   // write-then-rename: the old file or the whole new one
//
// File: a 32-byte header (level 0x03, date of the last update YY MM DD, record count, header and
// record lengths, language byte 0x26 at offset 29: code page 866), one 32-byte descriptor per
// column (name, type, width, decimals), the terminator 0x0D, the records (a blank deletion flag,
// then each column's bytes) and the end byte 0x1A. Text is converted to code page 866, a
// character it cannot hold becoming "?", and cut to the column's width in characters; numbers
// are right-aligned with exactly their decimals; dates are YYYYMMDD; Null is blanks in every
// type. A number wider than its column is refused (DbfError naming the column, the record and
// the value), never stored cut. Nothing here reads or changes the process's locale.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/variant/variant.h"

namespace dbf {

class DbfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Type : char { Character = 'C', Numeric = 'N', Date = 'D' };

struct Column {
  std::string name;  // at most 10 ASCII characters
  Type type = Type::Character;
  int width = 1;  // dates: 8
  int decimals = 0;
};

constexpr std::uint8_t kLanguageCp866 = 0x26;

class Table {
 public:
  // Throws DbfError on a column the format cannot hold (name, width, decimals, two of a name).
  explicit Table(std::vector<Column> columns, var::Date updated = var::Date::today());

  const std::vector<Column>& columns() const { return columns_; }
  // The position of the column named exactly `name`; -1 without one.
  int columnIndex(const std::string& name) const;
  int headerLength() const;
  int recordLength() const { return recordLength_; }
  std::uint32_t recordCount() const { return count_; }

  // Appends a record; `values` in column order (fewer values leave the rest blank). A value
  // that does not fit its column throws DbfError and appends nothing.
  void addRecord(std::span<const var::Variant> values);
  void addRecord(std::initializer_list<var::Variant> values);

  // Room for `records` more records, so that a large table is not moved while it grows.
  void reserve(std::size_t records);

  // The header with the descriptors and the terminator; the records; the whole file.
  std::string header() const;
  const std::string& records() const { return records_; }
  std::string bytes() const;

 private:
  void field(std::string& out, const Column& c, const var::Variant& v) const;

  std::vector<Column> columns_;
  var::Date updated_;
  int recordLength_ = 1;
  std::uint32_t count_ = 0;
  std::string records_;
};

// The numeric text of a value for a column of `width` and `decimals`, right-aligned; throws
// DbfError (without the record) when it is wider than the column.
std::string formatNumber(const var::Variant& value, int width, int decimals);

// Writes the table's file through a temporary file renamed over `target` when whole.
void writeTable(const std::filesystem::path& target, const Table& table);

}  // namespace dbf
