// Values as the XML files write them, whatever the process locale: dates "yyyy-mm-dd" and
// numbers by explicit patterns with "." as the separator.
//
//   xml::formatNumber(var::Variant{2.675}, "#0.00");   // "2.68"
//   xml::formatNumber(var::Variant{0.5}, "#.00");      // ".50"
//   xml::formatDate(var::Date::fromYmd(2024, 3, 5));   // "2024-03-05"
//
// A pattern is "#" and "0" before an optional "." and "0"s after it: as many decimals as there
// are "0"s after the point, at least as many integer digits as there are "0"s before it (so
// "#.00" writes no digit before the point of a number below 1). Rounding is half away from zero
// on the number's decimal value (a double first through 15 significant digits, so that 2.675
// rounds up); a zero never carries a minus sign.
#pragma once

#include <string>
#include <string_view>

#include "platform/variant/variant.h"

namespace xml {

// Throws std::invalid_argument for a pattern of another form and var::VariantError for a value
// that is no number (Null included).
std::string formatNumber(const var::Variant& value, std::string_view pattern);
// A date or timestamp (its date part); throws var::VariantError for other values.
std::string formatDate(const var::Variant& value);

}  // namespace xml
