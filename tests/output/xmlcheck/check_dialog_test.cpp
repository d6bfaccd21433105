// The check dialog's model and its text front end (the terminal form and the script).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/form_scale.h"
#include "output/xmlcheck/prm_check_xml.h"
#include "output/xmlcheck/text_check_dialog.h"
#include "platform/text/encoding.h"
#include "platform/ui/scripted_front_end.h"

namespace {

using Result = TfrmPrmCheckXML::ModalResult;

// The duplicate search is on before anyone has chosen anything, while the kind -1 matches no item.
// The captions are compared in order, because the item indexes in the tests below depend on it.
TEST(PrmCheckXML, CreatedWithNoKindAndTheDuplicateSearchOn) {
  TfrmPrmCheckXML dialog;
  EXPECT_EQ(dialog.ReeKind, -1);
  EXPECT_TRUE(dialog.CheckDupPrs);
  EXPECT_EQ(dialog.Result, Result::None);
  EXPECT_EQ(dialog.Caption, "Параметры проверки XML");
  std::vector<std::string> captions;
  for (const auto& item : TfrmPrmCheckXML::Items()) captions.push_back(item.caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"A.1 Основной", "A.2 Высокие технологии",
                                                "A.3 Диспансеризация", "A.4 ЗНО"}));
}

// A kind and the index of the item that showing the dialog must select for it.
struct ShowCase {
  int reeKind;
  int item;
};

// FormShow selects the item of the kind; a kind without one selects the first.
TEST(PrmCheckXML, ShowSelectsTheItemOfTheKind) {
  const ShowCase cases[] = {{0, 0}, {8, 1}, {4, 2}, {5, 3}, {-1, 0}, {1, 0}, {2, 0}, {6, 0}};
  for (const ShowCase& c : cases) {
    TfrmPrmCheckXML dialog;
    // Selects another item first, so that FormShow has to replace a selection and does not merely
    // leave the initial one.
    dialog.SelectItem(2);
    dialog.SetReeKind(c.reeKind);
    dialog.FormShow();
    EXPECT_EQ(dialog.ItemIndex(), c.item) << c.reeKind;
  }
}

// Kind before showing, the user's choice, and the kind expected after "Ok".
struct OkCase {
  int shownKind;
  int select;  // item index; -2 leaves the selection as shown
  int reeKind;
};

// "Ok" takes the kind of the selected item; without a selection the kind stays as it was.
TEST(PrmCheckXML, OkTakesTheKindOfTheSelectedItem) {
  // The items 0 to 3 stand for the kinds 0, 8, 4 and 5. In {1, -2, 0} kind 1 has no item, so the
  // first is selected on showing and "Ok" changes the kind to 0. In {7, -1, 7} the selection is
  // cleared, and even a kind without an item is kept.
  const OkCase cases[] = {{0, 3, 5},  {0, 1, 8},  {5, 2, 4},  {8, 0, 0},
                          {4, -2, 4}, {1, -2, 0}, {8, -1, 8}, {7, -1, 7}};
  for (const OkCase& c : cases) {
    TfrmPrmCheckXML dialog;
    dialog.SetReeKind(c.shownKind);
    dialog.FormShow();
    // The marker -2 must not reach SelectItem, which refuses it; -1 is a valid argument and clears
    // the selection.
    if (c.select != -2) {
      ASSERT_TRUE(dialog.SelectItem(c.select));
    }
    dialog.btnOkClick();
    EXPECT_EQ(dialog.ReeKind, c.reeKind) << c.shownKind << " " << c.select;
    EXPECT_EQ(dialog.Result, Result::Ok);
  }
}

TEST(PrmCheckXML, BoxFollowsCheckDupPrsAndOkStoresIt) {
  TfrmPrmCheckXML dialog;
  dialog.SetCheckDupPrs(false);
  // Showing copies CheckDupPrs into the box. From then on the two are separate until "Ok" writes
  // the box back.
  dialog.FormShow();
  EXPECT_FALSE(dialog.DupChecked());
  EXPECT_TRUE(dialog.SetDupChecked(true));
  dialog.btnOkClick();
  EXPECT_TRUE(dialog.CheckDupPrs);
}

TEST(PrmCheckXML, DisabledBoxRefusesAChange) {
  TfrmPrmCheckXML dialog;
  dialog.SetCheckDupPrs(false);
  dialog.SetDupCheckEnabled(false);
  dialog.FormShow();
  // The setter reports the refusal by returning false and leaves the box as it was, so "Ok" stores
  // the old value again.
  EXPECT_FALSE(dialog.SetDupChecked(true));
  EXPECT_FALSE(dialog.DupChecked());
  dialog.btnOkClick();
  EXPECT_FALSE(dialog.CheckDupPrs);
}

TEST(PrmCheckXML, CancelKeepsKindAndBox) {
  TfrmPrmCheckXML dialog;
  dialog.SetReeKind(0);
  dialog.FormShow();
  dialog.SelectItem(3);
  // Both edits touch only the form's state, so cancelling has nothing to undo: the kind and the
  // flag were never written.
  dialog.SetDupChecked(false);
  dialog.btnCancelClick();
  EXPECT_EQ(dialog.Result, Result::Cancel);
  EXPECT_EQ(dialog.ReeKind, 0);
  EXPECT_TRUE(dialog.CheckDupPrs);
}

TEST(PrmCheckXML, SettersNotifyOnlyARealChange) {
  TfrmPrmCheckXML dialog;
  int changes = 0;
  dialog.OnChange = [&] { ++changes; };
  // The return value tells whether the index is acceptable, not whether anything changed. Here it
  // is true although no notification follows.
  EXPECT_TRUE(dialog.SelectItem(0));  // already selected
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(dialog.SelectItem(1));
  EXPECT_EQ(changes, 1);
  // Four items make 3 the last index. A refused call leaves the selection at 1.
  EXPECT_FALSE(dialog.SelectItem(4));
  EXPECT_FALSE(dialog.SelectItem(-2));
  EXPECT_EQ(dialog.ItemIndex(), 1);
  // CheckDupPrs is true by default, but the box takes it over only in FormShow. It is still
  // unticked here, so unticking it is no change.
  EXPECT_TRUE(dialog.SetDupChecked(false));  // unticked until shown
  EXPECT_EQ(changes, 1);
  dialog.SetDupCheckEnabled(false);
  dialog.SetDupCheckEnabled(false);
  EXPECT_EQ(changes, 2);
}

TEST(PrmCheckXML, ScaledOnCreation) {
  // The scale is global state shared with other tests, so it is saved here and put back below.
  const auto saved = ui::formScale();
  FormScaleM = 150;
  FormScaleD = 100;
  TfrmPrmCheckXML scaled;
  // 411 * 150 / 100 is 616.5, which comes out as 616; 246 * 150 / 100 is exactly 369.
  EXPECT_EQ(scaled.ClientWidth(), 616);
  EXPECT_EQ(scaled.ClientHeight(), 369);

  FormScaleD = 0;
  // A zero divisor makes the constructor show a message box. The scope catches it, and the form
  // keeps its unscaled size.
  ui::ScriptScope script;
  TfrmPrmCheckXML unscaled;
  // Restored before the expectations, as soon as no more forms are created.
  ui::formScale() = saved;
  EXPECT_EQ(unscaled.ClientWidth(), 411);
  EXPECT_EQ(unscaled.ClientHeight(), 246);
  EXPECT_EQ(script->texts(), (std::vector<std::string>{"Division by zero"}));
}

// The text front end ---------------------------------------------------------------------------

struct Scripted {
  TfrmPrmCheckXML dialog;
  std::string output;

  // Plays the whole input while being constructed, so a test only looks at the finished dialog and
  // the output. CheckDupPrs starts as false to make "dup on" visible in the result.
  explicit Scripted(const std::string& input, int kind = 0, bool dupEnabled = true) {
    dialog.SetReeKind(kind);
    dialog.SetCheckDupPrs(false);
    dialog.SetDupCheckEnabled(dupEnabled);
    std::istringstream in{input};
    std::ostringstream out;
    xmlcheck::TextCheckDialogFrontEnd frontEnd{in, out, {.script = true}};
    // Run has to show the form itself, as nothing here calls FormShow: without it "ok" under kind
    // 8 would store the first item's kind.
    frontEnd.Run(dialog);
    output = out.str();
  }
};

struct ScriptCase {
  const char* name;
  const char* input;
  int shownKind;
  Result result;
  int reeKind;
  bool checkDupPrs;
  const char* said;  // a fragment of the output; with `only`, the whole output
  // Set where exact output matters; left off for the help and the drawn form, where one telling
  // fragment is enough.
  bool only = false;
};

// In "item 2" the number counts from 1, so it selects index 1, which is kind 8. Comment and empty
// lines are skipped without an echo. A wrong command prints an indented message and the script
// goes on with the selection unchanged. "cancel" ends the dialog, so the "ok" after it is not even
// echoed, and input that ends without "ok" counts as cancelling.
const ScriptCase kScripts[] = {
    {"OkAsShown", "ok\n", 8, Result::Ok, 8, false, "> ok"},
    {"KindFive", "kind 5\nok\n", 0, Result::Ok, 5, false, "> kind 5\n> ok\n", true},
    {"ItemTwo", "# high technology\n\nitem 2\nok\n", 0, Result::Ok, 8, false, "> item 2\n> ok\n",
     true},
    {"DupOn", "dup on\nok\n", 4, Result::Ok, 4, true, "> dup on\n> ok\n", true},
    {"Cancel", "kind 5\ncancel\nok\n", 0, Result::Cancel, 0, false, "> kind 5\n> cancel\n", true},
    {"EndOfInputCancels", "kind 4\n", 0, Result::Cancel, 0, false, "> kind 4\n", true},
    {"UnknownKind", "kind 3\nok\n", 5, Result::Ok, 5, false,
     "> kind 3\n  Нет вида проверки для вида реестра 3 (0, 8, 4, 5)\n> ok\n", true},
    {"ItemOutOfRange", "item 5\nitem 0\nok\n", 0, Result::Ok, 0, false,
     "> item 5\n  Нет строки с номером 5\n> item 0\n  Нет строки с номером 0\n> ok\n", true},
    {"UnknownCommand", "kind five\nok\n", 0, Result::Ok, 0, false,
     "> kind five\n  Неизвестная команда: kind five (? - справка)\n> ok\n", true},
    {"Help", "?\nok\n", 0, Result::Ok, 0, false, "dup on|off"},
    {"ShowDrawsTheForm", "kind 4\nshow\nok\n", 0, Result::Ok, 4, false,
     "(*) 3 A.3 Диспансеризация"},
};

class TextCheckDialog : public testing::TestWithParam<ScriptCase> {};

TEST_P(TextCheckDialog, Script) {
  const ScriptCase& c = GetParam();
  // The dialog has already been run to its end when this line is done.
  Scripted run{c.input, c.shownKind};
  EXPECT_EQ(run.dialog.Result, c.result);
  EXPECT_EQ(run.dialog.ReeKind, c.reeKind);
  EXPECT_EQ(run.dialog.CheckDupPrs, c.checkDupPrs);
  if (c.only)
    EXPECT_EQ(run.output, c.said);
  else
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Table, TextCheckDialog, testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextCheckDialog, DisabledBoxIsRefused) {
  // The refusal is only a message: the next command is still carried out, and "ok" closes the
  // dialog with the flag unchanged.
  Scripted run{"dup on\nok\n", 0, false};
  EXPECT_FALSE(run.dialog.CheckDupPrs);
  EXPECT_EQ(run.output, "> dup on\n  Проверка на дубликат кода пациента: поле недоступно\n> ok\n");
}

TEST(TextCheckDialog, ScriptDrawsTheFormOnlyOnShow) {
  // Without "show" the output is nothing but the echoed commands.
  Scripted run{"kind 5\nok\n"};
  EXPECT_EQ(run.output, "> kind 5\n> ok\n");
}

TEST(TextCheckDialog, TerminalDrawsTheFormAfterEachCommand) {
  TfrmPrmCheckXML dialog;
  dialog.SetReeKind(0);
  std::istringstream in{"kind 8\nok\n"};
  std::ostringstream out;
  // Default options mean terminal mode, where the form is drawn without being asked.
  xmlcheck::TextCheckDialogFrontEnd frontEnd{in, out, {}};
  frontEnd.Run(dialog);
  const std::string text = out.str();
  const auto first = text.find("(*) 1 A.1 Основной");
  const auto second = text.find("(*) 2 A.2 Высокие технологии");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  // The first drawing shows the selection before any command and the second the effect of "kind
  // 8", so their order proves that the form was drawn again.
  EXPECT_LT(first, second);
  EXPECT_EQ(dialog.ReeKind, 8);
}

TEST(TextCheckDialog, FormFitsItsWidth) {
  TfrmPrmCheckXML dialog;
  dialog.SetDupCheckEnabled(false);
  dialog.FormShow();
  // The second width is too narrow for the box's line, which has 52 characters, so it forces the
  // renderer to fit the text.
  for (std::size_t width : {80u, 40u}) {
    const auto lines = xmlcheck::RenderCheckDialog(dialog, width);
    for (const auto& line : lines) EXPECT_LE(text::length(line), width) << line;
    bool box = false;
    for (const auto& line : lines)
      box = box || line == " [x] Проверка на дубликат кода пациента (недоступно)";
    EXPECT_EQ(box, width == 80u);  // ticked after FormShow, drawn in full at 80
  }
}

}  // namespace
