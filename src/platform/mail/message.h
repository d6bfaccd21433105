// One plain-text mail as it goes over the wire: RFC 5322 headers and a body in one character set.
//
//   mail::Message m{.charset = "windows-1251", .fromName = text::toCp1251("ПК-1"),
//                   .fromAddress = "errors@example.org", .toAddress = "errors@example.org",
//                   .subject = "Ornalt Error", .body = text::toCp1251("Ошибка:\r\n...")};
//   std::string wire = mail::render(m);
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace mail {

struct Message {
  std::string charset = "utf-8";  // of fromName, subject and body
  std::string fromName;           // display name in `charset`; empty: the address alone
  std::string fromAddress;
  std::string toAddress;
  std::string subject;  // in `charset`
  std::string body;     // in `charset`, sent as 8bit
  std::chrono::system_clock::time_point date = std::chrono::system_clock::now();
};

// The complete message with CRLF line ends: Date, From (the name always as encoded words), To,
// Subject, MIME-Version, Content-Type (text/plain with the charset), Content-Transfer-Encoding
// 8bit, an empty line and the body.
// Every line end of the body becomes CRLF, and a body line longer than SMTP's 998 octets is
// broken so that no server refuses the mail for it.
std::string render(const Message& message);

// A header text as RFC 2047 encoded words in Base64 ("=?charset?B?...?="), folded when long.
// Printable ASCII text is returned as it is.
std::string encodeHeaderText(std::string_view bytes, std::string_view charset);

// The RFC 5322 date of a moment in local time: "Sat, 27 Dec 2025 14:05:09 +0300".
std::string formatDate(std::chrono::system_clock::time_point when);

}  // namespace mail
