// Sets (or, with nullopt, removes) an environment variable for the lifetime of the object and
// puts the previous state back after it. Shared by the tests that steer the system services
// through the environment (host folder, data folder, computer name, mail configuration).
//
//   testenv::ScopedEnv host("REESTR_HOST_DIR", dir.string());
//   testenv::ScopedEnv noMail("REESTR_MAIL_CONFIG", std::nullopt);
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testenv {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace testenv
