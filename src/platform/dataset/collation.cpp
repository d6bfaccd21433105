#include "platform/dataset/collation.h"

#include <cstdint>

namespace ds {

namespace {

// The next code point of a UTF-8 text; a byte that starts no valid sequence stands for itself.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t extra = b < 0x80           ? 0
                      : (b >> 5) == 0x6  ? 1
                      : (b >> 4) == 0xE  ? 2
                      : (b >> 3) == 0x1E ? 3
                                         : 0;
  if (extra == 0 || i + extra >= s.size()) {
    ++i;
    return b;
  }
  char32_t cp = b & (0x3F >> extra);
  for (std::size_t k = 1; k <= extra; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return b;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += extra + 1;
  return cp;
}

struct Weight {
  std::uint32_t primary;  // the letter with case folded
  bool upper;             // the case, deciding only between otherwise equal texts
};

Weight weigh(char32_t c) {
  if (c >= U'a' && c <= U'z') return {2 * static_cast<std::uint32_t>(c - U'a' + U'A'), false};
  if (c >= U'A' && c <= U'Z') return {2 * static_cast<std::uint32_t>(c), true};
  if (c >= U'а' && c <= U'я') return {2 * static_cast<std::uint32_t>(c - U'а' + U'А'), false};
  if (c >= U'А' && c <= U'Я') return {2 * static_cast<std::uint32_t>(c), true};
  if (c == U'ё') return {2 * static_cast<std::uint32_t>(U'Е') + 1, false};
  if (c == U'Ё') return {2 * static_cast<std::uint32_t>(U'Е') + 1, true};
  return {2 * static_cast<std::uint32_t>(c), false};
}

}  // namespace

int compareText(std::string_view a, std::string_view b, bool ignoreCase) {
  // Equal leading bytes weigh the same; start at the character where the texts part.
  std::size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  while (common > 0 && common < a.size() && (static_cast<unsigned char>(a[common]) & 0xC0) == 0x80)
    --common;
  std::size_t i = common;
  std::size_t j = common;
  int caseOrder = 0;  // the first difference in case, lower case first
  while (i < a.size() && j < b.size()) {
    Weight wa = weigh(nextCodePoint(a, i));
    Weight wb = weigh(nextCodePoint(b, j));
    if (wa.primary != wb.primary) return wa.primary < wb.primary ? -1 : 1;
    if (caseOrder == 0 && wa.upper != wb.upper) caseOrder = wa.upper ? 1 : -1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return ignoreCase ? 0 : caseOrder;
}

void appendTextSortKey(std::string_view text, bool ignoreCase, std::string& out) {
  std::string cases;
  for (std::size_t i = 0; i < text.size();) {
    Weight w = weigh(nextCodePoint(text, i));
    std::uint32_t unit = w.primary + 1;  // never the end mark 0
    out += static_cast<char>(unit >> 16);
    out += static_cast<char>((unit >> 8) & 0xFF);
    out += static_cast<char>(unit & 0xFF);
    if (!ignoreCase) cases += w.upper ? '\x02' : '\x01';
  }
  out.append(3, '\0');
  out += cases;  // as long as the other text's whenever the weights are equal
}

}  // namespace ds
