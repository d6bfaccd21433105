// A process locale whose decimal separator is a comma (ru_RU), built for the test run into a
// folder of its own when the system has none installed: code that formats or reads numbers
// must give the same texts under it.
//
//   CommaLocale ru;
//   if (!ru.active()) GTEST_SKIP() << ru.why();
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

class CommaLocale {
 public:
  CommaLocale() {
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    saved_ = before ? before : "C";
    if (tryLocale()) return;
    // Compile ru_RU from the locale sources into a private folder (LOCPATH).
    auto dir = std::filesystem::temp_directory_path() / "reestr-test-locales";
    std::filesystem::create_directories(dir);
    auto target = dir / "ru_RU.UTF-8";
    if (!std::filesystem::exists(target / "LC_NUMERIC")) {
      std::string cmd = "localedef -i ru_RU -f UTF-8 '" + target.string() + "' >/dev/null 2>&1";
      if (std::system(cmd.c_str()) != 0 && !std::filesystem::exists(target / "LC_NUMERIC")) {
        why_ = "localedef could not build ru_RU (package locales missing?)";
        return;
      }
    }
    setenv("LOCPATH", dir.c_str(), 1);
    if (!tryLocale()) why_ = "ru_RU.UTF-8 could not be activated";
  }
  ~CommaLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool active() const { return active_; }
  const std::string& why() const { return why_; }

 private:
  bool tryLocale() {
    active_ = std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") != nullptr &&
              std::localeconv()->decimal_point[0] == ',';
    return active_;
  }

  std::string saved_;
  std::string why_;
  bool active_ = false;
};
