/*
 * Checks how the mail configuration file is found, who may access it and what its text may hold. A
 * table of file contents drives one parameterised test, which writes each case to a temporary
 * folder and expects either the parsed values or a mail::Error. Separate tests vary the file mode,
 * the path and the environment variable. Refusals are also checked for not repeating a secret from
 * the file.
 */
#include "platform/mail/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/mail/error.h"
#include "smtp_test_server.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The fields after error are the expected values and are compared only when error is null, so a
// refusal row can stop at its fragment.
struct SettingsCase {
  const char* name;
  const char* contents;
  const char* error;  // a fragment of the refusal, or null when the file is good
  const char* server = "";
  int port = 0;
  const char* account = "";
  const char* password = "";
  const char* mailbox = "";
  const char* caFile = "";
};

// EveryKey also covers both comment signs, CRLF, spaces around keys and values, a key in mixed
// case and a last line without a line end. Its password shows that a line splits at the first '='
// only. Lines in refusals count from 1, and 65536 is one above the highest port.
const SettingsCase kSettings[] = {
    {"EveryKey",
     "# error mail\r\n; another comment\r\n\r\n server = smtp.example.org \r\nport=2525\r\n"
     "account=reports\r\npassword= p=ss word \r\nmailbox=errors@example.org\r\n"
     "CA_File=/etc/ca.pem",
     nullptr, "smtp.example.org", 2525, "reports", "p=ss word", "errors@example.org",
     "/etc/ca.pem"},
    {"PortDefaultsTo587", "server=10.0.0.5\nmailbox=a@b.c\n", nullptr, "10.0.0.5", 587, "", "",
     "a@b.c", ""},
    {"Ipv6Server", "server=::1\nmailbox=a@b.c\n", nullptr, "::1", 587, "", "", "a@b.c", ""},

    {"NoServer", "mailbox=a@b.c\n", "не задан сервер"},
    {"NoMailbox", "server=smtp.example.org\n", "не задан почтовый ящик"},
    {"UnknownKey", "server=s\nmailbox=a@b.c\nhunter2secret=x\n", "строка 3: неизвестный ключ"},
    {"NoEqualsSign", "server=s\nhunter2secret\nmailbox=a@b.c\n", "строка 2: нет знака"},
    {"RepeatedKey", "server=s\nserver=t\nmailbox=a@b.c\n", "строка 2: ключ server задан повторно"},
    {"PortZero", "server=s\nport=0\nmailbox=a@b.c\n", "порт должен быть числом"},
    {"PortTooLarge", "server=s\nport=65536\nmailbox=a@b.c\n", "порт должен быть числом"},
    {"PortNotANumber", "server=s\nport=58x\nmailbox=a@b.c\n", "порт должен быть числом"},
    {"ServerWithPath", "server=smtp.example.org/evil\nmailbox=a@b.c\n", "недопустимое имя сервера"},
    {"ServerWithUser", "server=me@smtp.example.org\nmailbox=a@b.c\n", "недопустимое имя сервера"},
    {"MailboxList", "server=s\nmailbox=a@b.c,d@e.f\n", "недопустимый адрес"},
    {"MailboxWithoutAt", "server=s\nmailbox=nobody\n", "недопустимый адрес"},
    {"MailboxWithBracket", "server=s\nmailbox=a@b.c>\n", "недопустимый адрес"},
    {"ControlCharacter", "server=s\nmailbox=a@b.c\naccount=a\x01z\n", "управляющие символы"},
    {"PasswordWithoutAccount", "server=s\nmailbox=a@b.c\npassword=hunter2secret\n",
     "без учетной записи"},
};

// GoogleTest finds this by its name and argument type; otherwise it would fall back to dumping the
// bytes of the struct, which are mostly pointers.
void PrintTo(const SettingsCase& c, std::ostream* os) {
  *os << c.name;
}

// The plain TESTs below share only the suite name: they do not derive from this class and have no
// GetParam.
class SettingsFile : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsFile, ReadsOrRefuses) {
  const SettingsCase& c = GetParam();
  mailtest::TempDir dir;
  auto file = dir.path() / "mail.conf";
  // The mode of a new file depends on the umask. The chmod that follows keeps the check on access
  // from refusing the file before its contents are judged.
  mailtest::writeFile(file, c.contents);
  ::chmod(file.c_str(), 0600);
  if (c.error != nullptr) {
    try {
      mail::readSettings(file);
      FAIL() << "accepted";
    } catch (const mail::Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.error));
      EXPECT_THAT(e.what(), HasSubstr(file.string()));
      // A mistyped line may be the password: no refusal quotes it.
      EXPECT_THAT(e.what(), Not(HasSubstr("hunter2secret")));
    }
    return;
  }
  mail::Settings s = mail::readSettings(file);
  EXPECT_EQ(s.server, c.server);
  EXPECT_EQ(s.port, c.port);
  EXPECT_EQ(s.account, c.account);
  EXPECT_EQ(s.password, c.password);
  EXPECT_EQ(s.mailbox, c.mailbox);
  EXPECT_EQ(s.caFile, c.caFile);
  // No key sets it: a mail ends within 5 s.
  EXPECT_EQ(s.timeout, std::chrono::milliseconds(5000));
}

// These names become part of the test names, so they must be unique and hold only ASCII letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsFile, ::testing::ValuesIn(kSettings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFile, OnlyTheOwnerMayAccessIt) {
  mailtest::TempDir dir;
  auto file = dir.path() / "mail.conf";
  mailtest::writeFile(file, "server=s\nmailbox=a@b.c\naccount=u\npassword=hunter2secret\n");
  for (mode_t mode : {0600, 0400, 0700}) {
    SCOPED_TRACE(mode);
    ::chmod(file.c_str(), mode);
    EXPECT_EQ(mail::readSettings(file).password, "hunter2secret");
  }
  // One bit for group or others is enough for a refusal, even execute alone (0610). The owner can
  // read the file in each of these modes, so a failed open cannot be the cause. The trace prints
  // modes in decimal: 0644 shows as 420.
  for (mode_t mode : {0644, 0640, 0604, 0620, 0602, 0610}) {
    SCOPED_TRACE(mode);
    ::chmod(file.c_str(), mode);
    try {
      mail::readSettings(file);
      ADD_FAILURE() << "accepted";
    } catch (const mail::Error& e) {
      EXPECT_THAT(e.what(), HasSubstr("доступен не только владельцу"));
      EXPECT_THAT(e.what(), Not(HasSubstr("hunter2secret")));
    }
  }
}

TEST(SettingsFile, MissingFileOrFolderIsRefused) {
  mailtest::TempDir dir;
  EXPECT_THROW(
      {
        try {
          mail::readSettings(dir.path() / "absent.conf");
        } catch (const mail::Error& e) {
          EXPECT_THAT(e.what(), HasSubstr("не открыт"));
          // Thrown again so that EXPECT_THROW still sees it after the text is checked.
          throw;
        }
      },
      mail::Error);
  ::chmod(dir.path().c_str(), 0700);
  // The folder has mode 0700, so its access bits are no reason to refuse it.
  EXPECT_THROW(mail::readSettings(dir.path()), mail::Error);
}

TEST(SettingsFile, TheEnvironmentNamesIt) {
  {
    mailtest::ScopedEnv unset("REESTR_MAIL_CONFIG", "");
    ::unsetenv("REESTR_MAIL_CONFIG");
    EXPECT_FALSE(mail::configurationFile().has_value());
  }
  {
    mailtest::ScopedEnv empty("REESTR_MAIL_CONFIG", "");
    EXPECT_FALSE(mail::configurationFile().has_value());
  }
  mailtest::ScopedEnv set("REESTR_MAIL_CONFIG", "/etc/reestr/mail.conf");
  // An empty optional never equals a path, so this also checks that there is a value. The test
  // does not create the file: only the name is looked up.
  EXPECT_EQ(mail::configurationFile(), std::filesystem::path("/etc/reestr/mail.conf"));
}

}  // namespace
