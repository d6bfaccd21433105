// The value rules of the federal XML files: which values count as blank or empty, how list and
// composite columns split, and the oncology diagnosis test. Pure functions of values.
//
//   IsEmptyValue(var::Variant{"12"});            // false: it reads as an integer
//   SplitStr(" C10, ,D01 ", ',');                // {"C10", "", "D01"}
//   IsOncoDiag("D70.1", "C34.1");                // true
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/variant/variant.h"

namespace reexml {

// Null, or a text that is empty once trimmed.
bool IsBlank(const var::Variant& value);
// Null, or a value that cannot be read as an integer (a text that is no integer counts as
// empty; 0 is not empty).
bool IsEmptyValue(const var::Variant& value);
// Not Null and equal to the integer `n` (a value that is no integer is not equal).
bool IntIs(const var::Variant& value, std::int64_t n);
// The items of `text` between the separators, each trimmed (blank items included).
std::vector<std::string> SplitStr(std::string_view text, char separator);
// A diagnosis that makes a case oncological: DS1 of class C, D00-D09, or D70 with an
// accompanying diagnosis C00-C80 or C97 among the items of DS2.
bool IsOncoDiag(std::string_view ds1, std::string_view ds2);
// The integer items of a ","-list; throws std::runtime_error naming the first item that is no
// integer (a blank item included).
std::vector<std::int64_t> IntegerItems(std::string_view list, std::string_view column);

}  // namespace reexml
