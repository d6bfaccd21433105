/*
 * Decodes the value one character at a time and copies, doubles or escapes each; limit counts
 * characters read, so escapes can make the result longer than limit.
 */
#include "platform/text/printable.h"

#include <cstdint>
#include <cstdio>

#include "reestr/cp1251.h"

namespace text {
namespace {

void appendEscape(std::string& out, const char* pattern, std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, pattern, static_cast<unsigned>(value));
  out += buffer;
}

}  // namespace

std::string printable(std::string_view value, std::size_t limit, bool keepLineBreaks) {
  std::string out;
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < value.size() && characters < limit) {
    const std::size_t start = i;
    const char32_t c = reestr::utf8::decode(value, i);
    ++characters;
    // A genuine U+FFFD in the text decodes to the same value as unreadable bytes, so its own
    // three-byte encoding tells them apart.
    const bool invalid =
        c == reestr::utf8::kReplacement && value.substr(start, i - start) != "\xEF\xBF\xBD";
    if (keepLineBreaks && c == '\n') {
      out += '\n';
    } else if (invalid || c < 0x20 || c == 0x7F) {
      // Each byte consumed gets its own escape: ESC gives \x1B.
      for (std::size_t k = start; k < i; ++k)
        appendEscape(out, "\\x%02X", static_cast<unsigned char>(value[k]));
    } else if ((c >= 0x80 && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) ||
               (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF) {
      appendEscape(out, "\\u%04X", static_cast<std::uint32_t>(c));
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out.append(value.substr(start, i - start));
    }
  }
  // Input remains only when limit ended the loop.
  if (i < value.size()) out += "... (" + std::to_string(value.size()) + " bytes in all)";
  return out;
}

}  // namespace text
