// reestr-host as a newcomer runs it: a demo database in an empty folder, the module loaded
// beside the host, the attachment handed over and released; and the mistakes a newcomer makes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "output/xml/pair_reader.h"
#include "platform/db/attachment.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/shell_text.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

struct HostRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

using testsupport::fileBytes;
using testsupport::shellQuote;

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("reestr-e2e-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the host in the test's folder with the given arguments (under `runner`, a command that
  // runs another, when given).
  HostRun host(const std::vector<std::string>& args, const std::string& runner = {}) {
    std::string command = "cd " + shellQuote(dir_.string()) + " && " + runner +
                          (runner.empty() ? "" : " ") +
                          shellQuote((fs::path(REESTR_BIN_DIR) / "reestr-host").string());
    for (const auto& a : args) command += " " + shellQuote(a);
    command += " >stdout.txt 2>stderr.txt </dev/null";
    int status = std::system(command.c_str());
    HostRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = fileBytes(dir_ / "stdout.txt");
    r.err = fileBytes(dir_ / "stderr.txt");
    return r;
  }

  HostRun demoDb(const std::string& file = "demo.fdb") {
    HostRun r = host({"demo-db", file});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return r;
  }

  // The demo database with its month calculated through the dialog by a script; `environment`
  // holds for the calculation only.
  HostRun calculatedDemoMonth(const std::map<std::string, std::string>& environment = {}) {
    demoDb();
    {
      std::ofstream script(dir_ / "calc.txt");
      script << "period 2024.03\nprepare\ntick all\ncalc\nclose\nno\n";
    }
    ::setenv("REESTR_UI_SCRIPT", (dir_ / "calc.txt").c_str(), 1);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    HostRun r = host({"--db", "demo.fdb", "--lpu", "1", "--period", "202403", "CalcRee"});
    for (const auto& entry : environment) ::unsetenv(entry.first.c_str());
    return r;
  }

  fs::path dir_;
};

TEST_F(HostTest, HelpListsEveryMethodAndTheOptions) {
  HostRun r = host({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* method : {"CalcRee",
                             "PrintAccountsRegister",
                             "MakeDBF",
                             "MakeDBF2",
                             "MakeXML",
                             "MakeExcel",
                             "MakeExcel2",
                             "SubstReeType",
                             "SubstPrices",
                             "CorrectRounding",
                             "FillAccountItems",
                             "SubstAccountType",
                             "MakePrsIdentXML",
                             "MakePrsIdentXls",
                             "PrintReeHdVisMdReport",
                             "PrintReeHdReport",
                             "PrintUslPriceReport",
                             "PrintAccountUslGroupedReport",
                             "PrintPlanAPPReport",
                             "PrintPlanAPPPrsReport"}) {
    EXPECT_THAT(r.out, HasSubstr(std::string("\n  ") + method + " ")) << method;
  }
  // The two methods the host calls itself, and the option that calls one of them.
  EXPECT_THAT(r.out, HasSubstr("SetDBHandle"));
  EXPECT_THAT(r.out, HasSubstr("SetHelpContext"));
  EXPECT_THAT(r.out, HasSubstr("demo-db FILE [--size N] [--seed S]"));
  // Every option, each on a line of its own: the host's and one per field of the block.
  for (const char* option : {"db",           "user",
                             "password",     "module",
                             "gui",          "help-context",
                             "help",         "lpu",
                             "period",       "kinds",
                             "accounts",     "services",
                             "out-dir",      "report",
                             "file-name",    "format",
                             "account",      "account-type",
                             "ree-hd",       "ins-list",
                             "use-ins-list", "regions",
                             "ident-date",   "no-show-report",
                             "no-col-band",  "null-row-height",
                             "scale-m",      "scale-d",
                             "use-bde"}) {
    EXPECT_THAT(r.out, HasSubstr(std::string("\n  --") + option + " ")) << option;
  }
}

TEST_F(HostTest, DemoDatabaseThenAttachAndReleaseSucceeds) {
  HostRun demo = demoDb();
  EXPECT_TRUE(fs::is_regular_file(dir_ / "demo.fdb"));
  // Nothing half-built is left beside it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_))
    files += e.path().extension() == ".fdb" ? 0 : 1;
  EXPECT_EQ(files, 2) << "only the two output captures besides the database";

  HostRun r = host({"--db", "demo.fdb"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("SetDBHandle: ok"));
  EXPECT_THAT(r.out, HasSubstr("Release: ok"));
  EXPECT_EQ(r.err, "");

  // The attachment was let go cleanly: the file can be attached again at once.
  HostRun again =
      host({"--db", "demo.fdb", "--lpu", "1", "--period", "202403", "--out-dir", "out/"});
  EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
}

TEST_F(HostTest, GuiHandsTheModuleAWindow) {
  // Qt runs offscreen under the tests (QT_QPA_PLATFORM); the module installs its Qt front end
  // on the host's main window and lets go of it on release.
  demoDb();
  HostRun r = host({"--gui", "--db", "demo.fdb"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("SetDBHandle: ok"));
  EXPECT_THAT(r.out, HasSubstr("Release: ok"));
}

// The calculation dialog open in its window, waiting for a person: SIGTERM closes it, the module
// is released and the host ends (it did not before: the window kept the host alive).
TEST_F(HostTest, AStopSignalClosesTheOpenWindowAndEndsTheHost) {
  demoDb();
  ::unsetenv("REESTR_UI_SCRIPT");
  // timeout sends SIGTERM after 5 s, and SIGKILL 20 s later to a host that did not end. In the
  // foreground it signals the host alone: otherwise it signals its process group as well, and a
  // host that took the first SIGTERM before the second came would end at once on the second.
  HostRun r = host({"--gui", "--db", "demo.fdb", "--lpu", "1", "--period", "202403", "CalcRee"},
                   "timeout --foreground --preserve-status -k 20 5");
  EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("Stopped by signal 15"));
  EXPECT_THAT(r.out, HasSubstr("Release: ok"));
}

// Every row of every table of the database as text, tables by name, rows sorted.
std::vector<std::string> dumpRows(const fs::path& file) {
  auto attachment = db::Attachment::open(file.string(), {"SYSDBA", "", ""});
  db::Transaction tx{attachment, db::Tpb::read()};
  std::vector<std::string> tables;
  db::Statement list{tx,
                     "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
                     "AND RDB$VIEW_BLR IS NULL ORDER BY 1"};
  list.execute(tx);
  while (list.fetch()) tables.push_back(list.value(0).text());
  std::vector<std::string> dump;
  for (const auto& table : tables) {
    db::Statement rows{tx, "SELECT * FROM " + table};
    rows.execute(tx);
    std::vector<std::string> lines;
    while (rows.fetch()) {
      std::string line = table;
      for (const auto& v : rows.row()) line += "|" + v.text();
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    dump.insert(dump.end(), lines.begin(), lines.end());
  }
  tx.commit();
  return dump;
}

TEST_F(HostTest, DemoDataDependsOnlyOnSizeAndSeed) {
  ASSERT_EQ(host({"demo-db", "a.fdb", "--size", "2", "--seed", "5"}).exitCode, 0);
  ASSERT_EQ(host({"demo-db", "b.fdb", "--size", "2", "--seed", "5"}).exitCode, 0);
  ASSERT_EQ(host({"demo-db", "c.fdb", "--size", "2", "--seed", "6"}).exitCode, 0);
  const auto a = dumpRows(dir_ / "a.fdb");
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, dumpRows(dir_ / "b.fdb"));
  EXPECT_NE(a, dumpRows(dir_ / "c.fdb"));
}

TEST_F(HostTest, DemoSourcesAddToTheSameMonth) {
  ASSERT_EQ(host({"demo-db", "plain.fdb", "--seed", "5"}).exitCode, 0);
  HostRun r = host({"demo-db", "s1.fdb", "--seed", "5", "--sources"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  ASSERT_EQ(host({"demo-db", "s2.fdb", "--seed", "5", "--sources"}).exitCode, 0);
  auto plain = dumpRows(dir_ / "plain.fdb");
  auto withSources = dumpRows(dir_ / "s1.fdb");
  EXPECT_EQ(withSources, dumpRows(dir_ / "s2.fdb"));
  // Every row of the month without them is there unchanged but for the values that the fund's
  // completion sets in them (demo/fund.h): the format of the three accounts of visits and the
  // group of the day hospital's examination. Courses and cases come on top.
  std::sort(plain.begin(), plain.end());
  std::sort(withSources.begin(), withSources.end());
  std::vector<std::string> changed;
  std::set_difference(plain.begin(), plain.end(), withSources.begin(), withSources.end(),
                      std::back_inserter(changed));
  EXPECT_EQ(changed.size(), 4u);
  for (const std::string& line : changed)
    EXPECT_TRUE(line.rfind("REEACCOUNT|", 0) == 0 || line.rfind("USL|1017|", 0) == 0) << line;
  EXPECT_TRUE(std::any_of(withSources.begin(), withSources.end(),
                          [](const std::string& line) { return line.rfind("PERSCURS|", 0) == 0; }));
  EXPECT_TRUE(std::any_of(withSources.begin(), withSources.end(), [](const std::string& line) {
    return line.rfind("PERSSLUCH|", 0) == 0;
  }));
}

TEST_F(HostTest, DemoDbRefusesAnExistingFile) {
  { std::ofstream(dir_ / "taken.fdb") << "not a database"; }
  HostRun r = host({"demo-db", "taken.fdb"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_THAT(r.err, HasSubstr("already exists"));
  EXPECT_EQ(fileBytes(dir_ / "taken.fdb"), "not a database");
}

TEST_F(HostTest, MistakesExitNonZeroWithAClearMessage) {
  demoDb();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {"UnknownMethod", {"--db", "demo.fdb", "CalcRe"}, "unknown method 'CalcRe'"},
      {"UnknownOption", {"--db", "demo.fdb", "--perod", "202403"}, "unknown option '--perod'"},
      {"NoDatabase", {"CalcRee"}, "--db DB is required"},
      {"BadPeriod", {"--db", "demo.fdb", "--period", "202413"}, "is not a period YYYYMM"},
      // Values that the help rules out.
      {"DateWithoutAllItsDigits", {"--db", "demo.fdb", "--ident-date", "1.1.1"}, "is not a date"},
      {"DateWithATail", {"--db", "demo.fdb", "--ident-date", "01.02.2024x"}, "is not a date"},
      {"NoSuchDate", {"--db", "demo.fdb", "--ident-date", "2023-02-29"}, "is not a date"},
      {"AccountTypeOutOfRange",
       {"--db", "demo.fdb", "--account-type", "4"},
       "--account-type: '4' is not one of the codes 0, 1, 2, 3"},
      {"FormatThatNoOutputServes",
       {"--db", "demo.fdb", "--format", "3"},
       "is not one of the codes 0, 1, 2, 4, 5, 8"},
      {"HeightNotANumber", {"--db", "demo.fdb", "--null-row-height", "nan"}, "is not a number"},
      {"HeightInfinite", {"--db", "demo.fdb", "--null-row-height", "inf"}, "is not a number"},
      {"HeightNegative", {"--db", "demo.fdb", "--null-row-height", "-1"}, "is not a number"},
      {"HeightWithExponent", {"--db", "demo.fdb", "--null-row-height", "1e3"}, "is not a number"},
      {"TooLongForItsField",
       {"--db", "demo.fdb", "--out-dir", std::string(241, 'd')},
       "TReestrPrm.OutDir"},
      {"MissingDatabase", {"--db", "missing.fdb"}, "cannot attach to missing.fdb"},
      {"MissingModule",
       {"--db", "demo.fdb", "--module", "nowhere/libreestr.so"},
       "cannot load the module nowhere/libreestr.so"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostRun r = host(c.args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_THAT(r.out, Not(HasSubstr("SetDBHandle: ok")));
  }
}

TEST_F(HostTest, ARejectedValueIsEchoedCutAndEscaped) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* echoed;
  };
  const std::string escapes = "\x1B]0;owned\x07\x1B[2J\xE2\x80\xAE";  // title, clear, RTL
  const Case cases[] = {
      {"HugeValue",
       {"--db", "x.fdb", "--period", std::string(100000, '9')},
       "--period: '9999999999999999999999999999999999999999... (100000 bytes in all)'"},
      {"TerminalEscapes",
       {"--db", "x.fdb", "--lpu", escapes},
       "--lpu: '\\x1B]0;owned\\x07\\x1B[2J\\u202E'"},
      {"InvalidUtf8AndBackslash",
       {"--db", "x.fdb", "--scale-m", "\xFF\\n"},
       "--scale-m: '\\xFF\\\\n'"},
      {"CyrillicStaysReadable", {"--db", "x.fdb", "Расчет"}, "unknown method 'Расчет'"},
      {"HugeOptionName",
       {"--db", "x.fdb", "--" + std::string(100000, 'o')},
       "unknown option '--oooooooooooooooooooooooooooooooooooooooo... (100000 bytes in all)'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostRun r = host(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr(c.echoed));
    EXPECT_LT(r.err.size(), 400u);
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos);
  }
}

// Paths the host echoes besides the options' values: the module's and the demo database's, and
// the failures that quote them.
TEST_F(HostTest, EchoedPathsAreCutAndEscaped) {
  const std::string escapes = "\x1B]0;owned\x07\x1B[2J";
  const std::string huge(100000, 'p');
  const std::vector<std::vector<std::string>> runs = {
      {"--db", "x.fdb", "--module", "no/such/" + escapes + huge + ".so"},
      {"demo-db", "no/such/" + escapes + huge + ".fdb"},
      {"demo-db", "no/such/" + escapes + ".fdb"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[args.size() - 1].substr(0, 30));
    HostRun r = host(args);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find('\x1B'), std::string::npos);
    EXPECT_THAT(r.out + r.err, HasSubstr("no/such/\\x1B]0;owned\\x07\\x1B[2J"));
    EXPECT_LT(r.out.size() + r.err.size(), 10000u) << "cut, not printed whole";
  }
}

// CalcKinds holds the ticked kinds; its default "-1" names none, and the help says so rather than
// promising every kind.
TEST_F(HostTest, TheKindsHelpAgreesWithWhatTheSubstitutionsDoWithTheDefault) {
  HostRun help = host({"--help"});
  const auto line = help.out.find("--kinds LIST");
  ASSERT_NE(line, std::string::npos);
  const std::string kinds = help.out.substr(line, help.out.find('\n', line) - line);
  EXPECT_THAT(kinds, HasSubstr("the default -1 names none, which the substitutions refuse"));
  EXPECT_THAT(kinds, Not(HasSubstr("all")));
  demoDb();
  for (const char* method :
       {"SubstReeType", "SubstPrices", "CorrectRounding", "SubstAccountType"}) {
    SCOPED_TRACE(method);
    HostRun r = host({"--db", "demo.fdb", "--lpu", "1", method});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr("Вид расчета с Id = -1 не найден"));
  }
}

TEST_F(HostTest, FailedMethodReachesTheHandlerAndStopsTheRun) {
  // A grouped services report without accounts cannot succeed.
  demoDb();
  HostRun r = host({"--db", "demo.fdb", "PrintAccountUslGroupedReport", "MakeXML"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("SetDBHandle: ok"));
  EXPECT_THAT(r.out, HasSubstr("PrintAccountUslGroupedReport: failed"));
  EXPECT_THAT(r.out, HasSubstr("Not called after the failure: MakeXML"));
  EXPECT_THAT(r.out, HasSubstr("Release: ok"));
  EXPECT_THAT(r.err, ::testing::MatchesRegex("[A-Za-z]+: .+\n"));  // "class: message"
}

TEST_F(HostTest, PasswordIsNeverPrinted) {
  demoDb();
  const std::vector<std::vector<std::string>> runs = {
      {"--db", "missing.fdb", "--user", "SYSDBA", "--password", "Secret-4711"},  // attach fails
      {"--db", "demo.fdb", "--user", "SYSDBA", "--password=Secret-4711"},        // succeeds
      {"--db", "demo.fdb", "--pasword=Secret-4711"},                             // a typo
      {"demo-db", "other.fdb", "--pasword=Secret-4711"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args.back());
    HostRun r = host(args);
    EXPECT_THAT(r.out + r.err, Not(HasSubstr("Secret-4711")));
  }
}

}  // namespace

namespace {

// The demo month calculated through CalcRee as the README's main job runs it: the scripted
// front end prepares the month, ticks every kind, calculates and prints the error list.
TEST_F(HostTest, CalcReeDrivenByAScriptCalculatesTheDemoMonth) {
  demoDb();
  {
    std::ofstream script(dir_ / "calc.txt");
    script << "period 2024.03\nprepare\ntick all\ncalc\nclose\nyes\n";
  }
  ::setenv("REESTR_UI_SCRIPT", (dir_ / "calc.txt").c_str(), 1);
  HostRun r =
      host({"--db", "demo.fdb", "--out-dir", "out", "--lpu", "1", "--period", "202403", "CalcRee"});
  ::unsetenv("REESTR_UI_SCRIPT");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("CalcRee: ok"));
  EXPECT_THAT(r.err, HasSubstr("Для расчетного периода: 2024.03 сформировано видов расчета: 3"));
  EXPECT_THAT(r.err, HasSubstr("Расчет реестра завершен, время: "));
  EXPECT_THAT(r.out, HasSubstr("TReestrPrm.CalcKinds = \""));
  std::vector<fs::path> pdfs;
  for (const auto& entry : fs::directory_iterator(dir_ / "out"))
    if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path());
  ASSERT_EQ(pdfs.size(), 1u) << r.err;
  EXPECT_EQ(fileBytes(pdfs[0]).rfind("%PDF", 0), 0u);

  std::string ids;
  {
    auto attachment = db::Attachment::open((dir_ / "demo.fdb").string(), {"SYSDBA", "", ""});
    db::Transaction tx{attachment, db::Tpb::read()};
    db::Statement kinds{
        tx,
        "SELECT K.REEHDITM_ID, K.REEHDITM_SM, (SELECT COUNT(*) FROM REESTR R WHERE R.REEHDITM_ID = "
        "K.REEHDITM_ID AND R.PRSSL_CLOSED = 1), (SELECT SUM(R.USL_SM) FROM REESTR R WHERE "
        "R.REEHDITM_ID = K.REEHDITM_ID AND R.PRSSL_CLOSED = 1) FROM REEHDITM K WHERE K.REEHD_ID = "
        "202403 AND K.LPU_ID = 1 AND K.REEHDITM_LEV = 0"};
    kinds.execute(tx);
    int count = 0;
    while (kinds.fetch()) {
      ++count;
      SCOPED_TRACE(kinds.value(0).text());
      ids += (ids.empty() ? "" : ", ") + kinds.value(0).text();
      EXPECT_GT(kinds.value(2).asInt(), 0) << "every kind of the month has billed rows";
      EXPECT_EQ(kinds.value(1), kinds.value(3)) << "the kind's sum is the sum of its rows";
    }
    EXPECT_EQ(count, 3);
    kinds.close();
    // Every registry row made of a visit service is the one its source row is marked with.
    db::Statement unmarked{
        tx,
        "SELECT COUNT(*) FROM REESTR R WHERE R.REEHD_ID = 202403 AND R.VISUSL_ID IS NOT NULL AND "
        "NOT EXISTS (SELECT 1 FROM VISITUSL VU WHERE VU.VISUSL_ID = R.VISUSL_ID AND "
        "VU.REEHDITM_ID = R.REEHDITM_ID)"};
    const auto notMarked = unmarked.one(tx)[0].asInt();
    tx.commit();
    EXPECT_EQ(notMarked, 0);
  }  // the embedded database is let go before the host opens it again

  // The substitutions run on the kinds the dialog left in CalcKinds.
  HostRun again = host({"--db", "demo.fdb", "--lpu", "1", "--kinds", ids, "SubstReeType",
                        "SubstAccountType", "CorrectRounding"});
  EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_THAT(again.out, HasSubstr("CorrectRounding: ok"));
}

}  // namespace

namespace {

// Money text of the files ("1234.50", ".50") or of the database ("1234.5") as kopecks.
std::int64_t Kopecks(const std::string& text) {
  const auto dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  std::string part = dot == std::string::npos ? "" : text.substr(dot + 1);
  part.resize(2, '0');
  return (whole.empty() ? 0 : std::stoll(whole)) * 100 + std::stoll(part);
}

// What the database holds of one account of the calculated month: its case numbers with the
// sums of their closed registry rows, and per case the sums of its episodes (rows of one SL id).
struct AccountRows {
  std::int64_t id = 0;
  int format = 0;
  std::string fileName, prefix;
  std::map<std::string, std::int64_t> cases;
  std::map<std::string, std::multiset<std::int64_t>> episodes;
  std::int64_t total = 0;
};

std::vector<AccountRows> XmlAccounts(const fs::path& database, std::vector<std::int64_t>& others) {
  std::vector<AccountRows> accounts;
  auto attachment = db::Attachment::open(database.string(), {"SYSDBA", "", ""});
  db::Transaction tx{attachment, db::Tpb::read()};
  db::Statement list{tx,
                     "SELECT A.REEACC_ID, A.REEACC_FMTOUT_ID, A.REEACC_FILENAME, "
                     "COALESCE(A.REEACC_FILENAME_PREF, '') FROM REEACCOUNT A JOIN REEHDITM K ON "
                     "K.REEHDITM_ID = A.REEHDITM_ID WHERE K.REEHD_ID = 202403 ORDER BY 1"};
  db::Statement rows{tx,
                     "SELECT R.REE_CASE_ID, UUID_TO_CHAR(R.REE_SL_UUID), SUM(R.USL_SM) FROM "
                     "REESTR R WHERE R.REEACC_ID = ? AND R.PRSSL_CLOSED = 1 GROUP BY 1, 2"};
  list.execute(tx);
  while (list.fetch()) {
    AccountRows a;
    a.id = list.value(0).asInt();
    a.format = static_cast<int>(list.value(1).asInt());
    a.fileName = list.value(2).text();
    a.prefix = list.value(3).text();
    rows.execute(tx, {var::Variant{a.id}});
    while (rows.fetch()) {
      const std::string idCase = rows.value(0).text();
      const std::int64_t sum = Kopecks(rows.value(2).text());
      a.cases[idCase] += sum;
      a.episodes[idCase].insert(sum);
      a.total += sum;
    }
    rows.close();
    const bool xml = a.format == 0 || a.format == 4 || a.format == 5 || a.format == 8;
    if (xml && !a.cases.empty())
      accounts.push_back(std::move(a));
    else
      others.push_back(a.id);
  }
  list.close();
  tx.commit();
  return accounts;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The README's main job on: the calculated demo month, then the XML pair of every account of the
// federal formats written through MakeXML, the check dialog answered by a script, and every file
// read back by libxml2 apart from the writer and compared with the registry rows.
TEST_F(HostTest, MakeXmlWritesThePairOfEveryFederalAccountOfTheMonth) {
  HostRun calc = calculatedDemoMonth();
  ASSERT_EQ(calc.exitCode, 0) << calc.out << calc.err;

  std::vector<std::int64_t> others;
  const std::vector<AccountRows> accounts = XmlAccounts(dir_ / "demo.fdb", others);
  std::set<int> formats;
  for (const auto& a : accounts) formats.insert(a.format);
  EXPECT_EQ(formats, (std::set<int>{0, 4, 5, 8})) << "the month has accounts of every XML format";
  fs::create_directories(dir_ / "out");
  {
    // The check dialog's Ok (the account's own kind), then Ok to the missing-fields question.
    std::ofstream script(dir_ / "xml.txt");
    script << "ok\nok\n";
  }
  ::setenv("REESTR_UI_SCRIPT", (dir_ / "xml.txt").c_str(), 1);

  for (const AccountRows& a : accounts) {
    SCOPED_TRACE("account " + std::to_string(a.id));
    HostRun r = host({"--db", "demo.fdb", "--lpu", "1", "--accounts", std::to_string(a.id),
                      "--out-dir", "out", "MakeXML"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr("Файлы XML для файла " + a.fileName +
                                 " успешно сформированы в папке out"));
    const std::string name = Upper(a.fileName);
    const pairtest::Elem h = pairtest::ReadFile(dir_ / "out" / (a.prefix + name + ".XML"));
    const pairtest::Elem l = pairtest::ReadFile(dir_ / "out" / ("L" + name + ".XML"));
    ASSERT_TRUE(h.one("SCHET") && l.one("ZGLV"));
    EXPECT_EQ(h.one("ZGLV")->at("VERSION"), a.format == 8 ? "5.0" : "6.0");
    EXPECT_EQ(Kopecks(h.one("SCHET")->at("SUMMAV")), a.total);

    std::map<std::string, std::int64_t> cases;
    std::set<std::string> patients;
    std::int64_t sumv = 0;
    std::size_t episodes = 0;
    for (const pairtest::Elem* zap : h.all("ZAP")) {
      const pairtest::Elem* zsl = zap->one("Z_SL");
      ASSERT_TRUE(zsl);
      const std::string idCase = zsl->at("IDCASE");
      SCOPED_TRACE("IDCASE " + idCase);
      EXPECT_EQ(cases.count(idCase), 0u) << "one ZAP per case";
      cases[idCase] = Kopecks(zsl->at("SUMV"));
      sumv += cases[idCase];
      std::multiset<std::int64_t> sl;
      for (const pairtest::Elem* s : zsl->all("SL")) sl.insert(Kopecks(s->at("SUM_M")));
      episodes += sl.size();
      EXPECT_EQ(std::accumulate(sl.begin(), sl.end(), std::int64_t{0}), cases[idCase]);
      const auto dbEpisodes = a.episodes.find(idCase);
      if (dbEpisodes != a.episodes.end()) {
        EXPECT_EQ(sl, dbEpisodes->second);
      }
      patients.insert(zap->one("PACIENT")->at("ID_PAC"));
    }
    EXPECT_EQ(cases, a.cases) << "each case with the sum of its registry rows";
    EXPECT_EQ(sumv, a.total);
    EXPECT_EQ(h.one("ZGLV")->at("SD_Z"), std::to_string(episodes));

    std::set<std::string> persons;
    for (const pairtest::Elem* p : l.all("PERS"))
      EXPECT_TRUE(persons.insert(p->at("ID_PAC")).second) << "one PERS per person";
    EXPECT_EQ(persons, patients);
    EXPECT_EQ(l.one("ZGLV")->at("FILENAME1"), a.prefix + name);
  }

  // The other accounts of the month: refused formats and an account without rows write nothing.
  for (const std::int64_t id : others) {
    SCOPED_TRACE("account " + std::to_string(id));
    const auto before = std::distance(fs::directory_iterator(dir_ / "out"), {});
    HostRun r = host({"--db", "demo.fdb", "--lpu", "1", "--accounts", std::to_string(id),
                      "--out-dir", "out", "MakeXML"});
    EXPECT_THAT(r.err,
                ::testing::AnyOf(HasSubstr("Файл XML для выбранного формата не формируется."),
                                 HasSubstr("Нет данных для подготовки файла.")));
    // No data is told in an error box, which fails the run; a refused format is information.
    const bool noData = r.err.find("Нет данных для подготовки файла.") != std::string::npos;
    EXPECT_EQ(r.exitCode, noData ? 1 : 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr(noData ? "MakeXML: failed" : "MakeXML: ok"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), {}), before);
  }
  ::unsetenv("REESTR_UI_SCRIPT");
}

// The patients of an H file and the persons of an L file, by their ID_PAC.
std::set<std::string> PairIds(const fs::path& file, const char* parent) {
  std::set<std::string> ids;
  const pairtest::Elem root = pairtest::ReadFile(file);
  for (const pairtest::Elem* e : root.all(parent))
    ids.insert(std::string(parent) == "ZAP" ? e->one("PACIENT")->at("ID_PAC") : e->at("ID_PAC"));
  return ids;
}

// A host killed right after the first rename of the pair leaves a new H beside the old L (their
// ID_PACs, new in every build, differ); the next file request in the folder finishes that commit
// before it starts, says so in the error log and leaves no temporary file.
TEST_F(HostTest, APairInterruptedBetweenItsRenamesIsFinishedByTheNextRequest) {
  HostRun calc = calculatedDemoMonth();
  ASSERT_EQ(calc.exitCode, 0) << calc.out << calc.err;
  std::vector<std::int64_t> others;
  const std::vector<AccountRows> accounts = XmlAccounts(dir_ / "demo.fdb", others);
  ASSERT_GE(accounts.size(), 2u);
  const AccountRows& a = accounts[0];
  const fs::path h = dir_ / "out" / (a.prefix + Upper(a.fileName) + ".XML");
  const fs::path l = dir_ / "out" / ("L" + Upper(a.fileName) + ".XML");
  fs::create_directories(dir_ / "out");
  {
    std::ofstream script(dir_ / "xml.txt");
    script << "ok\nok\n";
  }
  ::setenv("REESTR_UI_SCRIPT", (dir_ / "xml.txt").c_str(), 1);
  auto makeXml = [this](std::int64_t account) {
    return host({"--db", "demo.fdb", "--lpu", "1", "--accounts", std::to_string(account),
                 "--out-dir", "out", "MakeXML"});
  };
  HostRun first = makeXml(a.id);
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  const std::set<std::string> before = PairIds(l, "PERS");
  ASSERT_EQ(PairIds(h, "ZAP"), before);

  ::setenv("LD_PRELOAD", REESTR_KILL_AFTER_RENAME, 1);
  ::setenv("KILL_AFTER_RENAME_SUFFIX", ".XML", 1);
  ::setenv("KILL_AFTER_RENAMES", "1", 1);
  HostRun killed = makeXml(a.id);
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("KILL_AFTER_RENAME_SUFFIX");
  ::unsetenv("KILL_AFTER_RENAMES");
  EXPECT_EQ(killed.exitCode, 128 + SIGKILL) << killed.out << killed.err;
  const std::set<std::string> newH = PairIds(h, "ZAP");
  EXPECT_EQ(PairIds(l, "PERS"), before) << "the old L";
  std::vector<std::string> patientsNotInL;
  std::set_difference(newH.begin(), newH.end(), before.begin(), before.end(),
                      std::back_inserter(patientsNotInL));
  EXPECT_EQ(patientsNotInL.size(), newH.size()) << "a new H";

  HostRun next = makeXml(accounts[1].id);
  ::unsetenv("REESTR_UI_SCRIPT");
  ASSERT_EQ(next.exitCode, 0) << next.out << next.err;
  EXPECT_EQ(PairIds(h, "ZAP"), newH);
  EXPECT_EQ(PairIds(l, "PERS"), newH) << "the L of the new H";
  for (const auto& entry : fs::directory_iterator(dir_ / "out"))
    EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".reestr-")));
  const std::string log =
      fileBytes(fs::path(REESTR_BIN_DIR) / ".." / ".." / "Log" / "ErrorLog.txt");
  EXPECT_THAT(log, HasSubstr((dir_ / "out").string() + "': '" + l.filename().string() + "'"));
}

// Per calculation kind of the demo month: the kind's sum, the sum of its closed rows and the
// newest transaction that wrote one of its rows (which a recalculation renews).
struct KindState {
  var::Variant sum, rowsSum;
  std::int64_t writtenBy = 0;
};

std::map<std::int64_t, KindState> KindStates(const fs::path& database) {
  std::map<std::int64_t, KindState> states;
  auto attachment = db::Attachment::open(database.string(), {"SYSDBA", "", ""});
  db::Transaction tx{attachment, db::Tpb::read()};
  db::Statement kinds{
      tx,
      "SELECT K.REEHDITM_ID, K.REEHDITM_SM, (SELECT SUM(R.USL_SM) FROM REESTR R WHERE "
      "R.REEHDITM_ID = K.REEHDITM_ID AND R.PRSSL_CLOSED = 1), (SELECT MAX(R.RDB$RECORD_VERSION) "
      "FROM REESTR R WHERE R.REEHDITM_ID = K.REEHDITM_ID) FROM REEHDITM K WHERE K.REEHD_ID = "
      "202403 AND K.LPU_ID = 1 AND K.REEHDITM_LEV = 0"};
  kinds.execute(tx);
  while (kinds.fetch())
    states[kinds.value(0).asInt()] = {kinds.value(1), kinds.value(2),
                                      kinds.value(3).isNull() ? 0 : kinds.value(3).asInt()};
  kinds.close();
  tx.commit();
  return states;
}

// A SIGTERM or a Ctrl+C in the middle of a calculation cancels it as "Отмена" would: the kind
// that runs is rolled back to its previous calculation, the kinds done before it stay whole, the
// module is released and the host exits with 128 + the signal.
TEST_F(HostTest, AStopSignalCancelsTheCalculationAndReleasesTheModule) {
  HostRun first = calculatedDemoMonth();
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  fs::copy_file(dir_ / "demo.fdb", dir_ / "calculated.fdb");
  const auto before = KindStates(dir_ / "calculated.fdb");
  ASSERT_EQ(before.size(), 3u);
  // A recalculation counted whole, so that the signal comes in its middle.
  ::setenv("LD_PRELOAD", REESTR_SIGNAL_AFTER_EXECUTES, 1);
  ::setenv("SIGNAL_COUNT_FILE", (dir_ / "count.txt").c_str(), 1);
  HostRun counted = host({"--db", "demo.fdb", "--lpu", "1", "--period", "202403", "CalcRee"});
  ::unsetenv("SIGNAL_COUNT_FILE");
  ASSERT_EQ(counted.exitCode, 0) << counted.out << counted.err;
  const int executes = std::stoi(fileBytes(dir_ / "count.txt"));
  ASSERT_GT(executes, 100);
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    fs::copy_file(dir_ / "calculated.fdb", dir_ / "demo.fdb", fs::copy_options::overwrite_existing);
    ::setenv("LD_PRELOAD", REESTR_SIGNAL_AFTER_EXECUTES, 1);
    ::setenv("SIGNAL_NUMBER", std::to_string(signal).c_str(), 1);
    ::setenv("SIGNAL_AFTER_EXECUTES", std::to_string(executes / 2).c_str(), 1);
    HostRun r = host({"--db", "demo.fdb", "--lpu", "1", "--period", "202403", "CalcRee"});
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("SIGNAL_NUMBER");
    ::unsetenv("SIGNAL_AFTER_EXECUTES");
    EXPECT_EQ(r.exitCode, 128 + signal) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Stopped by signal " + std::to_string(signal)));
    EXPECT_THAT(r.out, HasSubstr("Release: ok"));
    EXPECT_THAT(r.err, HasSubstr("Принудительная отмена процесса расчета"));

    int renewed = 0, kept = 0;
    for (const auto& [id, after] : KindStates(dir_ / "demo.fdb")) {
      SCOPED_TRACE("kind " + std::to_string(id));
      EXPECT_EQ(after.sum, after.rowsSum) << "every kind whole";
      EXPECT_EQ(after.sum, before.at(id).sum);
      ++(after.writtenBy > before.at(id).writtenBy ? renewed : kept);
    }
    EXPECT_GE(renewed, 1) << "a kind was calculated before the signal";
    EXPECT_GE(kept, 1) << "the kind that ran when it came kept its previous calculation";
  }
  ::unsetenv("REESTR_UI_SCRIPT");
}

// Every registry row of the demo month by its database key with the registry type and account
// type the substitutions give it, and the kinds of the month as the host's --kinds list.
std::vector<std::string> TypesOfTheMonth(const fs::path& database, const char* clear,
                                         std::string* kinds = nullptr) {
  auto attachment = db::Attachment::open(database.string(), {"SYSDBA", "", ""});
  db::Transaction tx{attachment, db::Tpb::write()};
  if (clear) db::Statement{tx, clear}.exec(tx);
  std::vector<std::string> rows;
  db::Statement q{tx,
                  "SELECT R.REEHDITM_ID, R.PRS_CD, R.USL_ID, R.VISUSL_ID, R.REETP_CD, "
                  "R.REEACCTP_ID FROM REESTR R WHERE R.REEHD_ID = 202403"};
  q.execute(tx);
  while (q.fetch()) {
    std::string line;
    for (const auto& v : q.row()) line += v.text() + "|";
    rows.push_back(line);
  }
  q.close();
  if (kinds) {
    db::Statement k{tx,
                    "SELECT REEHDITM_ID FROM REEHDITM WHERE REEHD_ID = 202403 AND LPU_ID = 1 AND "
                    "REEHDITM_LEV = 0 ORDER BY 1"};
    k.execute(tx);
    while (k.fetch()) *kinds += (kinds->empty() ? "" : ",") + k.value(0).text();
  }
  tx.commit();
  std::sort(rows.begin(), rows.end());
  return rows;
}

// What two snapshots of the rows differ in, as the rows each has that the other has not.
std::pair<std::vector<std::string>, std::vector<std::string>> Differences(
    const std::vector<std::string>& before, const std::vector<std::string>& after) {
  std::pair<std::vector<std::string>, std::vector<std::string>> d;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                      std::back_inserter(d.first));
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(d.second));
  return d;
}

// The substitutions through the host, checked in the database: the registry types, cleared,
// come back as the calculation stored them; the account types, cleared, come back as the
// substitution gives them on the rows as they were.
TEST_F(HostTest, TheSubstitutionsThroughTheHostGiveBackWhatTheDatabaseHeld) {
  HostRun calc = calculatedDemoMonth();
  ::unsetenv("REESTR_UI_SCRIPT");
  ASSERT_EQ(calc.exitCode, 0) << calc.out << calc.err;
  std::string kinds;
  const auto calculated = TypesOfTheMonth(dir_ / "demo.fdb", nullptr, &kinds);
  ASSERT_GT(calculated.size(), 20u);
  auto substitute = [&](const char* method) {
    HostRun r = host({"--db", "demo.fdb", "--lpu", "1", "--kinds", kinds, method});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return TypesOfTheMonth(dir_ / "demo.fdb", nullptr);
  };
  const char* const legend = "rows: kind|patient|service|visit service|registry type|account type|";

  ASSERT_NE(TypesOfTheMonth(dir_ / "demo.fdb", "UPDATE REESTR SET REETP_CD = NULL"), calculated);
  const auto types = Differences(calculated, substitute("SubstReeType"));
  EXPECT_EQ(types.first, types.second) << legend;

  const auto accountTypes = substitute("SubstAccountType");
  ASSERT_NE(TypesOfTheMonth(dir_ / "demo.fdb", "UPDATE REESTR SET REEACCTP_ID = NULL"),
            accountTypes);
  const auto again = Differences(accountTypes, substitute("SubstAccountType"));
  EXPECT_EQ(again.first, again.second) << legend;
}

}  // namespace
