// The one exception of the database layer. Its text is the server's own (English) wording as
// fb_interpret gives it, line by line; callers match on it, so it is never translated here.
#pragma once

#include <cstdint>
#include <source_location>
#include <stdexcept>
#include <string>

namespace db {

class Error : public std::runtime_error {
 public:
  Error(std::string message, std::string sql = {}, std::int32_t sqlcode = 0,
        std::int64_t gdscode = 0, std::source_location where = std::source_location::current());
  const std::string& sql() const { return sql_; }
  std::int32_t sqlcode() const { return sqlcode_; }
  std::int64_t gdscode() const { return gdscode_; }  // the first ISC error code of the vector
  const std::source_location& where() const { return where_; }

 private:
  std::string sql_;
  std::int32_t sqlcode_;
  std::int64_t gdscode_;
  std::source_location where_;
};

}  // namespace db
