// The federal kinds of the demo month with all sources. The same size and seed give the same rows.
#include "demo/federal.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "demo/clinic.h"
#include "demo/demo.h"
#include "demo/sources.h"
#include "demo/visits.h"

namespace demo::federal {
namespace {

using clinic::kOwnLpuId;
using Rows = std::vector<std::vector<var::Variant>>;

// The hospital stay service of the sources, and the one the federal courses move to: the same
// prices in the clinic's group whose code is the federal code of hospital care (the files
// write the group as the case's condition of care), each a price of the whole course (code 2),
// which the files write as the course's tariff.
constexpr std::int32_t kSourcesStay = sources::kFirstServiceId;
constexpr std::int32_t kStayService = sources::kFirstServiceId + 100;
constexpr std::int32_t kHospitalGroup = 1;
constexpr std::int32_t kOperationService = sources::kFirstServiceId + 5;

var::Date March(int day) {
  return var::Date::fromYmd(visits::kYear, visits::kMonth, day);
}
// The ids written here are fixed and the rest of the filler relies on them: Implant draws IMPL_ID
// 1 to 3, Drugs alternates DRGGRPSCH_ID and MTHINJ_ID between 1 and 2, and courses take CFDFTR2_ID
// 1 or 2. It runs first because Next moves courses to kStayService.
void FillReferences(Context& c) {
  c.exec(
      "INSERT INTO USL (USL_CD, SELR_CD, USLGRP_CD, USLTP_ID, PRGTP_ID, USL_CD_EXT, USL_CD_JOIN, "
      "USL_NAME, USL_NAME_JOIN, USL_CALC_FOR_WORK, USL_IS_TELE, USL_IS_PODUSH, USL_ACCFI_NAME) "
      "SELECT ?, SELR_CD, ?, USLTP_ID, PRGTP_ID, '2.1.1.002', '2.1.1.002', USL_NAME, "
      "USL_NAME_JOIN, USL_CALC_FOR_WORK, USL_IS_TELE, USL_IS_PODUSH, USL_ACCFI_NAME FROM USL "
      "WHERE USL_CD = ?",
      {kStayService, kHospitalGroup, kSourcesStay});
  // Read before the insert, so that the new ids start above it. With a maximum of 500 and source
  // prices 40, 41 and 43, the copies get 500 + 40 - 40 + 1 = 501, then 502 and 504: gaps stay, but
  // no id repeats.
  const std::int32_t price =
      static_cast<std::int32_t>(c.scalar("SELECT MAX(USLPR_ID) FROM USLPRICE"));
  // The old USLPR_PRICE moves to PRSCS_PRICE and USLPR_PRICE itself becomes 0, because with
  // CLCR_CD 2 the amount is for the whole course. The copies carry another USL_CD, so they do not
  // affect the MIN over the source service.
  c.exec(
      "INSERT INTO USLPRICE (USLPR_ID, USL_CD, TPP_CD, RGNTP_CD, USLPR_DT, LPU_ID, CLCR_CD, "
      "USLPR_PRICE, PRSCS_PRICE) SELECT ? + USLPR_ID - (SELECT MIN(USLPR_ID) FROM USLPRICE WHERE "
      "USL_CD = ?) + 1, ?, TPP_CD, RGNTP_CD, USLPR_DT, LPU_ID, 2, 0, USLPR_PRICE FROM USLPRICE "
      "WHERE USL_CD = ?",
      {price, kSourcesStay, kStayService, kSourcesStay});
  c.exec(
      "INSERT INTO CONTRACTITM (CNTRCTANNX_ID, USL_ID, CNTRCTITM_PRICE) SELECT CNTRCTANNX_ID, ?, "
      "CNTRCTITM_PRICE FROM CONTRACTITM WHERE USL_ID = ?",
      {kStayService, kSourcesStay});
  for (int id = 1; id <= 3; ++id)
    c.exec("INSERT INTO IMPLANT (IMPL_ID, IMPL_CD) VALUES (?, ?)", {id, 100 + id});
  c.exec("INSERT INTO DRUGGRP (DRGGRP_ID, DRGGRP_CD, DRGGRP_MNN_REQ) VALUES (1, 1, 1)");
  c.exec("INSERT INTO DRUGGRP (DRGGRP_ID, DRGGRP_CD, DRGGRP_MNN_REQ) VALUES (2, 2, 0)");
  c.exec(
      "INSERT INTO DRUGGRPSCH (DRGGRPSCH_ID, DGRSVRT_CD, SCH_CD, DRGGRP_ID) VALUES (1, 1, 1, 1)");
  c.exec(
      "INSERT INTO DRUGGRPSCH (DRGGRPSCH_ID, DGRSVRT_CD, SCH_CD, DRGGRP_ID) VALUES (2, 2, 3, 2)");
  c.exec("INSERT INTO METHINJ (MTHINJ_ID, MTHINJ_CD) VALUES (1, '1')");
  c.exec("INSERT INTO METHINJ (MTHINJ_ID, MTHINJ_CD) VALUES (2, '4')");
  c.exec(
      "INSERT INTO COEFFDIFFTREAT2 (CFDFTR2_ID, CFDFTR2_NMB, CFDFTR2_VAL) VALUES (1, 'sl001', "
      "1.2)");
  c.exec(
      "INSERT INTO COEFFDIFFTREAT2 (CFDFTR2_ID, CFDFTR2_NMB, CFDFTR2_VAL) VALUES (2, 'sl005', "
      "1.05)");
}

// Turns existing courses into the federal kinds. The constructor loads the usable courses and the
// largest keys already taken; after that the public methods draw on one list through Next, so no
// course serves twice and the order of the calls decides which course a case gets. A full run
// takes 6 + 2 + 4 = 12 courses, fewer when there are fewer than six oncology records.
class Writer {
 public:
  // scalar gives 0 for an empty table, so its first new key is 1. The three shifts keep the
  // largest original key and do not change afterwards, while the other counters grow with the
  // rows. drug_ is not read from the database and numbers the DRUGCOVID rows from 1.
  explicit Writer(Context& c)
      : c_(c),
        rng_(c.rng()),
        person_(static_cast<std::int32_t>(c.scalar("SELECT MAX(PRS_CD) FROM PERSON"))),
        hist_(static_cast<std::int32_t>(c.scalar("SELECT MAX(PRSHIST_ID) FROM PERSHIST"))),
        referral_(static_cast<std::int32_t>(c.scalar("SELECT MAX(PRSDIR_CD) FROM PERSDIR"))),
        operation_(static_cast<std::int32_t>(c.scalar("SELECT MAX(PRSCSOP_ID) FROM PERSCURSOPER"))),
        record_(static_cast<std::int32_t>(c.scalar("SELECT MAX(PRSSLONC_ID) FROM PERSSLONC"))),
        serviceShift_(
            static_cast<std::int32_t>(c.scalar("SELECT MAX(PRSSLONCUSL_ID) FROM PERSSLONCUSL"))),
        drugShift_(static_cast<std::int32_t>(
            c.scalar("SELECT MAX(PRSSLONCUSLMD_ID) FROM PERSSLONCUSLMED"))),
        injectionShift_(static_cast<std::int32_t>(
            c.scalar("SELECT MAX(PRSSLONCUSLMDINJ_ID) FROM PERSSLONCUSLMEDINJ"))) {
    // OMS hospital courses of one row each: ended in the month, with neither a parent nor a child
    // course, operations or chosen days, so that their patient and dates can change.
    for (const auto& r : c.select(
             "SELECT C.PRSCS_CD, C.PRSCS_DT_BEG, C.PRSCS_DT_END FROM PERSCURS C WHERE C.USL_ID = "
             "? AND C.TPP_CD = ? AND C.CNTRCTANNX_ID IS NULL AND C.PRSCS_ID_PAR IS NULL AND "
             "C.PRSCS_DT_END BETWEEN ? AND ? AND NOT EXISTS (SELECT 1 FROM PERSCURS K WHERE "
             "K.PRSCS_ID_PAR = C.PRSCS_CD) AND NOT EXISTS (SELECT 1 FROM PERSCURSOPER O WHERE "
             "O.PRSCS_ID = C.PRSCS_CD) ORDER BY C.PRSCS_CD",
             {kSourcesStay, clinic::kTppOms, March(1), March(visits::kDaysInMonth)}))
      courses_.push_back({static_cast<std::int32_t>(r[0].asInt()), r[1].asDate(), r[2].asDate()});
  }

  // Courses of patients with an oncology record (not a suspicion), a copy of the record tied to
  // the course, with its referrals; an implant on an operation and drugs on some of them.
  void OncologyCourses() {
    // The result is read whole before the loop, so the copies that CopyRecord adds to the same
    // table are not picked up as records.
    const Rows records = c_.select(
        "SELECT FIRST 6 PRSSLONC_ID, PRS_ID, DSUN_CD FROM PERSSLONC WHERE PRSSLONC_SUSP = 0 AND "
        "VISUSL_ID IS NULL AND PRSSL_ID IS NULL AND PRSCS_ID IS NULL AND EXISTS (SELECT 1 FROM "
        "PERSINS I WHERE I.PRS_CD = PERSSLONC.PRS_ID AND I.TPP_CD = ?) ORDER BY PRSSLONC_ID",
        {clinic::kTppOms});
    // Traced over six records, i = 0 to 5: the courses get 1, 2, 1, 2, 1, 2 referrals, an implant
    // at 0 and 3, and drugs at 1, 3 and 5. The referral kinds go round 1 to 4; at i = 3 they are 4
    // and 1.
    for (std::size_t i = 0; i < records.size(); ++i) {
      const auto& r = records[i];
      const Course course = Next();
      c_.exec("UPDATE PERSCURS SET PRS_CD = ? WHERE PRSCS_CD = ?", {r[1], course.id});
      // Keeps the course in agreement with its record: the final diagnosis of type 1 takes the
      // record's code. A course without such a row gets none.
      c_.exec(
          "UPDATE PERSCURSDIAGN SET DSUN_CD = ? WHERE PRSCS_ID = ? AND DSTP_CD = 1 AND "
          "PRSCSDGN_FINAL = 1",
          {r[2], course.id});
      const std::int32_t record = CopyRecord(r[0], course.id);
      const int referrals = 1 + static_cast<int>(i % 2);
      for (int k = 0; k < referrals; ++k)
        Referral(r[1], course.beg, var::Variant{1 + static_cast<int>((i + k) % 4)}, record, {});
      if (i % 3 == 0) Implant(course);
      if (i % 2 == 1) Drugs(course.id, course.beg);
    }
    // The module's own inserts draw their keys after the copies.
    for (const auto& [generator, table, key] :
         {std::tuple{"GEN_PRSSLONC_ID", "PERSSLONC", "PRSSLONC_ID"},
          std::tuple{"GEN_PRSSLONCUSL_ID", "PERSSLONCUSL", "PRSSLONCUSL_ID"},
          std::tuple{"GEN_PRSSLONCUSLMD_ID", "PERSSLONCUSLMED", "PRSSLONCUSLMD_ID"},
          std::tuple{"GEN_PRSSLONCUSLMDINJ_ID", "PERSSLONCUSLMEDINJ", "PRSSLONCUSLMDINJ_ID"}})
      c_.exec(fmt::format(
          "SET GENERATOR {} TO {}", generator,
          static_cast<std::int32_t>(c_.scalar(fmt::format("SELECT MAX({}) FROM {}", key, table)))));
  }

  // A newborn without a policy of its own, billed under the mother's, below the normal weight;
  // and an older child without a policy, whose course names the parent as representative.
  void Children() {
    // The policy has to be valid from the first day of the month to the last. DISTINCT keeps a
    // person with two policies from filling both places. Birth before 2000 makes the parent at
    // least 16 when the child of May 2016 is born.
    const Rows mothers = c_.select(
        "SELECT FIRST 2 DISTINCT I.PRS_CD FROM PERSINS I JOIN PERSON P ON P.PRS_CD = I.PRS_CD "
        "WHERE "
        "I.TPP_CD = ? AND I.INSC_CD IS NOT NULL AND I.PRSINS_DT_BEG <= ? AND (I.PRSINS_DT_END IS "
        "NULL OR I.PRSINS_DT_END >= ?) AND P.PRS_DT_BITH < ? AND EXISTS (SELECT 1 FROM PERSHIST "
        "H WHERE H.PRS_ID = I.PRS_CD AND H.PRS_SEX = 'Ж') ORDER BY I.PRS_CD",
        {clinic::kTppOms, March(1), March(visits::kDaysInMonth), var::Date::fromYmd(2000, 1, 1)});
    if (mothers.size() < 2) throw std::runtime_error("demo: no mother with an OMS policy");
    const var::Date born = March(3);
    const std::int32_t newborn = Child(mothers[0][0], born, "Мальчик 1", "М", 2100);
    Course course = Next();
    // The dates change too, since the chosen course may have begun before the birth: born on the
    // 3rd, treated from the 4th to the 12th. The local course keeps its old dates, so no date may
    // be taken from it until Next replaces it.
    c_.exec(
        "UPDATE PERSCURS SET PRS_CD = ?, PRS_ID_PAR = ?, PRSCS_DT_BEG = ?, PRSCS_DT_END = ? WHERE "
        "PRSCS_CD = ?",
        {newborn, mothers[0][0], March(4), March(12), course.id});
    const std::int32_t child =
        Child(mothers[1][0], var::Date::fromYmd(2016, 5, 17), "Дарья", "Ж", var::Variant{});
    course = Next();
    c_.exec("UPDATE PERSCURS SET PRS_CD = ?, PRS_ID_PAR = ? WHERE PRSCS_CD = ?",
            {child, mothers[1][0], course.id});
    // Accompanied by the parent: the coefficient names the representative.
    c_.exec("INSERT INTO PERSCURSCFDFTR2 (PRSCS_ID, CFDFTR2_ID) VALUES (?, 1)", {course.id});
    Drugs(course.id, course.beg);
  }

  // Courses of adults with a referral to the course, a disability set in the month and a
  // referral to the medical and social examination, an implant, drugs and coefficients.
  void AdultCourses() {
    // Traced over i = 0 to 3: the first course alone gets the disability row and a referral with
    // PRSDIR_MSE 1, implants go to 0 and 2, drugs to 1 and 3, and the coefficients alternate 1, 2,
    // 1, 2.
    for (int i = 0; i < 4; ++i) {
      const Course course = Next();
      const var::Variant patient =
          c_.select("SELECT PRS_CD FROM PERSCURS WHERE PRSCS_CD = ?", {course.id})[0][0];
      const std::int32_t referral = Referral(patient, course.beg, {}, {}, i == 0 ? 1 : 0);
      // With PRSDIR_CD set, fund::completeSources passes this course over, as it adds referrals
      // just to courses that have none.
      c_.exec("UPDATE PERSCURS SET PRSDIR_CD = ? WHERE PRSCS_CD = ?", {referral, course.id});
      if (i == 0)
        c_.exec("INSERT INTO PERSINV (PRS_CD, INV_ID, PRSINV_DT_BEG) VALUES (?, 2, ?)",
                {patient, course.beg});
      if (i % 2 == 0) Implant(course);
      if (i % 2 == 1) Drugs(course.id, course.end);
      c_.exec("INSERT INTO PERSCURSCFDFTR2 (PRSCS_ID, CFDFTR2_ID) VALUES (?, ?)",
              {course.id, 1 + i % 2});
    }
  }

 private:
  struct Course {
    std::int32_t id;
    var::Date beg, end;
  };

  // A copy of an oncology record of the demo clinic, with its services, drugs and injections,
  // tied to the course; the records themselves stay as the plain demo month has them.
  std::int32_t CopyRecord(const var::Variant& record, std::int32_t course) {
    // The same record must not be passed twice to one Writer: the new keys of the child rows are
    // the old ones plus a fixed shift, so a second copy would repeat them. OncologyCourses passes
    // distinct records.
    const std::int32_t id = ++record_;
    c_.exec(
        "INSERT INTO PERSSLONC (PRSSLONC_ID, PRS_ID, PRSSLONC_SUSP, PRSSLONC_MTSS_RMT, ONCRSN_ID, "
        "ONCSTG_ID, ONCTMR_ID, ONCND_ID, ONCMTS_ID, PRSSLONC_DOSE, PRSSLONC_BSA, "
        "PRSSLONC_FRAC_CNT, PRSSLONC_HEIGHT, PRSSLONC_WEIGHT, DSUN_CD, PRSSLONC_DT, PRSCS_ID) "
        "SELECT ?, PRS_ID, PRSSLONC_SUSP, PRSSLONC_MTSS_RMT, ONCRSN_ID, ONCSTG_ID, ONCTMR_ID, "
        "ONCND_ID, ONCMTS_ID, PRSSLONC_DOSE, PRSSLONC_BSA, PRSSLONC_FRAC_CNT, PRSSLONC_HEIGHT, "
        "PRSSLONC_WEIGHT, DSUN_CD, PRSSLONC_DT, ? FROM PERSSLONC WHERE PRSSLONC_ID = ?",
        {id, course, record});
    // The copies' ids: the originals' moved past the largest id of each table.
    c_.exec(
        "INSERT INTO PERSSLONCUSLMEDINJ (PRSSLONCUSLMDINJ_ID, PRSSLONCUSLMD_ID, "
        "PRSSLONCUSLMDINJ_DT, PRSSLONCUSLMDINJ_INP_QTTY, PRSSLONCUSLMDINJ_ALL_QTTY, "
        "PRSSLONCUSLMDINJ_RED) SELECT I.PRSSLONCUSLMDINJ_ID + ?, I.PRSSLONCUSLMD_ID + ?, "
        "I.PRSSLONCUSLMDINJ_DT, I.PRSSLONCUSLMDINJ_INP_QTTY, I.PRSSLONCUSLMDINJ_ALL_QTTY, "
        "I.PRSSLONCUSLMDINJ_RED FROM PERSSLONCUSLMEDINJ I JOIN PERSSLONCUSLMED M ON "
        "M.PRSSLONCUSLMD_ID = I.PRSSLONCUSLMD_ID JOIN PERSSLONCUSL U ON U.PRSSLONCUSL_ID = "
        "M.PRSSLONCUSL_ID WHERE U.PRSSLONC_ID = ?",
        {injectionShift_, drugShift_, record});
    // A key and the references to it move by the same shift, which keeps the copied rows linked to
    // each other. If the largest service id is 40, service 7 becomes 47 and a copied drug of
    // service 7 points to 47; no original id is above 40, so 47 is free.
    c_.exec(
        "INSERT INTO PERSSLONCUSLMED (PRSSLONCUSLMD_ID, PRSSLONCUSL_ID, MDPREP_ID, MDTHRSCH_ID) "
        "SELECT M.PRSSLONCUSLMD_ID + ?, M.PRSSLONCUSL_ID + ?, M.MDPREP_ID, M.MDTHRSCH_ID FROM "
        "PERSSLONCUSLMED M JOIN PERSSLONCUSL U ON U.PRSSLONCUSL_ID = M.PRSSLONCUSL_ID WHERE "
        "U.PRSSLONC_ID = ?",
        {drugShift_, serviceShift_, record});
    c_.exec(
        "INSERT INTO PERSSLONCUSL (PRSSLONCUSL_ID, PRSSLONC_ID, ONCUSLTP_ID, ONCUSLHTP_ID, "
        "ONCLNMDTHR_ID, ONCCLMDTHR_ID, ONCRDTHRTP_ID, PRSSLONCUSL_PPTR) SELECT PRSSLONCUSL_ID + "
        "?, ?, ONCUSLTP_ID, ONCUSLHTP_ID, ONCLNMDTHR_ID, ONCCLMDTHR_ID, ONCRDTHRTP_ID, "
        "PRSSLONCUSL_PPTR FROM PERSSLONCUSL WHERE PRSSLONC_ID = ?",
        {serviceShift_, id, record});
    return id;
  }

  // The next course, moved to the federal stay service.
  Course Next() {
    // Courses go out in PRSCS_CD order, each once. Throwing here stops the filler instead of
    // reusing a course, which would overwrite the patient of an earlier case.
    if (next_ >= courses_.size()) throw std::runtime_error("demo: too few hospital courses");
    const Course& course = courses_[next_++];
    c_.exec("UPDATE PERSCURS SET USL_ID = ? WHERE PRSCS_CD = ?", {kStayService, course.id});
    return course;
  }

  std::int32_t Child(const var::Variant& parent, var::Date born, const std::string& name,
                     const char* sex, const var::Variant& weight) {
    const std::int32_t id = ++person_;
    // A given weight sets PRS_IMMATURE to 1 and a null one to 0, whatever the number is.
    // PRS_PASP_NMB follows the id, which keeps it distinct among these children: person 57 gets
    // 100057.
    c_.exec(
        "INSERT INTO PERSON (PRS_CD, PRS_DT_BITH, PRS_WEIGHT_BITH, PRS_IMMATURE, DCMPRS_ID, "
        "PRS_PASP_SER, PRS_PASP_NMB) VALUES (?, ?, ?, ?, 3, ?, ?)",
        {id, born, weight, weight.isNull() ? 0 : 1, "I-ФР", fmt::format("{:06}", 100000 + id)});
    const Rows family = c_.select(
        "SELECT FIRST 1 PRS_SURNAME FROM PERSHIST WHERE PRS_ID = ? ORDER BY PRSHIST_ID", {parent});
    c_.exec(
        "INSERT INTO PERSHIST (PRSHIST_ID, PRS_ID, PRS_SURNAME, PRS_NAME, PRS_PATRONYMIC, "
        "PRS_SEX, PRS_DT_UPDATE) VALUES (?, ?, ?, ?, NULL, ?, ?)",
        {++hist_, id, family.empty() ? var::Variant{"Иванова"} : family[0][0], name, sex, born});
    c_.exec("INSERT INTO PERSPAR (PRS_CD, PRS_CD_PAR) VALUES (?, ?)", {id, parent});
    return id;
  }

  std::int32_t Referral(const var::Variant& patient, var::Date before, const var::Variant& kind,
                        const var::Variant& oncology, int mse) {
    const std::int32_t id = ++referral_;
    // The date is the day before the course begins, so a course of the 1st gets the last day of
    // the month before. Kind 3 alone fills MTHDGNSTD_ID with 1 and OPER_ID with 5; another kind,
    // or a null one, leaves both Null. isNull is tested first so that asInt is not called on a
    // null.
    c_.exec(
        "INSERT INTO PERSDIR (PRSDIR_CD, PRS_CD, LPU_ID, LPU_ID_TO, PRSDIR_DT, PRSDIR_NMB, "
        "DIRKND_ID, MTHDGNSTD_ID, OPER_ID, PRSSLONC_ID, PRSDIR_MSE) VALUES (?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?)",
        {id, patient, kOwnLpuId, kOwnLpuId, var::Date{before.days - 1}, fmt::format("Н-{:05}", id),
         kind, kind.isNull() || kind.asInt() != 3 ? var::Variant{} : var::Variant{1},
         kind.isNull() || kind.asInt() != 3 ? var::Variant{} : var::Variant{5}, oncology, mse});
    return id;
  }

  void Implant(const Course& course) {
    const std::int32_t id = ++operation_;
    c_.exec(
        "INSERT INTO PERSCURSOPER (PRSCSOP_ID, PRSCS_ID, USL_ID, OPER_ID, PRSCSOP_DT_BEG, "
        "PRSCSOP_DT_END, PRSCSOP_CNT) VALUES (?, ?, ?, 1, ?, ?, 1)",
        {id, course.id, kOperationService, course.beg, course.beg});
    // The values in braces are evaluated from left to right, so the implant is drawn before the
    // serial number. Reordering the draws would change the rows that a seed gives. A draw of 42
    // becomes SN00000042.
    c_.exec(
        "INSERT INTO PERSCURSOPERIMPL (PRSCSOP_ID, IMPL_ID, PRSCSOPIMPL_DT, PRSCSOPIMPL_NMB) "
        "VALUES (?, ?, ?, ?)",
        {id, static_cast<int>(rng_.range(1, 3)), course.beg,
         fmt::format("SN{:08}", rng_.range(1, 99999999))});
  }

  void Drugs(std::int32_t course, var::Date day) {
    // For a count of 3 the rows fall on day, day + 1 and day + 2, with 1, 2 and 3 in
    // DRGCVD_CNT_INJ and with DRGGRPSCH_ID and MTHINJ_ID both going 1, 2, 1.
    const int count = static_cast<int>(rng_.range(1, 3));
    for (int k = 0; k < count; ++k)
      c_.exec(
          "INSERT INTO DRUGCOVID (DRGCVD_ID, DRGGRPSCH_ID, MDPREP_ID, SIZE_ID, MTHINJ_ID, "
          "DRGCVD_DOSE, DRGCVD_DT_INJ, DRGCVD_CNT_INJ, VISMD_ID, PRSCS_ID) VALUES (?, ?, ?, 1, "
          "?, ?, ?, ?, NULL, ?)",
          {++drug_, 1 + k % 2, static_cast<int>(rng_.range(1, 6)), 1 + k % 2,
           var::Decimal{rng_.range(100, 5000), 3}, var::Date{day.days + k}, 1 + k, course});
  }

  Context& c_;
  Rng& rng_;
  std::vector<Course> courses_;
  std::size_t next_ = 0;
  std::int32_t person_, hist_, referral_, operation_, record_, serviceShift_, drugShift_,
      injectionShift_, drug_ = 0;
};

// An account remembers the groups of its previous rows: previous rows of the federal stay
// service, one per registry type, with an oncology record or without.
void FillAccounts(Context& c) {
  const Rows kinds = c.select(
      "SELECT REEHDITM_ID FROM REEHDITM WHERE REEHD_ID = ? AND LPU_ID = ? "
      "AND REEHDITM_LEV = 0 AND TPP_CD = ?",
      {visits::kPeriod, kOwnLpuId, clinic::kTppOms});
  // Both accounts and their rows store the id of this row, so nothing can be written without it.
  if (kinds.empty()) throw std::runtime_error("demo: the month has no OMS kind");
  const Rows record = c.select("SELECT FIRST 1 PRSSLONC_ID, PRS_ID FROM PERSSLONC ORDER BY 1");
  const Rows patient =
      c.select("SELECT FIRST 1 PRS_CD FROM PERSCURS WHERE USL_ID = ?", {kStayService});
  // Every registry type, and none: a group matches its own type only.
  std::vector<var::Variant> types{var::Variant{}};
  for (const auto& r : c.select("SELECT REETP_CD FROM REETYPE ORDER BY REETP_CD"))
    types.push_back(r[0]);
  std::int32_t account =
      static_cast<std::int32_t>(c.scalar("SELECT MAX(REEACC_ID) FROM REEACCOUNT"));
  struct Account {
    const char* name;
    int format;
    bool oncology;
  };
  // fund::completeSources sets format 5 back to 0 for an account whose rows all have VISMD_CD. The
  // rows below leave that column out, so the second account keeps its format.
  for (const Account& a : {Account{"ОМС: круглосуточный стационар", 0, false},
                           Account{"ОМС: злокачественные новообразования", 5, true}}) {
    ++account;
    // For month 3 of 2024 and account 12 the number is 0324-12 and the file name ends in _2403_12:
    // month first in one, year first in the other. The account is dated the 3rd of the next month,
    // so kMonth has to be below 12.
    c.exec(
        "INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_CORR_USL_SM_REQ, "
        "REEACC_FMTOUT_ID, RGN_CD, REEACC_NMB, REEACC_DT, REEACC_FILENAME, "
        "REEACC_FILENAME_PREF, REEACC_PLAT_REQ, REEACC_NAME, REEACCTP_ID) "
        "VALUES (?, ?, 0, ?, ?, ?, ?, ?, 'H', 0, ?, 0)",
        {account, kinds[0][0], a.format, std::string(clinic::kMainRegionCode),
         fmt::format("{:02}{:02}-{:02}", visits::kMonth, visits::kYear % 100, account),
         var::Date::fromYmd(visits::kYear, visits::kMonth + 1, 3),
         fmt::format("{}_{:02}{:02}_{:02}", clinic::kOwnLpuCode, visits::kYear % 100,
                     visits::kMonth, account),
         std::string(a.name)});
    // The oncology account takes the record's own patient, so that PRS_CD and PRSSLONC_ID of a row
    // belong together; the other takes the patient of a moved course.
    const var::Variant prs = a.oncology ? record.at(0)[1] : patient.at(0)[0];
    for (const var::Variant& type : types)
      c.exec(
          "INSERT INTO REESTR (REEHD_ID, REEHDITM_ID, PRS_CD, PRS_CD_PAR, USL_ID, USL_ID_REE, "
          "DT_BEG, DT_END, TPP_CD, INSC_CD, RGN_CD, REETP_CD, PRSSL_CLOSED, SELR_CD, REEACCTP_ID, "
          "PRSCS_NMB, CLCR_CD, USLPR_PRICE, PRSCS_PRICE, REE_PAY_CF, REE_UET_CF, REE_CASE_ID, "
          "USL_SM, PRSSLONC_ID, REEACC_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, -1, '-1', ?, 1, 2, "
          "0, 1, 2, 0, 1000, 1, 1, 1, 1000, ?, ?)",
          {visits::kPeriod, kinds[0][0], prs, prs, kStayService, kStayService, March(1), March(2),
           clinic::kTppOms, type, a.oncology ? record.at(0)[0] : var::Variant{}, account});
    // Summed after the inserts: four registry types and the null one would give five rows of 1000,
    // so 5000. The null type is there even when REETYPE is empty, so there is a row to sum.
    c.exec(
        "UPDATE REEACCOUNT A SET A.REEACC_SM = (SELECT SUM(R.USL_SM) FROM REESTR R WHERE "
        "R.REEACC_ID = A.REEACC_ID) WHERE A.REEACC_ID = ?",
        {account});
  }
}

}  // namespace

void fill(Context& c) {
  FillReferences(c);
  // One Writer serves the three steps, since its counters have to carry on from one to the next; a
  // second one would number the DRUGCOVID rows from 1 again.
  Writer w{c};
  w.OncologyCourses();
  w.Children();
  w.AdultCourses();
  // Last, because it looks for a course that the Writer has moved to the federal stay.
  FillAccounts(c);
}

}  // namespace demo::federal
