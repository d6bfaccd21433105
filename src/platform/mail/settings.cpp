/*
 * Turns the mail configuration file into a checked Settings value. readSettings() first has
 * fileContents() load the whole file, which refuses it on its type, permissions or size before a
 * byte is parsed. It then walks the lines, matches each key against a fixed table and stores the
 * value under that key's index. Conditions that span several keys are tested after the last line,
 * because keys may come in any order. Every refusal is thrown as an Error, so a caller never
 * receives half-filled settings.
 */
#include "platform/mail/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/mail/error.h"
#include "platform/text/encoding.h"

namespace mail {
namespace {

constexpr std::size_t kMaxFileSize = 64 * 1024;

// Owns one descriptor and closes it on every way out of fileContents(), the throws included.
// Copying is forbidden because two owners would close the same number twice. A negative value from
// a failed open is held but never closed.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string fileContents(const std::filesystem::path& file) {
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    throw Error(fmt::format("Настройки почты: файл \"{}\" не открыт: {}", file.string(),
                            std::strerror(errno)));
  }
  // The checks are made on the opened file, so that it cannot be swapped in between.
  struct stat info {};
  // A folder can be opened for reading as well, so a successful open does not prove that this is a
  // regular file.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw Error(fmt::format("Настройки почты: \"{}\" не является файлом", file.string()));
  }
  // One bit for the group or for others is enough to refuse: 0640 fails on the group's read bit,
  // while 0600 and 0400 pass.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    throw Error(
        fmt::format("Настройки почты: файл \"{}\" доступен не только владельцу (права {:04o}); "
                    "почта не отправлена, оставьте права только владельцу (chmod 600)",
                    file.string(), static_cast<unsigned>(info.st_mode & 07777)));
  }
  if (static_cast<std::size_t>(info.st_size) > kMaxFileSize) {
    throw Error(fmt::format("Настройки почты: файл \"{}\" слишком велик", file.string()));
  }
  std::string contents;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    // A signal arrived before any data was read; nothing is lost, so the read is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      throw Error(fmt::format("Настройки почты: файл \"{}\" не прочитан: {}", file.string(),
                              std::strerror(errno)));
    }
    if (n == 0) break;
    contents.append(buffer, static_cast<std::size_t>(n));
    // The size is checked again while reading because the file may grow after fstat(). A file of
    // exactly 65536 bytes is still accepted.
    if (contents.size() > kMaxFileSize) {
      throw Error(fmt::format("Настройки почты: файл \"{}\" слишком велик", file.string()));
    }
  }
  return contents;
}

// The unsigned loop variable matters: with a signed char, Cyrillic bytes would be negative and
// count as control characters. A tab inside a value is refused as well.
bool hasControl(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A host name or an IP address; anything else could change the URL libcurl is given.
bool validServer(std::string_view s) {
  // 253 characters is the longest host name DNS allows. The colon in the set below admits IPv6
  // addresses, written without brackets: send() adds those itself.
  if (s.empty() || s.size() > 253) return false;
  for (unsigned char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == ':';
    if (!ok) return false;
  }
  return true;
}

// A bare address: it goes into the SMTP envelope and the From and To headers.
bool validMailbox(std::string_view s) {
  auto at = s.find('@');
  // Both sides of the "@" must be non-empty: "a@b" passes, "@b" and "a@" do not. Angle brackets
  // are refused below because send() and render() put their own around the address.
  if (at == std::string_view::npos || at == 0 || at + 1 == s.size()) return false;
  for (unsigned char c : s) {
    if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' ||
        c == '(' || c == ')' || c == '\\')
      return false;
  }
  return true;
}

}  // namespace

// The value is copied into a path at once, so the result does not depend on the environment
// staying unchanged.
std::optional<std::filesystem::path> configurationFile() {
  const char* value = std::getenv("REESTR_MAIL_CONFIG");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

Settings readSettings(const std::filesystem::path& file) {
  const std::string contents = fileContents(file);
  // Always throws, and the parsing relies on it: after a failed check no code runs with a missing
  // "=" or an index of -1. Pass it fixed texts or key names only, never the line or its value.
  auto fail = [&](int line, std::string_view what) {
    throw Error(fmt::format("Настройки почты \"{}\", строка {}: {}", file.string(), line, what));
  };

  Settings settings;
  bool seen[6] = {};
  // The position in this table is also the index into seen and the case number in the switch
  // below, so a new key must be added in all three places, and the sizes of 6 raised with it.
  static constexpr std::string_view kKeys[6] = {"server",   "port",    "account",
                                                "password", "mailbox", "ca_file"};
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos < contents.size()) {
    std::size_t end = contents.find('\n', pos);
    // The last line may lack its line feed; pos then moves past the end and the loop stops.
    if (end == std::string::npos) end = contents.size();
    std::string_view raw(contents.data() + pos, end - pos);
    pos = end + 1;
    ++lineNo;
    std::string line = text::trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) fail(lineNo, "нет знака \"=\" между ключом и значением");
    std::string key = text::lower(text::trim(std::string_view(line).substr(0, eq)));
    // The split is at the first "=", so a value may contain more of them: "password=a=b" gives the
    // value "a=b".
    std::string value = text::trim(std::string_view(line).substr(eq + 1));
    int index = -1;
    for (int i = 0; i < 6; ++i) {
      if (key == kKeys[i]) index = i;
    }
    if (index < 0)
      fail(lineNo,
           "неизвестный ключ (допустимы server, port, account, password, "
           "mailbox, ca_file)");
    if (seen[index]) fail(lineNo, fmt::format("ключ {} задан повторно", kKeys[index]));
    seen[index] = true;
    // Tested before the switch so that it covers every key. A zero byte, for one, would cut the
    // account or password short where send() hands them over as C strings.
    if (hasControl(value)) fail(lineNo, "значение содержит управляющие символы");
    switch (index) {
      case 0:
        if (!validServer(value)) fail(lineNo, "недопустимое имя сервера");
        settings.server = value;
        break;
      case 1: {
        int port = 0;
        bool ok = !value.empty() && value.size() <= 5;
        for (char c : value) {
          if (c < '0' || c > '9')
            ok = false;
          else
            port = port * 10 + (c - '0');
        }
        if (!ok || port < 1 || port > 65535) fail(lineNo, "порт должен быть числом от 1 до 65535");
        settings.port = port;
        break;
      }
      case 2:
        settings.account = value;
        break;
      case 3:
        settings.password = value;
        break;
      case 4:
        if (!validMailbox(value)) fail(lineNo, "недопустимый адрес почтового ящика");
        settings.mailbox = value;
        break;
      case 5:
        settings.caFile = value;
        break;
    }
  }
  // Only the server and the mailbox are compulsory. A missing port keeps its default, and an
  // account without a password is accepted, but not the reverse.
  if (settings.server.empty()) {
    throw Error(fmt::format("Настройки почты \"{}\": не задан сервер (server)", file.string()));
  }
  if (settings.mailbox.empty()) {
    throw Error(
        fmt::format("Настройки почты \"{}\": не задан почтовый ящик (mailbox)", file.string()));
  }
  if (!settings.password.empty() && settings.account.empty()) {
    throw Error(fmt::format("Настройки почты \"{}\": пароль задан без учетной записи (account)",
                            file.string()));
  }
  return settings;
}

}  // namespace mail
