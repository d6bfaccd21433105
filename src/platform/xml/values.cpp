/*
 * Writes a number by checking its pattern, rounding the value to a Decimal and then adjusting the
 * text of its magnitude; dates go out in ISO form through Variant::asDate. The pattern is parsed
 * first, so a malformed one is reported even when the value is bad too.
 */
#include "platform/xml/values.h"

#include <stdexcept>

namespace xml {

namespace {

// "#0.00" gives {1, 2} and "#.00" gives {0, 2}.
struct Pattern {
  int minIntegerDigits = 0;
  int decimals = 0;
};

Pattern parsePattern(std::string_view pattern) {
  Pattern p;
  const std::size_t point = pattern.find('.');
  const std::string_view integer = pattern.substr(0, point);
  // Without a point, point + 1 would wrap to 0 and take the whole pattern as its fraction.
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : pattern.substr(point + 1);
  bool zeros = false;  // "0"s of the integer part follow its "#"s
  for (char c : integer) {
    if (c == '0') {
      zeros = true;
      ++p.minIntegerDigits;
    } else if (c != '#' || zeros) {
      throw std::invalid_argument("Неверный формат числа: \"" + std::string{pattern} + "\"");
    }
  }
  for (char c : fraction) {
    if (c != '0')
      throw std::invalid_argument("Неверный формат числа: \"" + std::string{pattern} + "\"");
    ++p.decimals;
  }
  if (integer.empty() && fraction.empty())
    throw std::invalid_argument("Неверный формат числа: \"" + std::string{pattern} + "\"");
  return p;
}

}  // namespace

std::string formatNumber(const var::Variant& value, std::string_view pattern) {
  const Pattern p = parsePattern(pattern);
  if (!value.isNumeric()) value.asDouble();  // numeric text passes, anything else throws
  var::Decimal rounded = value.isDouble() ? var::Decimal::fromDouble(value.asDouble(), p.decimals)
                                          : value.asDecimal(p.decimals);
  // The sign is read after rounding, so -0.001 at two decimals has units 0 and gets no minus.
  const bool negative = rounded.units < 0;
  std::string digits = var::Decimal{negative ? -rounded.units : rounded.units, p.decimals}.text();
  const std::size_t point = digits.find('.');
  std::string integer = digits.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : digits.substr(point);
  // Turns "0.50" into ".50"; under a bare "#" a zero becomes empty text.
  if (integer == "0" && p.minIntegerDigits == 0) integer.clear();
  while (static_cast<int>(integer.size()) < p.minIntegerDigits) integer.insert(0, "0");
  // The sign joins last, ahead of the padding: -5 under "000" is "-005".
  return (negative ? "-" : "") + integer + fraction;
}

std::string formatDate(const var::Variant& value) {
  return value.asDate().isoText();
}

}  // namespace xml
