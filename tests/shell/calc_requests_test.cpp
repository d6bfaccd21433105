// The calculation requests of the interface object: the dialog with its error list, and the
// counters of the rounding correction written back into the parameter block.
#include "shell/calc_requests.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "calc/dialogs/dialog_front_end.h"
#include "calc/dialogs/prm_calc_ree_ib.h"
#include "calc/engine/dm_ree_ib.h"
#include "common/errors/application.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "platform/ui/scripted_front_end.h"
#include "support/test_database.h"

namespace {

namespace fs = std::filesystem;

// A dialog front end whose "person" runs a fixed action and closes the dialog.
struct FakeDialog : dialogs::CalcDialogFrontEnd {
  std::function<void(TfrmPrmCalcReeIB&)> action;
  int runs = 0;
  void Run(TfrmPrmCalcReeIB& dialog) override {
    ++runs;
    dialog.Show();
    if (action) action(dialog);
    dialog.Close();
  }
};

class CalcRequestsTest : public ::testing::Test {
 protected:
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
  ~CalcRequestsTest() override {
    ::unsetenv("REESTR_HOST_DIR");
    fs::remove_all(host);
    GlbVar = nullptr;
    app::Application::instance().reset();
  }

  fs::path host = fs::temp_directory_path() / ("calc-requests-" + std::to_string(::getpid()));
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
  EXPECT_TRUE(reestr::CalcReeRequest(dtMdObj, engine, prm, 0));
  EXPECT_EQ(dialog->runs, 0);
  ASSERT_EQ(script->messages().size(), 1u);
  EXPECT_EQ(script->messages()[0].message.kind, ui::MessageKind::Error);
  EXPECT_NE(script->texts()[0].find("Файл отчета: "), std::string::npos);
  EXPECT_NE(script->texts()[0].find("не найден"), std::string::npos);
}

TEST_F(CalcRequestsTest, AClosedDialogWithoutErrorsAsksNothing) {
  EXPECT_TRUE(reestr::CalcReeRequest(dtMdObj, engine, prm, 7));
  EXPECT_EQ(dialog->runs, 1);
  EXPECT_TRUE(script->messages().empty());
}

TEST_F(CalcRequestsTest, TheErrorListIsOfferedAndPrintedIntoTheOutputFolder) {
  prm.setPeriod(202403);
  prm.setOutDir((host / "out").string());
  ui::reportFolder().clear();
  dialog->action = [](TfrmPrmCalcReeIB& d) {
    d.ErrList.add("");
    d.ErrList.add("***** Вид расчета: 1, ОМС *****");
    d.ErrList.add("Цена не найдена!");
  };
  script->answer(ui::Answer::Yes, "В процессе расчета обнаружены ошибки. Показать?");
  EXPECT_TRUE(reestr::CalcReeRequest(dtMdObj, engine, prm, 0));
  script->verifyDone();
  ASSERT_EQ(script->reports().size(), 1u);
  EXPECT_EQ(script->reports()[0].title, "Список ошибок при расчете реестра за период: 2024.03");
  EXPECT_EQ(script->reports()[0].file.parent_path(), host / "out");
  EXPECT_TRUE(fs::exists(script->reports()[0].file));
  ui::reportFolder().clear();
}

TEST_F(CalcRequestsTest, TheRoundingCountersGoBackIntoTheBlockAndTickAllFails) {
  prm.setRoundDiffSum(99);
  prm.setRoundRowCount(98);
  prm.setCalcKinds("-1");  // what "tick all" leaves: names no kind
  EXPECT_FALSE(reestr::CorrectRoundingRequest(engine, prm));
  EXPECT_EQ(prm.RoundDiffSum(), 0);
  EXPECT_EQ(prm.RoundRowCount(), 0);
}

}  // namespace
