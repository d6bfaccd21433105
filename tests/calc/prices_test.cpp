// Prices and sums of a kind's registry rows: the price of every row kind in each price-list
// situation, the sums, the missing-price lines, the CSG coefficient check and the host's
// re-pricing of existing kinds.
#include <gtest/gtest.h>

#include <exception>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "calc/rules/prices.h"
#include "calc/rules/rule_steps.h"
#include "calc_fixture.h"
#include "common/date_ranges.h"
#include "platform/db/error.h"
#include "platform/db/transaction.h"
#include "platform/ui/scripted_front_end.h"

namespace calctest {
namespace {

// Services of these tests (USL_CD) and their printed codes.
constexpr int kUsl = 2001;     // "A01", a visit service
constexpr int kWork = 2002;    // "A02", counted in labour units
constexpr int kCase = 2003;    // "S01", a completed case
constexpr int kCourse = 2004;  // "K01", a treatment course
constexpr int kDay = 2005;     // "K02", a course's day service
constexpr int kV1 = 2006;      // "V01".."V03": visits inside a case
constexpr int kV2 = 2007;
constexpr int kV3 = 2008;
constexpr int kWide = 70000;     // a code beyond 16 bits...
// 70000 - 65536 = 4464. Both codes get a price in ServiceCodeBeyond16Bits, so a code cut to 16
// bits would find a wrong price rather than none.
constexpr int kWideLow = 4464;   // ...and the code it would wrap to
constexpr int kBudgetKind = 11;  // the budget kind of March 2024
constexpr int kAnnex = 1;        // a contract annex with items, pay coefficient 1.15
constexpr int kBareAnnex = 2;    // an annex of the same contract without items
constexpr int kCsg = 1;          // CLINSTATGRP "st01.001"

// One registry row as the loaders would have written it; REE_CASE_ID tags it.
struct Row {
  // Read looks a row up by this value, so rows inserted in one test need different tags.
  int tag = 1;
  int usl = kUsl;
  var::Variant tpp = 1;
  var::Variant rgnTp = 1;
  // Null links leave the default row attached to no visit, course or case. The builders further
  // down set the ones their row kind needs.
  var::Variant visMd;
  var::Variant prsCs;
  var::Variant prsSl;
  var::Variant annex;
  var::Variant op;
  var::Date visDt = D(15);
  // 1 makes the row billable, and it then gets a sum. With 0 it is a detail row whose sum stays
  // Null.
  int closed = 1;
  double qty = 1.0;
  double uet = 0.0;
  double payCf = 1.0;
  double uetCf = 1.0;
  double cfdftr = 0.0;
  int kind = kOmsKind;
};

// What a row holds after the price step.
struct Priced {
  // -1 is also what the price step writes when it finds no price. The sum is kept as a Variant so
  // that Null, meaning no sum, stays distinct from a sum of 0.
  int code = -1;
  double unit = 0.0;
  double course = 0.0;
  var::Variant sum;
};

std::string Money(const var::Variant& v) {
  return v.isNull() ? std::string{"<null>"} : v.asDecimal(2).text();
}
// Both overloads give text with two decimals, so amounts are compared to the kopeck and binary
// noise in a double does not fail a test.
std::string Money(double v) {
  return var::Decimal::fromDouble(v, 2).text();
}

// The seeding and reading helpers are public because the setup functions of the price table call
// them from outside the class. The constructor writes services, the budget kind, one contract and
// the CSG, but no USLPRICE row: a test adds the prices it needs through Price before it calls
// SetPrices.
class PricesDb : public CalcDb {
 public:
  PricesDb() {
    // The price lookup takes its clinic from this setting and not from an argument. Clinic 2 is
    // added below so that prices of another clinic can exist without being chosen.
    settings.LpuID = 1;
    Sql("INSERT INTO LPU (LPU_ID, LPU_CD, LPU_NAME, LPU_ENABLED) VALUES (2, '510002', 'Другая', "
        "1)");
    Sql("INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV) VALUES (?, 202403, 1, 2, ?, ?, 0)",
        {kBudgetKind, D(1), D(31)});
    const std::string usl =
        "INSERT INTO USL (USL_CD, SELR_CD, USLGRP_CD, USL_CD_JOIN, USL_CALC_FOR_WORK) "
        "VALUES (?, 1, 3, ?, ?)";
    // kWork alone has USL_CALC_FOR_WORK set, so it is the one service here that can be summed by
    // labour units. The std::tuple spelled out in the first element gives the list its type, and
    // the plain braces after it convert to that type.
    for (auto [cd, join, work] : {std::tuple{kUsl, "A01", 0},
                                  {kWork, "A02", 1},
                                  {kCase, "S01", 0},
                                  {kCourse, "K01", 0},
                                  {kDay, "K02", 0},
                                  {kV1, "V01", 0},
                                  {kV2, "V02", 0},
                                  {kV3, "V03", 0},
                                  {kWide, "W70", 0},
                                  {kWideLow, "W44", 0}})
      Sql(usl, {cd, join, work});
    // The coefficient is reached from the annex through its contract and PKND_ID. An item of
    // 333.33 becomes 383.3295, stored as 383.33, and an item of 1000 becomes 1150.
    Sql("INSERT INTO PAYKIND (PKND_ID, PKND_CF) VALUES (1, 1.15)");
    Sql("INSERT INTO CONTRACT (CNTRCT_ID, LPU_ID, CNTRCTTP_ID, PKND_ID) VALUES (1, 1, 1, 1)");
    Sql("INSERT INTO CONTRACTANNX (CNTRCTANNX_ID, CNTRCT_ID) VALUES (?, 1)", {kAnnex});
    Sql("INSERT INTO CONTRACTANNX (CNTRCTANNX_ID, CNTRCT_ID) VALUES (?, 1)", {kBareAnnex});
    Sql("INSERT INTO CONTRACTITM (CNTRCTANNX_ID, USL_ID, CNTRCTITM_PRICE) VALUES (?, ?, 333.33)",
        {kAnnex, kUsl});
    Sql("INSERT INTO CONTRACTITM (CNTRCTANNX_ID, USL_ID, CNTRCTITM_PRICE) VALUES (?, ?, 1000)",
        {kAnnex, kCourse});
    Sql("INSERT INTO CLINSTATGRP (CSG_ID, CSG_NMB) VALUES (?, 'st01.001')", {kCsg});
  }

  // The code decides which of the two amounts counts: with code 1 it is the unit price, with code
  // 2 the course price, and with code 3 on a completed case the prices of its visits. A Null
  // region type is stored as such and forms its own price list.
  void Price(int usl, var::Variant tpp, var::Variant rgnTp, var::Date from, int code, double unit,
             double course, int lpu = 1) {
    Sql("INSERT INTO USLPRICE (USLPR_ID, USL_CD, TPP_CD, RGNTP_CD, USLPR_DT, LPU_ID, CLCR_CD, "
        "USLPR_PRICE, PRSCS_PRICE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {++priceId_, usl, tpp, rgnTp, from, lpu, code, unit, course});
  }
  // The deduction goes to PRSSL_SM_DESC and lowers the price of OMS cases only. The row under test
  // finds the case by id, so the id has to match the row's prsSl.
  void Case(int id, var::Variant tpp, var::Date beg, var::Date end, double deduction = 0) {
    Sql("INSERT INTO PERSSLUCH (PRSSL_ID, PRS_CD, USL_CD, TPP_CD, PRSSL_DT_BEG, PRSSL_DT_END, "
        "PRSSL_SM_DESC) VALUES (?, 7, ?, ?, ?, ?, ?)",
        {id, kCase, tpp, beg, end, deduction});
  }
  // A Null end leaves the course open. The day price may be Null or 0, and the two differ: 0
  // counts as a given price, while with Null the price is looked up elsewhere.
  void Course(int id, var::Variant tpp, var::Date beg, var::Variant end, var::Variant priceDay = {},
              var::Variant dayUsl = {}, var::Variant parent = {}, var::Variant csg = {}) {
    Sql("INSERT INTO PERSCURS (PRSCS_CD, PRSCS_ID_PAR, PRS_CD, USL_ID, USL_ID_DAY, TPP_CD, "
        "PRSCS_DT_BEG, PRSCS_DT_END, PRSCS_PRICE_DAY, CSG_ID) VALUES (?, ?, 7, ?, ?, ?, ?, ?, ?, "
        "?)",
        {id, parent, kCourse, dayUsl, tpp, beg, end, priceDay, csg});
  }
  // A Null service makes a row for the whole group, used when the course's service has no rows of
  // its own. A Null end keeps the row in force without limit.
  void Coeff(var::Variant usl, var::Date beg, var::Variant end, double bztsz, double koefD) {
    Sql("INSERT INTO CLINSTATGRPCOEFF (CSG_ID, USL_ID, CSGCF_DT_BEG, CSGCF_DT_END, CSGCF_BZTSZ, "
        "CSGCF_KOEF_D, CSGCF_VER_KSG) VALUES (?, ?, ?, ?, ?, ?, 1)",
        {kCsg, usl, beg, end, bztsz, koefD});
  }
  // CLCR_CD is left out of the insert, so it is Null until the price step writes it.
  // PeriodTableTest uses this to see that a failed step left nothing behind.
  void Insert(const Row& r) {
    Sql("INSERT INTO REESTR (REEHD_ID, REEHDITM_ID, PRS_CD, PRS_CD_PAR, USL_ID, USL_ID_REE, "
        "VIS_DT, "
        "VISUSL_QTY, DT_BEG, DT_END, TPP_CD, RGNTP_CD, VISMD_CD, PRSCS_CD, PRSSL_ID, PRSSL_CLOSED, "
        "CNTRCTANNX_ID, PRSCSOP_ID, PRSCS_PRICE, REE_PAY_CF, REE_UET_CF, REE_UET_QTTY, "
        "CFDFTR_VAL, REE_CASE_ID) VALUES (202403, ?, 7, 7, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, 0.0, ?, ?, ?, ?, ?)",
        {r.kind,  r.usl,   r.usl,    r.visDt, r.qty, D(1),    D(31),   r.tpp, r.rgnTp,  r.visMd,
         r.prsCs, r.prsSl, r.closed, r.annex, r.op,  r.payCf, r.uetCf, r.uet, r.cfdftr, r.tag});
  }
  // Null numbers come back as -99, which keeps a column that was not written apart from the -1 and
  // 0 of a missing price.
  Priced Read(int tag) {
    const auto rows =
        Select("SELECT CLCR_CD, USLPR_PRICE, PRSCS_PRICE, USL_SM FROM REESTR WHERE REE_CASE_ID = ?",
               {tag});
    EXPECT_EQ(rows.size(), 1u) << "row " << tag;
    // EXPECT_EQ only records the failure and goes on, so this return protects the access to
    // rows[0]. An ASSERT cannot be used in a function that returns a value.
    if (rows.size() != 1) return {};
    return {static_cast<int>(rows[0][0].intOr(-99)), rows[0][1].doubleOr(-99),
            rows[0][2].doubleOr(-99), rows[0][3]};
  }

  // SetPrices of the kinds in one write transaction, committed when every kind succeeded.
  bool SetPrices(std::initializer_list<int> kinds = {kOmsKind}) {
    db::Transaction& tx = dtMdObj.WriteTransaction();
    tx.start();
    for (int id : kinds) {
      // The step works on parameters loaded from the database for each kind, after the transaction
      // has started.
      TReeHdItmParam kind = LoadKind(id);
      if (!prices.SetPrices(kind, errList)) {
        // The rollback also drops the kinds priced earlier in the same call. Lines already added
        // to errList stay, and the reason can be read from engine.LastError().
        tx.rollback();
        return false;
      }
    }
    tx.commit();
    return true;
  }

  // A course of the CSG priced 0 a day, 10 days, difficulty 0.8.
  void CsgCourse();

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& item : errList.items()) lines.push_back(item.text);
    return lines;
  }

  TReePrices prices{engine};

 private:
  int priceId_ = 0;
};

// --- Every row kind in each price-list situation -------------------------------------------------

struct PriceCase {
  const char* name;
  // A plain function pointer is enough, because the lambdas in the table capture nothing and
  // convert to it.
  void (*setup)(PricesDb&);
  Row row;
  Priced expected;
  std::size_t errorLines;  // numbered missing-price lines
};

// A visit of 15.02 finds 100, one of 01.03 already finds 120, and one of 31.12.2023 lies before
// both and finds nothing.
void TwoVisitPrices(PricesDb& db) {
  db.Price(kUsl, 1, 1, D(1, 1), 1, 100, 0);
  db.Price(kUsl, 1, 1, D(1, 3), 1, 120, 0);
}
void RegionPrices(PricesDb& db) {
  db.Price(kUsl, 1, 1, D(1, 1), 1, 200, 0);
  db.Price(kUsl, 1, {}, D(1, 1), 1, 150, 0);
}
// The price changes on 01.03, inside a case that runs from 20.02 to 05.03. The result thus tells
// which day was used: 1000 for the beginning, 1500 for the end.
void CasePrices(PricesDb& db) {
  db.Price(kCase, 1, 1, D(1, 1), 2, 0, 1000);
  db.Price(kCase, 1, 1, D(1, 3), 2, 0, 1500);
  db.Price(kCase, 2, 1, D(1, 1), 2, 0, 1000);
  db.Price(kCase, 2, 1, D(1, 3), 2, 0, 1500);
}
// The same idea with three steps: 5000 before March, 6000 from 01.03 and 9999 from 01.04. The last
// one catches a lookup that goes past the kind's last day, 31.03.
void CoursePrices(PricesDb& db) {
  for (int tpp : {1, 3}) {
    db.Price(kCourse, tpp, 1, D(1, 1), 2, 0, 5000);
    db.Price(kCourse, tpp, 1, D(1, 3), 2, 0, 6000);
    db.Price(kCourse, tpp, 1, D(1, 4), 2, 0, 9999);
  }
}
void None(PricesDb&) {}

// No VISMD_CD is set, so despite the name the row belongs to no visit. RowOfNeitherVisitNorCourse
// uses it and expects code -1 without a missing-price line.
const Row kVisit{};
Row VisitOn(var::Date date) {
  Row r;
  r.visMd = 1;
  r.visDt = date;
  return r;
}
Row WithRegion(var::Variant rgnTp) {
  Row r = VisitOn(D(15));
  r.rgnTp = rgnTp;
  return r;
}
// With an annex the price comes from CONTRACTITM, so payment type and region type stay Null and no
// USLPRICE row is needed.
Row ContractVisit(int annex) {
  Row r = VisitOn(D(15));
  r.tpp = {};
  r.rgnTp = {};
  r.annex = annex;
  return r;
}
// The row carries a visit as well as a case. Its prsSl of 1 has to meet a Case with id 1 written
// by the setup function.
Row CaseRow(var::Variant tpp = 1) {
  Row r = VisitOn(D(5));
  r.usl = kCase;
  r.tpp = tpp;
  r.prsSl = 1;
  return r;
}
// The quantity of 10 separates the two ways of pricing: a day or unit price is multiplied by it
// (250 gives 2500), while a price for the whole course is paid once (6000 stays 6000).
Row CourseRow(var::Variant tpp = 1, var::Variant annex = {}, var::Variant op = {}) {
  Row r;
  r.usl = kCourse;
  r.tpp = tpp;
  r.prsCs = 1;
  r.annex = annex;
  r.op = op;
  r.qty = 10;
  return r;
}

// Defined down here because it needs CourseRow. The day price of 0 contributes 0 × 10 = 0 and
// avoids a missing-price line, so the sum of the row is the CSG part alone.
void PricesDb::CsgCourse() {
  Course(1, 1, D(1), D(10), 0.0, {}, {}, kCsg);
  Row r = CourseRow();
  r.cfdftr = 0.8;
  Insert(r);
}

// The expected values read code, unit price, course price, sum. A missing price gives code -1 and
// a sum of 0, not Null, and adds one line to the error list.
const PriceCase kPriceCases[] = {
    // A visit takes the newest price not later than its day.
    {"VisitTakesPriceInForceOnItsDay", TwoVisitPrices, VisitOn(D(15, 2)), {1, 100, 0, 100.0}, 0},
    {"VisitOnDayOfNewPrice", TwoVisitPrices, VisitOn(D(1, 3)), {1, 120, 0, 120.0}, 0},
    {"VisitBeforeFirstPrice", TwoVisitPrices, VisitOn(D(31, 12, 2023)), {-1, 0, 0, 0.0}, 1},
    {"OtherClinicsPriceIsNotUsed",
     [](PricesDb& db) { db.Price(kUsl, 1, 1, D(1, 1), 1, 100, 0, 2); },
     VisitOn(D(15)),
     {-1, 0, 0, 0.0},
     1},
    {"OtherPaymentTypesPriceIsNotUsed",
     [](PricesDb& db) { db.Price(kUsl, 2, 1, D(1, 1), 1, 100, 0); },
     VisitOn(D(15)),
     {-1, 0, 0, 0.0},
     1},

    // A region type of Null is a price list of its own.
    {"NullRegionTypeTakesNullPrice", RegionPrices, WithRegion({}), {1, 150, 0, 150.0}, 0},
    {"RegionTypeTakesItsOwnPrice", RegionPrices, WithRegion(1), {1, 200, 0, 200.0}, 0},
    {"RegionTypeWithoutPriceFindsNone", RegionPrices, WithRegion(2), {-1, 0, 0, 0.0}, 1},

    // The code of the price row on a plain visit.
    {"Code3OnPlainVisitGivesZero",
     [](PricesDb& db) { db.Price(kUsl, 1, 1, D(1, 1), 3, 100, 900); },
     VisitOn(D(15)),
     {3, 0, 0, 0.0},
     0},
    {"Code2OnPlainVisitIsItsUnitPrice",
     [](PricesDb& db) { db.Price(kUsl, 1, 1, D(1, 1), 2, 100, 700); },
     VisitOn(D(15)),
     {2, 700, 0, 700.0},
     0},

    // Contract services: the item's price times the pay coefficient, to the kopeck.
    {"ContractVisitPaysItemTimesCoefficient",
     None,
     ContractVisit(kAnnex),
     {1, 383.33, 0, 383.33},
     0},
    {"ContractAnnexWithoutItemGivesZero", None, ContractVisit(kBareAnnex), {1, 0, 0, 0.0}, 0},

    // Service codes are not cut to 16 bits.
    {"ServiceCodeBeyond16Bits",
     [](PricesDb& db) {
       // Only the price of 555 belongs to the service asked for; 111 would show that the code had
       // wrapped.
       db.Price(kWide, 1, 1, D(1, 1), 1, 555, 0);
       db.Price(kWideLow, 1, 1, D(1, 1), 1, 111, 0);
     },
     [] {
       Row r = VisitOn(D(15));
       r.usl = kWide;
       return r;
     }(),
     {1, 555, 0, 555.0},
     0},

    // Completed cases: OMS at the case's end less its deduction, others at its beginning.
    {"OmsCaseTakesPriceAtItsEndLessDeduction",
     [](PricesDb& db) {
       CasePrices(db);
       // The case ends on 05.03, when 1500 is in force, and 1500 - 100 = 1400.
       db.Case(1, 1, D(20, 2), D(5), 100);
     },
     CaseRow(),
     {2, 0, 1400, 1400.0},
     0},
    {"DeductionCanMakeCasePriceNegative",
     [](PricesDb& db) {
       CasePrices(db);
       // 1500 - 2000 = -500: the result is not held at zero, and the sum follows it below zero.
       db.Case(1, 1, D(20, 2), D(5), 2000);
     },
     CaseRow(),
     {2, 0, -500, -500.0},
     0},
    {"BudgetCaseTakesPriceAtItsBeginningWithoutDeduction",
     [](PricesDb& db) {
       CasePrices(db);
       // At the beginning, 20.02, the price is 1000. The deduction of 100 is there to show that it
       // has no effect for payment type 2.
       db.Case(1, 2, D(20, 2), D(5), 100);
     },
     CaseRow(2),
     {2, 0, 1000, 1000.0},
     0},
    {"CasePricedPerUnit",
     [](PricesDb& db) {
       // With code 1 the amount lands in the unit price and the course price stays 0, although the
       // row is a completed case.
       db.Price(kCase, 1, 1, D(1, 1), 1, 800, 0);
       db.Case(1, 1, D(1), D(5));
     },
     CaseRow(),
     {1, 800, 0, 800.0},
     0},
    {"CaseWithoutPrice",
     [](PricesDb& db) { db.Case(1, 1, D(1), D(5)); },
     CaseRow(),
     {-1, 0, 0, 0.0},
     1},

    // Courses.
    {"CourseWithDayPrice",
     [](PricesDb& db) { db.Course(1, 1, D(1), D(10), 250.0); },
     CourseRow(),
     {1, 250, 0, 2500.0},
     0},
    {"OmsCourseTakesPriceAtItsEnd",
     [](PricesDb& db) {
       CoursePrices(db);
       db.Course(1, 1, D(20, 2), D(10));
     },
     CourseRow(),
     {2, 0, 6000, 6000.0},
     0},
    {"OmsCourseEndsWithItsChildCourse",
     [](PricesDb& db) {
       CoursePrices(db);
       db.Course(1, 1, D(20, 2), D(28, 2));
       // Course 1 alone ends on 28.02 and would cost 5000. Its child ends on 10.03, after the
       // price change, so the pair is priced at 6000.
       db.Course(2, 1, D(28, 2), D(10), {}, {}, 1);
     },
     CourseRow(),
     {2, 0, 6000, 6000.0},
     0},
    {"OmsCourseEndsWithItsParentCourse",
     [](PricesDb& db) {
       CoursePrices(db);
       db.Course(2, 1, D(20, 2), D(10));
       // The mirrored case: the row names course 1, which ends on 28.02, and the later end of
       // 10.03 is found by going up to course 2.
       db.Course(1, 1, D(20, 2), D(28, 2), {}, {}, 2);
     },
     CourseRow(),
     {2, 0, 6000, 6000.0},
     0},
    {"OpenOmsCourseTakesKindsLastDay",
     [](PricesDb& db) {
       CoursePrices(db);
       // Without an end the lookup day is 31.03, the end of the kind, so 6000 applies and the
       // April price does not.
       db.Course(1, 1, D(20, 2), {});
     },
     CourseRow(),
     {2, 0, 6000, 6000.0},
     0},
    {"PaidCourseTakesPriceAtItsBeginning",
     [](PricesDb& db) {
       CoursePrices(db);
       // Payment type 3 goes by the first day, 20.02. The OMS rule would give 6000 for the same
       // dates.
       db.Course(1, 3, D(20, 2), D(10));
     },
     CourseRow(3),
     {2, 0, 5000, 5000.0},
     0},
    {"ContractCourseWithoutDayServiceTakesCoursePrice",
     [](PricesDb& db) { db.Course(1, {}, D(1), D(10)); },
     CourseRow({}, kAnnex),
     {1, 0, 1150, 1150.0},
     0},
    {"ContractOperationIsPricedPerUnit",
     [](PricesDb& db) { db.Course(1, {}, D(1), D(10)); },
     CourseRow({}, kAnnex, 5),
     {1, 1150, 0, 11500.0},
     0},
    {"CourseWithDayServiceTakesCoursePrice",
     [](PricesDb& db) {
       CoursePrices(db);
       // kDay has no price of its own here, and the course is still charged once at 6000. The
       // contract case that follows differs: there a day service switches to 1150 per unit, times
       // 10.
       db.Course(1, 1, D(1), D(10), {}, kDay);
     },
     CourseRow(),
     {2, 0, 6000, 6000.0},
     0},
    {"ContractCourseWithDayServiceIsPricedPerUnit",
     [](PricesDb& db) { db.Course(1, {}, D(1), D(10), {}, kDay); },
     CourseRow({}, kAnnex),
     {1, 1150, 0, 11500.0},
     0},
    {"CourseWithoutPrice",
     [](PricesDb& db) { db.Course(1, 1, D(1), D(10)); },
     CourseRow(),
     {-1, 0, 0, 0.0},
     1},

    // A billable row of neither a visit nor a course keeps no price.
    {"RowOfNeitherVisitNorCourse", TwoVisitPrices, kVisit, {-1, 0, 0, 0.0}, 0},
};

// The fixture as an object of a parameterized test's body.
class PriceTable : public PricesDb {
 public:
  using CalcDb::engine;
  using CalcDb::errList;
  // Test declares this method pure virtual, so a class without it could not be created as a plain
  // object. Since googletest does not run such an object, its SetUp and TearDown are not called,
  // and what a table test needs has to be prepared by the constructors.
  void TestBody() override {}
};

// Googletest finds this function by the argument's type and uses it in failure output, which would
// otherwise show the raw bytes of the struct.
void PrintTo(const PriceCase& c, std::ostream* os) {
  *os << c.name;
}

class PriceTableTest : public ::testing::TestWithParam<PriceCase> {};

TEST_P(PriceTableTest, PricesRow) {
  const PriceCase& c = GetParam();
  // The database fixture is built inside the body, so each table row gets its own and sees only
  // what its setup function wrote.
  PriceTable db;
  c.setup(db);
  db.Insert(c.row);
  ASSERT_TRUE(db.SetPrices()) << db.engine.LastError();
  const Priced got = db.Read(c.row.tag);
  EXPECT_EQ(got.code, c.expected.code);
  EXPECT_EQ(Money(got.unit), Money(c.expected.unit));
  EXPECT_EQ(Money(got.course), Money(c.expected.course));
  EXPECT_EQ(Money(got.sum), Money(c.expected.sum));
  // The header block of five lines comes with the first missing price.
  EXPECT_EQ(db.errList.size(), c.errorLines == 0 ? 0 : 5 + c.errorLines);
}

// The case name becomes part of the test name. It therefore has to be unique in the table and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Prices, PriceTableTest, ::testing::ValuesIn(kPriceCases),
                         [](const auto& info) { return std::string{info.param.name}; });

// --- Sums
// ------------------------------------------------------------------------------------------

struct SumCase {
  const char* name;
  int usl;
  double price;
  // The expected sum is the price times the quantity or the labour units, times both coefficients.
  // For example, 33.33 × 1 × 0.5 = 16.665, which rounds to 16.67.
  double qty, uet, payCf, uetCf;
  double expected;
};

const SumCase kSumCases[] = {
    // A service counted in labour units: by units from 0.01 on, by quantity below.
    {"ForWorkByUnits", kWork, 100, 1, 2.5, 1, 1, 250},
    {"ForWorkAtOneHundredthByUnits", kWork, 100, 3, 0.01, 1, 1, 1},
    {"ForWorkBelowOneHundredthByQuantity", kWork, 100, 2, 0.0, 1, 1, 200},
    {"PlainServiceIgnoresUnits", kUsl, 100, 1, 3, 1, 1, 100},
    // Coefficients, rounded half away from zero in the database.
    {"QuantityAndCoefficients", kUsl, 33.33, 1, 0, 0.5, 1, 16.67},
    {"UnitsAndCoefficients", kWork, 33.33, 1, 0.5, 1, 1, 16.67},
    {"UnitCoefficientOnQuantity", kUsl, 100, 2, 0, 1, 0.75, 150},
};

void PrintTo(const SumCase& c, std::ostream* os) {
  *os << c.name;
}

class SumTableTest : public ::testing::TestWithParam<SumCase> {};

TEST_P(SumTableTest, SumsRow) {
  const SumCase& c = GetParam();
  PriceTable db;
  db.Price(c.usl, 1, 1, D(1, 1), 1, c.price, 0);
  Row r = VisitOn(D(15));
  r.usl = c.usl;
  r.qty = c.qty;
  r.uet = c.uet;
  r.payCf = c.payCf;
  r.uetCf = c.uetCf;
  db.Insert(r);
  ASSERT_TRUE(db.SetPrices()) << db.engine.LastError();
  EXPECT_EQ(Money(db.Read(r.tag).sum), Money(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Sums, SumTableTest, ::testing::ValuesIn(kSumCases),
                         [](const auto& info) { return std::string{info.param.name}; });

using PricesTest = PricesDb;

// One service counted in labour units whose rows lie on both sides of 0.01: each row is summed
// by its own rule, whichever order the rows come in.
TEST_F(PricesTest, ForWorkServiceSumsEachRowByItsOwnRule) {
  Price(kWork, 1, 1, D(1, 1), 1, 100, 0);
  for (int i = 0; i < 4; ++i) {
    Row r = VisitOn(D(10 + i));
    r.tag = i + 1;
    r.usl = kWork;
    // The price update selects rows by VISMD_CD among other ids, so separate visits let the four
    // rows be updated one by one.
    r.visMd = i + 1;
    r.qty = 2;
    // Rows 1 and 3 have 3 units and cost 100 × 3 = 300; rows 2 and 4 have none and cost 100 × 2 =
    // 200. Alternating them exposes a rule chosen once per service.
    r.uet = i % 2 == 0 ? 3.0 : 0.0;
    Insert(r);
  }
  ASSERT_TRUE(SetPrices()) << engine.LastError();
  EXPECT_EQ(Money(Read(1).sum), "300.00");
  EXPECT_EQ(Money(Read(2).sum), "200.00");
  EXPECT_EQ(Money(Read(3).sum), "300.00");
  EXPECT_EQ(Money(Read(4).sum), "200.00");
}

// A failed price update names itself as FormatUpdPriceSQL spells it, and the database's own
// error stays reachable inside the text, its statement and codes with it.
TEST_F(PricesTest, AFailedUpdateKeepsTheDatabaseErrorInsideItsText) {
  // The constraint makes a real UPDATE fail inside the database: the price of 150 set next is not
  // below 100.
  Sql("ALTER TABLE REESTR ADD CONSTRAINT REESTR_PRICE_BELOW_100 CHECK (USLPR_PRICE < 100)");
  Price(kWork, 1, 1, D(1, 1), 1, 150, 0);
  Row r = VisitOn(D(10));
  r.tag = 1;
  r.usl = kWork;
  r.visMd = 1;
  Insert(r);
  TReeHdItmParam kind = LoadKind(kOmsKind);
  db::WriteScope scope{dtMdObj.WriteTransaction()};
  try {
    // PriceKind lets the exception out, so the test can look at its text and at the error nested
    // in it; SetPrices reports only through its result.
    prices.PriceKind(kind, errList);
    FAIL() << "the price broke the constraint and passed";
  } catch (const std::runtime_error& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("Error: ", 0), 0u) << text;
    EXPECT_NE(text.find("SQL: UPDATE REESTR SET CLCR_CD = 1, PRSCS_PRICE = 0.00, USLPR_PRICE = "
                        "150.00 WHERE"),
              std::string::npos)
        << text;
    try {
      // Without a nested error this call simply returns, and the FAIL after it reports the loss.
      std::rethrow_if_nested(e);
      FAIL() << "no database error inside";
    } catch (const db::Error& inner) {
      // The inner error holds the statement as it was sent, including the PLAN clause that picks
      // the visit index for a row with a visit.
      EXPECT_NE(inner.sql().find("PLAN (REESTR INDEX (REESTR_VISMD))"), std::string::npos)
          << inner.sql();
      EXPECT_NE(inner.gdscode(), 0);
    }
  }
}

// A case priced by its visits: each visit row gets its own price, the case their total and
// code 3; the visit without a price costs 0 and reports the case row's values.
TEST_F(PricesTest, CasePricedByItsVisits) {
  // Code 3 on the case sends the pricing to its visits. kV3 gets no price, so the total is 300 +
  // 250 + 0 = 550.
  Price(kCase, 1, 1, D(1, 1), 3, 0, 0);
  Price(kV1, 1, 1, D(1, 1), 1, 300, 0);
  Price(kV2, 1, 1, D(1, 1), 1, 250, 0);
  Case(1, 1, D(1), D(12));
  Insert(CaseRow());
  int tag = 1;
  for (int usl : {kV1, kV2, kV3}) {
    Row v = VisitOn(D(tag * 3));
    // The date above uses the tag before it is raised, so rows 2, 3 and 4 fall on days 3, 6 and 9,
    // all within the case.
    v.tag = ++tag;
    v.usl = usl;
    v.visMd = tag;
    v.prsSl = 1;
    v.closed = 0;
    Insert(v);
  }
  ASSERT_TRUE(SetPrices()) << engine.LastError();
  const Priced header = Read(1);
  EXPECT_EQ(header.code, 3);
  EXPECT_EQ(Money(header.course), "550.00");
  EXPECT_EQ(Money(header.unit), "0.00");
  EXPECT_EQ(Money(header.sum), "550.00");
  const int codes[] = {1, 1, -1};
  const char* unitPrices[] = {"300.00", "250.00", "0.00"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Priced visit = Read(i + 2);
    EXPECT_EQ(visit.code, codes[i]);
    EXPECT_EQ(Money(visit.unit), unitPrices[i]);
    EXPECT_TRUE(visit.sum.isNull());  // detail rows carry no sum
  }
  ASSERT_EQ(errList.size(), 6u);
  // The price missing is that of the third visit, but the line names S01, the service of the case.
  EXPECT_EQ(errList.text(5), "1 Код услуги: S01 Вид оплаты: 1 Вид региона: 1; Пациент: 7");
}

// The price step writes the sums of the rows outside courses together with their prices; the sum
// pass run afterwards over the same rows finds nothing to change.
TEST_F(PricesTest, SumsWrittenWithThePricesAreThoseOfTheSumPass) {
  Price(kUsl, 1, 1, D(1, 1), 1, 33.33, 0);
  Price(kWork, 1, 1, D(1, 1), 1, 100, 0);
  Price(kCase, 1, 1, D(1, 1), 2, 0, 700);
  Price(kCourse, 1, 1, D(1, 1), 2, 0, 5000);
  Case(1, 1, D(1), D(12), 50);
  Course(1, 1, D(1), D(10));
  std::vector<Row> rows;
  auto add = [&](Row r) {
    // Tags follow the position in the vector, starting at 1; the last loop depends on this when it
    // reads written at tag - 1.
    r.tag = static_cast<int>(rows.size()) + 1;
    rows.push_back(r);
  };
  // With quantity 3 and a unit coefficient of 0.75 the sums are 100 × 3 × 0.75 = 225, 100 × 0.01 ×
  // 0.75 = 0.75 and 100 × 2.5 × 0.75 = 187.50.
  for (double uet : {0.0, 0.01, 2.5}) {  // labour units on both sides of 0.01
    Row r = VisitOn(D(10));
    r.usl = kWork;
    r.qty = 3;
    r.uet = uet;
    r.uetCf = 0.75;
    add(r);
  }
  Row tele = VisitOn(D(11));
  tele.payCf = 0.5;
  add(tele);
  add(CaseRow());
  add(CourseRow());
  Row detail = VisitOn(D(12));  // not billable: no sum
  detail.closed = 0;
  add(detail);
  Row missing = VisitOn(D(13));  // a service unknown to the catalogue: no sum
  missing.usl = 2999;
  add(missing);
  for (const Row& r : rows) Insert(r);

  ASSERT_TRUE(SetPrices()) << engine.LastError();
  std::vector<std::string> written;
  for (const Row& r : rows) written.push_back(Money(Read(r.tag).sum));
  // The remaining sums are 33.33 × 0.5 = 16.67 for the visit with the halved pay coefficient, 700
  // - 50 = 650 for the case and 5000 once for the course.
  EXPECT_EQ(written, (std::vector<std::string>{"225.00", "0.75", "187.50", "16.67", "650.00",
                                               "5000.00", "<null>", "<null>"}));

  dtMdObj.WriteTransaction().start();
  // The sum pass is called on its own here, so the test opens and commits the write transaction
  // around it.
  ASSERT_TRUE(prices.CalcUslSm(kOmsKind)) << engine.LastError();
  dtMdObj.WriteTransaction().commit();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tag);
    EXPECT_EQ(Money(Read(r.tag).sum), written[static_cast<std::size_t>(r.tag) - 1]);
  }
}

// Each kind's missing prices come under a header of their own, numbered from 1.
TEST_F(PricesTest, MissingPricesListedPerKind) {
  Row a = VisitOn(D(2));
  Insert(a);
  // The Null region type has to appear in the list as a readable placeholder instead of an empty
  // gap.
  Row b = WithRegion({});
  b.tag = 2;
  b.visMd = 2;
  b.usl = kWork;
  Insert(b);
  Row c = VisitOn(D(3));
  c.tag = 3;
  c.tpp = 2;
  c.kind = kBudgetKind;
  Insert(c);
  ASSERT_TRUE(SetPrices({kOmsKind, kBudgetKind})) << engine.LastError();
  const std::string header = "*** Ошибка *** (Список отсутствующих цен в справочнике \"Услуга\")";
  // Five header lines and two entries for the first kind, then five and one for the second. The
  // numbering starts again although both kinds were priced in one call with one list.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "",
                         fmt::format("***** Вид расчета: {} *****", LoadKind(kOmsKind).Descr),
                         "",
                         header,
                         "",
                         "1 Код услуги: A01 Вид оплаты: 1 Вид региона: 1; Пациент: 7",
                         "2 Код услуги: A02 Вид оплаты: 1 Вид региона: <пусто>; Пациент: 7",
                         "",
                         fmt::format("***** Вид расчета: {} *****", LoadKind(kBudgetKind).Descr),
                         "",
                         header,
                         "",
                         "1 Код услуги: A01 Вид оплаты: 2 Вид региона: 1; Пациент: 7",
                     }));
}

// Prices set by an earlier calculation go before the new ones are looked up.
TEST_F(PricesTest, EarlierPricesAreCleared) {
  Insert(VisitOn(D(15)));
  // No price exists in this test, so the 9.99 can only disappear if the step clears old values
  // first.
  Sql("UPDATE REESTR SET CLCR_CD = 1, USLPR_PRICE = 9.99, PRSCS_PRICE = 5, USL_SM = 9.99");
  ASSERT_TRUE(SetPrices()) << engine.LastError();
  const Priced row = Read(1);
  EXPECT_EQ(row.code, -1);
  EXPECT_EQ(Money(row.unit), "0.00");
  EXPECT_EQ(Money(row.course), "0.00");
  EXPECT_EQ(Money(row.sum), "0.00");
}

// Also the rows no price rule reaches: the visits of a case priced as a whole, and a billable
// row without a service.
TEST_F(PricesTest, EarlierPricesOfRowsWithoutARuleAreCleared) {
  CasePrices(*this);
  Case(1, 1, D(1), D(5));
  Insert(CaseRow());
  Row visit = VisitOn(D(2));
  visit.tag = 2;
  visit.visMd = 2;
  visit.prsSl = 1;
  visit.closed = 0;
  visit.usl = kV1;
  Insert(visit);
  Row noService = VisitOn(D(3));
  // This row stays billable but loses its service below, so no price can be looked up for it. The
  // visit with tag 2 is a detail row whose case already has a price for the whole.
  noService.tag = 3;
  noService.visMd = 3;
  Insert(noService);
  Sql("UPDATE REESTR SET USL_ID_REE = NULL WHERE REE_CASE_ID = 3");
  Sql("UPDATE REESTR SET CLCR_CD = 1, USLPR_PRICE = 9.99, PRSCS_PRICE = 5");
  ASSERT_TRUE(SetPrices()) << engine.LastError();
  EXPECT_EQ(Money(Read(1).course), "1500.00");
  for (int tag : {2, 3}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(Money(Read(tag).unit), "0.00");
    EXPECT_EQ(Money(Read(tag).course), "0.00");
  }
  // The row without a service is reported with an empty code.
  ASSERT_EQ(errList.size(), 6u);
  EXPECT_EQ(errList.text(5), "1 Код услуги:  Вид оплаты: 1 Вид региона: 1; Пациент: 7");
}

TEST_F(PricesTest, FindPriceUsesTheSettingsClinic) {
  TwoVisitPrices(*this);
  Price(kUsl, 1, 1, D(1, 2), 1, 777, 0, 2);  // another clinic's newer price
  // FindPrice is called directly, so the write transaction that SetPrices normally runs in has to
  // be started by hand. Nothing is kept, hence the rollback at the end.
  dtMdObj.WriteTransaction().start();
  std::int16_t code = 0;
  double price = 0;
  // The clinic argument does not choose the price list.
  EXPECT_TRUE(prices.FindPrice(2, kUsl, D(15, 2), 1, 1, {}, code, price)) << engine.LastError();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(price, 100.0);
  EXPECT_FALSE(prices.FindPrice(1, kUsl, D(1, 1, 2023), 1, 1, {}, code, price));
  EXPECT_EQ(engine.LastError(), "Цена не найдена!");
  // Both outputs are reset on failure, so the code 1 and price 100 of the previous call do not
  // leak into this one.
  EXPECT_EQ(code, -1);
  EXPECT_EQ(price, 0.0);
  // Unrounded: the stored price is rounded, the found one is not.
  EXPECT_TRUE(prices.FindPrice(1, kUsl, D(15), 1, 1, kAnnex, code, price));
  EXPECT_DOUBLE_EQ(price, 333.33 * 1.15);
  dtMdObj.WriteTransaction().rollback();
}

TEST(FormatUpdPriceSQL, SpellsPricesAndNullIds) {
  // The double nearest to 2.675 lies slightly below it, yet 2.68 is expected, so rounding has to
  // work on the decimal value. Null ids are spelled IS NULL because "= NULL" would match no row
  // and the update would silently change nothing.
  EXPECT_EQ(
      FormatUpdPriceSQL(true, 2, 2.675, -500, 10, 70000, 12, {}, 3, {}, {}),
      "UPDATE REESTR SET CLCR_CD = 2, PRSCS_PRICE = -500.00, USLPR_PRICE = 2.68 WHERE "
      "(REEHDITM_ID = 10) AND (USL_ID_REE = 70000) AND (PRSSL_CLOSED = 1) AND (VISMD_CD = 12) "
      "AND (PRSCS_CD IS NULL) AND (PRSSL_ID = 3) AND (CNTRCTANNX_ID IS NULL) AND "
      "(PRSCSOP_ID IS NULL)");
  // The annex id of 40000 does not fit a signed 16-bit number and has to come out unchanged.
  EXPECT_EQ(FormatUpdPriceSQL(false, -1, 0, 0, 1, 5, {}, 7, {}, 40000, 9),
            "UPDATE REESTR SET CLCR_CD = -1, PRSCS_PRICE = 0.00, USLPR_PRICE = 0.00 WHERE "
            "(REEHDITM_ID = 1) AND (USL_ID_REE = 5) AND (PRSSL_CLOSED = 0) AND (VISMD_CD IS NULL) "
            "AND (PRSCS_CD = 7) AND (PRSSL_ID IS NULL) AND (CNTRCTANNX_ID = 40000) AND "
            "(PRSCSOP_ID = 9)");
}

// --- CSG coefficients
// --------------------------------------------------------------------------------

using CsgTest = PricesDb;

TEST_F(CsgTest, CourseSumAddsBaseRateTimesCoefficients) {
  CsgCourse();
  Coeff(kCourse, D(1, 1), {}, 20000, 1.2);
  ASSERT_TRUE(SetPrices()) << engine.LastError();
  // 20000 × 1.2 × 0.8 = 19200, with nothing added by the day price of 0.
  EXPECT_EQ(Money(Read(1).sum), "19200.00");
}

// 1.25 × 1.005 × 0.8 is 1.005 exactly: the kopeck goes up at the tie.
TEST_F(CsgTest, CourseSumIsExactAndRoundsItsTieAwayFromZero) {
  CsgCourse();
  // The double nearest to 1.005 is a little less than 1.005, so a product computed and rounded in
  // binary could end up at 1.00.
  Coeff(kCourse, D(1, 1), {}, 1.25, 1.005);
  ASSERT_TRUE(SetPrices()) << engine.LastError();
  EXPECT_EQ(Money(Read(1).sum), "1.01");
}

TEST_F(CsgTest, GroupRowsServeWhenTheServiceHasNone) {
  CsgCourse();
  Coeff({}, D(1, 1), {}, 20000, 1.2);
  // This row ended before the course did, so it must be passed over; using it would give 1 × 1 ×
  // 0.8 = 0.80.
  Coeff({}, D(1, 1, 2023), D(31, 12, 2023), 1, 1);
  ASSERT_TRUE(SetPrices()) << engine.LastError();
  EXPECT_EQ(Money(Read(1).sum), "19200.00");
}

TEST_F(CsgTest, ServiceRowsWinOverGroupRows) {
  CsgCourse();
  // The group row is valid on the same days and would give 10000 × 1.0 × 0.8 = 8000, which makes a
  // wrong choice visible.
  Coeff({}, D(1, 1), {}, 10000, 1.0);
  Coeff(kCourse, D(1, 1), {}, 20000, 1.2);
  ASSERT_TRUE(SetPrices()) << engine.LastError();
  EXPECT_EQ(Money(Read(1).sum), "19200.00");
}

// Kept as the calculation has always done it: no coefficient row at the course's end gives a
// CSG part of 0 and no message.
TEST_F(CsgTest, CourseWithoutCoefficientsAtItsEndHasNoCsgPart) {
  CsgCourse();
  Coeff(kCourse, D(1, 1, 2023), D(31, 12, 2023), 20000, 1.2);
  ASSERT_TRUE(SetPrices()) << engine.LastError();
  EXPECT_EQ(Money(Read(1).sum), "0.00");
  EXPECT_TRUE(errList.empty());
}

struct PeriodCase {
  const char* name;
  std::vector<TDtBegDtEnd> service;  // rows of the course's service
  std::vector<TDtBegDtEnd> group;    // rows without a service
  bool valid;
};

// Periods may touch but not share a day: 31.12.2023 followed by 01.01.2024 is accepted, while one
// ending on 31.03 and another starting on 01.03 are refused.
const PeriodCase kPeriodCases[] = {
    {"OnePeriod", {{D(1, 1), {}}}, {}, true},
    {"ConsecutivePeriods", {{D(1, 1, 2023), D(31, 12, 2023)}, {D(1, 1), {}}}, {}, true},
    // Listed as the database returns them: by begin, an open end first.
    {"SameBeginDate", {{D(1, 1), {}}, {D(1, 1), D(31, 3)}}, {}, false},
    {"OverlappingPeriods", {{D(1, 1), D(31, 3)}, {D(1, 3), {}}}, {}, false},
    {"TwoOpenPeriods", {{D(1, 1, 2023), {}}, {D(1, 1), {}}}, {}, false},
    // Rows without a service take no part in the check.
    {"GroupRowsTakeNoPart", {{D(1, 1), {}}}, {{D(1, 1), {}}, {D(1, 1), D(31, 3)}}, true},
};

void PrintTo(const PeriodCase& c, std::ostream* os) {
  *os << c.name;
}

class PeriodTableTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(PeriodTableTest, ChecksCoefficientPeriods) {
  const PeriodCase& c = GetParam();
  PriceTable db;
  db.CsgCourse();
  for (const auto& p : c.service) db.Coeff(kCourse, p.DtBeg, p.DtEnd, 20000, 1.2);
  for (const auto& p : c.group) db.Coeff({}, p.DtBeg, p.DtEnd, 20000, 1.2);
  const bool ok = db.SetPrices();
  EXPECT_EQ(ok, c.valid) << db.engine.LastError();
  if (c.valid) return;
  std::string rangeError;
  // The expected message is built by running the same check over the same list. The lists in the
  // table must therefore keep the database's order, or the two error texts could name different
  // periods.
  ASSERT_FALSE(CheckDateRanges(c.service, rangeError));
  EXPECT_EQ(db.engine.LastError(),
            fmt::format("Коэффициенты КСГ: st01.001; {} (Выполните проверку 15.2)", rangeError));
  // The failed kind keeps nothing of the step.
  EXPECT_EQ(db.Read(1).code, -99);
}

INSTANTIATE_TEST_SUITE_P(Csg, PeriodTableTest, ::testing::ValuesIn(kPeriodCases),
                         [](const auto& info) { return std::string{info.param.name}; });

// --- Re-pricing existing kinds
// ---------------------------------------------------------------------

class SubstPricesTest : public PricesDb {
 protected:
  SubstPricesTest() {
    TwoVisitPrices(*this);
    Price(kUsl, 2, 1, D(1, 1), 1, 40, 0);
    Row oms = VisitOn(D(15));
    oms.qty = 2;
    Insert(oms);
    Row missing = VisitOn(D(1, 1, 2023));
    missing.tag = 2;
    missing.visMd = 2;
    Insert(missing);
    Row budget = VisitOn(D(16));
    budget.tag = 3;
    budget.visMd = 3;
    budget.tpp = 2;
    budget.kind = kBudgetKind;
    Insert(budget);
    // Old values that differ from every correct result make both outcomes visible: new prices
    // replace them, and a rollback brings them back.
    Sql("UPDATE REESTR SET CLCR_CD = 9, USLPR_PRICE = 9.99, USL_SM = 9.99");
    // The account totals step is replaced by one that records the kinds it was called for and
    // throws for the kind in failSumsOf. A failure can thus be placed after the prices of a chosen
    // kind have been written.
    engine.Pipeline().accountSums = StepOf([this](KindRun& run) {
      sums.push_back(run.kind.ReeHdItmID);
      if (run.kind.ReeHdItmID == failSumsOf) throw std::runtime_error("сумма счетов не записана");
    });
  }

  // Covers the registry rows and the kind rows of both kinds, so a change left behind in either
  // table breaks the comparison after a rollback.
  std::vector<std::string> Snapshot() {
    auto rows = RegistrySnapshot(kOmsKind);
    for (auto& row : RegistrySnapshot(kBudgetKind)) rows.push_back(row);
    for (auto& row : KindSnapshot(kOmsKind)) rows.push_back(row);
    for (auto& row : KindSnapshot(kBudgetKind)) rows.push_back(row);
    return rows;
  }

  HostHandler handler;
  ui::ScriptScope script;
  std::vector<std::int32_t> sums;
  // -1 equals no kind used here, so by default no call fails.
  std::int32_t failSumsOf = -1;
};

TEST_F(SubstPricesTest, PricesEveryKindOfTheListAndCommits) {
  ASSERT_TRUE(prices.SubstPrices("10, 11", errList)) << ::testing::PrintToString(handler.messages);
  EXPECT_TRUE(handler.messages.empty());
  EXPECT_EQ(sums, (std::vector<std::int32_t>{kOmsKind, kBudgetKind}));
  EXPECT_EQ(Money(Read(1).sum), "240.00");
  EXPECT_EQ(Read(2).code, -1);
  EXPECT_EQ(Money(Read(3).sum), "40.00");
  // The total of the kind is 2 × 120 = 240. The row without a price adds 0.
  EXPECT_EQ(
      Select("SELECT REEHDITM_SM FROM REEHDITM WHERE REEHDITM_ID = ?", {kOmsKind})[0][0].text(),
      "240.00");
  EXPECT_EQ(errList.size(), 6u);
  // One window of four steps a kind, walked to its end.
  int max = 0, position = 0;
  // Later events overwrite earlier ones, so the two variables hold the last values: 2 kinds × 4
  // steps = 8.
  for (const auto& e : script->progressEvents()) {
    if (e.kind == ui::ProgressEventKind::Max) max = e.value;
    if (e.kind == ui::ProgressEventKind::Position) position = e.value;
  }
  EXPECT_EQ(script->windowsOpened(), 1u);
  EXPECT_EQ(max, 8);
  EXPECT_EQ(position, 8);
}

TEST_F(SubstPricesTest, KindThatDoesNotExistRollsEveryKindBack) {
  const auto before = Snapshot();
  // -1 is a valid number, so the list is accepted and kind 10 is priced before the second lookup
  // fails.
  EXPECT_FALSE(prices.SubstPrices("10, -1", errList));
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(handler.messages, (std::vector<std::string>{"Вид расчета с Id = -1 не найден"}));
  // The lines of the kind priced before the failure stay.
  EXPECT_EQ(errList.size(), 6u);
}

TEST_F(SubstPricesTest, ABadItemAnywhereRefusesTheListWithNothingWritten) {
  const auto before = Snapshot();
  // The bad item stands in the middle or at the end, after at least one good one. The whole list
  // has to be read before the first kind is touched; otherwise sums would already hold kind 10.
  for (const char* list : {"10, 3) OR (1=1", "10,,11", "10, 11, x"}) {
    SCOPED_TRACE(list);
    handler.messages.clear();
    EXPECT_FALSE(prices.SubstPrices(list, errList));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(sums.empty());
    ASSERT_EQ(handler.messages.size(), 1u);
    EXPECT_NE(handler.messages[0].find("is not a valid integer value"), std::string::npos);
  }
  EXPECT_EQ(script->windowsOpened(), 0u);
}

TEST_F(SubstPricesTest, FailedAccountTotalsRollEveryKindBack) {
  // The budget kind comes second, so the prices and totals of the OMS kind are already done when
  // the failure occurs and must be undone as well.
  failSumsOf = kBudgetKind;
  const auto before = Snapshot();
  EXPECT_FALSE(prices.SubstPrices("10, 11", errList));
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(handler.messages, (std::vector<std::string>{"сумма счетов не записана"}));
}

TEST_F(SubstPricesTest, MissingAccountStepFailsTheRequest) {
  // An absent step is an error and not a step to be skipped; otherwise prices would be committed
  // without matching account totals.
  engine.Pipeline().accountSums.reset();
  const auto before = Snapshot();
  EXPECT_FALSE(prices.SubstPrices("10", errList));
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(handler.messages,
            (std::vector<std::string>{"Шаг расчета не подключен: UpdateRegistryAccountSums"}));
}

// --- The calculation's step
// -------------------------------------------------------------------------

TEST_F(PricesTest, CalculationPricesThroughTheInstalledStep) {
  RecordingSteps steps;
  steps.Install(engine);
  // Installed after the recording steps, so that the real price step replaces the recorded one and
  // the others stay in place.
  engine.Pipeline().prices = std::make_unique<PriceStep>(engine);
  Price(kVisitUsl, 1, 1, D(1, 1), 1, 150, 0);
  Policy(11, 1, 1, 101);
  Visit(1, 1, D(15));
  // The last argument is the quantity, which gives 150 × 2 = 300. Here the registry row is
  // produced by CalcRee from the source data instead of being inserted by the test.
  Service(1, 1, kVisitUsl, 1, 1, 2.0);
  Diagnosis(1, 1, "I10");
  ASSERT_TRUE(engine.CalcRee("10", true, errList)) << engine.LastError();
  const auto rows =
      Select("SELECT CLCR_CD, USLPR_PRICE, USL_SM FROM REESTR WHERE REEHDITM_ID = ?", {kOmsKind});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].intOr(0), 1);
  EXPECT_EQ(Money(rows[0][1]), "150.00");
  EXPECT_EQ(Money(rows[0][2]), "300.00");
  EXPECT_EQ(
      Select("SELECT REEHDITM_SM FROM REEHDITM WHERE REEHDITM_ID = ?", {kOmsKind})[0][0].text(),
      "300.00");
}

}  // namespace
}  // namespace calctest
