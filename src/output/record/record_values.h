// Small readings of a registry row's values that both the federal and the territorial record
// make the same way.
#pragma once

#include <cstdint>

#include "platform/text/encoding.h"
#include "platform/variant/variant.h"

namespace recvalues {

inline bool isOne(const var::Variant& v) {
  return !v.isNull() && v.asInt() == 1;
}

// 2 for the Cyrillic "Ж", 1 for anything else (Null included).
inline std::int16_t sexCode(const var::Variant& sex) {
  return sex.isNull() || sex.text() != "Ж" ? 1 : 2;
}

inline var::Variant upperOrNull(const var::Variant& v) {
  return v.isNull() ? var::Variant{} : var::Variant{text::upper(v.text())};
}

// A NUMERIC of the registry row at its column's scale; 0 for Null.
inline var::Decimal exact(const var::Variant& v, int scale) {
  return v.isNull() ? var::Decimal{0, scale} : v.asDecimal(scale);
}

}  // namespace recvalues
