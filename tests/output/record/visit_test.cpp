// A single visit service with its child services: priced from the registry row, telemedicine
// paid at the row's factor, children without a price of their own, and a visit service
// without a service code; the closing visit of a mobile team's case.
#include <gtest/gtest.h>

#include "record_fixture.h"

namespace recordtest {
namespace {

class VisitTest : public RecordTest {
 protected:
  void SetUp() override {
    exec({
        "INSERT INTO OPERATION (OPER_ID, OPER_CD) VALUES (4, 'A05.10')",
        "INSERT INTO VISITMED (VISMD_CD, PRS_CD, VIS_DT) VALUES (70, 7, '04.03.2024')",
        "INSERT INTO VISITUSL (VISUSL_ID, VISMD_CD, USL_CD, VISUSL_CNT, VISUSL_QTY, "
        "VISUSL_UUID) VALUES (71, 70, 100, 2, 1, "
        "CHAR_TO_UUID('00000000-0000-0000-0000-000000000071'))",
        "INSERT INTO VISITUSL (VISUSL_ID, VISMD_CD, VISUSL_ID_PAR, OPER_ID, VISUSL_UUID) VALUES "
        "(72, 70, 71, 4, CHAR_TO_UUID('00000000-0000-0000-0000-000000000072'))",
        "INSERT INTO VISITDS (VISDS_ID, VISUSL_ID, DSUN_CD, DSTP_CD) VALUES (1, 71, 'J069', 1)",
    });
  }
  void addVisitRow(const Values& more = {}) {
    Values values{{"VISUSL_ID", 71},         {"VISMD_CD", 70},
                  {"USL_CD_EXT", "B01.001"}, {"C_USL_PRICE", var::Decimal{25000, 2}},
                  {"USL_IS_TELE", 1},        {"REE_PAY_CF", var::Decimal{80, 2}}};
    values.insert(values.end(), more.begin(), more.end());
    addRow(values);
  }
};

TEST_F(VisitTest, MainServiceCarriesThePriceAndChildrenFollow) {
  addVisitRow();
  ASSERT_TRUE(build()) << rslt_->LastError;
  EXPECT_EQ(letters(), "ZSUU");
  const auto code = column("U", "CODE_USL"), tariff = column("U", "TARIF"),
             sum = column("U", "SUMV"), factor = column("U", "NPL_CF"),
             quantity = column("U", "KOL_USL"), vme = column("U", "VID_VME");
  ASSERT_EQ(code.size(), 2u);
  EXPECT_EQ(code[0].text(), "B01.001");
  EXPECT_EQ(tariff[0].text(), "250.00");
  EXPECT_EQ(quantity[0].text(), "2.00");
  EXPECT_EQ(factor[0].text(), "0.80");
  EXPECT_EQ(sum[0].text(), "400.00");
  EXPECT_EQ(code[1].text(), "B01.001");
  EXPECT_TRUE(tariff[1].isNull());
  EXPECT_EQ(sum[1].text(), "0.00");
  EXPECT_EQ(vme[1].text(), "A05.10");
  EXPECT_EQ(column("U", "IDSERV")[1].text(), "00000000-0000-0000-0000-000000000072");
  EXPECT_EQ(column("U", "DS1")[1].text(), "J06.9");
  EXPECT_EQ(first("S", "SUM_M").text(), "400.00");
  EXPECT_EQ(first("S", "TELEMED").intOr(0), 1);
}

// A billed visit of the day hospital's group without a course (an examination there) is priced
// from its visit services, not written as 0.00.
TEST_F(VisitTest, ADayHospitalVisitWithoutACourseIsPricedFromItsServices) {
  addVisitRow({{"USLGRP_CD", 2}});
  ASSERT_TRUE(build()) << rslt_->LastError;
  EXPECT_EQ(letters(), "ZSUU");
  EXPECT_EQ(first("Z", "USL_OK").intOr(0), 2);
  EXPECT_EQ(first("U", "SUMV").text(), "400.00");
  EXPECT_EQ(first("S", "SUM_M").text(), "400.00");
}

TEST_F(VisitTest, AVisitServiceWithoutServiceCodeHasNoPrice) {
  exec({"UPDATE VISITUSL SET USL_CD = NULL WHERE VISUSL_ID = 71"});
  addVisitRow();
  ASSERT_TRUE(build()) << rslt_->LastError;
  EXPECT_EQ(letters(), "ZSUU");
  for (const char* name : {"CODE_USL", "TARIF"})
    for (const auto& v : column("U", name)) EXPECT_TRUE(v.isNull()) << name;
  EXPECT_EQ(first("U", "KOL_USL").text(), "1.00");
  EXPECT_EQ(first("U", "SUMV").text(), "0.00");
  EXPECT_EQ(first("S", "SUM_M").text(), "0.00");
}

// The registry dataset merges the rows of one patient, service, doctor and day, summing their
// count, quantity and sum; the written service stands for all of them.
TEST_F(VisitTest, AMergedRowWritesTheQuantityAndSumOfAllItsRows) {
  addRow({{"VISUSL_ID", 71},
          {"VISMD_CD", 70},
          {"USL_CD_EXT", "B01.001"},
          {"C_USL_PRICE", var::Decimal{25000, 2}},
          {"USL_CNT", 2},
          {"USL_QTY", var::Decimal{400, 2}},
          {"USL_SM", var::Decimal{100000, 2}}});
  ASSERT_TRUE(build()) << rslt_->LastError;
  EXPECT_EQ(first("U", "KOL_USL").text(), "4.00");
  EXPECT_EQ(first("U", "SUMV").text(), "1000.00");
  EXPECT_EQ(first("S", "SUM_M").text(), "1000.00");
}

// By work units the sum of the merged rows, each rounded on its own, is written whole.
TEST_F(VisitTest, AMergedRowByWorkUnitsWritesTheSumOfItsRows) {
  exec({"UPDATE VISITUSL SET VISUSL_UET_CNT = 1, VISUSL_UET_QTTY = 1.5 WHERE VISUSL_ID = 71"});
  addRow({{"VISUSL_ID", 71},
          {"VISMD_CD", 70},
          {"USL_CD_EXT", "B01.001"},
          {"C_USL_PRICE", var::Decimal{25000, 2}},
          {"USL_CALC_FOR_WORK", 1},
          {"USL_CNT", 2},
          {"USL_QTY", var::Decimal{400, 2}},
          {"USL_SM", var::Decimal{75001, 2}}});
  ASSERT_TRUE(build()) << rslt_->LastError;
  EXPECT_EQ(first("U", "KOL_UET").text(), "3.00");
  EXPECT_EQ(first("U", "SUMV").text(), "750.01");
  EXPECT_EQ(first("S", "SUM_M").text(), "750.01");
}

// A visit billed in a hospital group has no course; its own service carries its sum.
TEST_F(VisitTest, AVisitInAHospitalGroupWritesItsOwnService) {
  addRow({{"VISUSL_ID", 71},
          {"VISMD_CD", 70},
          {"USLGRP_CD", 2},
          {"USL_CD_EXT", "B01.001"},
          {"C_USL_PRICE", var::Decimal{25000, 2}}});
  ASSERT_TRUE(build()) << rslt_->LastError;
  EXPECT_EQ(first("Z", "USL_OK").intOr(0), 2);
  EXPECT_EQ(first("U", "CODE_USL").text(), "B01.001");
  EXPECT_EQ(first("U", "SUMV").text(), "500.00");
  EXPECT_EQ(first("S", "SUM_M").text(), "500.00");
}

TEST_F(RecordTest, TheClosingVisitOfAMobileTeamIsPricedAtOnePointZeroFive) {
  params_.FmtOutID = 4;
  exec({
      "INSERT INTO PERSSLUCH (PRSSL_ID, PRS_CD) VALUES (50, 7)",
      "INSERT INTO VISITMED (VISMD_CD, PRS_CD, VIS_DT) VALUES (60, 7, '04.03.2024')",
      "INSERT INTO VISITUSL (VISUSL_ID, VISMD_CD, USL_CD, VISUSL_CNT, VISUSL_QTY, VISUSL_IN_REE, "
      "PRSSL_ID, PRSSL_CLOSED) VALUES (61, 60, 100, 1, 1, 1, 50, 1)",
      "INSERT INTO VISITDS (VISDS_ID, VISUSL_ID, DSUN_CD, DSTP_CD) VALUES (1, 61, 'Z000', 1)",
  });
  addRow({{"PRSSL_ID", 50},
          {"PRSSL_MOBILE", 1},
          {"USL_CD_EXT", "B04.026"},
          {"C_USL_PRICE", var::Decimal{10000, 2}}});
  ASSERT_TRUE(build()) << rslt_->LastError;
  EXPECT_EQ(letters(), "ZSU");
  EXPECT_EQ(first("U", "TARIF").text(), "100.00");
  EXPECT_EQ(first("U", "NPL_CF").text(), "1.05");
  EXPECT_EQ(first("U", "SUMV").text(), "105.00");
  EXPECT_EQ(first("S", "SUM_M").text(), "105.00");
}

}  // namespace
}  // namespace recordtest
