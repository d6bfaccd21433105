// The calculation requests of the interface object: the dialog with its error list, and the
// counters of the rounding correction written back into the parameter block.
#include "shell/calc_requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calc/dialogs/dialog_front_end.h"
#include "calc/dialogs/prm_calc_ree_ib.h"
#include "calc/engine/dm_ree_ib.h"
#include "common/errors/application.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "platform/ui/scripted_front_end.h"
#include "support/pdf_text.h"
#include "support/test_database.h"

namespace {

namespace fs = std::filesystem;

// A dialog front end whose "person" runs a fixed action and closes the dialog.
struct FakeDialog : dialogs::CalcDialogFrontEnd {
  // Left empty, it makes Run a plain show and close, which is how a run without errors is played.
  std::function<void(TfrmPrmCalcReeIB&)> action;
  int runs = 0;
  // The action runs between Show and Close, so it works on an open dialog; what it adds to the
  // error list is what the request finds once Run returns.
  void Run(TfrmPrmCalcReeIB& dialog) override {
    ++runs;
    dialog.Show();
    if (action) action(dialog);
    dialog.Close();
  }
};

class CalcRequestsTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the global GlbVar can point at finished
  // settings.
  CalcRequestsTest() {
    GlbVar = &settings;
    settings.LpuID = 1;
    prm.setDefaults();
    // The host's folder: bin/ beside Report/ with the message-log template, as installed.
    fs::create_directories(host / "bin");
    fs::create_directories(host / "Report");
    fs::copy_file(fs::path(REESTR_TEST_DATA_DIR) / ".." / "reports" / "MsgLog.fr3",
                  host / "Report" / "MsgLog.fr3", fs::copy_options::overwrite_existing);
    ::setenv("REESTR_HOST_DIR", (host / "bin").c_str(), 1);
  }
  // The body runs while the members still exist: GlbVar is cleared before settings is destroyed,
  // so the next test does not meet a dangling pointer.
  ~CalcRequestsTest() override {
    ::unsetenv("REESTR_HOST_DIR");
    fs::remove_all(host);
    GlbVar = nullptr;
    app::Application::instance().reset();
  }

  // The process id keeps test processes running side by side apart. Tests within one process share
  // the path, so the destructor must remove it.
  fs::path host = fs::temp_directory_path() / ("calc-requests-" + std::to_string(::getpid()));
  // The order of these members matters: dtMdObj needs the attachment, settings and engine need
  // dtMdObj, and prm points into block.
  testsupport::TestDatabase database;
  TDtMdObj dtMdObj{database.attachment()};
  TGlbVar settings{dtMdObj};
  TDtMdReeIB engine{dtMdObj};
  std::array<std::uint8_t, reestr::kPrmSize> block{};
  reestr::TReestrPrm prm{block.data()};
  ui::ScriptScope script;
  ui::FrontEndScope<dialogs::CalcDialogFrontEnd, FakeDialog> dialog{std::make_unique<FakeDialog>()};
};

TEST_F(CalcRequestsTest, WithoutTheTemplateTheDialogIsNotShown) {
  fs::remove(host / "Report" / "MsgLog.fr3");
  // The missing file is told in an error box and the request still returns true; zero runs show
  // that the check comes before the dialog.
  EXPECT_TRUE(reestr::CalcReeRequest(dtMdObj, engine, prm, 0));
  EXPECT_EQ(dialog->runs, 0);
  ASSERT_EQ(script->messages().size(), 1u);
  EXPECT_EQ(script->messages()[0].message.kind, ui::MessageKind::Error);
  EXPECT_EQ(script->texts()[0],
            "Файл отчета: " + (host / "Report" / "MsgLog.fr3").string() + " не найден");
}

TEST_F(CalcRequestsTest, AClosedDialogWithoutErrorsAsksNothing) {
  // No action is set, so the error list stays empty and there is nothing to ask about.
  EXPECT_TRUE(reestr::CalcReeRequest(dtMdObj, engine, prm, 7));
  EXPECT_EQ(dialog->runs, 1);
  EXPECT_TRUE(script->messages().empty());
}

TEST_F(CalcRequestsTest, TheErrorListIsOfferedAndPrintedIntoTheOutputFolder) {
  prm.setPeriod(202403);
  // The fixture does not create "out", so finding the report there also shows that the folder was
  // made on the way.
  prm.setOutDir((host / "out").string());
  // The report folder outlives a test, so it is emptied before the request and again at the end.
  ui::reportFolder().clear();
  std::vector<std::string> recorded;
  // The lines are read back from the list instead of repeating the literals, so the comparison
  // uses the text as the list holds it.
  dialog->action = [&recorded](TfrmPrmCalcReeIB& d) {
    d.ErrList.add("");
    d.ErrList.add("***** Вид расчета: 1, ОМС *****");
    d.ErrList.add("Цена не найдена!");
    d.ErrList.add("Пациент: 17 Страховая компания не найдена");
    for (const auto& item : d.ErrList.items()) recorded.push_back(item.text);
  };
  script->answer(ui::Answer::Yes, "В процессе расчета обнаружены ошибки. Показать?");
  EXPECT_TRUE(reestr::CalcReeRequest(dtMdObj, engine, prm, 0));
  script->verifyDone();
  ASSERT_EQ(script->reports().size(), 1u);
  EXPECT_EQ(script->reports()[0].title, "Список ошибок при расчете реестра за период: 2024.03");
  EXPECT_EQ(script->reports()[0].file.parent_path(), host / "out");
  ASSERT_TRUE(fs::exists(script->reports()[0].file));
  // The printed list holds the title and every line the dialog recorded, in their order.
  std::vector<std::string> printed;
  for (const auto& page : test::pdfPages(script->reports()[0].file)) {
    std::istringstream lines{page};
    for (std::string line; std::getline(lines, line);) {
      const auto first = line.find_first_not_of(' ');
      if (first != std::string::npos)
        printed.push_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
    }
  }
  std::vector<std::string> expected{"Список ошибок при расчете реестра за период: 2024.03"};
  // Blank lines were dropped while reading the PDF, so the empty first entry has to be left out
  // here too or it could not be found.
  for (const auto& line : recorded)
    if (!line.empty()) expected.push_back(line);
  auto at = printed.begin();
  for (const auto& line : expected) {
    // The search goes on from the previous match: the lines must come in this order, but others
    // may stand between them.
    at = std::find(at, printed.end(), line);
    ASSERT_NE(at, printed.end()) << "not printed in order: " << line << "\n"
                                 << testing::PrintToString(printed);
  }
  ui::reportFolder().clear();
}

TEST_F(CalcRequestsTest, TheRoundingCountersGoBackIntoTheBlockAndTickAllFails) {
  // Values other than zero, so that the zeros below prove the counters were written back although
  // the request fails.
  prm.setRoundDiffSum(99);
  prm.setRoundRowCount(98);
  prm.setCalcKinds("-1");  // what "tick all" leaves: names no kind
  EXPECT_FALSE(reestr::CorrectRoundingRequest(engine, prm));
  EXPECT_EQ(prm.RoundDiffSum(), 0);
  EXPECT_EQ(prm.RoundRowCount(), 0);
}

}  // namespace
