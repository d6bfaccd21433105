/*
 * Checks a mail's text before it is sent: the date, the encoding of header text, the header block
 * and the line endings of the body. The helpers are called directly first and then through
 * mail::render, which puts their results together. Expected strings are spelled out byte for byte,
 * so a test that compares a date fixes the time zone first.
 */
#include "platform/mail/message.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

#include "smtp_test_server.h"

namespace {

using namespace std::chrono;

// Runs the body with the process's time zone set to `tz`.
class TimeZone {
 public:
  // env_ is initialised before this body runs, so tzset reads the new TZ.
  explicit TimeZone(const char* tz) : env_("TZ", tz) { ::tzset(); }
  ~TimeZone() { ::tzset(); }

 private:
  mailtest::ScopedEnv env_;
};

// Gathers six bits per character and emits a byte as soon as eight are there. For "z8o=" the
// values 51, 60 and 40 give CF and CA; the two bits left over are padding and are dropped.
std::string decodeBase64(std::string_view s) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : s) {
    if (c == '=') break;
    buffer = (buffer << 6) | static_cast<unsigned>(kAlphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

TEST(MailDate, IsRfc5322InLocalTime) {
  struct Case {
    // POSIX TZ strings count offsets west of Greenwich as positive, so MSK-3 means +0300 and EST5
    // means -0500: 11:05:09 UTC becomes 14:05:09 and 06:05:09.
    const char* tz;
    std::int64_t seconds;
    const char* expected;
  } const cases[] = {
      {"UTC0", 0, "Thu, 01 Jan 1970 00:00:00 +0000"},
      {"MSK-3", 1766833509, "Sat, 27 Dec 2025 14:05:09 +0300"},
      {"EST5", 1766833509, "Sat, 27 Dec 2025 06:05:09 -0500"},
      {"IST-5:30", 951782400, "Tue, 29 Feb 2000 05:30:00 +0530"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    TimeZone zone(c.tz);
    EXPECT_EQ(mail::formatDate(system_clock::time_point(seconds(c.seconds))), c.expected);
  }
}

TEST(MailHeaderText, AsciiStaysAndOtherTextIsEncodedInWords) {
  EXPECT_EQ(mail::encodeHeaderText("Ornalt Error", "windows-1251"), "Ornalt Error");
  // "ПК" in Windows-1251 is CF CA.
  EXPECT_EQ(mail::encodeHeaderText("\xCF\xCA", "windows-1251"), "=?windows-1251?B?z8o=?=");
  // Text that looks like an encoded word is encoded itself.
  EXPECT_EQ(mail::encodeHeaderText("=?x?", "utf-8"), "=?utf-8?B?PT94Pw==?=");

  std::string longName(100, '\xC0');  // 100 letters "А"
  std::string encoded = mail::encodeHeaderText(longName, "windows-1251");
  std::string decoded;
  std::size_t start = 0;
  while (start < encoded.size()) {
    std::size_t end = encoded.find("\r\n ", start);
    std::string word = encoded.substr(start, end == std::string::npos ? end : end - start);
    // RFC 2047 allows 75 characters per encoded word. The frame takes 19 (17 before the data, 2
    // after), which leaves 56 of Base64, or 42 bytes, so 100 letters need at least three words.
    EXPECT_LE(word.size(), 75u) << word;
    ASSERT_TRUE(word.starts_with("=?windows-1251?B?") && word.ends_with("?=")) << word;
    decoded += decodeBase64(word.substr(17, word.size() - 19));
    start = end == std::string::npos ? encoded.size() : end + 3;
  }
  EXPECT_EQ(decoded, longName);
}

TEST(MailMessage, RendersHeadersAndBody) {
  TimeZone zone("MSK-3");
  mail::Message m;
  m.charset = "windows-1251";
  m.fromName = "\xCF\xCA";
  m.fromAddress = "errors@example.org";
  m.toAddress = "errors@example.org";
  m.subject = "Ornalt Error";
  m.body = "\xCE\xF8\xE8\xE1\xEA\xE0:\r\nline";
  m.date = system_clock::time_point(seconds(1766833509));
  EXPECT_EQ(mail::render(m),
            "Date: Sat, 27 Dec 2025 14:05:09 +0300\r\n"
            "From: =?windows-1251?B?z8o=?= <errors@example.org>\r\n"
            "To: <errors@example.org>\r\n"
            "Subject: Ornalt Error\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=windows-1251\r\n"
            "Content-Transfer-Encoding: 8bit\r\n"
            "\r\n"
            "\xCE\xF8\xE8\xE1\xEA\xE0:\r\nline\r\n");

  // A plain ASCII name is encoded too, so that its comma and quotes stay in the name.
  m.fromName = "RECEPTION, \"2\"";
  EXPECT_THAT(mail::render(m),
              ::testing::HasSubstr(
                  "\r\nFrom: =?windows-1251?B?UkVDRVBUSU9OLCAiMiI=?= <errors@example.org>\r\n"));

  m.fromName.clear();
  EXPECT_THAT(mail::render(m), ::testing::HasSubstr("\r\nFrom: <errors@example.org>\r\n"));
}

// SMTP limits a line to 998 bytes before its CRLF: 2000 bytes break into 998, 998 and 4, while a
// line of exactly 998 gets no extra break.
TEST(MailMessage, BodyLinesEndInCrlfAndStayWithinSmtpLimits) {
  struct Case {
    const char* name;
    std::string body;
    std::string wire;
  } const cases[] = {
      {"LoneLineFeeds", "a\nb\n", "a\r\nb\r\n"},
      {"LoneCarriageReturn", "hint\radvice", "hint\r\nadvice\r\n"},
      {"CrlfKept", "a\r\n\r\nb", "a\r\n\r\nb\r\n"},
      {"Empty", "", "\r\n"},
      {"DotLineKept", ".\r\n..", ".\r\n..\r\n"},  // libcurl stuffs dots on the wire
      {"LongLineBroken", std::string(2000, 'x'),
       std::string(998, 'x') + "\r\n" + std::string(998, 'x') + "\r\n" + std::string(4, 'x') +
           "\r\n"},
      {"LineOfExactlyTheLimit", std::string(998, 'y') + "\nz", std::string(998, 'y') + "\r\nz\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mail::Message m;
    m.fromAddress = m.toAddress = "a@b.c";
    m.body = c.body;
    std::string wire = mail::render(m);
    // The first blank line ends the headers; a body may hold blank lines of its own, as CrlfKept
    // does.
    auto bodyStart = wire.find("\r\n\r\n");
    // Without this stop, npos + 4 would wrap to 3 and header text would be compared.
    ASSERT_NE(bodyStart, std::string::npos);
    EXPECT_EQ(wire.substr(bodyStart + 4), c.wire);
  }
}

}  // namespace
