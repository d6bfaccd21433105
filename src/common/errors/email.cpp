#include "common/errors/email.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/mail/error.h"
#include "platform/mail/smtp.h"
#include "platform/sys/sys.h"
#include "platform/text/encoding.h"

namespace {

using Clock = std::chrono::system_clock;

// After a mail that the server did not take, no mail is tried for this long by any process of
// the user: every further error, and every run of a batch, would otherwise wait for the same
// unreachable or silent server.
constexpr auto kPauseAfterFailure = std::chrono::minutes(10);
std::optional<Clock::time_point> pausedUntil;  // this process's, where the file cannot be kept

// The pause shared by the user's processes: the end of the pause in seconds since the epoch, in
// a small file of the per-user data folder.
std::filesystem::path pauseFile() {
  const std::filesystem::path folder = sys::localAppDataDir();
  return folder.empty() ? folder : folder / "Ornalt" / "mail-pause";
}

std::optional<Clock::time_point> sharedPause() {
  const std::filesystem::path file = pauseFile();
  if (file.empty()) return std::nullopt;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[32] = {};
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  long long seconds = 0;
  if (n <= 0 || std::sscanf(buffer, "%lld", &seconds) != 1) return std::nullopt;
  const Clock::time_point until{std::chrono::seconds(seconds)};
  // A pause longer than a pause (a clock set back, a file written by hand) counts for nothing.
  if (until > Clock::now() + kPauseAfterFailure) return std::nullopt;
  return until;
}

void startPause() {
  pausedUntil = Clock::now() + kPauseAfterFailure;
  const std::filesystem::path file = pauseFile();
  if (file.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;  // this process still keeps its own pause
  const std::string text = std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(pausedUntil->time_since_epoch()).count());
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

void endPause() {
  pausedUntil.reset();
  const std::filesystem::path file = pauseFile();
  if (!file.empty()) ::unlink(file.c_str());
}

std::optional<Clock::time_point> pauseEnd() {
  std::optional<Clock::time_point> until = sharedPause();
  if (pausedUntil && (!until || *pausedUntil > *until)) until = pausedUntil;
  if (until && Clock::now() >= *until) return std::nullopt;
  return until;
}

}  // namespace

void TEMail::Resume() {
  endPause();
}

bool TEMail::Configured() {
  return mail::configurationFile().has_value();
}

bool TEMail::Send(const std::string& text) noexcept {
  try {
    LastError.clear();
    auto file = mail::configurationFile();
    if (!file) {
      LastError = "Почта не настроена: переменная окружения REESTR_MAIL_CONFIG не задана";
      return false;
    }
    if (const auto until = pauseEnd()) {
      const auto left = std::chrono::ceil<std::chrono::minutes>(*until - Clock::now());
      LastError = fmt::format(
          "Почта не отправлена: после неудачной отправки почта не отправляется еще {} мин.",
          left.count());
      return false;
    }
    const mail::Settings settings = mail::readSettings(*file);
    const std::string computer = sys::computerName();
    mail::Message message;
    message.charset = "windows-1251";
    message.fromName = text::toCp1251(computer);
    message.fromAddress = settings.mailbox;
    message.toAddress = settings.mailbox;
    message.subject = "Ornalt Error";
    message.body = text::toCp1251("Ошибка:\r\n" + computer + " | " + text);
    try {
      mail::send(settings, message);
    } catch (...) {
      startPause();
      throw;
    }
    endPause();
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
  } catch (...) {
    LastError = "Почта не отправлена: неизвестная ошибка";
  }
  return false;
}
