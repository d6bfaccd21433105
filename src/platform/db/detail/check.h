// Private to the database layer: the one road from a Firebird status vector to db::Error.
// The status vector crosses this header as `const std::intptr_t*` (ISC_STATUS), so that only the
// layer's sources see ibase.h.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

namespace db::detail {

// Throws db::Error built from the status vector: the fb_interpret lines joined with "\n", the
// SQLCODE, the first engine code and the SQL text the call worked on.
[[noreturn]] void raise(const std::intptr_t* status, const std::string& sql,
                        std::source_location where);

// Passes when the call succeeded (status[1] == 0), else raises.
inline void check(const std::intptr_t* status, const std::string& sql = {},
                  std::source_location where = std::source_location::current()) {
  if (status[0] == 1 && status[1] != 0) raise(status, sql, where);
}

// A misuse of the layer (commit of an inactive transaction, fetch past the end ...).
[[noreturn]] void usage(const std::string& message, const std::string& sql = {},
                        std::source_location where = std::source_location::current());

}  // namespace db::detail
