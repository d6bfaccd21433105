/*
 * Decides how raw column values are read for the XML: whether a value counts as blank, as an
 * integer or as a cancer diagnosis. Integer reading goes through ParseInteger and list reading
 * through SplitStr, so a change in either shifts several of the rules here together.
 */
#include "output/xml/xml_rules.h"

#include <fmt/format.h>

#include <charconv>
#include <stdexcept>

#include "platform/text/encoding.h"

namespace reexml {

namespace {

// Accepts a text only when the whole of it is an integer that fits 64 bits: "12a" stops short of
// the end and fails. The plus is cut first because from_chars does not take one.
bool ParseInteger(std::string_view digits, std::int64_t& value) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return !digits.empty() && error == std::errc{} && end == digits.data() + digits.size();
}

bool Within(std::string_view code, std::string_view low, std::string_view high) {
  return code >= low && code <= high;
}

}  // namespace

bool IsBlank(const var::Variant& value) {
  return value.isNull() || text::trim(value.text()).empty();
}

bool IsEmptyValue(const var::Variant& value) {
  if (value.isNull()) return true;
  if (value.isNumeric() || value.isBool()) return false;
  // Dates and other kinds that are neither number, bool nor text count as empty.
  if (!value.isString()) return true;
  std::int64_t n = 0;
  return !ParseInteger(text::trim(value.asString()), n);
}

bool IntIs(const var::Variant& value, std::int64_t n) {
  if (value.isNull()) return false;
  if (value.isInt()) return value.asInt() == n;
  if (value.isString()) {
    std::int64_t parsed = 0;
    return ParseInteger(text::trim(value.asString()), parsed) && parsed == n;
  }
  if (value.isNumeric()) return value.asDouble() == static_cast<double>(n);
  return false;
}

std::vector<std::string> SplitStr(std::string_view text, char separator) {
  std::vector<std::string> items;
  std::size_t from = 0;
  while (true) {
    std::size_t at = text.find(separator, from);
    items.push_back(text::trim(text.substr(from, at == std::string_view::npos ? at : at - from)));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  return items;
}

bool IsOncoDiag(std::string_view ds1, std::string_view ds2) {
  if (ds1.starts_with("C")) return true;
  std::string_view head = ds1.substr(0, 3);
  if (Within(head, "D00", "D09")) return true;
  if (head != "D70") return false;
  std::string list = text::trim(ds2);
  if (list.empty()) return false;
  for (const auto& item : SplitStr(list, ',')) {
    std::string_view code = std::string_view{item}.substr(0, 3);
    // The length test is needed because the comparison is by characters: "C1" sorts between "C00"
    // and "C80" and would otherwise pass.
    if (code.size() == 3 && (Within(code, "C00", "C80") || code == "C97")) return true;
  }
  return false;
}

// An empty list throws as well, since SplitStr returns one blank item for it.
std::vector<std::int64_t> IntegerItems(std::string_view list, std::string_view column) {
  std::vector<std::int64_t> values;
  for (const auto& item : SplitStr(list, ',')) {
    std::int64_t n = 0;
    if (!ParseInteger(item, n))
      throw std::runtime_error(
          fmt::format("Значение '{}' в поле {} не является целым числом", item, column));
    values.push_back(n);
  }
  return values;
}

}  // namespace reexml
