// Showing a prepared report through each front end: a PDF file where there is no window, the
// preview window under Qt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/report/report.h"
#include "platform/ui/qt/qt_front_end.h"
#include "platform/ui/qt/report_preview.h"
#include "platform/ui/scripted_front_end.h"
#include "platform/ui/terminal_front_end.h"
#include "support/pdf_text.h"

namespace {

std::filesystem::path freshDir(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("show-report-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  return dir;  // the front end creates it
}

// Two pages, each with its number.
std::unique_ptr<report::Document> twoPages(const std::string& title) {
  report::Report r;
  r.setTemplate(report::parseTemplate(
      R"(<TfrxReport><TfrxReportPage Name="Page">
           <TfrxMasterData Name="MasterData" Height="18.89765" RowCount="2" StartNewPage="True">
             <TfrxMemoView Name="M" Width="400" Height="18.89765" Text="Лист [Page#] из [TotalPages#]"/>
           </TfrxMasterData></TfrxReportPage></TfrxReport>)",
      "two.fr3"));
  r.setTitle(title);
  return r.prepare();
}

class ReportFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::reportFolder() = freshDir(testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { ui::reportFolder().clear(); }
};

TEST_F(ReportFolder, TerminalWritesThePdfAndPrintsItsPath) {
  std::istringstream in;
  std::ostringstream out;
  ui::TerminalFrontEnd terminal(in, out, {});
  const auto doc = twoPages("Список ошибок");
  const auto file = terminal.showReport(*doc);
  EXPECT_EQ(file, ui::reportFolder() / "Список ошибок.pdf");
  EXPECT_EQ(out.str(),
            "Отчет \"Список ошибок\" (страниц: 2) записан в файл " + file.string() + "\n");
  const auto pages = test::pdfPages(file);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[1].find("Лист 2 из 2"), std::string::npos);
  // A second report of the same title never replaces the first.
  EXPECT_EQ(terminal.showReport(*doc), ui::reportFolder() / "Список ошибок (2).pdf");
  EXPECT_TRUE(std::filesystem::exists(file));
  for (const auto& entry : std::filesystem::directory_iterator(ui::reportFolder()))
    EXPECT_EQ(entry.path().extension(), ".pdf") << "no partial file is left";
}

TEST_F(ReportFolder, ScriptedRecordsTheReportAndItsFile) {
  ui::ScriptScope script;
  const auto doc = twoPages("Итоги: январь/февраль");
  const auto file = ui::frontEnd().showReport(*doc);
  ASSERT_EQ(script->reports().size(), 1u);
  EXPECT_EQ(script->reports()[0].title, "Итоги: январь/февраль");
  EXPECT_EQ(script->reports()[0].pages, 2);
  EXPECT_EQ(script->reports()[0].file, file);
  EXPECT_EQ(file.filename(), "Итоги_ январь_февраль.pdf") << "a title is no path";
  EXPECT_EQ(file.parent_path(), ui::reportFolder());
  EXPECT_EQ(test::pdfPages(file).size(), 2u);
}

TEST(ReportFolderDefault, EmptyFolderMeansTheTemporaryOne) {
  ui::reportFolder().clear();
  EXPECT_EQ(ui::effectiveReportFolder(), std::filesystem::temp_directory_path() / "reestr-reports");
}

TEST(ReportFolderDefault, UnwritableFolderFailsNamingIt) {
  const auto blocker = freshDir("blocker");
  std::filesystem::create_directories(blocker.parent_path());
  std::ofstream(blocker) << "a file, not a folder";
  const auto doc = twoPages("x");
  try {
    ui::writeReportFile(*doc, blocker / "sub");
    ADD_FAILURE() << "written below a file";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find((blocker / "sub").string()), std::string::npos)
        << e.what();
  }
  std::filesystem::remove(blocker);
}

ui::qt::ReportPreview* shownPreview() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = dynamic_cast<ui::qt::ReportPreview*>(w); p != nullptr && p->isVisible()) return p;
  return nullptr;
}

int darkPixels(const QImage& image) {
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 110 ? 1 : 0;
  return dark;
}

TEST(QtPreview, ShowsPagesModallyAndGoesThroughThem) {
  int argc = 1;
  char name[] = "show_report_test";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  QWidget host;
  host.show();
  ui::FrontEndScope<ui::FrontEnd> qt{ui::qt::frontEnd(&host)};
  const auto doc = twoPages("Список ошибок");
  std::vector<std::string> labels;
  bool seen = false;
  QTimer::singleShot(50, [&] {
    ui::qt::ReportPreview* preview = shownPreview();
    if (preview == nullptr) {
      ADD_FAILURE() << "no preview window";
      return;
    }
    seen = true;
    EXPECT_TRUE(preview->isModal());
    EXPECT_EQ(preview->parentWidget(), &host);
    EXPECT_EQ(preview->windowTitle().toStdString(), "Список ошибок");
    auto* label = preview->findChild<QLabel*>("lblPage");
    auto* next = preview->findChild<QPushButton*>("btnNext");
    auto* prior = preview->findChild<QPushButton*>("btnPrior");
    auto* image = preview->findChild<QLabel*>("imgPage");
    ASSERT_TRUE(label && next && prior && image);
    labels.push_back(label->text().toStdString());
    EXPECT_FALSE(prior->isEnabled());
    EXPECT_GT(darkPixels(image->pixmap().toImage()), 50) << "the page is drawn";
    next->click();
    labels.push_back(label->text().toStdString());
    EXPECT_FALSE(next->isEnabled());
    const int width = image->pixmap().width();
    preview->findChild<QPushButton*>("btnZoomIn")->click();
    EXPECT_GT(image->pixmap().width(), width);
    const auto file = std::filesystem::current_path() / "gui-output";
    std::filesystem::create_directories(file);
    preview->grab().save(QString::fromStdString((file / "report_preview.png").string()));
    preview->findChild<QPushButton*>("btnClose")->click();
  });
  EXPECT_EQ(ui::frontEnd().showReport(*doc), std::filesystem::path{});
  EXPECT_TRUE(seen);
  EXPECT_EQ(labels, (std::vector<std::string>{"Страница 1 из 2", "Страница 2 из 2"}));
}

}  // namespace
