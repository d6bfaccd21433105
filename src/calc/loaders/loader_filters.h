// What the source statements of the course and case loaders share: the kind's filters and the
// policy of a row under a contract. Private to the loaders.
#pragma once

#include <string>

#include <fmt/format.h>

#include "calc/kind/ree_hd_itm.h"
#include "platform/variant/variant.h"

namespace loaders {

// " AND (X.<edit column> = 1)" for an edit-closed kind, then the kind's payment type.
inline std::string KindFilters(const TReeHdItmParam& kind, const char* alias,
                               const char* editColumn) {
  std::string text = kind.EditClosed ? fmt::format(" AND ({}.{} = 1)", alias, editColumn) : "";
  text += kind.TppCd.isNull() ? fmt::format(" AND ({}.TPP_CD IS NULL)", alias)
                              : fmt::format(" AND ({}.TPP_CD = {})", alias, kind.TppCd.asInt());
  return text;
}

inline bool Is(const var::Variant& v, std::int64_t value) {
  return !v.isNull() && v.asInt() == value;
}

inline std::int32_t Int32(const var::Variant& v) {
  return static_cast<std::int32_t>(v.asInt());
}

}  // namespace loaders
