// The shared application queries on a small fixture of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errors/application.h"
#include "data/app_proc.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "data/lookup.h"
#include "data/vocabularies.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/test_database.h"

namespace {

using var::Date;
using var::Variant;

// Collects what reaches the application's exception handler. The tests use it to tell errors
// reported there from those left in LastError.
struct HandlerLog {
  std::vector<std::string> messages;
  // Static because the application stores a plain function and a context pointer; the context is
  // the log given in SetUp. The message is copied into a string, so it does not depend on the
  // error object's lifetime.
  static void handle(void* context, void*, const ReeError* error) {
    static_cast<HandlerLog*>(context)->messages.push_back(error->message);
  }
};

// Day first, like the date texts in the SQL below, so stored and expected dates read alike.
Date d(int day, int month, int year) {
  return Date::fromYmd(year, month, day);
}

class AppQueries : public testing::Test {
 protected:
  void SetUp() override {
    // The application keeps the address of handled_, a member of this fixture, so TearDown has to
    // reset it before the fixture goes away.
    app::Application::instance().setExceptionHandler(&HandlerLog::handle, &handled_);
    DtMdLookup = &lookup_;
  }
  void TearDown() override {
    // Both globals point to objects that belong to one test, DtMdLookup to a fixture member and
    // GlbVar to a local of the test body. Left set, they would dangle in the next test.
    DtMdLookup = nullptr;
    GlbVar = nullptr;
    app::Application::instance().reset();
  }

  // Runs statements in one write transaction of their own, committed.
  void run(std::initializer_list<std::string> statements) {
    // The transaction is local, so the queries under test cannot share it and see the rows only
    // after the commit.
    db::Transaction tx{database_.attachment(), db::Tpb::write()};
    for (const std::string& sql : statements) {
      // Statements are prepared one at a time, so a later one can rely on what an earlier one in
      // the same list did.
      db::Statement statement{tx, sql};
      statement.execute(tx);
    }
    tx.commit();
  }

  struct Line {
    std::string text;
    Variant value;
  };
  // The lines of a list with the value of their TObjVar or TCdVar.
  static std::vector<Line> linesOf(const StringList& list) {
    std::vector<Line> lines;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Marks a line that carries neither kind of holder. The text matches no expected value, so
      // such a line fails and is not mistaken for Null.
      Variant value{"(no holder)"};
      if (auto* v = list.objectAs<TObjVar>(i)) value = v->Value;
      if (auto* c = list.objectAs<TCdVar>(i)) {
        value = c->Value;
        // The lists compared here use only the Value of a TCdVar; its Code has to stay empty.
        EXPECT_EQ(c->Code, "") << "line " << i;
      }
      lines.push_back({list.text(i), value});
    }
    return lines;
  }
  static void expectLines(const StringList& list, const std::vector<Line>& expected) {
    auto actual = linesOf(list);
    // A fatal assertion leaves only this helper, and the calling test goes on. It does keep the
    // loop from reading past the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i));
      EXPECT_EQ(actual[i].text, expected[i].text);
      EXPECT_EQ(actual[i].value, expected[i].value) << actual[i].value.text();
    }
  }

  // The order of these members matters: dtMdObj_ is built from the attachment of database_, so the
  // database must be constructed first and destroyed last.
  testsupport::TestDatabase database_;
  TDtMdObj dtMdObj_{database_.attachment()};
  TDtMdLookup lookup_;
  HandlerLog handled_;
};

TEST_F(AppQueries, DiagnosisNames) {
  run(
      {"INSERT INTO DIAGNS (DSUN_CD, DS_NAME_JOIN) VALUES ('J069', "
       "'Острая инфекция верхних дыхательных путей неуточненная')",
       "INSERT INTO DIAGNS (DSUN_CD, DS_NAME_JOIN) VALUES ('I10', NULL)"});
  TAppProcObj app{dtMdObj_};
  EXPECT_EQ(app.GetDiagnosisName("J069"), "Острая инфекция верхних дыхательных путей неуточненная");
  // I10 has a row with a Null name and Z999 has no row; both give an empty text, so a caller
  // cannot tell them apart.
  EXPECT_EQ(app.GetDiagnosisName("I10"), "");
  EXPECT_EQ(app.GetDiagnosisName("Z999"), "");
  EXPECT_EQ(app.GetDiagnosisName("J06'9"), "");  // the code is a value, never SQL
  EXPECT_EQ(app.GetDiagnosisName(Variant{}), "");
  // The empty results above are ordinary answers, not swallowed errors.
  EXPECT_TRUE(handled_.messages.empty());
}

TEST_F(AppQueries, ADiagnosisNameThatFailsIsEmptyAndReported) {
  // Without the column the query itself fails, which no choice of code could bring about.
  database_.attachment().executeImmediate("ALTER TABLE DIAGNS DROP DS_NAME_JOIN");
  TAppProcObj app{dtMdObj_};
  // The result looks the same as for an unknown code; the failure shows only in the single message
  // to the handler.
  EXPECT_EQ(app.GetDiagnosisName("J069"), "");
  ASSERT_EQ(handled_.messages.size(), 1u);
  EXPECT_NE(handled_.messages[0].find("DS_NAME_JOIN"), std::string::npos) << handled_.messages[0];
}

TEST_F(AppQueries, TypeListsFromTheLookupModule) {
  TAppProcObj app{dtMdObj_};
  StringList list;
  // A filled list must be replaced, not extended, so this line may not survive the call.
  list.add("left over", std::make_unique<TObjVar>(Variant{99}));
  // With true the list opens with a blank line of value -1; with false, as in the next call, it
  // starts at the first type.
  ASSERT_TRUE(app.FillRegionTypes(true, list));
  expectLines(list,
              {{"", -1}, {"1, Территориальный ФОМС", 1}, {"2, Межтерриториальные расчеты", 2}});

  ASSERT_TRUE(app.FillProgramTypes(false, list));
  expectLines(list, {{"1, Медицинская помощь оказана в рамках базовой программы ОМС", 1},
                     {"2, Медицинская помощь оказана сверх базовой программы ОМС", 2}});

  ASSERT_TRUE(app.FillServiceTypes(true, list));
  expectLines(list, {{"", -1},
                     {"1, Стандартный", 1},
                     {"2, Высокотехнологичный", 2},
                     {"3, Дорогостоящий", 3},
                     {"4, Диспансеризация", 4},
                     {"5, \"Сотрудничество\"", 5}});
  EXPECT_TRUE(handled_.messages.empty());

  // Without the lookup module the call returns false and reports once to the handler.
  DtMdLookup = nullptr;
  EXPECT_FALSE(app.FillServiceTypes(true, list));
  ASSERT_EQ(handled_.messages.size(), 1u);
}

class CalcKinds : public AppQueries {
 protected:
  void SetUp() override {
    // The base class comes first, so that errors raised from here on reach the log.
    AppQueries::SetUp();
    // Rows 11 to 14 are expected in the May list. Rows 15 to 18 are each kept out by one value:
    // the closed flag, the level with its parent, the clinic or the month. Row 19 serves the
    // February test alone.
    run({
        "INSERT INTO TYPEPAY (TPP_CD, TPP_NAME) VALUES (1, 'ОМС')",
        "INSERT INTO TYPEPAY (TPP_CD, TPP_NAME) VALUES (2, 'Бюджет')",
        // Open kinds of clinic 7 for May 2020, among them the contract kind and a payment
        // type without a row of its own.
        "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV, REEHDITM_CLOSED) "
        "VALUES (11, 202005, 7, 2, '01.05.2020', '31.05.2020', 0, 0)",
        "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV, REEHDITM_CLOSED) "
        "VALUES (12, 202005, 7, 1, '26.04.2020', '25.05.2020', 0, 0)",
        "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV, REEHDITM_CLOSED) "
        "VALUES (13, 202005, 7, NULL, '01.05.2020', '31.05.2020', 0, 0)",
        "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV, REEHDITM_CLOSED) "
        "VALUES (14, 202005, 7, 9, '01.05.2020', '31.05.2020', 0, 0)",
        // Not listed: closed, an exception of a kind, another clinic, another month.
        "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV, REEHDITM_CLOSED) "
        "VALUES (15, 202005, 7, 3, '01.05.2020', '31.05.2020', 0, 1)",
        "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV, REEHDITM_CLOSED, REEHDITM_ID_PAR) "
        "VALUES (16, 202005, 7, 1, '01.05.2020', '31.05.2020', 1, 0, 12)",
        "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV, REEHDITM_CLOSED) "
        "VALUES (17, 202005, 8, 1, '01.05.2020', '31.05.2020', 0, 0)",
        "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV, REEHDITM_CLOSED) "
        "VALUES (18, 202006, 7, 1, '01.06.2020', '30.06.2020', 0, 0)",
        // February 2020 has a contract kind only.
        "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV, REEHDITM_CLOSED) "
        "VALUES (19, 202002, 7, NULL, '01.02.2020', '29.02.2020', 0, 0)",
    });
  }
};

TEST_F(CalcKinds, OpenKindsOfTheMonthByPaymentType) {
  TAppProcObj app{dtMdObj_};
  StringList list;
  list.add("left over");
  // The reporting month of the contract kind runs from the 26th (mode 1: from the month before).
  ASSERT_TRUE(app.FillCalcKinds(7, 202005, 26, 1, list));
  // Lines are ordered by payment type with Null first, not by id. The contract kind is stored as
  // 01.05 to 31.05 but shows the reporting period computed from day 26 and mode 1, while the
  // others show their stored dates. Type 9 has no name, which leaves two blanks after its comma.
  expectLines(list, {{"Услуги по договору (26.04.2020 - 25.05.2020)", 13},
                     {"1, ОМС (26.04.2020 - 25.05.2020)", 12},
                     {"2, Бюджет (01.05.2020 - 31.05.2020)", 11},
                     {"9,  (01.05.2020 - 31.05.2020)", 14}});

  // Day 1 in mode 0 turns the contract kind's period into the calendar month.
  ASSERT_TRUE(app.FillCalcKinds(7, 202005, 1, 0, list));
  EXPECT_EQ(list.text(0), "Услуги по договору (01.05.2020 - 31.05.2020)");
  // A month without kinds is a success with an empty list, and the lines of the previous call are
  // gone.
  ASSERT_TRUE(app.FillCalcKinds(7, 201901, 1, 0, list));
  EXPECT_EQ(list.size(), 0u);
  EXPECT_TRUE(handled_.messages.empty());
}

TEST_F(CalcKinds, AContractKindWhoseFirstDayIsMissingInFebruaryFails) {
  TAppProcObj app{dtMdObj_};
  StringList list;
  // The period would begin on 30 February, which does not exist, so the whole list fails with one
  // message.
  EXPECT_FALSE(app.FillCalcKinds(7, 202002, 30, 0, list));
  ASSERT_EQ(handled_.messages.size(), 1u);
  EXPECT_FALSE(handled_.messages[0].empty());
  // 2020 is a leap year, so day 29 works and the period ends on the day before 29 March.
  ASSERT_TRUE(app.FillCalcKinds(7, 202002, 29, 0, list));
  EXPECT_EQ(list.text(0), "Услуги по договору (29.02.2020 - 28.03.2020)");
}

TEST_F(AppQueries, CourseEndDateOfTheCourseItsChildrenAndItsParent) {
  run({
      // Course 10 with two children, one of them still open.
      "INSERT INTO PERSCURS (PRSCS_CD, PRSCS_ID_PAR, PRSCS_DT_END) VALUES (10, NULL, '10.05.2020')",
      "INSERT INTO PERSCURS (PRSCS_CD, PRSCS_ID_PAR, PRSCS_DT_END) VALUES (11, 10, '15.05.2020')",
      "INSERT INTO PERSCURS (PRSCS_CD, PRSCS_ID_PAR, PRSCS_DT_END) VALUES (12, 10, NULL)",
      // A child that ends before its parent.
      "INSERT INTO PERSCURS (PRSCS_CD, PRSCS_ID_PAR, PRSCS_DT_END) VALUES (30, NULL, '20.06.2020')",
      "INSERT INTO PERSCURS (PRSCS_CD, PRSCS_ID_PAR, PRSCS_DT_END) VALUES (31, 30, '01.06.2020')",
      // A course without an end, alone and with an open child.
      "INSERT INTO PERSCURS (PRSCS_CD, PRSCS_ID_PAR, PRSCS_DT_END) VALUES (40, NULL, NULL)",
      "INSERT INTO PERSCURS (PRSCS_CD, PRSCS_ID_PAR, PRSCS_DT_END) VALUES (41, 40, NULL)",
  });
  // The result is the latest end among the course, its children and its parent. Siblings do not
  // count: course 12 gets 10 May from its parent, although its sibling 11 ends on 15 May.
  const struct {
    std::int32_t course;
    Date end;
  } cases[] = {
      {10, d(15, 5, 2020)},  // its child's end
      {11, d(15, 5, 2020)},  // its own, later than its parent's
      {12, d(10, 5, 2020)},  // its parent's: its own end is not set
      {31, d(20, 6, 2020)},  // its parent's
      {30, d(20, 6, 2020)},
      // No end anywhere, or no course: today.
      {40, Date::today()},
      {41, Date::today()},
      {999, Date::today()},
  };
  TAppProcObj app{dtMdObj_};
  for (const auto& c : cases) {
    SCOPED_TRACE("course " + std::to_string(c.course));
    // A date that occurs in no case, so a call that leaves end alone fails the comparison.
    Date end = d(1, 1, 1990);
    ASSERT_TRUE(app.GetCourseEndDate(c.course, end)) << app.LastError;
    EXPECT_EQ(end, c.end) << end.text();
    // Falling back to today, even for a course that does not exist, is not treated as an error.
    EXPECT_EQ(app.LastError, "");
  }
}

TEST_F(AppQueries, AttachmentClinicCode) {
  run({
      "INSERT INTO LPU (LPU_ID, LPU_CD, LPU_NAME, LPU_NAME_SH, LPU_ENABLED) "
      "VALUES (7, '470007', 'Своя', 'Своя', 1)",
      "INSERT INTO LPU (LPU_ID, LPU_CD, LPU_NAME, LPU_NAME_SH, LPU_ENABLED) "
      "VALUES (8, '470008', 'Чужая', 'Чужая', 1)",
      "INSERT INTO PERSLPU (PRSLPU_ID, PRS_ID, LPU_ID, PRSLPU_DT_BEG, PRSLPU_DT_END) "
      "VALUES (1, 100, 8, '01.01.2020', '31.12.2020')",
      "INSERT INTO PERSLPU (PRSLPU_ID, PRS_ID, LPU_ID, PRSLPU_DT_BEG, PRSLPU_DT_END) "
      "VALUES (2, 101, 8, '01.06.2020', NULL)",
      "INSERT INTO PERSUCH (PRS_CD, PRSUCH_DT_BEG, PRSUCH_DT_END) "
      "VALUES (102, '01.01.2020', '31.03.2020')",
      "INSERT INTO PERSUCH (PRS_CD, PRSUCH_DT_BEG, PRSUCH_DT_END) VALUES (103, '01.01.2020', NULL)",
      // Attached elsewhere and in a district: the attachment counts.
      "INSERT INTO PERSLPU (PRSLPU_ID, PRS_ID, LPU_ID, PRSLPU_DT_BEG, PRSLPU_DT_END) "
      "VALUES (3, 104, 8, '01.01.2020', NULL)",
      "INSERT INTO PERSUCH (PRS_CD, PRSUCH_DT_BEG, PRSUCH_DT_END) VALUES (104, '01.01.2020', NULL)",
  });
  TGlbVar settings{dtMdObj_};
  settings.LoadLPUNames(7);
  // Fatal because the district cases below expect this code.
  ASSERT_EQ(settings.LPU_CD, "470007");
  // Points to a local of this test, so nothing may use GlbVar once the body has ended; TearDown
  // clears the pointer.
  GlbVar = &settings;

  // An attachment row valid on the date gives the code of its clinic. Failing that, a district row
  // valid on the date gives the own clinic's code from GlbVar, and without either the code is
  // Null. First and last days are inclusive, and a Null end leaves the row open.
  const struct {
    std::int32_t patient;
    Date date;
    Variant code;
  } cases[] = {
      {100, d(15, 6, 2020), "470008"},
      {100, d(31, 12, 2020), "470008"},  // the last day of the attachment
      {100, d(1, 1, 2021), Variant{}},
      {101, d(31, 5, 2020), Variant{}},
      {101, d(1, 6, 2020), "470008"},
      {101, d(1, 6, 2030), "470008"},  // an open attachment
      {102, d(1, 2, 2020), "470007"},  // no attachment, a district row: the own clinic
      {102, d(15, 6, 2020), Variant{}},
      {103, d(15, 6, 2020), "470007"},
      {104, d(15, 6, 2020), "470008"},
      {105, d(15, 6, 2020), Variant{}},
  };
  TAppProcObj app{dtMdObj_};
  for (const auto& c : cases) {
    SCOPED_TRACE("patient " + std::to_string(c.patient) + " on " + c.date.text());
    // The old value must be overwritten even when the answer is Null.
    Variant code = "stale";
    ASSERT_TRUE(app.GetAttachLPUCode(c.patient, code, c.date)) << app.LastError;
    EXPECT_EQ(code, c.code) << code.text();
  }

  GlbVar = nullptr;
  Variant code;
  // Patient 103 has a district row only, so the answer needs the own clinic's code, which cannot
  // be had without GlbVar.
  EXPECT_FALSE(app.GetAttachLPUCode(103, code, d(15, 6, 2020)));
  EXPECT_NE(app.LastError, "");
  EXPECT_TRUE(handled_.messages.empty()) << "these queries report through LastError only";
}

TEST_F(AppQueries, ClosedPersonsOfAccounts) {
  run({
      "INSERT INTO REESTR (REEACC_ID, PRS_CD, PRSSL_CLOSED, DT_BEG, DT_END) "
      "VALUES (1, 1, 1, '01.05.2020', '01.05.2020')",
      "INSERT INTO REESTR (REEACC_ID, PRS_CD, PRSSL_CLOSED, DT_BEG, DT_END) "
      "VALUES (1, 1, 1, '02.05.2020', '02.05.2020')",
      "INSERT INTO REESTR (REEACC_ID, PRS_CD, PRSSL_CLOSED, DT_BEG, DT_END) "
      "VALUES (1, 2, 0, '02.05.2020', '02.05.2020')",  // a detail row
      "INSERT INTO REESTR (REEACC_ID, PRS_CD, PRSSL_CLOSED, DT_BEG, DT_END) "
      "VALUES (2, 3, 1, '03.05.2020', '03.05.2020')",
      "INSERT INTO REESTR (REEACC_ID, PRS_CD, PRSSL_CLOSED, DT_BEG, DT_END) "
      "VALUES (2, 1, 1, '03.05.2020', '03.05.2020')",
      "INSERT INTO REESTR (REEACC_ID, PRS_CD, PRSSL_CLOSED, DT_BEG, DT_END) "
      "VALUES (3, 4, 1, '04.05.2020', '04.05.2020')",
      "INSERT INTO REESTR (REEACC_ID, PRS_CD, PRSSL_CLOSED, DT_BEG, DT_END) "
      "VALUES (NULL, 5, 1, '04.05.2020', '04.05.2020')",  // not billed yet
  });
  // Persons are counted once over all listed accounts. For "1,2" person 1 has three closed rows
  // and person 3 has one, which makes 2; person 2 is left out as a detail row. The 5 is a person's
  // code here and no account, so it gives 0.
  const struct {
    const char* ids;
    bool ok;
    std::int32_t count;
    const char* error;
  } cases[] = {
      {"1", true, 1, ""},
      {"1,2", true, 2, ""},
      {" 1, 2 ,3", true, 3, ""},
      {"5", true, 0, ""},
      {"-1", true, 0, ""},
      // Not lists of account ids.
      {"1,x", false, 0, "Список счетов \"1,x\": \"x\" не является кодом счета"},
      {"1) OR (1=1", false, 0,
       "Список счетов \"1) OR (1=1\": \"1) OR (1=1\" не является кодом счета"},
      {"1.5", false, 0, "Список счетов \"1.5\": \"1.5\" не является кодом счета"},
      {"", false, 0, "Список счетов пуст"},
  };
  TAppProcObj app{dtMdObj_};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("ids \"") + c.ids + "\"");
    // A value that no case expects, so a failing call too must set the count to 0.
    std::int32_t count = 77;
    EXPECT_EQ(app.CountClosedPersons(c.ids, count), c.ok);
    EXPECT_EQ(count, c.count);
    if (c.ok) {
      EXPECT_EQ(app.LastError, "");
    } else {
      // One bad element fails the whole list: "1,x" gives no count for account 1. The message
      // quotes the list and the element.
      EXPECT_EQ(app.LastError, c.error);
    }
  }
}

TEST_F(AppQueries, LabourUnitsOfTheChildServices) {
  run({
      "INSERT INTO VISITUSL (VISUSL_ID, VISUSL_ID_PAR, VISUSL_UET_CNT, VISUSL_UET_QTTY) "
      "VALUES (500, NULL, 9, 9)",  // the parent's own units do not count
      "INSERT INTO VISITUSL (VISUSL_ID, VISUSL_ID_PAR, VISUSL_UET_CNT, VISUSL_UET_QTTY) "
      "VALUES (501, 500, 2, 1.255)",  // 2.51
      "INSERT INTO VISITUSL (VISUSL_ID, VISUSL_ID_PAR, VISUSL_UET_CNT, VISUSL_UET_QTTY) "
      "VALUES (502, 500, 3, 0.335)",  // 1.005, rounded half up to 1.01
      "INSERT INTO VISITUSL (VISUSL_ID, VISUSL_ID_PAR, VISUSL_UET_CNT, VISUSL_UET_QTTY) "
      "VALUES (503, 500, NULL, 5)",  // no count: nothing
      "INSERT INTO VISITUSL (VISUSL_ID, VISUSL_ID_PAR, VISUSL_UET_CNT, VISUSL_UET_QTTY) "
      "VALUES (504, 500, 1, 0.003)",  // 0.003, rounded to 0
  });
  TAppProcObj app{dtMdObj_};
  // Units are never negative here, so -1 shows whether the call wrote a result.
  double uet = -1;
  ASSERT_TRUE(app.GetVisitUslUet(500, uet)) << app.LastError;
  // The four children add 2.51, 1.01, nothing and 0. The sum is built from binary fractions, hence
  // the comparison with a small tolerance.
  EXPECT_DOUBLE_EQ(uet, 3.52);
  // Service 501 has no children, and its own 2.51 does not count, so the earlier 3.52 must be
  // replaced by 0.
  ASSERT_TRUE(app.GetVisitUslUet(501, uet));
  EXPECT_EQ(uet, 0.0);
}

TEST_F(AppQueries, LabourUnitsThatFailLeaveTheirErrorInLastError) {
  database_.attachment().executeImmediate("ALTER TABLE VISITUSL DROP VISUSL_UET_QTTY");
  TAppProcObj app{dtMdObj_};
  double uet = -1;
  EXPECT_FALSE(app.GetVisitUslUet(500, uet));
  // A failed call sets the result to 0 and does not keep the caller's value.
  EXPECT_EQ(uet, 0.0);
  // Unlike GetDiagnosisName, this query leaves its error in LastError and does not call the
  // handler, so a caller has to check the return value.
  EXPECT_NE(app.LastError.find("VISUSL_UET_QTTY"), std::string::npos) << app.LastError;
  EXPECT_TRUE(handled_.messages.empty());
}

}  // namespace
