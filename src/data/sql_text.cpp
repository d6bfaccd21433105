/*
 * Turns variant values into pieces of SQL text, and picks plain texts, integers and flags out of
 * them. VarToSQL and VarToSQLCond insert a value bare, so a string must spell a number there; the
 * Str forms put it between apostrophes after doubling those inside.
 */
#include "data/sql_text.h"

#include <fmt/format.h>

#include <stdexcept>

namespace {

// An optional sign, digits, and optionally "." with more digits: the only text that may enter
// a statement without apostrophes.
bool isNumericText(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  // Advances the shared position and requires at least one digit, so "-12.50" passes while "1.",
  // ".5" and an empty text fail.
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > from;
  };
  if (!digits()) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

std::string dateOrText(const var::Variant& value) {
  return value.isDateLike() ? value.asDate().text() : QuoteSQL(value.text());
}

}  // namespace

// O'Neil becomes O''Neil; the enclosing apostrophes are left to the caller.
std::string QuoteSQL(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted;
}

std::string VarToSQL(const var::Variant& value) {
  if (value.isNull()) return "NULL";
  if (value.isString() && !isNumericText(value.asString()))
    throw std::invalid_argument(fmt::format(
        "Значение '{}' не является числом и не может войти в текст запроса", value.asString()));
  return QuoteSQL(value.text());
}

std::string VarToSQLStr(const var::Variant& value) {
  if (value.isNull()) return "NULL";
  return "'" + dateOrText(value) + "'";
}

std::string VarToSQLCond(const var::Variant& value) {
  if (value.isNull()) return "IS NULL";
  return "= " + VarToSQL(value);
}

std::string VarToSQLCondStr(const var::Variant& value) {
  if (value.isNull()) return "IS NULL";
  return "= '" + dateOrText(value) + "'";
}

std::string VarToStrIf(bool condition, const var::Variant& first, const var::Variant& second) {
  const var::Variant& chosen = condition ? first : second;
  // A number or Null gives an empty text, not its digits.
  return chosen.isString() ? chosen.asString() : std::string();
}

std::int64_t VarToIntDef(bool condition, const var::Variant& first, const var::Variant& second) {
  // The two branches differ: a string as the first value gives -1, while a string as the second is
  // converted by asInt.
  if (condition) return first.isNumeric() ? first.asInt() : -1;
  if (second.isNumeric() || second.isString()) return second.asInt();
  return -1;
}

int BoolToInt(bool value) {
  return value ? 1 : 0;
}

bool IntToBool(std::int64_t value) {
  // Only 1 is true; 2 and -1 give false.
  return value == 1;
}
