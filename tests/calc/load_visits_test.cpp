// The visit loader against a small month of visits.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "calc_fixture.h"

namespace calctest {
namespace {

class LoadVisitsTest : public CalcDb {
 protected:
  LoadVisitsTest() {
    Policy(11, 1, 1, 101);
    Policy(12, 2, 1, 103);  // an insurer of another region: inter-territorial
    Policy(17, 7, 3, 103);  // voluntary insurance
    Sql("INSERT INTO PERSCRD (PRS_CD, PODR_ID, PRSCRD_NMB) VALUES (1, 1, '17')");
    Sql("INSERT INTO CONTRACT (CNTRCT_ID, CNTRCTTP_ID, TPP_ID) VALUES (1, 2, 3)");
    Sql("INSERT INTO CONTRACTANNX (CNTRCTANNX_ID, CNTRCT_ID) VALUES (1, 1)");
    Sql("INSERT INTO CONTRACT (CNTRCT_ID, CNTRCTTP_ID, TPP_ID) VALUES (2, 1, 3)");
    Sql("INSERT INTO CONTRACTANNX (CNTRCTANNX_ID, CNTRCT_ID) VALUES (2, 2)");
    Sql("INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV) VALUES (11, 202403, 1, NULL, ?, ?, 0)",
        {D(1), D(31)});
  }

  void SetUp() override { dtMdObj.WriteTransaction().start(); }
  void TearDown() override { dtMdObj.WriteTransaction().rollback(); }

  // Loads the kind and returns its rows by visit service, each as a map of column values.
  std::map<int, std::map<std::string, var::Variant>> Load(TReeHdItmParam& kind, int& caseNo) {
    caseNo = 0;
    EXPECT_TRUE(engine.LoadVisits(kind, caseNo, errList)) << engine.LastError();
    std::map<int, std::map<std::string, var::Variant>> rows;
    db::Transaction& tx = dtMdObj.WriteTransaction();
    db::Statement st{tx,
                     "SELECT R.*, UUID_TO_CHAR(R.REE_SL_UUID) AS SL_UUID, "
                     "UUID_TO_CHAR(R.REE_USL_UUID) AS USL_UUID, UUID_TO_CHAR(V.VISUSL_UUID) AS "
                     "SOURCE_UUID FROM REESTR R JOIN VISITUSL V ON V.VISUSL_ID = R.VISUSL_ID "
                     "WHERE R.REEHDITM_ID = ?"};
    st.execute(tx, {kind.ReeHdItmID});
    while (st.fetch()) {
      auto& row = rows[static_cast<int>(st.value("VISUSL_ID").asInt())];
      EXPECT_TRUE(row.empty()) << "two rows of one visit service";
      for (int i = 0; i < st.columnCount(); ++i) row[st.columnName(i)] = st.value(i);
    }
    return rows;
  }

  // The kind's rows in case-number order, each as its `columns` separated by blanks ("-" for
  // Null).
  std::vector<std::string> RowsInCaseOrder(const TReeHdItmParam& kind, const std::string& columns) {
    db::Transaction& tx = dtMdObj.WriteTransaction();
    db::Statement st{
        tx, "SELECT " + columns + " FROM REESTR WHERE REEHDITM_ID = ? ORDER BY REE_CASE_ID"};
    st.execute(tx, {kind.ReeHdItmID});
    std::vector<std::string> rows;
    while (st.fetch()) {
      std::string row;
      for (int i = 0; i < st.columnCount(); ++i)
        row += (i ? " " : "") + (st.value(i).isNull() ? "-" : st.value(i).text());
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(LoadVisitsTest, OmsMonth) {
  Visit(1, 1, D(15));
  Service(1, 1, kVisitUsl);  // main and accompanying diagnosis: one row
  Diagnosis(1, 1, "I10");
  Diagnosis(2, 1, "J069", 2);
  Service(3, 1, kVisitUsl);   // no diagnosis and no contract: no row
  Service(4, 1, kCourseUsl);  // billed by another loader: no row, but a case number
  Diagnosis(4, 4, "I10");
  Service(5, 1, kTeleUsl, 1, 3, 2.0);  // telemedicine, 3 × 2
  Diagnosis(5, 5, "I10");
  Service(6, 1, kDentalUsl);  // too few labour units to count
  Diagnosis(6, 6, "K021");
  Sql("UPDATE VISITUSL SET VISUSL_UET_CNT = 1, VISUSL_UET_QTTY = 0.005 WHERE VISUSL_ID = 6");
  Service(7, 1, kDentalUsl);  // 1.5 units and a child service of 0.75
  Diagnosis(7, 7, "K021");
  Sql("UPDATE VISITUSL SET VISUSL_UET_CNT = 1, VISUSL_UET_QTTY = 1.5 WHERE VISUSL_ID = 7");
  Service(8, 1, kChildUsl);
  Sql("UPDATE VISITUSL SET VISUSL_ID_PAR = 7, VISUSL_UET_CNT = 1, VISUSL_UET_QTTY = 0.75 "
      "WHERE VISUSL_ID = 8");
  Service(9, 1, kVisitUsl, 2);  // budget: another kind
  Diagnosis(9, 9, "I10");
  Service(10, 1, kVisitUsl);  // not billable
  Diagnosis(10, 10, "I10");
  Sql("UPDATE VISITUSL SET VISUSL_IN_REE = 0 WHERE VISUSL_ID = 10");
  Visit(2, 1, D(10, 2));  // the month before
  Service(11, 2, kVisitUsl);
  Diagnosis(11, 11, "I10");

  TReeHdItmParam kind = LoadKind();
  int caseNo = 0;
  const auto rows = Load(kind, caseNo);
  ASSERT_EQ(rows.size(), 4u);
  ASSERT_TRUE(rows.contains(1) && rows.contains(5) && rows.contains(6) && rows.contains(7));
  EXPECT_EQ(caseNo, 5);  // four rows and the course service

  const auto& r = rows.at(1);
  EXPECT_EQ(r.at("DSUN_CD"), var::Variant{"I10"});
  EXPECT_EQ(r.at("REEHD_ID"), var::Variant{202403});
  EXPECT_EQ(r.at("PRS_CD"), var::Variant{1});
  EXPECT_EQ(r.at("PRS_CD_PAR"), var::Variant{1});
  EXPECT_EQ(r.at("USL_ID"), var::Variant{kVisitUsl});
  EXPECT_EQ(r.at("USL_ID_REE"), var::Variant{kVisitUsl});
  EXPECT_EQ(r.at("VIS_DT").asDate(), D(15));
  EXPECT_EQ(r.at("DT_BEG").asDate(), D(1));
  EXPECT_EQ(r.at("DT_END").asDate(), D(31));
  EXPECT_EQ(r.at("TPP_CD"), var::Variant{1});
  EXPECT_EQ(r.at("INSC_CD"), var::Variant{101});
  EXPECT_EQ(r.at("RGN_CD"), var::Variant{"47"});
  EXPECT_EQ(r.at("RGNTP_CD"), var::Variant{1});
  EXPECT_EQ(r.at("PRSINS_ID"), var::Variant{11});
  EXPECT_EQ(r.at("PRSSL_CLOSED"), var::Variant{1});
  EXPECT_EQ(r.at("SELR_CD"), var::Variant{1});
  EXPECT_EQ(r.at("VISMD_CNT"), var::Variant{1});
  EXPECT_EQ(r.at("PRSCS_NMB"), var::Variant{1});
  EXPECT_EQ(r.at("VISGL_ID"), var::Variant{2});
  EXPECT_EQ(r.at("PLCVIS_ID"), var::Variant{7});    // an OMS row
  EXPECT_EQ(r.at("MDHLPTP_ID"), var::Variant{12});  // outpatient, specialty 76
  EXPECT_TRUE(r.at("PRSDSP_STATE").isNull());       // no observation
  EXPECT_EQ(r.at("PRSCRD_NMB_EXT"), var::Variant{"П.17"});
  EXPECT_TRUE(r.at("CLCR_CD").isNull());
  EXPECT_EQ(r.at("SL_UUID"), r.at("SOURCE_UUID"));
  EXPECT_EQ(r.at("USL_UUID"), r.at("SOURCE_UUID"));
  EXPECT_EQ(r.at("REE_PAY_CF").text(), "1.00");
  EXPECT_EQ(r.at("VISUSL_QTY").text(), "1.00");

  EXPECT_EQ(rows.at(5).at("VISUSL_QTY").text(), "6.00");
  EXPECT_EQ(rows.at(5).at("REE_PAY_CF").text(), "0.50");
  EXPECT_EQ(rows.at(6).at("REE_UET_QTTY").text(), "0.00");
  EXPECT_EQ(rows.at(6).at("REE_UET_CF").text(), "1.00");
  EXPECT_EQ(rows.at(7).at("REE_UET_QTTY").text(), "2.25");
  EXPECT_EQ(rows.at(7).at("REE_UET_CF").text(), "1.00");

  // Case numbers are unique and the dropped row's number is not reused.
  std::set<std::int64_t> cases;
  for (const auto& [id, row] : rows) cases.insert(row.at("REE_CASE_ID").asInt());
  EXPECT_EQ(cases.size(), 4u);
  EXPECT_LE(*cases.rbegin(), 5);
  EXPECT_TRUE(errList.empty());
}

TEST_F(LoadVisitsTest, ContractServices) {
  Visit(1, 7, D(15));
  Service(1, 1, kVisitUsl, {});  // an insurer's contract without a diagnosis: a row
  Sql("UPDATE VISITUSL SET CNTRCTANNX_ID = 1 WHERE VISUSL_ID = 1");
  Service(2, 1, kVisitUsl, {});  // an employer's contract: no policy look-up
  Sql("UPDATE VISITUSL SET CNTRCTANNX_ID = 2 WHERE VISUSL_ID = 2");
  Diagnosis(2, 2, "Z000");
  TReeHdItmParam kind = LoadKind(11);
  int caseNo = 0;
  const auto rows = Load(kind, caseNo);
  ASSERT_EQ(rows.size(), 2u);
  const auto& insurer = rows.at(1);
  EXPECT_TRUE(insurer.at("TPP_CD").isNull());
  EXPECT_TRUE(insurer.at("DSUN_CD").isNull());
  EXPECT_EQ(insurer.at("CNTRCT_ID"), var::Variant{1});
  EXPECT_EQ(insurer.at("CNTRCTANNX_ID"), var::Variant{1});
  EXPECT_EQ(insurer.at("CLCR_CD"), var::Variant{1});
  EXPECT_EQ(insurer.at("INSC_CD"), var::Variant{103});  // the voluntary policy
  EXPECT_EQ(insurer.at("RGN_CD"), var::Variant{"78"});
  EXPECT_TRUE(insurer.at("RGNTP_CD").isNull());
  EXPECT_TRUE(insurer.at("PLCVIS_ID").isNull());
  EXPECT_TRUE(insurer.at("MDHLPTP_ID").isNull());
  const auto& employer = rows.at(2);
  EXPECT_TRUE(employer.at("INSC_CD").isNull());
  EXPECT_EQ(employer.at("PRS_CD_PAR"), var::Variant{7});
  EXPECT_EQ(employer.at("CNTRCT_ID"), var::Variant{2});
}

// A service with oncology cases makes a row of each, in the order of the cases; a service of a
// case counts only while the case is not paid by the service; a direction gives its clinic.
TEST_F(LoadVisitsTest, OncologyCasesCasesAndDirections) {
  Visit(1, 1, D(15));
  Service(1, 1, kVisitUsl);
  Diagnosis(1, 1, "C50");
  Sql("INSERT INTO PERSSLONC (PRSSLONC_ID, PRS_ID, VISUSL_ID) VALUES (32, 1, 1)");
  Sql("INSERT INTO PERSSLONC (PRSSLONC_ID, PRS_ID, VISUSL_ID) VALUES (31, 1, 1)");
  Sql("INSERT INTO PERSSLUCH (PRSSL_ID, PRS_CD, PRSSL_USL_PAY) VALUES (5, 1, 0)");
  Sql("INSERT INTO PERSSLUCH (PRSSL_ID, PRS_CD, PRSSL_USL_PAY) VALUES (6, 1, 1)");
  Sql("INSERT INTO PERSDIR (PRSDIR_CD, PRS_CD, LPU_ID) VALUES (9, 1, 44)");
  Service(2, 1, kVisitUsl);  // of a case not paid by the service, by direction
  Diagnosis(2, 2, "I10");
  Sql("UPDATE VISITUSL SET PRSSL_ID = 5, PRSDIR_ID = 9 WHERE VISUSL_ID = 2");
  Service(3, 1, kVisitUsl);  // of a case paid by the service: no row, no case number
  Diagnosis(3, 3, "I10");
  Sql("UPDATE VISITUSL SET PRSSL_ID = 6 WHERE VISUSL_ID = 3");
  Service(4, 1, kVisitUsl);  // a direction that is not there: no clinic
  Diagnosis(4, 4, "I10");
  Sql("UPDATE VISITUSL SET PRSDIR_ID = 10 WHERE VISUSL_ID = 4");

  TReeHdItmParam kind = LoadKind();
  int caseNo = 0;
  ASSERT_TRUE(engine.LoadVisits(kind, caseNo, errList)) << engine.LastError();
  EXPECT_EQ(caseNo, 4);
  const auto rows =
      RowsInCaseOrder(kind, "REE_CASE_ID, VISUSL_ID, PRSSLONC_ID, LPU_ID_DIR, PRSDIR_CD");
  EXPECT_EQ(rows,
            (std::vector<std::string>{"1 1 31 - -", "2 1 32 - -", "3 2 - 44 9", "4 4 - - 10"}));
}

// The rows are numbered in the order of patient, visit date, visit, service code, count,
// quantity (none first) and service, then diagnosis; a diagnosis given twice makes one row.
TEST_F(LoadVisitsTest, RowsAreNumberedInTheSourceOrderAndTakenOnce) {
  Visit(1, 2, D(10));
  Service(1, 1, kVisitUsl);
  Diagnosis(1, 1, "I10");
  Visit(2, 1, D(20));
  Service(2, 2, kTeleUsl);
  Diagnosis(2, 2, "I10");
  Service(3, 2, kVisitUsl, 1, 1, 2.0);
  Diagnosis(3, 3, "I10");
  Service(4, 2, kVisitUsl, 1, 1, 2.0);
  Diagnosis(4, 4, "I10");
  Sql("UPDATE VISITUSL SET VISUSL_QTY = NULL WHERE VISUSL_ID = 4");
  Service(5, 2, kVisitUsl);  // two main diagnoses, one of them given twice
  Diagnosis(5, 5, "J06");
  Diagnosis(6, 5, "I10");
  Diagnosis(7, 5, "J06 ");
  Visit(3, 1, D(5));
  Service(6, 3, kVisitUsl);
  Diagnosis(8, 6, "I10");

  TReeHdItmParam kind = LoadKind();
  int caseNo = 0;
  ASSERT_TRUE(engine.LoadVisits(kind, caseNo, errList)) << engine.LastError();
  const auto rows = RowsInCaseOrder(kind, "REE_CASE_ID, VISUSL_ID, TRIM(DSUN_CD)");
  EXPECT_EQ(rows, (std::vector<std::string>{"1 6 I10", "2 4 I10", "3 5 I10", "4 5 J06", "5 3 I10",
                                            "6 2 I10", "7 1 I10"}));
}

TEST_F(LoadVisitsTest, EditClosedKindTakesOnlyClosedServices) {
  Visit(1, 1, D(15));
  Service(1, 1, kVisitUsl);
  Diagnosis(1, 1, "I10");
  Service(2, 1, kVisitUsl);
  Diagnosis(2, 2, "I10");
  Sql("UPDATE VISITUSL SET VISUSL_EDIT_CLOSED = 1 WHERE VISUSL_ID = 2");
  TReeHdItmParam kind = LoadKind();
  kind.EditClosed = true;
  int caseNo = 0;
  const auto rows = Load(kind, caseNo);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows.contains(2));
  EXPECT_NE(engine.LastSQL().find("VISUSL_EDIT_CLOSED = 1"), std::string::npos);
}

TEST_F(LoadVisitsTest, ExceptionBillsInterTerritorialVisitsOfTheMonthBefore) {
  Sql("INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
      "REEHDITM_DT_END, REEHDITM_LEV, REEHDITM_ID_PAR, RGNTP_ID) "
      "VALUES (12, 202403, 1, 1, ?, ?, 1, ?, 2)",
      {D(1, 2), D(31), kOmsKind});
  Visit(1, 1, D(10, 2));  // territorial, February: left out
  Service(1, 1, kVisitUsl);
  Diagnosis(1, 1, "I10");
  Visit(2, 2, D(10, 2));  // inter-territorial, February: billed by the exception
  Service(2, 2, kVisitUsl);
  Diagnosis(2, 2, "I10");
  Visit(3, 1, D(10, 4));  // after both periods
  Service(3, 3, kVisitUsl);
  Diagnosis(3, 3, "I10");
  TReeHdItmParam kind = LoadKind();
  ASSERT_EQ(kind.Excepts.size(), 1u);
  int caseNo = 0;
  const auto rows = Load(kind, caseNo);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.at(2).at("RGNTP_CD"), var::Variant{2});
  EXPECT_EQ(caseNo, 2);  // the territorial row took a number before it was judged
}

TEST_F(LoadVisitsTest, DispensaryStatusAndOwnStatus) {
  Visit(1, 1, D(10, 1));
  Service(1, 1, kVisitUsl);
  Diagnosis(1, 1, "I10");
  Sql("INSERT INTO PERSDISP (PRSDSP_ID, PRS_CD, VISDS_ID_BEG) VALUES (1, 1, 1)");
  Visit(2, 1, D(15));
  Service(2, 2, kVisitUsl);
  Diagnosis(2, 2, "I10");
  Service(3, 2, kVisitUsl);  // its own status wins
  Diagnosis(3, 3, "I10");
  Sql("UPDATE VISITUSL SET PRSDSP_STATE = 6 WHERE VISUSL_ID = 3");
  TReeHdItmParam kind = LoadKind();
  int caseNo = 0;
  const auto rows = Load(kind, caseNo);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.at(2).at("PRSDSP_STATE"), var::Variant{1});
  EXPECT_EQ(rows.at(3).at("PRSDSP_STATE"), var::Variant{6});
}

TEST_F(LoadVisitsTest, AFailingRowStopsTheLoaderNamingThePatient) {
  Visit(1, 1, D(15));
  Service(1, 1, kVisitUsl);
  Diagnosis(1, 1, "I10");
  for (const char* code : {"A1", "B2", "C3", "D4", "E5", "F6", "G7", "H8", "I9"})
    Sql("INSERT INTO VISITUSLSPCOCCUR (VISUSL_ID, SPCOCCUR_CD) VALUES (1, ?)", {code});
  TReeHdItmParam kind = LoadKind();
  int caseNo = 0;
  EXPECT_FALSE(engine.LoadVisits(kind, caseNo, errList));
  EXPECT_EQ(engine.LastError(),
            "Набор кодов особых случаев: A1,B2,C3,D4,E5,F6,G7,H8,I9 для пациента: 1 превышает 24 "
            "символов!1");
}

TEST_F(LoadVisitsTest, AMissingInsurerIsReportedAndTheRowStillWritten) {
  Policy(13, 3, 1, 104);
  Visit(1, 3, D(15));
  Service(1, 1, kVisitUsl);
  Diagnosis(1, 1, "I10");
  TReeHdItmParam kind = LoadKind();
  int caseNo = 0;
  const auto rows = Load(kind, caseNo);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows.at(1).at("INSC_CD").isNull());
  ASSERT_EQ(errList.size(), 1u);
  EXPECT_EQ(errList.text(0), "Не найдена активная СМО для пациента с кодом: 3");
}

}  // namespace
}  // namespace calctest
