// The result module's part of the source-data check: the dialog road that may change the
// registry kind, and the list of missing fields printed through the message-log report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "data/dtmdobj.h"
#include "output/datasets/ree_datasets.h"
#include "output/result/dm_ree_rslt.h"
#include "output/xml/dm_xml.h"
#include "output/xmlcheck/block_data_check.h"
#include "output/xmlcheck/check_dialog_front_end.h"
#include "output/xmlcheck/prm_check_xml.h"
#include "output/xmlcheck/text_check_dialog.h"
#include "platform/db/attachment.h"
#include "platform/ui/scripted_front_end.h"
#include "support/pdf_text.h"

namespace {

// Answers the dialog as a person would and keeps what it was shown.
class AnsweringFrontEnd : public xmlcheck::CheckDialogFrontEnd {
 public:
  // `item` is the button to select and `ok` picks the button that closes the dialog.
  AnsweringFrontEnd(int item, bool ok) : item_(item), ok_(ok) {}
  void Run(TfrmPrmCheckXML& dialog) override {
    dialog.FormShow();
    // The state is copied before SelectItem, which would otherwise overwrite the item the dialog
    // offered.
    shownItem = dialog.ItemIndex();
    shownDupChecked = dialog.DupChecked();
    shownDupEnabled = dialog.DupCheckEnabled();
    ++runs;
    dialog.SelectItem(item_);
    ok_ ? dialog.btnOkClick() : dialog.btnCancelClick();
  }
  // The starting values differ from what the tests expect to be shown, so a dialog that was never
  // run cannot pass.
  int shownItem = -1;
  bool shownDupChecked = true;
  bool shownDupEnabled = true;
  int runs = 0;

 private:
  int item_;
  bool ok_;
};

// Installs a front end of the check dialog for the scope.
template <typename FrontEnd>
using Installed = ui::FrontEndScope<xmlcheck::CheckDialogFrontEnd, FrontEnd>;

class ResultCheck : public testing::Test {
 protected:
  // Each member is built from the one before it, so the declaration order below matters: the
  // attachment first, the result module last, and destruction the other way round.
  ResultCheck() : database_(db::Attachment::adopt(0)), dtMdObj_(database_), rslt_(dtMdObj_) {}

  db::Attachment database_;
  TDtMdObj dtMdObj_;
  TDtMdReeRslt rslt_;
};

struct SelectCase {
  // `format` is FmtOutID before the call and `formatAfter` after it; `shownItem` is what the
  // dialog offers and `item` what is then chosen.
  int format;
  int item;
  bool ok;
  bool result;
  int formatAfter;
  int shownItem;
};

// The format picks the item shown, and only Ok writes the chosen item back as a kind. Format 4 is
// offered as item 2; choosing item 0 with Ok leaves 0. Format 5 is offered as item 3; choosing
// item 1 and cancelling returns false and leaves 5.
TEST_F(ResultCheck, SelectXMLCheckParamsTakesTheKindChosen) {
  const SelectCase cases[] = {
      {0, 3, true, true, 5, 0},    // "A.4 ЗНО" for an account of format 0 writes kind 5
      {8, 1, true, true, 8, 1},    // as shown
      {4, 0, true, true, 0, 2},    //
      {5, 1, false, false, 5, 3},  // Cancel: no check, the format stays
      {0, 2, false, false, 0, 0},
  };
  for (const SelectCase& c : cases) {
    // Installed anew for each case and removed at the end of the iteration, so `runs` starts from
    // zero and 1 means the dialog opened exactly once.
    Installed<AnsweringFrontEnd> answer{std::make_unique<AnsweringFrontEnd>(c.item, c.ok)};
    rslt_.AccSetParams.FmtOutID = c.format;
    EXPECT_EQ(rslt_.SelectXMLCheckParams(), c.result) << c.format << " " << c.item;
    EXPECT_EQ(rslt_.AccSetParams.FmtOutID, c.formatAfter) << c.format << " " << c.item;
    EXPECT_EQ(answer->runs, 1);
    EXPECT_EQ(answer->shownItem, c.shownItem);
    // The XML road checks without the duplicate search: the box unticked and disabled.
    EXPECT_FALSE(answer->shownDupChecked);
    EXPECT_FALSE(answer->shownDupEnabled);
  }
}

// The same road with the text front end reading commands. The duplicate box is disabled here, so
// "dup on" is answered with a notice and the script still goes on to "ok", which takes kind 5.
// Each command is echoed after "> ".
TEST_F(ResultCheck, SelectXMLCheckParamsThroughAScript) {
  std::istringstream in{"kind 5\ndup on\nok\n"};
  std::ostringstream out;
  Installed<xmlcheck::TextCheckDialogFrontEnd> script{
      std::make_unique<xmlcheck::TextCheckDialogFrontEnd>(
          in, out, xmlcheck::TextCheckDialogFrontEnd::Options{.script = true})};
  rslt_.AccSetParams.FmtOutID = 0;
  EXPECT_TRUE(rslt_.SelectXMLCheckParams());
  EXPECT_EQ(rslt_.AccSetParams.FmtOutID, 5);
  EXPECT_EQ(out.str(),
            "> kind 5\n> dup on\n  Проверка на дубликат кода пациента: поле недоступно\n> ok\n");
}

// The check step of the XML road on the result module's block dataset.
class CheckStep : public ResultCheck {
 protected:
  CheckStep() {
    std::string error;
    // A throw is used because ASSERT macros return from the function and so do not compile in a
    // constructor.
    if (!DefineBlockFields(rslt_.clDSDBF_FOMS, error)) throw std::runtime_error(error);
  }
  // A Z row with every required field of kind 0 but `missing`.
  void AddZ(const char* missing) {
    auto& rows = rslt_.clDSDBF_FOMS;
    rows.append();
    for (const char* column : {"NSCHET", "CODE_MO", "NPOLIS", "NOVOR", "SL_ID"})
      rows.setValue(column, "1");
    for (const char* column : {"YEAR", "MONTH", "PR_NOV", "VPOLIS", "IDCASE", "VIDPOM", "IDSP", "W",
                               "USL_OK", "FOR_POM", "RSLT", "ISHOD"})
      rows.setValue(column, 1);
    for (const char* column : {"DSCHET", "DATE_1", "DATE_2", "DR"})
      rows.setValue(column, var::Date::fromYmd(2024, 3, 1));
    rows.setValue("BLOCK_CD", "Z");
    // Replaces the 1 that the loop above gave to USL_OK.
    rows.setValue("USL_OK", 3);
    // Blanking has to come after the loops, which would fill the column again, and before the
    // post. With "NPOLIS" the row holds "1" there until this line turns it into Null.
    if (*missing != '\0') rows.setValue(missing, var::Variant{});
    rows.post();
  }
  // Uses kind 0 to match the rows of AddZ. The result says whether the road goes on; `errorsFound`
  // and `messages` are filled by the call.
  bool run(bool& errorsFound) {
    TDtMdXML xml;
    xml.SetReeKind(0);
    return rslt_.CheckBlocksBeforeXML(xml, messages, errorsFound);
  }
  // Kept in the fixture so a test can put lines in before the run and read the list after it.
  StringList messages;
};

// The check is not switched on, so a row with a blank required field raises no question. The
// earlier line stays in the list, yet `errorsFound` is still reset to false.
TEST_F(CheckStep, OffChecksNothing) {
  AddZ("NPOLIS");
  messages.add("(previous)");
  ui::ScriptScope script;
  bool errorsFound = true;
  EXPECT_TRUE(run(errorsFound));
  EXPECT_FALSE(errorsFound);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_TRUE(script->messages().empty());
}

TEST_F(CheckStep, CompleteRowsGoOnWithoutAQuestion) {
  AddZ("");
  rslt_.SetCheckData(true);
  ui::ScriptScope script;
  // Starts as true so that the false expected below has to be written by the call.
  bool errorsFound = true;
  EXPECT_TRUE(run(errorsFound));
  EXPECT_FALSE(errorsFound);
  // The list gets lines even when nothing is missing, so its length is no sign of errors;
  // `errorsFound` is.
  EXPECT_EQ(messages.size(), 6u);
  EXPECT_TRUE(script->messages().empty());
  EXPECT_GE(script->processEventsCalls(), 2);  // after counting and after the Z row
}

TEST_F(CheckStep, MissingFieldsAskAndOkGoesOnWithTheList) {
  AddZ("NPOLIS");
  rslt_.SetCheckData(true);
  ui::ScriptScope script;
  // The answer is tied to a part of the question; the whole text is compared below.
  script->answer(ui::Answer::Ok, "Выполнить подготовку файла?");
  bool errorsFound = false;
  EXPECT_TRUE(run(errorsFound));
  EXPECT_TRUE(errorsFound);
  EXPECT_EQ(
      script->texts(),
      (std::vector<std::string>{"При проверке обнаружены ошибки. Выполнить подготовку файла?"}));
  EXPECT_EQ(messages.text(0), "Блок: 'Z'");
  script->verifyDone();
}

// Declining is no error: nothing but the question is shown and LastError stays.
TEST_F(CheckStep, DeclineEndsTheRoadWithoutAnError) {
  AddZ("NPOLIS");
  rslt_.SetCheckData(true);
  rslt_.LastError = "(previous)";
  ui::ScriptScope script;
  script->answer(ui::Answer::Cancel);
  // Starts as true and must come back false although a field is missing: after a refusal the false
  // result alone tells the caller to stop.
  bool errorsFound = true;
  EXPECT_FALSE(run(errorsFound));
  EXPECT_FALSE(errorsFound);
  EXPECT_EQ(script->messages().size(), 1u);
  EXPECT_EQ(rslt_.LastError, "(previous)");
  script->verifyDone();
}

class FileErrors : public ResultCheck {
 protected:
  void SetUp() override {
    // The test name and the process id keep tests that run at the same time out of each other's
    // folders.
    dir_ =
        std::filesystem::temp_directory_path() /
        ("xmlcheck-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "-" + std::to_string(::getpid()));
    // Clears what an interrupted run with the same process id may have left.
    std::filesystem::remove_all(dir_);
    // Only "bin" is made. The template is looked for in "Report" beside the host folder, so it is
    // absent until a test writes it.
    std::filesystem::create_directories(dir_ / "bin");
    // A setting that outlives the test, hence the reset in TearDown.
    ui::reportFolder() = dir_ / "out";
  }
  // Runs after a failed ASSERT too, so neither the environment variable nor the report folder
  // leaks into later tests.
  void TearDown() override {
    ui::reportFolder().clear();
    ::unsetenv("REESTR_HOST_DIR");
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

// The list a real check wrote, printed: every line reaches the PDF under the title.
TEST_F(FileErrors, PrintsTheCheckListThroughTheMessageLog) {
  ::setenv("REESTR_HOST_DIR", REESTR_BIN_DIR, 1);
  ds::MemDataSet rows;
  std::string error;
  ASSERT_TRUE(DefineBlockFields(rows, error)) << error;
  // A single Z row with a name and little else, so that the check has required fields to report.
  rows.append();
  rows.setValue("BLOCK_CD", "Z");
  rows.setValue("FAM", "Петрова");
  rows.setValue("IM", "Анна");
  rows.post();
  TXMLCounters counters;
  TBlockDataCheck check{counters};
  check.ProcessMessages = nullptr;
  StringList messages;
  ASSERT_FALSE(check.CheckBlockData(rows, messages, false));
  // Taken before printing, because ShowFileErrors adds an empty line to the end of the caller's
  // list.
  const std::size_t lines = messages.size();

  ui::ScriptScope script;
  rslt_.ShowFileErrors(messages);

  // The streamed text is evaluated only when the expectation fails, that is when there is a first
  // message to index.
  EXPECT_TRUE(script->messages().empty()) << script->texts()[0];
  ASSERT_EQ(script->reports().size(), 1u);
  EXPECT_EQ(script->reports()[0].title, "Список ошибок при формировании файла");
  ASSERT_EQ(messages.size(), lines + 1);
  EXPECT_EQ(messages.text(lines), "");
  std::string text;
  // Pages are joined because the list may run over more than one.
  for (const auto& page : test::pdfPages(script->reports()[0].file)) text += page;
  EXPECT_NE(text.find("Список ошибок при формировании файла"), std::string::npos) << text;
  // The dataset has no L row, and that block is still listed as OK.
  for (const char* line : {"Блок: 'Z'", "Не заполнено поле 'NSCHET' типа 'О' (№ счета)",
                           "Петрова Анна", "Блок: 'L' - OK!"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(FileErrors, MissingTemplateIsToldAndNothingPrinted) {
  ::setenv("REESTR_HOST_DIR", (dir_ / "bin").c_str(), 1);
  StringList messages;
  messages.add("Блок: 'Z' - OK!");
  ui::ScriptScope script;
  rslt_.ShowFileErrors(messages);
  EXPECT_TRUE(script->reports().empty());
  ASSERT_EQ(script->messages().size(), 1u);
  EXPECT_EQ(script->messages()[0].message.kind, ui::MessageKind::Error);
  // The host folder is "bin", and the path named is its sibling "Report".
  EXPECT_EQ(script->messages()[0].message.text,
            "Файл отчета: " + (dir_ / "Report" / "MsgLog.fr3").string() + " не найден");
  // Without printing the list does not get the closing empty line.
  EXPECT_EQ(messages.size(), 1u);
}

// Here the template file exists but cannot be loaded. One message is required, and its wording is
// left open apart from not being empty.
TEST_F(FileErrors, UnreadableTemplateIsToldOnce) {
  std::filesystem::create_directories(dir_ / "Report");
  std::ofstream(dir_ / "Report" / "MsgLog.fr3") << "not a template";
  ::setenv("REESTR_HOST_DIR", (dir_ / "bin").c_str(), 1);
  StringList messages;
  messages.add("x");
  ui::ScriptScope script;
  rslt_.ShowFileErrors(messages);
  ASSERT_EQ(script->messages().size(), 1u);
  EXPECT_EQ(script->messages()[0].message.kind, ui::MessageKind::Error);
  EXPECT_FALSE(script->messages()[0].message.text.empty());
}

}  // namespace
