/*
 * Edits UTF-8 text by characters and cuts lists, house keys and policy series into their parts.
 * Searches run on bytes, so the size in bytes of a first character links the two ways of counting.
 * NormalizeSeries builds on NormalizeSeriesLetter and RemoveAll.
 */
#include "common/texts.h"

#include "platform/text/encoding.h"

namespace {

// Bytes of the first character of a UTF-8 text (0 for an empty one).
std::size_t firstCharSize(std::string_view s) {
  return text::left(s, 1).size();
}

bool isBlankText(std::string_view s) {
  return text::trim(s).empty();
}

}  // namespace

std::string RemoveAll(std::string_view textIn, std::string_view search) {
  std::string s(textIn);
  // An empty search matches at any position, so the loop would delete characters of the text.
  if (search.empty()) return s;
  std::size_t from = 0;
  for (auto at = s.find(search); at != std::string::npos; at = s.find(search, from)) {
    s.erase(at, firstCharSize(std::string_view(s).substr(at)));
    // A new occurrence can only begin where the deletion joined the text.
    from = at >= search.size() ? at - search.size() + 1 : 0;
  }
  return s;
}

std::string JoinList(const std::vector<std::string>& list, std::string_view separator) {
  std::string s;
  for (const auto& line : list) {
    s += line;
    s += separator;
    s += ' ';
  }
  // Two characters are a one-character separator and its blank: "1, 2, " has six, and the first
  // four remain.
  std::size_t n = text::length(s);
  return n <= 2 ? std::string() : text::left(s, n - 2);
}

void SplitToList(std::string_view textIn, std::vector<std::string>& list,
                 std::string_view separator) {
  // `textIn` must not view an element of `list`, which is destroyed here. Blank parts between
  // separators are kept: "1, ,2" gives "1", "" and "2".
  list.clear();
  std::string_view rest = textIn;
  if (!separator.empty()) {
    const std::size_t skip = firstCharSize(separator);
    for (auto at = rest.find(separator); at != std::string_view::npos; at = rest.find(separator)) {
      list.push_back(text::trim(rest.substr(0, at)));
      rest.remove_prefix(at + skip);
    }
  }
  if (!isBlankText(rest)) list.push_back(text::trim(rest));
}

void SplitHouseKey(const var::Variant& key, var::Variant& houseNumber, var::Variant& houseLetter,
                   var::Variant& buildingNumber, var::Variant& buildingLetter,
                   var::Variant& structureNumber, var::Variant& structureLetter) {
  // Reset before `key` is read, so `key` must not be one of the outputs. "123A456 000 " gives 123,
  // "A" and 456, and the other three stay Null.
  houseNumber = houseLetter = buildingNumber = buildingLetter = structureNumber = structureLetter =
      var::Variant();
  if (key.isNull()) return;
  const std::string k = key.text();
  auto number = [&k](std::size_t from, var::Variant& out) {
    std::int64_t n = var::Variant(text::mid(k, from, 3)).asInt();
    if (n != 0) out = n;
  };
  auto letter = [&k](std::size_t at, var::Variant& out) {
    std::string c = text::mid(k, at, 1);
    if (c != " ") out = c;
  };
  number(0, houseNumber);
  letter(3, houseLetter);
  number(4, buildingNumber);
  letter(7, buildingLetter);
  number(8, structureNumber);
  if (text::length(k) == 12) letter(11, structureLetter);
}

std::string FormatPolicySeries(std::string_view series) {
  if (text::length(series) <= 3) return std::string(series);
  return text::left(series, 3) + "." + text::mid(series, 3, 4);
}

std::string NormalizeSeriesLetter(std::string_view series) {
  const std::string first = text::left(series, 1);
  std::string_view rest = series.substr(first.size());
  if (first == "A" || first == "А") return "A" + std::string(rest);  // Latin, Cyrillic
  if (first == "B" || first == "В") return "B" + std::string(rest);  // Latin, Cyrillic ve
  return std::string(series);
}

std::string NormalizeSeries(std::string_view series) {
  std::string s = NormalizeSeriesLetter(text::trim(series));
  // Removing blanks can bring another point to the end, hence the loop: "12. ." becomes "12." in
  // the first pass and "12" in the second.
  do {
    s = text::upper(s);
    if (!s.empty() && s.back() == '.') s.pop_back();
    s = RemoveAll(s, " ");
  } while (!s.empty() && s.back() == '.');
  return s;
}
