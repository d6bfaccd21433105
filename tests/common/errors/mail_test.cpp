/*
 * Checks that an application error is also mailed, by running test SMTP servers on the local host.
 * The fixture writes a configuration file for a server's port and names it in an environment
 * variable; raise() then hands an exception to HandleAppException, and the tests compare what the
 * server received with the lines of the error log. A failed mail starts a pause that outlives the
 * TEMail object, so the fixture lifts it around each test. The server has to exist before
 * configure() is called, because its port goes into the file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include "common/errors/email.h"
#include "common/errors/error_handler.h"
#include "common/exceptions.h"
#include "error_env.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kPassword = "Pa55-w0rd-for-tests";
// What the handler puts before the message, in the log and in the mail alike. "Sender: T" is the
// first argument that the tests pass to HandleAppException.
const std::string kRecord = "(Версия: 3.0.1.17) [Form: Unknown | Control: Unknown | Sender: T] ";

class ErrorMail : public errtest::ErrorEnv {
 protected:
  // A pause left by an earlier failed mail would keep this test's mails from being sent, so it is
  // lifted both before and after.
  ErrorMail() { TEMail::Resume(); }
  ~ErrorMail() override { TEMail::Resume(); }

  // One set of certificates serves the whole suite, and the tests only read from it.
  static void SetUpTestSuite() { certs_ = new mailtest::Certificates(); }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }

  // Writes the mail configuration for a server and names it in the environment.
  void configure(int port, const std::filesystem::path& ca, mode_t mode = 0600) {
    auto file = root() / "mail.conf";
    // The default mode 0600 matters: a file that others can read is refused. Calling this again
    // within a test points the mail at another server.
    mailtest::writeFile(file, "server=127.0.0.1\nport=" + std::to_string(port) +
                                  "\naccount=reports\npassword=" + kPassword +
                                  "\nmailbox=errors@example.org\nca_file=" + ca.string() + "\n");
    ::chmod(file.c_str(), mode);
    ::setenv("REESTR_MAIL_CONFIG", file.c_str(), 1);
  }

  mailtest::SmtpServer tlsServer() const {
    return mailtest::SmtpServer({certs_->server(), certs_->serverKey(), "reports", kPassword});
  }

  // The lines stay in the log's Windows-1251, so a test that looks for Russian text in them
  // converts them first.
  std::vector<std::string> logLines() const {
    return errtest::lines(mailtest::readFile(errorLog()));
  }

  // The exception is handed straight to the handler and never thrown.
  void raise(const std::string& message) {
    std::runtime_error error(message);
    HandleAppException("T", &error, {});
  }

  static mailtest::Certificates* certs_;
};

mailtest::Certificates* ErrorMail::certs_ = nullptr;

// The headers of a mail, unfolded, by name.
std::map<std::string, std::string> headers(const std::string& data) {
  std::map<std::string, std::string> result;
  // The cut drops the line end of the last header too, which is why "\r\n" is added back before
  // the text is split into lines.
  std::string head = data.substr(0, data.find("\r\n\r\n"));
  std::string unfolded;
  for (std::size_t i = 0; i < head.size(); ++i) {
    // A line that starts with a space continues the one before. Adding 2 here and 1 in the loop
    // skips all three characters, so "a\r\n b" is joined as "ab".
    if (head.compare(i, 3, "\r\n ") == 0) {
      i += 2;
      continue;
    }
    unfolded += head[i];
  }
  for (const auto& line : errtest::lines(unfolded + "\r\n")) {
    auto colon = line.find(": ");
    // The 4 stands for the ": " and the line's own "\r\n". For "To: <x>\r\n" the size is 9 and the
    // colon is at 2, which leaves 3 characters, "<x>". Each line must contain ": ", and a repeated
    // name keeps its last value.
    result[line.substr(0, colon)] = line.substr(colon + 2, line.size() - colon - 4);
  }
  return result;
}

TEST_F(ErrorMail, ARealErrorIsMailedWithTheSpecifiedHeadersAndBody) {
  auto server = tlsServer();
  configure(server.port(), certs_->ca());
  const std::time_t before = std::time(nullptr);
  raise("Деление на ноль");

  auto mails = server.mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].envelope["mail_from"], "errors@example.org");
  EXPECT_EQ(mails[0].envelope["rcpt_tos"], nlohmann::json::array({"errors@example.org"}));
  EXPECT_EQ(mails[0].envelope["login"], "reports");
  EXPECT_FALSE(mails[0].envelope["tls"].is_null());

  auto h = headers(mails[0].data);
  // The sender's name is the computer name, "ПК-РЕГИСТРАТУРА" in Windows-1251 and Base64.
  EXPECT_EQ(h["From"], "=?windows-1251?B?z8ot0MXDyNHS0MDS09DA?= <errors@example.org>");
  EXPECT_EQ(h["To"], "<errors@example.org>");
  EXPECT_EQ(h["Subject"], "Ornalt Error");
  EXPECT_EQ(h["MIME-Version"], "1.0");
  EXPECT_EQ(h["Content-Type"], "text/plain; charset=windows-1251");
  EXPECT_EQ(h["Content-Transfer-Encoding"], "8bit");
  // English names whatever the process locale (strptime would read them in the locale's).
  EXPECT_TRUE(
      std::regex_match(h["Date"], std::regex(R"(^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{2} )"
                                             R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|)"
                                             R"(Nov|Dec) \d{4} \d{2}:\d{2}:\d{2} [+-]\d{4}$)")))
      << h["Date"];

  const std::string body = mails[0].data.substr(mails[0].data.find("\r\n\r\n") + 4);
  EXPECT_EQ(body, text::toCp1251("Ошибка:\r\n" + errtest::kComputer + " | " + kRecord +
                                 "Деление на ноль\r\n"));
  // Literal bytes are compared as well, because a mistake in toCp1251 could otherwise hide on the
  // expected side.
  EXPECT_TRUE(body.starts_with("\xCE\xF8\xE8\xE1\xEA\xE0:\r\n"));  // "Ошибка:" in Windows-1251

  // The error itself is logged; nothing about the mail.
  auto logged = logLines();
  ASSERT_EQ(logged.size(), 1u);
  errtest::expectErrorLine(logged[0], kRecord + "Деление на ноль", before);
  EXPECT_EQ(script_->messages().size(), 1u);
}

TEST_F(ErrorMail, ARefusedMailIsLoggedAndNotShown) {
  // Each row breaks one condition only: the first server offers STARTTLS but is checked against
  // the wrong CA, the second has the right CA but no STARTTLS. In libcurl 60 is a failed
  // certificate check and 64 a required TLS level that was not reached.
  struct Case {
    const char* name;
    bool starttls;
    bool rightCa;
    const char* reason;
  } const cases[] = {
      {"ServerSignedByAnotherCa", true, false, "(код libcurl 60)"},
      {"ServerWithoutStartTls", false, true, "(код libcurl 64)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first row's failure starts the pause, which would stop the second row from reaching its
    // server. The log is removed so that the count of two lines holds for each row.
    TEMail::Resume();
    std::filesystem::remove(errorLog());
    mailtest::SmtpServer server =
        c.starttls ? tlsServer() : mailtest::SmtpServer(mailtest::SmtpServer::Options{});
    configure(server.port(), c.rightCa ? certs_->ca() : certs_->otherCa());
    const std::time_t before = std::time(nullptr);
    // The messages pile up over the rows, so only the difference is checked.
    const std::size_t shownBefore = script_->messages().size();
    raise("Сбой расчета");

    EXPECT_TRUE(server.mails().empty());
    EXPECT_EQ(script_->messages().size(), shownBefore + 1);  // the error's box, no other
    auto logged = logLines();
    ASSERT_EQ(logged.size(), 2u);
    errtest::expectErrorLine(logged[0], kRecord + "Сбой расчета", before);
    const std::string refusal = text::fromCp1251(logged[1]);
    EXPECT_THAT(refusal,
                HasSubstr("Почта не отправлена через 127.0.0.1:" + std::to_string(server.port())));
    EXPECT_THAT(refusal, HasSubstr(c.reason));
    EXPECT_THAT(mailtest::readFile(errorLog()), Not(HasSubstr(kPassword)));
  }
}

TEST_F(ErrorMail, AConfigurationOthersCanReadIsRefusedAndLogged) {
  auto server = tlsServer();
  // The server and the CA are right here, so only the mode 0644 can be the reason for the refusal.
  configure(server.port(), certs_->ca(), 0644);
  raise("Сбой");
  EXPECT_TRUE(server.mails().empty());
  auto logged = logLines();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_THAT(text::fromCp1251(logged[1]), HasSubstr("доступен не только владельцу"));
  EXPECT_THAT(mailtest::readFile(errorLog()), Not(HasSubstr(kPassword)));
}

TEST_F(ErrorMail, WithoutAConfigurationNothingIsSentOrSaidAboutIt) {
  raise("Сбой");
  EXPECT_EQ(logLines().size(), 1u);
  EXPECT_FALSE(TEMail::Configured());
  TEMail mail;
  // The handler logs nothing about a missing configuration, but a direct Send() still returns
  // false and names the variable in LastError.
  EXPECT_FALSE(mail.Send("x"));
  EXPECT_THAT(mail.LastError, HasSubstr("REESTR_MAIL_CONFIG"));
}

TEST_F(ErrorMail, UserErrorsAndAbortsAreNotMailed) {
  // A working server and configuration are set up so that the absence of mail can only come from
  // the type of the exception.
  auto server = tlsServer();
  configure(server.port(), certs_->ca());
  EUserException user("Выберите счет");
  HandleAppException("T", &user, {});
  EAbort abort;
  HandleAppException("T", &abort, {});
  EXPECT_TRUE(server.mails().empty());
  EXPECT_FALSE(std::filesystem::exists(errorLog()));
}

TEST_F(ErrorMail, AfterAFailedMailTheNextErrorsAreNotHeldByTheServer) {
  int port;
  {
    // Opening a server and closing it at the end of the block yields a port on which connections
    // fail.
    mailtest::SmtpServer gone({});
    port = gone.port();
  }
  configure(port, certs_->ca());  // nothing listens there any more
  const std::time_t before = std::time(nullptr);
  raise("Первый сбой");
  // The server comes back: still nothing is tried until the pause is over.
  auto server = tlsServer();
  configure(server.port(), certs_->ca());
  raise("Второй сбой");
  EXPECT_TRUE(server.mails().empty());

  auto logged = logLines();
  // Two lines for each error: the error itself, then why its mail did not go. The second reason is
  // the pause, though the server now configured would accept the mail.
  ASSERT_EQ(logged.size(), 4u);
  errtest::expectErrorLine(logged[0], kRecord + "Первый сбой", before);
  EXPECT_THAT(text::fromCp1251(logged[1]), HasSubstr("Почта не отправлена через 127.0.0.1"));
  errtest::expectErrorLine(logged[2], kRecord + "Второй сбой", before);
  errtest::expectErrorLine(
      logged[3], "Почта не отправлена: после неудачной отправки почта не отправляется еще 10 мин.",
      before);

  // Once the pause is over, mail goes again.
  TEMail::Resume();
  raise("Третий сбой");
  // One mail, not two: the second error's mail was not kept for later.
  EXPECT_EQ(server.mails().size(), 1u);
}

// The pause is the user's, not the process's: a batch of host runs waits for a silent server once.
TEST_F(ErrorMail, APauseAfterAFailedMailHoldsForEveryProcessOfTheUser) {
  int port;
  {
    mailtest::SmtpServer gone({});
    port = gone.port();
  }
  configure(port, certs_->ca());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The exit code is inverted, so 0 means that Send() failed, as the parent expects. _exit ends
    // the child at once, without running the remaining tests or the fixture's cleanup in it.
    TEMail mail;
    ::_exit(mail.Send("в другом процессе") ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process's mail failed";
  const auto file = root() / "data" / "Ornalt" / "mail-pause";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto server = tlsServer();
  configure(server.port(), certs_->ca());
  // No mail has failed in this process, so the refusal below can only come from the pause the
  // child left in the file.
  TEMail mail;
  EXPECT_FALSE(mail.Send("здесь"));
  EXPECT_EQ(mail.LastError,
            "Почта не отправлена: после неудачной отправки почта не отправляется еще 10 мин.");
  EXPECT_TRUE(server.mails().empty());
  // A pause that ends later than a pause can (a clock set back) counts for nothing.
  mailtest::writeFile(file, std::to_string(std::time(nullptr) + 3600));
  // The file holds the end of the pause in seconds since the epoch. An end 3600 seconds ahead lies
  // beyond the 10 minutes a pause lasts, so it is ignored and the mail goes.
  EXPECT_TRUE(mail.Send("после")) << mail.LastError;
  EXPECT_EQ(server.mails().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(file)) << "a mail that went ends the pause";
}

}  // namespace
