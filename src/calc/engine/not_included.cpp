/*
 * Appends to the error list the kind's visits, courses and cases whose REEHDITM_ID is still null,
 * so it has to run after the loaders. Run reduces the kind to a KindFilter, three builders turn
 * that into one query each, and ListGroup executes them in turn, sharing one TPerson to describe
 * the patients. An exception leaves the lines added so far in the list: CalcReeHdItm cuts them off
 * again, while the engine's own FindNotIncluded keeps them.
 */
#include "calc/engine/not_included.h"

#include <fmt/format.h>

#include <functional>
#include <stdexcept>

#include "data/dtmdobj.h"
#include "data/query.h"
#include "data/sql_text.h"
#include "data/string_list.h"
#include "model/person.h"

namespace {

// The patient's columns that the description needs, joined to a source row by its patient code
// and date; PRS_FOUND is Null when the patient row is missing.
std::string PatientColumns() {
  // The aliases Prs and PrsHist are made by PatientJoins, so a query that takes these columns
  // needs those joins too.
  return "Prs.PRS_CD AS PRS_FOUND, Prs.PRS_DT_BITH, PrsHist.PRS_SURNAME, PrsHist.PRS_NAME, "
         "PrsHist.PRS_PATRONYMIC, PrsHist.PRS_SEX, PrsHist.PRS_DT_UPDATE";
}

std::string PatientJoins(const char* prsCd, const char* date) {
  // Both arguments are SQL expressions such as VisMed.VIS_DT, not values. The joins are outer so
  // that a source row without its patient still comes back and ListGroup can report the code.
  return fmt::format(
      " LEFT OUTER JOIN PERSON Prs ON (Prs.PRS_CD = {0}) LEFT OUTER JOIN GET_PERSHIST({0}, {1}) "
      "PrsHist ON (PrsHist.PRS_ID_OUT = {0})",
      prsCd, date);
}

// The period, the month of corrective rows, the clinic and the payment type of the kind, in the
// order the statements take them.
struct KindFilter {
  // The dates are bare text that the statements put in quotes; tppCond must bring its own
  // operator, because it directly follows TPP_CD.
  std::string dtBeg, dtEnd, tppCond;
  std::int32_t reeHdID, lpuID;
};

KindFilter FilterOf(const TReeHdItmParam& kind) {
  // The values follow the declaration order of KindFilter; swapping the two ids would still
  // compile.
  return {kind.DtBeg.text(), kind.DtEnd.text(), VarToSQLCond(kind.TppCd), kind.ReeHdID, kind.LpuID};
}

std::string VisitsSQL(const KindFilter& f) {
  // REEACCTP_ID picks the test. For a March kind, a visit of 15 March with type 2 qualifies by its
  // date, while one with type 1 qualifies only through a matching REEHD_ID, whatever its date.
  // Services with a PRSSL_ID or a parent service are left out.
  return fmt::format(
      "SELECT DISTINCT VisMed.PRS_CD, VisMed.VIS_DT, VisMed.VISMD_CD, VisUsl.USL_CD, "
      "VisMed.MDPRSSET_ID, MdPrsSet.MDPRSSET_DESCR, {} FROM VISITMED VisMed INNER JOIN VISITUSL "
      "VisUsl ON (VisUsl.VISMD_CD = VisMed.VISMD_CD) LEFT OUTER JOIN MEDPERSSET MdPrsSet ON "
      "(MdPrsSet.MDPRSSET_ID = VisMed.MDPRSSET_ID){} WHERE (((VisMed.VIS_DT BETWEEN '{}' AND "
      "'{}') AND (VisUsl.REEACCTP_ID <> 1)) OR ((VisUsl.REEHD_ID = {}) AND (VisUsl.REEACCTP_ID = "
      "1))) AND (VisMed.LPU_ID = {}) AND (VisUsl.PRSSL_ID IS NULL) AND (VisUsl.REEHDITM_ID IS "
      "NULL) AND (VisUsl.VISUSL_ID_PAR IS NULL) AND (VisUsl.TPP_CD {}) ORDER BY VisMed.VIS_DT, "
      "VisMed.PRS_CD, VisMed.VISMD_CD, VisUsl.USL_CD",
      PatientColumns(), PatientJoins("VisMed.PRS_CD", "VisMed.VIS_DT"), f.dtBeg, f.dtEnd, f.reeHdID,
      f.lpuID, f.tppCond);
}

std::string CoursesSQL(const KindFilter& f) {
  // The end date decides the period, but the patient's data are taken as of the start: a course
  // from 25 February to 3 March is listed in March with the February data.
  return fmt::format(
      "SELECT PrsCs.PRS_CD, PrsCs.PRSCS_CD, PrsCs.PRSCS_DT_BEG, PrsCs.PRSCS_DT_END, PrsCs.TPP_CD, "
      "{} FROM PERSCURS PrsCs{} WHERE (((PrsCs.PRSCS_DT_END BETWEEN '{}' AND '{}') AND "
      "(PrsCs.REEACCTP_ID <> 1)) OR ((PrsCs.REEHD_ID = {}) AND (PrsCs.REEACCTP_ID = 1))) AND "
      "(PrsCs.LPU_ID = {}) AND (PrsCs.REEHDITM_ID IS NULL) AND (PrsCs.TPP_CD {}) ORDER BY "
      "PrsCs.PRSCS_DT_BEG, PrsCs.PRS_CD, PrsCs.PRSCS_CD",
      PatientColumns(), PatientJoins("PrsCs.PRS_CD", "PrsCs.PRSCS_DT_BEG"), f.dtBeg, f.dtEnd,
      f.reeHdID, f.lpuID, f.tppCond);
}

std::string CasesSQL(const KindFilter& f) {
  // Periods work as for courses, and only cases with PRSSL_USL_PAY = 1 are listed.
  return fmt::format(
      "SELECT PrsSl.PRS_CD, PrsSl.PRSSL_ID, PrsSl.PRSSL_DT_BEG, PrsSl.PRSSL_DT_END, {} FROM "
      "PERSSLUCH PrsSl{} WHERE (((PrsSl.PRSSL_DT_END BETWEEN '{}' AND '{}') AND "
      "(PrsSl.REEACCTP_ID <> 1)) OR ((PrsSl.REEHD_ID = {}) AND (PrsSl.REEACCTP_ID = 1))) AND "
      "(PrsSl.LPU_ID = {}) AND (PrsSl.REEHDITM_ID IS NULL) AND (PrsSl.TPP_CD {}) AND "
      "(PrsSl.PRSSL_USL_PAY = 1) ORDER BY PrsSl.PRSSL_DT_BEG, PrsSl.PRS_CD, PrsSl.PRSSL_ID",
      PatientColumns(), PatientJoins("PrsSl.PRS_CD", "PrsSl.PRSSL_DT_BEG"), f.dtBeg, f.dtEnd,
      f.reeHdID, f.lpuID, f.tppCond);
}

std::string DateText(const var::Variant& value) {
  return value.isNull() ? std::string{} : value.asDate().text();
}

using LineOf =
    std::function<std::string(int number, const TDtQuery& row, const std::string& description)>;

// One group: its header before the first row, then a line per row.
void ListGroup(KindRun& run, TPerson& person, const std::string& sql, const char* title,
               const char* dateColumn, const LineOf& line) {
  // Stored before the query runs, so that the engine can show the statement in LastSQL even when
  // it fails.
  run.lastSQL = sql;
  TDtQuery query{run.tx};
  query.SetSQL(sql);
  query.Open();
  int number = 0;
  for (; !query.eof(); query.next()) {
    // A group without rows adds nothing, not even its title.
    if (number == 0) {
      for (const std::string& header :
           {std::string{}, fmt::format("***** Вид расчета: {} *****", run.kind.Descr),
            std::string{}, std::string{title}, std::string{}})
        run.errList.add(header);
    }
    ++number;
    const std::int64_t prsCd = query.value("PRS_CD").asInt();
    // A missing patient is not skipped: the exception fails the step, and within CalcReeHdItm the
    // whole kind is rolled back.
    if (query.value("PRS_FOUND").isNull())
      throw std::runtime_error(fmt::format("Пациент с кодом: {} не найден!", prsCd));
    const var::Variant date = query.value(dateColumn);
    // The object has served the previous row, so it is initialised before it takes the next
    // patient.
    person.Init();
    person.SetID(static_cast<int>(prsCd));
    person.AssignAtDate(query, date.isNull() ? var::Date{} : date.asDate());
    std::string description;
    person.GetDescription(false, description);
    run.errList.add(line(number, query, description));
  }
  query.close();
}

}  // namespace

void NotIncludedStep::Run(KindRun& run) {
  const KindFilter filter = FilterOf(run.kind);
  TPerson person{&run.dtMdObj};

  ListGroup(
      run, person, VisitsSQL(filter), "*** Ошибка 0.1 *** (Список посещений не вошедших в реестр)",
      "VIS_DT", [](int number, const TDtQuery& row, const std::string& description) {
        // The service code is selected but not printed, so a visit with two different services
        // left out gives two lines that differ only in their number.
        return fmt::format("{} Код: {} ФИО: {} Дата: {} Мед перс: {}", number,
                           row.value("PRS_CD").asInt(), description, DateText(row.value("VIS_DT")),
                           row.value("MDPRSSET_DESCR").stringOr(""));
      });
  ListGroup(run, person, CoursesSQL(filter),
            "*** Ошибка 0.2 *** (Список курсов лечения не вошедших в реестр)", "PRSCS_DT_BEG",
            [](int number, const TDtQuery& row, const std::string& description) {
              // A course with a null payment type is printed with 0.
              return fmt::format("{} Код: {} ФИО: {} Курс: {} ДатаНач: {} ДатаКон: {} Опл: {}",
                                 number, row.value("PRS_CD").asInt(), description,
                                 row.value("PRSCS_CD").asInt(), DateText(row.value("PRSCS_DT_BEG")),
                                 DateText(row.value("PRSCS_DT_END")), row.value("TPP_CD").intOr(0));
            });
  ListGroup(run, person, CasesSQL(filter), "*** Ошибка 0.3 *** (Список ЗС не вошедших в реестр)",
            "PRSSL_DT_BEG", [](int number, const TDtQuery& row, const std::string& description) {
              return fmt::format("{} Код: {} ФИО: {} ЗС: {} ДатаНач: {} ДатаКон: {}", number,
                                 row.value("PRS_CD").asInt(), description,
                                 row.value("PRSSL_ID").asInt(), DateText(row.value("PRSSL_DT_BEG")),
                                 DateText(row.value("PRSSL_DT_END")));
            });
}
