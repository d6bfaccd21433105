/*
 * Creates the missing calculation kinds, rows of REEHDITM, for one clinic and period wherever
 * source data calls for them. The constructor fixes the SQL of the tests, lookups and insert; the
 * methods bind values purely by position, so markers and parameter vectors must change together.
 * PrepareCalcKinds works out the dates of each payment type, runs the existence tests and lets
 * EnsureKind insert, then does the same once for contracts, whose kind has a Null payment type.
 * Tests use the read transaction, while lookups and inserts share the write one, committed as a
 * whole before the kinds are counted.
 */
#include "calc/prepare/prepare_kinds.h"

#include <exception>
#include <stdexcept>

#include <fmt/format.h>

#include "common/errors/boxes.h"
#include "common/periods.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "platform/db/transaction.h"
#include "platform/ui/service.h"

namespace {

// RDB$DATABASE holds exactly one row, so the statement gives one row or none however much data
// matches.
const char* const kExistsPrefix = "SELECT 1 FROM RDB$DATABASE WHERE EXISTS ";

// New data of the period that is not corrective, or data billed under the header as primary or
// corrective; `period` is the alias's own date condition with two or more markers.
std::string Accepting(const std::string& alias, const std::string& period) {
  // The period's markers come before the header's. A row whose REEACCTP_ID is Null matches neither
  // branch, because both comparisons are then unknown.
  return fmt::format(
      "(({1}) AND ({0}.REEACCTP_ID <> 1)) OR (({0}.REEHD_ID = ?) AND ({0}.REEACCTP_ID IN (0, 1)))",
      alias, period);
}

// A course whose own service, day service or one of whose operations' services is billed under
// one of the selection codes (the billed service as GET_USL_ID_REE maps it).
std::string CourseOfCodes(const std::string& codes) {
  // The `{}` stays in the text as a placeholder and is filled three times below, with C.USL_ID,
  // C.USL_ID_DAY and O.USL_ID. `codes` is spliced in as SQL, so it must be a literal list such as
  // `4, 5`, and the enclosing query must name PERSCURS as C.
  const std::string code = "(SELECT G.SELR_CD FROM GET_USL_ID_REE({}) G) IN (" + codes + ")";
  return fmt::format(
      "(({}) OR ({}) OR EXISTS (SELECT 1 FROM PERSCURSOPER O WHERE (O.PRSCS_ID = C.PRSCS_CD) AND "
      "({})))",
      fmt::format(fmt::runtime(code), "C.USL_ID"), fmt::format(fmt::runtime(code), "C.USL_ID_DAY"),
      fmt::format(fmt::runtime(code), "O.USL_ID"));
}

// A course that ends inside the period, is still open, or ends after it, and began before its
// end: markers begin, end, end, begin, end, begin.
const char* const kCourseOverlaps =
    "((C.PRSCS_DT_END > ?) AND (C.PRSCS_DT_END <= ?) OR (C.PRSCS_DT_END IS NULL) OR "
    "(C.PRSCS_DT_END > ?)) AND ((C.PRSCS_DT_BEG BETWEEN ? AND ?) OR (C.PRSCS_DT_BEG < ?))";

std::string Exists(const std::string& subquery) {
  return kExistsPrefix + ("(" + subquery + ")");
}

}  // namespace

// The period is year * 100 + month: 202403 is written as 2024.03.
std::string CalcKindsCountMessage(std::int32_t period, std::int64_t count) {
  const std::string text = fmt::format("{:04d}.{:02d}", period / 100, period % 100);
  if (count == 0)
    return fmt::format(
        "Для расчетного периода: {} нет исходных данных или нет открытых видов расчета.", text);
  return fmt::format("Для расчетного периода: {} сформировано видов расчета: {}", text, count);
}

TReeKindsPreparation::TReeKindsPreparation(TDtMdObj& dtMdObj)
    : dtMdObj_(dtMdObj),
      IBQryR_(dtMdObj.ReadTransaction(), true),
      sourceVisits_(dtMdObj.ReadTransaction(), true),
      sourceCases_(dtMdObj.ReadTransaction(), true),
      sourceCourses_(dtMdObj.ReadTransaction(), true),
      sourceOpenCourses_(dtMdObj.ReadTransaction(), true),
      contractVisits_(dtMdObj.ReadTransaction(), true),
      contractCases_(dtMdObj.ReadTransaction(), true),
      contractCourses_(dtMdObj.ReadTransaction(), true),
      contractOpenCourses_(dtMdObj.ReadTransaction(), true),
      count_(dtMdObj.ReadTransaction(), true),
      IBqryTmp_(dtMdObj.WriteTransaction()),
      IBqryTmpContract_(dtMdObj.WriteTransaction()),
      insert_(dtMdObj.WriteTransaction()) {
  // Markers of the source tests: payment type, clinic, then the dates and the header.
  sourceVisits_.SetSQL(
      Exists("SELECT 1 FROM VISITMED VM JOIN VISITUSL VU ON VU.VISMD_CD = VM.VISMD_CD WHERE "
             "(VU.TPP_CD = ?) AND (VM.LPU_ID = ?) AND (" +
             Accepting("VU", "VM.VIS_DT BETWEEN ? AND ?") + ")"));
  sourceCases_.SetSQL(
      Exists("SELECT 1 FROM PERSSLUCH S WHERE (S.TPP_CD = ?) AND (S.LPU_ID = ?) AND (" +
             Accepting("S", "S.PRSSL_DT_END BETWEEN ? AND ?") + ")"));
  sourceCourses_.SetSQL(
      Exists("SELECT 1 FROM PERSCURS C WHERE (C.TPP_CD = ?) AND (C.LPU_ID = ?) AND (" +
             Accepting("C", "C.PRSCS_DT_END BETWEEN ? AND ?") + ") AND " + CourseOfCodes("2")));
  sourceOpenCourses_.SetSQL(
      Exists("SELECT 1 FROM PERSCURS C WHERE (C.TPP_CD = ?) AND (C.LPU_ID = ?) AND (" +
             Accepting("C", kCourseOverlaps) + ") AND " + CourseOfCodes("4, 5")));
  // Markers of the contract tests: clinic, then the dates.
  contractVisits_.SetSQL(
      Exists("SELECT 1 FROM VISITMED VM JOIN VISITUSL VU ON VU.VISMD_CD = VM.VISMD_CD WHERE "
             "(VM.LPU_ID = ?) AND (VU.CNTRCTANNX_ID IS NOT NULL) AND (VM.VIS_DT BETWEEN ? AND ?)"));
  contractCases_.SetSQL(
      Exists("SELECT 1 FROM PERSSLUCH S WHERE (S.LPU_ID = ?) AND (S.CNTRCTANNX_ID IS NOT NULL) "
             "AND (S.PRSSL_DT_END BETWEEN ? AND ?)"));
  contractCourses_.SetSQL(
      Exists("SELECT 1 FROM PERSCURS C WHERE (C.LPU_ID = ?) AND (C.CNTRCTANNX_ID IS NOT NULL) AND "
             "(C.PRSCS_DT_END BETWEEN ? AND ?) AND " +
             CourseOfCodes("2")));
  contractOpenCourses_.SetSQL(
      Exists("SELECT 1 FROM PERSCURS C WHERE (C.LPU_ID = ?) AND (C.CNTRCTANNX_ID IS NOT NULL) AND "
             "(" +
             std::string(kCourseOverlaps) + ") AND " + CourseOfCodes("5")));
  // Counts kinds from earlier runs too, but leaves out closed ones, so 0 can also mean that every
  // kind is closed.
  count_.SetSQL(
      "SELECT COUNT(*) FROM REEHDITM WHERE (REEHD_ID = ?) AND (LPU_ID = ?) AND "
      "(REEHDITM_CLOSED = 0) AND (REEHDITM_LEV = 0)");
  // A closed kind is found as well, so it keeps a second one from being inserted.
  IBqryTmp_.SetSQL(
      "SELECT REEHDITM_ID FROM REEHDITM WHERE (REEHD_ID = ?) AND (LPU_ID = ?) AND (TPP_CD = ?) "
      "AND (REEHDITM_LEV = 0)");
  // A separate statement is needed because TPP_CD = ? bound to Null would match no row.
  IBqryTmpContract_.SetSQL(
      "SELECT REEHDITM_ID FROM REEHDITM WHERE (REEHD_ID = ?) AND (LPU_ID = ?) AND (TPP_CD IS "
      "NULL) AND (REEHDITM_LEV = 0)");
  insert_.SetSQL(
      "INSERT INTO REEHDITM(REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
      "REEHDITM_DT_END, REEHDITM_ID_PAR, USLTP_ID, PRGTP_ID, RGNTP_ID, REEHDITM_LEV) "
      "VALUES(NULL, ?, ?, ?, ?, ?, NULL, NULL, NULL, NULL, 0)");
}

// Records the text before the run, so when a statement throws, LastSQL_ holds its text.
TDtQuery& TReeKindsPreparation::Use(TDtQuery& query) {
  LastSQL_ = query.SQL();
  return query;
}

std::vector<TReeKindsPreparation::TypePay> TReeKindsPreparation::OpenTypePayList() {
  IBQryR_.SetSQL("SELECT TPP_CD, TPP_DAY_BEG, MONTHTP_ID FROM TYPEPAY ORDER BY TPP_CD");
  std::vector<TypePay> types;
  for (Use(IBQryR_).Open(); !IBQryR_.eof(); IBQryR_.next()) {
    TypePay type;
    type.TppCd = static_cast<std::int16_t>(IBQryR_.value(0).asInt());
    type.DayBeg = static_cast<int>(IBQryR_.value(1).intOr(1));
    type.MonthTpID = static_cast<int>(IBQryR_.value(2).intOr(0));
    types.push_back(type);
  }
  IBQryR_.close();
  return types;
}

namespace {

// True when the statement gives a row; the query is closed afterwards.
bool Gives(TDtQuery& query, std::span<const var::Variant> params) {
  query.Open(params);
  const bool found = !query.eof();
  query.close();
  return found;
}

}  // namespace

bool TReeKindsPreparation::SourceDataExists(std::int32_t lpuID, std::int16_t tppCd, var::Date dtBeg,
                                            var::Date dtEnd, std::int32_t reeHdID) {
  const var::Variant tpp{static_cast<int>(tppCd)}, lpu{lpuID}, beg{dtBeg}, end{dtEnd}, hd{reeHdID};
  const std::vector<var::Variant> inPeriod{tpp, lpu, beg, end, hd};
  // The dates follow kCourseOverlaps. For a period of 1 to 30 June, a course from 20 May to 10
  // June passes: its end lies after the 1st and up to the 30th, and its begin before the 1st. One
  // that ended on 1 June itself fails the date test.
  const std::vector<var::Variant> overlapping{tpp, lpu, beg, end, end, beg, end, beg, hd};
  return Gives(Use(sourceVisits_), inPeriod) || Gives(Use(sourceCases_), inPeriod) ||
         Gives(Use(sourceCourses_), inPeriod) || Gives(Use(sourceOpenCourses_), overlapping);
}

bool TReeKindsPreparation::ContractDataExists(std::int32_t lpuID, var::Date dtBeg,
                                              var::Date dtEnd) {
  const var::Variant lpu{lpuID}, beg{dtBeg}, end{dtEnd};
  const std::vector<var::Variant> inPeriod{lpu, beg, end};
  // Seven values: contract tests take neither payment type nor header, so REEACCTP_ID and REEHD_ID
  // play no part in them.
  const std::vector<var::Variant> overlapping{lpu, beg, end, end, beg, end, beg};
  return Gives(Use(contractVisits_), inPeriod) || Gives(Use(contractCases_), inPeriod) ||
         Gives(Use(contractCourses_), inPeriod) || Gives(Use(contractOpenCourses_), overlapping);
}

void TReeKindsPreparation::EnsureKind(std::int32_t lpuID, std::int32_t period,
                                      const var::Variant& tppCd, var::Date dtBeg, var::Date dtEnd) {
  TDtQuery& lookup = tppCd.isNull() ? IBqryTmpContract_ : IBqryTmp_;
  std::vector<var::Variant> key{period, lpuID};
  if (!tppCd.isNull()) key.push_back(tppCd);
  // An existing kind is left as it is, even when its stored dates differ from the ones passed, so
  // a repeated run adds nothing twice.
  if (Gives(Use(lookup), key)) return;
  Use(insert_).ExecSQL({period, lpuID, tppCd, dtBeg, dtEnd});
}

bool TReeKindsPreparation::PrepareCalcKinds(std::int32_t lpuID, std::int32_t period,
                                            std::string& message) {
  message.clear();
  ui::BusyCursor cursor;
  try {
    // Refuses a caller's active write transaction before anything is touched: the preparation
    // commits its kinds, which must never commit or roll back the caller's rows.
    db::WriteScope scope{dtMdObj_.WriteTransaction()};
    const double yearMonth = PeriodIntToFloat(period);
    auto datesOf = [&](int day, int mode, var::Date& begin, var::Date& end) {
      std::string error;
      // Throwing leaves the function's work before the commit, so a failed date calculation for
      // one type means that no kind of this run is committed.
      if (!PeriodDates(day, mode, begin, yearMonth, yearMonth, end, error))
        throw std::runtime_error(error);
    };
    for (const TypePay& type : OpenTypePayList()) {
      var::Date begin, end;
      datesOf(type.DayBeg, type.MonthTpID, begin, end);
      // The period number doubles as the header's key: it is passed as `reeHdID` here and bound to
      // REEHD_ID in EnsureKind.
      if (SourceDataExists(lpuID, type.TppCd, begin, end, period))
        EnsureKind(lpuID, period, static_cast<int>(type.TppCd), begin, end);
    }
    var::Date begin, end;
    // Contracts have no payment type row to take a begin day from, so the global settings give it.
    datesOf(GlbVar->GLBV_DAY_BEG, GlbVar->GLBV_MONTH_INDIC_BEG, begin, end);
    if (ContractDataExists(lpuID, begin, end)) EnsureKind(lpuID, period, {}, begin, end);
    // The count below uses the read transaction, which cannot see uncommitted rows, so the commit
    // has to come first.
    scope.commit();

    const std::vector<var::Variant> key{period, lpuID};
    Use(count_).Open(key);
    const std::int64_t count = count_.value(0).intOr(0);
    count_.close();
    message = CalcKindsCountMessage(period, count);
    return true;
  } catch (const std::exception& e) {
    // Errors are shown here and not passed on; the caller sees only false and an empty message. A
    // failure in the count comes after the commit, so the kinds stay stored.
    message.clear();
    ShowError(e.what());
    return false;
  }
}
