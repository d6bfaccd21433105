// Sends one mail by SMTP through libcurl. The connection must switch to TLS with STARTTLS (a
// server that does not offer it is refused before anything is sent), TLS 1.2 or later, and the
// server's certificate and host name are verified against the CA file of the settings or the
// system's CAs. The whole mail, connecting included, ends within the settings' timeout.
//
//   mail::send(mail::readSettings(*mail::configurationFile()), message);
#pragma once

#include "platform/mail/message.h"
#include "platform/mail/settings.h"

namespace mail {

// Delivers the message to its recipient (envelope sender and recipient: the message's
// addresses). Throws mail::Error with libcurl's code and text when the server refuses it.
void send(const Settings& settings, const Message& message);

}  // namespace mail
