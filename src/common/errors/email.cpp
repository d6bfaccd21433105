#include "common/errors/email.h"

#include "platform/mail/error.h"
#include "platform/mail/smtp.h"
#include "platform/sys/sys.h"
#include "platform/text/encoding.h"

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
    const mail::Settings settings = mail::readSettings(*file);
    const std::string computer = sys::computerName();
    mail::Message message;
    message.charset = "windows-1251";
    message.fromName = text::toCp1251(computer);
    message.fromAddress = settings.mailbox;
    message.toAddress = settings.mailbox;
    message.subject = "Ornalt Error";
    message.body = text::toCp1251("Ошибка:\r\n" + computer + " | " + text);
    mail::send(settings, message);
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
  } catch (...) {
    LastError = "Почта не отправлена: неизвестная ошибка";
  }
  return false;
}
