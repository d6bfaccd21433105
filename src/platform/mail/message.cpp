/*
 * Builds the complete text of one mail as a string, without any I/O. The headers come first:
 * formatDate() supplies the date, and encodedWords() or encodeHeaderText() the texts that a header
 * cannot carry raw. wireBody() then adds the body with its line ends and line lengths put in
 * order. Base64 is used for headers alone; the body keeps its own bytes, in line with the declared
 * 8bit encoding. No state is kept between calls.
 */
#include "platform/mail/message.h"

#include <fmt/format.h>
#include <ctime>

namespace mail {
namespace {

// SMTP's limit of a line without its CRLF (RFC 5321, 4.5.3.1.6).
constexpr std::size_t kMaxLine = 998;
// Bytes per encoded word, so that "=?windows-1251?B?...?=" stays within 75 characters.
constexpr std::size_t kWordBytes = 39;

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 is unsigned and would wrap for an input shorter than
  // two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over. "M" (0x4D) is shifted to the top of the 24 bits, giving the
  // indexes 19 and 16 and so "TQ=="; two bytes give three letters and one "=".
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool printableAscii(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// The body with CRLF line ends (a lone CR or LF included) and no line over kMaxLine octets.
std::string wireBody(std::string_view body) {
  std::string out;
  out.reserve(body.size() + body.size() / 32 + 2);
  std::size_t lineLength = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\r' || c == '\n') {
      // A CRLF pair counts as one line end; without this skip its LF would add an empty line.
      if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
      out += "\r\n";
      lineLength = 0;
      continue;
    }
    // Tested before the append, so a line of exactly 998 octets stays whole and only the 999th
    // octet starts a new line.
    if (lineLength == kMaxLine) {
      out += "\r\n";
      lineLength = 0;
    }
    out += c;
    ++lineLength;
  }
  if (!out.ends_with("\r\n")) out += "\r\n";
  return out;
}

// The text as RFC 2047 encoded words in Base64, folded between the words.
std::string encodedWords(std::string_view bytes, std::string_view charset) {
  std::string out;
  // 39 is a multiple of three, so padding can occur in the last word only. A full word in
  // windows-1251 has 52 Base64 letters and 19 characters around them, 71 in all.
  for (std::size_t i = 0; i < bytes.size(); i += kWordBytes) {
    if (i > 0) out += "\r\n ";  // folded: the blank between encoded words is not displayed
    out += fmt::format("=?{}?B?{}?=", charset, base64(bytes.substr(i, kWordBytes)));
  }
  return out;
}

}  // namespace

std::string encodeHeaderText(std::string_view bytes, std::string_view charset) {
  // Plain text containing "=?" is encoded too, since a reader could take it for an encoded word. A
  // CR or LF is not printable, so it ends up inside Base64 and cannot start another header.
  if (printableAscii(bytes) && bytes.find("=?") == std::string_view::npos) {
    return std::string(bytes);
  }
  return encodedWords(bytes, charset);
}

std::string formatDate(std::chrono::system_clock::time_point when) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Minutes east of UTC. The sign is taken before the value is made positive: -12600 seconds give
  // -210, then "-" with 210 / 60 = 3 and 210 % 60 = 30, printed as "-0330".
  long offset = tm.tm_gmtoff / 60;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} {}{:02}{:02}", kDays[tm.tm_wday],
                     tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                     tm.tm_sec, sign, offset / 60, offset % 60);
}

std::string render(const Message& message) {
  std::string from = message.fromName.empty()
                         ? fmt::format("<{}>", message.fromAddress)
                         // Always encoded: a computer name with "," or a quote would otherwise
                         // break the address apart.
                         : fmt::format("{} <{}>", encodedWords(message.fromName, message.charset),
                                       message.fromAddress);
  std::string out;
  out += fmt::format("Date: {}\r\n", formatDate(message.date));
  out += fmt::format("From: {}\r\n", from);
  out += fmt::format("To: <{}>\r\n", message.toAddress);
  out += fmt::format("Subject: {}\r\n", encodeHeaderText(message.subject, message.charset));
  out += "MIME-Version: 1.0\r\n";
  out += fmt::format("Content-Type: text/plain; charset={}\r\n", message.charset);
  out += "Content-Transfer-Encoding: 8bit\r\n";
  out += "\r\n";
  out += wireBody(message.body);
  return out;
}

}  // namespace mail
