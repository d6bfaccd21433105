// The loaders of treatment courses, completed cases and psychiatric courses against a small
// clinic: which rows each writes, their case numbers, quantities and coefficients, and the
// correction of the case headers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "calc/kind/kind_run.h"
#include "calc/loaders/source_loaders.h"
#include "calc_fixture.h"

namespace calctest {
namespace {

// Services of the sources (USL_CD), each in a group of its own day rule.
constexpr int kStayUsl = 2001;     // code 2, first and last day count twice
constexpr int kStayOneUsl = 2002;  // code 2, first and last day one
constexpr int kChosenUsl = 2003;   // code 2, chosen days
constexpr int kDayUsl = 2004;      // code 2, billed per day
constexpr int kRunningUsl = 2005;  // code 5
constexpr int kOperUsl = 2006;     // an operation
constexpr int kCaseUsl = 3001;     // code 3, the case's service
constexpr int kPsychUsl = 4001;    // code 4

struct Row {
  std::int64_t caseNo;
  std::string usl;
  int closed;
  std::string visDt;
  std::string qty;
  std::string dtBeg, dtEnd;
  std::string extra;  // a column a test asks for
};

class LoadSourcesTest : public CalcDb {
 protected:
  LoadSourcesTest() {
    Policy(11, 1, 1, 101);
    Sql("INSERT INTO USLGRP (USLGRP_CD, USLGRP_FIRST_LAST_ONE_DAY, USLGRP_PRSCS_DT_SEL) VALUES "
        "(10, 0, 0)");
    Sql("INSERT INTO USLGRP (USLGRP_CD, USLGRP_FIRST_LAST_ONE_DAY, USLGRP_PRSCS_DT_SEL) VALUES "
        "(11, 1, 0)");
    Sql("INSERT INTO USLGRP (USLGRP_CD, USLGRP_FIRST_LAST_ONE_DAY, USLGRP_PRSCS_DT_SEL) VALUES "
        "(12, 0, 1)");
    const std::string usl =
        "INSERT INTO USL (USL_CD, SELR_CD, USLGRP_CD, USLTP_ID, PRGTP_ID, USL_CALC_FOR_WORK) "
        "VALUES (?, ?, ?, 1, 1, ?)";
    Sql(usl, {kStayUsl, 2, 10, 0});
    Sql(usl, {kStayOneUsl, 2, 11, 0});
    Sql(usl, {kChosenUsl, 2, 12, 0});
    Sql(usl, {kDayUsl, 2, 10, 0});
    Sql(usl, {kRunningUsl, 5, 10, 0});
    Sql(usl, {kOperUsl, 1, 3, 0});
    Sql(usl, {kCaseUsl, 3, 3, 0});
    Sql(usl, {kPsychUsl, 4, 10, 0});
    for (int m = 1; m <= 6; ++m) {
      if (m == 3) continue;  // the fixture's OMS kind
      const var::Date beg = D(1, m);
      const var::Date next = D(1, m + 1);
      Sql("INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
          "REEHDITM_DT_END, REEHDITM_LEV) VALUES (?, ?, 1, 1, ?, ?, 0)",
          {20 + m, 202400 + m, beg, var::Date{next.days - 1}});
    }
    Sql("INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV) VALUES (32, 202402, 1, NULL, ?, ?, 0)",
        {D(1, 2), D(29, 2)});
  }

  void SetUp() override { dtMdObj.WriteTransaction().start(); }
  void TearDown() override { dtMdObj.WriteTransaction().rollback(); }

  void Run(const std::string& sql, std::initializer_list<var::Variant> params = {}) {
    db::Transaction& tx = dtMdObj.WriteTransaction();
    db::Statement st{tx, sql};
    st.execute(tx, params);
  }

  // A course of patient 1 under OMS, closed for entry.
  void Course(int id, var::Variant usl, var::Date beg, var::Variant end, var::Variant uslDay = {},
              var::Variant parent = {}) {
    Run("INSERT INTO PERSCURS (PRSCS_CD, PRSCS_ID_PAR, PRS_CD, USL_ID, USL_ID_DAY, TPP_CD, "
        "PRSCS_DT_BEG, PRSCS_DT_END, PRSCS_CLOSED, LPU_ID, RGNSELTP_ID, RSLTOBR_ID, PRSCS_UUID) "
        "VALUES (?, ?, 1, ?, ?, 1, ?, ?, 1, 1, 0, 7, GEN_UUID())",
        {id, parent, usl, uslDay, beg, end});
  }

  // The kind's rows in insertion order, with one more column.
  std::vector<Row> Rows(const std::string& extra = "''", int kind = kOmsKind) {
    db::Transaction& tx = dtMdObj.WriteTransaction();
    db::Statement st{tx,
                     fmt::format("SELECT REE_CASE_ID, USL_ID, PRSSL_CLOSED, VIS_DT, VISUSL_QTY, "
                                 "DT_BEG, DT_END, {} FROM REESTR WHERE REEHDITM_ID = ? "
                                 "ORDER BY REE_CASE_ID, PRSSL_CLOSED, VIS_DT, USL_ID",
                                 extra)};
    st.execute(tx, {kind});
    std::vector<Row> rows;
    auto text = [](const var::Variant& v) { return v.isNull() ? std::string{"-"} : v.text(); };
    auto day = [](const var::Variant& v) {
      return v.isNull() ? std::string{"-"} : v.asDate().text().substr(0, 5);
    };
    while (st.fetch())
      rows.push_back({st.value(0).asInt(), text(st.value(1)), static_cast<int>(st.value(2).asInt()),
                      day(st.value(3)),
                      st.value(4).isNull() ? "-" : var::Variant{st.value(4).asDecimal(2)}.text(),
                      day(st.value(5)), day(st.value(6)), text(st.value(7))});
    return rows;
  }

  // Runs a loader on the kind as the pipeline does, numbering cases on from caseNo.
  void Load(KindStep& step, TReeHdItmParam& kind, std::int16_t selrCd = 0) {
    KindStatements statements{dtMdObj};
    const bool cancel = false;
    KindProgress progress{nullptr, cancel};
    KindRun run{dtMdObj, dtMdObj.WriteTransaction(), statements, progress, kind, errList, false};
    run.caseNo = caseNo;
    run.selrCd = selrCd;
    step.Run(run);
    caseNo = run.caseNo;
  }

  int caseNo = 0;
  CourseLoader courses;
  CaseLoader cases;
  PsychCourseLoader psych;
};

std::size_t Count(const std::vector<Row>& rows, int closed) {
  std::size_t n = 0;
  for (const Row& r : rows) n += r.closed == closed;
  return n;
}

// Treatment courses ----------------------------------------------------------------------------

struct CourseCase {
  const char* name;
  int usl;
  var::Date beg, end;
  std::size_t details;
  std::string headerQty;
};

const CourseCase kCourseCases[] = {
    {"TwoEndsCountTwice", kStayUsl, D(1), D(10), 10, "10.00"},
    {"FlagOneCountsOnce", kStayOneUsl, D(1), D(10), 9, "9.00"},
    {"SameDay", kStayOneUsl, D(5), D(5), 1, "1.00"},
};

TEST_F(LoadSourcesTest, ClosedCourseDaysAndHeader) {
  for (const CourseCase& c : kCourseCases) {
    SCOPED_TRACE(c.name);
    Run("DELETE FROM REESTR");
    Run("DELETE FROM PERSCURS");
    Course(40, c.usl, c.beg, c.end);
    TReeHdItmParam kind = LoadKind();
    caseNo = 0;
    ASSERT_NO_THROW(Load(courses, kind, 2));
    const auto rows = Rows();
    EXPECT_EQ(Count(rows, 0), c.details);
    ASSERT_EQ(Count(rows, 1), 1u);
    EXPECT_EQ(rows.back().qty, c.headerQty);
    EXPECT_EQ(rows.front().visDt, c.beg.text().substr(0, 5));
    EXPECT_EQ(caseNo, 1);
  }
}

TEST_F(LoadSourcesTest, ChosenDaysAndNoneOfThem) {
  Course(40, kChosenUsl, D(1), D(20));
  for (const var::Date& d : {D(12), D(3), D(7)})
    Run("INSERT INTO PERSCURSDT (PRSCS_ID, PRSCSDT_DT) VALUES (40, ?)", {d});
  Course(41, kChosenUsl, D(1), D(20));
  TReeHdItmParam kind = LoadKind();
  ASSERT_NO_THROW(Load(courses, kind, 2));
  const auto rows = Rows("PRSCS_CD");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].visDt, "03.03");
  EXPECT_EQ(rows[1].visDt, "07.03");
  EXPECT_EQ(rows[2].visDt, "12.03");
  EXPECT_EQ(rows[3].qty, "3.00");
  for (const Row& r : rows) EXPECT_EQ(r.extra, "40");
  EXPECT_EQ(caseNo, 2);  // the course without days still took a number
}

TEST_F(LoadSourcesTest, ParentAndChildShareOneCase) {
  Course(50, kStayUsl, D(1, 2), D(28, 2));  // the parent ended last month
  Course(51, kStayUsl, D(10), D(11), {}, 50);
  Course(60, kStayUsl, D(20), D(20));
  TReeHdItmParam kind = LoadKind();
  ASSERT_NO_THROW(Load(courses, kind, 2));
  const auto rows = Rows("PRSCS_CD");
  std::set<std::string> courses50;
  for (const Row& r : rows) {
    if (r.caseNo == 1) courses50.insert(r.extra);
    if (r.extra == "60") {
      EXPECT_EQ(r.caseNo, 2);
    }
  }
  EXPECT_EQ(courses50, (std::set<std::string>{"50", "51"}));
  EXPECT_EQ(caseNo, 2);
}

TEST_F(LoadSourcesTest, RunningCourseIsCutToTheMonth) {
  Course(40, kRunningUsl, D(20, 2), {});
  Run("INSERT INTO PERSCURSDIAGN (PRSCSDGN_ID, PRSCS_ID, DSUN_CD, DSTP_CD, PRSCSDGN_FINAL) "
      "VALUES (1, 40, 'I10', 1, 0)");
  TReeHdItmParam kind = LoadKind();
  ASSERT_NO_THROW(Load(courses, kind, 5));
  const auto rows = Rows("DSUN_CD");
  ASSERT_EQ(rows.size(), 32u);
  EXPECT_EQ(rows.front().visDt, "01.03");
  EXPECT_EQ(rows.back().qty, "31.00");
  EXPECT_EQ(rows.back().dtBeg, "01.03");
  EXPECT_EQ(rows.back().dtEnd, "31.03");
  EXPECT_EQ(rows.back().extra, "I10");  // the current diagnosis of a course still running
}

TEST_F(LoadSourcesTest, PayCoefficientOfTheHeader) {
  struct {
    var::Variant npl, cf;
    var::Date end;
    std::string expected;
  } cases[] = {
      {1, 0.5, D(20), "0.50"},  // a planned course: its coefficient whatever its length
      {{}, 0.7, D(4), "0.70"},  // three days
      {{}, 0.7, D(5), "1.00"},  // four days
      {1, {}, D(4), "0.00"},    // planned without a coefficient
  };
  for (const auto& c : cases) {
    Run("DELETE FROM REESTR");
    Run("DELETE FROM PERSCURS");
    Course(40, kStayOneUsl, D(1), c.end);
    Run("UPDATE PERSCURS SET PRSCS_NPL = ?, PRSCS_NPL_CF = ?", {c.npl, c.cf});
    TReeHdItmParam kind = LoadKind();
    ASSERT_NO_THROW(Load(courses, kind, 2));
    EXPECT_EQ(Rows("REE_PAY_CF").back().extra, c.expected) << c.end.text();
  }
}

TEST_F(LoadSourcesTest, OperationsOfACourseWithoutAServiceOfItsOwn) {
  // No service at all: two operation rows only.
  Course(40, {}, D(1), D(5));
  // A day service and no service of its own: day rows, header and operation rows; without a
  // service of its own the course has no group, so its first and last day are one.
  Course(41, {}, D(10), D(11), kDayUsl);
  const std::string op =
      "INSERT INTO PERSCURSOPER (PRSCSOP_ID, PRSCS_ID, USL_ID, PRSCSOP_DT_BEG, PRSCSOP_CNT, "
      "PRSCSOP_UUID) VALUES (?, ?, ?, ?, 1, GEN_UUID())";
  Run(op, {1, 40, kOperUsl, D(2)});
  Run(op, {2, 40, kOperUsl, D(3)});
  Run(op, {3, 41, kOperUsl, D(10)});
  Run(op, {4, 41, {}, D(10)});  // without a service: no row
  TReeHdItmParam kind = LoadKind();
  ASSERT_NO_THROW(Load(courses, kind, 2));
  const auto rows = Rows("PRSCSOP_ID");
  std::vector<std::string> shape;
  for (const Row& r : rows)
    shape.push_back(fmt::format("{} {} {} {}", r.caseNo, r.usl, r.closed, r.extra));
  EXPECT_EQ(shape, (std::vector<std::string>{"1 2006 1 1", "1 2006 1 2", "2 2004 0 -", "2 2004 1 -",
                                             "2 2006 1 3"}));
}

TEST_F(LoadSourcesTest, AnOpenCourseOperationEndsAtTheKindsEnd) {
  Course(40, {}, D(20, 2), {}, kDayUsl);
  Run("UPDATE USL SET SELR_CD = 5 WHERE USL_CD = ?", {kDayUsl});
  const std::string op =
      "INSERT INTO PERSCURSOPER (PRSCSOP_ID, PRSCS_ID, USL_ID, PRSCSOP_DT_BEG, PRSCSOP_CNT, "
      "PRSCSOP_UUID) VALUES (?, 40, ?, ?, 1, GEN_UUID())";
  Run(op, {1, kOperUsl, D(25, 2)});  // billed in February
  Run(op, {2, kOperUsl, D(5)});
  TReeHdItmParam kind = LoadKind();
  ASSERT_NO_THROW(Load(courses, kind, 5));
  // Not taken by the code-2 loader as well: its own services are billed by another code.
  ASSERT_NO_THROW(Load(courses, kind, 2));
  const auto rows = Rows("PRSCSOP_ID");
  std::vector<Row> ops;
  for (const Row& r : rows)
    if (r.extra != "-") ops.push_back(r);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].extra, "2");
  EXPECT_EQ(ops[0].dtEnd, "31.03");
  EXPECT_EQ(Count(rows, 1), 2u);  // the header and the operation
}

TEST_F(LoadSourcesTest, AFailedRowNamesThePatient) {
  Course(40, kStayUsl, D(1), D(2));
  // Seven codes make a set of 34 characters, more than the registry holds.
  for (const char* code : {"1001", "1002", "1003", "1004", "1005", "1006", "1007"})
    Run("INSERT INTO PERSCURSSPCOCCUR (PRSCS_ID, SPCOCCUR_CD) VALUES (40, ?)", {code});
  TReeHdItmParam kind = LoadKind();
  try {
    Load(courses, kind, 2);
    FAIL() << "the loader took a set too long for its column";
  } catch (const std::exception& e) {
    EXPECT_THAT(e.what(), testing::EndsWith("(PrsId = 1)"));
  }
}

// Completed cases ------------------------------------------------------------------------------

TEST_F(LoadSourcesTest, CaseDetailRowsHeaderAndCorrection) {
  Run("INSERT INTO PERSSLUCH (PRSSL_ID, PRS_CD, USL_CD, DSUN_CD, TPP_CD, PRSSL_DT_BEG, "
      "PRSSL_DT_END, LPU_ID, RGNSELTP_ID, PRSSL_USL_PAY, PRSSL_UUID) VALUES (7, 1, ?, 'I10', 1, "
      "?, ?, 1, 0, 1, GEN_UUID())",
      {kCaseUsl, D(4), D(12)});
  Visit(1, 1, D(4));
  Visit(2, 1, D(8));
  Visit(3, 1, D(12));
  const std::string service =
      "INSERT INTO VISITUSL (VISUSL_ID, VISMD_CD, USL_CD, VISUSL_CNT, VISUSL_QTY, TPP_CD, "
      "PRSSL_ID, PRSSL_CLOSED, VISUSL_UET_CNT, VISUSL_UET_QTTY, VISUSL_IN_REE, VISUSL_UUID) "
      "VALUES (?, ?, ?, 1, ?, 1, 7, ?, ?, ?, ?, GEN_UUID())";
  Run(service, {1, 1, kVisitUsl, 1.0, 0, 3, 0.001, 1});  // 0.003 units: rounded to 0.00
  Run(service, {2, 2, kVisitUsl, 2.0, 0, 3, 0.003, 1});  // 0.009: 0.01
  Run(service, {3, 3, kVisitUsl, 1.5, 1, 1, 1.254, 1});  // closing, 1.25
  Run(service, {4, 3, kVisitUsl, 9.0, 0, 0, 0.0, 0});    // not for the registry
  TReeHdItmParam kind = LoadKind();
  ASSERT_NO_THROW(Load(cases, kind));
  const auto rows = Rows("REE_UET_QTTY");
  std::vector<std::string> shape;
  for (const Row& r : rows)
    shape.push_back(fmt::format("{} {} {} {} {}", r.caseNo, r.usl, r.closed, r.qty, r.extra));
  EXPECT_EQ(shape, (std::vector<std::string>{"1 1001 0 1.00 0.00", "2 1001 0 2.00 0.01",
                                             "3 1001 0 1.50 1.25", "3 3001 1 4.50 1.26"}));
  const auto visits = Rows("VISMD_CNT");
  EXPECT_EQ(visits.back().extra, "3");
  EXPECT_EQ(caseNo, 3);
}

TEST_F(LoadSourcesTest, CaseWithoutBilledServiceOrNotPaidAsACase) {
  const std::string slCase =
      "INSERT INTO PERSSLUCH (PRSSL_ID, PRS_CD, USL_CD, TPP_CD, PRSSL_DT_BEG, PRSSL_DT_END, "
      "LPU_ID, RGNSELTP_ID, PRSSL_USL_PAY, PRSSL_UUID) VALUES (?, 1, ?, 1, ?, ?, 1, 0, ?, "
      "GEN_UUID())";
  Run(slCase, {7, 9999, D(4), D(5), 1});      // its service does not exist: details only
  Run(slCase, {8, kCaseUsl, D(4), D(5), 0});  // not paid as a case: nothing
  Visit(1, 1, D(5));
  const std::string service =
      "INSERT INTO VISITUSL (VISUSL_ID, VISMD_CD, USL_CD, VISUSL_CNT, VISUSL_QTY, TPP_CD, "
      "PRSSL_ID, PRSSL_CLOSED, VISUSL_UUID) VALUES (?, 1, ?, 1, 1, 1, ?, 1, GEN_UUID())";
  Run(service, {1, kVisitUsl, 7});
  Run(service, {2, kVisitUsl, 8});
  TReeHdItmParam kind = LoadKind();
  ASSERT_NO_THROW(Load(cases, kind));
  const auto rows = Rows("PRSSL_ID");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].closed, 0);
  EXPECT_EQ(rows[0].extra, "7");
}

// Psychiatric courses --------------------------------------------------------------------------

TEST_F(LoadSourcesTest, PsychiatricSegmentsAreBilledInTheirMonths) {
  // 01.01-15.03 of 2024: full segments 01.01-30.01 (due in February), 31.01-29.02 (February)
  // and the closing 01.03-15.03 (March, 14 days, the course's result).
  Course(40, kPsychUsl, D(1, 1), D(15, 3));
  Run("UPDATE PERSCURS SET PRSCS_DSP_EXISTS = 1");
  // Neither an exception of January nor another clinic's January ends too early for the first
  // segment: only the clinic's own months count.
  Run("INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
      "REEHDITM_DT_END, REEHDITM_LEV, REEHDITM_ID_PAR) VALUES (41, 202401, 1, 1, ?, ?, 1, 21)",
      {D(1, 1), D(28, 2)});
  Run("INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
      "REEHDITM_DT_END, REEHDITM_LEV) VALUES (42, 202401, 2, 1, ?, ?, 0)",
      {D(1, 1), D(29, 2)});
  Run("INSERT INTO PERSCURSOPER (PRSCSOP_ID, PRSCS_ID, USL_ID, PRSCSOP_DT_BEG, PRSCSOP_CNT, "
      "PRSCSOP_UUID) VALUES (1, 40, ?, ?, 1, GEN_UUID())",
      {kOperUsl, D(10, 2)});
  std::vector<std::string> billed;
  for (int kindId : {21, 22, kOmsKind, 24}) {
    TReeHdItmParam kind = LoadKind(kindId);
    caseNo = 0;
    ASSERT_NO_THROW(Load(psych, kind));
    for (const Row& r : Rows("RSLTOBR_ID", kindId))
      if (r.closed == 1)
        billed.push_back(
            fmt::format("{} {} {} {}-{} {}", kindId, r.usl, r.qty, r.dtBeg, r.dtEnd, r.extra));
  }
  EXPECT_EQ(billed, (std::vector<std::string>{
                        "22 4001 30.00 01.01-30.01 109", "22 4001 30.00 31.01-29.02 109",
                        "22 2006 1.00 01.01-15.03 7", "10 4001 14.00 01.03-15.03 7"}));
  // The dispensary mark of an OMS course reaches its headers.
  for (const Row& r : Rows("PRSDSP_STATE"))
    if (r.closed == 1 && r.usl == "4001") {
      EXPECT_EQ(r.extra, "1");
    }
}

TEST_F(LoadSourcesTest, LongCourseEndingOnTheFirstIsBilledInThatMonth) {
  // 01.01-01.03: two full segments due in February and a closing one of no days due in March.
  Course(40, kPsychUsl, D(1, 1), D(1, 3));
  TReeHdItmParam kind = LoadKind();
  ASSERT_NO_THROW(Load(psych, kind));
  const auto rows = Rows("RSLTOBR_ID");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].visDt, "01.03");
  EXPECT_EQ(rows[1].qty, "1.00");
  EXPECT_EQ(rows[1].extra, "7");
}

TEST_F(LoadSourcesTest, ShortPsychiatricCourseIsBilledOnce) {
  Course(40, kPsychUsl, D(20, 2), D(10));
  std::vector<int> rowsPerKind;
  for (int kindId : {22, kOmsKind}) {
    TReeHdItmParam kind = LoadKind(kindId);
    ASSERT_NO_THROW(Load(psych, kind));
    rowsPerKind.push_back(static_cast<int>(Count(Rows("''", kindId), 1)));
  }
  EXPECT_EQ(rowsPerKind, (std::vector<int>{0, 1}));
  EXPECT_EQ(Rows().back().qty, "19.00");
}

TEST_F(LoadSourcesTest, ContractPsychiatricCourseFindsTheContractMonths) {
  Run("INSERT INTO CONTRACT (CNTRCT_ID, CNTRCTTP_ID) VALUES (1, 1)");
  Run("INSERT INTO CONTRACTANNX (CNTRCTANNX_ID, CNTRCT_ID) VALUES (1, 1)");
  Course(40, kPsychUsl, D(1, 1), {});
  Run("UPDATE PERSCURS SET TPP_CD = NULL, CNTRCTANNX_ID = 1");
  TReeHdItmParam kind = LoadKind(32);
  ASSERT_NO_THROW(Load(psych, kind));
  // Open and 59 days old at the end of February: one full segment, due in February.
  const auto rows = Rows("CLCR_CD", 32);
  ASSERT_EQ(Count(rows, 1), 1u);
  EXPECT_EQ(rows.back().qty, "30.00");
  EXPECT_EQ(rows.back().extra, "2");
}

}  // namespace
}  // namespace calctest
