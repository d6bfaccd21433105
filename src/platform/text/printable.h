// Text that is safe to print on a terminal, whatever it holds: a value from the command line, a
// name stored in the database, a message that quotes one.
//
//   std::cerr << text::printable(fileName, 40);   // "HM\x1B[2J..." shows, never clears the screen
//
// Control bytes and bytes that are not UTF-8 become "\xNN"; C1 controls, zero-width characters
// and direction marks (invisible, or rearranging what follows) become "\uNNNN"; a backslash is
// doubled so that an escape cannot be forged. A text longer than `limit` characters is cut and
// ends with "... (N bytes in all)". With `keepLineBreaks`, "\n" stays a line break.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

std::string printable(std::string_view value, std::size_t limit = std::string_view::npos,
                      bool keepLineBreaks = false);

}  // namespace text
