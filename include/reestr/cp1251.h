// Windows-1251 and UTF-8, the two encodings of the contract: the parameter block and the
// factory's texts are Windows-1251, everything else the module hands a host is UTF-8. Header
// only and free of the module's sources, so that a host converts exactly as the module does.
//
//   std::string bytes = reestr::cp1251::encode("Иванов");  // 6 bytes
//   std::string back = reestr::cp1251::decode(bytes);     // "Иванов" again
//
// A character that Windows-1251 cannot hold becomes "?"; an invalid UTF-8 byte counts as one
// such character. Byte 0x98, which has no character, reads as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace reestr {

namespace utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Appends one code point in UTF-8.
inline void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes the code point at s[i] and advances i; an invalid sequence gives U+FFFD and advances
// one byte. Overlong forms ("\xC0\xAF" for "/"), UTF-16 surrogates and values past U+10FFFF are
// no characters.
inline char32_t decode(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  const int extra = (b0 >> 5) == 6 ? 1 : (b0 >> 4) == 14 ? 2 : (b0 >> 3) == 30 ? 3 : -1;
  if (extra < 0 || i + extra >= s.size()) {
    ++i;
    return kReplacement;
  }
  char32_t c = b0 & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    c = (c << 6) | (b & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return c;
}

}  // namespace utf8

namespace cp1251 {

// Code points of the bytes 0x80..0xBF (0xC0..0xFF are А..я, U+0410..U+044F).
inline constexpr char32_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// The code point of one byte.
constexpr char32_t toCode(unsigned char b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return 0x0410 + (b - 0xC0);
  return kHigh[b - 0x80];
}

// The byte of one code point; '?' when Windows-1251 has none.
constexpr char toByte(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  if (c >= 0x0410 && c <= 0x044F) return static_cast<char>(0xC0 + (c - 0x0410));
  if (c != utf8::kReplacement) {
    for (int k = 0; k < 64; ++k) {
      if (kHigh[k] == c) return static_cast<char>(0x80 + k);
    }
  }
  return '?';
}

// Windows-1251 bytes as UTF-8.
inline std::string decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) utf8::append(out, toCode(b));
  return out;
}

// UTF-8 as Windows-1251 bytes.
inline std::string encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) out += toByte(utf8::decode(text, i));
  return out;
}

}  // namespace cp1251
}  // namespace reestr
