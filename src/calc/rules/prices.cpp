#include "calc/rules/prices.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "calc/kind/kind_engine.h"
#include "calc/kind/kind_run.h"
#include "calc/kind/kind_subst.h"
#include "common/date_ranges.h"
#include "common/indic.h"
#include "common/rounding.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "data/sql_text.h"
#include "data/string_list.h"
#include "model/clin_stat_grp_coeff.h"
#include "platform/db/error.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace {

const char* const kPriceNotFound = "Цена не найдена!";

// The price list of one service, payment type and region type, newest first. Rows without a
// date hold from no date on and are left out, as "USLPR_DT <= date" leaves them out.
const char* const kPriceListSql =
    "SELECT USLPR_DT, CLCR_CD, USLPR_PRICE, PRSCS_PRICE FROM USLPRICE WHERE (USL_CD = ?) AND "
    "(TPP_CD = ?) AND (RGNTP_CD IS NOT DISTINCT FROM ?) AND (USLPR_DT IS NOT NULL) AND "
    "(LPU_ID = ?) ORDER BY USLPR_DT DESC, USLPR_ID DESC";

// Every price list of the clinic, for a kind that prices its rows as they are written: read once
// instead of once per service. Within a list the rows keep kPriceListSql's order.
const char* const kAllPriceListsSql =
    "SELECT USL_CD, TPP_CD, RGNTP_CD, USLPR_DT, CLCR_CD, USLPR_PRICE, PRSCS_PRICE FROM USLPRICE "
    "WHERE (USL_CD IS NOT NULL) AND (TPP_CD IS NOT NULL) AND (USLPR_DT IS NOT NULL) AND "
    "(LPU_ID = ?) ORDER BY USLPR_DT DESC, USLPR_ID DESC";

// Every contract item with its pay coefficient, the first of an annex's service being the one
// kContractItemSql gives first.
const char* const kAllContractItemsSql =
    "SELECT DISTINCT CntrctItm.CNTRCTANNX_ID, CntrctItm.USL_ID, CntrctItm.CNTRCTITM_PRICE, "
    "PKnd.PKND_CF FROM CONTRACTITM CntrctItm "
    "JOIN CONTRACTANNX CntrctAnnx ON CntrctAnnx.CNTRCTANNX_ID = CntrctItm.CNTRCTANNX_ID "
    "JOIN CONTRACT Cntrct ON Cntrct.CNTRCT_ID = CntrctAnnx.CNTRCT_ID "
    "JOIN PAYKIND PKnd ON PKnd.PKND_ID = Cntrct.PKND_ID "
    "WHERE (CntrctItm.CNTRCTANNX_ID IS NOT NULL) AND (CntrctItm.USL_ID IS NOT NULL) "
    "ORDER BY 1, 2, 3, 4";

// What the sums and the error list need of the services.
const char* const kServicesSql = "SELECT USL_CD, USL_CD_JOIN, USL_CALC_FOR_WORK FROM USL";

const char* const kContractItemSql =
    "SELECT DISTINCT CntrctItm.CNTRCTITM_PRICE, PKnd.PKND_CF FROM CONTRACTITM CntrctItm "
    "JOIN CONTRACTANNX CntrctAnnx ON CntrctAnnx.CNTRCTANNX_ID = CntrctItm.CNTRCTANNX_ID "
    "JOIN CONTRACT Cntrct ON Cntrct.CNTRCT_ID = CntrctAnnx.CNTRCT_ID "
    "JOIN PAYKIND PKnd ON PKnd.PKND_ID = Cntrct.PKND_ID "
    "WHERE (CntrctItm.CNTRCTANNX_ID = ?) AND (CntrctItm.USL_ID = ?) ORDER BY 1, 2";

// The prices of the kind's rows start at 0. A billable row with a service gets both prices from
// the update of its own combination below, so only the others are cleared here: every row is
// written once.
const char* const kClearPricesSql =
    "UPDATE REESTR SET USLPR_PRICE = 0, PRSCS_PRICE = 0 WHERE (REEHDITM_ID = ?) AND "
    "((PRSSL_CLOSED IS DISTINCT FROM 1) OR (USL_ID_REE IS NULL))";

// The billable rows of a kind as the price rules need them, one per distinct combination. The
// order only makes the error list and the last of two updates of one row repeatable; its columns
// come first, so that one sort serves both the distinct and the order. The service's own code
// and labour flag follow from USL_ID_REE and add no combination.
#define BILLABLE_ROWS_SQL(condition)                                                           \
  "SELECT DISTINCT Ree.PRS_CD, Ree.VIS_DT, Ree.VISMD_CD, Ree.PRSCS_CD, Ree.PRSSL_ID, "         \
  "Ree.USL_ID_REE, Ree.PRSCSOP_ID, Ree.CNTRCTANNX_ID, Ree.TPP_CD, Ree.CLCR_CD, Ree.RGNTP_CD, " \
  "Ree.VISUSL_QTY, PrsCs.PRSCS_DT_BEG, PrsCs.PRSCS_DT_END, PrsCs.PRSCS_PRICE_DAY, "            \
  "PrsCs.USL_ID_DAY, PrsSl.PRSSL_DT_BEG, PrsSl.PRSSL_DT_END, PrsSl.PRSSL_SM_DESC, "            \
  "U.USL_CD_JOIN, U.USL_CD_EXT, U.USL_CD, U.USL_CALC_FOR_WORK "                                \
  "FROM REESTR Ree "                                                                           \
  "LEFT JOIN PERSCURS PrsCs ON PrsCs.PRSCS_CD = Ree.PRSCS_CD "                                 \
  "LEFT JOIN PERSSLUCH PrsSl ON PrsSl.PRSSL_ID = Ree.PRSSL_ID "                                \
  "LEFT JOIN USL U ON U.USL_CD = Ree.USL_ID_REE "                                              \
  "WHERE (Ree.REEHDITM_ID = ?) AND (Ree.PRSSL_CLOSED = 1)" condition                           \
  " "                                                                                          \
  "ORDER BY 1, 2, 3, 4, 5, 6, 7, 8, 9"
// The visit rows priced as they were written (PricedAtInsert), and the course rows
// (PricedCourseAtInsert).
#define NOT_VISIT_ROWS                                                   \
  " AND NOT ((Ree.VISMD_CD IS NOT NULL) AND (Ree.PRSSL_ID IS NULL) AND " \
  "(Ree.PRSCS_CD IS NULL) AND (Ree.VIS_DT IS NOT NULL))"
#define NOT_COURSE_ROWS \
  " AND NOT ((Ree.VISMD_CD IS NULL) AND (Ree.PRSSL_ID IS NULL) AND (Ree.PRSCS_CD IS NOT NULL))"
const char* const kBillableRowsSql = BILLABLE_ROWS_SQL("");
// The same without the visit rows that were priced as they were written: their combinations are
// whole, as every column that decides it is one of the combination's.
const char* const kStepRowsSql = BILLABLE_ROWS_SQL(NOT_VISIT_ROWS);
// The same without the course rows either, when the rule priced them all.
const char* const kCaseRowsSql = BILLABLE_ROWS_SQL(NOT_VISIT_ROWS NOT_COURSE_ROWS);
#undef NOT_COURSE_ROWS
#undef NOT_VISIT_ROWS
#undef BILLABLE_ROWS_SQL
enum RowCol {
  PRS_CD,
  VIS_DT,
  VISMD_CD,
  PRSCS_CD,
  PRSSL_ID,
  USL_ID_REE,
  PRSCSOP_ID,
  CNTRCTANNX_ID,
  TPP_CD,
  CLCR_CD,
  RGNTP_CD,
  VISUSL_QTY,
  PRSCS_DT_BEG,
  PRSCS_DT_END,
  PRSCS_PRICE_DAY,
  USL_ID_DAY,
  PRSSL_DT_BEG,
  PRSSL_DT_END,
  PRSSL_SM_DESC,
  USL_CD_JOIN,
  USL_CD_EXT,
  USL_CD,
  USL_CALC_FOR_WORK,
};

// The end of each course of the kind's billable rows as the course's end date counts for its
// price: the latest of its own end, its parent's and its children's, read once for the kind.
const char* const kCourseEndsSql =
    "SELECT K.PRSCS_CD, C.PRSCS_DT_END, P.PRSCS_DT_END, "
    "(SELECT MAX(Ch.PRSCS_DT_END) FROM PERSCURS Ch WHERE Ch.PRSCS_ID_PAR = K.PRSCS_CD) "
    "FROM (SELECT DISTINCT Ree.PRSCS_CD FROM REESTR Ree WHERE (Ree.REEHDITM_ID = ?) AND "
    "(Ree.PRSSL_CLOSED = 1) AND (Ree.PRSCS_CD IS NOT NULL)) K "
    "JOIN PERSCURS C ON C.PRSCS_CD = K.PRSCS_CD "
    "LEFT JOIN PERSCURS P ON P.PRSCS_CD = C.PRSCS_ID_PAR";

// What the prices and sums of a loader's course rows need of their courses, for the courses its
// table expression "Courses" names (KindRun::courses): dates, day price and service, CSG, and
// the parent's end and the latest child's end (as kCourseEndsSql reads them).
const char* const kCourseTableSql =
    "SELECT C.PRSCS_CD, C.PRSCS_DT_BEG, C.PRSCS_DT_END, C.PRSCS_PRICE_DAY, C.USL_ID_DAY, "
    "C.CSG_ID, P.PRSCS_DT_END, "
    "(SELECT MAX(Ch.PRSCS_DT_END) FROM PERSCURS Ch WHERE Ch.PRSCS_ID_PAR = C.PRSCS_CD) "
    "FROM (SELECT DISTINCT PRSCS_CD FROM Courses) K JOIN PERSCURS C ON C.PRSCS_CD = K.PRSCS_CD "
    "LEFT JOIN PERSCURS P ON P.PRSCS_CD = C.PRSCS_ID_PAR";

// Every CSG coefficient row with what the course sums and the check of the periods need of it.
const char* const kCsgCoeffTableSql =
    "SELECT CSG_ID, USL_ID, CSGCF_DT_BEG, CSGCF_DT_END, CSGCF_BZTSZ, CSGCF_KOEF_D FROM "
    "CLINSTATGRPCOEFF";

// The visits of a completed case priced by its visits.
const char* const kCaseVisitsSql =
    "SELECT DISTINCT USL_ID_REE, TPP_CD, VISMD_CD, VIS_DT, CNTRCTANNX_ID, RGNTP_CD FROM REESTR "
    "WHERE (REEHDITM_ID = ?) AND (PRSSL_ID = ?) AND (PRSSL_CLOSED = 0) "
    "PLAN (REESTR INDEX (REESTR_PRSSL)) ORDER BY VIS_DT, VISMD_CD, USL_ID_REE";

// The sum of a row outside courses: by labour units for a service counted in them on a row with
// at least 0.01 units, by quantity and prices otherwise, rounded to the kopeck in the database.
#define NON_COURSE_SUM(calcForWork, uslPrPrice, prsCsPrice)                                      \
  "IIF((" calcForWork " = 1) AND (REE_UET_QTTY >= 0.01), DROUNDTFOMS(REE_UET_QTTY * " uslPrPrice \
  " * REE_PAY_CF * REE_UET_CF, 2), DROUNDTFOMS(((VISUSL_QTY * " uslPrPrice ") + " prsCsPrice     \
  ") * REE_PAY_CF * REE_UET_CF, 2))"

// The statement that stores the prices of the rows of one visit, course or case, in one
// spelling: FormatUpdPriceSQL fills it with literals for the error text, the prepared form
// below with parameters. The prepared form also gives a billable row outside courses whose
// service exists its sum in the same write, from the prices it stores (parameters after the
// flags "service exists" and "counted in labour units"): what the sum pass would give it
// afterwards, the last update of a row standing for both.
const char* const kUpdPriceSet =
    "UPDATE REESTR SET CLCR_CD = {}, PRSCS_PRICE = {}, USLPR_PRICE = {}";
const char* const kUpdPriceWhere =
    " WHERE (REEHDITM_ID = {}) AND (USL_ID_REE = {}) AND (PRSSL_CLOSED = {}) AND (VISMD_CD {}) "
    "AND (PRSCS_CD {}) AND (PRSSL_ID {}) AND (CNTRCTANNX_ID {}) AND (PRSCSOP_ID {})";
const char* const kUpdPriceSum =
    ", USL_SM = IIF((PRSSL_CLOSED = 1) AND (PRSCS_CD IS NULL) AND (CAST(? AS SMALLINT) = "
    "1), " NON_COURSE_SUM("CAST(? AS SMALLINT)", "CAST(? AS NUMERIC(15,2))",
                          "CAST(? AS NUMERIC(15,2))") ", USL_SM)";

// The prepared price update with `plan` after it. The plan keeps the server from walking every
// row of the kind for each update (the kind's index and the Null keys of the other ids match
// nearly all of them).
std::string UpdPriceStatement(const char* plan) {
  const char* const same = "IS NOT DISTINCT FROM ?";
  return fmt::format(fmt::runtime(kUpdPriceSet), "?", "?", "?") + kUpdPriceSum +
         fmt::format(fmt::runtime(kUpdPriceWhere), "?", "?", "?", same, same, same, same, same) +
         plan;
}

// The sums of the rows outside courses, in one pass.
const char* const kNonCourseSumSql =
    "UPDATE REESTR Ree SET Ree.USL_SM = " NON_COURSE_SUM(
        "(SELECT U.USL_CALC_FOR_WORK FROM USL U WHERE U.USL_CD = Ree.USL_ID_REE)",
        "Ree.USLPR_PRICE", "Ree.PRSCS_PRICE") " WHERE (Ree.REEHDITM_ID = ?) AND "
    "(Ree.PRSSL_CLOSED = 1) AND (Ree.PRSCS_CD IS NULL) AND "
    "EXISTS (SELECT 1 FROM USL U WHERE U.USL_CD = Ree.USL_ID_REE)";
#undef NON_COURSE_SUM

const char* const kCourseRowsSql =
    "SELECT DISTINCT Ree.PRSCS_CD, Ree.USL_ID_REE, Ree.DT_END, Ree.CFDFTR_VAL, PrsCs.CSG_ID, "
    "Ree.VISUSL_QTY, Ree.USLPR_PRICE, Ree.PRSCS_PRICE, Ree.REE_PAY_CF, Ree.PRSCSOP_ID "
    "FROM REESTR Ree JOIN PERSCURS PrsCs ON PrsCs.PRSCS_CD = Ree.PRSCS_CD "
    "WHERE (Ree.REEHDITM_ID = ?) AND (Ree.PRSSL_CLOSED = 1) "
    "ORDER BY Ree.PRSCS_CD, Ree.USL_ID_REE, Ree.PRSCSOP_ID, Ree.DT_END";

const char* const kCourseSumSql =
    "UPDATE REESTR SET USL_SM = ? WHERE (REEHDITM_ID = ?) AND (PRSSL_CLOSED = 1) AND "
    "(PRSCS_CD = ?) AND (USL_ID_REE = ?) AND (PRSCSOP_ID IS NOT DISTINCT FROM ?) "
    "PLAN (REESTR INDEX (REESTR_PRSCS))";

const char* const kCsgPairsSql =
    "SELECT DISTINCT PrsCs.CSG_ID, Ree.USL_ID_REE FROM REESTR Ree "
    "JOIN PERSCURS PrsCs ON PrsCs.PRSCS_CD = Ree.PRSCS_CD "
    "WHERE (Ree.REEHDITM_ID = ?) AND (Ree.PRSSL_CLOSED = 1) AND (PrsCs.CSG_ID IS NOT NULL) "
    "ORDER BY 1, 2";
const char* const kCsgPeriodsSql =
    "SELECT DISTINCT CSGCF_DT_BEG, CSGCF_DT_END FROM CLINSTATGRPCOEFF WHERE (CSG_ID = ?) AND "
    "(USL_ID = ?) ORDER BY 1, 2";
const char* const kCsgNumberSql = "SELECT CSG_NMB FROM CLINSTATGRP WHERE CSG_ID = ?";

bool Is(const var::Variant& v, std::int64_t value) {
  return !v.isNull() && v.asInt() == value;
}

std::int32_t Int32(const var::Variant& v) {
  return static_cast<std::int32_t>(v.asInt());
}

// A price as the database stores it: to the kopeck, half away from zero.
var::Variant Money(double value) {
  return var::Decimal::fromDouble(RoundHalfUp(2, value), 2);
}
var::Variant Money(const var::Decimal& value) {
  return value.rounded(2);
}

const var::Decimal kNoPrice{0, 2};

// A NUMERIC(15,2) value of a row; Null counts as 0.
var::Decimal Kopecks(const var::Variant& value) {
  return value.isNull() ? kNoPrice : value.asDecimal(2);
}

// A coefficient stored as a floating-point number, as the exact decimal its 15 significant
// digits spell (what the database shows of it): 1.15 is 1.15, not 1.149999999999999911.
var::Decimal Coefficient(const var::Variant& value) {
  if (value.isNull()) return var::Decimal{0, 0};
  return var::Decimal::parse(var::formatDouble(value.asDouble(), 15));
}

// A NUMERIC value of a row to its column's scale; Null counts as 0.
var::Decimal NumericOr0(const var::Variant& value, int scale) {
  return value.isNull() ? var::Decimal{0, scale} : value.asDecimal(scale);
}

// An exact decimal with room for the products of a course sum: a base rate times three
// coefficients reaches 14 decimals, more than 64 bits hold for a large rate.
struct ExactSum {
  __int128 units = 0;
  int scale = 0;

  ExactSum() = default;
  explicit ExactSum(const var::Decimal& d) : units(d.units), scale(d.scale) {}

  friend ExactSum operator*(const ExactSum& a, const ExactSum& b) {
    ExactSum p;
    if (__builtin_mul_overflow(a.units, b.units, &p.units))
      throw std::overflow_error("Сумма курса лечения вне допустимого диапазона");
    p.scale = a.scale + b.scale;
    return p;
  }
  friend ExactSum operator+(ExactSum a, ExactSum b) {
    // 1.0 spelled with one decimal: a product with it is the same value one decimal longer.
    const ExactSum kWider{var::Decimal{10, 1}};
    while (a.scale < b.scale) a = a * kWider;
    while (b.scale < a.scale) b = b * kWider;
    ExactSum s;
    if (__builtin_add_overflow(a.units, b.units, &s.units))
      throw std::overflow_error("Сумма курса лечения вне допустимого диапазона");
    s.scale = a.scale;
    return s;
  }
  // To the kopeck, half away from zero.
  var::Decimal Kopecks() const {
    if (scale <= 2) {
      const ExactSum kWider{var::Decimal{10, 1}};
      ExactSum wide = *this;
      while (wide.scale < 2) wide = wide * kWider;
      return Narrow(wide.units);
    }
    __int128 p = 1;
    for (int i = 2; i < scale; ++i) p *= 10;
    __int128 q = units / p;
    const __int128 r = units % p;
    if (2 * (r < 0 ? -r : r) >= p) q += units < 0 ? -1 : 1;
    return Narrow(q);
  }

 private:
  static var::Decimal Narrow(__int128 kopecks) {
    if (kopecks > std::numeric_limits<std::int64_t>::max() ||
        kopecks < std::numeric_limits<std::int64_t>::min())
      throw std::overflow_error("Сумма курса лечения вне допустимого диапазона");
    return var::Decimal{static_cast<std::int64_t>(kopecks), 2};
  }
};

// A course row's sum from the values its columns store: (quantity × unit price + course price +
// the CSG part × the row's factor) × payment coefficient, exact in decimals, rounded to the
// kopeck half away from zero. Out of range it throws std::overflow_error.
var::Decimal CourseSum(const var::Decimal& qty, const var::Decimal& uslPrPrice,
                       const var::Decimal& prsCsPrice, const ExactSum* csgPart,
                       const var::Decimal& factor, const var::Decimal& payCf) {
  ExactSum sum = ExactSum{qty} * ExactSum{uslPrPrice} + ExactSum{prsCsPrice};
  if (csgPart) sum = sum + *csgPart * ExactSum{factor};
  return (sum * ExactSum{payCf}).Kopecks();
}

// What the price of a course row needs of its course.
struct CourseFacts {
  var::Variant priceDay;  // PRSCS_PRICE_DAY
  var::Variant uslIdDay;  // USL_ID_DAY
  var::Variant dtBeg, dtEnd;
};

// The prices of a course row, and whether its price is missing.
struct CoursePrice {
  std::int16_t clcrCd = -1;
  var::Decimal uslPrPrice = kNoPrice;
  var::Decimal prsCsPrice = kNoPrice;
  bool missing = false;
};

// A course with a day price takes it as its unit price (code 1). Otherwise the price of its
// service: for OMS and budget courses (`atEnd`) at the course's end as `end()` gives it, or at
// the kind's last day when the course is open; for the others at its begin (the kind's last day
// without one). Under a contract an operation or a course with a day service takes it as the
// unit price (code 1), any other course as its course price. `find(date, code, price)` finds a
// price (code -1 and price 0 when it does not).
template <typename End, typename Find>
CoursePrice PriceOfCourse(const CourseFacts& course, bool atEnd, var::Date kindEnd, bool annex,
                          bool operation, End&& end, Find&& find) {
  CoursePrice p;
  if (!course.priceDay.isNull()) {
    p.clcrCd = 1;
    p.uslPrPrice = course.priceDay.asDecimal(2);
    return p;
  }
  var::Date date = kindEnd;
  if (atEnd) {
    if (!course.dtEnd.isNull()) date = end();
  } else if (!course.dtBeg.isNull()) {
    date = course.dtBeg.asDate();
  }
  var::Decimal price = kNoPrice;
  if (!find(date, p.clcrCd, price)) {
    p.missing = true;
  } else if (annex && (operation || !course.uslIdDay.isNull())) {
    p.clcrCd = 1;
    p.uslPrPrice = price;
  } else {
    p.prsCsPrice = price;
  }
  return p;
}

// The failure of the check of a CSG's coefficient periods, naming the group by its number.
[[noreturn]] void ThrowCsgCoeffError(db::Transaction& tx, const var::Variant& csg,
                                     const std::string& error, std::string& lastSQL) {
  lastSQL = kCsgNumberSql;
  db::Statement number{tx, kCsgNumberSql};
  number.execute(tx, {csg});
  const std::string csgNmb = number.fetch() ? number.value(0).stringOr("") : std::string{};
  number.close();
  throw std::runtime_error(
      fmt::format("Коэффициенты КСГ: {}; {} (Выполните проверку 15.2)", csgNmb, error));
}

const TGlbVar& Settings() {
  if (!GlbVar) throw std::runtime_error("Подстановка цен: глобальные настройки не загружены");
  return *GlbVar;
}

// The key of one price list: service, payment type, region type (Null is a type of its own).
using PriceKey = std::tuple<std::int32_t, std::int64_t, bool, std::int64_t>;

struct PriceRow {
  var::Date date;
  std::int16_t clcrCd = -1;
  var::Decimal uslPrPrice = kNoPrice;
  var::Decimal prsCsPrice = kNoPrice;
};

// Finds prices, reading each price list and contract item once while it lives.
class PriceFinder {
 public:
  PriceFinder(db::Transaction& tx, std::int32_t lpuId) : tx_(tx), lpuId_(lpuId) {}

  // The price of a service; false when the price list has no row for it at the date. A
  // database failure throws. `lastSQL` gets the text of a statement before it runs.
  bool Find(std::int32_t uslCd, var::Date date, const var::Variant& tppCd,
            const var::Variant& rgnTpCd, const var::Variant& cntrctAnnxId, std::int16_t& clcrCd,
            var::Decimal& price, std::string& lastSQL) {
    clcrCd = -1;
    price = kNoPrice;
    if (!cntrctAnnxId.isNull()) {
      clcrCd = 1;
      price = ContractPrice(Int32(cntrctAnnxId), uslCd, lastSQL);
      return true;
    }
    // A row without a payment type matches no price row ("TPP_CD = NULL").
    if (tppCd.isNull()) return false;
    for (const PriceRow& row : PriceList(uslCd, tppCd.asInt(), rgnTpCd, lastSQL)) {
      if (row.date > date) continue;
      clcrCd = row.clcrCd;
      price = clcrCd == 1 ? row.uslPrPrice : clcrCd == 2 ? row.prsCsPrice : kNoPrice;
      return true;
    }
    return false;
  }

  // Reads every price list and contract item at once; a list or item it did not read is then
  // empty, with no statement run for it.
  void ReadAll(std::string& lastSQL) {
    lastSQL = kAllPriceListsSql;
    db::Statement lists{tx_, kAllPriceListsSql};
    lists.execute(tx_, {var::Variant{lpuId_}});
    while (lists.fetch()) {
      const var::Variant rgnTpCd = lists.value(2);
      const PriceKey key{Int32(lists.value(0)), lists.value(1).asInt(), rgnTpCd.isNull(),
                         rgnTpCd.intOr(0)};
      prices_[key].push_back(ReadPriceRow(lists, 3));
    }
    lists.close();
    lastSQL = kAllContractItemsSql;
    db::Statement items{tx_, kAllContractItemsSql};
    items.execute(tx_);
    while (items.fetch())
      items_.emplace(std::pair{Int32(items.value(0)), Int32(items.value(1))}, ItemPrice(items, 2));
    items.close();
    complete_ = true;
  }

 private:
  // A price row from the statement's columns from `first` on: date, code, prices.
  static PriceRow ReadPriceRow(const db::Statement& st, int first) {
    PriceRow row;
    row.date = st.value(first).asDate();
    row.clcrCd = static_cast<std::int16_t>(st.value(first + 1).intOr(-1));
    row.uslPrPrice = st.getDecimalOr(first + 2, 2, kNoPrice);
    row.prsCsPrice = st.getDecimalOr(first + 3, 2, kNoPrice);
    return row;
  }
  // An item's price times its pay coefficient, unrounded, from the columns from `first` on.
  static var::Decimal ItemPrice(const db::Statement& st, int first) {
    return st.getDecimalOr(first, 2, kNoPrice) * Coefficient(st.value(first + 1));
  }

  const std::vector<PriceRow>& PriceList(std::int32_t uslCd, std::int64_t tppCd,
                                         const var::Variant& rgnTpCd, std::string& lastSQL) {
    const PriceKey key{uslCd, tppCd, rgnTpCd.isNull(), rgnTpCd.intOr(0)};
    auto it = prices_.find(key);
    if (it != prices_.end()) return it->second;
    static const std::vector<PriceRow> kNone;
    if (complete_) return kNone;
    lastSQL = kPriceListSql;
    db::Statement& priceList = Prepared(priceList_, kPriceListSql);
    std::vector<PriceRow> rows;
    priceList.execute(tx_,
                      {var::Variant{uslCd}, var::Variant{tppCd}, rgnTpCd, var::Variant{lpuId_}});
    while (priceList.fetch()) rows.push_back(ReadPriceRow(priceList, 0));
    priceList.close();
    return prices_.emplace(key, std::move(rows)).first->second;
  }

  // The first row's item price times its pay coefficient, unrounded; 0 without a row.
  var::Decimal ContractPrice(std::int32_t annexId, std::int32_t uslCd, std::string& lastSQL) {
    const std::pair key{annexId, uslCd};
    auto it = items_.find(key);
    if (it != items_.end()) return it->second;
    if (complete_) return kNoPrice;
    lastSQL = kContractItemSql;
    db::Statement& contractItem = Prepared(contractItem_, kContractItemSql);
    var::Decimal price = kNoPrice;
    contractItem.execute(tx_, {var::Variant{annexId}, var::Variant{uslCd}});
    if (contractItem.fetch()) price = ItemPrice(contractItem, 0);
    contractItem.close();
    return items_.emplace(key, price).first->second;
  }

  // A statement prepared when it is first needed.
  db::Statement& Prepared(std::unique_ptr<db::Statement>& st, const char* sql) {
    if (!st) st = std::make_unique<db::Statement>(tx_, sql);
    return *st;
  }

  db::Transaction& tx_;
  std::int32_t lpuId_;
  std::unique_ptr<db::Statement> priceList_;
  std::unique_ptr<db::Statement> contractItem_;
  std::map<PriceKey, std::vector<PriceRow>> prices_;
  std::map<std::pair<std::int32_t, std::int32_t>, var::Decimal> items_;
  bool complete_ = false;  // every list and item is read
};

// A billable row's place in the order of kBillableRowsSql: its first twelve columns, Nulls first
// (the columns after them follow from these), dates as days, quantities in hundredths.
using RowKey = std::array<std::optional<std::int64_t>, VISUSL_QTY + 1>;

// Column `i` of a key.
void PutKeyPart(RowKey& key, int i, const var::Variant& v) {
  if (v.isNull()) return;
  key[i] = i == VIS_DT ? v.asDate().days : i == VISUSL_QTY ? v.asDecimal(2).units : v.asInt();
}

RowKey KeyOf(const std::vector<var::Variant>& row) {
  RowKey key;
  for (int i = 0; i <= VISUSL_QTY; ++i) PutKeyPart(key, i, row[i]);
  return key;
}

// The key of a row about to be written, from the values its columns will hold (read from the
// row in place: a key is made for every row written).
RowKey KeyOf(const TReeRec& rec) {
  RowKey key;
  key[PRS_CD] = rec.PRS_CD;
  PutKeyPart(key, VIS_DT, rec.VIS_DT);
  PutKeyPart(key, VISMD_CD, rec.VISMD_CD);
  PutKeyPart(key, PRSCS_CD, rec.PRSCS_CD);
  PutKeyPart(key, PRSSL_ID, rec.PRSSL_ID);
  PutKeyPart(key, USL_ID_REE, rec.USL_ID_REE);
  PutKeyPart(key, PRSCSOP_ID, rec.PRSCSOP_ID);
  PutKeyPart(key, CNTRCTANNX_ID, rec.CNTRCTANNX_ID);
  PutKeyPart(key, TPP_CD, rec.TPP_CD);
  PutKeyPart(key, CLCR_CD, rec.CLCR_CD);
  PutKeyPart(key, RGNTP_CD, rec.RGNTP_CD);
  PutKeyPart(key, VISUSL_QTY, rec.VISUSL_QTY);
  return key;
}

// The header of a kind's missing prices and its numbered lines, in the order of the kind's
// billable rows; the values are those of the billable row being priced, also when the missing
// price is one of its visits'. The lines are kept until Flush writes them.
class MissingPrices {
 public:
  MissingPrices(StringList& list, const std::string& kindDescr)
      : list_(list), kindDescr_(kindDescr) {}

  // A missing price of the row the price step reads; the step reads in the list's order.
  void Add(const RowKey& key, const var::Variant& uslCdJoin) {
    read_.push_back({key, Text(key, uslCdJoin)});
  }
  // A missing price of a row priced as it was written: once a combination, as the step reads
  // one row of each.
  void AddWritten(const RowKey& key, const var::Variant& uslCdJoin) {
    written_.try_emplace(key, Text(key, uslCdJoin));
  }

  // Writes the lines kept so far, both kinds in the rows' order, and forgets them.
  void Flush() {
    std::vector<std::string> lines;
    auto written = written_.begin();
    for (Line& line : read_) {
      for (; written != written_.end() && written->first < line.key; ++written)
        lines.push_back(std::move(written->second));
      lines.push_back(std::move(line.text));
    }
    for (; written != written_.end(); ++written) lines.push_back(std::move(written->second));
    read_.clear();
    written_.clear();
    for (const std::string& line : lines) {
      if (count_ == 0) {
        list_.add("");
        list_.add(fmt::format("***** Вид расчета: {} *****", kindDescr_));
        list_.add("");
        list_.add("*** Ошибка *** (Список отсутствующих цен в справочнике \"Услуга\")");
        list_.add("");
      }
      list_.add(fmt::format("{} {}", ++count_, line));
    }
  }

 private:
  struct Line {
    RowKey key;
    std::string text;
  };

  static std::string Text(const RowKey& key, const var::Variant& uslCdJoin) {
    auto text = [](const std::optional<std::int64_t>& v, const char* null) {
      return v ? std::to_string(*v) : std::string{null};
    };
    return fmt::format("Код услуги: {} Вид оплаты: {} Вид региона: {}; Пациент: {}",
                       uslCdJoin.stringOr(""), text(key[TPP_CD], "<пусто>"),
                       text(key[RGNTP_CD], "<пусто>"), text(key[PRS_CD], ""));
  }

  StringList& list_;
  const std::string& kindDescr_;
  int count_ = 0;
  std::vector<Line> read_;
  std::map<RowKey, std::string> written_;
};

}  // namespace

namespace {

// What one price update writes and where.
struct PriceUpdate {
  bool closed = true;
  std::int16_t clcrCd = -1;
  var::Decimal uslPrPrice = kNoPrice;
  var::Decimal prsCsPrice = kNoPrice;
  std::int32_t reeHdItmId = 0;
  var::Variant uslCd;
  var::Variant visMdCd, prsCsCd, prsSlId, cntrctAnnxId, prsCsOpId;
  // For the sum of a billable row: whether its service exists, and its labour flag.
  bool uslExists = false;
  var::Variant calcForWork;
};

// The rows priced as they are written: the visit rows outside cases and courses (those with a
// date; the step reads the others as they are).
bool PricedAtInsert(const TReeRec& rec) {
  return rec.PRSSL_CLOSED == 1 && !rec.VISMD_CD.isNull() && rec.PRSSL_ID.isNull() &&
         rec.PRSCS_CD.isNull() && !rec.VIS_DT.isNull();
}

// The sum of a row outside courses (NON_COURSE_SUM) from the values as its columns store them,
// exact in decimals and rounded to the kopeck half away from zero as DROUNDTFOMS does.
var::Variant NonCourseSum(const TReeRec& rec, const var::Variant& calcForWork,
                          const var::Decimal& uslPrPrice, const var::Decimal& prsCsPrice) {
  const var::Decimal payCf = var::Variant{rec.REE_PAY_CF}.asDecimal(2);
  const var::Decimal uetCf = var::Variant{rec.REE_UET_CF}.asDecimal(2);
  const var::Decimal units = var::Variant{rec.REE_UET_QTTY}.asDecimal(2);
  if (Is(calcForWork, 1) && units.units >= 1)
    return (units * uslPrPrice * payCf * uetCf).rounded(2);
  if (rec.VISUSL_QTY.isNull()) return {};
  return ((rec.VISUSL_QTY.asDecimal(2) * uslPrPrice + prsCsPrice) * payCf * uetCf).rounded(2);
}

std::optional<std::int64_t> OptionalInt(const var::Variant& v) {
  if (v.isNull()) return std::nullopt;
  return v.asInt();
}

// What the sums and the error list need of a service.
struct Service {
  var::Variant uslCdJoin;
  var::Variant calcForWork;
};

// The rows one price update of a visit writes: service, visit, contract annex, operation.
using VisitUpdateKey = std::tuple<std::int32_t, std::int64_t, std::optional<std::int64_t>,
                                  std::optional<std::int64_t>>;

// A kind holds a visit update for almost every row: they are found by hash, and put in key order
// only for the few that are written.
struct VisitUpdateKeyHash {
  std::size_t operator()(const VisitUpdateKey& key) const noexcept {
    std::size_t h = std::hash<std::int64_t>{}(std::get<0>(key));
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::int64_t>{}(std::get<1>(key)));
    mix(std::hash<std::optional<std::int64_t>>{}(std::get<2>(key)));
    mix(std::hash<std::optional<std::int64_t>>{}(std::get<3>(key)));
    return h;
  }
};

// What the rows of one visit update were given. The update of the last of their combinations
// would leave its price on all of them; when another combination was priced otherwise, the step
// writes that price over them (a visit billing one service twice with two payment types).
struct VisitPriced {
  RowKey last;
  std::int16_t clcrCd = -1;
  var::Decimal price = kNoPrice;
  bool differs = false;
  bool uslExists = false;
  var::Variant calcForWork;
};

// The billable rows of a course as they are written (PricedCourseAtInsert); any other billable
// row of a course leaves the kind's courses to the price step.
bool PricedCourseAtInsert(const TReeRec& rec) {
  return rec.PRSSL_CLOSED == 1 && !rec.PRSCS_CD.isNull() && rec.VISMD_CD.isNull() &&
         rec.PRSSL_ID.isNull();
}

// A course of the rows a loader writes: what kBillableRowsSql joins of it, its CSG, and its end
// as its price counts it (kCourseEndsSql's latest of its own, its parent's and its children's).
struct CourseOfRows {
  CourseFacts facts;
  var::Variant csgId;
  std::optional<var::Date> latestEnd;
};

// One CSG coefficient row.
struct CsgCoeffRow {
  var::Date beg;
  var::Variant end;
  var::Decimal bztsz, koefD;
};
// A group's coefficients of one service, or (no service) those of the whole group.
using CsgKey = std::pair<std::int64_t, std::optional<std::int64_t>>;

// The rows one price update of a course writes (course, service, operation; the contract annex
// is the course's), which are also the rows one update of the course sums writes.
using CourseUpdateKey = std::tuple<std::int32_t, std::int32_t, std::optional<std::int64_t>>;

// What the rows of one course update were given. As for visits, the update of the last of their
// combinations would leave its prices on all of them, and the last of their sums in the order of
// their ends (kCourseRowsSql) would be the sum of all.
struct CoursePriced {
  RowKey last;
  CoursePrice price;  // the last combination's
  bool differs = false;
  var::Variant annex;
  // What a row's sum is made of, and the sum it was written with (from its own prices).
  struct Row {
    std::int32_t dtEnd = 0;
    var::Decimal qty, factor, payCf;
    std::optional<ExactSum> csgPart;
    var::Decimal written;
  };
  std::vector<Row> rows;
};

}  // namespace

// One kind's rows as the row rule priced them.
struct TReeRowPrices::Kind {
  explicit Kind(KindRun& run)
      : tx(run.tx),
        kindId(run.kind.ReeHdItmID),
        kindEnd(run.kind.GetDtEndMax()),
        missing(run.errList, run.kind.Descr) {}

  void Apply(const KindRun& run, TReeRec& rec);
  // The finder with every price list read, and the services.
  PriceFinder& Finder();
  // A course row's prices and sum, when the rule has its course; otherwise the kind's courses go
  // to the step.
  void ApplyCourse(const KindRun& run, TReeRec& rec);
  // The course of a row of the loader that runs, reading the courses it names at the first need.
  const CourseOfRows* Course(const KindRun& run, std::int32_t prsCsCd);
  // The CSG coefficients, read at the first need.
  const std::map<CsgKey, std::vector<CsgCoeffRow>>& CsgTable();
  // The CSG part of a group's service at a date as TClinStatGrpCoeff::LoadCoeff finds it: the
  // service's coefficient row of the latest begin whose period holds the date, else the whole
  // group's, else 0. Nullopt when two rows of that begin give two parts (the database's order
  // would choose between them).
  std::optional<ExactSum> CsgPart(std::int64_t csg, std::int64_t usl, var::Date date);

  db::Transaction& tx;
  const std::int32_t kindId;
  const var::Date kindEnd;
  std::string lastSQL;
  MissingPrices missing;
  std::optional<PriceFinder> finder;
  std::map<std::int32_t, Service> services;
  std::unordered_map<VisitUpdateKey, VisitPriced, VisitUpdateKeyHash> visits;

  std::map<std::int32_t, CourseOfRows> courses;
  std::string coursesRead;  // the loader's table expression they were last read by
  std::optional<std::map<CsgKey, std::vector<CsgCoeffRow>>> csgTable;
  std::map<CourseUpdateKey, CoursePriced> coursePrices;
  std::vector<std::pair<RowKey, var::Variant>> courseMissing;  // key, the service's join code
  std::set<std::pair<std::int64_t, std::optional<std::int64_t>>> csgPairs;  // group, service
  // A billable row of a course that the rule did not price: the step prices and sums every
  // course row, as it does without the rule.
  bool coursesByStep = false;
  // A billable row written unpriced, outside courses (a completed case's): the step reads them.
  bool rowsForStep = false;
  // A sum the rule could not be sure of: the step sums every course row (after the prices).
  bool sumsByStep = false;
};

PriceFinder& TReeRowPrices::Kind::Finder() {
  if (finder) return *finder;
  finder.emplace(tx, Settings().LpuID);
  finder->ReadAll(lastSQL);
  lastSQL = kServicesSql;
  db::Statement read{tx, kServicesSql};
  read.execute(tx);
  while (read.fetch())
    services.emplace(Int32(read.value(0)), Service{read.value(1), read.value(2)});
  read.close();
  return *finder;
}

// What the step's update of the row's combination writes: the rows no update prices keep the
// prices 0 that the step clears them to.
void TReeRowPrices::Kind::Apply(const KindRun& run, TReeRec& rec) {
  if (rec.PRSSL_CLOSED != 1 || rec.USL_ID_REE.isNull()) {
    rec.USLPR_PRICE = kNoPrice;
    rec.PRSCS_PRICE = kNoPrice;
  }
  if (rec.PRSSL_CLOSED == 1 && !rec.PRSCS_CD.isNull()) {
    if (PricedCourseAtInsert(rec)) return ApplyCourse(run, rec);
    coursesByStep = true;
    return;
  }
  if (!PricedAtInsert(rec)) {
    if (rec.PRSSL_CLOSED == 1) rowsForStep = true;
    return;
  }
  PriceFinder& prices = Finder();
  const RowKey key = KeyOf(rec);
  // A row without a service misses its price, and no update matches it.
  if (rec.USL_ID_REE.isNull()) return missing.AddWritten(key, var::Variant{});
  const std::int32_t usl = Int32(rec.USL_ID_REE);
  const auto found = services.find(usl);
  const Service* service = found == services.end() ? nullptr : &found->second;
  std::int16_t code = -1;
  var::Decimal price = kNoPrice;
  // A visit outside a case takes the price whatever its code says.
  if (!prices.Find(usl, rec.VIS_DT.asDate(), rec.TPP_CD, rec.RGNTP_CD, rec.CNTRCTANNX_ID, code,
                   price, lastSQL))
    missing.AddWritten(key, service ? service->uslCdJoin : var::Variant{});
  price = price.rounded(2);
  rec.CLCR_CD = std::int64_t{code};
  rec.USLPR_PRICE = price;
  rec.PRSCS_PRICE = kNoPrice;
  if (service) rec.USL_SM = NonCourseSum(rec, service->calcForWork, price, kNoPrice);

  const VisitUpdateKey where{usl, rec.VISMD_CD.asInt(), OptionalInt(rec.CNTRCTANNX_ID),
                             OptionalInt(rec.PRSCSOP_ID)};
  const auto [it, added] = visits.try_emplace(where);
  VisitPriced& v = it->second;
  if (added) {
    v.uslExists = service != nullptr;
    if (service) v.calcForWork = service->calcForWork;
  } else if (code != v.clcrCd || !(price == v.price)) {
    // Until now every combination had one price: the last's.
    v.differs = true;
  }
  if (added || v.last < key) {
    v.last = key;
    v.clcrCd = code;
    v.price = price;
  }
}

void TReeRowPrices::Kind::ApplyCourse(const KindRun& run, TReeRec& rec) {
  if (coursesByStep) return;
  const std::int32_t prsCsCd = Int32(rec.PRSCS_CD);
  const CourseOfRows* course = Course(run, prsCsCd);
  if (!course) {
    coursesByStep = true;
    return;
  }
  const RowKey key = KeyOf(rec);
  if (!course->csgId.isNull()) csgPairs.emplace(course->csgId.asInt(), OptionalInt(rec.USL_ID_REE));
  const TGlbVar& settings = Settings();
  const bool atEnd = Is(rec.TPP_CD, settings.TPP_CD_OMS) || Is(rec.TPP_CD, settings.TPP_CD_BUDGET);
  // A row without a service misses its price (unless the course has a day price), and no update
  // matches it: it keeps its code, the prices 0 and no sum.
  if (rec.USL_ID_REE.isNull()) {
    if (course->facts.priceDay.isNull()) courseMissing.emplace_back(key, var::Variant{});
    return;
  }
  const std::int32_t usl = Int32(rec.USL_ID_REE);
  PriceFinder& prices = Finder();
  const CoursePrice p = PriceOfCourse(
      course->facts, atEnd, kindEnd, !rec.CNTRCTANNX_ID.isNull(), !rec.PRSCSOP_ID.isNull(),
      [&] { return course->latestEnd.value_or(var::Date::today()); },
      [&](var::Date date, std::int16_t& code, var::Decimal& price) {
        return prices.Find(usl, date, rec.TPP_CD, rec.RGNTP_CD, rec.CNTRCTANNX_ID, code, price,
                           lastSQL);
      });
  if (p.missing) {
    const auto found = services.find(usl);
    courseMissing.emplace_back(key,
                               found == services.end() ? var::Variant{} : found->second.uslCdJoin);
  }
  rec.CLCR_CD = std::int64_t{p.clcrCd};
  rec.USLPR_PRICE = Money(p.uslPrPrice);
  rec.PRSCS_PRICE = Money(p.prsCsPrice);

  const CourseUpdateKey where{prsCsCd, usl, OptionalInt(rec.PRSCSOP_ID)};
  const auto [it, added] = coursePrices.try_emplace(where);
  CoursePriced& c = it->second;
  if (added) {
    c.annex = rec.CNTRCTANNX_ID;
  } else {
    // One update would price rows of two annexes: left to the step.
    if (OptionalInt(c.annex) != OptionalInt(rec.CNTRCTANNX_ID)) coursesByStep = true;
    if (p.clcrCd != c.price.clcrCd || !(p.uslPrPrice.rounded(2) == c.price.uslPrPrice.rounded(2)) ||
        !(p.prsCsPrice.rounded(2) == c.price.prsCsPrice.rounded(2)))
      c.differs = true;
  }
  if (added || c.last < key) {
    c.last = key;
    c.price = p;
  }

  // The sum as the course sums give it from the prices the row stores.
  CoursePriced::Row row;
  row.dtEnd = rec.DT_END.days;
  row.qty = NumericOr0(rec.VISUSL_QTY, 2);
  row.factor = var::Variant{rec.CFDFTR_VAL}.asDecimal(5);
  row.payCf = var::Variant{rec.REE_PAY_CF}.asDecimal(2);
  if (!course->csgId.isNull()) {
    row.csgPart = CsgPart(course->csgId.asInt(), usl, rec.DT_END);
    if (!row.csgPart) {
      sumsByStep = true;
      return;
    }
  }
  try {
    row.written = CourseSum(row.qty, p.uslPrPrice.rounded(2), p.prsCsPrice.rounded(2),
                            row.csgPart ? &*row.csgPart : nullptr, row.factor, row.payCf);
  } catch (const std::overflow_error&) {
    // The step's sums fail the kind with it, as they do without the rule.
    sumsByStep = true;
    return;
  }
  rec.USL_SM = row.written;
  c.rows.push_back(row);
}

const CourseOfRows* TReeRowPrices::Kind::Course(const KindRun& run, std::int32_t prsCsCd) {
  auto it = courses.find(prsCsCd);
  if (it != courses.end()) return &it->second;
  // A writer that names no courses, or a course its expression does not name.
  if (run.courses.empty() || run.courses == coursesRead) return nullptr;
  coursesRead = run.courses;
  lastSQL = coursesRead + kCourseTableSql;
  db::Statement read{tx, lastSQL};
  read.execute(tx);
  while (read.fetch()) {
    CourseOfRows c;
    c.facts = {read.value(3), read.value(4), read.value(1), read.value(2)};
    c.csgId = read.value(5);
    for (int i : {2, 6, 7}) {
      const var::Variant end = read.value(i);
      if (!end.isNull() && (!c.latestEnd || c.latestEnd->days < end.asDate().days))
        c.latestEnd = end.asDate();
    }
    courses.emplace(Int32(read.value(0)), std::move(c));
  }
  read.close();
  it = courses.find(prsCsCd);
  return it == courses.end() ? nullptr : &it->second;
}

const std::map<CsgKey, std::vector<CsgCoeffRow>>& TReeRowPrices::Kind::CsgTable() {
  if (csgTable) return *csgTable;
  csgTable.emplace();
  lastSQL = kCsgCoeffTableSql;
  db::Statement read{tx, kCsgCoeffTableSql};
  read.execute(tx);
  while (read.fetch()) {
    CsgCoeffRow row{read.value(2).asDate(), read.value(3), read.getDecimalOr(4, 2, kNoPrice),
                    read.getDecimalOr(5, 5, var::Decimal{0, 5})};
    (*csgTable)[CsgKey{read.value(0).asInt(), OptionalInt(read.value(1))}].push_back(
        std::move(row));
  }
  read.close();
  return *csgTable;
}

std::optional<ExactSum> TReeRowPrices::Kind::CsgPart(std::int64_t csg, std::int64_t usl,
                                                     var::Date date) {
  const auto& table = CsgTable();
  // The rows of a key whose period holds the date, of the latest begin.
  auto latest = [&](const CsgKey& key) {
    std::vector<const CsgCoeffRow*> found;
    const auto it = table.find(key);
    if (it == table.end()) return found;
    for (const CsgCoeffRow& row : it->second) {
      if (row.beg > date || (!row.end.isNull() && row.end.asDate() < date)) continue;
      if (!found.empty() && found.front()->beg < row.beg) found.clear();
      if (found.empty() || !(row.beg < found.front()->beg)) found.push_back(&row);
    }
    return found;
  };
  std::vector<const CsgCoeffRow*> rows = latest({csg, usl});
  if (rows.empty()) rows = latest({csg, std::nullopt});
  if (rows.empty()) return ExactSum{var::Decimal{0, 2}} * ExactSum{var::Decimal{0, 5}};
  for (const CsgCoeffRow* row : rows)
    if (!(row->bztsz * row->koefD == rows.front()->bztsz * rows.front()->koefD))
      return std::nullopt;
  return ExactSum{rows.front()->bztsz} * ExactSum{rows.front()->koefD};
}

TReeRowPrices::TReeRowPrices() = default;

TReeRowPrices::~TReeRowPrices() = default;

void TReeRowPrices::Begin(KindRun& run) {
  kind_ = std::make_unique<Kind>(run);
  run_ = &run;
}

void TReeRowPrices::Apply(KindRun& run, TReeRec& rec) {
  Kind* kind = Of(run);
  if (!kind) throw std::logic_error("Подстановка цен: расчет вида не начат");
  kind->Apply(run, rec);
}

TReeRowPrices::Kind* TReeRowPrices::Of(const KindRun& run) {
  return kind_ && run_ == &run && run.rowRule == this ? kind_.get() : nullptr;
}

void TReeRowPrices::End() {
  kind_.reset();
  run_ = nullptr;
}

// One SetPrices: the kind, its statements prepared when it starts, and the pricing of each of
// its billable rows. Every method throws on failure.
struct TReePrices::Run {
  Run(db::Transaction& tx, const TGlbVar& settings, TReeHdItmParam& kind, StringList& errList,
      std::string& lastSQL, TReeRowPrices::Kind* priced)
      : tx(tx),
        settings(settings),
        kind(kind),
        kindId(kind.ReeHdItmID),
        lastSQL(lastSQL),
        priced(priced),
        ownMissing(priced ? nullptr : std::make_unique<MissingPrices>(errList, kind.Descr)),
        missing(priced ? priced->missing : *ownMissing),
        ownFinder(priced ? nullptr : std::make_unique<PriceFinder>(tx, settings.LpuID)),
        finder(priced ? priced->Finder() : *ownFinder),
        updVisit(tx, UpdPriceStatement(" PLAN (REESTR INDEX (REESTR_VISMD))")),
        updCourse(tx, UpdPriceStatement(" PLAN (REESTR INDEX (REESTR_PRSCS))")),
        updOther(tx, UpdPriceStatement("")),
        caseVisits(tx, kCaseVisitsSql) {}

  // Every billable row's prices, and with them the sums of the rows outside courses.
  void PriceRows();
  // The visit rows priced as they were written whose combinations were priced apart.
  void StoreDifferingVisits();
  // Whether the rule priced the course rows (the step then neither reads nor sums them).
  bool CoursesPriced() const { return priced && !priced->coursesByStep; }
  // The same for the course rows, by their update keys.
  void StoreDifferingCourses();
  // The course sums the rule wrote that their update keys' last sum replaces; false when the
  // rule cannot tell that sum (the step then sums every course row as it does without the rule).
  bool StoreCourseSums();
  // The CSG periods of the pairs of the course rows the rule priced (CheckCsgPeriods's check).
  void CheckCsgPairs();
  // The prices of one billable row by what it belongs to: a completed case, a visit, a course.
  PriceUpdate PriceRow(const std::vector<var::Variant>& row);
  void PriceCase(const std::vector<var::Variant>& row, PriceUpdate& u);
  // A case priced by its visits: each visit row gets its own price, the case their total.
  void PriceCaseVisits(const std::vector<var::Variant>& row, PriceUpdate& u);
  void PriceCourse(const std::vector<var::Variant>& row, PriceUpdate& u);
  // The latest end of a course, its parent and its children (today when none has one).
  var::Date CourseEnd(std::int32_t prsCsCd);
  // Writes one update; a failure names the update as FormatUpdPriceSQL spells it.
  void Store(const PriceUpdate& u);
  // The price of a service of the row; false (with code -1 and price 0) when it has none.
  bool Find(const var::Variant& usl, var::Date date, const var::Variant& tpp,
            const var::Variant& rgnTp, const var::Variant& annex, std::int16_t& code,
            var::Decimal& price);
  void AddMissing(const std::vector<var::Variant>& row) {
    missing.Add(KeyOf(row), row[USL_CD_JOIN]);
  }
  // A date that the source row lacks (an open case or course) is the kind's last day.
  var::Date DateOr(const var::Variant& date) const {
    return date.isNull() ? kind.GetDtEndMax() : date.asDate();
  }
  bool Oms(const std::vector<var::Variant>& row) const {
    return Is(row[TPP_CD], settings.TPP_CD_OMS);
  }

  db::Transaction& tx;
  const TGlbVar& settings;
  TReeHdItmParam& kind;
  const std::int32_t kindId;
  std::string& lastSQL;
  TReeRowPrices::Kind* priced;  // the visit rows priced as written, when they were
  std::unique_ptr<MissingPrices> ownMissing;
  MissingPrices& missing;
  std::unique_ptr<PriceFinder> ownFinder;
  PriceFinder& finder;
  db::Statement updVisit;   // rows of a visit (also of a case)
  db::Statement updCourse;  // rows of a course
  db::Statement updOther;   // rows of neither
  db::Statement caseVisits;
  std::optional<std::map<std::int32_t, var::Date>> courseEnds;  // read at the first need
};

void TReePrices::Run::Store(const PriceUpdate& u) {
  db::Statement& st = !u.visMdCd.isNull() ? updVisit : !u.prsCsCd.isNull() ? updCourse : updOther;
  try {
    const var::Variant prsCsPrice = u.prsCsPrice.rounded(2), uslPrPrice = u.uslPrPrice.rounded(2);
    st.execute(tx, {var::Variant{u.clcrCd}, prsCsPrice, uslPrPrice,
                    var::Variant{u.uslExists ? 1 : 0}, u.calcForWork, uslPrPrice, uslPrPrice,
                    prsCsPrice, var::Variant{u.reeHdItmId}, u.uslCd, var::Variant{u.closed ? 1 : 0},
                    u.visMdCd, u.prsCsCd, u.prsSlId, u.cntrctAnnxId, u.prsCsOpId});
  } catch (const std::exception& e) {
    lastSQL =
        FormatUpdPriceSQL(u.closed, u.clcrCd, u.uslPrPrice.toDouble(), u.prsCsPrice.toDouble(),
                          u.reeHdItmId, static_cast<std::int32_t>(u.uslCd.intOr(0)), u.visMdCd,
                          u.prsCsCd, u.prsSlId, u.cntrctAnnxId, u.prsCsOpId);
    std::throw_with_nested(
        std::runtime_error(fmt::format("Error: {}, SQL: {}", e.what(), lastSQL)));
  }
}

bool TReePrices::Run::Find(const var::Variant& usl, var::Date date, const var::Variant& tpp,
                           const var::Variant& rgnTp, const var::Variant& annex, std::int16_t& code,
                           var::Decimal& price) {
  if (usl.isNull()) {
    code = -1;
    price = kNoPrice;
    return false;
  }
  return finder.Find(Int32(usl), date, tpp, rgnTp, annex, code, price, lastSQL);
}

void TReePrices::Run::PriceRows() {
  try {
    // Rows written with their prices were written with the cleared ones too.
    if (!priced) {
      lastSQL = kClearPricesSql;
      db::Statement{tx, kClearPricesSql}.execute(tx, {var::Variant{kindId}});
    }
    const bool courses = CoursesPriced();
    if (courses)
      for (const auto& [key, uslCdJoin] : priced->courseMissing) missing.AddWritten(key, uslCdJoin);
    // Every row went through the rule: when it priced every billable one, the read would walk
    // the whole kind to find none.
    if (!courses || priced->rowsForStep) {
      const char* const sql = !priced ? kBillableRowsSql : courses ? kCaseRowsSql : kStepRowsSql;
      lastSQL = sql;
      db::Statement rows{tx, sql};
      rows.execute(tx, {var::Variant{kindId}});
      while (rows.fetch()) Store(PriceRow(rows.row()));
      rows.close();
    }
    if (priced) StoreDifferingVisits();
    if (courses) StoreDifferingCourses();
  } catch (const std::exception&) {
    // The lines found before a failure stay in the list.
    missing.Flush();
    throw;
  }
  missing.Flush();
}

void TReePrices::Run::StoreDifferingVisits() {
  std::vector<const std::pair<const VisitUpdateKey, VisitPriced>*> differing;
  for (const auto& visit : priced->visits)
    if (visit.second.differs) differing.push_back(&visit);
  std::sort(differing.begin(), differing.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  for (const auto* visit : differing) {
    const auto& [where, v] = *visit;
    PriceUpdate u;
    u.reeHdItmId = kindId;
    u.clcrCd = v.clcrCd;
    u.uslPrPrice = v.price;
    u.uslCd = var::Variant{std::get<0>(where)};
    u.visMdCd = var::Variant{std::get<1>(where)};
    u.cntrctAnnxId = var::Variant{std::get<2>(where)};
    u.prsCsOpId = var::Variant{std::get<3>(where)};
    u.uslExists = v.uslExists;
    u.calcForWork = v.calcForWork;
    Store(u);
  }
}

void TReePrices::Run::StoreDifferingCourses() {
  for (const auto& [where, c] : priced->coursePrices) {
    if (!c.differs) continue;
    PriceUpdate u;
    u.reeHdItmId = kindId;
    u.clcrCd = c.price.clcrCd;
    u.uslPrPrice = c.price.uslPrPrice;
    u.prsCsPrice = c.price.prsCsPrice;
    u.uslCd = var::Variant{std::get<1>(where)};
    u.prsCsCd = var::Variant{std::get<0>(where)};
    u.cntrctAnnxId = c.annex;
    if (const auto op = std::get<2>(where)) u.prsCsOpId = var::Variant{*op};
    Store(u);
  }
}

bool TReePrices::Run::StoreCourseSums() {
  if (priced->sumsByStep) return false;
  std::vector<std::pair<const CourseUpdateKey*, var::Decimal>> stale;
  for (const auto& [where, c] : priced->coursePrices) {
    if (c.rows.empty()) continue;
    // Every row ends with the last combination's prices; the last of their ends gives the sum.
    std::int32_t lastEnd = c.rows.front().dtEnd;
    for (const auto& row : c.rows) lastEnd = std::max(lastEnd, row.dtEnd);
    std::optional<var::Decimal> sum;
    bool written = true;
    try {
      for (const auto& row : c.rows) {
        const var::Decimal s =
            CourseSum(row.qty, c.price.uslPrPrice.rounded(2), c.price.prsCsPrice.rounded(2),
                      row.csgPart ? &*row.csgPart : nullptr, row.factor, row.payCf);
        if (row.dtEnd == lastEnd) {
          // Two sums of the last end: the database's order would choose.
          if (sum && !(*sum == s)) return false;
          sum = s;
        }
      }
    } catch (const std::overflow_error&) {
      return false;
    }
    for (const auto& row : c.rows) written = written && row.written == *sum;
    if (!written) stale.emplace_back(&where, *sum);
  }
  if (stale.empty()) return true;
  lastSQL = kCourseSumSql;
  db::Statement store{tx, kCourseSumSql};
  for (const auto& [where, sum] : stale) {
    const auto op = std::get<2>(*where);
    store.execute(tx, {var::Variant{sum}, var::Variant{kindId}, var::Variant{std::get<0>(*where)},
                       var::Variant{std::get<1>(*where)}, op ? var::Variant{*op} : var::Variant{}});
  }
  return true;
}

void TReePrices::Run::CheckCsgPairs() {
  if (priced->csgPairs.empty()) return;
  const auto& table = priced->CsgTable();
  for (const auto& [csg, usl] : priced->csgPairs) {
    // The distinct periods of the pair in the order of kCsgPeriodsSql (an open end first); a
    // row without a service has none.
    std::vector<std::pair<var::Date, std::optional<var::Date>>> periods;
    if (usl) {
      if (const auto it = table.find(CsgKey{csg, usl}); it != table.end())
        for (const CsgCoeffRow& row : it->second)
          periods.emplace_back(row.beg,
                               row.end.isNull() ? std::nullopt : std::optional{row.end.asDate()});
    }
    std::sort(periods.begin(), periods.end());
    periods.erase(std::unique(periods.begin(), periods.end()), periods.end());
    std::vector<TDtBegDtEnd> ranges;
    for (const auto& [beg, end] : periods)
      ranges.push_back({beg, end ? var::Variant{*end} : var::Variant{}});
    std::string error;
    if (!CheckDateRanges(ranges, error)) ThrowCsgCoeffError(tx, var::Variant{csg}, error, lastSQL);
  }
}

PriceUpdate TReePrices::Run::PriceRow(const std::vector<var::Variant>& row) {
  PriceUpdate u;
  u.reeHdItmId = kindId;
  u.uslCd = row[USL_ID_REE];
  u.visMdCd = row[VISMD_CD];
  u.prsCsCd = row[PRSCS_CD];
  u.prsSlId = row[PRSSL_ID];
  u.cntrctAnnxId = row[CNTRCTANNX_ID];
  u.prsCsOpId = row[PRSCSOP_ID];
  u.uslExists = !row[USL_CD].isNull();
  u.calcForWork = row[USL_CALC_FOR_WORK];
  if (!u.visMdCd.isNull() && !u.prsSlId.isNull()) {
    PriceCase(row, u);
  } else if (!u.visMdCd.isNull()) {
    // A visit outside a case takes the price whatever its code says.
    var::Decimal price = kNoPrice;
    if (Find(u.uslCd, row[VIS_DT].asDate(), row[TPP_CD], row[RGNTP_CD], u.cntrctAnnxId, u.clcrCd,
             price))
      u.uslPrPrice = price;
    else
      AddMissing(row);
  } else if (!u.prsCsCd.isNull()) {
    PriceCourse(row, u);
  }
  return u;
}

void TReePrices::Run::PriceCase(const std::vector<var::Variant>& row, PriceUpdate& u) {
  // A completed case: the OMS price is that of the day the case ended.
  const bool oms = Oms(row);
  const var::Date date = DateOr(oms ? row[PRSSL_DT_END] : row[PRSSL_DT_BEG]);
  var::Decimal price = kNoPrice;
  if (!Find(u.uslCd, date, row[TPP_CD], row[RGNTP_CD], u.cntrctAnnxId, u.clcrCd, price)) {
    AddMissing(row);
  } else if (u.clcrCd == 1) {
    u.uslPrPrice = price;
  } else if (u.clcrCd == 2) {
    u.prsCsPrice = oms ? price - Kopecks(row[PRSSL_SM_DESC]) : price;
  } else if (u.clcrCd == 3) {
    PriceCaseVisits(row, u);
  }
}

void TReePrices::Run::PriceCaseVisits(const std::vector<var::Variant>& row, PriceUpdate& u) {
  std::vector<std::vector<var::Variant>> visits;
  lastSQL = kCaseVisitsSql;
  caseVisits.execute(tx, {var::Variant{kindId}, u.prsSlId});
  while (caseVisits.fetch()) visits.push_back(caseVisits.row());
  caseVisits.close();
  var::Decimal total = kNoPrice;
  for (const auto& v : visits) {
    PriceUpdate visit;
    visit.closed = false;
    visit.reeHdItmId = kindId;
    visit.uslCd = v[0];
    visit.visMdCd = v[2];
    visit.prsSlId = u.prsSlId;
    visit.cntrctAnnxId = v[4];
    var::Decimal visitPrice = kNoPrice;
    if (!Find(v[0], DateOr(v[3]), v[1], v[5], v[4], visit.clcrCd, visitPrice)) AddMissing(row);
    visit.uslPrPrice = visitPrice;
    Store(visit);
    // The total of the prices as the visits store them.
    total = total + visitPrice.rounded(2);
  }
  u.prsCsPrice = total;
  u.clcrCd = 3;
}

void TReePrices::Run::PriceCourse(const std::vector<var::Variant>& row, PriceUpdate& u) {
  const CoursePrice p = PriceOfCourse(
      {row[PRSCS_PRICE_DAY], row[USL_ID_DAY], row[PRSCS_DT_BEG], row[PRSCS_DT_END]},
      Oms(row) || Is(row[TPP_CD], settings.TPP_CD_BUDGET), kind.GetDtEndMax(),
      !u.cntrctAnnxId.isNull(), !u.prsCsOpId.isNull(), [&] { return CourseEnd(Int32(u.prsCsCd)); },
      [&](var::Date date, std::int16_t& code, var::Decimal& price) {
        return Find(u.uslCd, date, row[TPP_CD], row[RGNTP_CD], u.cntrctAnnxId, code, price);
      });
  if (p.missing) AddMissing(row);
  u.clcrCd = p.clcrCd;
  u.uslPrPrice = p.uslPrPrice;
  u.prsCsPrice = p.prsCsPrice;
}

var::Date TReePrices::Run::CourseEnd(std::int32_t prsCsCd) {
  if (!courseEnds) {
    courseEnds.emplace();
    lastSQL = kCourseEndsSql;
    db::Statement ends{tx, kCourseEndsSql};
    ends.execute(tx, {var::Variant{kindId}});
    while (ends.fetch()) {
      std::optional<var::Date> latest;
      for (int i = 1; i <= 3; ++i) {
        const var::Variant end = ends.value(i);
        if (!end.isNull() && (!latest || latest->days < end.asDate().days)) latest = end.asDate();
      }
      if (latest) courseEnds->emplace(Int32(ends.value(0)), *latest);
    }
    ends.close();
  }
  const auto it = courseEnds->find(prsCsCd);
  return it == courseEnds->end() ? var::Date::today() : it->second;
}

TReePrices::TReePrices(KindEngine& engine) : engine_(engine) {}

TReePrices::~TReePrices() = default;

std::string TReePrices::DbErrorText(const db::Error& e) const {
  return fmt::format("Error: {}, SQL: {}", e.what(), e.sql().empty() ? lastSQL_ : e.sql());
}

bool TReePrices::Fail(const std::exception& e) {
  if (const auto* dbError = dynamic_cast<const db::Error*>(&e))
    engine_.SetLastError(DbErrorText(*dbError));
  else
    engine_.SetLastError(e.what());
  return false;
}

bool TReePrices::FindPrice(std::int32_t /*lpuId*/, std::int32_t uslCd, var::Date date,
                           std::int32_t tppCd, const var::Variant& rgnTpCd,
                           const var::Variant& cntrctAnnxId, std::int16_t& clcrCd, double& price) {
  clcrCd = -1;
  price = 0.0;
  engine_.SetLastError({});
  try {
    // Outside a SetPrices nothing is remembered between two searches.
    std::unique_ptr<PriceFinder> own;
    PriceFinder* finder = run_ ? &run_->finder : nullptr;
    if (!finder) {
      own = std::make_unique<PriceFinder>(engine_.WriteTransaction(), Settings().LpuID);
      finder = own.get();
    }
    var::Decimal exact = kNoPrice;
    if (finder->Find(uslCd, date, var::Variant{tppCd}, rgnTpCd, cntrctAnnxId, clcrCd, exact,
                     lastSQL_)) {
      price = exact.toDouble();
      return true;
    }
    engine_.SetLastError(kPriceNotFound);
    return false;
  } catch (const std::exception& e) {
    clcrCd = -1;
    price = 0.0;
    engine_.SetLastError(e.what());
    return false;
  }
}

std::string FormatUpdPriceSQL(bool closed, std::int16_t clcrCd, double uslPrPrice,
                              double prsCsPrice, std::int32_t reeHdItmId, std::int32_t uslCd,
                              const var::Variant& visMdCd, const var::Variant& prsCsCd,
                              const var::Variant& prsSlId, const var::Variant& cntrctAnnxId,
                              const var::Variant& prsCsOpId) {
  return fmt::format(fmt::runtime(kUpdPriceSet), clcrCd, Money(prsCsPrice).text(),
                     Money(uslPrPrice).text()) +
         fmt::format(fmt::runtime(kUpdPriceWhere), reeHdItmId, uslCd, closed ? 1 : 0,
                     VarToSQLCond(visMdCd), VarToSQLCond(prsCsCd), VarToSQLCond(prsSlId),
                     VarToSQLCond(cntrctAnnxId), VarToSQLCond(prsCsOpId));
}

bool TReePrices::SetPrices(TReeHdItmParam& kind, StringList& errList) {
  try {
    PriceKind(kind, errList);
    return true;
  } catch (const std::exception& e) {
    return Fail(e);
  }
}

void TReePrices::PriceKind(TReeHdItmParam& kind, StringList& errList) {
  Price(kind, errList, nullptr);
}

void TReePrices::PriceKind(TReeHdItmParam& kind, StringList& errList, TReeRowPrices::Kind& priced) {
  Price(kind, errList, &priced);
}

void TReePrices::Price(TReeHdItmParam& kind, StringList& errList, TReeRowPrices::Kind* priced) {
  struct ActiveRun {
    Run*& slot;
    ~ActiveRun() { slot = nullptr; }
  };
  try {
    Run run{engine_.WriteTransaction(), Settings(), kind, errList, lastSQL_, priced};
    run_ = &run;
    ActiveRun active{run_};
    run.PriceRows();
    // The rows outside courses have their sums from their price updates, the course rows the
    // rule priced from the rule.
    if (run.CoursesPriced()) {
      run.CheckCsgPairs();
      if (run.StoreCourseSums()) return;
    } else {
      CheckCsgPeriods(kind.ReeHdItmID);
    }
    CalcCourseSums(kind.ReeHdItmID);
  } catch (const db::Error& e) {
    // The text names the statement; the database's error stays inside it.
    std::throw_with_nested(std::runtime_error(DbErrorText(e)));
  }
}

bool TReePrices::CalcUslSm(std::int32_t reeHdItmId) {
  try {
    db::Transaction& tx = engine_.WriteTransaction();
    const var::Variant kindId{reeHdItmId};

    lastSQL_ = kNonCourseSumSql;
    db::Statement nonCourse{tx, kNonCourseSumSql};
    nonCourse.execute(tx, {kindId});
    CalcCourseSums(reeHdItmId);
    return true;
  } catch (const std::exception& e) {
    return Fail(e);
  }
}

void TReePrices::CalcCourseSums(std::int32_t reeHdItmId) {
  db::Transaction& tx = engine_.WriteTransaction();
  const var::Variant kindId{reeHdItmId};
  // Course rows: (quantity × unit price + course price + base rate × difficulty × the row's
  // factor) × payment coefficient, with the CSG coefficients valid at the row's end; exact in
  // decimals, rounded to the kopeck half away from zero only when stored.
  lastSQL_ = kCourseRowsSql;
  db::Statement courses{tx, kCourseRowsSql};
  db::Statement store{tx, kCourseSumSql};
  TClinStatGrpCoeff coeff{&engine_.DtMdObj()};
  std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, ExactSum> csgParts;
  courses.execute(tx, {kindId});
  while (courses.fetch()) {
    const std::vector<var::Variant> r = courses.row();
    const var::Variant& usl = r[1];
    const var::Variant& csg = r[4];
    const ExactSum* csgPart = nullptr;
    if (!csg.isNull()) {
      const var::Date end = r[2].asDate();
      const auto key = std::tuple{Int32(csg), static_cast<std::int32_t>(usl.intOr(0)), end.days};
      auto it = csgParts.find(key);
      if (it == csgParts.end()) {
        coeff.SetParentID(Int32(csg));
        if (!coeff.LoadCoeff(std::get<1>(key), end)) throw std::runtime_error(coeff.LoadError);
        it = csgParts.emplace(key, ExactSum{coeff.Bztsz} * ExactSum{coeff.KoefD}).first;
      }
      csgPart = &it->second;
    }
    const var::Decimal sum =
        CourseSum(NumericOr0(r[5], 2), NumericOr0(r[6], 2), NumericOr0(r[7], 2), csgPart,
                  NumericOr0(r[3], 5), NumericOr0(r[8], 2));
    lastSQL_ = kCourseSumSql;
    store.execute(tx, {var::Variant{sum}, kindId, r[0], usl, r[9]});
  }
  courses.close();
}

bool TReePrices::CheckCsgCoeff(std::int32_t reeHdItmId) {
  try {
    CheckCsgPeriods(reeHdItmId);
    return true;
  } catch (const std::exception& e) {
    return Fail(e);
  }
}

void TReePrices::CheckCsgPeriods(std::int32_t reeHdItmId) {
  db::Transaction& tx = engine_.WriteTransaction();
  lastSQL_ = kCsgPairsSql;
  db::Statement pairs{tx, kCsgPairsSql};
  pairs.execute(tx, {var::Variant{reeHdItmId}});
  std::vector<std::pair<var::Variant, var::Variant>> used;
  while (pairs.fetch()) used.emplace_back(pairs.value(0), pairs.value(1));
  pairs.close();
  if (used.empty()) return;

  lastSQL_ = kCsgPeriodsSql;
  db::Statement periods{tx, kCsgPeriodsSql};
  for (const auto& [csg, usl] : used) {
    std::vector<TDtBegDtEnd> ranges;
    periods.execute(tx, {csg, usl});
    while (periods.fetch()) ranges.push_back({periods.value(0).asDate(), periods.value(1)});
    periods.close();
    std::string error;
    if (!CheckDateRanges(ranges, error)) ThrowCsgCoeffError(tx, csg, error, lastSQL_);
  }
}

bool TReePrices::SubstPrices(const std::string& kindList, StringList& errList) {
  // Four steps a kind: loaded, priced, its sum, its accounts' totals.
  return RunKindSubstitution(engine_, kindList, "Подстановка цен...", 4,
                             [&](TReeHdItmParam& kind, TfrmIndic& indic) {
                               indic.StepIt();
                               PriceKind(kind, errList);
                               indic.StepIt();
                               engine_.StoreReeHdItmSm(kind.ReeHdItmID);
                               indic.StepIt();
                               engine_.UpdateAccountSums(kind, errList);
                               indic.StepIt();
                             });
}
