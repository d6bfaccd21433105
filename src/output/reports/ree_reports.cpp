/*
 * Fills and prints the register and opens the datasets of the related reports. While a report is
 * prepared it asks for values by name; these come from the members set beforehand, from the
 * current row of clDSReestr, or from look-ups cached for one print. The Open methods run through
 * OpenReport, which shows progress, lets a body select into the shared clDSSel, and turns an
 * exception into LastError and a null result. That dataset belongs to the result module and each
 * Open method refills it, so a caller must finish with it before opening the next.
 */
#include "output/reports/ree_reports.h"

#include <fmt/format.h>

#include <cmath>
#include <exception>
#include <stdexcept>

#include "common/errors/error_handler.h"
#include "common/indic.h"
#include "common/words.h"
#include "data/app_proc.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "data/query.h"
#include "data/vocabularies.h"
#include "model/ref_entities.h"
#include "output/register/med_pers_set.h"
#include "output/result/dm_ree_rslt.h"
#include "platform/report/datasets.h"
#include "platform/text/encoding.h"
#include "platform/ui/service.h"

namespace {

constexpr const char* kSender = "TDtMdReeRslt";

// A key of the look-up caches: the row values a look-up depends on, as text.
using Key = std::string;

// Each value ends with \x02, so ("ab", "c") and ("a", "bc") give different keys, and Null is
// written as \x01, so it differs from an empty text. Values are compared as text only: the order
// of the values matters, their types do not.
Key KeyOf(std::initializer_list<var::Variant> values) {
  Key key;
  for (const var::Variant& v : values)
    key += (v.isNull() ? std::string("\x01") : v.text()) + '\x02';
  return key;
}

const char* const kMonths[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                               "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

// "#,###.00" with the module's settings: thousands ",", decimal point ".".
std::string MoneyText(const var::Decimal& amount, bool groups) {
  // Works on whole hundredths. The sign is taken off first because division and remainder of a
  // negative number would both carry it into the text.
  const var::Decimal d = var::Variant{amount}.asDecimal(2);
  const bool negative = d.units < 0;
  const std::int64_t units = negative ? -d.units : d.units;
  std::string whole = std::to_string(units / 100);
  // The pattern has no mandatory digit before the point, so 0.50 prints as ".50" and zero as
  // ".00".
  if (whole == "0") whole.clear();
  // Commas go in from the right, so the positions still to come do not shift: "1234567" gets one
  // at 4 and then one at 1, giving "1,234,567".
  if (groups)
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
      whole.insert(static_cast<std::size_t>(at), ",");
  return fmt::format("{}{}.{:02}", negative ? "-" : "", whole, units % 100);
}

}  // namespace

// The statements of the value event, prepared once per module, and what they found during
// the print.
struct TReeReports::Lookups {
  // All statements use the module's read transaction and get their SQL once; later only the
  // parameters change. Without GlbVar the staff look-up is built with -1 as the institution.
  explicit Lookups(TDtMdReeRslt& rslt)
      : insurer(rslt.DtMdObj.ReadTransaction(), true),
        priceLimit(rslt.DtMdObj.ReadTransaction(), true),
        lpuShort(rslt.DtMdObj.ReadTransaction(), true),
        okved(rslt.DtMdObj.ReadTransaction(), true),
        profession(rslt.DtMdObj.ReadTransaction(), true),
        prsJob(rslt.DtMdObj.ReadTransaction(), true),
        doctor(rslt.DtMdObj.ReadTransaction(), true),
        visitAnnex(rslt.DtMdObj.ReadTransaction(), true),
        courseAnnex(rslt.DtMdObj.ReadTransaction(), true),
        insurerCode(rslt.DtMdObj.ReadTransaction(), true),
        staff(*rslt.DtMdQry, GlbVar ? GlbVar->LpuID : -1, rslt.DtMdObj) {
    insurer.SetSQL("SELECT INSC_NAME FROM INSCOMP WHERE INSC_CD = ?");
    // Takes the limit from the latest price dated on or before the third parameter. The payment
    // type is compared with IS NOT DISTINCT FROM, so a Null type matches prices stored without
    // one, where "=" would match nothing. The parameters are the service, the payment type and the
    // date, in that order.
    priceLimit.SetSQL(
        "SELECT FIRST 1 P.USLPR_USL_CNT_LESS_EQ FROM USLPRICE P WHERE P.USL_CD = ? AND "
        "P.CLCR_CD = 3 AND P.TPP_CD IS NOT DISTINCT FROM ? AND P.USLPR_DT = (SELECT "
        "MAX(P2.USLPR_DT) FROM USLPRICE P2 WHERE P2.USL_CD = P.USL_CD AND P2.CLCR_CD = 3 AND "
        "P2.TPP_CD IS NOT DISTINCT FROM P.TPP_CD AND P2.USLPR_DT <= ?)");
    lpuShort.SetSQL("SELECT LPU_NAME_SH FROM LPU WHERE LPU_ID = ?");
    okved.SetSQL(
        "SELECT FIRST 1 J.JOB_OKVED FROM PERSSOCST S INNER JOIN JOB J ON (J.JOB_ID = S.JOB_ID) "
        "WHERE S.PRS_CD = ?");
    profession.SetSQL(
        "SELECT Prfs.PRFS_NAME FROM PERSSOCST PrsScSt INNER JOIN PROFESS Prfs ON (Prfs.PRFS_ID = "
        "PrsScSt.PRFS_ID) WHERE PrsScSt.PRS_CD = ?");
    prsJob.SetSQL(
        "SELECT J.JOB_NAME_JOIN, ScSt.SCST_NAME FROM GET_PRSSCST_ID(?, ?) PrsScSt LEFT OUTER "
        "JOIN SOCST ScSt ON (ScSt.SCST_ID = PrsScSt.SCST_ID) LEFT OUTER JOIN JOB J ON (J.JOB_ID "
        "= PrsScSt.JOB_ID)");
    doctor.SetSQL("SELECT DOCT_SURNAME, DOCT_NAME, DOCT_PATRONYMIC FROM DOCT WHERE DOCT_ID = ?");
    visitAnnex.SetSQL("SELECT CNTRCTANNX_ID FROM VISITUSL WHERE VISUSL_ID = ?");
    courseAnnex.SetSQL("SELECT CNTRCTANNX_ID FROM PERSCURS WHERE PRSCS_CD = ?");
    // A Null annex is a valid parameter here and finds the contract items that have no annex.
    insurerCode.SetSQL(
        "SELECT FIRST 1 USL_CD_INSCMP FROM CONTRACTITM WHERE USL_ID = ? AND CNTRCTANNX_ID IS NOT "
        "DISTINCT FROM ?");
  }

  // The first row's columns of `query` run with `params`, kept under `key` for the print.
  const std::vector<var::Variant>& Row(TDtQuery& query,
                                       std::map<Key, std::vector<var::Variant>>& cache,
                                       std::initializer_list<var::Variant> params,
                                       int& statements) {
    // Looks in the cache first, so rows of the register that repeat the same parameters cost one
    // statement. The returned reference stays valid while other keys are added, because a std::map
    // does not move its elements, but not beyond Clear().
    const Key key = KeyOf(params);
    const auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    ++statements;
    std::vector<var::Variant> row;
    try {
      query.Open(std::vector<var::Variant>(params));
      // An empty result is stored as a row of Nulls, one per column. Callers can therefore read
      // r[0] without a test, and a missing record is not searched for again.
      if (!query.eof())
        for (int i = 0; i < query.fieldCount(); ++i) row.push_back(query.value(i));
      else
        row.assign(static_cast<std::size_t>(query.fieldCount()), var::Variant{});
      query.close();
    } catch (...) {
      // The query is closed before the exception goes on, so it can be opened for the next key.
      // Nothing is cached for the failed key, so its next use runs the statement again.
      query.close();
      throw;
    }
    return cache.emplace(key, std::move(row)).first->second;
  }

  // Drops what was found but keeps the prepared statements, so the next print reads current data
  // without setting the SQL again.
  void Clear() {
    for (auto* c : {&insurers, &limits, &okveds, &professions, &jobs, &doctors, &visitAnnexes,
                    &courseAnnexes, &insurerCodes})
      c->clear();
    staffNames.clear();
    lpuLoaded = false;
    lpuError.clear();
    lpuShortName.reset();
  }

  TDtQuery insurer, priceLimit, lpuShort, okved, profession, prsJob, doctor, visitAnnex,
      courseAnnex, insurerCode;
  TMedPersSet staff;
  std::map<Key, std::vector<var::Variant>> insurers, limits, okveds, professions, jobs, doctors,
      visitAnnexes, courseAnnexes, insurerCodes;
  std::map<Key, std::string> staffNames;
  // The institution is loaded at most once per print. A load that returns false leaves its message
  // in lpuError, which is thrown again for each variable that needs the institution.
  bool lpuLoaded = false;
  std::string lpuError;
  // Unset means not looked up yet; an empty text means looked up and not found, so it is not asked
  // again.
  std::optional<std::string> lpuShortName;
};

TReeReports::TReeReports(TDtMdReeRslt& rslt)
    : rslt_(rslt), lookups_(std::make_unique<Lookups>(rslt)) {
  // The handler captures `this`, so the object has to stay at its address for as long as
  // frxReport_ can raise the event.
  frxReport_.setValueEvent(
      [this](const std::string& name, var::Variant& value) { frxReportGetValue(name, value); });
}

// Defined here because the unique_ptr must see the complete Lookups type to delete it.
TReeReports::~TReeReports() = default;

// Has to run before every print: otherwise the caches would serve values of the previous one, and
// a failure already reported then would stay silent now.
void TReeReports::StartPrint() {
  reported_.clear();
  lookups_->Clear();
  valueStatements_ = 0;
  shownFile_.clear();
}

// Values are taken from clDSReestr at its current row, whichever dataset was passed for printing.
var::Variant TReeReports::Row(const char* field) const {
  return rslt_.clDSReestr.value(field);
}

// A Null normally leaves `value` untouched, which is how a name unknown to Value stays with the
// report. For the names listed here Null is a real answer and is passed on. A failed look-up also
// leaves `value` as it was and lets the print go on.
void TReeReports::frxReportGetValue(const std::string& varName, var::Variant& value) {
  try {
    var::Variant v = Value(varName);
    if (!v.isNull() || varName.rfind("ReeAccPrsCnt_", 0) == 0 ||
        varName.rfind("ReeAccPrsChldCnt_", 0) == 0 || varName.rfind("ReeAccUslSmTransp", 0) == 0 ||
        varName == "DctSurname")
      value = std::move(v);
  } catch (const std::exception& e) {
    // One report per distinct failure and print: a broken look-up on a long register would
    // otherwise ask the person once for every row.
    if (reported_.insert(e.what()).second) HandleAppException(kSender, &e, {});
  }
}

// Answers one variable of the template. The names are tested in turn and the first match returns;
// Null at the end means the name is not handled here. Exceptions are allowed to leave, since
// frxReportGetValue catches and reports them.
var::Variant TReeReports::Value(const std::string& n) {
  const TReeAccSetParams& p = rslt_.AccSetParams;
  Lookups& l = *lookups_;
  auto lpu = [&]() -> TLPU& {
    if (!l.lpuLoaded) {
      l.lpuLoaded = true;
      if (!rslt_.LoadLPU(GlbVar ? GlbVar->LpuID : -1)) l.lpuError = rslt_.LastError;
    }
    if (!l.lpuError.empty()) throw std::runtime_error(l.lpuError);
    return *rslt_.LPU;
  };
  auto setting = [](const var::Variant& v) { return v.stringOr(""); };
  if (n == "RepTitle") return RepTitle;
  if (n == "RepPrmDescr") return RepPrmDescr;
  if (n == "ReeReturn") return ReeAccTp.NameByCode(RepAccTp);
  if (n == "PeriodDtBeg") {
    // The id is year times 100 plus month: 202403 gives the year 2024 and the month 3, so the
    // first of March 2024.
    const std::int64_t id = Row("REEHD_ID").asInt();
    return var::Date::fromYmd(static_cast<int>(id / 100), static_cast<int>(id % 100), 1).text();
  }
  if (n == "DtBegDtEnd") return "с " + RepDtBeg.text() + " по " + RepDtEnd.text();
  if (n == "RepPeriodReg") return "за период с " + RepDtBeg.text() + " по " + RepDtEnd.text();
  if (n == "RepPeriod") {
    const int month = RepReeHdID % 100;
    // The month is an index into kMonths, so anything outside 1 to 12 must stop here. 202403
    // passes and gives "март 2024 г.".
    if (month < 1 || month > 12)
      throw std::runtime_error(fmt::format("Неверный период реестра: {}", RepReeHdID));
    return fmt::format("{} {} г.", kMonths[month - 1], RepReeHdID / 100);
  }
  if (n == "ReeAccNmb") return p.ReeAccNmb;
  if (n == "ReeAccDt") return p.ReeAccDt.text();
  if (n == "ReeAccSm") return p.UslSmTotal;
  if (n == "SmProp") {
    // The sum is split in hundredths: 1234.05 is 123405 units, so 1234 roubles and 5 kopecks,
    // printed as "05". The remainder is taken from the absolute value so that a negative sum does
    // not show a second minus.
    const var::Decimal d = var::Variant{p.UslSmTotal}.asDecimal(2);
    const std::int64_t whole = d.units / 100;
    const std::int64_t kopecks = (d.units < 0 ? -d.units : d.units) % 100;
    const std::string roubles = IntToWordsRu(WordGender::Masculine, static_cast<double>(whole));
    // The words for the kopecks are not printed themselves; they only decide the form of the noun
    // that follows the digits. The feminine gender is needed because "копейка" is feminine and
    // "рубль" masculine.
    const std::string kopWords = IntToWordsRu(WordGender::Feminine, static_cast<double>(kopecks));
    return fmt::format("{} {} {:02} {}", roubles, RubleWord(roubles), kopecks,
                       KopeckWord(kopWords));
  }
  if (n == "TitleDoctMain") return lpu().LpuTitleHead;
  if (n == "LPUDoctMain") {
    TLPU& e = lpu();
    return fmt::format("{} {} {}", e.LpuHeadSurname, e.LpuHeadName, e.LpuHeadPatronymic);
  }
  if (n == "TitleBookKeeperMain") return GlbVar ? setting(GlbVar->TITLE_BOOKKEEPER_MAIN) : "";
  if (n == "LPUBookKeeperMain") return GlbVar ? setting(GlbVar->LPU_BOOKKEEPER_MAIN) : "";
  if (n == "LPUName") return lpu().LpuName;
  if (n == "LPUNameINNKPP") {
    TLPU& e = lpu();
    return fmt::format("{}, ИНН: {}, КПП: {}", e.LpuName, e.LpuInn, e.LpuKpp);
  }
  if (n == "LPUNameOKPO") {
    if (!l.lpuShortName) {
      const std::int32_t id = GlbVar ? GlbVar->LpuID : -1;
      std::string name;
      // Without an institution no statement is run and the name stays empty.
      if (id != -1) {
        ++valueStatements_;
        l.lpuShort.Open({var::Variant{id}});
        if (!l.lpuShort.eof()) name = l.lpuShort.value(0).stringOr("");
        l.lpuShort.close();
      }
      l.lpuShortName = name;
    }
    return fmt::format("{}, ОКПО: {}", *l.lpuShortName, GlbVar ? setting(GlbVar->LPU_OKPO) : "");
  }
  if (n == "LPUNameOGRN")
    return fmt::format("{}, ОГРН: {}", lpu().LpuName, GlbVar ? setting(GlbVar->LPU_OGRN) : "");
  if (n == "LPUOKPO") return GlbVar ? setting(GlbVar->LPU_OKPO) : "";
  if (n == "LPUOGRN") return GlbVar ? setting(GlbVar->LPU_OGRN) : "";
  if (n == "LPU_OKOPF_OKFS") {
    if (!GlbVar) return "";
    return !GlbVar->LPU_OKOPF.isNull() ? setting(GlbVar->LPU_OKOPF) : setting(GlbVar->LPU_OKFS);
  }
  if (n == "InscNameOKPO")
    return fmt::format("{} {}", Row("INSC_NAME").stringOr(""), Row("INSC_OKPO").stringOr(""));
  if (n == "PersInsPolicy") {
    const auto& r = l.Row(l.insurer, l.insurers, {Row("INSC_CD")}, valueStatements_);
    return fmt::format("{} №{}, {}", Row("PRSINS_POLICY_SER").stringOr(""),
                       Row("PRSINS_POLICY_NMB").stringOr(""), r[0].stringOr(""));
  }
  if (n == "UslPrPrice") {
    // Kind 1 shows the unit price. Kind 3 shows it only up to the quantity limit of the price list
    // and the row's sum above it: with a limit of 10, a quantity of 8 shows USLPR_PRICE and 12
    // shows USL_SM. A missing limit counts as 0, so a positive quantity then shows the sum. The
    // other kinds keep the sum.
    const std::int64_t clcr = Row("CLCR_CD").intOr(0);
    var::Variant amount = Row("USL_SM");
    if (clcr == 1) {
      amount = Row("USLPR_PRICE");
    } else if (clcr == 3) {
      const auto& r = l.Row(l.priceLimit, l.limits, {Row("USL_ID_REE"), p.TppCd, Row("DT_END")},
                            valueStatements_);
      const double limit = r[0].doubleOr(0);
      if (Row("USL_QTY").doubleOr(0) <= limit) amount = Row("USLPR_PRICE");
    }
    return MoneyText(amount.isNull() ? var::Decimal{0, 2} : amount.asDecimal(2), true);
  }
  if (n == "NullRowHeight") return std::to_string(std::lround(NullRowHeight * 3.77953));
  if (n == "IsShowColBand") return IsShowColBand;
  if (n == "CustName") return CustName;
  if (n == "CntrctDescr") return CntrctDescr;
  if (n == "ReeAccPrsCnt") return std::to_string(PrsCnt);
  if (n == "ReeAccPrsCntPrvlg_926") return std::int64_t{PrvlgCnt926};
  if (n == "ReeAccPrsCntPrvlg_924") return std::int64_t{PrvlgCnt924};
  if (n == "ReeAccPrsCntPrvlg_810") return std::int64_t{PrvlgCnt810};
  // The remainder after the three counted privileges, so all four counters have to be set for the
  // same accounts before the print.
  if (n == "ReeAccPrsCntPrvlg_000")
    return std::int64_t{PrsCnt} - PrvlgCnt926 - PrvlgCnt924 - PrvlgCnt810;
  if (n == "RepV86") return "0";
  if (n == "JobOKVED") {
    return l.Row(l.okved, l.okveds, {Row("PRS_CD")}, valueStatements_)[0];
  }
  if (n == "PrfsName") {
    return l.Row(l.profession, l.professions, {Row("PRS_CD")}, valueStatements_)[0].stringOr("");
  }
  if (n == "PrsJobName") {
    const auto& r = l.Row(l.prsJob, l.jobs, {Row("PRS_CD"), Row("DT_BEG")}, valueStatements_);
    return r[0].isNull() ? r[1] : r[0];
  }
  if (n == "YearBith") {
    const var::Variant born = Row("PRS_DT_BITH");
    return born.isNull() ? var::Variant{} : var::Variant{std::to_string(born.asDate().year())};
  }
  if (n == "DctSurname" || n == "DoctDescr") {
    const var::Variant id = Row("DOCT_ID");
    // Stands in for a look-up result when the row has no doctor, which saves a statement and keeps
    // the indexes below valid.
    const std::vector<var::Variant> none(3);
    const auto& r = id.isNull() ? none : l.Row(l.doctor, l.doctors, {id}, valueStatements_);
    if (n == "DctSurname") return r[0];
    const std::int64_t tp = Row("MDEDCTNTP_ID").intOr(0);
    // The name is shown only for types 1 and 2 and only if the doctor was found; otherwise the
    // text is empty, not Null, so it replaces the variable.
    if ((tp != 1 && tp != 2) || r[0].isNull()) return "";
    return fmt::format("{} {}. {}.", r[0].text(), text::left(r[1].stringOr(""), 1),
                       text::left(r[2].stringOr(""), 1));
  }
  if (n == "MdPrsSetDescr") {
    const var::Variant id = Row("MDPRSSET_ID");
    // Names are cached per staff set, so a set that occurs on many rows is read once. A Null id is
    // passed on and cached too, but not counted as a statement.
    const Key key = KeyOf({id});
    auto found = l.staffNames.find(key);
    if (found == l.staffNames.end()) {
      std::string names;
      l.staff.SetMedPersSetId(id);
      if (!id.isNull()) ++valueStatements_;
      l.staff.GetStaffNames(names);
      found = l.staffNames.emplace(key, names).first;
    }
    return found->second;
  }
  if (n == "DtBegDMS" || n == "DtEndDMS") {
    // For service group 3 both variables show the visit dates text; the other groups show the
    // begin or end date of the row. A missing date gives an empty text so that the variable is
    // still replaced.
    if (Row("USLGRP_CD").intOr(-1) == 3) return Row("VIS_DT_SET_FULL");
    const var::Variant d = Row(n == "DtBegDMS" ? "DT_BEG" : "DT_END");
    return d.isNull() ? std::string() : d.asDate().text();
  }
  // Finds the insurer's own code in two steps: first the contract annex, from the visit if the row
  // has one and otherwise from the course, then the code for that annex and service. Each step has
  // its own cache, so many visits under one annex share the second statement.
  auto insurerServiceCode = [&]() -> var::Variant {
    const var::Variant visit = Row("VISUSL_ID");
    var::Variant annex;
    if (!visit.isNull())
      annex = l.Row(l.visitAnnex, l.visitAnnexes, {visit}, valueStatements_)[0];
    else
      annex = l.Row(l.courseAnnex, l.courseAnnexes, {Row("PRSCS_CD")}, valueStatements_)[0];
    return l.Row(l.insurerCode, l.insurerCodes, {Row("USL_ID_REE"), annex}, valueStatements_)[0];
  };
  if (n == "UslCdInsCmp") return insurerServiceCode();
  if (n == "UslCdRee") {
    // Any kind other than 1 and 2, including -1 for nothing chosen, falls back to the nomenclature
    // code.
    if (UslCdKind == 1) return Row("USL_CD_EXT");
    if (UslCdKind == 2) return insurerServiceCode();
    return Row("USL_CD_NOM");
  }
  if (n == "RepTitleReg") return " ";
  if (n == "JobINN" || n == "JobKPP" || n == "NmbContr" || n == "DtContr" || n == "VisDt" ||
      n == "JobName")
    return "";
  if (n == "DSChCdMain" || n == "VisMdRsltID" || n == "SizeCdExt" || n == "ReeAccPrsChldCnt")
    return "0";
  // ReeAccPrsCnt_1 and the others: their sources are never filled, so they stay Null.
  return {};
}

// Works on the caller's query and replaces its SQL, so the query must not be in use. A failure is
// reported here and not thrown; `text` is then empty, just as for a person without a profession.
void TReeReports::GetProfessionName(TDtQuery& query, std::int32_t prsCd, std::string& text) {
  text.clear();
  try {
    query.SetSQL(fmt::format(
        "SELECT Prfs.PRFS_NAME FROM PERSSOCST PrsScSt INNER JOIN PROFESS Prfs ON (Prfs.PRFS_ID "
        "= PrsScSt.PRFS_ID) WHERE PrsScSt.PRS_CD = {}",
        prsCd));
    query.Open();
    if (!query.eof()) text = query.value(0).stringOr("");
    query.close();
  } catch (const std::exception& e) {
    query.close();
    HandleAppException(kSender, &e, {});
  }
}

// Counts each person once, however many closed rows carry the privilege. It uses the shared
// QryRd2, which therefore must not hold an open result of the caller. A failure is reported and
// gives 0, which the caller cannot tell from a count of none.
std::int32_t TReeReports::CountPrvlgPersons(const std::string& privilegeCode) {
  try {
    int count = 0;
    std::string condition;
    rslt_.MakeIdCondition("Ree.REEACC_ID", count, condition);
    TDtQuery& q = rslt_.DtMdQry->QryRd2();
    q.SetSQL(fmt::format(
        "SELECT COUNT(DISTINCT Ree.PRS_CD) FROM REESTR Ree INNER JOIN REEACCOUNT ReeAcc ON "
        "(ReeAcc.REEACC_ID = Ree.REEACC_ID) INNER JOIN PERSPRVLG PrsPrvlg ON "
        "(PrsPrvlg.PRSPRVLG_ID = Ree.PRSPRVLG_ID) INNER JOIN PRVLG Prvlg ON (Prvlg.PRVLG_ID = "
        "PrsPrvlg.PRVLG_ID) WHERE ({}) AND (Ree.PRSSL_CLOSED = 1) AND (Prvlg.PRVLG_CD = ?)",
        condition));
    q.Open({var::Variant{privilegeCode}});
    const auto n = static_cast<std::int32_t>(q.value(0).intOr(0));
    q.close();
    return n;
  } catch (const std::exception& e) {
    rslt_.DtMdQry->QryRd2().close();
    HandleAppException(kSender, &e, {});
    return 0;
  }
}

bool TReeReports::Print(const std::string& datasetName, ds::DataSet& data) {
  report::DbDataSet reportData{data};
  // Datasets are cleared before and after because reportData lives only in this call; left
  // registered, it would be reached after its end. The catch below does the same when preparing or
  // showing fails.
  frxReport_.clearDatasets();
  frxReport_.addDataset(datasetName, reportData);
  try {
    report::GuiScope gui;
    const std::unique_ptr<report::Document> doc = frxReport_.prepare();
    shownFile_ = ui::frontEnd().showReport(*doc);
  } catch (...) {
    frxReport_.clearDatasets();
    throw;
  }
  frxReport_.clearDatasets();
  return true;
}

// Prints `data` with a template file and closes `data` on success as well as on failure, so the
// caller must reopen it to use it again. With `show` false the template is only loaded and titled.
// False is returned with the reason in LastError.
bool TReeReports::ShowReport(ds::DataSet& data, const std::filesystem::path& reportFile,
                             bool show) {
  StartPrint();
  try {
    try {
      frxReport_.loadFromFile(reportFile);
    } catch (const report::TemplateError&) {
      // Unloading also drops the template of an earlier call, which would otherwise be printed
      // under the new title.
      frxReport_.unload();  // a template that cannot be loaded is not reported: an empty report
    }
    frxReport_.setTitle(reportFile.stem().string());
    if (show) Print("frxDBDSSel", data);
  } catch (const std::exception& e) {
    rslt_.LastError = e.what();
    data.close();
    return false;
  }
  data.close();
  return true;
}

// Report datasets ---------------------------------------------------------------------------

std::string IntegerList(const std::string& list) {
  // Rebuilds the list from parsed numbers, so the text that goes into an IN clause holds nothing
  // but integers: "1,02 , 3" becomes "1, 2, 3". One bad piece rejects the whole list.
  std::string out;
  std::size_t start = 0;
  // The test is <= so that the end of the text still yields a last piece. "5," therefore gives an
  // empty second piece and fails, and so does an empty list.
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string piece = text::trim(list.substr(start, comma - start));
    std::size_t used = 0;
    long long value = 0;
    try {
      value = std::stoll(piece, &used);
    } catch (const std::exception&) {
      used = std::string::npos;
    }
    // stoll stops quietly at the first foreign character; comparing `used` with the length is what
    // rejects "12a".
    if (piece.empty() || used != piece.size())
      throw std::invalid_argument(fmt::format("'{}' is not a valid integer value", piece));
    out += (out.empty() ? "" : ", ") + std::to_string(value);
    start = comma + 1;
  }
  return out;
}

void CopyQueryToDataSet(TDtQuery& query, ds::MemDataSet& dataSet) {
  // All rows are read first because the column types are derived from the values, and the dataset
  // needs its fields before it can take a row.
  std::vector<std::vector<var::Variant>> rows;
  const int columns = query.fieldCount();
  for (; !query.eof(); query.next()) {
    std::vector<var::Variant> row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) row.push_back(query.value(i));
    rows.push_back(std::move(row));
  }
  std::vector<ds::FieldDef> defs;
  for (int i = 0; i < columns; ++i) {
    // Memo is the starting type; it remains for text columns and for columns with no value in any
    // row.
    ds::FieldDef def{query.fieldName(i), ds::FieldType::Memo, 0};
    int scale = -1;
    for (const auto& row : rows) {
      const var::Variant& v = row[static_cast<std::size_t>(i)];
      if (v.isNull()) continue;
      if (v.isInt())
        def.type = ds::FieldType::LargeInt;
      else if (v.isDecimal()) {
        def.type = ds::FieldType::Decimal;
        scale = std::max(scale, std::get<var::Decimal>(v.storage()).scale);
      } else if (v.isDouble())
        def.type = ds::FieldType::Float;
      else if (v.isDate())
        def.type = ds::FieldType::Date;
      else if (v.isTimestamp())
        def.type = ds::FieldType::Timestamp;
      else if (v.isBool())
        def.type = ds::FieldType::Boolean;
      // The first value that is not Null settles the type, except for decimals: there the scan
      // goes on to find the largest scale, so that scales 2 and 4 give a field of size 4 and no
      // digits are lost.
      if (!v.isDecimal()) break;
    }
    if (def.type == ds::FieldType::Decimal) def.size = std::max(scale, 0);
    defs.push_back(def);
  }
  dataSet = ds::MemDataSet{defs};
  for (const auto& row : rows) {
    dataSet.append();
    for (int i = 0; i < columns; ++i) dataSet.setValue(i, row[static_cast<std::size_t>(i)]);
    dataSet.post();
  }
  dataSet.first();
}

// Runs the main statement of a report and copies its rows to clDSSel, so QryRd1 is free again on
// return. If it throws, the catch in OpenReport closes the query. The text stays in SQLText.
void TReeReports::OpenSelect(const std::string& sql) {
  TDtQuery& q = rslt_.DtMdQry->QryRd1();
  rslt_.SQLText = sql;
  q.SetSQL(sql);
  q.Open();
  CopyQueryToDataSet(q, rslt_.clDSSel);
  q.close();
}

// Sets the period of the report from the kind's record. A Null date resets the member to an empty
// date, so no period of an earlier report remains.
void TReeReports::KindDates(std::int32_t reeHdItmId) {
  TDtQuery& q = rslt_.DtMdQry->QryRd2();
  q.SetSQL(fmt::format(
      "SELECT REEHDITM_DT_BEG, REEHDITM_DT_END FROM REEHDITM WHERE REEHDITM_ID = {}", reeHdItmId));
  q.Open();
  const var::Variant b = q.value(0), e = q.value(1);
  q.close();
  RepDtBeg = b.isNull() ? var::Date{} : b.asDate();
  RepDtEnd = e.isNull() ? var::Date{} : e.asDate();
}

// Common frame of the Open methods: it clears the last error, shows the progress window and runs
// `body`, which fills clDSSel and the report's titles. Any std::exception from the body becomes
// LastError and a null result, so a body may simply throw. With ownAccTypes the body gets account
// type names made for this call, otherwise the member ReeAccTp.
template <typename F>
ds::MemDataSet* TReeReports::OpenReport(int steps, bool ownAccTypes, F&& body) {
  rslt_.LastError.clear();
  GlobalIndic indic;
  std::unique_ptr<TReeAccTp> accTypes = ownAccTypes ? std::make_unique<TReeAccTp>() : nullptr;
  try {
    indic->SetMax(steps);
    indic->Show();
    indic->Repaint();
    body(*indic, accTypes ? *accTypes : ReeAccTp);
    rslt_.clDSSel.first();
    return &rslt_.clDSSel;
  } catch (const std::exception& e) {
    rslt_.LastError = e.what();
    // Closes the partly prepared dataset and the query, so that the next report can open both.
    if (rslt_.clDSSel.active()) rslt_.clDSSel.close();
    rslt_.DtMdQry->QryRd1().close();
    return nullptr;
  }
}

namespace {

// The first row's value of a column as text; empty for Null or an empty result.
std::string FirstText(ds::MemDataSet& data, const char* field) {
  // Moves the dataset to its first row, so a caller that is walking through the rows loses its
  // place.
  data.first();
  if (data.eof()) return {};
  return data.value(field).stringOr("");
}

// Shared by several statements, all of which have to name the register table Ree.
const char* const kSixAggregates =
    "COUNT(DISTINCT Ree.PRS_CD) AS PRS_CNT, SUM(Ree.VISUSL_QTY) AS USL_QTTY, COUNT(DISTINCT "
    "Ree.PRSCS_CD) AS PRSCS_CNT, COUNT(DISTINCT Ree.PRSSL_ID) AS PRSSL_CNT, "
    "CAST(SUM(Ree.VISMD_CNT) "
    "AS INTEGER) AS VISMD_CNT, SUM(Ree.USL_SM) AS USL_SM";

}  // namespace

ds::MemDataSet* TReeReports::OpenAccountUslGroupedData(const std::string& accountIds,
                                                       bool useInsCdList,
                                                       const std::vector<var::Variant>& grouping,
                                                       const std::string& insCdList) {
  // The lists are read before any window opens: a list that is no list of integers fails here.
  std::string ids, insFilter;
  try {
    ids = IntegerList(accountIds);
    // The list "-1" stands for no restriction by insurer, as does a false useInsCdList.
    if (useInsCdList && text::trim(insCdList) != "-1")
      insFilter = fmt::format(" AND (Ree.INSC_CD IN ({}))", IntegerList(insCdList));
  } catch (const std::exception& e) {
    rslt_.LastError = e.what();
    return nullptr;
  }
  return OpenReport(3, true, [&](TfrmIndic& indic, const TReeAccTp& accTypes) {
    // Without a grouping its columns are still selected, as typed Nulls with a group flag of 0.
    // The result thus has the same columns in every case, and a template can test the flag to see
    // whether the grouping is on.
    std::string insPart = fmt::format(
        "CAST(NULL AS VARCHAR({})) AS INSC_CDE, CAST(NULL AS VARCHAR({})) AS INSCMP_NAME, CAST(0 "
        "AS SMALLINT) AS C_INSCMP_GROUP, ",
        8, 128);
    std::string tpPart =
        "CAST(NULL AS SMALLINT) AS REETP_CD, CAST(NULL AS VARCHAR(48)) AS REETP_NAME, CAST(0 as "
        "SMALLINT) AS C_REETP_GROUP, ";
    std::string join, groupTail, insOrder, tpOrder;
    // Value 0 groups by insurer and value 1 by registry type; Null and other values change
    // nothing. The columns selected must also reach GROUP BY, which is why both parts are set
    // together. The insurer table is joined only when needed, the registry type table in every
    // case.
    for (const var::Variant& g : grouping) {
      if (g.isNull()) continue;
      if (g.asInt() == 0) {
        insPart = "InsCmp.INSC_CDE, InsCmp.INSC_NAME, CAST(1 AS SMALLINT) AS C_INSCMP_GROUP, ";
        join = "LEFT OUTER JOIN INSCOMP InsCmp ON (InsCmp.INSC_CD = Ree.INSC_CD) ";
        groupTail += ", InsCmp.INSC_CDE, InsCmp.INSC_NAME ";
        insOrder = "InsCmp.INSC_CDE, ";
      } else if (g.asInt() == 1) {
        tpPart = "Ree.REETP_CD, ReeTp.REETP_NAME, CAST(1 AS SMALLINT) AS C_REETP_GROUP, ";
        groupTail += ", Ree.REETP_CD, ReeTp.REETP_NAME ";
        tpOrder = "Ree.REETP_CD, ";
      }
    }
    std::int32_t persons = 0;
    // The count returns false on failure; throwing here hands its message to OpenReport, which
    // ends the report.
    if (!rslt_.AppProcObj->CountClosedPersons(ids, persons))
      throw std::runtime_error(rslt_.AppProcObj->LastError);
    PrsCnt = persons;
    indic.StepIt();
    // The sort order does not follow the order of `grouping`: the insurer comes before the service
    // group and the registry type after it, each only if chosen.
    OpenSelect(fmt::format(
        "SELECT DISTINCT {}{}Ree.TPP_CD, TpP.TPP_NAME, ReeAcc.REEACCTP_ID, ReeAcc.REEACC_NMB, "
        "ReeAcc.REEACC_DT, ReeAcc.REEACC_NAME, U.USLGRP_CD, UGrp.USLGRP_NAME, U.USL_CD_JOIN, "
        "U.USL_NAME_JOIN, U.USL_CD_EXT, Sz.SIZE_NAME_SH, Ree.USLPR_PRICE, Ree.PRSCS_PRICE, "
        "Ree.REE_PAY_CF, Ree.CFDFTR_VAL, {} FROM REESTR Ree "
        "LEFT OUTER JOIN REEACCOUNT ReeAcc ON (ReeAcc.REEACC_ID = Ree.REEACC_ID) "
        "LEFT OUTER JOIN USL U ON (U.USL_CD = Ree.USL_ID) "
        "LEFT OUTER JOIN USLGRP UGrp ON (UGrp.USLGRP_CD = U.USLGRP_CD) "
        "LEFT OUTER JOIN TYPEPAY TpP ON (TpP.TPP_CD = Ree.TPP_CD) "
        "LEFT OUTER JOIN SIZEQTTY Sz ON (Sz.SIZE_ID = U.SIZE_ID_MAIN) "
        "LEFT OUTER JOIN REETYPE ReeTp ON (ReeTp.REETP_CD = Ree.REETP_CD) {}"
        "WHERE (Ree.REEACC_ID IN ({})) AND (Ree.PRSSL_CLOSED = 1){} "
        "GROUP BY Ree.TPP_CD, TpP.TPP_NAME, ReeAcc.REEACCTP_ID, ReeAcc.REEACC_NMB, "
        "ReeAcc.REEACC_DT, ReeAcc.REEACC_NAME, U.USLGRP_CD, UGrp.USLGRP_NAME, U.USL_CD_JOIN, "
        "U.USL_NAME_JOIN, U.USL_CD_EXT, Sz.SIZE_NAME_SH, Ree.USLPR_PRICE, Ree.PRSCS_PRICE, "
        "Ree.REE_PAY_CF, Ree.CFDFTR_VAL{} "
        "ORDER BY {}U.USLGRP_CD, {}U.USL_CD_JOIN",
        insPart, tpPart, kSixAggregates, join, ids, insFilter, groupTail, insOrder, tpOrder));
    indic.StepIt();
    TDtQuery& q = rslt_.DtMdQry->QryRd2();
    // The accounts may belong to different kinds, so the period runs from the earliest begin to
    // the latest end among them.
    q.SetSQL(fmt::format(
        "SELECT MIN(K.REEHDITM_DT_BEG), MAX(K.REEHDITM_DT_END) FROM REEHDITM K INNER JOIN "
        "REEACCOUNT A ON (A.REEHDITM_ID = K.REEHDITM_ID) WHERE A.REEACC_ID IN ({})",
        ids));
    q.Open();
    const var::Variant b = q.value(0), e = q.value(1);
    q.close();
    RepDtBeg = b.isNull() ? var::Date{} : b.asDate();
    RepDtEnd = e.isNull() ? var::Date{} : e.asDate();
    ds::MemDataSet& sel = rslt_.clDSSel;
    sel.first();
    // An account without a date and an empty result both give an empty text, since asDate is
    // reached only for a real value.
    const std::string dt = sel.eof() ? ""
                           : sel.value("REEACC_DT").isNull()
                               ? ""
                               : sel.value("REEACC_DT").asDate().text();
    RepTitle = fmt::format("Список услуг по счету № {} от {} за период: {} - {}",
                           FirstText(sel, "REEACC_NMB"), dt, RepDtBeg.text(), RepDtEnd.text());
    indic.StepIt();
    // A contract kind has no payment type and an empty result no first row: both print an
    // empty number rather than failing the report.
    sel.first();
    const var::Variant accTp = sel.eof() ? var::Variant{} : sel.value("REEACCTP_ID");
    RepPrmDescr = fmt::format(
        "Вид оплаты: {}, {};{}Вид счета: {} ", FirstText(sel, "TPP_CD"), FirstText(sel, "TPP_NAME"),
        "\r", accTp.isNull() ? "" : accTypes.NameByCode(static_cast<int>(accTp.asInt())));
    indic.StepIt();
  });
}

namespace {

// Builds both plan reports over the same rows: closed, service group 3, one account type and
// insurers from regions of type 1. Without `patients` the rows are summed per insurer, visit goal
// and service. With it each register row stays separate and the patient's names are added; the
// person history is joined as outer, so a patient without one still appears.
std::string PlanSql(bool patients, std::int32_t kind, std::int16_t accTp) {
  const std::string from = fmt::format(
      "FROM REESTR Ree INNER JOIN REEHDITM ReeHdItm ON (ReeHdItm.REEHDITM_ID = Ree.REEHDITM_ID) "
      "INNER JOIN USL U ON (U.USL_CD = Ree.USL_ID_REE) INNER JOIN VISGOAL VisGl ON "
      "(VisGl.VISGL_CD = Ree.VISGL_ID) INNER JOIN PERSINS PrsIns ON (PrsIns.PRSINS_ID = "
      "Ree.PRSINS_ID) INNER JOIN INSCOMP InsCmp ON (InsCmp.INSC_CD = PrsIns.INSC_CD) INNER JOIN "
      "REGION Rgn ON (Rgn.RGN_CD = InsCmp.RGN_CD) {}"
      "WHERE (Ree.REEHDITM_ID = {}) AND (Ree.PRSSL_CLOSED = 1) AND (U.USLGRP_CD = 3) AND "
      "(Ree.REEACCTP_ID = {}) AND (Rgn.RGNTP_CD = 1) ",
      patients ? "INNER JOIN PERSON Prs ON (Prs.PRS_CD = Ree.PRS_CD) LEFT OUTER JOIN "
                 "GET_PERSHIST(Ree.PRS_CD, CURRENT_DATE) PrsHst ON (PrsHst.PRS_ID_OUT = "
                 "Ree.PRS_CD) "
               : "",
      kind, accTp);
  const char* columns =
      "InsCmp.INSC_CDE, InsCmp.INSC_NAME, Ree.SPCOCCUR_CD_SET, VisGl.VISGL_CD_V025, "
      "VisGl.VISGL_NAME, U.USL_CD_EXT";
  if (!patients)
    return fmt::format(
        "SELECT {}, SUM(Ree.USL_SM) AS USL_SM, SUM(Ree.VISUSL_QTY) AS VISUSL_QTTY, COUNT(DISTINCT "
        "Ree.PRS_CD) AS PRS_CNT {}GROUP BY {} ORDER BY InsCmp.INSC_CDE, Ree.SPCOCCUR_CD_SET, "
        "VisGl.VISGL_CD_V025, U.USL_CD_EXT",
        columns, from, columns);
  // The treatment dates are blanked where PRSSL_ID is Null, so such rows show only the visit date.
  return fmt::format(
      "SELECT {}, Ree.USL_SM, Ree.VISUSL_QTY AS VISUSL_QTTY, Ree.VIS_DT, Ree.PRSSL_ID, Ree.PRS_CD, "
      "PrsHst.PRS_SURNAME, PrsHst.PRS_NAME, PrsHst.PRS_PATRONYMIC, PrsHst.PRS_SEX, "
      "Prs.PRS_DT_BITH, CASE WHEN Ree.PRSSL_ID IS NULL THEN NULL ELSE Ree.DT_BEG END AS DT_BEG, "
      "CASE WHEN Ree.PRSSL_ID IS NULL THEN NULL ELSE Ree.DT_END END AS DT_END {}ORDER BY "
      "InsCmp.INSC_CDE, Ree.SPCOCCUR_CD_SET, VisGl.VISGL_CD_V025, U.USL_CD_EXT, "
      "PrsHst.PRS_SURNAME, PrsHst.PRS_NAME, PrsHst.PRS_PATRONYMIC, Ree.VIS_DT",
      columns, from);
}

}  // namespace

ds::MemDataSet* TReeReports::OpenPlanAPPData(std::int32_t reeHdItmId, std::int16_t accountType) {
  return OpenReport(2, true, [&](TfrmIndic& indic, const TReeAccTp& accTypes) {
    RepAccTp = accountType;
    OpenSelect(PlanSql(false, reeHdItmId, accountType));
    indic.StepIt();
    // Must precede the title, which prints the dates set here.
    KindDates(reeHdItmId);
    RepTitle =
        fmt::format("Фактическое выполнение плана услуг по АПП (местные СМО) за период: {} - {}",
                    RepDtBeg.text(), RepDtEnd.text());
    RepPrmDescr = "Вид счета: " + accTypes.NameByCode(accountType);
  });
}

// The patient list of the same plan: the only differences from OpenPlanAPPData are the flag given
// to PlanSql and the title.
ds::MemDataSet* TReeReports::OpenPlanAPPPrsData(std::int32_t reeHdItmId, std::int16_t accountType) {
  return OpenReport(2, true, [&](TfrmIndic& indic, const TReeAccTp& accTypes) {
    RepAccTp = accountType;
    OpenSelect(PlanSql(true, reeHdItmId, accountType));
    indic.StepIt();
    KindDates(reeHdItmId);
    RepTitle = fmt::format(
        "Фактическое выполнение плана услуг по АПП (список пациентов, местные СМО) за период: {} "
        "- {}",
        RepDtBeg.text(), RepDtEnd.text());
    RepPrmDescr = "Вид счета: " + accTypes.NameByCode(accountType);
  });
}

namespace {

// Takes the period from the columns of the result itself, without another statement. An empty
// result or a Null leaves the dates as they were, unlike KindDates, which resets them. The dataset
// is left at its first row.
void FirstRowDates(ds::MemDataSet& sel, var::Date& beg, var::Date& end) {
  sel.first();
  if (sel.eof()) return;
  const var::Variant b = sel.value("REEHDITM_DT_BEG"), e = sel.value("REEHDITM_DT_END");
  if (!b.isNull()) beg = b.asDate();
  if (!e.isNull()) end = e.asDate();
}

}  // namespace

ds::MemDataSet* TReeReports::OpenUslPriceData(std::int32_t reeHdItmId, std::int16_t accountType) {
  return OpenReport(2, false, [&](TfrmIndic& indic, const TReeAccTp&) {
    RepAccTp = accountType;
    // The same text serves as select list and as GROUP BY, so a column added here is grouped
    // automatically. The period dates are included for FirstRowDates; they do not split groups,
    // because the statement selects a single kind.
    const char* columns =
        "U.USL_CD_EXT, U.USL_NAME, Sz.SIZE_NAME_SH, Ree.USLPR_PRICE, Ree.PRSCS_PRICE, "
        "Ree.RGNTP_CD, UR.USL_CD_JOIN, UR.USL_NAME_JOIN, ReeHdItm.REEHDITM_DT_BEG, "
        "ReeHdItm.REEHDITM_DT_END, Ree.TPP_CD, Ree.USL_ID, Ree.REE_PAY_CF, Ree.CFDFTR_VAL";
    // The service table is joined twice: U is the service of the register line (USL_ID_REE) and UR
    // the one in USL_ID, and each must exist for the row to appear.
    OpenSelect(fmt::format(
        "SELECT {}, {} FROM REESTR Ree INNER JOIN REEHDITM ReeHdItm ON (ReeHdItm.REEHDITM_ID = "
        "Ree.REEHDITM_ID) INNER JOIN USL U ON (U.USL_CD = Ree.USL_ID_REE) INNER JOIN USL UR ON "
        "(UR.USL_CD = Ree.USL_ID) LEFT OUTER JOIN SIZEQTTY Sz ON (Sz.SIZE_ID = U.SIZE_ID_MAIN) "
        "WHERE (Ree.REEHDITM_ID = {}) AND (Ree.PRSSL_CLOSED = 1) AND (Ree.REEACCTP_ID = {}) "
        "GROUP BY {} ORDER BY U.USL_CD_EXT, UR.USL_CD_JOIN, Ree.RGNTP_CD",
        columns, kSixAggregates, reeHdItmId, accountType, columns));
    indic.StepIt();
    FirstRowDates(rslt_.clDSSel, RepDtBeg, RepDtEnd);
  });
}

namespace {

// With an insurer the rows are split further by insurer and VISMD_CNT is selected as an integer 0,
// to be filled in by OpenReeHdVisMdData. Without one the count comes from the statement itself.
// The joins are outer, so rows lacking a region, insurer or registry type are kept.
std::string ReeHdSql(bool withInsurer, std::int32_t kind, std::int16_t accTp) {
  const std::string columns = fmt::format(
      "Ree.REEHD_ID, ReeHdItm.REEHDITM_DT_BEG, ReeHdItm.REEHDITM_DT_END, Ree.TPP_CD, Ree.RGN_CD, "
      "Rgn.RGN_NAME, Rgn.RGN_SOCR, {}Ree.REETP_CD, ReeTp.REETP_NAME, Ree.REEACCTP_ID, "
      "Ree.USL_ID_REE, U.USL_CD_JOIN, U.USL_NAME_JOIN, Sz.SIZE_NAME_SH, Ree.USLPR_PRICE, "
      "Ree.PRSCS_PRICE, Ree.REE_PAY_CF, Ree.CFDFTR_VAL",
      withInsurer ? "Ree.INSC_CD, InsCmp.INSC_CDE, InsCmp.INSC_NAME, " : "");
  const std::string aggregates =
      withInsurer ? "COUNT(DISTINCT Ree.PRS_CD) AS PRS_CNT, SUM(Ree.VISUSL_QTY) AS USL_QTTY, "
                    "COUNT(DISTINCT Ree.PRSCS_CD) AS PRSCS_CNT, COUNT(DISTINCT Ree.PRSSL_ID) AS "
                    "PRSSL_CNT, CAST(0 AS INTEGER) AS VISMD_CNT, SUM(Ree.USL_SM) AS USL_SM"
                  : kSixAggregates;
  return fmt::format(
      "SELECT {}, {} FROM REESTR Ree LEFT OUTER JOIN REEHDITM ReeHdItm ON (ReeHdItm.REEHDITM_ID "
      "= Ree.REEHDITM_ID) LEFT OUTER JOIN REETYPE ReeTp ON (ReeTp.REETP_CD = Ree.REETP_CD) LEFT "
      "OUTER JOIN INSCOMP InsCmp ON (InsCmp.INSC_CD = Ree.INSC_CD) LEFT OUTER JOIN REGION Rgn ON "
      "(Rgn.RGN_CD = Ree.RGN_CD) LEFT OUTER JOIN USL U ON (U.USL_CD = Ree.USL_ID_REE) LEFT OUTER "
      "JOIN SIZEQTTY Sz ON (Sz.SIZE_ID = U.SIZE_ID_MAIN) WHERE (Ree.REEHDITM_ID = {}) AND "
      "(Ree.PRSSL_CLOSED = 1) AND (Ree.REEACCTP_ID = {}) GROUP BY {} ORDER BY Ree.RGN_CD, {}"
      "Ree.REETP_CD, U.USL_CD_JOIN",
      columns, aggregates, kind, accTp, columns, withInsurer ? "InsCmp.INSC_CDE, " : "");
}

}  // namespace

ds::MemDataSet* TReeReports::OpenReeHdData(std::int32_t reeHdItmId, std::int16_t accountType) {
  return OpenReport(2, false, [&](TfrmIndic& indic, const TReeAccTp&) {
    RepAccTp = accountType;
    OpenSelect(ReeHdSql(false, reeHdItmId, accountType));
    indic.StepIt();
    FirstRowDates(rslt_.clDSSel, RepDtBeg, RepDtEnd);
  });
}

ds::MemDataSet* TReeReports::OpenReeHdVisMdData(std::int32_t reeHdItmId, std::int16_t accountType) {
  return OpenReport(2, false, [&](TfrmIndic& indic, const TReeAccTp&) {
    RepAccTp = accountType;
    OpenSelect(ReeHdSql(true, reeHdItmId, accountType));
    // The visit counts of all rows in one statement, then matched to the rows: every key
    // column compared null-safe, so contract kinds and rows without insurer or registry type
    // count too.
    TDtQuery& q = rslt_.DtMdQry->QryRd2();
    q.SetSQL(fmt::format(
        "SELECT Ree.REEHD_ID, Ree.TPP_CD, Ree.INSC_CD, Ree.REETP_CD, Ree.REEACCTP_ID, "
        "Ree.USL_ID_REE, COUNT(DISTINCT Ree.VISMD_CD) FROM REESTR Ree WHERE Ree.REEHD_ID IN "
        "(SELECT K.REEHD_ID FROM REEHDITM K WHERE K.REEHDITM_ID = {}) AND Ree.REEACCTP_ID = {} "
        "GROUP BY 1, 2, 3, 4, 5, 6",
        reeHdItmId, accountType));
    q.Open();
    // Built from the same six columns in the same order as the look-up below; changing one side
    // alone would make every count 0.
    std::map<Key, std::int64_t> counts;
    for (; !q.eof(); q.next())
      counts[KeyOf({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5)})] =
          q.value(6).intOr(0);
    q.close();
    ds::MemDataSet& sel = rslt_.clDSSel;
    for (sel.first(); !sel.eof(); sel.next()) {
      // A row without a match gets 0. Rows that agree in the six columns but differ in another,
      // such as the price, all receive the same count.
      const auto found = counts.find(
          KeyOf({sel.value("REEHD_ID"), sel.value("TPP_CD"), sel.value("INSC_CD"),
                 sel.value("REETP_CD"), sel.value("REEACCTP_ID"), sel.value("USL_ID_REE")}));
      sel.edit();
      sel.setValue("VISMD_CNT", found != counts.end() ? found->second : std::int64_t{0});
      sel.post();
    }
    indic.StepIt();
    // Also brings the dataset back from its end to the first row.
    FirstRowDates(sel, RepDtBeg, RepDtEnd);
  });
}
