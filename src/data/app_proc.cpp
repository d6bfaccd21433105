/*
 * Runs read queries and copies small lookup tables into lists for the caller. Six queries get
 * their SQL once in the constructor and are reopened with new parameters; the closed-person count
 * builds its SQL per call. Errors take one of two ways: GetDiagnosisName and the Fill methods pass
 * them to the application's handler, while the other methods leave the message in LastError, which
 * they clear at the start. Queries are members shared between calls, so the success and the
 * failure paths both close them.
 */
#include "data/app_proc.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/errors/application.h"
#include "common/periods.h"
#include "common/rounding.h"
#include "common/texts.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "data/lookup.h"
#include "data/vocabularies.h"

namespace {

void report(const std::exception& error) {
  app::Application::instance().handleException(error);
}

TDtMdLookup& lookup() {
  // Callers reach this inside their try blocks, so a missing module becomes a reported error and a
  // false result.
  if (DtMdLookup == nullptr) throw std::runtime_error("Модуль справочников не создан");
  return *DtMdLookup;
}

// Fills the list from a lookup table: "%d, %s" lines in identifier order.
void fillFromTable(ds::MemDataSet& table, bool addEmpty, StringList& list) {
  list.clear();
  // The blank line carries the identifier -1, so that code reading the selected object finds a
  // value there too.
  if (addEmpty) list.add("", std::make_unique<TObjVar>(var::Variant{-1}));
  // The rows are copied out and sorted apart, which leaves the order of the shared table alone.
  // Its cursor does move, and is put back on the first row afterwards.
  std::vector<std::pair<std::int64_t, std::string>> rows;
  for (table.first(); !table.eof(); table.next())
    rows.emplace_back(table.value(0).asInt(), table.value(1).text());
  table.first();
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [id, name] : rows)
    list.add(fmt::format("{}, {}", id, name), std::make_unique<TObjVar>(var::Variant{id}));
}

// The account ids of a comma-separated list, each an integer; anything else is refused.
std::vector<std::int64_t> accountIdsOf(const std::string& text) {
  // The identifiers end up in the text of a query, so an item must be an integer to its last
  // character: "12a" is refused. "12, 15," gives 12 and 15, because a blank remainder is dropped,
  // but "12,,15" throws on the empty item in the middle.
  std::vector<std::string> items;
  SplitToList(text, items, ",");
  std::vector<std::int64_t> ids;
  for (const std::string& item : items) {
    std::int64_t id = 0;
    auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), id);
    if (item.empty() || error != std::errc{} || end != item.data() + item.size())
      throw std::invalid_argument(
          fmt::format("Список счетов \"{}\": \"{}\" не является кодом счета", text, item));
    ids.push_back(id);
  }
  if (ids.empty()) throw std::invalid_argument("Список счетов пуст");
  return ids;
}

// A date between the begin and the end of a period, or on or after a begin without an end.
constexpr const char* kPeriodHolds =
    "((CAST(? AS DATE) BETWEEN {0}_DT_BEG AND {0}_DT_END) OR "
    "(({0}_DT_BEG <= CAST(? AS DATE)) AND ({0}_DT_END IS NULL)))";

}  // namespace

TAppProcObj::TAppProcObj(TDtMdObj& dtMdObj)
    : diagnosis_(dtMdObj.ReadTransaction(), true),
      calcKinds_(dtMdObj.ReadTransaction(), true),
      courseEnd_(dtMdObj.ReadTransaction(), true),
      attachment_(dtMdObj.ReadTransaction(), true),
      district_(dtMdObj.ReadTransaction(), true),
      closedPersons_(dtMdObj.ReadTransaction(), true),
      visitUet_(dtMdObj.ReadTransaction(), true) {
  // Parameters are positional throughout: the values given to Open must follow the order of the
  // question marks in the SQL set here.
  diagnosis_.SetSQL("SELECT DS_NAME_JOIN FROM DIAGNS WHERE (DSUN_CD = ?)");
  // FillCalcKinds reads these columns by index, so their order is fixed. The outer join keeps rows
  // without a payment type, which that method words differently.
  calcKinds_.SetSQL(
      "SELECT RHI.REEHDITM_ID, RHI.TPP_CD, RHI.REEHDITM_DT_BEG, RHI.REEHDITM_DT_END, TP.TPP_NAME "
      "FROM REEHDITM RHI LEFT OUTER JOIN TYPEPAY TP ON (TP.TPP_CD = RHI.TPP_CD) "
      "WHERE (RHI.REEHD_ID = ?) AND (RHI.REEHDITM_CLOSED = 0) AND (RHI.REEHDITM_LEV = 0) "
      "AND (RHI.LPU_ID = ?) ORDER BY RHI.TPP_CD");
  // MAX passes over the courses whose end is not set.
  courseEnd_.SetSQL(
      "SELECT MAX(DT_END) FROM ("
      "SELECT PRSCS_DT_END AS DT_END FROM PERSCURS WHERE (PRSCS_CD = ?) "
      "UNION ALL SELECT PRSCS_DT_END FROM PERSCURS WHERE (PRSCS_ID_PAR = ?) "
      "UNION ALL SELECT PAR.PRSCS_DT_END FROM PERSCURS CS "
      "JOIN PERSCURS PAR ON (PAR.PRSCS_CD = CS.PRSCS_ID_PAR) WHERE (CS.PRSCS_CD = ?))");
  // The inner format puts the column prefix into kPeriodHolds, giving PL.PRSLPU_DT_BEG and
  // PL.PRSLPU_DT_END. The condition has two date marks, so Open takes the patient and then the
  // same date twice.
  attachment_.SetSQL(
      fmt::format("SELECT FIRST 1 L.LPU_CD FROM PERSLPU PL JOIN LPU L ON (L.LPU_ID = PL.LPU_ID) "
                  "WHERE (PL.PRS_ID = ?) AND {}",
                  fmt::format(kPeriodHolds, "PL.PRSLPU")));
  district_.SetSQL(fmt::format("SELECT FIRST 1 1 FROM PERSUCH WHERE (PRS_CD = ?) AND {}",
                               fmt::format(kPeriodHolds, "PRSUCH")));
  visitUet_.SetSQL(
      "SELECT VISUSL_UET_CNT, VISUSL_UET_QTTY FROM VISITUSL WHERE (VISUSL_ID_PAR = ?)");
}

std::string TAppProcObj::GetDiagnosisName(const var::Variant& code) {
  if (code.isNull()) return {};
  try {
    diagnosis_.Open({code.text()});
    std::string name = diagnosis_.eof() ? std::string{} : diagnosis_.value(0).text();
    diagnosis_.close();
    return name;
  } catch (const std::exception& error) {
    diagnosis_.close();
    report(error);
    return {};
  }
}

bool TAppProcObj::FillProgramTypes(bool addEmpty, StringList& list) {
  try {
    fillFromTable(lookup().clDSProgramTp, addEmpty, list);
    return true;
  } catch (const std::exception& error) {
    report(error);
    return false;
  }
}

bool TAppProcObj::FillRegionTypes(bool addEmpty, StringList& list) {
  try {
    fillFromTable(lookup().clDSRgnTp, addEmpty, list);
    return true;
  } catch (const std::exception& error) {
    report(error);
    return false;
  }
}

bool TAppProcObj::FillServiceTypes(bool addEmpty, StringList& list) {
  try {
    fillFromTable(lookup().clDSUslTp, addEmpty, list);
    return true;
  } catch (const std::exception& error) {
    report(error);
    return false;
  }
}

bool TAppProcObj::FillCalcKinds(std::int32_t lpuId, std::int32_t period, int day, int mode,
                                StringList& list) {
  try {
    // The list is filled while rows are read, so after a failure it may hold some of the lines.
    list.clear();
    for (calcKinds_.Open({period, lpuId}); !calcKinds_.eof(); calcKinds_.next()) {
      const var::Variant kindId = calcKinds_.value(0);
      const var::Variant tppCd = calcKinds_.value(1);
      std::string text;
      // A row without a payment type has no name to show, so its dates come from the clinic's
      // reporting period. For 202005, day 26 and mode 0 that is 26 May to 25 June 2020.
      if (tppCd.isNull()) {
        var::Date begin, end;
        std::string error;
        const double month = PeriodIntToFloat(period);
        // PeriodDates reports failure by its result; throwing here sends it through the same
        // closing and reporting as a query error.
        if (!PeriodDates(day, mode, begin, month, month, end, error))
          throw std::runtime_error(error);
        text = fmt::format("Услуги по договору ({} - {})", begin.text(), end.text());
      } else {
        text = fmt::format("{}, {} ({} - {})", tppCd.asInt(), calcKinds_.value(4).text(),
                           calcKinds_.value(2).text(), calcKinds_.value(3).text());
      }
      // These lines own a TCdVar, not the TObjVar of the other lists, so code that reads the
      // object back must expect that type.
      list.add(std::move(text), std::make_unique<TCdVar>(kindId));
    }
    calcKinds_.close();
    return true;
  } catch (const std::exception& error) {
    calcKinds_.close();
    report(error);
    return false;
  }
}

bool TAppProcObj::GetCourseEndDate(std::int32_t courseId, var::Date& endDate) {
  LastError.clear();
  // Today stays as the answer when no end date is found, and also after a failure.
  endDate = var::Date::today();
  try {
    // The same identifier fills three marks: the course itself, the courses below it and the
    // course above it. MAX without grouping yields one row even when nothing matches, so the value
    // is read without an eof test and may be Null.
    courseEnd_.Open({courseId, courseId, courseId});
    const var::Variant latest = courseEnd_.value(0);
    courseEnd_.close();
    if (!latest.isNull()) endDate = latest.asDate();
    return true;
  } catch (const std::exception& error) {
    courseEnd_.close();
    LastError = error.what();
    return false;
  }
}

bool TAppProcObj::GetAttachLPUCode(std::int32_t patientId, var::Variant& lpuCode, var::Date date) {
  LastError.clear();
  lpuCode = var::Variant{};
  try {
    attachment_.Open({patientId, date, date});
    if (!attachment_.eof()) lpuCode = attachment_.value(0);
    attachment_.close();
    // An attachment takes precedence. Without a code from it, a district record valid on the date
    // gives the clinic's own code from the settings. With neither, the result is true and the code
    // Null, which tells "not attached" from a failed query.
    if (lpuCode.isNull()) {
      district_.Open({patientId, date, date});
      const bool inDistrict = !district_.eof();
      district_.close();
      if (inDistrict) {
        if (GlbVar == nullptr) throw std::runtime_error("Настройки (GlbVar) не загружены");
        lpuCode = GlbVar->LPU_CD;
      }
    }
    return true;
  } catch (const std::exception& error) {
    // The exception may come from either query, so both are closed.
    attachment_.close();
    district_.close();
    LastError = error.what();
    return false;
  }
}

bool TAppProcObj::CountClosedPersons(const std::string& accountIds, std::int32_t& count) {
  LastError.clear();
  count = 0;
  try {
    // Parsed before the SQL is built, so a bad list fails without touching the database. The IN
    // list varies in length, so the numbers are written into the text: "12, 15" becomes IN (12,
    // 15).
    const std::vector<std::int64_t> ids = accountIdsOf(accountIds);
    closedPersons_.SetSQL(
        fmt::format("SELECT COUNT(DISTINCT PRS_CD) FROM REESTR "
                    "WHERE (REEACC_ID IN ({})) AND (PRSSL_CLOSED = 1)",
                    fmt::join(ids, ", ")));
    closedPersons_.Open();
    // DISTINCT counts a person once, however many closed rows the chosen accounts hold for them.
    count = static_cast<std::int32_t>(closedPersons_.value(0).intOr(0));
    closedPersons_.close();
    return true;
  } catch (const std::exception& error) {
    closedPersons_.close();
    LastError = error.what();
    return false;
  }
}

bool TAppProcObj::GetVisitUslUet(std::int32_t visitUslId, double& uet) {
  LastError.clear();
  uet = 0;
  try {
    for (visitUet_.Open({visitUslId}); !visitUet_.eof(); visitUet_.next()) {
      const std::int64_t count = visitUet_.value(0).intOr(0);
      const double quantity = visitUet_.value(1).doubleOr(0);
      // Each line is rounded before it is added, so the total equals the sum of the rounded lines.
      // Two lines of 3 × 0.335 give 1.01 + 1.01 = 2.02, where rounding the sum would give 2.01.
      // After a failure `uet` may hold a partial sum, so use it only when the result is true.
      uet += RoundHalfUp(2, static_cast<double>(count) * quantity);
    }
    visitUet_.close();
    return true;
  } catch (const std::exception& error) {
    visitUet_.close();
    LastError = error.what();
    return false;
  }
}
