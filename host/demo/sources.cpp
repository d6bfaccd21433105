// The demo month's courses, completed cases and psychiatric courses. The same size and seed give
// the same rows; they use the patients, staff and kinds the visits filler wrote.
#include "demo/sources.h"
#include "demo/workbooks.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "demo/clinic.h"
#include "demo/dbf_kinds.h"
#include "demo/demo.h"
#include "demo/federal.h"
#include "demo/fund.h"
#include "demo/left_out.h"
#include "demo/visits.h"

namespace demo::sources {
namespace {

using clinic::kOwnLpuId;
using clinic::kTppBudget;
using clinic::kTppOms;

// A row of USLGRP. The day flag is a Variant because group 15 leaves it null.
struct Group {
  int code;
  std::string_view name;
  var::Variant firstLastOneDay;
  int dtSel;
};
// Codes start at 11, clear of the groups 1 to 4 that the visits filler writes. Group 13 alone has
// the date selection flag, and its courses are the ones given PERSCURSDT rows.
const std::array<Group, 5> kGroups = {
    Group{11, "Круглосуточный стационар", 1, 0},
    Group{12, "Дневной стационар (дни лечения)", 0, 0},
    Group{13, "Процедуры по выбранным дням", 0, 1},
    Group{14, "Психиатрическая помощь", 0, 0},
    Group{15, "Обращение по заболеванию", {}, 0},
};

// The group must be a code from kGroups. A null selrCd, as on the operation, means that the
// service has no selection code of its own.
struct Service {
  std::string_view code;
  std::string_view name;
  int group;
  var::Variant selrCd;
};
// Positions from kFirstServiceId.
enum ServiceIndex { kStay, kDayStay, kDayRate, kChosen, kLongTerm, kOperation, kCase, kPsych };
// The order must match ServiceIndex, since Usl turns a position into an id. A row put in the
// middle without its enumerator would make courses point at the wrong service.
const std::array<Service, 8> kServices = {
    Service{"2.1.1.001", "Лечение в круглосуточном стационаре", 11, 2},
    Service{"2.1.2.001", "Лечение в дневном стационаре", 12, 2},
    Service{"2.1.2.900", "Койко-день дневного стационара", 12, 2},
    Service{"2.1.3.001", "Курс процедур", 13, 2},
    Service{"2.1.4.001", "Длительное лечение", 12, 5},
    Service{"2.2.1.001", "Оперативное вмешательство", 11, {}},
    Service{"1.3.1.001", "Обращение по заболеванию", 15, 3},
    Service{"2.4.1.001", "Лечение психиатрического профиля", 14, 4},
};

// For example, kOperation is position 5, so its USL_CD is 3006.
std::int32_t Usl(ServiceIndex i) {
  return kFirstServiceId + static_cast<std::int32_t>(i);
}

constexpr int kYear = visits::kYear;
constexpr int kMonth = visits::kMonth;
constexpr std::int32_t kDayHospital = 4;  // PODR_ID
constexpr std::int32_t kPolyclinic = 1;

// The month comes from kMonth, but day 31 and the neighbouring months 2 and 4 are written as plain
// numbers further down, so a change of the demo month has to reach those as well.
var::Date March(int day) {
  return var::Date::fromYmd(kYear, kMonth, day);
}
// Works on the day count, so it crosses month ends and takes negative steps: 2 March minus 20 days
// is 11 February in a leap year.
var::Date Plus(var::Date d, std::int64_t days) {
  return var::Date{d.days + static_cast<std::int32_t>(days)};
}

// Spends two draws of 63 bits on one UUID. The fixed 4 marks version 4, and 0x8000 with 14 random
// bits gives a fourth group from 8000 to BFFF, the standard variant. An extra call shifts the rows
// drawn after it.
std::string Uuid(Rng& rng) {
  const auto a = static_cast<std::uint64_t>(rng.range(0, INT64_MAX));
  const auto b = static_cast<std::uint64_t>(rng.range(0, INT64_MAX));
  return fmt::format("{:08X}-{:04X}-4{:03X}-{:04X}-{:012X}", a >> 32, (a >> 16) & 0xFFFF, a & 0xFFF,
                     0x8000 | (b >> 48 & 0x3FFF), b & 0xFFFFFFFFFFFFULL);
}
// A payment of a source row: OMS mostly, some budget, some by contract (annex 1 or 2).
struct Payment {
  // Exactly one of the two is set: a contract row has an annex and a null pay type, the others a
  // pay type and no annex.
  var::Variant tpp;
  var::Variant annex;
};
// The limits are cumulative: 8 % contracts, the next 10 % budget, the remaining 82 % OMS. The
// annex takes a second draw, made for contracts alone.
Payment PickPayment(Rng& rng) {
  const double p = rng.unit();
  if (p < 0.08) return {{}, rng.chance(0.5) ? 1 : 2};
  if (p < 0.18) return {kTppBudget, {}};
  return {kTppOms, {}};
}

void FillServices(Context& c) {
  for (const Group& g : kGroups)
    c.exec(
        "INSERT INTO USLGRP (USLGRP_CD, USLGRP_NAME, USLGRP_FIRST_LAST_ONE_DAY, "
        "USLGRP_PRSCS_DT_SEL) VALUES (?, ?, ?, ?)",
        {g.code, std::string(g.name), g.firstLastOneDay, g.dtSel});
  // Numbering goes on from the highest price id present, so the price filler has to run first.
  std::int64_t priceId = c.scalar("SELECT MAX(USLPR_ID) FROM USLPRICE");
  const std::string price =
      "INSERT INTO USLPRICE (USLPR_ID, USL_CD, TPP_CD, RGNTP_CD, USLPR_DT, LPU_ID, CLCR_CD, "
      "USLPR_PRICE, PRSCS_PRICE) VALUES (?, ?, ?, ?, ?, ?, 1, ?, 0)";
  for (std::size_t i = 0; i < kServices.size(); ++i) {
    const Service& s = kServices[i];
    const std::int32_t id = kFirstServiceId + static_cast<std::int32_t>(i);
    c.exec(
        "INSERT INTO USL (USL_CD, SELR_CD, USLGRP_CD, USLTP_ID, PRGTP_ID, USL_CD_EXT, "
        "USL_CD_JOIN, USL_NAME, USL_NAME_JOIN, USL_CALC_FOR_WORK, USL_IS_TELE, USL_IS_PODUSH, "
        "USL_ACCFI_NAME) VALUES (?, ?, ?, 1, 1, ?, ?, ?, ?, 0, 0, 0, ?)",
        {id, s.selrCd, s.group, std::string(s.code), std::string(s.code), std::string(s.name),
         std::string(s.name), std::string(s.name)});
    // Whole roubles and kopecks, so that sums are exact; the budget pays 60 %.
    const std::int64_t oms = c.rng().range(500, 4000) * 100 + c.rng().range(0, 99);
    // Adding 50 before the division rounds to the nearest kopeck: 1234.56 is 123456 kopecks, and
    // 60 % of it becomes 74074, or 740.74. Two pay types by three region types, one of them null,
    // make six prices per service.
    for (const auto& [tpp, kopecks] :
         {std::pair{kTppOms, oms}, std::pair{kTppBudget, (oms * 60 + 50) / 100}})
      for (const var::Variant& rgnTp : {var::Variant{1}, var::Variant{2}, var::Variant{}})
        c.exec(price, {++priceId, id, tpp, rgnTp, var::Date::fromYmd(kYear, 1, 1), kOwnLpuId,
                       var::Decimal{kopecks, 2}});
    // The contract price is twice the OMS price. Annexes 1 and 2 are the ones the visits filler
    // wrote.
    for (int annex : {1, 2})
      c.exec("INSERT INTO CONTRACTITM (CNTRCTANNX_ID, USL_ID, CNTRCTITM_PRICE) VALUES (?, ?, ?)",
             {annex, id, var::Decimal{oms * 2, 2}});
  }
}

// Writes the courses and cases while keeping the running ids and the shared generator. The order
// of the calls decides both the draws and the course ids, so reordering them changes the rows. It
// holds references, so the Context must outlive it.
class Writer {
 public:
  // The patient count repeats the formula in visits::fill. Visit, service and diagnosis numbers
  // continue from the maximum in the database, so the visits must be written before a Writer is
  // made.
  explicit Writer(Context& c)
      : c_(c),
        rng_(c.rng()),
        patients_(300 * c.size()),
        visit_(c.scalar("SELECT MAX(VISMD_CD) FROM VISITMED")),
        service_(c.scalar("SELECT MAX(VISUSL_ID) FROM VISITUSL")),
        visDs_(c.scalar("SELECT MAX(VISDS_ID) FROM VISITDS")) {
    // Doctors of the day hospital and of the polyclinic (their specialties' departments).
    const int doctors = 12 + c.size();
    // Repeats how FillStaff deals out specialties: the ninth of nine belongs to the day hospital,
    // so ids 9, 18 and so on go to dayStaff_.
    for (int id = 1; id <= doctors; ++id)
      ((id - 1) % 9 == 8 ? dayStaff_ : polyStaff_).push_back(id);
    // Cuts the list to doctors 1 to 6, whose specialties belong to the polyclinic; ids 7 and 8, of
    // the dental and emergency departments, drop out.
    polyStaff_.resize(std::min<std::size_t>(polyStaff_.size(), 6));
  }

  std::int32_t Patient() { return static_cast<std::int32_t>(rng_.range(1, patients_)); }
  const std::string& Diagnosis() { return rng_.pick(clinic::diagnosisCodes()); }

  // A course; its diagnoses (final, and current for one still running) and special cases.
  std::int32_t Course(ServiceIndex own, bool hasOwn, var::Variant dayService, var::Date beg,
                      var::Variant end, const Payment& pay, var::Variant parent = {}, int prs = 0) {
    // The id is returned at the end, so that callers can attach operations, chosen days or a child
    // course. A prs of 0 means that the patient is drawn here; a child course passes its parent's
    // patient instead.
    const std::int32_t id = ++course_;
    const std::int32_t patient = prs ? prs : Patient();
    const bool planned = rng_.chance(0.1);
    // Elements in braces are evaluated from left to right, so the draws among them come in a fixed
    // order. A planned course has PRSCS_NPL 1 and a coefficient from 0.50 to 0.90; of the others a
    // fifth have the coefficient without the flag. Without hasOwn the course's own service is
    // null.
    c_.exec(
        "INSERT INTO PERSCURS (PRSCS_CD, PRSCS_ID_PAR, PRS_CD, USL_ID, USL_ID_DAY, TPP_CD, "
        "PRSCS_DT_BEG, PRSCS_DT_END, PRSCS_CLOSED, PRSCS_EDIT_CLOSED, REEACCTP_ID, LPU_ID, "
        "MDPRSSET_ID, MDHLPFRM_ID, RGNSELTP_ID, PRSCS_NMB, RSLTOBR_ID, ISHDZAB_ID, PRFMD_ID, "
        "CNTRCTANNX_ID, PRSCS_REHAB, PRSCS_NPL, PRSCS_NPL_CF, PODR_ID, PRSCS_HIST_NMB, "
        "PRSCS_DSP_EXISTS, PRSCS_UUID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 1, 0, ?, ?, 3, 0, 1, ?, "
        "?, 97, ?, ?, ?, ?, ?, ?, ?, CHAR_TO_UUID(?))",
        {id,
         parent,
         patient,
         hasOwn ? var::Variant{Usl(own)} : var::Variant{},
         dayService,
         pay.tpp,
         beg,
         end,
         kOwnLpuId,
         rng_.pick(dayStaff_),
         static_cast<int>(rng_.range(101, 105)),
         static_cast<int>(rng_.range(201, 203)),
         pay.annex,
         rng_.chance(0.05) ? 1 : 0,
         planned ? var::Variant{1} : var::Variant{},
         planned || rng_.chance(0.2) ? var::Variant{var::Decimal{50 + rng_.range(0, 40), 2}}
                                     : var::Variant{},
         kDayHospital,
         fmt::format("ИБ-{:06}", id),
         rng_.chance(0.1) ? 1 : 0,
         Uuid(rng_)});
    const std::string insert =
        "INSERT INTO PERSCURSDIAGN (PRSCSDGN_ID, PRSCS_ID, DSUN_CD, DSTP_CD, PRSCSDGN_FINAL) "
        "VALUES (?, ?, ?, ?, ?)";
    // The first main diagnosis is final when the course has an end, and not final while it runs.
    c_.exec(insert, {++diagnosis_, id, Diagnosis(), 1, end.isNull() ? 0 : 1});
    // A running course gets this second row without a draw; an ended one gets it in 30 % of cases.
    if (end.isNull() || rng_.chance(0.3)) c_.exec(insert, {++diagnosis_, id, Diagnosis(), 1, 0});
    if (rng_.chance(0.3)) c_.exec(insert, {++diagnosis_, id, Diagnosis(), 2, 1});
    if (rng_.chance(0.1)) c_.exec(insert, {++diagnosis_, id, Diagnosis(), 3, 1});
    if (rng_.chance(0.05))
      c_.exec("INSERT INTO PERSCURSSPCOCCUR (PRSCS_ID, SPCOCCUR_CD) VALUES (?, '1')", {id});
    return id;
  }

  // The operation begins and ends on the same day, with count 1, under the kOperation service.
  void Operation(std::int32_t course, var::Date date) {
    c_.exec(
        "INSERT INTO PERSCURSOPER (PRSCSOP_ID, PRSCS_ID, USL_ID, PRSCSOP_DT_BEG, PRSCSOP_DT_END, "
        "PRSCSOP_CNT, MDPRSSET_ID, PRSCSOP_UUID) VALUES (?, ?, ?, ?, ?, 1, ?, CHAR_TO_UUID(?))",
        {++operation_, course, Usl(kOperation), date, date, rng_.pick(dayStaff_), Uuid(rng_)});
  }

  // Courses that end in the month (selection code 2), of every day rule.
  void EndedCourses() {
    const int count = kCoursesPerSize * c_.size();
    for (int i = 0; i < count; ++i) {
      // The end lies in the month while the start is 0 to 20 days earlier, so a course may begin
      // in the month before or last a single day.
      const var::Date end = March(static_cast<int>(rng_.range(2, 31)));
      const var::Date beg = Plus(end, -rng_.range(0, 20));
      const Payment pay = PickPayment(rng_);
      // One draw picks the kind by cumulative limits: 40 % hospital, 22 % day hospital, 10 % with
      // a day service, 8 % with chosen days, 8 % with operations alone, and 12 % parent and child
      // pairs.
      const double kind = rng_.unit();
      if (kind < 0.40) {
        Course(kStay, true, {}, beg, end, pay);
      } else if (kind < 0.62) {
        const std::int32_t id = Course(kDayStay, true, {}, beg, end, pay);
        if (rng_.chance(0.2)) Operation(id, beg);  // billed with the course's own service
      } else if (kind < 0.72) {
        // Own service null, day service set: the one kind here that fills USL_ID_DAY.
        const std::int32_t id = Course(kDayStay, false, Usl(kDayRate), beg, end, pay);
        // The offset is bounded by the length of the course, so the operation falls within it; a
        // one-day course leaves 0 as the single choice.
        Operation(id, Plus(beg, rng_.range(0, end.days - beg.days)));
      } else if (kind < 0.80) {
        const std::int32_t id = Course(kChosen, true, {}, beg, end, pay);
        // Zero is possible and gives a course without a chosen day.
        const int days = static_cast<int>(rng_.range(0, 4));
        for (int d = 0; d < days; ++d)
          c_.exec("INSERT INTO PERSCURSDT (PRSCS_ID, PRSCSDT_DT) VALUES (?, ?)",
                  {id, Plus(beg, d)});
      } else if (kind < 0.88) {
        // Neither service: billed by its operations.
        const std::int32_t id = Course(kStay, false, {}, beg, end, pay);
        Operation(id, beg);
        if (rng_.chance(0.5)) Operation(id, end);
      } else {
        // A parent course that ended last month or this, with a child course ending this month.
        const var::Date parentEnd = rng_.chance(0.5) ? Plus(beg, -1) : end;
        const var::Date parentBeg = Plus(parentEnd, -rng_.range(0, 10));
        const std::int32_t parent = Course(kStay, true, {}, parentBeg, parentEnd, pay);
        // Course returns just the id and has drawn the patient itself, so the patient is read back
        // from the new row for the child course.
        db::Statement& prs = c_.statement("SELECT PRS_CD FROM PERSCURS WHERE PRSCS_CD = ?");
        prs.execute(c_.tx(), {parent});
        prs.fetch();
        const int patient = static_cast<int>(prs.value(0).asInt());
        prs.close();
        // The child may not begin before its parent. With an end on the 20th and a drawn start on
        // the 5th, a parent running from the 12th to the 20th moves the child's start to the 12th.
        Course(kDayStay, true, {}, std::max(beg, parentBeg), end, pay, parent, patient);
      }
    }
  }

  // Long-term courses billed in each month they run (selection code 5).
  void RunningCourses() {
    const int count = kRunningCoursesPerSize * c_.size();
    for (int i = 0; i < count; ++i) {
      // Starts lie between 1 February and 20 March.
      const var::Date beg = rng_.chance(0.5)
                                ? var::Date::fromYmd(kYear, 2, static_cast<int>(rng_.range(1, 28)))
                                : March(static_cast<int>(rng_.range(1, 20)));
      const double e = rng_.unit();
      // 40 % have no end, 30 % end from 21 to 31 March and 30 % on 10 April. The earliest end is
      // after the latest start, so each course runs during March.
      const var::Variant end = e < 0.4   ? var::Variant{}
                               : e < 0.7 ? var::Variant{March(static_cast<int>(rng_.range(21, 31)))}
                                         : var::Variant{var::Date::fromYmd(kYear, 4, 10)};
      Course(kLongTerm, true, {}, beg, end, {kTppOms, {}});
    }
  }

  // Psychiatric courses, cycling through the length classes.
  void PsychCourses() {
    const int count = kPsychCoursesPerSize * c_.size();
    for (int i = 0; i < count; ++i) {
      // Drawn for the open classes too, which then count their start from 31 March and set closed
      // to null.
      const var::Date end = March(static_cast<int>(rng_.range(2, 31)));
      var::Date beg = end;
      var::Variant closed = end;
      switch (i % 5) {
        case 0:  // at most 45 days
          beg = Plus(end, -rng_.range(5, 45));
          break;
        case 1:  // just over 45
          beg = Plus(end, -rng_.range(46, 59));
          break;
        case 2:  // several months
          beg = Plus(end, -rng_.range(70, 130));
          break;
        case 3:  // still open, long
          beg = Plus(March(31), -rng_.range(50, 140));
          closed = var::Variant{};
          break;
        default:  // still open, not long enough to bill
          beg = Plus(March(31), -rng_.range(5, 44));
          closed = var::Variant{};
          break;
      }
      // The contract test comes first and wins where both match. Of the first 16 courses, 6 and 13
      // are by contract, 3, 7, 11 and 15 on the budget, the rest OMS. The cycles 5, 7 and 4 share
      // no factor, so in a long run each length class meets each pay kind.
      const Payment pay =
          i % 7 == 6 ? Payment{{}, 2} : Payment{i % 4 == 3 ? kTppBudget : kTppOms, {}};
      const std::int32_t id = Course(kPsych, true, {}, beg, closed, pay);
      if (rng_.chance(0.2)) Operation(id, March(static_cast<int>(rng_.range(1, 28))));
    }
  }

  // Completed cases of two to four visit services; the last closes the case.
  void Cases() {
    const int count = kCasesPerSize * c_.size();
    const std::string visit =
        "INSERT INTO VISITMED (VISMD_CD, PRS_CD, VIS_DT, LPU_ID, MDPRSSET_ID, VISGL_CD, "
        "RSLTOBR_ID, ISHDZAB_ID, MDHLPFRM_ID, PRFMD_ID, PODR_ID, PLCVIS_ID, VISMD_REHAB) VALUES "
        "(?, ?, ?, ?, ?, 2, 301, 304, 3, 97, ?, 1, 0)";
    const std::string service =
        "INSERT INTO VISITUSL (VISUSL_ID, VISMD_CD, USL_CD, VISUSL_CNT, VISUSL_QTY, TPP_CD, "
        "REEACCTP_ID, VISUSL_IN_REE, PRSSL_ID, PRSSL_CLOSED, VISUSL_EDIT_CLOSED, CNTRCTANNX_ID, "
        "VISUSL_UUID) VALUES (?, ?, ?, 1, 1, ?, 0, ?, ?, ?, 1, ?, CHAR_TO_UUID(?))";
    for (int i = 0; i < count; ++i) {
      // Case ids start from 1, so PERSSLUCH must be empty before this.
      const std::int32_t id = i + 1;
      const std::int32_t patient = Patient();
      const Payment pay = PickPayment(rng_);
      const int visits = static_cast<int>(rng_.range(2, 4));
      // Starting by the 20th keeps the case in the month: four visits have three gaps of at most 3
      // days, so the last falls on the 29th at the latest.
      const var::Date beg = March(static_cast<int>(rng_.range(1, 20)));
      const std::string& ds = Diagnosis();
      var::Date date = beg;
      for (int v = 0; v < visits; ++v) {
        const bool closing = v == visits - 1;
        c_.exec(visit, {++visit_, patient, date, kOwnLpuId, rng_.pick(polyStaff_), kPolyclinic});
        // The visit services carry the case id, and the last one alone has PRSSL_CLOSED 1. That
        // one is marked for the registry without a draw; the earlier ones are left out in 5 % of
        // cases.
        c_.exec(service, {++service_, visit_, visits::kFirstServiceId, pay.tpp,
                          closing || !rng_.chance(0.05) ? 1 : 0, id, closing ? 1 : 0, pay.annex,
                          Uuid(rng_)});
        // The closing service alone gets a diagnosis, the same as the case. The date moves on just
        // for the other visits, so after the loop it is still that of the last visit.
        if (closing)
          c_.exec(
              "INSERT INTO VISITDS (VISDS_ID, VISUSL_ID, DSUN_CD, DSCH_CD, DSTP_CD) VALUES "
              "(?, ?, ?, 2, 1)",
              {++visDs_, service_, ds});
        else
          date = Plus(date, rng_.range(1, 3));
      }
      // Written after its visits because the end date is known only then. Payment and annex are
      // those of the visit services.
      c_.exec(
          "INSERT INTO PERSSLUCH (PRSSL_ID, PRS_CD, USL_CD, DSUN_CD, PRSSL_UUID, TPP_CD, "
          "PRSSL_DT_BEG, PRSSL_DT_END, REEACCTP_ID, LPU_ID, RGNSELTP_ID, CNTRCTANNX_ID, VISGL_ID, "
          "PRSSL_REHAB, PLCVIS_ID, PRSSL_USL_PAY, PRSSL_EDIT_CLOSED) VALUES (?, ?, ?, ?, "
          "CHAR_TO_UUID(?), ?, ?, ?, 0, ?, 0, ?, 2, 0, 1, 1, 1)",
          {id, patient, Usl(kCase), ds, Uuid(rng_), pay.tpp, beg, date, kOwnLpuId, pay.annex});
      if (rng_.chance(0.05))
        c_.exec("INSERT INTO PERSSLUCHSPCOCCUR (PRSSL_ID, SPCOCCUR_CD) VALUES (?, '5')", {id});
    }
  }

 private:
  Context& c_;
  Rng& rng_;
  int patients_;
  std::vector<std::int32_t> dayStaff_, polyStaff_;
  // Last numbers used, raised before each insert.
  std::int64_t visit_, service_, visDs_;
  // These start from zero rather than from the database, so the course tables must hold no rows
  // yet; a second run would repeat the ids.
  std::int32_t course_ = 0, diagnosis_ = 0, operation_ = 0;
};

}  // namespace

std::string RandomUuid(Rng& rng) {
  return Uuid(rng);
}

// Services come first because they draw from the same generator. The three course methods share
// one id counter, so their order fixes the course numbers.
void fill(Context& c) {
  FillServices(c);
  Writer w{c};
  w.EndedCourses();
  w.RunningCourses();
  w.PsychCourses();
  w.Cases();
}

void addToDatabase(const std::filesystem::path& file, int size, std::uint64_t seed,
                   const db::Credentials& credentials) {
  auto attachment = db::Attachment::open(file.string(), credentials);
  {
    // The inner block ends the lives of the context and the transaction before the attachment is
    // closed.
    db::Transaction tx{attachment, db::Tpb::write()};
    Context context{attachment, tx, size, seed};
    context.beginFiller("sources");
    fill(context);
    // The federal kinds are made from the courses and cases just written, so this has to follow
    // the sources.
    context.beginFiller("federal");
    federal::fill(context);
    context.beginFiller("workbooks");
    workbooks::fill(context);
    context.beginFiller("left-out");
    leftout::fill(context);
    context.beginFiller("fund");
    fund::completeSources(context);
    context.beginFiller("dbf-kinds");
    dbfkinds::fill(context);
    // The one commit covers all the fillers; an exception in one of them skips it.
    tx.commit();
  }
  attachment.close();
}

}  // namespace demo::sources
