/*
 * Reads fields by name on top of the index look-up that derived classes supply, turning a missing
 * name into an exception.
 */
#include "platform/dataset/dataset.h"

#include <fmt/format.h>

namespace ds {

namespace {
// Bytes of Cyrillic letters in UTF-8 pass through unchanged, whatever the locale.
char asciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

bool sameFieldName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  return true;
}

int DataSet::requireField(std::string_view name) const {
  int index = fieldIndex(name);
  if (index < 0) throw DataSetError(fmt::format("Поле '{}' не найдено", name));
  return index;
}

var::Variant DataSet::value(std::string_view name) const {
  return value(requireField(name));
}

}  // namespace ds
