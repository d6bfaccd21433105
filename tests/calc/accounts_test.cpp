// Account binding, account totals and account types of the registry rows.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "calc/rules/ree_accounts.h"
#include "calc/rules/rule_steps.h"
#include "platform/db/error.h"
#include "platform/db/transaction.h"
#include "platform/ui/scripted_front_end.h"
#include "ree_rows.h"

namespace calctest {
namespace {

using Ids = std::vector<std::int64_t>;

class AccountsTest : public ReeRowsDb {
 protected:
  AccountsTest() {
    for (int account : {501, 502})
      Sql("INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID) VALUES (?, ?)", {account, kOmsKind});
  }

  // The account routine in a committed write transaction.
  bool Bind(const TReeItmAccGroup& group) {
    dtMdObj.WriteTransaction().start();
    const bool ok = AssignRegistryAccount(dtMdObj.WriteTransaction(), kOmsKind, group, error);
    dtMdObj.WriteTransaction().commit();
    return ok;
  }

  std::string AccountSum(int account) {
    const auto rows = Select("SELECT REEACC_SM FROM REEACCOUNT WHERE REEACC_ID = ?", {account});
    return rows.empty() || rows[0][0].isNull() ? "<null>" : rows[0][0].text();
  }

  std::string error;
};

// The group of the fixture's rows: OMS, primary, group 3, service type 1, region 47, insurer
// 101, program type 1, no registry type, no contract, no oncology; account 501.
TReeItmAccGroup FixtureGroup() {
  return {.TPP_CD = 1,
          .REEACCTP_ID = 0,
          .USLGRP_CD = 3,
          .USLTP_ID = "1",
          .RGN_CD = "47",
          .INSC_CD = 101,
          .REETP_CD = {},
          .PRGTP_ID = 1,
          .REEACC_ID = 501,
          .CNTRCT_ID = {},
          .PRSSLONC_EXISTS = 0};
}

struct BindCase {
  const char* name;
  std::function<void(TReeItmAccGroup&)> change;
  std::vector<ReeRow> rows;
  Ids accounts;  // of the rows after binding, -1 for none
};

const BindCase kBindCases[] = {
    {"MatchingUnboundBillableRows",
     [](TReeItmAccGroup&) {},
     {{},
      {.prs = 2, .insc = 103},
      {.prs = 3, .closed = 0},
      {.prs = 4, .acc = 502},
      {.prs = 5, .tpp = 2},
      {.prs = 6, .reetp = 4},
      {.prs = 7, .acctp = 1},
      {.prs = 8, .cntrct = 9},
      {.prs = 9, .onc = 3}},
     {501, -1, -1, 502, -1, -1, -1, -1, -1}},
    // A course is bound whole when one of its billable rows matches, whatever its other rows.
    {"WholeCourse",
     [](TReeItmAccGroup&) {},
     {{.selr = 2, .prscs = 40},
      {.selr = 2, .closed = 0, .prscs = 40, .insc = 103, .reetp = 5},
      {.selr = 2, .prscs = 41, .reetp = 5},
      {.selr = 2, .closed = 0, .prscs = 41}},
     {501, 501, -1, -1}},
    {"WholeCase",
     [](TReeItmAccGroup&) {},
     {{.selr = 3, .prssl = 60},
      {.selr = 3, .closed = 0, .prssl = 60, .rgn = "78"},
      {.selr = 3, .closed = 0, .prssl = 61}},
     {501, 501, -1}},
    // A case whose only matching row belongs to a course goes with that course, not whole.
    {"CaseOfACourseRowIsNotBoundWhole",
     [](TReeItmAccGroup&) {},
     {{.selr = 2, .prscs = 40, .prssl = 60}, {.prs = 2, .closed = 0, .prssl = 60}},
     {501, -1}},
    {"AnyInsurerAndRegion",
     [](TReeItmAccGroup& g) {
       g.INSC_CD = -1;
       g.RGN_CD = "-1";
     },
     {{}, {.prs = 2, .insc = 103, .rgn = "78"}, {.prs = 3, .insc = {}, .rgn = {}}},
     {501, 501, 501}},
    {"WithoutInsurerOnly",
     [](TReeItmAccGroup& g) { g.INSC_CD = {}; },
     {{.insc = {}}, {.prs = 2}},
     {501, -1}},
    {"WithoutRegionOnly",
     [](TReeItmAccGroup& g) { g.RGN_CD = {}; },
     {{.rgn = {}}, {.prs = 2}},
     {501, -1}},
    {"RegistryTypeContractAndAccountType",
     [](TReeItmAccGroup& g) {
       g.REETP_CD = 4;
       g.CNTRCT_ID = 9;
       g.REEACCTP_ID = 2;
     },
     {{.reetp = 4, .acctp = 2, .cntrct = 9},
      {.prs = 2, .reetp = 4, .acctp = 2},
      {.prs = 3, .reetp = 4, .cntrct = 9}},
     {501, -1, -1}},
    {"Oncology",
     [](TReeItmAccGroup& g) { g.PRSSLONC_EXISTS = 1; },
     {{.onc = 3}, {.prs = 2}},
     {501, -1}},
    {"OtherServiceTypes", [](TReeItmAccGroup& g) { g.USLTP_ID = "2, 3"; }, {{}}, {-1}},
    {"AnyServiceType", [](TReeItmAccGroup& g) { g.USLTP_ID = "-1"; }, {{}}, {501}},
    {"OtherServiceGroupAndProgram",
     [](TReeItmAccGroup& g) {
       g.USLGRP_CD = {};
       g.PRGTP_ID = 2;
     },
     {{}},
     {-1}},
    // A Null account unbinds the matching bound rows.
    {"NullAccountUnbinds",
     [](TReeItmAccGroup& g) { g.REEACC_ID = {}; },
     {{.acc = 502},
      {.prs = 2, .insc = 103, .acc = 502},
      {.prs = 3},
      {.selr = 2, .prscs = 40, .acc = 501},
      {.selr = 2, .closed = 0, .prscs = 40, .acc = 501}},
     {-1, 502, -1, -1, -1}},
};

void PrintTo(const BindCase& c, std::ostream* out) {
  *out << c.name;
}

class BindTest : public AccountsTest, public ::testing::WithParamInterface<BindCase> {};

TEST_P(BindTest, BindsTheGroupsRows) {
  TReeItmAccGroup group = FixtureGroup();
  GetParam().change(group);
  for (const ReeRow& row : GetParam().rows) InsertRow(row);
  InsertRow({.kind = 11});  // another kind's row is never touched
  ASSERT_TRUE(Bind(group)) << error;
  EXPECT_EQ(Column("REEACC_ID"), GetParam().accounts);
  EXPECT_EQ(Column("REEACC_ID", 11), (Ids{-1}));
}

INSTANTIATE_TEST_SUITE_P(Groups, BindTest, ::testing::ValuesIn(kBindCases),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_F(AccountsTest, RowsBoundByOneGroupStayWithItsAccount) {
  InsertRow({});
  InsertRow({.prs = 2, .insc = 103});
  TReeItmAccGroup first = FixtureGroup();
  TReeItmAccGroup any = FixtureGroup();
  any.INSC_CD = -1;
  any.REEACC_ID = 502;
  ASSERT_TRUE(Bind(first)) << error;
  ASSERT_TRUE(Bind(any)) << error;
  EXPECT_EQ(Column("REEACC_ID"), (Ids{501, 502}));
}

// The calculation binds all its groups in one call: each group must see the rows as the groups
// before it left them, exactly as one call per group does.
TEST_F(AccountsTest, GroupsBoundInOneCallEndAsGroupByGroup) {
  const std::vector<ReeRow> rows = {{},
                                    {.prs = 2, .insc = 103},
                                    {.prs = 3, .closed = 0},
                                    {.prs = 4, .acc = 502},
                                    {.prs = 5, .insc = {}, .rgn = {}},
                                    {.selr = 2, .prscs = 40, .insc = 103},
                                    {.selr = 2, .closed = 0, .prscs = 40, .reetp = 5},
                                    {.selr = 3, .prssl = 60, .rgn = {}},
                                    {.selr = 3, .closed = 0, .prssl = 60, .insc = 103},
                                    {.selr = 2, .prscs = 41, .prssl = 61, .acc = 501}};
  std::vector<TReeItmAccGroup> groups(4, FixtureGroup());
  groups[0].INSC_CD = 103;  // patient 2 and course 40
  groups[0].REEACC_ID = 502;
  groups[1].INSC_CD = -1;  // every insurer, but only what the first left unbound
  groups[2].RGN_CD = {};   // rows without a region: patient 5's row and case 60
  groups[2].INSC_CD = -1;
  groups[2].REEACC_ID = 502;
  groups[3].INSC_CD = -1;  // a Null account unbinds the rows the groups before bound
  groups[3].REEACC_ID = {};

  for (const ReeRow& row : rows) InsertRow(row);
  for (const TReeItmAccGroup& group : groups) ASSERT_TRUE(Bind(group)) << error;
  const Ids oneByOne = Column("REEACC_ID");
  EXPECT_EQ(oneByOne, (Ids{-1, -1, -1, -1, 502, -1, -1, 502, 502, -1}));

  Sql("DELETE FROM REESTR");
  for (const ReeRow& row : rows) InsertRow(row);
  dtMdObj.WriteTransaction().start();
  ASSERT_TRUE(AssignRegistryAccounts(dtMdObj.WriteTransaction(), kOmsKind, groups, error)) << error;
  dtMdObj.WriteTransaction().commit();
  EXPECT_EQ(Column("REEACC_ID"), oneByOne);
}

// A step lets the database's failure pass as it came: its statement and codes reach the engine.
TEST_F(AccountsTest, AFailedTotalKeepsTheDatabaseErrorAndItsStatement) {
  Sql("ALTER TABLE REEACCOUNT ADD CONSTRAINT REEACC_SM_NEGATIVE CHECK (REEACC_SM < 0)");
  InsertRow({.acc = 501, .sm = 100.5});
  db::WriteScope scope{dtMdObj.WriteTransaction()};
  try {
    TotalAccounts(scope.transaction(), kOmsKind);
    FAIL() << "the total broke the constraint and passed";
  } catch (const db::Error& e) {
    EXPECT_NE(e.sql().find("UPDATE REEACCOUNT"), std::string::npos) << e.sql();
    EXPECT_NE(e.gdscode(), 0);
  }
}

TEST_F(AccountsTest, AServiceTypeListThatIsNoListOfIntegersFails) {
  InsertRow({});
  TReeItmAccGroup group = FixtureGroup();
  group.USLTP_ID = "1) OR (1 = 1";
  EXPECT_FALSE(Bind(group));
  EXPECT_NE(error.find("'1) OR (1 = 1'"), std::string::npos) << error;
  EXPECT_EQ(Column("REEACC_ID"), (Ids{-1}));
}

TEST_F(AccountsTest, AccountTotalsAreTheSumsOfTheirRows) {
  Sql("INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_SM) VALUES (503, 11, 7.77)");
  Sql("UPDATE REEACCOUNT SET REEACC_SM = 1 WHERE REEACC_ID = 502");
  InsertRow({.acc = 501, .sm = 100.5});
  InsertRow({.closed = 0, .acc = 501, .sm = 0.25});  // detail rows count too
  InsertRow({.acc = 501});                           // no sum
  InsertRow({.acc = {}, .sm = 40.0});
  InsertRow({.kind = 11, .acc = 503, .sm = 1.0});
  dtMdObj.WriteTransaction().start();
  ASSERT_TRUE(UpdateRegistryAccountSums(dtMdObj.WriteTransaction(), kOmsKind, error)) << error;
  dtMdObj.WriteTransaction().commit();
  EXPECT_EQ(AccountSum(501), "100.75");
  EXPECT_EQ(AccountSum(502), "<null>");  // its rows went away
  EXPECT_EQ(AccountSum(503), "7.77");    // another kind's account
}

// The calculation binds its new rows to the accounts that the previous rows were bound to.
class AccountPipelineTest : public AccountsTest {
 protected:
  AccountPipelineTest() {
    TwoVisitMonth();
    Sql("INSERT INTO REETPCRIT (REETPCRT_ID, REETPCRT_CHECKED, REETPCRT_PRTY) VALUES (5, 1, 10)");
    Sql("INSERT INTO REETYPE (REETP_CD, REETPCRT_ID, REETP_ENABLED, USLTP_ID) VALUES (7, 5, 1, 1)");
    Sql("INSERT INTO REETPPRM (REETP_CD, USL_ID) VALUES (7, ?)", {kVisitUsl});
    Sql("INSERT INTO REETPPRM (REETP_CD, USL_ID) VALUES (7, ?)", {kTeleUsl});
    standIns.Install(engine);
    engine.Pipeline().registryTypes = std::make_unique<RegistryTypeStep>(engine);
    engine.Pipeline().accountBinding = std::make_unique<AccountBindingStep>();
    engine.Pipeline().accountSums = std::make_unique<AccountSumStep>();
  }

  bool Calc() {
    TReeHdItmParam kind = LoadKind();
    return engine.CalcReeHdItm(kind, true, errList);
  }

  std::vector<std::string> Bindings() {
    std::vector<std::string> rows;
    for (const auto& r :
         Select("SELECT PRS_CD, USL_ID_REE, REETP_CD, REEACC_ID, USL_SM FROM REESTR "
                "WHERE REEHDITM_ID = ? ORDER BY VISUSL_ID",
                {kOmsKind}))
      rows.push_back(fmt::format("{} {} {} {} {}", r[0].text(), r[1].text(), r[2].text(),
                                 r[3].text(), r[4].text()));
    return rows;
  }

  RecordingSteps standIns;  // loaders, prices and the left-out list of other modules
};

TEST_F(AccountPipelineTest, NewRowsGoToTheAccountsOfThePreviousRows) {
  ASSERT_TRUE(Calc()) << engine.LastError();
  // The host bills the result: the territorial rows to 501, the inter-territorial ones to 502.
  Sql("UPDATE REESTR SET REEACC_ID = IIF(RGNTP_CD = 1, 501, 502) WHERE REEHDITM_ID = ?",
      {kOmsKind});
  // A new visit of the first patient since then.
  Visit(3, 1, D(25));
  Service(4, 3, kVisitUsl, 1, 1, 3.0);
  Diagnosis(4, 4, "I10");

  ASSERT_TRUE(Calc()) << engine.LastError();
  EXPECT_EQ(Bindings(), (std::vector<std::string>{
                            fmt::format("1 {} 7 501 100.00", kVisitUsl),
                            fmt::format("2 {} 7 502 200.00", kVisitUsl),
                            fmt::format("2 {} 7 502 100.00", kTeleUsl),
                            fmt::format("1 {} 7 501 300.00", kVisitUsl),
                        }));
  EXPECT_EQ(AccountSum(501), "400.00");
  EXPECT_EQ(AccountSum(502), "300.00");
  // Each account's total is what its rows sum to; the kind's sum is its billable rows.
  for (int account : {501, 502})
    EXPECT_EQ(AccountSum(account),
              Select("SELECT SUM(USL_SM) FROM REESTR WHERE REEACC_ID = ?", {account})[0][0].text());
  EXPECT_EQ(
      Select("SELECT REEHDITM_SM FROM REEHDITM WHERE REEHDITM_ID = ?", {kOmsKind})[0][0].text(),
      "700.00");
}

// With no account remembered the binding has nothing to do, and the types are written alone.
TEST_F(AccountPipelineTest, WithoutRememberedAccountsTheTypesAreStillWritten) {
  ASSERT_TRUE(Calc()) << engine.LastError();
  EXPECT_EQ(Bindings(), (std::vector<std::string>{
                            fmt::format("1 {} 7  100.00", kVisitUsl),
                            fmt::format("2 {} 7  200.00", kVisitUsl),
                            fmt::format("2 {} 7  100.00", kTeleUsl),
                        }));
}

// The rows that no remembered account takes keep the type they were given.
TEST_F(AccountPipelineTest, RowsNoAccountTakesKeepTheirTypes) {
  ASSERT_TRUE(Calc()) << engine.LastError();
  Sql("UPDATE REESTR SET REEACC_ID = 501 WHERE REEHDITM_ID = ? AND RGNTP_CD = 1", {kOmsKind});
  ASSERT_TRUE(Calc()) << engine.LastError();
  EXPECT_EQ(Bindings(), (std::vector<std::string>{
                            fmt::format("1 {} 7 501 100.00", kVisitUsl),
                            fmt::format("2 {} 7  200.00", kVisitUsl),
                            fmt::format("2 {} 7  100.00", kTeleUsl),
                        }));
}

// Account types -----------------------------------------------------------------------------

class AccountTypeTest : public AccountsTest {
 protected:
  AccountTypeTest() {
    // Visit 1 asks for types 0 and 2, visit 2 for 1 and 2, visit 3 for none.
    Visit(1, 1, D(15));
    Service(1, 1, kVisitUsl);
    Service(2, 1, kTeleUsl);
    Visit(2, 2, D(16));
    Service(3, 2, kVisitUsl);
    Service(4, 2, kTeleUsl);
    Visit(3, 3, D(17));
    Service(5, 3, kVisitUsl);
    for (auto [service, type] : {std::pair{2, 2}, {3, 1}, {4, 2}})
      Sql("UPDATE VISITUSL SET REEACCTP_ID = ? WHERE VISUSL_ID = ?", {type, service});
    // Courses and cases: only 1 (corrective) is taken from them.
    Sql("INSERT INTO PERSCURS (PRSCS_CD, REEACCTP_ID) VALUES (40, 1)");
    Sql("INSERT INTO PERSCURS (PRSCS_CD, REEACCTP_ID) VALUES (41, 2)");
    Sql("INSERT INTO PERSSLUCH (PRSSL_ID, REEACCTP_ID) VALUES (60, 1)");

    InsertRow({.vismd = 1, .acc = 501, .acctp = 3, .sm = 10.0});
    InsertRow({.closed = 0, .vismd = 1, .acc = 501, .sm = 1.0});  // detail row: stays primary
    InsertRow({.prs = 2, .vismd = 2, .acc = 501, .sm = 20.0});
    InsertRow({.prs = 3, .vismd = 3, .acc = 501, .acctp = 2, .sm = 30.0});
    InsertRow({.selr = 2, .prscs = 40, .acc = 502, .sm = 40.0});
    InsertRow({.selr = 2, .prscs = 41, .acc = 502, .sm = 50.0});
    InsertRow({.selr = 3, .prssl = 60, .acc = 502, .sm = 60.0});
  }
};

TEST_F(AccountTypeTest, RowsTakeTheTypeTheirSourceAsksForAndLeaveTheirAccount) {
  TReeAccounts accounts{engine};
  dtMdObj.WriteTransaction().start();
  ASSERT_TRUE(accounts.SetReeAccTp(kOmsKind)) << engine.LastError();
  dtMdObj.WriteTransaction().commit();
  // The highest type a service of the visit asks for stands for the whole visit.
  EXPECT_EQ(Column("REEACCTP_ID"), (Ids{2, 0, 2, 0, 1, 0, 1}));
  EXPECT_EQ(Column("REEACC_ID"), (Ids{-1, 501, -1, 501, -1, 502, -1}));
  EXPECT_TRUE(engine.LastError().empty());
}

TEST_F(AccountTypeTest, SubstitutionRecomputesTheAccountTotals) {
  ui::ScriptScope script;
  TReeAccounts accounts{engine};
  ASSERT_TRUE(accounts.SubstReeAccTp(std::to_string(kOmsKind)));
  EXPECT_EQ(Column("REEACCTP_ID"), (Ids{2, 0, 2, 0, 1, 0, 1}));
  EXPECT_EQ(AccountSum(501), "31.00");
  EXPECT_EQ(AccountSum(502), "50.00");
  EXPECT_FALSE(dtMdObj.WriteTransaction().active());
}

TEST_F(AccountTypeTest, AFailedSubstitutionKeepsEveryKind) {
  ui::ScriptScope script;
  HostHandler host;
  TReeAccounts accounts{engine};
  EXPECT_FALSE(accounts.SubstReeAccTp(fmt::format("{},-1", kOmsKind)));
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Вид расчета с Id = -1 не найден"}));
  EXPECT_EQ(Column("REEACCTP_ID"), (Ids{3, 0, 0, 2, 0, 0, 0}));
  EXPECT_FALSE(dtMdObj.WriteTransaction().active());
}

}  // namespace
}  // namespace calctest
