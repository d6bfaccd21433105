#include "platform/xml/json.h"

#include <cmath>
#include <limits>

namespace xml {

std::string jsonText(const nlohmann::ordered_json& value) {
  const std::string text = value.dump();
  // A "/" can stand only inside a string of a JSON text, so each one is escaped in place.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '/') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

nlohmann::ordered_json jsonNumber(double value) {
  if (std::isfinite(value) && std::trunc(value) == value &&
      std::fabs(value) < static_cast<double>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(value);
  return value;
}

}  // namespace xml
