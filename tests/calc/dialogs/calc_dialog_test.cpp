// The calculation dialog without a toolkit: enablement, the log, the kinds of CalcKinds, cancel,
// the period edit and the exceptions of the selected kind.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "../calc_fixture.h"
#include "calc/dialogs/calc_engine_adapter.h"
#include "calc/dialogs/prm_calc_ree_ib.h"
#include "calc/kind/ree_hd_itm.h"
#include "data/lookup.h"
#include "platform/ui/scripted_front_end.h"
#include "reestr/prm.h"

namespace calctest {
namespace {

// The lookup tables the exception texts and the editor's lists come from.
struct Lookups {
  // The lookups are reached through the global DtMdLookup, so this object publishes itself there
  // while it lives and clears the pointer on the way out. Two of them alive at once would break
  // that: the first one destroyed would leave the other unpublished.
  TDtMdLookup lookup;
  Lookups() { DtMdLookup = &lookup; }
  ~Lookups() { DtMdLookup = nullptr; }
};

using Control = TfrmPrmCalcReeIB::Control;

// Fixture of an open month, March 2024, with two kinds in the database and a dialog wired to the
// engine but not yet shown. Tests add their own rows first and then call Show(), which reads the
// kinds and exceptions.
class CalcDialogTest : public CalcDb {
 protected:
  CalcDialogTest() {
    settings.LpuID = 1;
    prm.setDefaults();
    prm.setPeriod(202403);
    prm.setCalcKinds("");
    // The month brings one kind of its own, kOmsKind; the insert below adds kind 11 with another
    // TPP_CD, so the list holds two kinds and a test can tell them apart.
    TwoVisitMonth();
    Sql("INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV) VALUES (11, 202403, 1, 2, ?, ?, 0)",
        {D(1), D(31)});
    steps.Install(engine);
    dialog.SetReestrPrm(&prm);
    dialog.SetDtMdReeIB(&adapter);
  }

  // Stores an exception as a REEHDITM row of level 1 pointing at its kind through REEHDITM_ID_PAR;
  // the kinds themselves are rows of level 0 in the same table. The SQL binds the dates before the
  // parent, unlike the order of the arguments.
  void Except(int id, int parent, var::Variant rgnTp, var::Date begin, var::Date end) {
    Sql("INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, REEHDITM_DT_BEG, REEHDITM_DT_END, "
        "REEHDITM_LEV, REEHDITM_ID_PAR, RGNTP_ID) VALUES (?, 202403, 1, ?, ?, 1, ?, ?)",
        {id, begin, end, parent, rgnTp});
  }

  std::vector<std::string> ExceptTexts() const {
    std::vector<std::string> texts;
    for (const auto& item : dialog.lstBxReeHdItmExcept) texts.push_back(item.first);
    return texts;
  }

  // Asks the dialog about every control that Controls() lists, so two snapshots can be compared as
  // whole maps.
  std::map<Control, bool> EnabledNow() const {
    std::map<Control, bool> state;
    for (const auto& [control, caption] : TfrmPrmCalcReeIB::Controls())
      state[control] = dialog.Enabled(control);
    return state;
  }

  // prm is built over the bytes of this block, so the block has to be declared before it.
  std::array<std::uint8_t, reestr::kPrmSize> block{};
  reestr::TReestrPrm prm{block.data()};
  ui::ScriptScope script;
  HostHandler host;
  Lookups lookups;
  RecordingSteps steps;
  CalcEngineAdapter adapter{engine};
  // Declared last and so destroyed first: the dialog was given the addresses of prm and adapter,
  // which must outlive it.
  TfrmPrmCalcReeIB dialog{dtMdObj};
};

TEST_F(CalcDialogTest, WhileBusyOnlyCancelAndTheLogsCopyAreEnabled) {
  Except(20, kOmsKind, 1, D(1), D(31));
  dialog.Show();
  dialog.SelectException(0);
  // The table below expects LogCopy to be enabled while idle, so the log needs a selection before
  // the idle state is taken.
  dialog.SetLogSelection("строка");
  std::map<Control, bool> busy;
  dialog.hooks.pumpEvents = [&] {
    // The engine pumps events many times in a run; the filled map doubles as the flag that keeps
    // the first snapshot.
    if (!busy.empty()) return;
    dialog.LogSelectAll();  // copying from the log still works
    busy = EnabledNow();
  };
  const std::map<Control, bool> idle = EnabledNow();
  dialog.frameChLstBoxReeHdItm.CheckAll();
  dialog.Calc();
  // The last check compares the whole state with the idle one, so the log selection and the
  // selected exception are put back to what they were when that was taken.
  dialog.SetLogSelection("строка");
  dialog.SelectException(0);
  ASSERT_FALSE(busy.empty()) << "the engine never asked the dialog to breathe";

  struct Row {
    Control control;
    bool idle, busy;
  };
  // KindFindNext is off in both columns: no search text is entered in this test. The two log
  // controls are on in both, and Cancel is the one control that is on only while busy.
  const std::vector<Row> table{
      {Control::PeriodEdit, true, false},     {Control::UpDown, true, false},
      {Control::KindList, true, false},       {Control::KindCheckAll, true, false},
      {Control::KindUncheckAll, true, false}, {Control::KindSearch, true, false},
      {Control::KindFindNext, false, false},  {Control::ExceptList, true, false},
      {Control::ExceptIns, true, false},      {Control::ExceptEdt, true, false},
      {Control::ExceptDel, true, false},      {Control::Prepare, true, false},
      {Control::Calc, true, false},           {Control::CalcExt, true, false},
      {Control::Cancel, false, true},         {Control::Help, true, false},
      {Control::Close, true, false},          {Control::LogSelectAll, true, true},
      {Control::LogCopy, true, true},
  };
  // A control added to Controls() without a row here fails at this line instead of going
  // unchecked.
  ASSERT_EQ(table.size(), TfrmPrmCalcReeIB::Controls().size());
  for (const Row& row : table) {
    SCOPED_TRACE(static_cast<int>(row.control));
    EXPECT_EQ(idle.at(row.control), row.idle);
    EXPECT_EQ(busy.at(row.control), row.busy);
  }
  EXPECT_EQ(EnabledNow(), idle) << "the idle state comes back after the run";
}

// The event pump lets the user's clicks through in the middle of a calculation, so each action has
// to refuse by itself. The hook calls them directly, without asking Enabled() first.
TEST_F(CalcDialogTest, ActionsCalledWhileBusyDoNothing) {
  dialog.Show();
  dialog.frameChLstBoxReeHdItm.CheckAll();
  bool tried = false;
  std::size_t excepts = 0;
  // The editor is answered as accepted, so a missing exception row cannot be put down to a
  // cancelled edit.
  dialog.hooks.editExcept = [](TfrmReeHdItmExceptEdt&) { return true; };
  dialog.hooks.pumpEvents = [&] {
    if (tried) return;
    tried = true;
    dialog.Prepare();    // would start the write transaction the kind is running in
    dialog.ExceptIns();  // would store an exception in it
    dialog.SetPeriodText("2025.01");
    EXPECT_FALSE(dialog.PeriodExit());
    EXPECT_FALSE(dialog.Close());
    // Counted inside the hook, while the calculation is still running, and checked after it.
    excepts = Select("SELECT 1 FROM REEHDITM WHERE REEHDITM_LEV = 1").size();
  };
  dialog.Calc();
  EXPECT_TRUE(tried);
  EXPECT_EQ(excepts, 0u);
  // The period typed during the run was not taken: neither the text nor the month moved to
  // 2025.01.
  EXPECT_EQ(dialog.mEdYrMn, "2024.03");
  EXPECT_EQ(dialog.Result, TfrmPrmCalcReeIB::ModalResult::None);
  // The refusals are silent: no message from the period check or from the other actions.
  EXPECT_TRUE(host.messages.empty());
  // The elapsed time differs from run to run, so only the beginning of the last message is
  // compared.
  EXPECT_EQ(script->texts().back().rfind("Расчет реестра завершен, время: ", 0), 0u);
}

TEST_F(CalcDialogTest, TheLogJoinsTheElapsedTimeToItsStep) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> memo;
  };
  // In the first case the memo already has two lines when ": 00:00:03" arrives, so the last one
  // loses its dots and takes the time. With one line or none in the memo the time is dropped. In
  // the fourth case the line with a colon takes the place of "b".
  const std::vector<Case> cases{
      {{"Вид расчета", "Загрузка посещений...", ": 00:00:03"},
       {"Вид расчета", "Загрузка посещений: 00:00:03"}},
      {{"Загрузка посещений...", ": 00:00:03"}, {"Загрузка посещений..."}},  // one line: dropped
      {{": 00:00:01"}, {}},
      {{"a", "b", "Ошибка: нет цены"}, {"a", "Ошибка: нет цены"}},  // any colon joins
      {{"", "Удаление...", ""}, {"", "Удаление...", ""}},
  };
  for (const Case& c : cases) {
    dialog.memMsgLog.clear();
    for (const auto& line : c.lines) dialog.logLine(line);
    EXPECT_EQ(dialog.memMsgLog, c.memo);
  }
  // The caption of a kind goes to the label alone; the copy shows that the log did not change.
  const auto memo = dialog.memMsgLog;
  dialog.kindCaption("1, ОМС");
  EXPECT_EQ(dialog.lblCalcTpDescr, "1, ОМС");
  EXPECT_EQ(dialog.memMsgLog, memo);
}

TEST_F(CalcDialogTest, TheWindowIsRedrawnAtMostOncePerBreathNotPerLine) {
  dialog.Show();
  dialog.frameChLstBoxReeHdItm.CheckAll();
  int refreshes = 0, breaths = 0;
  dialog.hooks.refresh = [&] { ++refreshes; };
  dialog.hooks.pumpEvents = [&] { ++breaths; };
  dialog.Calc();
  // With only a few breaths the bound below would hold even for a redraw on every breath or line,
  // so the run has to be long enough to mean something.
  ASSERT_GT(breaths, 5);
  // Besides the start and the end, a redraw only when the engine breathes, and not before the
  // interval has passed since the last one.
  EXPECT_LE(refreshes, breaths + 3);
  EXPECT_GT(dialog.memMsgLog.size(), 10u) << "the log has the lines the redraws did not wait for";
}

TEST_F(CalcDialogTest, CalcKindsFromTicksAndFromTickAll) {
  dialog.Show();
  ASSERT_EQ(dialog.frameChLstBoxReeHdItm.chLstBox.count(), 2u);
  dialog.frameChLstBoxReeHdItm.CheckAll();
  EXPECT_EQ(prm.CalcKinds(), "-1");
  dialog.frameChLstBoxReeHdItm.UncheckAll();
  EXPECT_EQ(prm.CalcKinds(), "");
  // Every kind ticked by hand: the explicit list, never "-1".
  dialog.SetKindChecked(0, true);
  dialog.SetKindChecked(1, true);
  dialog.Calc();
  EXPECT_EQ(prm.CalcKinds(), "10, 11");
  // Two ticked kinds were calculated, so the bar ends full at 2 of 2.
  EXPECT_EQ(dialog.prBarStatMn.position, 2);
  EXPECT_EQ(dialog.prBarStatMn.max, 2);
  // The ticks of CalcKinds come back when the month is shown again.
  TfrmPrmCalcReeIB again{dtMdObj};
  // The second dialog shares prm but gets no engine adapter: it is shown and never calculates.
  again.SetReestrPrm(&prm);
  prm.setCalcKinds("11");
  again.Show();
  EXPECT_EQ(again.frameChLstBoxReeHdItm.chLstBox.Checked, (std::vector<bool>{false, true}));
  prm.setCalcKinds("-1");
  again.Show();
  EXPECT_EQ(again.frameChLstBoxReeHdItm.chLstBox.Checked, (std::vector<bool>{true, true}));
}

TEST_F(CalcDialogTest, NoTickedKindIsAnErrorBox) {
  dialog.Show();
  dialog.Calc();
  EXPECT_EQ(script->texts(), std::vector<std::string>{"Не выбран вид расчета"});
  // The refusal comes before the engine is reached: not one calculation step ran.
  EXPECT_TRUE(steps.calls.empty());
}

TEST_F(CalcDialogTest, AKindListLongerThanCalcKindsHoldsIsRefusedWhole) {
  // 40 kinds of six-digit ids: "100000, 100001, ..." is 318 characters.
  for (int id = 100000; id < 100040; ++id)
    Sql("INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV) VALUES (?, 202403, 1, 3, ?, ?, 0)",
        {id, D(1), D(31)});
  // A value that matches no listed kind, so finding it unchanged after the refusal proves that no
  // shortened list was written over it.
  prm.setCalcKinds("7");
  dialog.Show();
  // All 42 kinds are ticked, the fixture's 10 and 11 included, so the list would need 326
  // characters: the 318 above and 8 for "10, 11, ".
  for (int i = 0; i < static_cast<int>(dialog.frameChLstBoxReeHdItm.chLstBox.count()); ++i)
    dialog.SetKindChecked(i, true);
  dialog.Calc();
  ASSERT_EQ(script->messages().size(), 1u);
  EXPECT_EQ(script->messages()[0].message.kind, ui::MessageKind::Error);
  EXPECT_NE(script->texts()[0].find("не помещается"), std::string::npos);
  EXPECT_EQ(prm.CalcKinds(), "7");
  EXPECT_TRUE(steps.calls.empty()) << "nothing was calculated";
  // What fits goes through whole.
  dialog.frameChLstBoxReeHdItm.UncheckAll();
  // The first 30 items are 10, 11 and 28 six-digit ids: 2 + 2 + 168 digits and 29 separators of
  // two characters make 230.
  for (int i = 0; i < 30; ++i) dialog.SetKindChecked(i, true);
  dialog.Calc();
  EXPECT_EQ(prm.CalcKinds().size(), 230u);  // "10, 11, 100000, ..., 100027"
}

TEST_F(CalcDialogTest, CancelBetweenStepsLeavesThePreviousResult) {
  dialog.Show();
  dialog.SetKindChecked(0, true);
  dialog.Calc();
  const auto previous = RegistrySnapshot(kOmsKind);
  ASSERT_FALSE(previous.empty());
  // A new visit makes the second calculation differ from the first. Without it a run that finished
  // despite the cancel would leave the same rows, and the comparison below would pass for the
  // wrong reason.
  Visit(3, 1, D(25));
  Service(4, 3, kVisitUsl);
  Diagnosis(4, 4, "I10");
  int checks = 0;
  dialog.hooks.pumpEvents = [&] {
    // The third breath falls after the run has begun; the equality makes the cancel happen once
    // although the hook is called again.
    if (++checks == 3) {
      EXPECT_TRUE(dialog.Enabled(Control::Cancel));
      dialog.Cancel();
    }
  };
  dialog.Calc();
  EXPECT_EQ(RegistrySnapshot(kOmsKind), previous);
  EXPECT_FALSE(dialog.Busy);
  // A cancelled run must not leave its write transaction open, or the next calculation could not
  // start its own.
  EXPECT_FALSE(dtMdObj.WriteTransaction().active());
  EXPECT_EQ(host.messages, std::vector<std::string>{"Принудительная отмена процесса расчета"});
  // The dialog can calculate again, and then takes the new visit.
  dialog.hooks.pumpEvents = nullptr;
  dialog.Calc();
  EXPECT_EQ(RegistrySnapshot(kOmsKind).size(), previous.size() + 1);
}

TEST_F(CalcDialogTest, ThePeriodEdit) {
  dialog.Show();
  EXPECT_EQ(dialog.mEdYrMn, "2024.03");
  // A refused month changes nothing behind the edit: the kinds listed and the period in prm stay
  // those of March.
  dialog.SetPeriodText("2024.13");
  EXPECT_FALSE(dialog.PeriodExit());
  EXPECT_EQ(host.messages.back(), "Месяц должен быть в диапазоне 01..12");
  EXPECT_EQ(dialog.frameChLstBoxReeHdItm.chLstBox.count(), 2u);
  EXPECT_EQ(prm.Period(), 202403);
  dialog.SetPeriodText("");
  EXPECT_FALSE(dialog.PeriodExit());
  EXPECT_EQ(host.messages.size(), 2u);
  dialog.SetPeriodText("2024.12");
  // Ticks belong to the kinds of one month, so moving to another month has to clear them; a value
  // is set here to see it go.
  prm.setCalcKinds("10");
  EXPECT_TRUE(dialog.UpDown(true));
  EXPECT_EQ(dialog.mEdYrMn, "2025.01");
  EXPECT_EQ(prm.Period(), 202501);
  EXPECT_EQ(prm.CalcKinds(), "");
  EXPECT_EQ(dialog.frameChLstBoxReeHdItm.chLstBox.count(), 0u);
  // January 2025 has no kinds in the database, and with an empty list there is nothing to
  // calculate.
  EXPECT_FALSE(dialog.Enabled(Control::Calc));
  dialog.SetPeriodText("2025.01");
  // Two steps back from 2025.01 pass through 2024.12 to 2024.11, so the year is borrowed on the
  // way down as it was carried on the way up.
  EXPECT_TRUE(dialog.UpDown(false));
  EXPECT_TRUE(dialog.UpDown(false));
  EXPECT_EQ(dialog.mEdYrMn, "2024.11");
}

TEST_F(CalcDialogTest, APeriodOfZeroOpensWithoutKinds) {
  prm.setPeriod(0);
  dialog.Show();
  EXPECT_EQ(dialog.frameChLstBoxReeHdItm.chLstBox.count(), 0u);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(CalcDialogTest, TheExceptionsShownBelongToTheSelectedKindWhateverMovedIt) {
  // The two exceptions differ in region type and in dates, so their texts show which kind the list
  // was filled for.
  Except(20, kOmsKind, 1, D(1), D(15));
  Except(21, 11, 2, D(5), D(20));
  dialog.Show();
  EXPECT_EQ(ExceptTexts(), std::vector<std::string>{"Территориальные расчеты; Период: 01.03.2024 - "
                                                    "15.03.2024"});
  dialog.frameChLstBoxReeHdItm.SetSearchVisible(true);
  dialog.frameChLstBoxReeHdItm.SetSearchText("бюд");  // not a click: a search
  EXPECT_EQ(dialog.SelectedKindId(), 11);
  EXPECT_EQ(ExceptTexts(), std::vector<std::string>{"Межтерриториальные расчеты; Период: "
                                                    "05.03.2024 - 20.03.2024"});
  // "Добавить" adds to the kind shown.
  dialog.hooks.editExcept = [](TfrmReeHdItmExceptEdt& editor) {
    // Item 0 is the empty choice, which Ok() refuses when no other parameter is set; item 1 is the
    // first real region type.
    editor.cmbBxRgnTp.ItemIndex = 1;
    return editor.Ok();
  };
  dialog.ExceptIns();
  EXPECT_EQ(ExceptTexts().size(), 2u);
  EXPECT_EQ(Select("SELECT COUNT(*) FROM REEHDITM WHERE REEHDITM_ID_PAR = 11")[0][0],
            var::Variant{2});
  // Deleting asks first.
  dialog.SelectException(1);  // the new one has the smaller id
  // The expected question names the region type of exception 21, so a selection that landed on the
  // new row would not match it.
  script->answer(ui::Answer::Yes, "Удалить исключение: Межтерриториальные");
  dialog.ExceptDel();
  EXPECT_EQ(ExceptTexts().size(), 1u);
  script->verifyDone();
}

TEST_F(CalcDialogTest, PrepareRefillsTheKindsAndTellsTheCount) {
  // Leaves one kind, so that the preparation has one to create from the budget service added next.
  Sql("DELETE FROM REEHDITM WHERE REEHDITM_ID = 11");
  Service(10, 1, kVisitUsl, 2);  // a budget service: the preparation makes its kind
  dialog.Show();
  EXPECT_EQ(dialog.frameChLstBoxReeHdItm.chLstBox.count(), 1u);
  dialog.Prepare();
  EXPECT_EQ(dialog.frameChLstBoxReeHdItm.chLstBox.count(), 2u);
  EXPECT_EQ(dialog.SelectedKindId(), kOmsKind);
  // The count is of all the month's kinds, the one that was there before included, not just of
  // those newly made.
  EXPECT_EQ(script->texts(), std::vector<std::string>{
                                 "Для расчетного периода: 2024.03 сформировано видов расчета: 2"});
}

TEST_F(CalcDialogTest, CloseGivesCancelAndCalc2IsNotThere) {
  dialog.Show();
  dialog.CalcExt();
  EXPECT_EQ(script->texts(),
            std::vector<std::string>{"Извините, эта функция пока не реализована."});
  // The same call is refused while a calculation runs; idle, it succeeds and sets the result.
  EXPECT_TRUE(dialog.Close());
  EXPECT_EQ(dialog.Result, TfrmPrmCalcReeIB::ModalResult::Cancel);
}

// Fixture of the exception editor alone: a new exception of kOmsKind covering the whole month with
// no other parameter set. The editor works on the exception it is given, so SetExcept() comes
// before Show().
class ExceptEditorTest : public CalcDb {
 protected:
  HostHandler host;
  Lookups lookups;
  TReeHdItmExcept except{dtMdObj};
  TfrmReeHdItmExceptEdt editor{dtMdObj};
  ExceptEditorTest() {
    settings.LpuID = 1;
    except.ReeHdItmIDPar = kOmsKind;
    except.DtBeg = D(1);
    except.DtEnd = D(31);
    editor.SetExcept(&except);
    editor.Show();
  }
  std::size_t Stored() { return Select("SELECT 1 FROM REEHDITM WHERE REEHDITM_LEV = 1").size(); }
};

TEST_F(ExceptEditorTest, AnExceptionWithOnlyDatesOrReversedDatesIsNotSaved) {
  EXPECT_EQ(editor.cmbBxRgnTp.ItemIndex, 0);  // the empty item for "any"
  // Both dates are already filled from the exception, yet that is not enough: without a region
  // type or another parameter it would set nothing apart.
  EXPECT_FALSE(editor.Ok());
  EXPECT_EQ(host.messages, std::vector<std::string>{"Не выбрано ни одного параметра!"});
  editor.cmbBxRgnTp.ItemIndex = 1;
  editor.dtTmPckDtBeg = D(20);
  editor.dtTmPckDtEnd = D(10);
  EXPECT_FALSE(editor.Ok());
  EXPECT_EQ(host.messages.size(), 2u);
  EXPECT_EQ(Stored(), 0u);
  EXPECT_TRUE(except.RgnTpID.isNull()) << "a refused edit leaves the exception as it was";
  // Equal dates are a valid period of one day, the 20th; only an end before the beginning is
  // refused.
  editor.dtTmPckDtEnd = D(20);
  EXPECT_TRUE(editor.Ok());
  EXPECT_EQ(Stored(), 1u);
}

}  // namespace
}  // namespace calctest
