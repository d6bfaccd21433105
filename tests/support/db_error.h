// The text of the db::Error that `run` throws, or "(no error)" when it throws none, so that a
// test can look for the words that name the fault:
//
//   EXPECT_NE(dbErrorText([&] { tx.commit(); }).find("not active"), std::string::npos);
#pragma once

#include <functional>
#include <string>

#include "platform/db/error.h"

namespace testsupport {

inline std::string dbErrorText(const std::function<void()>& run) {
  try {
    run();
  } catch (const db::Error& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace testsupport
