// The error mail to the maker's error-report mailbox: one object per mail.
//
//   if (TEMail::Configured()) {
//     TEMail mail;
//     if (!mail.Send(text)) WriteErrorLog(mail.LastError);
//   }
//
// The server, account, password and mailbox come from the file that REESTR_MAIL_CONFIG names
// (platform/mail/settings.h); without that variable no mail is sent. A mail takes at most the
// settings' timeout; after one that the server did not take, the mails of the next ten minutes
// are not tried, by this process or any other of the user (the pause is kept in the file
// "Ornalt/mail-pause" of the per-user data folder), and fail at once with a text that says so
// (which the error log then records).
#pragma once

#include <string>

class TEMail {
 public:
  // True when the environment names a mail configuration.
  static bool Configured();

  // Sends "Ошибка:", the computer name and `text` in Windows-1251 from and to the report mailbox,
  // with the computer name as the sender's name and the subject "Ornalt Error". False with the
  // reason in `LastError` when the configuration is missing or unusable or the server refused.
  // Never throws.
  bool Send(const std::string& text) noexcept;

  // Ends the pause after a failed mail, for every process of the user.
  static void Resume();

  std::string LastError;
};
