// The demo clinic's month of visits and the reference data that billing them needs. The same
// size and seed give the same rows.
#include "demo/visits.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "demo/clinic.h"
#include "demo/demo.h"

namespace demo::visits {
namespace {

using clinic::kOwnLpuId;
using clinic::kTppBudget;
using clinic::kTppOms;

// The department decides which visits can draw the service. The index in billedAs becomes a
// service id when kFirstServiceId is added.
struct Service {
  std::string_view code;
  std::string_view name;
  int group;   // USLGRP_CD
  int selrCd;  // 0: no selection code (not billed by any loader)
  double uet;  // labour units of one service, 0 for none
  bool tele;
  bool forWork;    // priced by labour units
  int billedAs;    // index of the service it is billed under, -1: itself
  int department;  // the department that renders it (1..4)
};

// A service's id is its position plus kFirstServiceId, and positions 0, 7 and 13 are also used by
// number elsewhere, so new rows belong at the end.
constexpr std::array kServices = {
    Service{"1.2.3.001", "Прием врача-терапевта участкового", 3, 1, 0, false, false, -1, 1},
    Service{"1.2.3.002", "Прием врача-хирурга", 3, 1, 0, false, false, -1, 1},
    Service{"1.2.3.003", "Прием врача-невролога", 3, 1, 0, false, false, -1, 1},
    Service{"1.2.3.004", "Прием врача-офтальмолога", 3, 1, 0, false, false, -1, 1},
    Service{"1.2.3.005", "Прием врача-кардиолога", 3, 1, 0, false, false, -1, 1},
    Service{"1.2.3.006", "Прием врача-педиатра", 3, 1, 0, false, false, -1, 1},
    Service{"1.2.3.079", "Диспансерный прием", 3, 1, 0, false, false, -1, 1},
    Service{"1.2.3.080", "Профилактический прием", 3, 1, 0, false, false, -1, 1},
    Service{"1.2.3.010", "Телемедицинская консультация", 3, 1, 0, true, false, -1, 1},
    Service{"1.2.3.030", "Повторный прием врача-терапевта", 3, 1, 0, false, false, 0, 1},
    Service{"1.2.3.099", "Выдача справки", 3, 0, 0, false, false, -1, 1},
    Service{"1.2.3.020", "Лечение кариеса", 3, 1, 1.5, false, true, -1, 2},
    Service{"1.2.3.021", "Лечение пульпита", 3, 1, 2.25, false, false, -1, 2},
    Service{"1.2.3.022", "Снятие зубных отложений", 3, 1, 0.75, false, false, -1, 2},
    Service{"9.4.1", "Вызов бригады скорой помощи", 4, 1, 0, false, false, -1, 3},
    Service{"1.2.4.005", "Неотложная помощь на дому", 4, 1, 0, false, false, -1, 3},
    Service{"1.2.2.001", "Осмотр в дневном стационаре", 2, 1, 0, false, false, -1, 4},
};
// A position in kServices. The row must have labour units, because its value, 0.75, is written
// into the child service.
constexpr int kChildService = 13;  // the dental cleaning added to a treatment as a child service

// Doctors are dealt round this list in order. Departments 2, 3 and 4 have one specialty each, and
// removing it would leave no doctor to pick for their visits. The Writer of the courses counts on
// nine entries with the day hospital last.
struct Specialty {
  int codeV021;
  int department;
};
// MEDSPEC ids are the positions from 1.
constexpr std::array kSpecialties = {
    Specialty{76, 1},  Specialty{53, 1}, Specialty{65, 1}, Specialty{23, 1}, Specialty{68, 1},
    Specialty{206, 1}, Specialty{85, 2}, Specialty{49, 3}, Specialty{39, 4},
};

// The position plus 1 is the PODR_ID, the number that services and specialties name as their
// department.
struct Department {
  std::string_view code;
  std::string_view name;
  std::string_view cardPrefix;  // empty: none
};
constexpr std::array kDepartments = {
    Department{"01", "Поликлиника", "П"},
    Department{"02", "Стоматологическое отделение", "С"},
    Department{"03", "Отделение неотложной помощи", ""},
    Department{"04", "Дневной стационар", "ДС"},
};

// FillStaff draws an index from 0 to 9 written as plain numbers, so this list must keep at least
// ten names.
constexpr std::array kSurnames = {"Иванов",   "Петрова", "Сидоров",  "Козлова", "Новиков",
                                  "Морозова", "Волков",  "Лебедева", "Соколов", "Павлова"};
constexpr std::array kNames = {"Алексей", "Мария", "Дмитрий", "Анна", "Игорь", "Светлана"};

// Insurers: an active one, one closed whose policies passed to the first, one of another region
// (inter-territorial patients) and one closed without a successor.
constexpr std::int32_t kInsurerMain = 101;
// Its policies stay on this code; the INSC_ID_DLG of the insurer's row leads to the main one.
constexpr std::int32_t kInsurerClosed = 102;
constexpr std::int32_t kInsurerOther = 103;
constexpr std::int32_t kInsurerGone = 104;
// REGION gives this code type 2, the region type that the exception in FillKinds asks for.
constexpr std::string_view kOtherRegion = "78";

// Takes two draws. The first fills three groups, with a fixed 4 as the version digit; the second
// fills the last two, its top bits masked to 14 and joined with 0x8000, so that the fourth group
// begins with 8, 9, A or B.
std::string Uuid(Rng& rng) {
  const auto a = static_cast<std::uint64_t>(rng.range(0, INT64_MAX));
  const auto b = static_cast<std::uint64_t>(rng.range(0, INT64_MAX));
  return fmt::format("{:08X}-{:04X}-4{:03X}-{:04X}-{:012X}", a >> 32, (a >> 16) & 0xFFFF, a & 0xFFF,
                     0x8000 | (b >> 48 & 0x3FFF), b & 0xFFFFFFFFFFFFULL);
}

var::Date Day(int year, int month, int day) {
  return var::Date::fromYmd(year, month, day);
}

// Rows go in before those that refer to them: regions before insurers, the main insurer before the
// closed one, contracts before annexes, specialties and services before the help types that list
// them.
void FillReference(Context& c) {
  // Matching on the key updates a row that is already there instead of failing on a duplicate, as
  // for the regions and service groups below.
  for (auto [cd, name] :
       {std::pair{1, "ОМС"}, {2, "Бюджет"}, {3, "ДМС"}, {4, "Платные услуги"}, {5, "Прочие"}})
    c.exec(
        "UPDATE OR INSERT INTO TYPEPAY (TPP_CD, TPP_NAME, TPP_DAY_BEG, MONTHTP_ID) "
        "VALUES (?, ?, 1, 0) MATCHING (TPP_CD)",
        {cd, name});
  // Type 1 is the clinic's own region, type 2 the others. Prices and the inter-territorial
  // exception are chosen by this type.
  for (auto [cd, type, name] : {std::tuple{clinic::kMainRegionCode, 1, "Ленинградская область"},
                                {kOtherRegion, 2, "Санкт-Петербург"},
                                {std::string_view{"77"}, 2, "Москва"}})
    c.exec(
        "UPDATE OR INSERT INTO REGION (RGN_CD, RGNTP_CD, RGN_NAME) VALUES (?, ?, ?) "
        "MATCHING (RGN_CD)",
        {std::string(cd), type, name});
  const std::string main(clinic::kMainRegionCode);
  const std::string insurer =
      "INSERT INTO INSCOMP (INSC_CD, INSC_NAME, INSC_CDE, RGN_CD, INSC_DT_BEG, INSC_DT_END, "
      "INSC_ID_DLG, INSC_OGRN) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
  c.exec(insurer, {kInsurerMain,
                   "АО \"Страховая компания \"Согласие-М\"\"",
                   "47001",
                   main,
                   Day(2000, 1, 1),
                   {},
                   {},
                   "1024700000001"});
  // Closed on the last day of 2023, before the demo year, with the main insurer as its successor.
  c.exec(insurer, {kInsurerClosed, "ООО \"МедСтрах\"", "47002", main, Day(2005, 1, 1),
                   Day(2023, 12, 31), kInsurerMain, "1054700000002"});
  c.exec(insurer, {kInsurerOther,
                   "ООО \"Капитал МС\"",
                   "78001",
                   std::string(kOtherRegion),
                   Day(2001, 1, 1),
                   {},
                   {},
                   "1027800000003"});
  // Closed in the middle of 2022 with a null successor, so a policy here leads to no valid
  // insurer.
  c.exec(insurer, {kInsurerGone,
                   "ЗАО \"Северная СМО\"",
                   "47003",
                   main,
                   Day(2003, 1, 1),
                   Day(2022, 6, 30),
                   {},
                   "1034700000004"});

  for (auto [cd, name] : {std::pair{1, "Стационар"},
                          {2, "Дневной стационар"},
                          {3, "Амбулаторно-поликлиническая помощь"},
                          {4, "Скорая помощь"}})
    c.exec(
        "UPDATE OR INSERT INTO USLGRP (USLGRP_CD, USLGRP_NAME, USLGRP_PRSCS_DT_SEL) "
        "VALUES (?, ?, 0) MATCHING (USLGRP_CD)",
        {cd, name});
  for (std::size_t i = 0; i < kServices.size(); ++i) {
    const Service& s = kServices[i];
    const std::int32_t id = kFirstServiceId + static_cast<std::int32_t>(i);
    // The table's markers become nulls here: selection code 0 and billedAs -1. The repeat visit to
    // the therapist has billedAs 0, so its USL_CD_REE is kFirstServiceId itself.
    c.exec(
        "INSERT INTO USL (USL_CD, SELR_CD, USLGRP_CD, USLTP_ID, PRGTP_ID, USL_CD_EXT, "
        "USL_CD_JOIN, USL_NAME, USL_NAME_JOIN, USL_CALC_FOR_WORK, USL_IS_TELE, USL_IS_PODUSH, "
        "USL_ACCFI_NAME, USL_CD_REE) VALUES (?, ?, ?, 1, 1, ?, ?, ?, ?, ?, ?, 0, ?, ?)",
        {id, s.selrCd == 0 ? var::Variant{} : var::Variant{s.selrCd}, s.group, std::string(s.code),
         std::string(s.code), std::string(s.name), std::string(s.name), s.forWork ? 1 : 0,
         s.tele ? 1 : 0, std::string(s.name),
         s.billedAs < 0 ? var::Variant{} : var::Variant{kFirstServiceId + s.billedAs}});
  }

  for (std::size_t i = 0; i < kDepartments.size(); ++i) {
    const Department& d = kDepartments[i];
    // Department 1 gets the codes 101 and ЛО-47-01. The emergency department has no card prefix,
    // which is stored as null.
    c.exec(
        "INSERT INTO PODR (PODR_ID, PODR_CD, PODR_CD_JOIN, PODR_NAME, PODR_NAME_JOIN, LPU_ID, "
        "PODR_CRD_PREF, PODR_OTD_CD, PODR_LIC_CD) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {static_cast<int>(i + 1), std::string(d.code), std::string(d.code), std::string(d.name),
         std::string(d.name), kOwnLpuId,
         d.cardPrefix.empty() ? var::Variant{} : var::Variant{std::string(d.cardPrefix)},
         fmt::format("1{:02}", i + 1), fmt::format("ЛО-47-{:02}", i + 1)});
  }
  for (std::size_t i = 0; i < kSpecialties.size(); ++i)
    c.exec("INSERT INTO MEDSPEC (MDSPC_ID, MDSPC_CD_V021, MDEDCTNTP_ID) VALUES (?, ?, 1)",
           {static_cast<int>(i + 1), kSpecialties[i].codeV021});

  // FillPatients draws a privilege id from 1 to 2, so these two ids must exist.
  c.exec("INSERT INTO PRVLG (PRVLG_ID, PRVLG_CD) VALUES (1, '926')");
  c.exec("INSERT INTO PRVLG (PRVLG_ID, PRVLG_CD) VALUES (2, '810')");
  // An insurer's contract for voluntary insurance, and an employer's.
  c.exec(
      "INSERT INTO CONTRACT (CNTRCT_ID, LPU_ID, CNTRCTTP_ID, TPP_ID, CNTRCT_NMB_REG, "
      "CNTRCT_DT_REG, INSC_ID) VALUES (1, ?, 2, ?, 'Д-12/2024', ?, ?)",
      {kOwnLpuId, clinic::kTppDms, Day(2024, 1, 10), kInsurerMain});
  // Unlike the insurer's contract, this one leaves the pay type and the insurer null.
  c.exec(
      "INSERT INTO CONTRACT (CNTRCT_ID, LPU_ID, CNTRCTTP_ID, CNTRCT_NMB_REG, CNTRCT_DT_REG) "
      "VALUES (2, ?, 1, 'П-3/2024', ?)",
      {kOwnLpuId, Day(2024, 2, 1)});
  // Annex numbers equal contract numbers. FillVisits and the courses write 1 or 2 directly as the
  // annex of a service.
  c.exec("INSERT INTO CONTRACTANNX (CNTRCTANNX_ID, CNTRCT_ID) VALUES (1, 1)");
  c.exec("INSERT INTO CONTRACTANNX (CNTRCTANNX_ID, CNTRCT_ID) VALUES (2, 2)");
  c.exec("INSERT INTO DSSMLR (DSUN_CD, DSUN_CD_SMLR) VALUES ('I10', 'I119')");

  // The polyclinic's own help types: the ophthalmologist's visits and the preventive visit.
  c.exec(
      "INSERT INTO MEDHLPTPVAR (MDHLPTPV_ID, MDHLPTP_ID, MDSPC_USE, USL_USE, PODR_ID, "
      "USLGRP_ID) VALUES (1, 13, 1, -1, 1, 3)");
  // The first variant has MDSPC_USE 1 and lists its specialty here: position 3 of kSpecialties.
  c.exec("INSERT INTO MEDHLPTPMDSPC (MDHLPTPV_ID, MDSPC_ID) VALUES (1, 3)");
  c.exec(
      "INSERT INTO MEDHLPTPVAR (MDHLPTPV_ID, MDHLPTP_ID, MDSPC_USE, USL_USE, PODR_ID, "
      "USLGRP_ID) VALUES (2, 12, -1, 1, 1, 3)");
  // The second variant has USL_USE 1 instead and lists a service: position 7, the preventive
  // visit.
  c.exec("INSERT INTO MEDHLPTPUSL (MDHLPTPV_ID, USL_ID) VALUES (2, ?)", {kFirstServiceId + 7});
}

// Doctors with one specialty and one staff set each (MEDPERSSET_ID = DOCT_ID); per department.
std::vector<std::vector<std::int32_t>> FillStaff(Context& c) {
  Rng& rng = c.rng();
  std::vector<std::vector<std::int32_t>> byDepartment(kDepartments.size());
  // The Writer of the courses repeats this formula to find doctors by id, so both must change
  // together.
  const int doctors = 12 + c.size();
  for (int id = 1; id <= doctors; ++id) {
    // Specialties go round in turn: doctor 1 gets the first, doctor 9 the ninth, doctor 10 the
    // first again. With 13 doctors the departments 2, 3 and 4 have one each: 7, 8 and 9.
    const std::size_t spec = static_cast<std::size_t>(id - 1) % kSpecialties.size();
    // Kept in a variable because the staff set's description repeats it.
    const std::string surname = kSurnames[static_cast<std::size_t>(rng.range(0, 9))];
    c.exec(
        "INSERT INTO DOCT (DOCT_ID, DOCT_CD, DOCT_SURNAME, DOCT_NAME, DOCT_PATRONYMIC) "
        "VALUES (?, ?, ?, ?, ?)",
        {id, fmt::format("{:05}", id), surname,
         std::string(kNames[static_cast<std::size_t>(rng.range(0, kNames.size() - 1))]),
         rng.pick(std::vector<std::string>{"Сергеевна", "Петрович", "Андреевна"})});
    // One number serves as doctor, specialty link and staff set, so a set id found in a visit is
    // also the doctor's id.
    c.exec("INSERT INTO DOCTSPEC (DOCTSPC_ID, MDSPC_ID, DOCT_ID) VALUES (?, ?, ?)",
           {id, static_cast<int>(spec + 1), id});
    c.exec("INSERT INTO MEDPERSSET (MDPRSSET_ID, MDPRSSET_DESCR, LPU_ID) VALUES (?, ?, ?)",
           {id, fmt::format("{} (врач {:05})", surname, id), kOwnLpuId});
    c.exec(
        "INSERT INTO MEDPERSSETITM (MDPRSSET_ID, DOCTSPC_ID, DOCTSPC_MAIN, LPU_ID) "
        "VALUES (?, ?, 1, ?)",
        {id, id, kOwnLpuId});
    // Departments count from 1 and the lists from 0.
    byDepartment[static_cast<std::size_t>(kSpecialties[spec].department - 1)].push_back(id);
  }
  return byDepartment;
}

// Patients' policies, privileges and cards. Patient codes run from 1; a few children have no
// policy of their own and are billed on a parent's (their index in `parents`).
void FillPatients(Context& c, int patients, std::vector<std::int32_t>& parents) {
  Rng& rng = c.rng();
  // One extra element lets a patient code be the index. Zero means that the patient is not billed
  // on a parent.
  parents.assign(static_cast<std::size_t>(patients + 1), 0);
  std::int32_t policyId = 0;
  std::int32_t privilegeId = 0;
  for (std::int32_t prs = 1; prs <= patients; ++prs) {
    // The first ten patients are never children, so there is an earlier patient to choose. A
    // parent's code is lower than the child's, which rules out cycles.
    if (prs > 10 && rng.chance(0.04)) {
      parents[static_cast<std::size_t>(prs)] = static_cast<std::int32_t>(rng.range(1, prs - 1));
    } else if (!rng.chance(0.03)) {
      // Cumulative limits: 75 % main insurer, 13 % the closed one, 9 % the other region, 3 % the
      // one without a successor. This is reached by patients who are not children, less the 3 % of
      // them left with no policy at all.
      const double r = rng.unit();
      const std::int32_t insurer = r < 0.75   ? kInsurerMain
                                   : r < 0.88 ? kInsurerClosed
                                   : r < 0.97 ? kInsurerOther
                                              : kInsurerGone;
      // The number is 47 and 14 digits padded with zeros, 16 in all. Each policy starts on the
      // first of a month from 2012 to 2023, before the demo month.
      c.exec(
          "INSERT INTO PERSINS (PRSINS_ID, PRS_CD, TPP_CD, INSC_CD, PRSINS_POLICY_NMB, "
          "PRSINS_DT_BEG, PLCYTP_ID, PRSINS_UUID) VALUES (?, ?, ?, ?, ?, ?, 3, CHAR_TO_UUID(?))",
          {++policyId, prs, kTppOms, insurer, fmt::format("47{:014}", rng.range(0, 99999999999999)),
           Day(static_cast<int>(rng.range(2012, 2023)), static_cast<int>(rng.range(1, 12)), 1),
           Uuid(rng)});
    }
    // A fifth of the privileges end on 15 March 2024, so that visits fall on both sides of the
    // end; the others have none.
    if (rng.chance(0.08))
      c.exec(
          "INSERT INTO PERSPRVLG (PRSPRVLG_ID, PRS_CD, PRVLG_ID, PRSPRVLG_DT_BEG, "
          "PRSPRVLG_DT_END, PRSPRVLG_NMB) VALUES (?, ?, ?, ?, ?, ?)",
          {++privilegeId, prs, static_cast<int>(rng.range(1, 2)),
           Day(static_cast<int>(rng.range(2015, 2023)), 1, 1),
           rng.chance(0.2) ? var::Variant{Day(2024, 3, 15)} : var::Variant{},
           fmt::format("{:06}", rng.range(0, 999999))});
    // Six patients in ten get a card, four fifths of those in the polyclinic and the rest in the
    // dental department. The card number is the patient code.
    if (rng.chance(0.6)) {
      const int department = rng.chance(0.8) ? 1 : 2;
      c.exec(
          "INSERT INTO PERSCRD (PRS_CD, PODR_ID, PRSCRD_NMB, PRSCRD_SUFF_CD, PRSCRD_DT_BEG, "
          "PRSCRD_IN_ARCHIVE, PRSCRD_NMB_EXT) VALUES (?, ?, ?, ?, ?, 0, ?)",
          {prs, department, fmt::format("{}", prs),
           rng.chance(0.1) ? var::Variant{"А"} : var::Variant{}, Day(2015, 1, 1),
           rng.chance(0.3) ? var::Variant{fmt::format("ЭК-{:08}", prs)} : var::Variant{}});
    }
  }
}

// The month's kinds (OMS, budget, contracts) and the OMS kind's exception that bills the
// inter-territorial visits of the month before too.
void FillKinds(Context& c) {
  // Takes the next id from the Firebird generator. RDB$DATABASE has a single row, so one fetch
  // gives the value, and the cursor is closed before the id is returned.
  auto next = [&c]() {
    db::Statement& gen = c.statement("SELECT GEN_ID(GEN_REEHDITM_ID, 1) FROM RDB$DATABASE");
    gen.execute(c.tx());
    gen.fetch();
    const auto id = gen.value(0).asInt();
    gen.close();
    return id;
  };
  const std::string kind =
      "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
      "REEHDITM_DT_END, REEHDITM_LEV, REEHDITM_ID_PAR, RGNTP_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
      "?)";
  const var::Date first = Day(kYear, kMonth, 1);
  const var::Date last = Day(kYear, kMonth, kDaysInMonth);
  // Kept because the exception below names this row as its parent.
  const auto oms = next();
  c.exec(kind, {oms, kPeriod, kOwnLpuId, kTppOms, first, last, 0, {}, {}});
  c.exec(kind, {next(), kPeriod, kOwnLpuId, kTppBudget, first, last, 0, {}, {}});
  // A null pay type is the contracts' kind, as a service under an annex has a null pay type too.
  c.exec(kind, {next(), kPeriod, kOwnLpuId, {}, first, last, 0, {}, {}});
  // Level 1 under the OMS kind, limited to region type 2 and starting a month early. Subtracting 1
  // from the month works as long as it is not January.
  c.exec(kind, {next(), kPeriod, kOwnLpuId, kTppOms, Day(kYear, kMonth - 1, 1), last, 1, oms, 2});
}

// A chronic diagnosis at which an observation begins, remembered until the visits are written.
struct Opening {
  std::int32_t prs;
  std::int32_t visDs;
};

void FillVisits(Context& c, int patients, const std::vector<std::vector<std::int32_t>>& staff,
                const std::vector<std::int32_t>& parents) {
  Rng& rng = c.rng();
  const std::vector<std::string>& diagnoses = clinic::diagnosisCodes();
  const std::vector<std::string> chronic = {"I10", "I119", "E119", "J450", "M171", "K297"};
  // Service positions by department, from 0. A department without a service would leave nothing to
  // pick for its visits.
  std::vector<std::vector<int>> servicesOf(kDepartments.size());
  for (std::size_t i = 0; i < kServices.size(); ++i)
    servicesOf[static_cast<std::size_t>(kServices[i].department - 1)].push_back(
        static_cast<int>(i));

  // Counts services, not visits; the child services added to treatments come on top.
  const int total = kServicesPerSize * c.size();
  std::int32_t visit = 0, service = 0, visDs = 0;
  std::vector<Opening> openings;
  for (int written = 0; written < total;) {
    const std::int32_t prs = static_cast<std::int32_t>(rng.range(1, patients));
    const double d = rng.unit();
    // The department, counted from 0: 70 % polyclinic, 15 % dental, 10 % emergency, 5 % day
    // hospital. Inserts add 1 to get the PODR_ID.
    const std::size_t dep = d < 0.7 ? 0 : d < 0.85 ? 1 : d < 0.95 ? 2 : 3;
    const std::int32_t doctor = rng.pick(staff[dep]);
    // A few visits of the month before: only the inter-territorial exception bills them.
    const bool before = rng.chance(0.03);
    // Day 29 of the month before needs a leap year when that month is February.
    const var::Date date = before
                               ? Day(kYear, kMonth - 1, static_cast<int>(rng.range(1, 29)))
                               : Day(kYear, kMonth, static_cast<int>(rng.range(1, kDaysInMonth)));
    const bool hasCard = rng.chance(0.5);
    // The emergency department, index 2, differs in help form and place of visit. A child's visit
    // carries the parent's code, and a card number such as 1-25 joins the department and the
    // patient.
    c.exec(
        "INSERT INTO VISITMED (VISMD_CD, PRS_CD, VIS_DT, LPU_ID, MDPRSSET_ID, VISGL_CD, "
        "RSLTOBR_ID, ISHDZAB_ID, MDHLPFRM_ID, PRFMD_ID, PRS_ID_PAR, PODR_ID, PRSCRD_NMB, "
        "PLCVIS_ID, VISMD_REHAB) VALUES (?, ?, ?, ?, ?, ?, 301, 304, ?, ?, ?, ?, ?, ?, ?)",
        {++visit, prs, date, kOwnLpuId, doctor, static_cast<int>(rng.range(1, 3)), dep == 2 ? 2 : 3,
         static_cast<int>(97 + dep),
         parents[static_cast<std::size_t>(prs)]
             ? var::Variant{parents[static_cast<std::size_t>(prs)]}
             : var::Variant{},
         static_cast<int>(dep + 1),
         hasCard ? var::Variant{fmt::format("{}-{}", dep + 1, prs)} : var::Variant{},
         dep == 2 ? 2 : 1, rng.chance(0.02) ? 1 : 0});

    const double n = rng.unit();
    // One service in 70 % of visits, two in 22 %, three in 8 %.
    const int count = n < 0.7 ? 1 : n < 0.92 ? 2 : 3;
    // Both limits are checked, so the total is met exactly and the last visit may get fewer
    // services than drawn. Each visit has at least one, since the outer loop is entered with some
    // still to write.
    for (int k = 0; k < count && written < total; ++k, ++written) {
      const int si = rng.pick(servicesOf[dep]);
      const Service& s = kServices[static_cast<std::size_t>(si)];
      const double p = rng.unit();
      // The same draw decides annex and pay type: 5 % for each annex, the next 5 % budget, the
      // remaining 85 % OMS.
      const int annex = p < 0.05 ? 1 : p < 0.10 ? 2 : 0;
      const var::Variant tpp =
          annex ? var::Variant{} : var::Variant{p < 0.15 ? kTppBudget : kTppOms};
      // Half a percent of the services outside contracts are corrective: account type 1, with the
      // period filled in.
      const bool corrective = !annex && rng.chance(0.005);
      // Kept apart from the counter, which the child service raises again before the diagnoses are
      // written.
      const std::int32_t id = ++service;
      // Labour units are null where the service has none. Count and quantity are drawn separately,
      // so one may be 2 while the other is 1. The flag for the registry is 0 in 2 % of services,
      // and the edit flag is 0 in 5 %.
      c.exec(
          "INSERT INTO VISITUSL (VISUSL_ID, VISMD_CD, USL_CD, VISUSL_CNT, VISUSL_QTY, "
          "VISUSL_UET_CNT, VISUSL_UET_QTTY, TPP_CD, REEACCTP_ID, REEHD_ID, VISUSL_IN_REE, "
          "VISUSL_ID_PAR, VISUSL_EDIT_CLOSED, MDPRSSET_ID_DIR, CNTRCTANNX_ID, PRSDSP_STATE, "
          "VISUSL_UUID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, "
          "CHAR_TO_UUID(?))",
          {id, visit, kFirstServiceId + si, rng.chance(0.03) ? 2 : 1, rng.chance(0.05) ? 2.0 : 1.0,
           s.uet > 0 ? var::Variant{1} : var::Variant{},
           s.uet > 0 ? var::Variant{s.uet} : var::Variant{}, tpp, corrective ? 1 : 0,
           corrective ? var::Variant{kPeriod} : var::Variant{}, rng.chance(0.02) ? 0 : 1,
           rng.chance(0.05) ? 0 : 1,
           rng.chance(0.1) ? var::Variant{rng.pick(staff[0])} : var::Variant{},
           annex ? var::Variant{annex} : var::Variant{},
           rng.chance(0.01) ? var::Variant{1} : var::Variant{}, Uuid(rng)});
      // Nearly a third of the services with labour units get a cleaning as a child, tied by
      // VISUSL_ID_PAR and sharing the pay type. It has no diagnosis of its own.
      if (s.uet > 0 && rng.chance(0.3))
        c.exec(
            "INSERT INTO VISITUSL (VISUSL_ID, VISMD_CD, USL_CD, VISUSL_CNT, VISUSL_QTY, "
            "VISUSL_UET_CNT, VISUSL_UET_QTTY, TPP_CD, REEACCTP_ID, VISUSL_IN_REE, VISUSL_ID_PAR, "
            "VISUSL_UUID) VALUES (?, ?, ?, 1, 1, 1, ?, ?, 0, 1, ?, CHAR_TO_UUID(?))",
            {++service, visit, kFirstServiceId + kChildService, kServices[kChildService].uet, tpp,
             id, Uuid(rng)});

      // Contract services may come without a diagnosis; the others have a main one.
      if (!(annex && rng.chance(0.5))) {
        const bool isChronic = rng.chance(0.3);
        const std::string& ds = isChronic ? rng.pick(chronic) : rng.pick(diagnoses);
        c.exec(
            "INSERT INTO VISITDS (VISDS_ID, VISUSL_ID, DSUN_CD, DSCH_CD, DSTP_CD) "
            "VALUES (?, ?, ?, ?, 1)",
            {++visDs, id, ds, static_cast<int>(rng.range(1, 3))});
        // Must come before the second diagnosis below, which raises visDs; the opening has to name
        // the main one.
        if (isChronic && rng.chance(0.1)) openings.push_back({prs, visDs});
        // The accompanying diagnosis has DSTP_CD 2, the main one 1.
        if (rng.chance(0.1))
          c.exec(
              "INSERT INTO VISITDS (VISDS_ID, VISUSL_ID, DSUN_CD, DSCH_CD, DSTP_CD) "
              "VALUES (?, ?, ?, 2, 2)",
              {++visDs, id, rng.pick(diagnoses)});
      }
      if (rng.chance(0.02))
        c.exec("INSERT INTO VISITUSLSPCOCCUR (VISUSL_ID, SPCOCCUR_CD) VALUES (?, ?)",
               {id, rng.chance(0.5) ? "1" : "5"});
    }
  }

  // Dispensary observations opened at some of the chronic diagnoses; a few have ended.
  std::int32_t dispId = 0;
  // Runs after the loop because the end visit is drawn up to the last visit number. End visit and
  // end reason are set together or are both null.
  for (const Opening& o : openings) {
    const bool ended = rng.chance(0.25);
    c.exec(
        "INSERT INTO PERSDISP (PRSDSP_ID, PRS_CD, VISDS_ID_BEG, VISMD_ID_END, DSPCS_CD) "
        "VALUES (?, ?, ?, ?, ?)",
        {++dispId, o.prs, o.visDs,
         ended ? var::Variant{static_cast<std::int32_t>(rng.range(1, visit))} : var::Variant{},
         ended ? var::Variant{rng.chance(0.5) ? 1 : 3} : var::Variant{}});
  }
}

}  // namespace

void fill(Context& c) {
  // PERSON rows are not written here, so codes 1 to this number must exist already. The Writer of
  // the courses uses the same formula.
  const int patients = 300 * c.size();
  FillReference(c);
  // Visits need the staff by department and the parents from FillPatients, so both come first. The
  // steps share one generator, and changing their order changes the rows.
  const auto staff = FillStaff(c);
  std::vector<std::int32_t> parents;
  FillPatients(c, patients, parents);
  FillKinds(c);
  FillVisits(c, patients, staff, parents);
}

}  // namespace demo::visits
