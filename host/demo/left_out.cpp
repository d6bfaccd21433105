// The demo month's left-out source rows. Each copies an ordinary row of the month and changes
// only the columns of the rule it meets.
#include "demo/left_out.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "demo/clinic.h"
#include "demo/demo.h"
#include "demo/sources.h"
#include "demo/visits.h"

namespace demo::leftout {
namespace {

using Overrides = std::map<std::string, std::string>;

constexpr int kOwnServiceType = 9;  // USLTP_ID of the excepted service alone
std::vector<std::string> Columns(Context& c, const std::string& table) {
  db::Statement& st = c.statement(
      "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? ORDER BY "
      "RDB$FIELD_POSITION");
  st.execute(c.tx(), {table});
  std::vector<std::string> columns;
  while (st.fetch()) columns.push_back(st.value(0).text());
  st.close();
  return columns;
}

// The first row of `table` where `where` holds, written again with the columns of `overrides`
// (column and SQL expression) changed.
void CopyRow(Context& c, const std::string& table, const std::string& where,
             const Overrides& overrides) {
  std::string names, values;
  for (const std::string& column : Columns(c, table)) {
    if (!names.empty()) {
      names += ", ";
      values += ", ";
    }
    names += column;
    const auto it = overrides.find(column);
    values += it == overrides.end() ? column : it->second;
  }
  c.exec(fmt::format("INSERT INTO {} ({}) SELECT FIRST 1 {} FROM {} WHERE {}", table, names, values,
                     table, where));
}

// A UUID of the filler's generator as an SQL expression: the same seed gives the same rows.
std::string Uuid(Rng& rng) {
  return fmt::format("CHAR_TO_UUID('{}')", sources::RandomUuid(rng));
}

std::string Quoted(var::Date date) {
  return fmt::format("'{}'", date.text());
}

class Writer {
 public:
  explicit Writer(Context& c)
      : c_(c),
        visit_(c.scalar("SELECT MAX(VISMD_CD) FROM VISITMED")),
        service_(c.scalar("SELECT MAX(VISUSL_ID) FROM VISITUSL")),
        diagnosis_(c.scalar("SELECT MAX(VISDS_ID) FROM VISITDS")) {
    // An OMS visit service of the month of a patient insured in the clinic's own region, billed
    // as a plain visit: the model of every visit below.
    modelService_ = c.scalar(fmt::format(
        "SELECT FIRST 1 VU.VISUSL_ID FROM VISITUSL VU JOIN VISITMED VM ON VM.VISMD_CD = "
        "VU.VISMD_CD WHERE VU.USL_CD = {} AND VU.TPP_CD = {} AND VU.PRSSL_ID IS NULL AND "
        "VU.VISUSL_ID_PAR IS NULL AND VU.REEACCTP_ID = 0 AND VU.VISUSL_IN_REE = 1 AND "
        "VU.REEHD_ID IS NULL AND VM.LPU_ID = {} AND VM.PRS_ID_PAR IS NULL AND VM.VIS_DT "
        "BETWEEN '01.03.2024' AND '31.03.2024' AND EXISTS (SELECT 1 FROM PERSINS P JOIN "
        "INSCOMP I ON I.INSC_CD = P.INSC_CD WHERE P.PRS_CD = VM.PRS_CD AND P.TPP_CD = {} "
        "AND I.RGN_CD = '{}') ORDER BY VU.VISUSL_ID",
        visits::kFirstServiceId, clinic::kTppOms, clinic::kOwnLpuId, clinic::kTppOms,
        clinic::kMainRegionCode));
    modelVisit_ =
        c.scalar(fmt::format("SELECT VISMD_CD FROM VISITUSL WHERE VISUSL_ID = {}", modelService_));
  }

  bool Ready() const { return modelService_ != 0; }

  // The courses and cases draw their patients from the whole range of codes, and a patient whom
  // no visit, policy or card names has no PERSON row yet: every patient of a source row gets
  // one, with a name record, as the clinic's database has for everybody.
  void MissingPatients() {
    static const char* const kSurnames[] = {"Орлов", "Лебедев", "Морозов", "Соколов", "Федоров"};
    static const char* const kNames[] = {"Николай", "Павел", "Роман", "Виктор", "Игорь"};
    std::vector<std::int64_t> missing;
    {
      db::Statement& st = c_.statement(
          "SELECT DISTINCT S.PRS_CD FROM (SELECT PRS_CD FROM PERSCURS UNION SELECT PRS_CD FROM "
          "PERSSLUCH UNION SELECT PRS_CD FROM VISITMED) S WHERE S.PRS_CD IS NOT NULL AND NOT "
          "EXISTS (SELECT 1 FROM PERSON P WHERE P.PRS_CD = S.PRS_CD) ORDER BY 1");
      st.execute(c_.tx());
      while (st.fetch()) missing.push_back(st.value(0).asInt());
      st.close();
    }
    std::int64_t history = c_.scalar("SELECT MAX(PRSHIST_ID) FROM PERSHIST");
    Rng& rng = c_.rng();
    for (const std::int64_t prs : missing) {
      const var::Date birth = var::Date::fromYmd(static_cast<int>(rng.range(1940, 2010)),
                                                 static_cast<int>(rng.range(1, 12)),
                                                 static_cast<int>(rng.range(1, 28)));
      c_.exec("INSERT INTO PERSON (PRS_CD, PRS_DT_BITH) VALUES (?, ?)", {prs, birth});
      c_.exec(
          "INSERT INTO PERSHIST (PRSHIST_ID, PRS_ID, PRS_SURNAME, PRS_NAME, PRS_PATRONYMIC, "
          "PRS_SEX, PRS_DT_UPDATE) VALUES (?, ?, ?, ?, ?, 'М', ?)",
          {++history, prs, kSurnames[rng.range(0, 4)], kNames[rng.range(0, 4)], "Андреевич",
           birth});
    }
  }

  // Two services like the model's own: one of a service type that only the OMS kind's new
  // exception names, one that no loader takes.
  void Services() {
    const std::string model = fmt::format("USL_CD = {}", visits::kFirstServiceId);
    CopyRow(c_, "USL", model,
            {{"USL_CD", std::to_string(kExceptedServiceId)},
             {"USLTP_ID", std::to_string(kOwnServiceType)},
             {"USL_NAME", "'Прием по программе с особым сроком'"},
             {"USL_NAME_JOIN", "'Прием по программе с особым сроком'"}});
    CopyRow(c_, "USL", model,
            {{"USL_CD", std::to_string(kUnloadedServiceId)},
             {"SELR_CD", "NULL"},
             {"USL_NAME", "'Консультация (не для реестра)'"},
             {"USL_NAME_JOIN", "'Консультация (не для реестра)'"}});
  }

  // The OMS kind's exception: its service type is billed only from the 16th.
  void Exception() {
    const std::int64_t oms = c_.scalar(
        fmt::format("SELECT REEHDITM_ID FROM REEHDITM WHERE REEHD_ID = {} AND LPU_ID = {} AND "
                    "REEHDITM_LEV = 0 AND TPP_CD = {}",
                    visits::kPeriod, clinic::kOwnLpuId, clinic::kTppOms));
    c_.exec(
        "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV, REEHDITM_ID_PAR, USLTP_ID) VALUES (GEN_ID(GEN_REEHDITM_ID, "
        "1), ?, ?, ?, ?, ?, 1, ?, ?)",
        {visits::kPeriod, clinic::kOwnLpuId, clinic::kTppOms, Day(16), Day(31), oms,
         kOwnServiceType});
  }

  // A copy of the model visit on `day` with one service; returns the service's id.
  std::int64_t Visit(int day, const Overrides& service) {
    CopyRow(c_, "VISITMED", fmt::format("VISMD_CD = {}", modelVisit_),
            {{"VISMD_CD", std::to_string(++visit_)}, {"VIS_DT", Quoted(Day(day))}});
    Overrides s = service;
    s["VISUSL_ID"] = std::to_string(++service_);
    s["VISMD_CD"] = std::to_string(visit_);
    s["VISUSL_UUID"] = Uuid(c_.rng());
    CopyRow(c_, "VISITUSL", fmt::format("VISUSL_ID = {}", modelService_), s);
    CopyRow(c_, "VISITDS", fmt::format("VISUSL_ID = {}", modelService_),
            {{"VISDS_ID", std::to_string(++diagnosis_)}, {"VISUSL_ID", std::to_string(service_)}});
    return service_;
  }

  void Visits() {
    // Not admitted by the exception on the 5th: listed for the OMS kind.
    const std::int64_t excepted = Visit(5, {{"USL_CD", std::to_string(kExceptedServiceId)}});
    // A child service of it: billed with its parent or not at all, never listed.
    Visit(5, {{"VISUSL_ID_PAR", std::to_string(excepted)}});
    // A service no loader takes, paid by OMS and by the budget: listed for either kind.
    Visit(12, {{"USL_CD", std::to_string(kUnloadedServiceId)}});
    Visit(13, {{"USL_CD", std::to_string(kUnloadedServiceId)},
               {"TPP_CD", std::to_string(clinic::kTppBudget)}});
    // A service not meant for the registry: the loaders skip it, the list shows it.
    Visit(14, {{"VISUSL_IN_REE", "0"}});
  }

  // A case not to be paid, whose visit service is kept out of the registry: neither is listed.
  void UnpaidCase() {
    const std::int64_t model =
        c_.scalar(fmt::format("SELECT FIRST 1 PRSSL_ID FROM PERSSLUCH WHERE "
                              "TPP_CD = {} AND LPU_ID = {} ORDER BY PRSSL_ID",
                              clinic::kTppOms, clinic::kOwnLpuId));
    if (model == 0) return;
    const std::int64_t id = c_.scalar("SELECT MAX(PRSSL_ID) FROM PERSSLUCH") + 1;
    CopyRow(c_, "PERSSLUCH", fmt::format("PRSSL_ID = {}", model),
            {{"PRSSL_ID", std::to_string(id)},
             {"PRSSL_USL_PAY", "0"},
             {"PRSSL_UUID", Uuid(c_.rng())},
             {"PRSSL_DT_BEG", Quoted(Day(18))},
             {"PRSSL_DT_END", Quoted(Day(18))}});
    Visit(18, {{"PRSSL_ID", std::to_string(id)}, {"VISUSL_IN_REE", "0"}});
  }

  // A course with neither a service of its own nor a day service nor operations: no loader can
  // bill it, so the list shows it.
  void CourseWithoutService() {
    const std::int64_t model = c_.scalar(
        fmt::format("SELECT FIRST 1 PRSCS_CD FROM PERSCURS WHERE TPP_CD = {} AND LPU_ID = {} "
                    "AND PRSCS_ID_PAR IS NULL AND USL_ID IS NOT NULL ORDER BY PRSCS_CD",
                    clinic::kTppOms, clinic::kOwnLpuId));
    if (model == 0) return;
    const std::int64_t id = c_.scalar("SELECT MAX(PRSCS_CD) FROM PERSCURS") + 1;
    CopyRow(c_, "PERSCURS", fmt::format("PRSCS_CD = {}", model),
            {{"PRSCS_CD", std::to_string(id)},
             {"USL_ID", "NULL"},
             {"USL_ID_DAY", "NULL"},
             {"REEACCTP_ID", "0"},
             {"REEHD_ID", "NULL"},
             {"PRSCS_UUID", Uuid(c_.rng())},
             {"PRSCS_DT_BEG", Quoted(Day(11))},
             {"PRSCS_DT_END", Quoted(Day(18))}});
  }

 private:
  static var::Date Day(int day) { return var::Date::fromYmd(visits::kYear, visits::kMonth, day); }

  Context& c_;
  std::int64_t visit_, service_, diagnosis_;
  std::int64_t modelService_ = 0, modelVisit_ = 0;
};

}  // namespace

void fill(Context& c) {
  Writer w{c};
  w.MissingPatients();
  if (!w.Ready()) return;  // a month too small to have a model visit
  w.Services();
  w.Exception();
  w.Visits();
  w.UnpaidCase();
  w.CourseWithoutService();
}

}  // namespace demo::leftout
