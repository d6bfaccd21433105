/*
 * Sends real mail to servers on the loopback address and checks both delivery and refusal. The
 * fixture supplies certificates, matching settings and a message; each test then changes one
 * thing, such as the CA, the host name, the password or the server's behaviour. Refusals are told
 * apart by the error code, which follows libcurl's numbering. The last two tests use servers that
 * stop answering, to check that the timeout bounds the whole send.
 */
#include "platform/mail/smtp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#include "platform/mail/error.h"
#include "smtp_test_server.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kPassword = "s3cret-Pass";

class SmtpSend : public ::testing::Test {
 protected:
  // Made once for the suite, because each set starts a Python process and may take seconds; the
  // tests only read the files.
  static void SetUpTestSuite() { certs_ = new mailtest::Certificates(); }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }

  static mail::Settings settings(int port, const std::filesystem::path& ca) {
    mail::Settings s;
    s.server = "127.0.0.1";
    s.port = port;
    s.account = "reports";
    s.password = kPassword;
    s.mailbox = "errors@example.org";
    s.caFile = ca;
    return s;
  }

  static mail::Message message() {
    mail::Message m;
    m.charset = "windows-1251";
    m.fromName = "\xCF\xCA-1";
    m.fromAddress = m.toAddress = "errors@example.org";
    m.subject = "Ornalt Error";
    // The second line starts with a dot, which SMTP doubles in transit; the delivery test needs it
    // to come back single.
    m.body = "\xCE\xF8\xE8\xE1\xEA\xE0:\r\n.a line that starts with a dot\r\nend";
    return m;
  }

  // The failure of a send that must be refused; the server must have received nothing.
  static mail::Error refusal(const mail::Settings& s, const mailtest::SmtpServer& server) {
    try {
      mail::send(s, message());
    } catch (const mail::Error& e) {
      EXPECT_TRUE(server.mails().empty());
      EXPECT_THAT(e.what(), Not(HasSubstr(kPassword)));
      return e;
    }
    ADD_FAILURE() << "the mail was sent";
    return mail::Error("sent");
  }

  static mailtest::Certificates* certs_;
};

mailtest::Certificates* SmtpSend::certs_ = nullptr;

TEST_F(SmtpSend, DeliversOverStartTlsWithTheAccount) {
  mailtest::SmtpServer server({certs_->server(), certs_->serverKey(), "reports", kPassword});
  // The same object is sent and rendered for the comparison, so both start from the same fields.
  const mail::Message m = message();
  mail::send(settings(server.port(), certs_->ca()), m);

  auto mails = server.mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].data, mail::render(m));  // byte for byte, the dot line unstuffed again
  EXPECT_EQ(mails[0].envelope["mail_from"], "errors@example.org");
  EXPECT_EQ(mails[0].envelope["rcpt_tos"], nlohmann::json::array({"errors@example.org"}));
  EXPECT_EQ(mails[0].envelope["login"], "reports");
  EXPECT_THAT(std::string(mails[0].envelope["tls"]), ::testing::AnyOf("TLSv1.2", "TLSv1.3"));
}

TEST_F(SmtpSend, RefusesAServerSignedByAnotherCa) {
  mailtest::SmtpServer server({certs_->server(), certs_->serverKey(), "reports", kPassword});
  mail::Error e = refusal(settings(server.port(), certs_->otherCa()), server);
  EXPECT_EQ(e.code(), 60);
  EXPECT_THAT(e.what(), HasSubstr("127.0.0.1"));
}

// The suite's own CA signed this certificate, so the host name is the only thing wrong with it.
TEST_F(SmtpSend, RefusesACertificateForAnotherHostName) {
  mailtest::SmtpServer server({certs_->wrongHost(), certs_->wrongHostKey(), "reports", kPassword});
  EXPECT_EQ(refusal(settings(server.port(), certs_->ca()), server).code(), 60);
}

// With no STARTTLS on offer the send must fail, not carry on in plain text with the account's
// password.
TEST_F(SmtpSend, RefusesAServerWithoutStartTls) {
  mailtest::SmtpServer server({});
  EXPECT_EQ(refusal(settings(server.port(), certs_->ca()), server).code(), 64);
}

TEST_F(SmtpSend, RefusesAMissingCaFile) {
  mailtest::SmtpServer server({certs_->server(), certs_->serverKey(), "reports", kPassword});
  EXPECT_EQ(refusal(settings(server.port(), certs_->ca().string() + ".absent"), server).code(), 77);
}

// The server expects "other" while the client sends kPassword, so the check in refusal() looks for
// the password that was really used.
TEST_F(SmtpSend, RefusesAWrongPasswordWithoutQuotingIt) {
  mailtest::SmtpServer server({certs_->server(), certs_->serverKey(), "reports", "other"});
  EXPECT_EQ(refusal(settings(server.port(), certs_->ca()), server).code(), 67);
}

TEST_F(SmtpSend, RefusesWhenNothingListens) {
  int port;
  {
    mailtest::SmtpServer server({});
    port = server.port();
  }
  try {
    mail::send(settings(port, certs_->ca()), message());
    ADD_FAILURE() << "sent to a closed port";
  } catch (const mail::Error& e) {
    EXPECT_EQ(e.code(), 7);  // could not connect
  }
}

TEST_F(SmtpSend, ASilentServerCostsNoMoreThanTheTimeout) {
  mailtest::SilentServer server;
  auto s = settings(server.port(), certs_->ca());
  // Far below the limit of five seconds checked at the end, so a slow machine does not fail the
  // test.
  s.timeout = std::chrono::milliseconds(700);
  const auto start = std::chrono::steady_clock::now();
  try {
    mail::send(s, message());
    ADD_FAILURE() << "sent to a server that never answered";
  } catch (const mail::Error& e) {
    EXPECT_EQ(e.code(), 28);  // timed out
  }
  // Generous: the point is that the bound is the whole send's, not each phase's.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A server that greets and then says nothing more: a bound per phase would wait for ever after
// the greeting; the bound is the whole mail's.
TEST_F(SmtpSend, AServerThatGreetsAndThenStallsCostsNoMoreThanTheTimeout) {
  mailtest::SilentServer server;
  std::atomic<bool> greeted{false};
  std::thread greeter([&] {
    const int client = ::accept(server.fd(), nullptr, nullptr);
    if (client < 0) return;
    const char greeting[] = "220 stalling.example.org ESMTP\r\n";
    // The size less one leaves out the terminating zero, which is no part of the SMTP reply.
    greeted = ::write(client, greeting, sizeof greeting - 1) > 0;
    char buffer[512];
    while (::read(client, buffer, sizeof buffer) > 0) {
    }  // reads what comes and never answers, until the client gives up
    ::close(client);
  });
  auto s = settings(server.port(), certs_->ca());
  s.timeout = std::chrono::milliseconds(700);
  const auto start = std::chrono::steady_clock::now();
  try {
    mail::send(s, message());
    ADD_FAILURE() << "sent to a server that stopped after its greeting";
  } catch (const mail::Error& e) {
    EXPECT_EQ(e.code(), 28);  // timed out
  }
  // Taken before the join, so the time the thread needs to finish is not counted. The join ends
  // once the client closes its connection and read returns 0.
  const auto elapsed = std::chrono::steady_clock::now() - start;
  greeter.join();
  // Shows that the stall came after the greeting; otherwise this would only repeat the silent
  // server test.
  EXPECT_TRUE(greeted);
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

}  // namespace
