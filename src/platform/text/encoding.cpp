/*
 * Converts text between UTF-8 and the single-byte code pages Windows-1251 and CP866, and offers
 * character-wise helpers for UTF-8 strings. Conversions pass through code points: a page's
 * function maps a byte to its code point, and a table built from that function maps it back. Loops
 * over UTF-8 rely on decode() to move the index past what it read. Counts and positions are
 * therefore in code points, while trimming works on bytes.
 */
#include "platform/text/encoding.h"

#include <array>
#include <cstdint>
#include <unordered_map>

#include "reestr/cp1251.h"

namespace text {
namespace {

// Code points of CP866 bytes 0xB0..0xDF (box drawing) and 0xF0..0xFF.
constexpr std::array<char32_t, 48> kCp866Box = {
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580};
constexpr std::array<char32_t, 16> kCp866Tail = {0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457,
                                                 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A,
                                                 0x2116, 0x00A4, 0x25A0, 0x00A0};

// The contract's own conversion: the host and the module read the parameter block alike.
constexpr auto cp1251ToCode = reestr::cp1251::toCode;

// The lower-case Cyrillic letters are split around the box-drawing block: 0xAF is 0x043F (п), and
// 0xE0 goes on with 0x0440 (р).
char32_t cp866ToCode(unsigned char b) {
  if (b < 0x80) return b;
  if (b < 0xB0) return 0x0410 + (b - 0x80);  // А..я up to п
  if (b < 0xE0) return kCp866Box[b - 0xB0];
  if (b < 0xF0) return 0x0440 + (b - 0xE0);  // р..я
  return kCp866Tail[b - 0xF0];
}

using reestr::utf8::decode;
void appendUtf8(std::string& out, char32_t c) {
  reestr::utf8::append(out, c);
}

template <typename ToCode>
std::string fromSingleByte(std::string_view bytes, ToCode toCode) {
  std::string out;
  // Two bytes per character suit Cyrillic; box-drawing characters take three, and the string then
  // grows by itself.
  out.reserve(bytes.size() * 2);
  // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and pass
  // for ASCII or index before a table.
  for (unsigned char b : bytes) appendUtf8(out, toCode(b));
  return out;
}

using ReverseTable = std::unordered_map<char32_t, char>;

// Covers the upper half alone, since the callers copy ASCII directly. A byte that maps to 0xFFFD
// stands for no character and is left out, so the replacement character becomes '?' and not that
// byte.
ReverseTable reverseOf(char32_t (*toCode)(unsigned char)) {
  ReverseTable t;
  for (int b = 0x80; b < 0x100; ++b) {
    char32_t c = toCode(static_cast<unsigned char>(b));
    if (c != 0xFFFD) t.emplace(c, static_cast<char>(b));
  }
  return t;
}

// Gives one byte per code point, with '?' for what the page lacks. In CP866 "№" (0x2116) is entry
// 12 of the tail table and becomes 0xFC, while a long dash becomes '?'.
std::string toSingleByte(std::string_view utf8, const ReverseTable& table) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = decode(utf8, i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    auto it = table.find(c);
    out += it == table.end() ? '?' : it->second;
  }
  return out;
}

// Handles Latin, the Cyrillic of the two pages and ґ; other letters, such as é, come back
// unchanged. For ё, 0x0451 - 0x50 gives 0x0401. lowerCode mirrors these ranges and must change
// with them.
char32_t upperCode(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;
  if (c >= 0x0450 && c <= 0x045F) return c - 0x50;  // ё, ђ, ... of Windows-1251
  if (c == 0x0491) return 0x0490;
  return c;
}

char32_t lowerCode(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;
  if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
  if (c == 0x0490) return 0x0491;
  return c;
}

template <typename Map>
std::string mapCodes(std::string_view utf8, Map map) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) appendUtf8(out, map(decode(utf8, i)));
  return out;
}

// Testing single bytes is sound in UTF-8, where bytes of multi-byte characters are all 0x80 or
// above. A no-break space is not counted as blank.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string toCp1251(std::string_view utf8) {
  // Built on the first call, which C++ makes safe between threads, and just read afterwards.
  static const ReverseTable table = reverseOf(cp1251ToCode);
  return toSingleByte(utf8, table);
}
std::string fromCp1251(std::string_view bytes) {
  return fromSingleByte(bytes, cp1251ToCode);
}
std::string toCp866(std::string_view utf8) {
  static const ReverseTable table = reverseOf(cp866ToCode);
  return toSingleByte(utf8, table);
}
std::string fromCp866(std::string_view bytes) {
  return fromSingleByte(bytes, cp866ToCode);
}
// Appends at most maxChars characters to what `out` already holds and returns how many were added:
// "Отчет" with a limit of 3 adds three bytes and returns 3, "Да" with 5 returns 2.
std::size_t appendCp866(std::string& out, std::string_view utf8, std::size_t maxChars) {
  static const ReverseTable table = reverseOf(cp866ToCode);
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size() && n < maxChars; ++n) {
    const char32_t c = decode(utf8, i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    auto it = table.find(c);
    out += it == table.end() ? '?' : it->second;
  }
  return n;
}

std::size_t length(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    decode(utf8, i);
    ++n;
  }
  return n;
}

// `from` counts from 0. For mid("Отчет", 1, 2) the first loop stops at byte 2 and the second at
// byte 6, giving "тч". A start past the end gives an empty string, and a count that is too large
// stops at the end.
std::string mid(std::string_view utf8, std::size_t from, std::size_t count) {
  std::size_t i = 0, n = 0;
  while (i < utf8.size() && n < from) {
    decode(utf8, i);
    ++n;
  }
  std::size_t start = i;
  n = 0;
  while (i < utf8.size() && n < count) {
    decode(utf8, i);
    ++n;
  }
  return std::string(utf8.substr(start, i - start));
}

std::string left(std::string_view utf8, std::size_t count) {
  return mid(utf8, 0, count);
}

std::string upper(std::string_view utf8) {
  return mapCodes(utf8, upperCode);
}
std::string lower(std::string_view utf8) {
  return mapCodes(utf8, lowerCode);
}

std::string trimLeft(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && isBlank(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string trimRight(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && isBlank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::string trim(std::string_view s) {
  // The inner result is a temporary string that lives until the whole expression ends, so the view
  // passed to trimLeft stays valid.
  return trimLeft(trimRight(s));
}

bool isValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t before = i;
    char32_t c = decode(s, i);
    // decode() reports bad input as 0xFFFD, which is also a legal character. It is accepted when
    // exactly its own three bytes, EF BF BD, were read.
    if (c == 0xFFFD && !(i - before == 3 && s.substr(before, 3) == "\xEF\xBF\xBD")) return false;
  }
  return true;
}

}  // namespace text
