// What the calculation, each substitution request and the storing of a kind exception do to a
// write transaction that their caller left open: each runs in a transaction of its own, so with
// the caller's active it fails cleanly before it touches anything, and the caller's uncommitted
// row survives every case. Without one, a success commits its work and a failure or a cancel
// commits none of it.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "calc/rules/prices.h"
#include "calc/rules/ree_accounts.h"
#include "calc/rules/ree_types.h"
#include "calc_fixture.h"
#include "platform/ui/scripted_front_end.h"

namespace calctest {
namespace {

enum class Op { Calculation, SubstPrices, SubstReeTp, SubstReeAccTp, SubstRounding, ExceptionSave };
enum class Step { Succeeds, Fails, Cancelled };

struct CallerCase {
  const char* name;
  Op op;
  bool callerActive;
  Step step;
  bool ok;         // what the operation answers
  bool committed;  // its work is in the database in the end
};

void PrintTo(const CallerCase& c, std::ostream* os) {
  *os << c.name;
}

const CallerCase kCases[] = {
    // name                              operation          caller  step            ok     committed
    {"CalculationCommits", Op::Calculation, false, Step::Succeeds, true, true},
    {"CalculationFailureCommitsNothing", Op::Calculation, false, Step::Fails, false, false},
    {"CalculationCancelCommitsNothing", Op::Calculation, false, Step::Cancelled, false, false},
    {"CalculationRefusesCallersTransaction", Op::Calculation, true, Step::Succeeds, false, false},
    {"CalculationFailingInCallers", Op::Calculation, true, Step::Fails, false, false},
    {"CalculationCancelledInCallers", Op::Calculation, true, Step::Cancelled, false, false},
    {"PricesCommit", Op::SubstPrices, false, Step::Succeeds, true, true},
    {"PricesFailureCommitsNothing", Op::SubstPrices, false, Step::Fails, false, false},
    {"PricesRefuseCallersTransaction", Op::SubstPrices, true, Step::Succeeds, false, false},
    {"PricesFailingInCallers", Op::SubstPrices, true, Step::Fails, false, false},
    {"TypesCommit", Op::SubstReeTp, false, Step::Succeeds, true, true},
    {"TypesFailureCommitsNothing", Op::SubstReeTp, false, Step::Fails, false, false},
    {"TypesRefuseCallersTransaction", Op::SubstReeTp, true, Step::Succeeds, false, false},
    {"AccountTypesFailureCommitsNothing", Op::SubstReeAccTp, false, Step::Fails, false, false},
    {"AccountTypesRefuseCallersTransaction", Op::SubstReeAccTp, true, Step::Succeeds, false, false},
    {"RoundingFailureCommitsNothing", Op::SubstRounding, false, Step::Fails, false, false},
    {"RoundingRefusesCallersTransaction", Op::SubstRounding, true, Step::Succeeds, false, false},
    {"ExceptionSaveCommits", Op::ExceptionSave, false, Step::Succeeds, true, true},
    {"ExceptionSaveFailureCommitsNothing", Op::ExceptionSave, false, Step::Fails, false, false},
    {"ExceptionSaveRefusesCallersTransaction", Op::ExceptionSave, true, Step::Succeeds, false,
     false},
};

class CallerTransactionTest : public CalcDb, public testing::WithParamInterface<CallerCase> {
 protected:
  CallerTransactionTest() {
    TwoVisitMonth();
    steps.Install(engine);
    engine.SetProgressSink(&sink);
  }

  // Everything the operations can change, as texts.
  std::vector<std::string> State() {
    auto state = RegistrySnapshot(kOmsKind);
    for (auto& line : KindSnapshot(kOmsKind)) state.push_back(line);
    for (const auto& row :
         Select("SELECT COUNT(*) FROM REEHDITM WHERE REEHDITM_ID_PAR = ?", {kOmsKind}))
      state.push_back("exceptions " + row[0].text());
    return state;
  }

  bool Run(const CallerCase& c) {
    // A failing substitution fails on its second kind, after the first one's work.
    const std::string list = c.step == Step::Fails ? "10, -1" : "10";
    switch (c.op) {
      case Op::Calculation: {
        if (c.step == Step::Fails)
          engine.Pipeline().prices = StepOf([this](KindRun& run) {
            db::Statement spoil{run.tx, "UPDATE REESTR SET USL_SM = -1"};
            spoil.execute(run.tx);
            throw std::runtime_error("сбой шага");
          });
        if (c.step == Step::Cancelled)
          sink.onCheck = [this](int n) {
            if (n == 5) engine.SetCancel(true);
          };
        TReeHdItmParam kind = LoadKind();
        return engine.CalcReeHdItm(kind, true, errList);
      }
      case Op::SubstPrices:
        return TReePrices{engine}.SubstPrices(list, errList);
      case Op::SubstReeTp:
        return TReeTypes{engine}.SubstReeTp(list);
      case Op::SubstReeAccTp:
        return TReeAccounts{engine}.SubstReeAccTp(list);
      case Op::SubstRounding: {
        std::int32_t diffSum = 0, rowCount = 0;
        return TReeAccounts{engine}.SubstRounding(list, diffSum, rowCount);
      }
      case Op::ExceptionSave: {
        TReeHdItmExcept exception{dtMdObj};
        exception.ReeHdItmIDPar = kOmsKind;
        exception.DtBeg = D(1);
        exception.DtEnd = D(10);
        // A region type that is no number fails the insert.
        if (c.step == Step::Fails) exception.RgnTpID = var::Variant{"не число"};
        return exception.Insert(1);
      }
    }
    return false;
  }

  RecordingSink sink;
  RecordingSteps steps;
  HostHandler host;
  ui::ScriptScope script;
};

TEST_P(CallerTransactionTest, TheCallersRowsSurviveAndOnlyASuccessCommits) {
  const CallerCase& c = GetParam();
  // A committed result for the substitutions to work on, with a sum they recompute.
  ASSERT_TRUE(engine.CalcReeHdItm(*std::make_unique<TReeHdItmParam>(LoadKind()), true, errList))
      << engine.LastError();
  Sql("UPDATE REESTR SET REETP_CD = 99, USL_SM = 1");
  Sql("UPDATE REEHDITM SET REEHDITM_SM = -1");
  const auto before = State();
  errList.clear();
  host.messages.clear();
  sink.checks = 0;

  db::Transaction& tx = dtMdObj.WriteTransaction();
  if (c.callerActive) {
    tx.start();
    db::Statement own{tx,
                      "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, REEHDITM_LEV) "
                      "VALUES (900, 202403, 1, 0)"};
    own.execute(tx);
  }

  EXPECT_EQ(Run(c), c.ok) << engine.LastError();
  if (!c.ok) {
    EXPECT_EQ(host.messages.size(), 1u) << "a failure reaches the host's handler once";
  }
  if (c.callerActive) {
    EXPECT_NE(host.messages.empty() ? std::string{} : host.messages[0], "")
        << "the refusal says why";
    ASSERT_TRUE(tx.active()) << "the caller's transaction was ended by the operation";
    tx.commit();
    EXPECT_EQ(Select("SELECT COUNT(*) FROM REEHDITM WHERE REEHDITM_ID = 900")[0][0].asInt(), 1)
        << "the caller's uncommitted row was lost";
  }
  EXPECT_FALSE(tx.active());
  EXPECT_EQ(State() != before, c.committed);
}

INSTANTIATE_TEST_SUITE_P(Table, CallerTransactionTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace calctest
