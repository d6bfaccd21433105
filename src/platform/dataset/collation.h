// The one order of texts in dataset indexes, ranges and filters, independent of the process
// locale. Letters compare by the alphabet with case folded: Latin A..Z, then Cyrillic А..Я with
// Ё right after Е; digits and punctuation by code point before the letters. Two texts that
// differ only in case are ordered lower case first unless the comparison ignores case. A Null
// value comes before every text (the dataset decides Null before it calls these).
//
//   ds::compareText("ёж", "Жук", false) < 0;   // Ё sorts between Е and Ж
//   ds::compareText("иванов", "Иванов", true) == 0;
#pragma once

#include <string>
#include <string_view>

namespace ds {

// Negative, zero or positive as `a` sorts before, with or after `b`.
int compareText(std::string_view a, std::string_view b, bool ignoreCase);

// Appends bytes whose byte-wise order is compareText's order: the letters' weights, an end
// mark, then (unless case is ignored) the case of each character. No such key is a prefix
// of another, so keys of several fields can follow each other.
void appendTextSortKey(std::string_view text, bool ignoreCase, std::string& out);

}  // namespace ds
