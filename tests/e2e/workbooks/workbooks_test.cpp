// The workbooks and the identification requests through reestr-host on the calculated demo
// month with all sources: the services workbook of the voluntary-insurance account with a
// customer read back by an independent reader (its rows add up to the account's total, whose
// words it writes), the registry workbook of the same account, and one identification request
// in both forms with the result text the host prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/words.h"
#include "platform/db/attachment.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/xlsx_reader.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct HostRun {
  // Stays -1 when the shell did not exit normally, so a comparison with 0 fails then too.
  int exitCode = -1;
  std::string out, err;
};

// Makes one shell word of any text: inside single quotes only the quote itself is special, so it
// is closed, escaped and reopened. For example, a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Reads the bytes unchanged; a file that cannot be opened gives an empty string.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The demo database is built and calculated once for the suite, and the tests share it and the
// folder, so each test writes its workbooks to a subfolder of its own.
class Workbooks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test programs running at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("reestr-workbooks-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
    ASSERT_EQ(Host({"demo-db", "demo.fdb", "--sources"}).exitCode, 0);
    {
      // The inner block closes the stream, so the script is fully on disk before the host starts.
      std::ofstream script(dir_ / "calc.txt");
      script << "period 2024.03\nprepare\ntick all\ncalc\nclose\nno\n";
    }
    ::setenv("REESTR_UI_SCRIPT", (dir_ / "calc.txt").c_str(), 1);
    // The host inherits the script variable from this process; it is unset right after, so that
    // later runs are not driven by the script.
    HostRun calc = Host({"--db", "demo.fdb", "--lpu", "1", "--period", "202403", "CalcRee"});
    ::unsetenv("REESTR_UI_SCRIPT");
    ASSERT_EQ(calc.exitCode, 0) << calc.out << calc.err;
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // Runs the host inside dir_, which is why demo.fdb and the output folders are given as relative
  // names. Each call overwrites stdout.txt and stderr.txt, so calls must not overlap.
  static HostRun Host(const std::vector<std::string>& args) {
    std::string command = "cd " + Quote(dir_.string()) + " && " +
                          Quote((fs::path(REESTR_BIN_DIR) / "reestr-host").string());
    for (const auto& a : args) command += " " + Quote(a);
    command += " >stdout.txt 2>stderr.txt </dev/null";
    const int status = std::system(command.c_str());
    HostRun r;
    // system() returns a wait status, not the exit code: on Linux an exit code of 3 arrives as 768
    // and is unpacked here.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(dir_ / "stdout.txt");
    r.err = Slurp(dir_ / "stderr.txt");
    return r;
  }

  // The voluntary-insurance account with a customer: id, file name, total.
  static std::vector<var::Variant> CustomersAccount() {
    auto attachment = db::Attachment::open((dir_ / "demo.fdb").string());
    db::Transaction tx{attachment, db::Tpb::read()};
    // The ordering makes FIRST 1 pick the same account in each test. Callers use the columns by
    // index: 0, 1, 2.
    db::Statement st{tx,
                     "SELECT FIRST 1 REEACC_ID, REEACC_FILENAME, REEACC_SM FROM REEACCOUNT WHERE "
                     "REEACC_FMTOUT_ID = 1 AND CUST_ID IS NOT NULL ORDER BY REEACC_ID"};
    auto row = st.one(tx);
    tx.commit();
    return row;
  }

  static inline fs::path dir_;
};

TEST_F(Workbooks, TheServicesWorkbookAddsUpToTheAccountsTotalAndWritesItInWords) {
  const auto account = CustomersAccount();
  HostRun r = Host({"--db", "demo.fdb", "--lpu", "1", "--accounts", account[0].text(), "--out-dir",
                    "out", "MakeExcel2"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const fs::path file = dir_ / "out" / (account[1].text() + ".xlsx");
  EXPECT_THAT(r.err, HasSubstr("Файл out/" + account[1].text() + ".xlsx успешно сформирован."));
  const auto s = xlsxread::Read(file).sheet("Реестр по ДМС");
  std::int64_t kopecks = 0;
  int row = 6, withoutDoctor = 0, free = 0;
  // Services start at row 6 and are numbered from 1. The loop ends at the first row without a
  // number in column 1, and the checks of the footer count from there.
  for (; s.at(row, 1).type == "n"; ++row) {
    EXPECT_EQ(s.at(row, 1).value, std::to_string(row - 5));
    ASSERT_EQ(s.at(row, 9).type, "n");
    // Summed as whole kopecks, so no binary rounding creeps in: 12.5 counts as 1250.
    kopecks += var::Decimal::parse(s.at(row, 9).value).rounded(2).units;
    if (s.at(row, 12).type.empty()) ++withoutDoctor;
    if (s.at(row, 9).value == "0") {
      ++free;
      EXPECT_EQ(s.at(row, 7).type, "");  // no quantity at a price of 0
    }
    EXPECT_EQ(s.at(row, 2).numFormat, "@");
  }
  EXPECT_GT(row, 6);
  // This and the next check prove that the demo data holds both special cases; without a free
  // service the quantity check above would never run.
  EXPECT_GT(withoutDoctor, 0) << "rows without a main staff member";
  EXPECT_GT(free, 0) << "a service at a price of 0";
  const var::Decimal total = account[2].asDecimal(2);
  EXPECT_EQ(kopecks, total.units);
  // With ten services the loop stops at row 16, so the words stand in row 17, the stamp in 19 and
  // the customer's signature in 21.
  EXPECT_EQ(s.at(row + 1, 1).value, "Сумма прописью: " + SumToWordsRu(total.toDouble()));
  EXPECT_EQ(s.at(row + 3, 1).value, "М.П.");
  EXPECT_THAT(s.at(row + 5, 1).value, HasSubstr("От Заказчика ____"));
}

TEST_F(Workbooks, TheRegistryWorkbookHasARowPerRegistryLine) {
  const auto account = CustomersAccount();
  // Both workbooks are named after the account, so a separate folder keeps them apart.
  fs::create_directories(dir_ / "registry");
  HostRun r = Host({"--db", "demo.fdb", "--lpu", "1", "--accounts", account[0].text(), "--out-dir",
                    "registry", "MakeExcel"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto s =
      xlsxread::Read(dir_ / "registry" / (account[1].text() + ".xlsx")).sheet("Реестр по ДМС");
  EXPECT_EQ(s.at(1, 2).value, "7");
  EXPECT_EQ(s.at(2, 6).value, "01.03.2024");
  std::int64_t kopecks = 0;
  // Unlike the services workbook, this sheet must hold registry lines from row 20 to its very end:
  // a footer row would fail the check of column 5.
  for (int row = 20; row <= s.maxRow; ++row) {
    EXPECT_TRUE(s.at(row, 5).value == "Male" || s.at(row, 5).value == "Famale");
    kopecks += var::Decimal::parse(s.at(row, 40).value).rounded(2).units;
  }
  EXPECT_EQ(kopecks, account[2].asDecimal(2).units);
}

TEST_F(Workbooks, TheIdentificationRequestIsWrittenInBothFormsAndItsTextPrinted) {
  fs::create_directories(dir_ / "ident");
  HostRun x = Host({"--db", "demo.fdb", "--lpu", "1", "--period", "202403", "--regions", "-1",
                    "--file-name", "ident", "--out-dir", "ident", "MakePrsIdentXML"});
  ASSERT_EQ(x.exitCode, 0) << x.out << x.err;
  EXPECT_THAT(x.out, HasSubstr("1 файл(а) ident.XML успешно сформирован(ы) в папке ident"));
  // xmllint must be on the PATH. It runs in the test's own working folder, hence the full path,
  // and without a schema it checks only that the XML is well formed.
  const std::string check = "xmllint --noout " + Quote((dir_ / "ident" / "ident_0.XML").string());
  EXPECT_EQ(std::system(check.c_str()), 0);
  HostRun w = Host({"--db", "demo.fdb", "--lpu", "1", "--period", "202403", "--file-name", "ident",
                    "--ident-date", "01.04.2024", "--out-dir", "ident", "MakePrsIdentXls"});
  ASSERT_EQ(w.exitCode, 0) << w.out << w.err;
  const auto s = xlsxread::Read(dir_ / "ident" / "ident_0.xlsx").sheet("Запрос");
  EXPECT_EQ(s.at(3, 10).value, "01.04.2024");
  // A base name with a folder in it is refused, through the box of the workbook request.
  HostRun bad =
      Host({"--db", "demo.fdb", "--lpu", "1", "--period", "202403", "--file-name", "../ident",
            "--ident-date", "01.04.2024", "--out-dir", "ident", "MakePrsIdentXls"});
  EXPECT_NE(bad.exitCode, 0);
  // The message is checked as well, since a nonzero exit code alone could come from some other
  // failure.
  EXPECT_THAT(bad.err, HasSubstr("Недопустимое имя файла запроса"));
}

}  // namespace
