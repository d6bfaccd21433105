// Visit rows priced as they are written hold what the price step's update of their combination
// would have given them, and the missing prices of those rows and of the rows the step still
// prices (cases, their visits, courses) come out in one list in the order of the kind's billable
// rows. Each case writes its rows through a kind's run twice, once with the row rule and once
// without it (the step then reads and prices every row), and compares what both roads stored and
// listed.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "calc/kind/kind_run.h"
#include "calc/rules/prices.h"
#include "calc/rules/rule_steps.h"
#include "calc_fixture.h"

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
  r.DT_END = D(31);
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
  return r;
}

// What a road stored and listed.
struct Outcome {
  std::vector<std::string> rows;
  std::vector<std::string> lines;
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
  Outcome Calculate(const std::vector<Spec>& specs, bool rule) {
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
      for (const Spec& s : specs) run.Insert(Rec(s));
      PriceStep{engine, &rowPrices}.Run(run);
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

}  // namespace
}  // namespace calctest
