/*
 * Delivers one rendered mail over SMTP with libcurl, blocking until the transfer ends or its time
 * runs out. send() renders the message, sets up a Session with the address, TLS, login and time
 * limits, and starts the transfer, during which libcurl pulls the text through readUpload().
 * Failures leave as Error: a refused option from Session::set(), a failed transfer from
 * Session::fail(), which masks the password. libcurl keeps plain pointers to the upload, the
 * recipient list and the error buffer, so these must live until the transfer is over.
 */
#include "platform/mail/smtp.h"

#include <curl/curl.h>

#include <fmt/format.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/mail/error.h"

namespace mail {
namespace {

// Passwords this short would be found all over an error text; longer ones are masked in it.
constexpr std::size_t kMaskedPasswordLength = 4;

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Runs the global set-up once per process, even when several threads send their first mail
// together. The result is kept, so after a failure every later call throws the same error instead
// of going on without libcurl.
void initialiseCurl() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (result != CURLE_OK) {
    throw Error(fmt::format("Почта: libcurl не инициализирован: {}", curl_easy_strerror(result)),
                result);
  }
}

// The text still to be sent and how far it has got. It only views the bytes; their owner must
// outlive the transfer.
struct Upload {
  std::string_view data;
  std::size_t offset = 0;
};

// Called by libcurl whenever it wants more data. It copies what fits: with 100 bytes left and room
// for 64 it returns 64, then 36, then 0, which tells libcurl that the upload is complete.
std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  std::size_t n = std::min(size * count, upload->data.size() - upload->offset);
  std::memcpy(buffer, upload->data.data() + upload->offset, n);
  upload->offset += n;
  return n;
}

std::string mask(std::string text, const std::string& password) {
  // This also covers the empty password, which find() would match at every position, so that the
  // loop would never end.
  if (password.size() < kMaskedPasswordLength) return text;
  for (auto pos = text.find(password); pos != std::string::npos; pos = text.find(password, pos)) {
    text.replace(pos, password.size(), "***");
  }
  return text;
}

// Holds the libcurl handle together with the buffer for its error text. The settings are kept by
// reference and must outlive it, and the object must not be moved once libcurl knows the buffer's
// address.
class Session {
 public:
  explicit Session(const Settings& settings) : settings_(settings), handle_(curl_easy_init()) {
    if (!handle_) throw Error("Почта: не создан сеанс libcurl");
    errorText_[0] = '\0';
  }

  template <typename T>
  void set(CURLoption option, T value) {
    // curl_easy_setopt() is variadic and converts nothing, so the value must already have the type
    // the option expects: long for numbers and switches, hence 1L and the casts in send(), and
    // curl_off_t for the size.
    CURLcode rc = curl_easy_setopt(handle_.get(), option, value);
    if (rc != CURLE_OK) {
      throw Error(fmt::format("Почта: параметр libcurl {} не принят: {}", static_cast<int>(option),
                              curl_easy_strerror(rc)),
                  rc);
    }
  }

  CURL* get() { return handle_.get(); }
  char* errorBuffer() { return errorText_; }

  [[noreturn]] void fail(CURLcode rc) const {
    // libcurl's own text says more than the general one for the code, but it is not filled for
    // every failure; the constructor empties the buffer so that this test works.
    std::string detail = errorText_[0] != '\0' ? errorText_ : curl_easy_strerror(rc);
    throw Error(mask(fmt::format("Почта не отправлена через {}:{}: {} (код libcurl {})",
                                 settings_.server, settings_.port, detail, static_cast<int>(rc)),
                     settings_.password),
                rc);
  }

 private:
  const Settings& settings_;
  std::unique_ptr<CURL, CurlDeleter> handle_;
  char errorText_[CURL_ERROR_SIZE];
};

}  // namespace

void send(const Settings& settings, const Message& message) {
  // Settings may also be filled in by hand, without the checks of readSettings(). The mailbox is
  // only tested here; the envelope below takes its addresses from the message.
  if (settings.server.empty() || settings.mailbox.empty()) {
    throw Error("Почта: не заданы сервер или почтовый ящик");
  }
  initialiseCurl();
  const std::string data = render(message);
  Upload upload{data};

  Session session(settings);
  // An IPv6 address needs brackets in the URL; the server name was checked when it was read.
  const bool ipv6 = settings.server.find(':') != std::string::npos;
  const std::string url = ipv6 ? fmt::format("smtp://[{}]:{}", settings.server, settings.port)
                               : fmt::format("smtp://{}:{}", settings.server, settings.port);
  const std::string from = fmt::format("<{}>", message.fromAddress);
  const std::string to = fmt::format("<{}>", message.toAddress);
  std::unique_ptr<curl_slist, SlistDeleter> recipients(curl_slist_append(nullptr, to.c_str()));
  if (!recipients) throw Error("Почта: нет памяти для списка получателей");

  session.set(CURLOPT_ERRORBUFFER, session.errorBuffer());
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  session.set(CURLOPT_NOSIGNAL, 1L);
  session.set(CURLOPT_PROTOCOLS_STR, "smtp");
  session.set(CURLOPT_URL, url.c_str());
  // Credentials and error texts never travel in clear: no STARTTLS, no mail.
  session.set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  // This is the lowest version accepted, not the only one.
  session.set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  session.set(CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 demands that the certificate names the server being contacted; a valid chain alone is not
  // enough.
  session.set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.caFile.empty()) session.set(CURLOPT_CAINFO, settings.caFile.c_str());
  if (!settings.account.empty()) {
    session.set(CURLOPT_USERNAME, settings.account.c_str());
    session.set(CURLOPT_PASSWORD, settings.password.c_str());
  }
  // One bound for everything: connecting, the greeting, STARTTLS, the login and the data.
  const long timeoutMs = static_cast<long>(std::max<std::int64_t>(1, settings.timeout.count()));
  session.set(CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  session.set(CURLOPT_TIMEOUT_MS, timeoutMs);
  session.set(CURLOPT_MAIL_FROM, from.c_str());
  session.set(CURLOPT_MAIL_RCPT, recipients.get());
  // With this switch libcurl sends a mail whose text comes from the read callback; without it, it
  // would issue a command such as VRFY instead.
  session.set(CURLOPT_UPLOAD, 1L);
  session.set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));
  session.set(CURLOPT_READFUNCTION, &readUpload);
  session.set(CURLOPT_READDATA, &upload);

  CURLcode rc = curl_easy_perform(session.get());
  if (rc != CURLE_OK) session.fail(rc);
}

}  // namespace mail
