// The one exception of the mail layer: a configuration that cannot be used or a mail that the
// server did not take. Its text names what to mend and never holds the account's password.
#pragma once

#include <stdexcept>
#include <string>

namespace mail {

class Error : public std::runtime_error {
 public:
  // code: libcurl's result code of a failed transfer (60 certificate, 64 no STARTTLS...), else 0.
  explicit Error(const std::string& message, int code = 0)
      : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace mail
