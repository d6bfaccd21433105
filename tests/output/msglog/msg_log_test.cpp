/*
 * Prints message logs through report templates and reads the text of the resulting PDF back. The
 * fixture gives each test a folder of its own and directs the report output there. A test opens a
 * script scope, which records the reports instead of showing them, then passes a template, a title
 * and lines to ShowLog and examines the file that ShownFile names. Besides the shipped template,
 * small ones written on the spot cover names that do not match and files that cannot be loaded.
 */
#include "output/msglog/dm_msg_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/paths.h"
#include "common/report_files.h"
#include "platform/ui/scripted_front_end.h"
#include "support/pdf_text.h"

namespace {

class MsgLog : public ::testing::Test {
 protected:
  // Runs before each test. The report folder and the environment variable belong to the whole
  // process, so TearDown has to reset both.
  void SetUp() override {
    // The build's report folder, found as the host finds it: "..\Report\" beside bin/.
    ::setenv("REESTR_HOST_DIR", REESTR_BIN_DIR, 1);
    // Test name and process id keep tests that run in parallel out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("msglog-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "-" + std::to_string(::getpid()));
    // A folder left by an earlier run with the same process id would mix its files into this one.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ui::reportFolder() = dir_ / "out";
  }
  void TearDown() override {
    ui::reportFolder().clear();
    ::unsetenv("REESTR_HOST_DIR");
  }

  // Looks the template up through the program's own search, so the tests print with the file that
  // the build puts in place. A failed lookup is recorded but does not stop the calling test.
  static std::filesystem::path shippedTemplate() {
    std::filesystem::path file;
    std::string error;
    EXPECT_TRUE(FindReportFileIn(ExeDirFile("..\\Report\\"), "MsgLog.fr3", file, error)) << error;
    return file;
  }

  std::filesystem::path write(const std::string& name, const std::string& xml) const {
    const auto file = dir_ / name;
    // The stream is a temporary, closed at the end of the statement, so the template is complete
    // on disk before its path is returned.
    std::ofstream(file) << xml;
    return file;
  }

  std::filesystem::path dir_;
};

std::string joined(const std::vector<std::string>& pages) {
  std::string all;
  for (const auto& p : pages) all += p;
  return all;
}

TEST_F(MsgLog, ShippedTemplateIsFoundBesideTheBinaries) {
  EXPECT_EQ(
      shippedTemplate(),
      (std::filesystem::path(REESTR_BIN_DIR) / ".." / "Report" / "MsgLog.fr3").lexically_normal());
}

TEST_F(MsgLog, NoLinesPrintsTheTitleAndNoRows) {
  ui::ScriptScope script;
  StringList lines;
  TDtMdMsgLog log;
  ASSERT_TRUE(log.ShowLog(shippedTemplate(), "Список ошибок при расчете", lines))
      << log.LastError();
  ASSERT_EQ(script->reports().size(), 1u);
  EXPECT_EQ(script->reports()[0].title, "Список ошибок при расчете");
  EXPECT_EQ(log.ShownFile(), script->reports()[0].file);
  const auto pages = test::pdfPages(log.ShownFile());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].find("Список ошибок при расчете"), std::string::npos) << pages[0];
  EXPECT_NE(pages[0].find("Страница 1 из 1"), std::string::npos) << pages[0];
  // Nothing but the title and the page footer.
  std::string rest = pages[0];
  for (const char* known : {"Список ошибок при расчете", "Страница 1 из 1"})
    rest.erase(rest.find(known), std::string(known).size());
  EXPECT_EQ(rest.find_first_not_of(" \n"), std::string::npos) << rest;
}

TEST_F(MsgLog, ManyLinesRunOverPagesInOrder) {
  ui::ScriptScope script;
  StringList lines;
  // At 5 mm a line, 300 lines take 1500 mm. An A4 page is 297 mm high, so even without margins
  // five pages hold only 1485 mm and a sixth is needed.
  constexpr int kLines = 300;
  for (int i = 0; i < kLines; ++i) lines.add("Строка номер " + std::to_string(i));
  std::string longLine = "Длинная:";
  for (int i = 0; i < 60; ++i) longLine += " слово" + std::to_string(i);
  lines.add(longLine);
  lines.add("Последняя строка");
  TDtMdMsgLog log;
  ASSERT_TRUE(log.ShowLog(shippedTemplate(), "Ошибки", lines)) << log.LastError();
  const auto pages = test::pdfPages(log.ShownFile());
  ASSERT_GE(pages.size(), 6u) << "300 lines of 5 mm need six A4 pages";
  const std::string total = std::to_string(pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    EXPECT_NE(pages[p].find("Страница " + std::to_string(p + 1) + " из " + total),
              std::string::npos)
        << pages[p];
    // Comparing the two conditions checks both directions: the title must be on the first page and
    // must be missing from the others.
    EXPECT_EQ(p == 0, pages[p].find("Ошибки") != std::string::npos) << "the title on page 1 only";
  }
  const std::string all = joined(pages);
  std::size_t at = 0;
  for (int i = 0; i < kLines; ++i) {
    // The line break belongs to the search text: without it "Строка номер 1" would also be found
    // at the start of "Строка номер 10".
    const std::string line = "Строка номер " + std::to_string(i) + "\n";
    const std::size_t found = all.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "missing or out of order";
    // The next search starts from this match, so a line printed earlier than its predecessor is
    // not found.
    at = found;
  }
  EXPECT_NE(all.find("слово59", at), std::string::npos) << "the long line wraps, all of it shown";
  EXPECT_NE(all.find("Последняя строка", at), std::string::npos);
}

TEST_F(MsgLog, TemplateWithoutPageOrMasterDataShowsTheBandUnbound) {
  const std::string band =
      R"(<TfrxReportTitle Name="T" Height="20"><TfrxMemoView Name="M1" Width="400" Height="20" Text="[RepTitle]"/></TfrxReportTitle>
         <TfrxMasterData Name="%BAND%" Top="30" Height="20"><TfrxMemoView Name="M2" Width="400" Height="20" Text="[Str]"/></TfrxMasterData>)";
  struct Case {
    const char* page;
    const char* band;
  };
  // Each case has one of the names Page1 and MasterData1 right and the other wrong. Either
  // mismatch leaves the band without its rows, yet ShowLog still succeeds and the title is
  // printed.
  for (const Case c : {Case{"Page1", "MasterData"}, Case{"Page", "MasterData1"}}) {
    std::string inner = band;
    inner.replace(inner.find("%BAND%"), 6, c.band);
    const auto file = write(std::string(c.page) + c.band + ".fr3",
                            std::string("<TfrxReport><TfrxReportPage Name=\"") + c.page + "\">" +
                                inner + "</TfrxReportPage></TfrxReport>");
    ui::ScriptScope script;
    StringList lines;
    lines.add("первая");
    lines.add("вторая");
    TDtMdMsgLog log;
    ASSERT_TRUE(log.ShowLog(file, "Заголовок", lines)) << log.LastError();
    const auto pages = test::pdfPages(log.ShownFile());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find("Заголовок"), std::string::npos) << c.page << "/" << c.band;
    EXPECT_EQ(pages[0].find("первая"), std::string::npos) << c.page << "/" << c.band;
  }
}

TEST_F(MsgLog, TemplateThatDoesNotLoadShowsAnEmptyReportAndSaysWhy) {
  ui::ScriptScope script;
  StringList lines;
  lines.add("строка");
  // One path that does not exist and one file whose XML breaks off; both must name the template in
  // the error and still yield a page.
  for (const auto& file : {dir_ / "missing.fr3", write("broken.fr3", "<TfrxReport><oops")}) {
    TDtMdMsgLog log;
    EXPECT_FALSE(log.ShowLog(file, "Ошибки", lines));
    EXPECT_NE(log.LastError().find("Шаблон отчета " + file.string()), std::string::npos)
        << log.LastError();
    const auto pages = test::pdfPages(log.ShownFile());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].find_first_not_of(" \n"), std::string::npos) << "a blank page: " << pages[0];
    EXPECT_FALSE(log.ShownFile().empty());
  }
  // Both failures must reach the front end as a shown report, not only as an error text.
  EXPECT_EQ(script->reports().size(), 2u);
}

TEST_F(MsgLog, ValueEventAnswersTitleAndTheCurrentLine) {
  ui::ScriptScope script;
  StringList lines;
  lines.add("ноль");
  lines.add("один");
  TDtMdMsgLog log;
  ASSERT_TRUE(log.ShowLog(shippedTemplate(), "Т", lines));
  var::Variant title, str, other;
  // Asks the value event directly once the report is finished. The title is still answered, while
  // Str has no current row and an unknown name has no value, so both stay null.
  log.frxReportGetValue("RepTitle", title);
  log.frxReportGetValue("Str", str);  // the dataset's cursor stands after the last row
  log.frxReportGetValue("Other", other);
  EXPECT_EQ(title.text(), "Т");
  EXPECT_TRUE(str.isNull());
  EXPECT_TRUE(other.isNull());
}

}  // namespace
