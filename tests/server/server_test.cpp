// The module on a Firebird server, as a clinic with several workstations runs it: a real Firebird
// 3 server from Debian, started here as a plain process on a free port with a configuration,
// security database and folder of its own, and stopped at the end. The demo month is calculated
// and written through `reestr-host --db localhost/PORT:PATH` and compared with the embedded road;
// two hosts calculate different kinds of one database at once; a wrong password and a stopped
// server give clear errors that never print the password.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/attachment.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/shell_text.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kServer = "/usr/sbin/firebird";
constexpr const char* kFirebirdLib = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
constexpr const char* kPassword = "Srv-Pa55-for-tests";

using testsupport::fileBytes;
using testsupport::shellQuote;

// A port nothing listens on now.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// The server: its root (configuration, security database, messages, character sets, lock
// folder), its database folder and its process, which dies with the test process at the latest.
class Server {
 public:
  explicit Server(const fs::path& root) : root_(root) {
    if (!fs::exists(kServer))
      throw std::runtime_error(std::string(kServer) +
                               " is missing: bash scripts/install.sh installs firebird3.0-server");
    fs::create_directories(root_ / "lock");
    fs::create_directories(root_ / "db");
    fs::create_directories(root_ / "intl");
    // Copies: a linked character-set library makes every character set "not installed".
    fs::copy_file(fs::path(kFirebirdLib) / "intl" / "libfbintl.so",
                  root_ / "intl" / "libfbintl.so");
    fs::copy_file(fs::canonical(fs::path(kFirebirdLib) / "intl" / "fbintl.conf"),
                  root_ / "intl" / "fbintl.conf");
    fs::copy_file(fs::path(kFirebirdLib) / "firebird.msg", root_ / "firebird.msg");
    fs::create_directory_symlink(fs::path(kFirebirdLib) / "plugins", root_ / "plugins");
    port_ = freePort();
    std::ofstream(root_ / "firebird.conf")
        << "RemoteServicePort = " << port_ << "\nRemoteBindAddress = 127.0.0.1\n"
        << "ServerMode = Super\nSecurityDatabase = " << (root_ / "security3.fdb").string()
        << "\nAuthServer = Srp\nUserManager = Srp\nWireCrypt = Enabled\n";
    std::ofstream(root_ / "databases.conf");
    // The security database with its SYSDBA, made by the embedded engine of this root.
    std::ofstream(root_ / "init.sql")
        << "CREATE DATABASE '" << (root_ / "security3.fdb").string()
        << "';\nCREATE USER SYSDBA PASSWORD '" << kPassword << "';\nCOMMIT;\n";
    const std::string init = "FIREBIRD=" + shellQuote(root_.string()) +
                             " FIREBIRD_LOCK=" + shellQuote((root_ / "lock").string()) +
                             " ISC_USER=SYSDBA isql-fb -q -bail -i " +
                             shellQuote((root_ / "init.sql").string()) + " >" +
                             shellQuote((root_ / "init.out").string()) + " 2>&1";
    if (std::system(init.c_str()) != 0)
      throw std::runtime_error("security database: " + fileBytes(root_ / "init.out"));
    start();
  }
  ~Server() { stop(); }

  void start() {
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // nothing left running after the tests
      ::setenv("FIREBIRD", root_.c_str(), 1);
      ::setenv("FIREBIRD_LOCK", (root_ / "lock").c_str(), 1);
      const std::string log = (root_ / "server.out").string();
      std::FILE* out = std::freopen(log.c_str(), "a", stdout);
      (void)out;
      ::dup2(STDOUT_FILENO, STDERR_FILENO);
      ::execl(kServer, kServer, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 200 && !accepts(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!accepts(port_))
      throw std::runtime_error("the server does not listen: " + fileBytes(root_ / "server.out"));
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // The connection string of a database file in the server's folder.
  std::string dsn(const std::string& file) const {
    return "localhost/" + std::to_string(port_) + ":" + (root_ / "db" / file).string();
  }
  fs::path folder() const { return root_ / "db"; }

 private:
  fs::path root_;
  int port_ = 0;
  pid_t pid_ = -1;
};

struct HostRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class ServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/reestr-server-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    server_ = new Server(root_ / "server");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    fs::remove_all(root_);
  }

  void SetUp() override {
    dir_ = root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir_);
  }

  // The host in the test's folder; `environment` is put before it ("NAME=value ...").
  static HostRun host(const fs::path& dir, const std::vector<std::string>& args,
                      const std::string& environment = {}, const std::string& name = "run") {
    std::string command = "cd " + shellQuote(dir.string()) + " && " + environment + " " +
                          shellQuote((fs::path(REESTR_BIN_DIR) / "reestr-host").string());
    for (const auto& a : args) command += " " + shellQuote(a);
    command += " >" + name + ".out 2>" + name + ".err </dev/null";
    const int status = std::system(command.c_str());
    HostRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = fileBytes(dir / (name + ".out"));
    r.err = fileBytes(dir / (name + ".err"));
    return r;
  }

  static std::string script(const fs::path& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return "REESTR_UI_SCRIPT=" + shellQuote((dir / name).string());
  }

  static std::string password() { return std::string("ISC_PASSWORD=") + kPassword; }

  static fs::path root_;
  static Server* server_;
  fs::path dir_;
};

fs::path ServerTest::root_;
Server* ServerTest::server_ = nullptr;

// What a calculation stored, as text, rows sorted: every registry row, the kinds' sums.
std::vector<std::string> Stored(const std::string& database, const db::Credentials& credentials) {
  auto attachment = db::Attachment::open(database, credentials);
  db::Transaction tx{attachment, db::Tpb::read()};
  std::vector<std::string> lines;
  for (const char* sql : {"SELECT * FROM REESTR", "SELECT REEHDITM_ID, REEHDITM_SM FROM REEHDITM",
                          "SELECT REEACC_ID, REEACC_FILENAME FROM REEACCOUNT"}) {
    db::Statement rows{tx, sql};
    rows.execute(tx);
    while (rows.fetch()) {
      std::string line = sql;
      for (const auto& v : rows.row()) line += "|" + v.text();
      lines.push_back(line);
    }
  }
  tx.commit();
  std::sort(lines.begin(), lines.end());
  return lines;
}

// An XML file with what differs between two builds of it made equal: the ids made new in every
// build (persons, episodes, services) and the date of the build.
std::string Comparable(const fs::path& file) {
  std::string text = fileBytes(file);
  text = std::regex_replace(
      text, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"), "GUID");
  text = std::regex_replace(text, std::regex("<DATA>[^<]*</DATA>"), "<DATA/>");
  return text;
}

// Where two texts first differ, for a short failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return {};
  const std::size_t from = i < 80 ? 0 : i - 80;
  return "at byte " + std::to_string(i) + ":\n" + a.substr(from, 160) + "\n---\n" +
         b.substr(from, 160);
}

const char* const kCalc = "period 2024.03\nprepare\ntick all\ncalc\nclose\nno\n";

// The README's main job on the server and embedded, on two copies of one demo database: the
// same stored values and the same XML files.
TEST_F(ServerTest, TheMonthOnTheServerIsTheMonthEmbedded) {
  ASSERT_EQ(host(dir_, {"demo-db", "demo.fdb"}, "ISC_USER=SYSDBA").exitCode, 0);
  fs::copy_file(dir_ / "demo.fdb", server_->folder() / "month.fdb");
  fs::create_directories(dir_ / "embedded");
  fs::create_directories(dir_ / "server");
  const std::string user = "ISC_USER=SYSDBA";
  HostRun calc = host(dir_, {"--db", "demo.fdb", "--lpu", "1", "--period", "202403", "CalcRee"},
                      user + " " + script(dir_, "calc.txt", kCalc), "calc-embedded");
  ASSERT_EQ(calc.exitCode, 0) << calc.out << calc.err;
  HostRun onServer =
      host(dir_, {"--db", server_->dsn("month.fdb"), "--lpu", "1", "--period", "202403", "CalcRee"},
           user + " " + password() + " " + script(dir_, "calc.txt", kCalc), "calc-server");
  ASSERT_EQ(onServer.exitCode, 0) << onServer.out << onServer.err;
  EXPECT_THAT(onServer.out, HasSubstr("(server)"));
  EXPECT_THAT(onServer.out + onServer.err, Not(HasSubstr(kPassword)));

  const auto embeddedRows = Stored((dir_ / "demo.fdb").string(), {"SYSDBA", "", ""});
  const auto serverRows = Stored(server_->dsn("month.fdb"), {"SYSDBA", kPassword, ""});
  EXPECT_GT(serverRows.size(), 20u);
  EXPECT_EQ(serverRows, embeddedRows);

  // Every account of the month through MakeXML, both roads.
  std::set<std::string> accounts;
  for (const auto& line : serverRows)
    if (line.rfind("SELECT REEACC_ID", 0) == 0)
      accounts.insert(
          line.substr(line.find('|') + 1, line.find('|', line.find('|') + 1) - line.find('|') - 1));
  ASSERT_FALSE(accounts.empty());
  int written = 0;
  for (const auto& account : accounts) {
    SCOPED_TRACE("account " + account);
    const std::string answers = script(dir_, "xml.txt", "ok\nok\n");
    HostRun e = host(dir_,
                     {"--db", "demo.fdb", "--lpu", "1", "--accounts", account, "--out-dir",
                      "embedded", "MakeXML"},
                     user + " " + answers, "xml-embedded");
    HostRun s = host(dir_,
                     {"--db", server_->dsn("month.fdb"), "--lpu", "1", "--accounts", account,
                      "--out-dir", "server", "MakeXML"},
                     user + " " + password() + " " + answers, "xml-server");
    EXPECT_EQ(s.exitCode, e.exitCode) << s.out << s.err;
    if (e.exitCode == 0) ++written;
  }
  EXPECT_GT(written, 0);
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir_ / "embedded"))
    if (entry.path().extension() == ".XML") files.insert(entry.path().filename().string());
  ASSERT_FALSE(files.empty());
  for (const auto& name : files) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(dir_ / "server" / name));
    EXPECT_EQ(
        FirstDifference(Comparable(dir_ / "server" / name), Comparable(dir_ / "embedded" / name)),
        "");
  }
}

// Two workstations calculate different kinds of one database at the same time. Each kind is
// whole afterwards (its sum is the sum of its rows); a host whose kind meets the other's
// transaction on a shared row fails with the server's conflict and rolls its kind back.
TEST_F(ServerTest, TwoHostsCalculateDifferentKindsAtOnceAndEachKindStaysWhole) {
  ASSERT_EQ(host(dir_, {"demo-db", "demo.fdb"}, "ISC_USER=SYSDBA").exitCode, 0);
  fs::copy_file(dir_ / "demo.fdb", server_->folder() / "two.fdb");
  const std::string env = "ISC_USER=SYSDBA " + password();
  const std::vector<std::string> args = {
      "--db", server_->dsn("two.fdb"), "--lpu", "1", "--period", "202403", "CalcRee"};
  const std::string first = script(dir_, "first.txt", "period 2024.03\ntick 1\ncalc\nclose\nno\n");
  const std::string second =
      script(dir_, "second.txt", "period 2024.03\ntick 2 3\ncalc\nclose\nno\n");
  HostRun a, b;
  std::thread one([&] { a = host(dir_, args, env + " " + first, "first"); });
  std::thread two([&] { b = host(dir_, args, env + " " + second, "second"); });
  one.join();
  two.join();
  for (const HostRun* r : {&a, &b}) {
    if (r->exitCode == 0) continue;
    EXPECT_EQ(r->exitCode, 1) << r->out << r->err;
    EXPECT_THAT(r->err, HasSubstr("update conflicts with concurrent update")) << r->err;
  }
  EXPECT_TRUE(a.exitCode == 0 || b.exitCode == 0) << a.err << b.err;

  auto attachment = db::Attachment::open(server_->dsn("two.fdb"), {"SYSDBA", kPassword, ""});
  db::Transaction tx{attachment, db::Tpb::read()};
  db::Statement kinds{
      tx,
      "SELECT K.REEHDITM_ID, K.REEHDITM_SM, (SELECT SUM(R.USL_SM) FROM REESTR R WHERE "
      "R.REEHDITM_ID = K.REEHDITM_ID AND R.PRSSL_CLOSED = 1) FROM REEHDITM K WHERE K.REEHD_ID = "
      "202403 AND K.LPU_ID = 1 AND K.REEHDITM_LEV = 0"};
  kinds.execute(tx);
  int count = 0;
  while (kinds.fetch()) {
    ++count;
    SCOPED_TRACE("kind " + kinds.value(0).text());
    EXPECT_FALSE(kinds.value(2).isNull());
    EXPECT_EQ(kinds.value(1), kinds.value(2));
  }
  kinds.close();
  tx.commit();
  EXPECT_EQ(count, 3);
}

// A wrong password and a server that is not there: the host says which, and never prints the
// password it was given.
TEST_F(ServerTest, AWrongPasswordAndAStoppedServerAreToldWithoutThePassword) {
  ASSERT_EQ(host(dir_, {"demo-db", "demo.fdb"}, "ISC_USER=SYSDBA").exitCode, 0);
  fs::copy_file(dir_ / "demo.fdb", server_->folder() / "errors.fdb");
  const std::string wrong = "Wr0ng-Pa55-never-shown";
  HostRun r = host(dir_, {"--db", server_->dsn("errors.fdb"), "--password", wrong},
                   "ISC_USER=SYSDBA", "wrong");
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_THAT(r.err, HasSubstr("cannot attach to " + server_->dsn("errors.fdb") +
                               ": Your user name and password are not defined."));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(wrong)));

  server_->stop();
  HostRun stopped =
      host(dir_, {"--db", server_->dsn("errors.fdb")}, "ISC_USER=SYSDBA " + password(), "stopped");
  server_->start();
  EXPECT_EQ(stopped.exitCode, 1) << stopped.out << stopped.err;
  EXPECT_THAT(stopped.err, HasSubstr("cannot attach to " + server_->dsn("errors.fdb") +
                                     ": Unable to complete network request to host"));
  EXPECT_THAT(stopped.out + stopped.err, Not(HasSubstr(kPassword)));
}

}  // namespace
