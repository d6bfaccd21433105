// The calculation dialog driven as text: by a script and as the terminal's form.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "../calc_fixture.h"
#include "calc/dialogs/calc_engine_adapter.h"
#include "calc/dialogs/prm_calc_ree_ib.h"
#include "calc/dialogs/text_front_end.h"
#include "data/lookup.h"
#include "platform/text/encoding.h"
#include "platform/ui/terminal_front_end.h"
#include "reestr/prm.h"

namespace calctest {
namespace {

// Feeds typed commands to the calculation dialog through a string stream and checks the printed
// text, the host's messages and the database. The constructor prepares the settings, the lookup, a
// two-visit month and recorded engine steps. Run() then builds a new dialog for each script, lets
// the text front end drive it to its end and keeps the dialog's result. DtMdLookup is a global
// pointer to this fixture's member, so the destructor clears it before the member goes.
class TextDialogTest : public CalcDb {
 protected:
  TextDialogTest() {
    settings.LpuID = 1;
    DtMdLookup = &lookup;
    prm.setDefaults();
    // February is set on purpose: the scripts have to type "period 2024.03" to reach the month
    // with the fixture's visits.
    prm.setPeriod(202402);
    TwoVisitMonth();
    steps.Install(engine);
  }
  ~TextDialogTest() override { DtMdLookup = nullptr; }

  // Runs the dialog on the script; boxes read their answers from the same input.
  std::string Run(const std::string& script, bool asScript = true) {
    std::istringstream in{script};
    std::ostringstream out;
    // The message boxes take their answers from the same stream as the dialog's commands, so a
    // script must hold an answer line at the very place where a box appears.
    ui::FrontEndScope<ui::FrontEnd> boxes{std::make_unique<ui::TerminalFrontEnd>(
        in, out, ui::TerminalFrontEnd::Options{.inPlace = false, .echoInput = true})};
    dialogs::TextDialogFrontEnd frontEnd{in, out, {.script = asScript}};
    TfrmPrmCalcReeIB dialog{dtMdObj};
    dialog.SetReestrPrm(&prm);
    dialog.SetDtMdReeIB(&adapter);
    frontEnd.Run(dialog);
    result = dialog.Result;
    return out.str();
  }

  TDtMdLookup lookup;
  HostHandler host;
  // The parameters are a view over this block, so it has to be declared, and thus constructed,
  // before prm.
  std::array<std::uint8_t, reestr::kPrmSize> block{};
  reestr::TReestrPrm prm{block.data()};
  RecordingSteps steps;
  CalcEngineAdapter adapter{engine};
  TfrmPrmCalcReeIB::ModalResult result{};
};

TEST_F(TextDialogTest, AScriptCalculatesTheMonthWithoutAPerson) {
  const std::string out =
      Run("# the March of the fixture\n"
          "period 2024.03\n"
          "tick all\n"
          "calc\n"
          "\n"  // the information box at the end
          "close\n");
  EXPECT_NE(out.find("> period 2024.03"), std::string::npos) << out;
  EXPECT_NE(out.find("  | Удаление предыдущего расчета: 00:00:0"), std::string::npos) << out;
  EXPECT_NE(out.find("Расчет реестра завершен, время: "), std::string::npos) << out;
  EXPECT_EQ(prm.CalcKinds(), "10");
  EXPECT_EQ(Select("SELECT COUNT(*) FROM REESTR WHERE REEHDITM_ID = 10")[0][0], var::Variant{3});
  EXPECT_EQ(result, TfrmPrmCalcReeIB::ModalResult::Cancel);
  // The streamed front() is evaluated only when the check fails, that is when there is at least
  // one message.
  EXPECT_TRUE(host.messages.empty()) << host.messages.front();
}

TEST_F(TextDialogTest, AScriptCanPressCancelBetweenSteps) {
  // The script asks for the cancel before "calc", because no further command is read from it while
  // the calculation is being started.
  const std::string out = Run("period 2024.03\ntick 1\ncancel-after 2\ncalc\nclose\n");
  EXPECT_NE(out.find("(Отмена)"), std::string::npos) << out;
  EXPECT_EQ(host.messages, std::vector<std::string>{"Принудительная отмена процесса расчета"});
  // A cancelled run leaves no registry rows behind, not even those of steps already done.
  EXPECT_TRUE(Select("SELECT 1 FROM REESTR").empty());
}

TEST_F(TextDialogTest, TheEndOfTheInputClosesTheDialog) {
  Run("period 2024.03\n");
  EXPECT_EQ(result, TfrmPrmCalcReeIB::ModalResult::Cancel);
}

TEST_F(TextDialogTest, TheTerminalFormFitsEightyColumnsAndSaysWhatToType) {
  // Puts an exception under kind 10, so the form has a line in its exception list to fit into the
  // width as well.
  Sql("INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
      "REEHDITM_DT_END, REEHDITM_LEV, REEHDITM_ID_PAR, USLTP_ID) VALUES (30, 202403, 1, 1, ?, ?, "
      "1, 10, 40000)",
      {D(1), D(31)});
  const std::string out = Run("period 2024.03\nsearch омс\n?\n", false);
  std::istringstream lines{out};
  std::string line;
  bool form = false;
  while (std::getline(lines, line)) {
    // The width is taken with text::length and not line.size(), as a Cyrillic letter takes two
    // bytes in UTF-8.
    EXPECT_LE(text::length(line), 80u) << line;
    // Notes that at least one tick box was drawn; otherwise the width check could pass on output
    // without the form.
    form = form || line.find("[x]") != std::string::npos || line.find("[ ]") != std::string::npos;
  }
  EXPECT_TRUE(form) << out;
  if (std::getenv("SHOW_FORM")) std::cout << out;
  EXPECT_NE(out.find("Год.мес: [2024.03]"), std::string::npos) << out;
  EXPECT_NE(out.find(" Поиск: [омс]"), std::string::npos) << out;
  EXPECT_NE(out.find("[Расчет]"), std::string::npos) << out;
  EXPECT_NE(out.find("-Отмена-"), std::string::npos) << "disabled while idle: " << out;
  EXPECT_NE(out.find("tick all | untick all"), std::string::npos) << out;
  EXPECT_NE(out.find("Период: 01.03.2024 - 31.03.2024"), std::string::npos) << out;
}

TEST_F(TextDialogTest, AnExceptionAddedThroughTheEditorCommands) {
  // The first "ok" comes with nothing chosen: it gives the message and leaves the editor open for
  // the next three commands. The second "ok" stores the row, and "close" then goes to the dialog.
  Run("period 2024.03\nadd\nok\nregion 1\nbegin 05.03.2024\nend 20.03.2024\nok\nclose\n");
  EXPECT_EQ(host.messages, std::vector<std::string>{"Не выбрано ни одного параметра!"});
  EXPECT_EQ(Select("SELECT RGNTP_ID, REEHDITM_DT_BEG, REEHDITM_DT_END FROM REEHDITM WHERE "
                   "REEHDITM_ID_PAR = 10"),
            (std::vector<std::vector<var::Variant>>{{1, D(5), D(20)}}));
}

}  // namespace
}  // namespace calctest
