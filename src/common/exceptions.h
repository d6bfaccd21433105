// The module's own exception classes.
//   EUserException: an error the user caused or can mend (a duplicate, a missing choice); shown
//                   as a warning, neither logged nor mailed.
//   EAbort:         a silent stop (the user cancelled); every handler ignores it.
#pragma once

#include <stdexcept>
#include <string>

class EUserException : public std::runtime_error {
 public:
  explicit EUserException(const std::string& message) : std::runtime_error(message) {}
};

class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error("Operation aborted") {}
  explicit EAbort(const std::string& message) : std::runtime_error(message) {}
};
