/*
 * Turns a filter text into a predicate over rows. A recursive-descent parser resolves field names
 * to indexes and encodes each literal in the table's own row format, so testing a row needs
 * neither names nor conversions. The result is an OR of AND groups: a row passes at the first
 * group whose conditions all hold, and a group is dropped at its first failure. Text that does not
 * fit the grammar throws DataSetError while parsing, before a row is tested.
 */
#include "platform/dataset/filter_expression.h"

#include <fmt/format.h>

#include <cctype>
#include <memory>
#include <vector>

#include "platform/dataset/row_store.h"

namespace ds {

namespace {

enum class Op { Eq, Ne, Lt, Le, Gt, Ge, IsNull, NotNull };

struct Condition {
  int field = -1;
  Op op = Op::Eq;
  std::vector<std::uint8_t> value;  // a row holding the literal in the field
};

// OR of AND groups.
using Expression = std::vector<std::vector<Condition>>;

class Parser {
 public:
  Parser(const detail::Table& table, std::string_view text) : table_(table), text_(text) {}

  // AND binds tighter than OR, since each OR opens a new group: "A=1 OR B=2 AND C=3" gives the
  // groups {A=1} and {B=2, C=3}. The grammar has no parentheses, and an empty text fails on the
  // missing field name.
  Expression parse() {
    Expression expression;
    expression.emplace_back();
    for (;;) {
      expression.back().push_back(condition());
      skipBlanks();
      if (pos_ == text_.size()) break;
      if (keyword("AND")) continue;
      if (keyword("OR")) {
        expression.emplace_back();
        continue;
      }
      fail("ожидается AND или OR");
    }
    return expression;
  }

 private:
  [[noreturn]] void fail(std::string_view what) const {
    throw DataSetError(
        fmt::format("Фильтр '{}' не поддерживается: {} (позиция {})", text_, what, pos_ + 1));
  }

  void skipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }

  // The keyword as a whole word, ASCII case ignored.
  bool keyword(std::string_view word) {
    skipBlanks();
    if (text_.size() - pos_ < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(text_[pos_ + i])) != word[i]) return false;
    std::size_t end = pos_ + word.size();
    // Without this test "ORDER" would be taken for OR followed by "DER".
    if (end < text_.size() &&
        (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_'))
      return false;
    pos_ = end;
    return true;
  }

  bool nameChar(char c) const { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  int fieldName() {
    skipBlanks();
    bool bracket = pos_ < text_.size() && text_[pos_] == '[';
    if (bracket) ++pos_;
    std::size_t start = pos_;
    while (pos_ < text_.size() && nameChar(text_[pos_])) ++pos_;
    std::string_view name = text_.substr(start, pos_ - start);
    if (name.empty()) fail("ожидается имя поля");
    if (bracket) {
      if (pos_ >= text_.size() || text_[pos_] != ']') fail("ожидается ]");
      ++pos_;
    }
    int field = table_.fieldIndex(name);
    if (field < 0) fail(fmt::format("поле '{}' не найдено", name));
    return field;
  }

  Op comparison() {
    skipBlanks();
    // Two-character signs must come before their first character alone: otherwise "<=5" would
    // match "<" and leave "=5", which is no literal.
    static const std::pair<std::string_view, Op> kOps[] = {{"<>", Op::Ne}, {"<=", Op::Le},
                                                           {">=", Op::Ge}, {"=", Op::Eq},
                                                           {"<", Op::Lt},  {">", Op::Gt}};
    for (const auto& [sign, op] : kOps)
      if (text_.substr(pos_, sign.size()) == sign) {
        pos_ += sign.size();
        return op;
      }
    fail("ожидается знак сравнения или IS");
  }

  std::string literal() {
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == '\'') {
      std::string value;
      for (++pos_;; ++pos_) {
        if (pos_ >= text_.size()) fail("не закрыта кавычка");
        if (text_[pos_] == '\'') {
          // A doubled quote stands for one: 'O''K' yields O'K. The first quote is skipped here,
          // the second by the loop's own increment.
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
            value += '\'';
            ++pos_;
            continue;
          }
          ++pos_;
          return value;
        }
        value += text_[pos_];
      }
    }
    std::size_t start = pos_;
    // Only the characters are checked, not their order: "1-2" is collected whole, and making a
    // value of it is left to convertKey.
    while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) ||
                                   text_[pos_] == '.' || text_[pos_] == '-' || text_[pos_] == '+'))
      ++pos_;
    if (start == pos_) fail("ожидается значение");
    return std::string(text_.substr(start, pos_ - start));
  }

  Condition condition() {
    Condition c;
    c.field = fieldName();
    if (keyword("IS")) {
      c.op = keyword("NOT") ? Op::NotNull : Op::IsNull;
      if (!keyword("NULL")) fail("ожидается NULL");
      return c;
    }
    c.op = comparison();
    const FieldDef& def = table_.fields[static_cast<std::size_t>(c.field)];
    var::Variant value = detail::convertKey(def, var::Variant{literal()});
    // A Null on the right side would match no row, so the text is refused and the user pointed to
    // IS NULL.
    if (value.isNull()) fail(fmt::format("пустое значение для поля '{}': нужно IS NULL", def.name));
    // Encodes a row in which only this field is set, so that holds can compare the same field of
    // two encoded rows.
    std::vector<var::Variant> values(table_.fields.size());
    std::vector<bool> touched(table_.fields.size(), false);
    values[static_cast<std::size_t>(c.field)] = std::move(value);
    touched[static_cast<std::size_t>(c.field)] = true;
    detail::RowBytes row = table_.layout.encode(nullptr, values, touched);
    c.value.assign(row.get(), row.get() + table_.layout.size(row.get()));
    return c;
  }

  const detail::Table& table_;
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A Null field fails even "<>": when A is Null, "A <> 5" is false and only IS NULL selects the
// row.
bool holds(const detail::RowLayout& layout, const Condition& c, const std::uint8_t* row) {
  bool null = layout.isNull(row, c.field);
  if (c.op == Op::IsNull) return null;
  if (c.op == Op::NotNull) return !null;
  if (null) return false;  // a Null compares with nothing
  int order = layout.compare(c.field, row, c.value.data(), false);
  switch (c.op) {
    case Op::Eq:
      return order == 0;
    case Op::Ne:
      return order != 0;
    case Op::Lt:
      return order < 0;
    case Op::Le:
      return order <= 0;
    case Op::Gt:
      return order > 0;
    case Op::Ge:
      return order >= 0;
    case Op::IsNull:
    case Op::NotNull:
      break;
  }
  return false;
}

}  // namespace

// The text is parsed at once and nothing keeps a view of it, so it need not outlive the call. The
// field indexes come from `table`, so the filter suits only rows with the same field layout. The
// shared pointer lets copies of the filter use one parsed expression.
MemDataSet::Filter parseFilter(const detail::Table& table, std::string_view expression) {
  auto parsed = std::make_shared<Expression>(Parser(table, expression).parse());
  return [parsed](const RowView& row) {
    const detail::RowLayout& layout = row.table().layout;
    for (const auto& group : *parsed) {
      bool all = true;
      for (const auto& c : group)
        if (!holds(layout, c, row.bytes())) {
          all = false;
          break;
        }
      if (all) return true;
    }
    return false;
  };
}

}  // namespace ds
