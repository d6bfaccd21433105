/*
 * Turns a Firebird status vector, or a misuse of the layer, into a thrown db::Error that carries
 * the text, the SQL, the codes and the source location.
 */
#include "platform/db/error.h"

#include <ctime>
// ctime must come first: ibase.h uses struct tm without including it.
#include <ibase.h>

#include <type_traits>

#include "platform/db/detail/check.h"

namespace db {

static_assert(std::is_same_v<ISC_STATUS, std::intptr_t>, "status vectors cross as intptr_t");

Error::Error(std::string message, std::string sql, std::int32_t sqlcode, std::int64_t gdscode,
             std::source_location where)
    : std::runtime_error(std::move(message)),
      sql_(std::move(sql)),
      sqlcode_(sqlcode),
      gdscode_(gdscode),
      where_(where) {}

namespace detail {

void raise(const std::intptr_t* status, const std::string& sql, std::source_location where) {
  std::string text;
  char line[1024];
  // fb_interpret moves the cursor on by one message per call and returns 0 at the end; `status`
  // itself stays at the start for the codes below.
  const ISC_STATUS* cursor = status;
  while (fb_interpret(line, sizeof line, &cursor) > 0) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  if (text.empty()) text = "Unknown database error";
  const auto sqlcode = static_cast<std::int32_t>(isc_sqlcode(status));
  throw Error(std::move(text), sql, sqlcode, static_cast<std::int64_t>(status[1]), where);
}

void usage(const std::string& message, const std::string& sql, std::source_location where) {
  // Both codes are zero because no engine call produced this error.
  throw Error(message, sql, 0, 0, where);
}

}  // namespace detail
}  // namespace db
