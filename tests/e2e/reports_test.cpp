// The printed register and the reports of the calculated demo month through reestr-host, as the
// README's main job runs them: every PDF is read back by pdftotext and its figures compared with
// the database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/attachment.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/pdf_text.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Wraps s as one shell word. An apostrophe closes the quotes, adds an escaped one and reopens
// them, so it's becomes 'it'\''s'. An empty string becomes '' and still counts as an argument.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A file that cannot be opened reads as an empty string, so a lost output file shows up in the
// checks on its text.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// "1 234,50" or "1234.5" as kopecks.
std::int64_t Kopecks(std::string text) {
  // Spaces group the thousands and are dropped; the comma becomes a point, so the printed form and
  // the database form go through the same split.
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c == ',' ? '.' : c;
  const auto dot = digits.find('.');
  std::string part = dot == std::string::npos ? "" : digits.substr(dot + 1);
  // Pads on the right, so "1234.5" gives "50" and 123450 kopecks, not 123405. Without a point the
  // part becomes "00"; digits past the second are cut, not rounded.
  part.resize(2, '0');
  const std::string whole = digits.substr(0, dot);
  return (whole.empty() ? 0 : std::stoll(whole)) * 100 + std::stoll(part);
}

std::string Template(const char* name);

// The database is built and calculated once for the suite, and the tests share it along with the
// directory. They add scripts and PDFs there and only select from the tables.
class ReportsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("reestr-reports-" + std::to_string(::getpid()));
    // A process id can come round again, so what an earlier process left under the same name goes
    // first.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
    ASSERT_EQ(Host({"demo-db", "demo.fdb"}).exitCode, 0);
    // The period in the script and the --period argument below name the same month, 202403, which
    // the queries by REEHD_ID rely on too.
    Script("calc.txt", "period 2024.03\nprepare\ntick all\ncalc\nclose\nno\n");
    ASSERT_EQ(Host({"--db", "demo.fdb", "--lpu", "1", "--period", "202403", "CalcRee"}, "calc.txt")
                  .exitCode,
              0);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // exitCode stays -1 when there is no normal exit status to report, so it cannot pass for
  // success.
  struct Run {
    int exitCode = -1;
    std::string out, err;
  };

  // The temporary stream closes at the end of the statement, so the text is on disk before Host
  // starts. A script of the same name is replaced.
  static void Script(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
  }

  // Runs reestr-host through the shell from inside dir_, so database, script and output names in
  // the arguments are relative to it. Standard input is empty, so a read ends at once instead of
  // hanging the test.
  static Run Host(const std::vector<std::string>& args, const std::string& script = "") {
    std::string command = "cd " + Quote(dir_.string()) + " && ";
    // The assignment stands before the program name and so holds for this one command only.
    if (!script.empty()) command += "REESTR_UI_SCRIPT=" + Quote(script) + " ";
    command += Quote((fs::path(REESTR_BIN_DIR) / "reestr-host").string());
    for (const auto& a : args) command += " " + Quote(a);
    command += " >stdout.txt 2>stderr.txt </dev/null";
    const int status = std::system(command.c_str());
    Run r;
    // std::system returns a wait status, not the exit code: the 1 that a failed run exits with has
    // to be unpacked by WEXITSTATUS.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Both files are overwritten by the next run, so their text is copied into the result now.
    r.out = Slurp(dir_ / "stdout.txt");
    r.err = Slurp(dir_ / "stderr.txt");
    return r;
  }

  // The PDF a run says it wrote.
  static fs::path Written(const Run& r) {
    std::smatch m;
    static const std::regex said{"записан в файл (.*\\.pdf)"};
    // Standard error is searched first, then standard output. An empty path means neither names a
    // PDF, which the tests use as the sign that nothing was printed.
    if (!std::regex_search(r.err, m, said) && !std::regex_search(r.out, m, said)) return {};
    return dir_ / m[1].str();
  }

  // Joins the pages in order, so a pattern finds its figure whichever page it landed on.
  static std::string Text(const fs::path& pdf) {
    std::string all;
    for (const auto& page : test::pdfPages(pdf)) all += page;
    return all;
  }

  // Calls row once for each fetched record, with the statement standing on it; values must be
  // copied out there. With no records row is not called and the caller's variables keep their
  // initial values.
  template <typename F>
  static void Query(const std::string& sql, F&& row) {
    auto attachment = db::Attachment::open((dir_ / "demo.fdb").string(), {"SYSDBA", "", ""});
    db::Transaction tx{attachment, db::Tpb::read()};
    db::Statement q{tx, sql};
    q.execute(tx);
    while (q.fetch()) row(q);
    q.close();
    tx.commit();
  }

  // Static because SetUpTestSuite fills it before any fixture object exists.
  static fs::path dir_;
};

fs::path ReportsTest::dir_;

std::string Template(const char* name) {
  return (fs::path(REESTR_BIN_DIR) / ".." / "Report" / name).string();
}

TEST_F(ReportsTest, TheRegisterOfEveryAccountTotalsItsRowsAndSaysTheSumInWords) {
  struct Account {
    std::string id;
    int format;
    std::int64_t total = 0;
    int rows = 0;
  };
  std::vector<Account> accounts;
  // SUM over no closed rows is Null, stored as 0, and that zero selects the error branch below.
  Query(
      "SELECT A.REEACC_ID, A.REEACC_FMTOUT_ID, (SELECT SUM(R.USL_SM) FROM REESTR R WHERE "
      "R.REEACC_ID = A.REEACC_ID AND R.PRSSL_CLOSED = 1) FROM REEACCOUNT A ORDER BY 1",
      [&](db::Statement& q) {
        accounts.push_back({q.value(0).text(), static_cast<int>(q.value(1).asInt()),
                            q.value(2).isNull() ? 0 : Kopecks(q.value(2).text())});
      });
  ASSERT_FALSE(accounts.empty());
  // The sum box confirmed as proposed, the first report kind, the nomenclature code.
  Script("register.txt", "ok\nok\n");
  std::set<int> printedFormats;
  for (const Account& a : accounts) {
    SCOPED_TRACE("account " + a.id + " format " + std::to_string(a.format));
    // The register takes every service of the account, whatever --services says.
    const Run r = Host({"--db", "demo.fdb", "--lpu", "1", "--accounts", a.id, "--services", "1",
                        "--out-dir", "out", "--null-row-height", "5", "PrintAccountsRegister"},
                       "register.txt");
    if (a.total == 0) {
      // The error box fails the run.
      EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
      EXPECT_THAT(r.err, HasSubstr("Нет записей для отчета.")) << "an account without rows";
      // The format is not recorded here, so one whose accounts are all empty would fail the final
      // check of the set.
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const fs::path pdf = Written(r);
    ASSERT_FALSE(pdf.empty()) << r.err;
    const std::string text = Text(pdf);
    printedFormats.insert(a.format);
    std::smatch m;
    // The second group is the sum with its thousands spaces, as in "1 234,50"; the first is the
    // row count.
    ASSERT_TRUE(std::regex_search(text, m, std::regex{"Итого записей: (\\d+) +([0-9 ]+,\\d\\d)"}))
        << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    EXPECT_EQ(Kopecks(m[2].str()), a.total) << "the column total is the account's rows";
    ASSERT_TRUE(std::regex_search(text, m, std::regex{"Сумма счета, руб.: +([0-9 ]+,\\d\\d)"}));
    EXPECT_EQ(Kopecks(m[1].str()), a.total) << "the confirmed sum is the correction total";
    // The words of the sum: the kopecks as two digits before the kopeck word.
    ASSERT_TRUE(std::regex_search(text, m, std::regex{"Сумма прописью: (.+) (\\d\\d) коп"}));
    // Compared as numbers: for 123405 kopecks the remainder is 5 and the printed "05" also reads
    // as 5.
    EXPECT_EQ(std::stoll(m[2].str()), a.total % 100);
    EXPECT_THAT(m[1].str(), ::testing::ContainsRegex("рубл|руб\\."));
  }
  EXPECT_EQ(printedFormats, (std::set<int>{0, 1, 2, 4, 5, 8})) << "a register of every format";
}

TEST_F(ReportsTest, AChangedSumInTheBoxIsPrintedAndACancelledDialogPrintsNothing) {
  std::string id;
  Query("SELECT FIRST 1 REEACC_ID FROM REEACCOUNT WHERE REEACC_FMTOUT_ID = 0 AND REEACC_SM > 0",
        [&](db::Statement& q) { id = q.value(0).text(); });
  // The first line answers the sum box, the second the choice of report kind.
  Script("changed.txt", "1234.05\nok\n");
  Run r = Host({"--db", "demo.fdb", "--lpu", "1", "--accounts", id, "--out-dir", "out",
                "PrintAccountsRegister"},
               "changed.txt");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string text = Text(Written(r));
  EXPECT_THAT(text, HasSubstr("Одна тысяча двести тридцать четыре рубля 05 копеек."));
  EXPECT_THAT(text, ::testing::ContainsRegex("Сумма счета, руб.: +1 234,05"));

  // The sum is confirmed and the next dialog cancelled: a normal exit, but no file.
  Script("cancel.txt", "ok\ncancel\n");
  r = Host({"--db", "demo.fdb", "--lpu", "1", "--accounts", id, "--out-dir", "out",
            "PrintAccountsRegister"},
           "cancel.txt");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Written(r).empty()) << r.err;

  // The box takes a point as the decimal separator, although the register prints a comma.
  Script("comma.txt", "1234,56\n");
  r = Host({"--db", "demo.fdb", "--lpu", "1", "--accounts", id, "--out-dir", "out",
            "PrintAccountsRegister"},
           "comma.txt");
  EXPECT_THAT(r.err, HasSubstr("'1234,56' is not a valid floating point value"));
}

TEST_F(ReportsTest, TheGroupedReportsGroupSumsAreThoseOfAGroupBy) {
  std::string id;
  Query("SELECT FIRST 1 REEACC_ID FROM REEACCOUNT WHERE REEACC_SM > 0 ORDER BY REEACC_SM DESC",
        [&](db::Statement& q) { id = q.value(0).text(); });
  std::map<std::string, std::int64_t> expected;
  // The LEFT JOIN keeps rows whose insurer has no INSCOMP record, so their sum stays in the
  // comparison.
  Query(
      "SELECT I.INSC_CDE, SUM(R.USL_SM) FROM REESTR R LEFT JOIN INSCOMP I ON I.INSC_CD = "
      "R.INSC_CD WHERE R.REEACC_ID = " +
          id + " AND R.PRSSL_CLOSED = 1 GROUP BY 1",
      [&](db::Statement& q) { expected[q.value(0).text()] = Kopecks(q.value(1).text()); });
  Script("grouping.txt", "tick 1\nok\n");
  const Run r =
      Host({"--db", "demo.fdb", "--lpu", "1", "--accounts", id, "--out-dir", "out", "--report",
            Template("AccountUslGrouped.fr3"), "PrintAccountUslGroupedReport"},
           "grouping.txt");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string text = Text(Written(r));
  std::map<std::string, std::int64_t> printed;
  // A group line carries two sums; the first is skipped and the second captured. The code may be
  // empty.
  const std::regex total{"Итого по СМО ([0-9]*): +[0-9 ]+,\\d\\d +([0-9 ]+,\\d\\d)"};
  for (std::sregex_iterator it{text.begin(), text.end(), total}, end; it != end; ++it)
    printed[(*it)[1].str()] = Kopecks((*it)[2].str());
  // Comparing whole maps also catches a group that is missing or extra, not just a wrong sum.
  EXPECT_EQ(printed, expected);
}

TEST_F(ReportsTest, TheGroupedReportPrintsForContractKindsEmptyResultsAndACancelledDialog) {
  struct Account {
    std::string id;
    bool contract;
    int rows;
  };
  std::vector<Account> accounts;
  Query(
      "SELECT A.REEACC_ID, K.TPP_CD, (SELECT COUNT(*) FROM REESTR R WHERE R.REEACC_ID = "
      "A.REEACC_ID AND R.PRSSL_CLOSED = 1) FROM REEACCOUNT A JOIN REEHDITM K ON K.REEHDITM_ID = "
      "A.REEHDITM_ID ORDER BY 1",
      [&](db::Statement& q) {
        accounts.push_back(
            {q.value(0).text(), q.value(1).isNull(), static_cast<int>(q.value(2).asInt())});
      });
  // Set inside the branches, so the test fails if the demo month stops covering either case.
  bool contract = false, empty = false;
  // Cancelling here only leaves the grouping out: the report is still printed, unlike the register
  // after its cancelled dialog.
  Script("cancel-grouping.txt", "cancel\n");
  for (const Account& a : accounts) {
    SCOPED_TRACE("account " + a.id);
    const Run r =
        Host({"--db", "demo.fdb", "--lpu", "1", "--accounts", a.id, "--out-dir", "out", "--report",
              Template("AccountUslGrouped.fr3"), "PrintAccountUslGroupedReport"},
             "cancel-grouping.txt");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const fs::path pdf = Written(r);
    ASSERT_FALSE(pdf.empty()) << r.err;
    const std::string text = Text(pdf);
    if (a.rows == 0) {
      // An empty result prints an empty report: no rows, no title figures.
      empty = true;
      EXPECT_THAT(text, HasSubstr("Вид оплаты: , ;"));
      EXPECT_THAT(text, ::testing::ContainsRegex("Список услуг по счету № +от +за период"));
      continue;
    }
    // Ungrouped: one insurer group without a name.
    EXPECT_THAT(text, HasSubstr("Итого по СМО :"));
    if (a.contract) {
      contract = true;
      EXPECT_THAT(text, HasSubstr("Вид оплаты: , ;")) << "no payment type, no number";
    } else {
      EXPECT_THAT(text, ::testing::ContainsRegex("Вид оплаты: [0-9]+, "));
    }
  }
  EXPECT_TRUE(contract) << "the month has a contract kind";
  EXPECT_TRUE(empty) << "the month has an account without rows";
}

TEST_F(ReportsTest, TheVisitCountsAreCountsOfTheSameRowsAndContractKindsPrint) {
  // Every kind of the month, the contract kind (no payment type) included.
  std::vector<std::string> kinds;
  Query("SELECT REEHDITM_ID FROM REEHDITM WHERE REEHD_ID = 202403 AND REEHDITM_LEV = 0",
        [&](db::Statement& q) { kinds.push_back(q.value(0).text()); });
  ASSERT_FALSE(kinds.empty());
  for (const std::string& kind : kinds) {
    SCOPED_TRACE("kind " + kind);
    // The outer DISTINCT also splits by price and coefficients, which the inner count ignores. A
    // service with 3 visits at two prices gives two rows of 3, so 6 is expected, not 3.
    std::int64_t visits = 0;
    // Each printed row counts the visits of every registry row of its month with its payment
    // type, insurer, registry type, account type and service, Null matching Null.
    Query(
        "SELECT SUM((SELECT COUNT(DISTINCT R2.VISMD_CD) FROM REESTR R2 WHERE R2.REEHD_ID = "
        "G.REEHD_ID AND R2.TPP_CD IS NOT DISTINCT FROM G.TPP_CD AND R2.INSC_CD IS NOT DISTINCT "
        "FROM G.INSC_CD AND R2.REETP_CD IS NOT DISTINCT FROM G.REETP_CD AND R2.REEACCTP_ID = "
        "G.REEACCTP_ID AND R2.USL_ID_REE = G.USL_ID_REE)) FROM (SELECT DISTINCT R.REEHD_ID, "
        "R.TPP_CD, R.RGN_CD, R.INSC_CD, R.REETP_CD, R.REEACCTP_ID, R.USL_ID_REE, "
        "R.USLPR_PRICE, R.PRSCS_PRICE, R.REE_PAY_CF, R.CFDFTR_VAL FROM REESTR R WHERE "
        "R.REEHDITM_ID = " +
            kind + " AND R.PRSSL_CLOSED = 1 AND R.REEACCTP_ID = 0) G",
        [&](db::Statement& q) { visits = q.value(0).intOr(0); });
    // The kind and account type 0 repeat the filter of the query above; both must change together.
    const Run r =
        Host({"--db", "demo.fdb", "--lpu", "1", "--ree-hd", kind, "--account-type", "0",
              "--out-dir", "out", "--report", Template("ReeHdVisMd.fr3"), "PrintReeHdVisMdReport"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string text = Text(Written(r));
    // The visit column stands before the sum on every data row.
    std::int64_t printed = 0;
    // A unit of measure marks a data row and keeps other lines ending in figures out of the sum.
    const std::regex row{"посещ\\.|усл\\.|чел\\."};
    std::istringstream lines{text};
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      // Takes the whole number between two amounts at the line's end: "120,00 3 360,00" gives 3.
      if (std::regex_search(line, m, std::regex{",\\d\\d +(\\d+) +[0-9 ]*\\d,\\d\\d *$"}) &&
          std::regex_search(line, row))
        printed += std::stoll(m[1].str());
    }
    EXPECT_EQ(printed, visits);
    const std::pair<const char*, const char*> others[] = {
        {"PrintReeHdReport", "ReeHd.fr3"},
        {"PrintUslPriceReport", "UslPrice.fr3"},
        {"PrintPlanAPPReport", "PlanAPP.fr3"},
        {"PrintPlanAPPPrsReport", "PlanAPPPrs.fr3"}};
    // For these reports only a successful exit and a named PDF are checked, not the figures.
    // EXPECT lets the remaining reports run after one fails.
    for (const auto& [m, file] : others) {
      const Run other = Host({"--db", "demo.fdb", "--lpu", "1", "--ree-hd", kind, "--account-type",
                              "0", "--out-dir", "out", "--report", Template(file), m});
      EXPECT_EQ(other.exitCode, 0) << m << other.err;
      EXPECT_FALSE(Written(other).empty()) << m << other.err;
    }
  }
}

}  // namespace
