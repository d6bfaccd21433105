#include "common/errors/email.h"

#include <fmt/format.h>
#include <chrono>
#include <optional>

#include "platform/mail/error.h"
#include "platform/mail/smtp.h"
#include "platform/sys/sys.h"
#include "platform/text/encoding.h"

namespace {

using Clock = std::chrono::steady_clock;

// After a mail that the server did not take, no mail is tried for this long: every further error
// would otherwise wait for the same unreachable or silent server.
constexpr auto kPauseAfterFailure = std::chrono::minutes(10);
std::optional<Clock::time_point> pausedUntil;

}  // namespace

void TEMail::Resume() {
  pausedUntil.reset();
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
    if (pausedUntil && Clock::now() < *pausedUntil) {
      const auto left = std::chrono::ceil<std::chrono::minutes>(*pausedUntil - Clock::now());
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
      pausedUntil = Clock::now() + kPauseAfterFailure;
      throw;
    }
    pausedUntil.reset();
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
  } catch (...) {
    LastError = "Почта не отправлена: неизвестная ошибка";
  }
  return false;
}
