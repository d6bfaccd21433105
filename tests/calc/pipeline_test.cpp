// The calculation of a kind: its steps, its progress, and what a cancel or a failure leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "calc_fixture.h"
#include "platform/ui/scripted_front_end.h"

namespace calctest {
namespace {

using Events = std::vector<std::string>;

class PipelineTest : public CalcDb {
 protected:
  PipelineTest() {
    TwoVisitMonth();
    Sql("INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID) VALUES (500, ?)", {kOmsKind});
    Sql("INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV) VALUES (11, 202403, 1, NULL, ?, ?, 0)",
        {D(1), D(31)});
    engine.SetProgressSink(&sink);
    steps.Install(engine);
  }

  bool Calc(bool assignReeTp = true) {
    // The kind is loaded afresh for each run, so changes a test makes by SQL to the kind's row are
    // seen by the next calculation.
    TReeHdItmParam kind = LoadKind();
    return engine.CalcReeHdItm(kind, assignReeTp, errList);
  }

  // A committed result whose rows are bound to account 500, and a new visit since, so that a
  // recalculation would change it.
  void PreviousResultBoundToAnAccount() {
    // Two runs are needed: the first writes the rows, the update binds them to account 500 by
    // hand, and the second remembers that binding and commits a result which carries it. The third
    // visit then makes the stored result out of date: three rows worth 400.00 against four worth
    // 700.00.
    ASSERT_TRUE(Calc()) << engine.LastError();
    Sql("UPDATE REESTR SET REEACC_ID = 500 WHERE REEHDITM_ID = ?", {kOmsKind});
    ASSERT_TRUE(Calc()) << engine.LastError();
    Visit(3, 1, D(25));
    Service(4, 3, kVisitUsl, 1, 1, 3.0);
    Diagnosis(4, 4, "I10");
    // Forget what the two runs recorded. The counter must go back to 0 because CancelTest numbers
    // the flag tests from the start of the next calculation.
    sink.events.clear();
    sink.checks = 0;
    steps.calls.clear();
    errList.clear();
  }

  RecordingSink sink;
  RecordingSteps steps;
  HostHandler host;
};

// The sink records "<time>" where the log has a changing time, which makes the list comparable.
// Not each logged step moves the bar: visits and courses share one movement, as do period dates
// and prices. With the closing one that gives nine.
const Events kStepsWithRegistryTypes = {
    "log:1, ОМС (01.03.2024 - 31.03.2024)",
    "log:Запись счетов...",
    "bar",
    "log:<time>",
    "log:Удаление предыдущего расчета...",
    "bar",
    "log:<time>",
    "log:Загрузка посещений...",
    "log:<time>",
    "log:Загрузка курсов лечения...",
    "log:<time>",
    "bar",
    "log:Подстановка дат отчетного периода...",
    "log:<time>",
    "log:Подстановка цен...",
    "log:<time>",
    "bar",
    "log:Подстановка вида реестра...",
    "log:<time>",
    "bar",
    "log:Поиск данных не вошедших в реестр...",
    "log:<time>",
    "bar",
    "log:Привязка к счетам...",
    "log:<time>",
    "bar",
    "log:Коррекция итоговой суммы...",
    "log:<time> (Коррекция отключена!)",
    "bar",
    "bar",
    "log:",
};

TEST_F(PipelineTest, FirstCalculationWritesRowsSumsMarksAndProgress) {
  ASSERT_TRUE(Calc()) << engine.LastError();
  EXPECT_EQ(sink.events, kStepsWithRegistryTypes);
  // Nine tests of the cancel flag in a full run; a change here also changes the range CancelTest
  // has to cover.
  EXPECT_EQ(sink.checks, 9);
  EXPECT_EQ(steps.calls, (Events{"LoadPrsCs 2 after case 3", "SetPrices", "SetReeTypes 1",
                                 "SetReeTypes 2", "FindNotIncluded", "UpdateRegistryAccountSums"}));

  const auto rows = Select(
      "SELECT VISUSL_ID, REE_CASE_ID, USL_SM, DT_BEG, DT_END, REETP_CD FROM REESTR "
      "WHERE REEHDITM_ID = ? ORDER BY VISUSL_ID",
      {kOmsKind});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][2].text(), "100.00");
  EXPECT_EQ(rows[1][2].text(), "200.00");
  EXPECT_EQ(rows[2][2].text(), "100.00");
  // The inter-territorial rows are billed for their visit's date, the others for the kind's.
  EXPECT_EQ(rows[0][3].asDate(), D(1));
  EXPECT_EQ(rows[0][4].asDate(), D(31));
  EXPECT_EQ(rows[1][3].asDate(), D(20));
  EXPECT_EQ(rows[1][4].asDate(), D(20));
  EXPECT_EQ(rows[0][5], var::Variant{1});
  // A set leaves open which service gets which case number, yet still shows that the three numbers
  // are distinct: a repeated one would leave fewer than three elements.
  std::set<std::int64_t> cases;
  for (const auto& r : rows) cases.insert(r[1].asInt());
  EXPECT_EQ(cases, (std::set<std::int64_t>{1, 2, 3}));

  EXPECT_EQ(
      Select("SELECT REEHDITM_SM FROM REEHDITM WHERE REEHDITM_ID = ?", {kOmsKind})[0][0].text(),
      "400.00");
  EXPECT_EQ(Select("SELECT COUNT(*) FROM VISITUSL WHERE REEHDITM_ID = ?", {kOmsKind})[0][0].asInt(),
            3);
  EXPECT_EQ(errList.size(), 1u);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_FALSE(dtMdObj.WriteTransaction().active());
}

TEST_F(PipelineTest, RecalculationRebindsTheNewRowsToTheRememberedAccounts) {
  // The new visit's row had no account before, but it falls into one of the remembered groups, so
  // all four rows end up in account 500. Its service has quantity 3 at 100.00, which raises both
  // the account's and the kind's sum from 400.00 to 700.00.
  PreviousResultBoundToAnAccount();
  ASSERT_TRUE(Calc(false)) << engine.LastError();
  // Remembered groups carry their registry type: types are assigned although not asked for.
  // The account held rows of two regions and insurers: two groups.
  EXPECT_EQ(steps.calls, (Events{"LoadPrsCs 2 after case 4", "SetPrices", "SetReeTypes 1",
                                 "SetReeTypes 2", "FindNotIncluded", "AssignRegistryAccount 500",
                                 "AssignRegistryAccount 500", "UpdateRegistryAccountSums"}));
  EXPECT_EQ(Select("SELECT COUNT(*) FROM REESTR WHERE REEHDITM_ID = ? AND REEACC_ID = 500",
                   {kOmsKind})[0][0]
                .asInt(),
            4);
  EXPECT_EQ(Select("SELECT REEACC_SM FROM REEACCOUNT WHERE REEACC_ID = 500")[0][0].text(),
            "700.00");
  EXPECT_EQ(
      Select("SELECT REEHDITM_SM FROM REEHDITM WHERE REEHDITM_ID = ?", {kOmsKind})[0][0].text(),
      "700.00");
}

TEST_F(PipelineTest, WithoutBoundRowsAndWithoutAskingTheRegistryTypeStepIsSkipped) {
  ASSERT_TRUE(Calc(false)) << engine.LastError();
  Events expected = kStepsWithRegistryTypes;
  std::erase(expected, "log:Подстановка вида реестра...");
  // Remove the step's time and bar: the three events after the price step's bar.
  const auto at =
      std::find(expected.begin(), expected.end(), "log:Поиск данных не вошедших в реестр...");
  // Once the step's title is gone, its time and bar stand directly before the title of the
  // left-out step, so the two events are cut by position. Erasing them by value would take out the
  // times and bars of the other steps too.
  expected.erase(at - 2, at);
  EXPECT_EQ(sink.events, expected);
  EXPECT_EQ(std::count(sink.events.begin(), sink.events.end(), "bar"), 8);
  EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "SetReeTypes 1"), 0);
}

TEST_F(PipelineTest, EditClosedKindWarnsInTheLog) {
  Sql("UPDATE REEHDITM SET REEHDITM_EDIT_CLOSED = 1 WHERE REEHDITM_ID = ?", {kOmsKind});
  ASSERT_TRUE(Calc()) << engine.LastError();
  ASSERT_GE(sink.events.size(), 5u);
  // The warning, framed by two empty lines, comes right after the kind's name and before the first
  // step. The calculation still succeeds, but a closed kind takes no service that is still open
  // for editing, so no rows are written.
  EXPECT_EQ(Events(sink.events.begin(), sink.events.begin() + 5),
            (Events{"log:1, ОМС (01.03.2024 - 31.03.2024)", "log:",
                    "log:*** Внимание! *** Включен запрет на редактирование исходных данных!",
                    "log:", "log:Запись счетов..."}));
  // No service of the fixture is closed for editing.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM REESTR WHERE REEHDITM_ID = ?", {kOmsKind})[0][0].asInt(),
            0);
}

// A cancel at each test of the flag: the kind's previous rows, sums, marks and account totals
// stay byte for byte, the error list loses only what this kind added.
class CancelTest : public PipelineTest, public ::testing::WithParamInterface<int> {};

TEST_P(CancelTest, KeepsThePreviousResult) {
  PreviousResultBoundToAnAccount();
  const auto rowsBefore = RegistrySnapshot(kOmsKind);
  const auto kindBefore = KindSnapshot(kOmsKind);
  // Makes sure there is something to lose; two empty snapshots would also compare equal.
  ASSERT_EQ(rowsBefore.size(), 3u);
  errList.add("a line of an earlier kind");
  // Raises the flag from inside the n-th test of it. The same test must already see it, so the
  // count stays at n. With n = 2 the old rows have just been deleted, and only the rollback brings
  // them back.
  sink.onCheck = [this](int n) {
    if (n == GetParam()) engine.SetCancel(true);
  };
  EXPECT_FALSE(Calc());
  EXPECT_EQ(engine.LastError(), "Принудительная отмена процесса расчета");
  EXPECT_EQ(host.messages, (Events{"Принудительная отмена процесса расчета"}));
  EXPECT_EQ(sink.checks, GetParam());
  // The engine clears the flag itself, otherwise the next calculation would be cancelled as well.
  EXPECT_FALSE(engine.Cancelled());
  EXPECT_FALSE(dtMdObj.WriteTransaction().active());
  EXPECT_EQ(RegistrySnapshot(kOmsKind), rowsBefore);
  EXPECT_EQ(KindSnapshot(kOmsKind), kindBefore);
  ASSERT_EQ(errList.size(), 1u);
  EXPECT_EQ(errList.text(0), "a line of an earlier kind");
}

// 1 accounts, 2 deletion, 3 visits, 4 courses, 5 prices, 6 registry types, 7 left-out data,
// 8 binding, 9 account sums.
INSTANTIATE_TEST_SUITE_P(AfterStep, CancelTest, ::testing::Range(1, 10));

// One step to replace and the name its test case gets. The lambdas in the table capture nothing
// themselves, which lets them convert to a plain function pointer; the engine reaches the inner
// step by reference.
struct FailingStep {
  const char* name;
  void (*install)(CalcPipeline&, TDtMdReeIB&);
};

// Each failing stand-in first changes the kind's rows, so that a missed rollback shows.
void Spoil(TDtMdReeIB& engine) {
  // The change goes through the engine's own write transaction, the one a failed kind rolls back.
  // It touches each registry row, with values that the snapshots cannot contain.
  db::Transaction& tx = engine.WriteTransaction();
  db::Statement st{tx, "UPDATE REESTR SET USL_SM = -1, REEACC_ID = NULL"};
  st.execute(tx);
  throw std::runtime_error("сбой шага");
}

const FailingStep kFailingSteps[] = {
    {"LoadPrsCs",
     [](CalcPipeline& s, TDtMdReeIB& e) { s.courses = StepOf([&e](KindRun&) { Spoil(e); }); }},
    {"SetPrices",
     [](CalcPipeline& s, TDtMdReeIB& e) {
       // Adds an error line before it fails, so that the empty error list at the end of the test
       // proves the kind's lines are cut off along with its rows.
       s.prices = StepOf([&e](KindRun& run) {
         run.errList.add("нет цены");
         Spoil(e);
       });
     }},
    {"SetReeTypes", [](CalcPipeline& s,
                       TDtMdReeIB& e) { s.registryTypes = StepOf([&e](KindRun&) { Spoil(e); }); }},
    {"FindNotIncluded",
     [](CalcPipeline& s, TDtMdReeIB& e) { s.leftOut = StepOf([&e](KindRun&) { Spoil(e); }); }},
    {"AssignRegistryAccounts",
     [](CalcPipeline& s, TDtMdReeIB& e) {
       s.accountBinding = StepOf([&e](KindRun&) { Spoil(e); });
     }},
    {"UpdateRegistryAccountSums",
     [](CalcPipeline& s, TDtMdReeIB& e) { s.accountSums = StepOf([&e](KindRun&) { Spoil(e); }); }},
};

class FailingStepTest : public PipelineTest, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(FailingStepTest, KeepsThePreviousResultAndStops) {
  PreviousResultBoundToAnAccount();
  const auto rowsBefore = RegistrySnapshot(kOmsKind);
  const auto kindBefore = KindSnapshot(kOmsKind);
  GetParam().install(engine.Pipeline(), engine);
  EXPECT_FALSE(Calc());
  EXPECT_EQ(engine.LastError(), "сбой шага");
  EXPECT_EQ(host.messages, (Events{"сбой шага"}));
  EXPECT_EQ(RegistrySnapshot(kOmsKind), rowsBefore);
  EXPECT_EQ(KindSnapshot(kOmsKind), kindBefore);
  EXPECT_TRUE(errList.empty());
  EXPECT_FALSE(dtMdObj.WriteTransaction().active());
}

INSTANTIATE_TEST_SUITE_P(Table, FailingStepTest, ::testing::ValuesIn(kFailingSteps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PipelineTest, AStepMissingFromTheBuildFailsNamingIt) {
  PreviousResultBoundToAnAccount();
  const auto rowsBefore = RegistrySnapshot(kOmsKind);
  // An empty step is an error and is not passed over: skipping it would commit rows without
  // prices.
  engine.Pipeline().prices.reset();
  EXPECT_FALSE(Calc());
  EXPECT_EQ(engine.LastError(), "Шаг расчета не подключен: SetPrices");
  EXPECT_EQ(RegistrySnapshot(kOmsKind), rowsBefore);
}

TEST_F(PipelineTest, AFailingLoaderRowKeepsThePreviousResult) {
  PreviousResultBoundToAnAccount();
  const auto rowsBefore = RegistrySnapshot(kOmsKind);
  // Nine codes of two characters are 18, so the limit of 24 is passed only with the separators
  // counted: at one character each, 18 + 8 = 26, while eight codes would give 23. They hang on
  // service 4, the one added after the committed result, so only the recalculation meets them.
  for (const char* code : {"A1", "B2", "C3", "D4", "E5", "F6", "G7", "H8", "I9"})
    Sql("INSERT INTO VISITUSLSPCOCCUR (VISUSL_ID, SPCOCCUR_CD) VALUES (4, ?)", {code});
  EXPECT_FALSE(Calc());
  EXPECT_TRUE(engine.LastError().ends_with("превышает 24 символов!1")) << engine.LastError();
  EXPECT_EQ(RegistrySnapshot(kOmsKind), rowsBefore);
  EXPECT_EQ(host.messages.size(), 1u);
}

// The run over a list of kinds ------------------------------------------------------------------

TEST_F(PipelineTest, EmptyListSendsNothing) {
  // A list that is blank as a whole is a successful run of no kinds, unlike an empty item between
  // two commas, which throws.
  EXPECT_TRUE(engine.CalcRee("", true, errList));
  EXPECT_TRUE(engine.CalcRee(" ", true, errList));
  EXPECT_TRUE(sink.events.empty());
}

TEST_F(PipelineTest, AKindThatCannotBeLoadedIsShownAndTheOthersAreCalculated) {
  ui::ScriptScope script;
  // A kind that is not found makes the result false but does not end the run, and it still counts
  // in the overall progress: three movements for three items. Spaces around an item are ignored.
  EXPECT_FALSE(engine.CalcRee("10, 999 ,11", true, errList));
  EXPECT_EQ(script->texts(), (Events{"Вид расчета с Id = 999 не найден"}));
  EXPECT_EQ(std::count(sink.events.begin(), sink.events.end(), "overall"), 3);
  EXPECT_EQ(std::count(sink.events.begin(), sink.events.end(),
                       "caption:1, ОМС (01.03.2024 - 31.03.2024)"),
            1);
  EXPECT_EQ(std::count(sink.events.begin(), sink.events.end(),
                       "caption:Услуги по договору (01.03.2024 - 31.03.2024)"),
            1);
  EXPECT_EQ(Select("SELECT COUNT(*) FROM REESTR WHERE REEHDITM_ID = ?", {kOmsKind})[0][0].asInt(),
            3);
  EXPECT_EQ(Select("SELECT REEHDITM_SM FROM REEHDITM WHERE REEHDITM_ID = 11")[0][0].text(), "0.00");
}

TEST_F(PipelineTest, TheFirstFailingKindEndsTheRun) {
  // In contrast to a kind that is not found, a kind that fails while being calculated ends the
  // run. Kind 11 keeps its NULL sum, which shows that it was never started.
  engine.Pipeline().prices = StepOf([](KindRun& run) {
    throw std::runtime_error(fmt::format("нет цен вида {}", run.kind.ReeHdItmID));
  });
  EXPECT_FALSE(engine.CalcRee("10, 11", true, errList));
  EXPECT_EQ(host.messages, (Events{"нет цен вида 10"}));
  EXPECT_EQ(std::count(sink.events.begin(), sink.events.end(), "overall"), 0);
  EXPECT_TRUE(Select("SELECT REEHDITM_SM FROM REEHDITM WHERE REEHDITM_ID = 11")[0][0].isNull());
  EXPECT_EQ(Select("SELECT COUNT(*) FROM REESTR")[0][0].asInt(), 0);
}

TEST_F(PipelineTest, KindsCommittedBeforeAFailureStayAndKeepTheirLines) {
  engine.Pipeline().prices = StepOf([](KindRun& run) {
    run.errList.add(fmt::format("цены вида {}", run.kind.ReeHdItmID));
    // Kind 10 commits and keeps its two lines. Kind 11 adds its price line first and then fails,
    // so that line is taken back and the list ends at two.
    if (run.kind.ReeHdItmID != 10) throw std::runtime_error("нет цен");
  });
  EXPECT_FALSE(engine.CalcRee("10, 11", true, errList));
  EXPECT_EQ(Select("SELECT COUNT(*) FROM REESTR WHERE REEHDITM_ID = ?", {kOmsKind})[0][0].asInt(),
            3);
  ASSERT_EQ(errList.size(), 2u);
  EXPECT_EQ(errList.text(0), "цены вида 10");
  EXPECT_EQ(errList.text(1), "left out of kind 10");
}

TEST_F(PipelineTest, AnEditClosedKindAddsItsWarningAfterItSucceeds) {
  Sql("UPDATE REEHDITM SET REEHDITM_EDIT_CLOSED = 1 WHERE REEHDITM_ID = 11");
  EXPECT_TRUE(engine.CalcRee("11", true, errList));
  ASSERT_EQ(errList.size(), 3u);
  EXPECT_EQ(errList.text(1), "");
  EXPECT_EQ(errList.text(2), "*** Внимание! *** Включен запрет на редактирование исходных данных!");
}

TEST_F(PipelineTest, AnItemThatIsNoIntegerIsNotCaught) {
  // The exception passes through CalcRee to the caller, where a failing step would only return
  // false.
  EXPECT_THROW(engine.CalcRee("x, 10", true, errList), std::invalid_argument);
  EXPECT_EQ(Select("SELECT COUNT(*) FROM REESTR")[0][0].asInt(), 0);
}

// The list is read whole before any kind is touched: the kinds before a bad item are not
// calculated either.
TEST_F(PipelineTest, ABadItemAnywhereRefusesTheListWithNothingWritten) {
  // The bad item stands after a valid kind in each list: text behind a number, nothing between
  // commas, a word, and two numbers without a comma. Reading item by item would have calculated
  // kind 10 first and left rows and a sum.
  for (const char* list : {"10, 3) OR (1=1", "10,,11", "10, 11, x", "10, 11 12"}) {
    SCOPED_TRACE(list);
    sink.events.clear();
    EXPECT_THROW(engine.CalcRee(list, true, errList), std::invalid_argument);
    EXPECT_EQ(Select("SELECT COUNT(*) FROM REESTR")[0][0].asInt(), 0);
    EXPECT_EQ(Select("SELECT COUNT(*) FROM REEHDITM WHERE REEHDITM_SM IS NOT NULL")[0][0].asInt(),
              0);
    EXPECT_TRUE(sink.events.empty());
  }
}

// The list of left-out source data runs as step 7 with the stand-ins around it: the billed visits
// are not listed, a course that no loader took is, and the kind's rows and sum are written as
// with any other step there.
TEST_F(PipelineTest, TheLeftOutListRunsAsAStepAndTheKindGoesOn) {
  // The patient gets no name history, which is why the expected line has blanks where surname,
  // name and sex would stand.
  Sql("INSERT INTO PERSON (PRS_CD, PRS_DT_BITH) VALUES (2, '02.02.1992')");
  Sql("INSERT INTO PERSCURS (PRSCS_CD, PRS_CD, PRSCS_DT_BEG, PRSCS_DT_END, TPP_CD, LPU_ID) "
      "VALUES (5, 2, ?, ?, 1, 1)",
      {D(3), D(9)});
  TDtMdReeIB own{dtMdObj};
  auto leftOut = std::move(own.Pipeline().leftOut);
  ASSERT_TRUE(leftOut);
  steps.Install(own);
  own.Pipeline().leftOut = std::move(leftOut);
  own.SetProgressSink(&sink);

  TReeHdItmParam kind = LoadKind();
  ASSERT_TRUE(own.CalcReeHdItm(kind, true, errList)) << own.LastError();
  const auto line =
      std::find(sink.events.begin(), sink.events.end(), "log:Поиск данных не вошедших в реестр...");
  ASSERT_NE(line, sink.events.end());
  ASSERT_NE(line + 1, sink.events.end());
  EXPECT_EQ(*(line + 1), "log:<time>");
  // Six lines are one group: five of heading, with the title at index 3, and one row at index 5.
  // The visits add no heading because none of them is left out.
  ASSERT_EQ(errList.size(), 6u);
  EXPECT_EQ(errList.text(3), "*** Ошибка 0.2 *** (Список курсов лечения не вошедших в реестр)");
  EXPECT_EQ(errList.text(5),
            "1 Код: 2 ФИО: 2,   , , 02.02.1992 Курс: 5 ДатаНач: 03.03.2024 ДатаКон: 09.03.2024 "
            "Опл: 1");
  EXPECT_EQ(
      Select("SELECT REEHDITM_SM FROM REEHDITM WHERE REEHDITM_ID = ?", {kOmsKind})[0][0].text(),
      "400.00");
}

}  // namespace
}  // namespace calctest
