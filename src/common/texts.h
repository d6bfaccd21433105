// Text and list helpers that the records, the writers and the loaders share, and the forms of
// insurance policy series and service codes. All count characters, not bytes, of UTF-8 text.
//
//   JoinList({"1", "2"}, ",");              // "1, 2"
//   SplitToList("1, 2,", list, ",");        // {"1", "2"}
//   FormatPolicySeries("C341234");          // "C34.1234"
//   NormalizeSeries(" Аб 12. ");            // "AБ12" (Latin A)
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/variant/variant.h"

// While `search` occurs in the text, deletes the one character where it occurs (callers pass a
// single character, a blank in most places).
std::string RemoveAll(std::string_view text, std::string_view search);

// Every line followed by the separator and a blank, then the last two characters removed;
// an empty list gives an empty text.
std::string JoinList(const std::vector<std::string>& list, std::string_view separator);

// Clears the list, then adds the trimmed part before each occurrence of the separator (one
// character is skipped at each occurrence) and the trimmed remainder when it is not blank.
void SplitToList(std::string_view text, std::vector<std::string>& list, std::string_view separator);

// A list of lines each owning an object: clearing it frees them.
template <typename T>
using ObjectsList = std::vector<std::pair<std::string, std::unique_ptr<T>>>;
template <typename T>
void ClearObjectsList(ObjectsList<T>& list) {
  list.clear();
}

// Splits a 12-character house key: characters 1-3 the house number, 4 its letter, 5-7 the
// building number, 8 its letter, 9-11 the structure number and 12 (only in a key of exactly 12
// characters) its letter. All six are Null for a Null key; a number is set only when it is not
// zero, a letter only when it is not a blank. A number field that is not an integer throws
// var::VariantError.
void SplitHouseKey(const var::Variant& key, var::Variant& houseNumber, var::Variant& houseLetter,
                   var::Variant& buildingNumber, var::Variant& buildingLetter,
                   var::Variant& structureNumber, var::Variant& structureLetter);

// More than three characters: the first three, ".", and characters 4 to 7; otherwise unchanged.
std::string FormatPolicySeries(std::string_view series);

// A first character that is the capital Latin or Cyrillic A becomes the Latin "A", the capital
// Latin B or Cyrillic В (ve) the Latin "B"; the rest stays. Small letters are not converted.
std::string NormalizeSeriesLetter(std::string_view series);

// Trimmed, the first letter normalised, then upper-cased without blanks and without trailing
// points.
std::string NormalizeSeries(std::string_view series);

// Ticks or unticks every item of a check-list box model (any type with count() and
// setChecked(index, state)).
template <typename CheckListBox>
void CheckListBoxSetAll(CheckListBox& box, bool state) {
  for (int i = 0, n = static_cast<int>(box.count()); i < n; ++i) box.setChecked(i, state);
}
