// The surroundings of an error-handler test: a host folder of its own (REESTR_HOST_DIR, so the
// error log lands in <temp>/Log), a per-user data folder (XDG_DATA_HOME), a Cyrillic computer
// name, a host version, no mail configuration, the application's title and a scripted front end.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>

#include "../../platform/mail/smtp_test_server.h"
#include "common/errors/application.h"
#include "platform/text/encoding.h"
#include "platform/ui/scripted_front_end.h"

namespace errtest {

inline const std::string kComputer = "ПК-РЕГИСТРАТУРА";
inline const std::string kVersion = "3.0.1.17";
inline const std::string kTitle = "Реестр услуг";

class ErrorEnv : public ::testing::Test {
 protected:
  ErrorEnv()
      : hostDir_("REESTR_HOST_DIR", (temp_.path() / "host" / "bin").string()),
        dataDir_("XDG_DATA_HOME", (temp_.path() / "data").string()),
        computer_("COMPUTERNAME", kComputer),
        version_("REESTR_HOST_VERSION", kVersion),
        mail_("REESTR_MAIL_CONFIG", "") {
    ::unsetenv("REESTR_MAIL_CONFIG");
    std::filesystem::create_directories(temp_.path() / "host" / "bin");
    app::Application::instance().reset();
    app::Application::instance().setTitle(kTitle);
  }
  ~ErrorEnv() override { app::Application::instance().reset(); }

  std::filesystem::path root() const { return temp_.path(); }
  std::filesystem::path errorLog() const { return temp_.path() / "Log" / "ErrorLog.txt"; }
  std::filesystem::path localLog() const {
    return temp_.path() / "data" / "Ornalt" / "test_common_errors.log";
  }

  mailtest::TempDir temp_;
  mailtest::ScopedEnv hostDir_, dataDir_, computer_, version_, mail_;
  ui::ScriptScope script_;
};

// The moment of a "yyyy-mm-dd hh:nn:ss" or "dd.mm.yyyy hh:nn:ss" stamp, local time.
inline std::time_t stampTime(const std::string& stamp, const char* format) {
  std::tm tm{};
  tm.tm_isdst = -1;
  if (::strptime(stamp.c_str(), format, &tm) == nullptr) return -1;
  return std::mktime(&tm);
}

// Splits log bytes into lines, each with its CRLF.
inline std::vector<std::string> lines(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    end = end == std::string::npos ? bytes.size() : end + 2;
    out.push_back(bytes.substr(start, end - start));
    start = end;
  }
  return out;
}

// Checks one error-log line: a time stamp of now, the computer name and `text`, in Windows-1251
// with CRLF.
inline void expectErrorLine(const std::string& line, const std::string& text, std::time_t before) {
  static const std::regex kLine(R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}) \| ([\s\S]*)\r\n$)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, kLine)) << line;
  std::time_t at = stampTime(m[1], "%Y-%m-%d %H:%M:%S");
  EXPECT_GE(at, before - 1);
  EXPECT_LE(at, std::time(nullptr) + 1);
  EXPECT_EQ(std::string(m[2]), text::toCp1251(kComputer + " | " + text));
}

}  // namespace errtest
