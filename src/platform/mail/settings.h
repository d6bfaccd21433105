// Where error mail goes: the SMTP server, the account and the mailbox. The values live outside
// the binary in a small file of key=value lines that the environment variable REESTR_MAIL_CONFIG
// names; without that variable no mail is sent at all.
//
//   # error-report mail
//   server=smtp.example.org
//   port=587
//   account=reports
//   password=...
//   mailbox=errors@example.org
//   ca_file=/etc/ssl/certs/private-ca.pem
//
// Blank lines and lines starting with "#" or ";" are ignored; keys and values are trimmed. The
// file must be readable by its owner only (it holds a password): a file that its group or others
// may access is refused.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace mail {

struct Settings {
  std::string server;            // host name or IP address of the SMTP server
  int port = 587;                // submission port; the connection is switched to TLS
  std::string account;           // empty: the server takes mail without authentication
  std::string password;          // never written to a log, a box or an exception text
  std::string mailbox;           // sender and recipient of every mail
  std::filesystem::path caFile;  // CA certificates to verify the server by; empty: system CAs
  // The whole mail, connection and greeting included, ends within this time: a server that
  // accepts and stays silent must not hold the clerk's error box for long.
  std::chrono::milliseconds timeout{5000};
};

// The configuration file that REESTR_MAIL_CONFIG names; nothing when it is unset or empty.
std::optional<std::filesystem::path> configurationFile();

// Reads and checks a configuration file. Throws mail::Error naming the file and the line when it
// cannot be read, when others may access it, or when a key is unknown, repeated or invalid. The
// texts never quote a line (a mistyped line may hold the password).
Settings readSettings(const std::filesystem::path& file);

}  // namespace mail
