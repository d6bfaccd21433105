#include "calc_fixture.h"

#include <regex>

#include <fmt/format.h>

namespace calctest {

CalcDb::CalcDb() {
  // The global points into this fixture, so it is valid only while the fixture lives; the
  // destructor clears it.
  GlbVar = &settings;
  settings.TPP_CD_OMS = 1;
  settings.TPP_CD_BUDGET = 2;

  Sql("INSERT INTO LPU (LPU_ID, LPU_CD, LPU_NAME, LPU_ENABLED) VALUES (1, '510001', 'Клиника', 1)");
  Sql("INSERT INTO TYPEPAY (TPP_CD, TPP_NAME) VALUES (1, 'ОМС')");
  Sql("INSERT INTO TYPEPAY (TPP_CD, TPP_NAME) VALUES (2, 'Бюджет')");
  Sql("INSERT INTO TYPEPAY (TPP_CD, TPP_NAME) VALUES (3, 'ДМС')");
  Sql("INSERT INTO REGION (RGN_CD, RGNTP_CD) VALUES ('47', 1)");
  Sql("INSERT INTO REGION (RGN_CD, RGNTP_CD) VALUES ('78', 2)");
  const std::string insurer =
      "INSERT INTO INSCOMP (INSC_CD, RGN_CD, INSC_DT_BEG, INSC_DT_END, INSC_ID_DLG) "
      "VALUES (?, ?, ?, ?, ?)";
  Sql(insurer, {101, "47", D(1, 1, 2000), {}, {}});
  Sql(insurer, {102, "47", D(1, 1, 2005), D(31, 12, 2023), 101});  // closed, taken over by 101
  Sql(insurer, {103, "78", D(1, 1, 2001), {}, {}});                // another region's
  Sql(insurer, {104, "47", D(1, 1, 2003), D(30, 6, 2022), {}});    // closed, no successor
  Sql("INSERT INTO USLGRP (USLGRP_CD) VALUES (3)");
  // Group 3 is fixed in the text, so the five parameters are code, selection code, external code,
  // telemedicine flag and by-work flag: kDentalUsl's 0, 1 means not telemedicine but calculated by
  // work.
  const std::string usl =
      "INSERT INTO USL (USL_CD, SELR_CD, USLGRP_CD, USLTP_ID, PRGTP_ID, USL_CD_EXT, "
      "USL_IS_TELE, USL_CALC_FOR_WORK) VALUES (?, ?, 3, 1, 1, ?, ?, ?)";
  Sql(usl, {kVisitUsl, 1, "1.2.3.001", 0, 0});
  Sql(usl, {kTeleUsl, 1, "1.2.3.010", 1, 0});
  Sql(usl, {kDentalUsl, 1, "1.2.3.020", 0, 1});
  Sql(usl, {kCourseUsl, 2, "1.2.1.001", 0, 0});
  Sql(usl, {kChildUsl, 1, "1.2.3.022", 0, 0});
  Sql("INSERT INTO MEDSPEC (MDSPC_ID, MDSPC_CD_V021) VALUES (1, 76)");
  Sql("INSERT INTO DOCT (DOCT_ID, DOCT_CD) VALUES (1, '00001')");
  Sql("INSERT INTO DOCTSPEC (DOCTSPC_ID, MDSPC_ID, DOCT_ID) VALUES (1, 1, 1)");
  Sql("INSERT INTO MEDPERSSET (MDPRSSET_ID, MDPRSSET_DESCR, LPU_ID) VALUES (1, 'Терапевт', 1)");
  Sql("INSERT INTO MEDPERSSETITM (MDPRSSET_ID, DOCTSPC_ID, DOCTSPC_MAIN) VALUES (1, 1, 1)");
  Sql("INSERT INTO PODR (PODR_ID, PODR_NAME, LPU_ID, PODR_CRD_PREF) VALUES (1, 'Поликлиника', 1, "
      "'П')");
  // D fills in March 2024 by default, so D(1) and D(31) span the whole month that 202403 names.
  Sql("INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
      "REEHDITM_DT_END, REEHDITM_LEV) VALUES (?, 202403, 1, 1, ?, ?, 0)",
      {kOmsKind, D(1), D(31)});
}

CalcDb::~CalcDb() {
  GlbVar = nullptr;
}

void CalcDb::TwoVisitMonth() {
  Policy(11, 1, 1, 101);
  Policy(12, 2, 1, 103);  // inter-territorial
  Visit(1, 1, D(15));
  Service(1, 1, kVisitUsl);
  Diagnosis(1, 1, "I10");
  Visit(2, 2, D(20));
  Service(2, 2, kVisitUsl, 1, 1, 2.0);
  Diagnosis(2, 2, "J069");
  Service(3, 2, kTeleUsl);
  Diagnosis(3, 3, "J069");
}

// If execute throws, the commit is not reached and the exception goes on to the test.
void CalcDb::Sql(const std::string& sql, std::initializer_list<var::Variant> params) {
  db::Transaction tx{database.attachment(), db::Tpb::write()};
  db::Statement st{tx, sql};
  st.execute(tx, params);
  tx.commit();
}

// The rows are copied into the result, so they stay usable after the transaction and statement are
// gone.
std::vector<std::vector<var::Variant>> CalcDb::Select(const std::string& sql,
                                                      std::initializer_list<var::Variant> params) {
  db::Transaction tx{database.attachment(), db::Tpb::read()};
  db::Statement st{tx, sql};
  st.execute(tx, params);
  std::vector<std::vector<var::Variant>> rows;
  while (st.fetch()) rows.push_back(st.row());
  return rows;
}

namespace {

// Null is written as <null>, which keeps it distinct from an empty text: the values 10 and null
// give "10|<null>|".
std::string Joined(const std::vector<var::Variant>& row) {
  std::string text;
  for (const auto& v : row) text += (v.isNull() ? std::string{"<null>"} : v.text()) + "|";
  return text;
}

}  // namespace

std::vector<std::string> CalcDb::RegistrySnapshot(int kindId) {
  std::vector<std::string> rows;
  // The fixed order matters because snapshots are compared line by line; SELECT * brings columns
  // added to the table later into the comparison too.
  for (const auto& row : Select("SELECT * FROM REESTR WHERE REEHDITM_ID = ? "
                                "ORDER BY REE_CASE_ID, VISUSL_ID, PRSCS_CD, PRSSL_ID",
                                {kindId}))
    rows.push_back(Joined(row));
  return rows;
}

std::vector<std::string> CalcDb::KindSnapshot(int kindId) {
  std::vector<std::string> rows;
  for (const auto& row :
       Select("SELECT REEHDITM_ID, REEHDITM_SM FROM REEHDITM WHERE REEHDITM_ID = ?", {kindId}))
    rows.push_back("kind " + Joined(row));
  // Not filtered by kindId: the marks of all services are listed, so a change to another kind's
  // mark shows up as well.
  for (const auto& row : Select("SELECT VISUSL_ID, REEHDITM_ID FROM VISITUSL ORDER BY VISUSL_ID"))
    rows.push_back("mark " + Joined(row));
  for (const auto& row :
       Select("SELECT REEACC_ID, REEACC_SM FROM REEACCOUNT WHERE REEHDITM_ID = ? ORDER BY 1",
              {kindId}))
    rows.push_back("account " + Joined(row));
  return rows;
}

void CalcDb::Visit(int vismd, int prs, var::Date date, var::Variant parent) {
  Sql("INSERT INTO VISITMED (VISMD_CD, PRS_CD, VIS_DT, LPU_ID, MDPRSSET_ID, PODR_ID, PRS_ID_PAR, "
      "VISGL_CD, PLCVIS_ID) VALUES (?, ?, ?, 1, 1, 1, ?, 2, 7)",
      {vismd, prs, date, parent});
}

// The payment type comes before count and quantity, so Service(2, 2, kVisitUsl, 1, 1, 2.0) means
// payment type 1, count 1, quantity 2.
void CalcDb::Service(int visusl, int vismd, int usl, var::Variant tpp, int cnt, double qty) {
  Sql("INSERT INTO VISITUSL (VISUSL_ID, VISMD_CD, USL_CD, VISUSL_CNT, VISUSL_QTY, TPP_CD, "
      "VISUSL_UUID) VALUES (?, ?, ?, ?, ?, ?, GEN_UUID())",
      {visusl, vismd, usl, cnt, qty, tpp});
}

// The diagnosis hangs on a service (VISUSL_ID), not on the visit.
void CalcDb::Diagnosis(int visds, int visusl, const std::string& ds, int dstp) {
  Sql("INSERT INTO VISITDS (VISDS_ID, VISUSL_ID, DSUN_CD, DSCH_CD, DSTP_CD) VALUES (?, ?, ?, 1, ?)",
      {visds, visusl, ds, dstp});
}

void CalcDb::Policy(int id, int prs, int tpp, int insurer) {
  Sql("INSERT INTO PERSINS (PRSINS_ID, PRS_CD, TPP_CD, INSC_CD, PRSINS_DT_BEG) "
      "VALUES (?, ?, ?, ?, ?)",
      {id, prs, tpp, insurer, D(1, 1, 2020)});
}

// EXPECT_TRUE does not stop the test, so after a failed load the caller still receives the kind
// object.
TReeHdItmParam CalcDb::LoadKind(int id) {
  TReeHdItmParam kind;
  EXPECT_TRUE(engine.LoadReeHdItmParam(id, kind)) << engine.LastError();
  return kind;
}

// Clock values differ from run to run, so a line that is wholly a time is recorded with a
// placeholder: ": 00:00:05 (x)" becomes "log:<time> (x)". Without the bracketed part the group is
// empty and adds nothing.
void RecordingSink::logLine(const std::string& text) {
  static const std::regex time{R"(^: \d\d:\d\d:\d\d( \(.*\))?$)"};
  std::smatch m;
  if (std::regex_match(text, m, time))
    events.push_back("log:<time>" + m[1].str());
  else
    events.push_back("log:" + text);
}

namespace {

// Does not commit: the change stays pending in the engine's transaction, so a failed calculation
// can still discard it.
void Run(TDtMdReeIB& engine, const std::string& sql, std::initializer_list<var::Variant> params) {
  db::Transaction& tx = engine.WriteTransaction();
  db::Statement st{tx, sql};
  st.execute(tx, params);
}

}  // namespace

// The lambdas keep this and the engine by reference, so both must stay in place for as long as the
// pipeline may run these steps.
void RecordingSteps::Install(TDtMdReeIB& engine) {
  CalcPipeline& s = engine.Pipeline();
  s.courses = StepOf([this](KindRun& run) {
    calls.push_back(fmt::format("LoadPrsCs {} after case {}", run.selrCd, run.caseNo));
  });
  s.prices = StepOf([this, &engine](KindRun& run) {
    calls.push_back("SetPrices");
    // A row with quantity 2 gets the sum 200.
    Run(engine,
        "UPDATE REESTR SET USLPR_PRICE = 100, USL_SM = VISUSL_QTY * 100 WHERE REEHDITM_ID = ?",
        {run.kind.ReeHdItmID});
  });
  s.registryTypes = StepOf([this, &engine](KindRun& run) {
    // Pass 1 types every untyped row of the kind, so pass 2 finds none left and the rows keep type
    // 1; the second pass shows in calls alone.
    for (const int pass : {1, 2}) {
      calls.push_back(fmt::format("SetReeTypes {}", pass));
      Run(engine, "UPDATE REESTR SET REETP_CD = ? WHERE REEHDITM_ID = ? AND REETP_CD IS NULL",
          {pass, run.kind.ReeHdItmID});
    }
  });
  s.leftOut = StepOf([this](KindRun& run) {
    calls.push_back("FindNotIncluded");
    run.errList.add(fmt::format("left out of kind {}", run.kind.ReeHdItmID));
  });
  s.accountBinding = StepOf([this, &engine](KindRun& run) {
    // The group's own criteria are not applied: the first group takes all unbound billable rows,
    // and later groups find none.
    for (const TReeItmAccGroup& group : run.accountGroups) {
      calls.push_back(fmt::format("AssignRegistryAccount {}", group.REEACC_ID.text()));
      Run(engine,
          "UPDATE REESTR SET REEACC_ID = ? WHERE REEHDITM_ID = ? AND PRSSL_CLOSED = 1 AND "
          "REEACC_ID IS NULL",
          {group.REEACC_ID, run.kind.ReeHdItmID});
    }
  });
  // Relies on sums and bindings already written by the price and binding steps. An account without
  // billable rows gets a null sum, not zero, because SUM over no rows is null.
  s.accountSums = StepOf([this, &engine](KindRun& run) {
    calls.push_back("UpdateRegistryAccountSums");
    Run(engine,
        "UPDATE REEACCOUNT A SET REEACC_SM = (SELECT SUM(R.USL_SM) FROM REESTR R WHERE "
        "R.REEACC_ID = A.REEACC_ID AND R.PRSSL_CLOSED = 1) WHERE A.REEHDITM_ID = ?",
        {run.kind.ReeHdItmID});
  });
}

}  // namespace calctest
