// Text at the module's boundaries. Inside the module every text is UTF-8; the host's parameter
// block, the logs and the XML files speak Windows-1251 and the DBF files CP866. A character
// that the target code page cannot hold becomes "?" (nothing is dropped silently, nothing throws).
//
//   std::string bytes = text::toCp1251("Иванов");   // 6 bytes
//   std::string back = text::fromCp1251(bytes);      // "Иванов" again
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

std::string toCp1251(std::string_view utf8);
std::string fromCp1251(std::string_view bytes);
std::string toCp866(std::string_view utf8);
std::string fromCp866(std::string_view bytes);
// Appends the first `maxChars` characters of `utf8` to `out` in CP866, one byte each; the
// number appended.
std::size_t appendCp866(std::string& out, std::string_view utf8, std::size_t maxChars);

// Number of characters (code points) of a UTF-8 text; the widths of the Parts count these.
std::size_t length(std::string_view utf8);
// The first `count` characters of a UTF-8 text, never cutting a character in two.
std::string left(std::string_view utf8, std::size_t count);
// Characters [from, from + count) of a UTF-8 text (0-based).
std::string mid(std::string_view utf8, std::size_t from, std::size_t count);

// Upper and lower case for Latin and Cyrillic (ё/Ё included), as the server's UPPER does for
// WIN1251 text; every other character is kept. Independent of the process locale.
std::string upper(std::string_view utf8);
std::string lower(std::string_view utf8);

// Blanks (space, tab, CR, LF) removed from both ends / the left / the right.
std::string trim(std::string_view s);
std::string trimLeft(std::string_view s);
std::string trimRight(std::string_view s);

// True when the text is valid UTF-8.
bool isValidUtf8(std::string_view s);

}  // namespace text
