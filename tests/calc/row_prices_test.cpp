// Visit rows priced as they are written hold what the price step's update of their combination
// would have given them, and the missing prices of those rows and of the rows the step still
// prices (cases, their visits, courses) come out in one list in the order of the kind's billable
// rows. Each case writes its rows through a kind's run twice, once with the row rule and once
// without it (the step then reads and prices every row), and compares what both roads stored and
// listed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "calc/kind/kind_run.h"
#include "calc/rules/prices.h"
#include "calc/rules/rule_steps.h"
#include "calc_fixture.h"
#include "platform/db/statement.h"

namespace calctest {
namespace {

constexpr int kA = 3001;       // "A01"
constexpr int kWork = 3002;    // "A02", counted in labour units
constexpr int kCase = 3003;    // "S01", a case priced by its visits
constexpr int kV1 = 3004;      // "V01", a visit of the case
constexpr int kV2 = 3005;      // "V02", a visit of the case without a price
constexpr int kCourse = 3006;  // "K01", a course without a price
constexpr int kBare = 3007;    // "B01", no price anywhere
constexpr int kGone = 3999;    // priced but not in USL
constexpr int kLost = 3998;    // neither priced nor in USL
constexpr int kAnnex = 1;      // a contract annex with an item, pay coefficient 1.15
constexpr int kCaseId = 501;
constexpr int kCourseCd = 601;
constexpr int kCourseOfVisit = 602;
constexpr int kFirstCourse = 603;  // patient 1's

// One row as a loader would build it; REE_CASE_ID tags it.
struct Spec {
  int tag = 0;
  int prs = 0;
  var::Variant usl{};
  var::Variant tpp = 1;
  var::Variant visMd{};
  var::Variant visDt = D(15);
  var::Variant prsCs{};
  var::Variant prsSl{};
  var::Variant annex{};
  int closed = 1;
  var::Decimal qty{100, 2};
  var::Decimal uet{0, 2};
  var::Decimal payCf{100, 2};
  var::Variant clcr{};
  var::Variant op{};
  var::Date dtEnd = D(31);
  var::Decimal factor{0, 5};
};

TReeRec Rec(const Spec& s) {
  TReeRec r;
  r.REEHD_ID = 202403;
  r.REEHDITM_ID = kOmsKind;
  r.PRS_CD = s.prs;
  r.PRS_CD_PAR = s.prs;
  r.USL_ID = s.usl;
  r.USL_ID_REE = s.usl;
  r.VIS_DT = s.visDt;
  r.VISUSL_QTY = s.qty;
  r.DT_BEG = D(1);
  r.DT_END = s.dtEnd;
  r.TPP_CD = s.tpp;
  r.RGNTP_CD = std::int64_t{1};
  r.VISMD_CD = s.visMd;
  r.PRSCS_CD = s.prsCs;
  r.PRSSL_ID = s.prsSl;
  r.PRSSL_CLOSED = s.closed;
  r.SELR_CD = 1;
  r.CNTRCTANNX_ID = s.annex;
  r.CLCR_CD = s.clcr;
  r.REE_PAY_CF = s.payCf;
  r.REE_UET_QTTY = s.uet;
  r.REE_CASE_ID = s.tag;
  r.PRSCSOP_ID = s.op;
  r.CFDFTR_VAL = s.factor;
  return r;
}

// What a road stored and listed.
struct Outcome {
  std::vector<std::string> rows;
  std::vector<std::string> lines;
  std::uint64_t stepRun = 0;  // statements the price step ran
};

class RowPricesTest : public CalcDb {
 protected:
  RowPricesTest() {
    settings.LpuID = 1;
    const std::string usl =
        "INSERT INTO USL (USL_CD, SELR_CD, USLGRP_CD, USL_CD_JOIN, USL_CALC_FOR_WORK) "
        "VALUES (?, 1, 3, ?, ?)";
    for (auto [cd, join, work] : {std::tuple{kA, "A01", 0},
                                  {kWork, "A02", 1},
                                  {kCase, "S01", 0},
                                  {kV1, "V01", 0},
                                  {kV2, "V02", 0},
                                  {kCourse, "K01", 0},
                                  {kBare, "B01", 0}})
      Sql(usl, {cd, join, work});
    Price(kA, 1, D(1, 1), 1, "100.01", "0");
    Price(kA, 1, D(10), 1, "120.55", "0");   // from the 10th of the month
    Price(kA, 2, D(1, 1), 2, "0", "77.70");  // a code-2 row: a visit takes its course price
    Price(kWork, 1, D(1, 1), 1, "100.01", "0");
    Price(kCase, 1, D(1, 1), 3, "0", "0");
    Price(kV1, 1, D(1, 1), 1, "45.10", "0");
    Price(kGone, 1, D(1, 1), 1, "10.00", "0");
    Sql("INSERT INTO PAYKIND (PKND_ID, PKND_CF) VALUES (1, 1.15)");
    Sql("INSERT INTO CONTRACT (CNTRCT_ID, LPU_ID, CNTRCTTP_ID, PKND_ID) VALUES (1, 1, 1, 1)");
    Sql("INSERT INTO CONTRACTANNX (CNTRCTANNX_ID, CNTRCT_ID) VALUES (?, 1)", {kAnnex});
    Sql("INSERT INTO CONTRACTITM (CNTRCTANNX_ID, USL_ID, CNTRCTITM_PRICE) VALUES (?, ?, 333.33)",
        {kAnnex, kA});
    Sql("INSERT INTO PERSSLUCH (PRSSL_ID, PRS_CD, USL_CD, TPP_CD, PRSSL_DT_BEG, PRSSL_DT_END) "
        "VALUES (?, 2, ?, 1, ?, ?)",
        {kCaseId, kCase, D(3), D(20)});
    const std::string course =
        "INSERT INTO PERSCURS (PRSCS_CD, PRS_CD, USL_ID, TPP_CD, PRSCS_DT_BEG) VALUES (?, ?, ?, "
        "1, ?)";
    Sql(course, {kCourseCd, 4, kCourse, D(2)});
    Sql(course, {kCourseOfVisit, 6, kA, D(2)});
    Sql(course, {kFirstCourse, 1, kCourse, D(2)});
  }

  void Price(int usl, int tpp, var::Date from, int code, const char* unit, const char* course) {
    Sql("INSERT INTO USLPRICE (USLPR_ID, USL_CD, TPP_CD, RGNTP_CD, USLPR_DT, LPU_ID, CLCR_CD, "
        "USLPR_PRICE, PRSCS_PRICE) VALUES (?, ?, ?, 1, ?, 1, ?, ?, ?)",
        {++priceId_, usl, tpp, from, code, var::Decimal::parse(unit), var::Decimal::parse(course)});
  }

  // Writes the rows through a kind's run, with the row rule or without it, and prices the kind.
  // `courses` names the courses of the rows to the rule, as a course loader does.
  Outcome Calculate(const std::vector<Spec>& specs, bool rule, const std::string& courses = {}) {
    db::Transaction& tx = dtMdObj.WriteTransaction();
    tx.start();
    Outcome out;
    StringList lines;
    {
      TReeHdItmParam kind = LoadKind();
      KindStatements statements{dtMdObj};
      const bool cancel = false;
      KindProgress progress{nullptr, cancel};
      KindRun run{dtMdObj, tx, statements, progress, kind, lines, false};
      TReeRowPrices rowPrices;
      if (rule) {
        run.rowRule = &rowPrices;
        rowPrices.Begin(run);
      }
      run.courses = courses;
      for (const Spec& s : specs) run.Insert(Rec(s));
      const std::uint64_t before = db::statementCounts().executed;
      PriceStep{engine, &rowPrices}.Run(run);
      out.stepRun = db::statementCounts().executed - before;
      db::Statement read{tx,
                         "SELECT REE_CASE_ID, CLCR_CD, USLPR_PRICE, PRSCS_PRICE, USL_SM FROM "
                         "REESTR WHERE REEHDITM_ID = ? ORDER BY REE_CASE_ID"};
      read.execute(tx, {var::Variant{kOmsKind}});
      while (read.fetch()) {
        std::string row;
        for (const var::Variant& v : read.row()) row += (v.isNull() ? "<null>" : v.text()) + "|";
        out.rows.push_back(row);
      }
    }
    tx.rollback();
    for (const auto& item : lines.items()) out.lines.push_back(item.text);
    return out;
  }

 private:
  int priceId_ = 0;
};

// Patients 1, 3 and 5 have visits priced as written, 2 a case, 4 a course and 6 a visit of a
// course priced by the step; patient 1 also a course and a visit of it: the missing prices of
// both roads interleave by patient, date and visit.
std::vector<Spec> Month() {
  return {
      // Priced visits: the price of the visit's date, the rounding of a fractional quantity
      // at half the pay coefficient, a code-2 price, a contract item times its pay coefficient.
      {.tag = 1, .prs = 1, .usl = kA, .visMd = 11, .visDt = D(5)},
      {.tag = 2, .prs = 1, .usl = kA, .visMd = 12, .qty = {150, 2}, .payCf = {50, 2}},
      {.tag = 3, .prs = 1, .usl = kA, .tpp = 2, .visMd = 13},
      {.tag = 4,
       .prs = 1,
       .usl = kA,
       .tpp = {},
       .visMd = 14,
       .annex = kAnnex,
       .qty = {150, 2},
       .payCf = {50, 2},
       .clcr = std::int64_t{1}},
      // Labour units from 0.01 on, and below them by quantity.
      {.tag = 5, .prs = 1, .usl = kWork, .visMd = 15, .uet = {225, 2}},
      {.tag = 6, .prs = 1, .usl = kWork, .visMd = 16, .qty = {300, 2}, .uet = {0, 2}},
      // Missing: no price list, no payment type, no service, a service not in USL (priced or not).
      {.tag = 7, .prs = 1, .usl = kBare, .visMd = 17},
      {.tag = 8, .prs = 1, .usl = kA, .tpp = {}, .visMd = 19},
      {.tag = 9, .prs = 3, .usl = {}, .visMd = 31},
      {.tag = 10, .prs = 3, .usl = kGone, .visMd = 32},
      {.tag = 11, .prs = 3, .usl = kLost, .visMd = 33},
      // One visit billing a service under two payment types: the update of the later
      // combination (no price) leaves its price on both rows.
      {.tag = 12, .prs = 5, .usl = kA, .visMd = 51},
      {.tag = 13, .prs = 5, .usl = kA, .tpp = 3, .visMd = 51},
      // The same service twice in a visit with two quantities: one price, two sums.
      {.tag = 14, .prs = 5, .usl = kA, .visMd = 52, .qty = {200, 2}},
      {.tag = 15, .prs = 5, .usl = kA, .visMd = 52},
      // A detail row outside a case, and a billable row of nothing: cleared or priced -1.
      {.tag = 16, .prs = 5, .usl = kA, .visMd = 53, .closed = 0},
      {.tag = 17, .prs = 5, .usl = kA},
      // A case priced by its visits, one of which has no price.
      {.tag = 20, .prs = 2, .usl = kCase, .visMd = 22, .visDt = {}, .prsSl = kCaseId},
      {.tag = 21, .prs = 2, .usl = kV1, .visMd = 21, .prsSl = kCaseId, .closed = 0},
      {.tag = 22, .prs = 2, .usl = kV2, .visMd = 22, .prsSl = kCaseId, .closed = 0},
      // A course without a price, and a visit of a course.
      {.tag = 40, .prs = 4, .usl = kCourse, .visDt = {}, .prsCs = kCourseCd},
      {.tag = 60, .prs = 6, .usl = kBare, .visMd = 61, .prsCs = kCourseOfVisit},
      // Patient 1's course (no date: before the visits) and a visit of it between two visits.
      {.tag = 41, .prs = 1, .usl = kCourse, .visDt = {}, .prsCs = kFirstCourse},
      {.tag = 61, .prs = 1, .usl = kBare, .visMd = 18, .prsCs = kFirstCourse},
  };
}

TEST_F(RowPricesTest, VisitsPricedAsWrittenHoldAndListWhatTheStepGives) {
  const Outcome step = Calculate(Month(), false);
  const Outcome written = Calculate(Month(), true);
  EXPECT_EQ(written.rows, step.rows);
  EXPECT_EQ(written.lines, step.lines);

  // The comparison shows something: priced rows with sums, and missing prices of both roads
  // numbered in the order of their patients.
  ASSERT_EQ(step.rows.size(), Month().size());
  EXPECT_EQ(step.rows[1], "2|1|120.55|0.00|90.41|");   // 1.5 × 120.55 × 0.5 = 90.4125
  EXPECT_EQ(step.rows[3], "4|1|383.33|0.00|287.50|");  // 1.5 × 383.3295 → 383.33 × 0.5
  EXPECT_EQ(step.rows[4], "5|1|100.01|0.00|225.02|");
  EXPECT_EQ(step.rows[11], "12|-1|0.00|0.00|0.00|");
  std::vector<std::string> numbered;
  for (const std::string& line : step.lines)
    if (!line.empty() && line[0] >= '1' && line[0] <= '9') numbered.push_back(line);
  const auto patientOf = [](const std::string& line) { return line.substr(line.rfind(' ') + 1); };
  std::vector<std::string> patients;
  for (const std::string& line : numbered) patients.push_back(patientOf(line));
  EXPECT_EQ(patients, (std::vector<std::string>{"1", "1", "1", "1", "2", "3", "3", "4", "5", "6"}));
  ASSERT_EQ(numbered.size(), patients.size());
  EXPECT_EQ(numbered[0].rfind("1 Код услуги: K01 ", 0), 0u) << numbered[0];
  EXPECT_EQ(numbered[1].rfind("2 Код услуги: B01 Вид оплаты: 1 Вид региона: 1;", 0), 0u)
      << numbered[1];
  EXPECT_EQ(numbered[2].rfind("3 Код услуги: B01 ", 0), 0u) << numbered[2];
  EXPECT_EQ(numbered[3].rfind("4 Код услуги: A01 Вид оплаты: <пусто> ", 0), 0u) << numbered[3];
}

// A kind whose billable rows were all priced as written leaves the step nothing to read: it runs
// no statement. A billable row it could not price (one of no visit) sends the step to its read.
TEST_F(RowPricesTest, AKindPricedWhollyAsWrittenRunsNoStepStatement) {
  std::vector<Spec> visits;
  for (const Spec& s : Month())
    if (!s.visMd.isNull() && s.prsSl.isNull() && s.prsCs.isNull() && s.tag != 12 && s.tag != 13)
      visits.push_back(s);
  std::vector<Spec> withUnpriced = visits;
  withUnpriced.push_back({.tag = 17, .prs = 5, .usl = kA});
  for (const bool unpriced : {false, true}) {
    SCOPED_TRACE(unpriced ? "with a billable row of no visit" : "visits alone");
    const std::vector<Spec>& rows = unpriced ? withUnpriced : visits;
    const Outcome step = Calculate(rows, false);
    const Outcome written = Calculate(rows, true);
    EXPECT_EQ(written.rows, step.rows);
    EXPECT_EQ(written.lines, step.lines);
    EXPECT_GT(step.stepRun, 0u);
    if (unpriced)
      EXPECT_GT(written.stepRun, 0u);
    else
      EXPECT_EQ(written.stepRun, 0u);
  }
}

constexpr int kStay = 3010;  // "K10", a course service priced by the course
constexpr int kOp = 3011;    // "K11", an operation priced by the unit
constexpr int kDay = 3012;   // "K12", a day service
constexpr int kCsgGroup = 7;
const char* const kAllCourses = "WITH Courses AS (SELECT PRSCS_CD FROM PERSCURS) ";

class CoursePricesTest : public RowPricesTest {
 protected:
  CoursePricesTest() {
    for (auto [cd, join] : {std::tuple{kStay, "K10"}, {kOp, "K11"}, {kDay, "K12"}})
      Sql("INSERT INTO USL (USL_CD, SELR_CD, USLGRP_CD, USL_CD_JOIN) VALUES (?, 2, 3, ?)",
          {cd, join});
    Price(kStay, 1, D(1, 1), 2, "0", "1500.00");
    Price(kStay, 1, D(20), 2, "0", "1800.00");  // an OMS course ending from the 20th on
    Price(kStay, 2, D(1, 1), 2, "0", "700.00");
    Price(kStay, 2, D(20), 2, "0", "750.00");
    Price(kStay, 3, D(1, 1), 2, "0", "900.00");
    Price(kStay, 3, D(3), 2, "0", "950.00");  // a paid course begun before the 3rd
    Price(kOp, 1, D(1, 1), 1, "250.50", "0");
    Sql("INSERT INTO CONTRACTITM (CNTRCTANNX_ID, USL_ID, CNTRCTITM_PRICE) VALUES (?, ?, 1000)",
        {kAnnex, kStay});
    Sql("INSERT INTO CLINSTATGRP (CSG_ID, CSG_NMB) VALUES (?, 'st07.001')", {kCsgGroup});
    const std::string coeff =
        "INSERT INTO CLINSTATGRPCOEFF (CSG_ID, USL_ID, CSGCF_DT_BEG, CSGCF_DT_END, CSGCF_BZTSZ, "
        "CSGCF_KOEF_D) VALUES (?, ?, ?, ?, ?, ?)";
    // The service's own rows (the later begin holds from the 5th), the group's for the others.
    Sql(coeff, {kCsgGroup, kStay, D(1, 1), D(4), var::Decimal::parse("20000.00"),
                var::Decimal::parse("0.85000")});
    Sql(coeff, {kCsgGroup, kStay, D(5), var::Variant{}, var::Decimal::parse("21000.00"),
                var::Decimal::parse("0.85000")});
    Sql(coeff, {kCsgGroup, var::Variant{}, D(1, 1), var::Variant{}, var::Decimal::parse("10000.00"),
                var::Decimal::parse("1.10000")});
    const std::string course =
        "INSERT INTO PERSCURS (PRSCS_CD, PRSCS_ID_PAR, PRS_CD, USL_ID, USL_ID_DAY, TPP_CD, "
        "PRSCS_DT_BEG, PRSCS_DT_END, PRSCS_PRICE_DAY, CSG_ID, CNTRCTANNX_ID) VALUES (?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?)";
    const var::Variant none;
    auto add = [&](int cd, var::Variant parent, var::Variant usl, var::Variant day,
                   var::Variant tpp, var::Date beg, var::Variant end, var::Variant priceDay,
                   var::Variant csg, var::Variant annex) {
      Sql(course, {cd, parent, cd - 700, usl, day, tpp, beg, end, priceDay, csg, annex});
    };
    add(701, none, kStay, none, 1, D(2), D(15), none, none, none);       // its child ends later
    add(702, 701, kStay, none, 1, D(10), D(25), none, none, none);       // the child
    add(703, none, kStay, kDay, none, D(2), D(12), none, none, kAnnex);  // a contract's
    add(704, none, kStay, none, 1, D(2), D(6), var::Decimal::parse("1234.56"), none, none);
    add(705, none, kCourse, none, 1, D(2), D(6), none, none, none);  // no price
    add(706, none, kStay, none, 1, D(1), D(10), none, kCsgGroup, none);
    add(707, none, kStay, none, 1, D(2), D(8), none, none, none);   // two payment types
    add(708, none, kStay, none, 1, D(2), none, none, none, none);   // open, two segments
    add(709, none, none, none, 1, D(2), D(8), none, none, none);    // no service
    add(710, none, kStay, none, 3, D(2), D(28), none, none, none);  // paid: at its begin
    add(711, none, kStay, none, 2, D(2), D(10), none, none, none);  // budget: at its end
  }

  // The billable rows of the courses (and a day row), as the course loaders write them.
  static std::vector<Spec> Courses() {
    auto header = [](int tag, int course, var::Variant usl, var::Variant tpp, int days,
                     var::Date end) {
      return Spec{.tag = tag,
                  .prs = course - 700,
                  .usl = usl,
                  .tpp = tpp,
                  .visDt = {},
                  .prsCs = course,
                  .qty = {days * 100, 2},
                  .clcr = std::int64_t{2},
                  .dtEnd = end};
    };
    std::vector<Spec> rows = {
        header(101, 701, kStay, 1, 14, D(15)),
        header(102, 702, kStay, 1, 16, D(25)),
        header(103, 703, kStay, {}, 11, D(12)),
        header(104, 704, kStay, 1, 5, D(6)),
        header(105, 705, kCourse, 1, 5, D(6)),
        header(106, 706, kStay, 1, 10, D(10)),
        header(107, 707, kStay, 1, 7, D(8)),
        header(108, 707, kStay, 4, 7, D(8)),  // the later combination: no price for either
        header(109, 708, kStay, 1, 30, D(15)),
        header(110, 708, kStay, 1, 16, D(31)),  // the later end: its sum for both
        header(111, 709, {}, 1, 7, D(8)),
        header(112, 710, kStay, 3, 27, D(28)),
        header(113, 711, kStay, 2, 9, D(10)),
    };
    rows[2].annex = kAnnex;
    rows[2].clcr = std::int64_t{1};
    rows[5].factor = var::Decimal::parse("0.80000");
    rows[1].payCf = var::Decimal::parse("0.50");
    rows[8].payCf = var::Decimal::parse("0.50");  // the earlier segment's own sum would be 900
    // Operations: a contract's (its item times the pay coefficient), one of the CSG course (the
    // group's coefficients), and a day row of a course.
    rows.push_back({.tag = 120,
                    .prs = 3,
                    .usl = kA,
                    .tpp = {},
                    .visDt = D(5),
                    .prsCs = 703,
                    .annex = kAnnex,
                    .clcr = std::int64_t{2},
                    .op = 9001,
                    .dtEnd = D(12)});
    rows.push_back({.tag = 121,
                    .prs = 6,
                    .usl = kOp,
                    .visDt = D(4),
                    .prsCs = 706,
                    .qty = {200, 2},
                    .clcr = std::int64_t{2},
                    .op = 9002,
                    .dtEnd = D(10),
                    .factor = var::Decimal::parse("1.00000")});
    rows.push_back({.tag = 130, .prs = 1, .usl = kStay, .visDt = D(3), .prsCs = 701, .closed = 0});
    return rows;
  }
};

// Course rows priced and summed as they are written hold what the step gives them, and their
// missing prices are the step's lines, with the step reading and updating no course row.
TEST_F(CoursePricesTest, CoursesPricedAsWrittenHoldWhatTheStepGives) {
  const Outcome step = Calculate(Courses(), false);
  const Outcome written = Calculate(Courses(), true, kAllCourses);
  EXPECT_EQ(written.rows, step.rows);
  EXPECT_EQ(written.lines, step.lines);
  // A writer that names no courses leaves them to the step, which then gives the same.
  const Outcome unnamed = Calculate(Courses(), true);
  EXPECT_EQ(unnamed.rows, step.rows);
  EXPECT_EQ(unnamed.lines, step.lines);

  ASSERT_EQ(step.rows.size(), Courses().size());
  const std::vector<std::string> expected = {
      "101|2|0.00|1800.00|1800.00|",   // at the child's end
      "102|2|0.00|1800.00|900.00|",    // half the pay coefficient
      "103|1|1150.00|0.00|12650.00|",  // 11 days × 1000 × 1.15
      "104|1|1234.56|0.00|6172.80|",   // the day price
      "105|-1|0.00|0.00|0.00|",        // no price
      "106|2|0.00|1500.00|15780.00|",  // 1500 + 21000 × 0.85 × 0.8
      "107|-1|0.00|0.00|0.00|",        // the later combination's missing price on both
      "108|-1|0.00|0.00|0.00|",
      "109|2|0.00|1800.00|1800.00|",  // the sum of the later end on both (not 900)
      "110|2|0.00|1800.00|1800.00|",
      "111|2|0.00|0.00|<null>|",       // no service: no update reaches it
      "112|2|0.00|900.00|900.00|",     // at its begin
      "113|2|0.00|700.00|700.00|",     // at its end
      "120|1|383.33|0.00|383.33|",     // 333.33 × 1.15
      "121|1|0.00|250.50|11250.50|",   // the course price 250.50 + 10000 × 1.1 × 1
      "130|<null>|0.00|0.00|<null>|",  // a day row
  };
  EXPECT_EQ(step.rows, expected);
  std::vector<std::string> numbered;
  for (const std::string& line : step.lines)
    if (!line.empty() && line[0] >= '1' && line[0] <= '9') numbered.push_back(line);
  EXPECT_EQ(numbered.size(), 3u);  // K01, the second payment type, the course of no service
  // The step no longer reads, prices or sums a course row: it ran nothing for them.
  EXPECT_GT(step.stepRun, 20u);
  EXPECT_LE(written.stepRun, 6u) << written.stepRun;
}

}  // namespace
}  // namespace calctest
