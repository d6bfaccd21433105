// The demo clinic's registry types, the patient data they read, and the accounts of the demo
// month with a previous calculation bound to them. The same size and seed give the same rows.
//
// The data is made so that calculating the month shows each part at work: every type's criterion
// has rows that meet it and rows that just miss it (a status or privilege that begins or ends
// inside the month, a patient who turns 18 in it, a patient without an insurance number, a
// status held in two periods of which the first ended long ago); the accounts remember the
// groups of the previous rows (insurer, region, registry type, service group, contract), so the
// new rows of each group are bound to them; one account belongs to an insurer whose policies
// passed to another, and loses its rows at the calculation.
#include "demo/accounts.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "demo/clinic.h"
#include "demo/demo.h"
#include "demo/visits.h"

namespace demo::accounts {
namespace {

using clinic::kOwnLpuId;

// Social statuses (the settings SCST_ID_WORKING, _UNORGANIZ, _ORGANIZ, _PENS name them).
constexpr std::int32_t kWorking = 1;
constexpr std::int32_t kUnorganized = 2;
constexpr std::int32_t kOrganized = 3;
constexpr std::int32_t kPensioner = 4;

// The service group of emergency help, which the emergency type bills.
constexpr std::int32_t kEmergencyGroup = 4;

// The privilege whose holders the privilege type bills (PRVLG 1, code 926).
constexpr std::int32_t kBilledPrivilege = 1;

var::Date Day(int year, int month, int day) {
  return var::Date::fromYmd(year, month, day);
}

// The first day of the demo month, at which ages are counted.
var::Date MonthStart() {
  return Day(visits::kYear, visits::kMonth, 1);
}

// Registry types ----------------------------------------------------------------------------

struct Criterion {
  std::int16_t id;
  std::int32_t priority;
  bool checked;
};

// The fixed catalogue; the clinic uses five criteria. Criterion 1 would come first but is
// switched off; 4 is on, but its only type is not enabled.
constexpr Criterion kCriteria[] = {
    {1, 5, false},    {2, 40, true},    {3, 20, true},    {4, 15, true},    {5, 30, true},
    {6, 106, false},  {7, 50, true},    {8, 10, true},    {9, 109, false},  {10, 110, false},
    {11, 111, false}, {12, 112, false}, {13, 113, false}, {14, 114, false}, {16, 116, false},
    {17, 117, false}, {18, 118, false},
};

struct RegistryType {
  std::int16_t code;
  std::int16_t criterion;
  bool enabled;
  bool snilsRequired;
  const char* name;
};

constexpr RegistryType kTypes[] = {
    {kTypeEmergency, 8, true, false, "Неотложная и скорая медицинская помощь"},
    {kTypePrivilege, 3, true, true, "Льготные категории граждан"},
    {kTypePrevention, 5, true, false, "Диспансеризация и профилактические осмотры"},
    {kTypePensioner, 2, true, false, "Пенсионеры"},
    {kTypeChildren, 7, true, false, "Дети до 18 лет"},
    {kTypeDental, 4, false, false, "Стоматология (не используется)"},
    {kTypeOncology, 1, true, false, "Онкология"},
};

// A service of the visits filler by its printed code.
var::Variant ServiceByCode(Context& c, const char* code) {
  const auto rows = c.select("SELECT USL_CD FROM USL WHERE USL_CD_JOIN = ?", {code});
  return rows.empty() ? var::Variant{} : rows.front()[0];
}

void FillTypes(Context& c) {
  for (const Criterion& k : kCriteria)
    c.exec("INSERT INTO REETPCRIT (REETPCRT_ID, REETPCRT_CHECKED, REETPCRT_PRTY) VALUES (?, ?, ?)",
           {k.id, k.checked ? 1 : 0, k.priority});
  // Every demo service is of service type 1 (USLTP_ID_STD).
  for (const RegistryType& t : kTypes)
    c.exec(
        "INSERT INTO REETYPE (REETP_CD, REETPCRT_ID, REETP_ENABLED, REETP_SNILS_REQ, USLTP_ID, "
        "REETP_NAME) VALUES (?, ?, ?, ?, 1, ?)",
        {t.code, t.criterion, t.enabled ? 1 : 0, t.snilsRequired ? 1 : 0, t.name});

  const std::string prm =
      "INSERT INTO REETPPRM (REETP_CD, DSUN_CD, USL_ID, USLGRP_CD, SCST_ID, PRVLG_ID, "
      "VIS_AGE_EXT_BEG, VIS_AGE_EXT_END) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
  c.exec(prm, {kTypeEmergency, {}, {}, kEmergencyGroup, {}, {}, {}, {}});
  c.exec(prm, {kTypePrivilege, {}, {}, {}, {}, kBilledPrivilege, {}, {}});
  for (const char* code : {"1.2.3.079", "1.2.3.080"})
    c.exec(prm, {kTypePrevention, {}, ServiceByCode(c, code), {}, {}, {}, {}, {}});
  c.exec(prm, {kTypePensioner, {}, {}, {}, kPensioner, {}, {}, {}});
  // Up to 17 years and 11 months: a patient who turns 18 in the month is a child before his
  // birthday only.
  c.exec(prm, {kTypeChildren, {}, {}, {}, {}, {}, var::Decimal{0, 2}, var::Decimal{1711, 2}});
  for (const char* ds : {"K021", "K040"}) c.exec(prm, {kTypeDental, ds, {}, {}, {}, {}, {}, {}});
  for (const char* ds : {"C509", "C61"})
    c.exec(prm, {kTypeOncology, ds, ServiceByCode(c, "1.2.3.001"), {}, {}, {}, {}, {}});
}

// Patients ------------------------------------------------------------------------------------

struct Patient {
  std::int32_t prs;
  var::Date birth;
  int age;  // in full years on the first day of the month
};

// An insurance number "123-456-789 01" with its check number.
std::string Snils(Rng& rng) {
  int digits[9];
  int sum = 0;
  for (int i = 0; i < 9; ++i) {
    digits[i] = static_cast<int>(rng.range(i == 0 ? 1 : 0, 9));
    sum += digits[i] * (9 - i);
  }
  const int check = sum < 100 ? sum : (sum % 101 == 100 ? 0 : sum % 101);
  return fmt::format("{}{}{}-{}{}{}-{}{}{} {:02}", digits[0], digits[1], digits[2], digits[3],
                     digits[4], digits[5], digits[6], digits[7], digits[8], check);
}

int AgeAt(var::Date birth, var::Date at) {
  int by, bm, bd, y, m, d;
  birth.toYmd(by, bm, bd);
  at.toYmd(y, m, d);
  return y - by - ((m < bm || (m == bm && d < bd)) ? 1 : 0);
}

// Everybody the visits, policies and cards name gets a row; the children whose visits are billed
// on a parent's policy are children.
std::vector<Patient> FillPersons(Context& c) {
  Rng& rng = c.rng();
  std::vector<std::int32_t> minors;
  for (const auto& row :
       c.select("SELECT DISTINCT PRS_CD FROM VISITMED WHERE PRS_ID_PAR IS NOT NULL ORDER BY 1"))
    minors.push_back(static_cast<std::int32_t>(row[0].asInt()));
  std::vector<Patient> patients;
  for (const auto& row : c.select("SELECT PRS_CD FROM VISITMED UNION SELECT PRS_CD FROM PERSINS "
                                  "UNION SELECT PRS_CD FROM PERSCRD UNION SELECT PRS_CD FROM "
                                  "PERSPRVLG ORDER BY 1")) {
    if (row[0].isNull()) continue;
    const auto prs = static_cast<std::int32_t>(row[0].asInt());
    const bool minor = std::binary_search(minors.begin(), minors.end(), prs);
    var::Date birth;
    const double r = rng.unit();
    if (!minor && r < 0.03) {
      // Turns 18 in the demo month.
      birth = Day(visits::kYear - 18, visits::kMonth, static_cast<int>(rng.range(2, 28)));
    } else {
      const int age = minor || r < 0.2 ? static_cast<int>(rng.range(0, 17))
                      : r < 0.72       ? static_cast<int>(rng.range(18, 59))
                                       : static_cast<int>(rng.range(60, 92));
      // `age` full years on the first day of the month.
      const int month = static_cast<int>(rng.range(1, 12));
      const int day = static_cast<int>(rng.range(1, 28));
      const bool birthdayPassed = month < visits::kMonth || (month == visits::kMonth && day == 1);
      birth = Day(visits::kYear - age - (birthdayPassed ? 0 : 1), month, day);
    }
    c.exec("INSERT INTO PERSON (PRS_CD, PRS_DT_BITH, PRS_SNILS) VALUES (?, ?, ?)",
           {prs, birth, rng.chance(0.92) ? var::Variant{Snils(rng)} : var::Variant{}});
    patients.push_back({prs, birth, AgeAt(birth, MonthStart())});
  }
  return patients;
}

// The same day `years` later (28 February for 29 February).
var::Date YearsAfter(var::Date date, int years) {
  int y, m, d;
  date.toYmd(y, m, d);
  if (m == 2 && d == 29) d = 28;
  return Day(y + years, m, d);
}

var::Date Later(var::Date a, var::Date b) {
  return a.days < b.days ? b : a;
}

void FillSocialStatuses(Context& c, const std::vector<Patient>& patients) {
  for (auto [id, name] : {std::pair{kWorking, "Работающий"},
                          {kUnorganized, "Неорганизованный ребенок"},
                          {kOrganized, "Организованный ребенок"},
                          {kPensioner, "Пенсионер"}})
    c.exec("INSERT INTO SOCST (SCST_ID, SCST_NAME) VALUES (?, ?)", {id, name});

  Rng& rng = c.rng();
  std::int32_t id = 0;
  auto status = [&](std::int32_t prs, std::int32_t scst, var::Date begin, const var::Variant& end) {
    c.exec(
        "INSERT INTO PERSSOCST (PRSSCST_ID, PRS_CD, SCST_ID, PRSSCST_DT_BEG, PRSSCST_DT_END) "
        "VALUES (?, ?, ?, ?, ?)",
        {++id, prs, scst, begin, end});
  };
  const var::Date lastYear = Day(visits::kYear - 1, 12, 31);
  for (const Patient& p : patients) {
    if (p.age < 7) {
      status(p.prs, kUnorganized, p.birth, {});
    } else if (p.age < 18) {
      int y, m, d;
      p.birth.toYmd(y, m, d);
      status(p.prs, kOrganized, Day(y + 7, 9, 1), {});
    } else if (p.age < 60) {
      if (!rng.chance(0.75)) continue;
      const var::Date adult = Later(YearsAfter(p.birth, 18), Day(2000, 1, 1));
      const var::Date since{
          static_cast<std::int32_t>(rng.range(adult.days, std::max(adult.days, lastYear.days)))};
      if (p.age >= 55 && rng.chance(0.3)) {
        // Retires during the demo month: his visits before the day are not a pensioner's.
        const int day = static_cast<int>(rng.range(5, 25));
        status(p.prs, kWorking, since, Day(visits::kYear, visits::kMonth, day - 1));
        status(p.prs, kPensioner, Day(visits::kYear, visits::kMonth, day), {});
      } else if (rng.chance(0.1)) {
        // A break in work.
        const var::Date end{since.days + static_cast<std::int32_t>(rng.range(200, 900))};
        status(p.prs, kWorking, since, end);
        status(p.prs, kWorking, var::Date{end.days + static_cast<std::int32_t>(rng.range(30, 400))},
               {});
      } else {
        status(p.prs, kWorking, since, {});
      }
    } else {
      if (!rng.chance(0.85)) continue;
      const var::Date retired = YearsAfter(p.birth, 60);
      if (retired.days < Day(2018, 1, 1).days && rng.chance(0.2)) {
        // Back at work for two years: the first pensioner period ended long before the month.
        status(p.prs, kPensioner, retired, Day(2019, 1, 31));
        status(p.prs, kWorking, Day(2019, 2, 1), Day(2021, 6, 30));
        status(p.prs, kPensioner, Day(2021, 7, 1), {});
      } else {
        status(p.prs, kPensioner, retired, {});
      }
    }
  }
  // Statuses the clinic adds later take their ids after these.
  db::Statement& advance =
      c.statement("SELECT GEN_ID(GEN_PRSSCST_ID, CAST(? AS INTEGER)) FROM RDB$DATABASE");
  advance.execute(c.tx(), {id});
  while (advance.fetch()) {
  }
  advance.close();
}

// Privileges beside those of the visits filler: some begin inside the month, some ended in the
// year before it.
void FillPrivileges(Context& c, const std::vector<Patient>& patients) {
  Rng& rng = c.rng();
  const auto last = c.select("SELECT COALESCE(MAX(PRSPRVLG_ID), 0) FROM PERSPRVLG");
  auto id = static_cast<std::int32_t>(last.front()[0].asInt());
  const std::string insert =
      "INSERT INTO PERSPRVLG (PRSPRVLG_ID, PRS_CD, PRVLG_ID, PRSPRVLG_DT_BEG, PRSPRVLG_DT_END, "
      "PRSPRVLG_NMB) VALUES (?, ?, ?, ?, ?, ?)";
  for (const Patient& p : patients) {
    const double r = rng.unit();
    if (r < 0.03)
      c.exec(insert, {++id,
                      p.prs,
                      kBilledPrivilege,
                      Day(visits::kYear, visits::kMonth, static_cast<int>(rng.range(8, 22))),
                      {},
                      fmt::format("{:06}", rng.range(0, 999999))});
    else if (r < 0.05)
      c.exec(insert, {++id, p.prs, kBilledPrivilege, Day(2020, 1, 1),
                      Day(visits::kYear - 1, 12, 31), fmt::format("{:06}", rng.range(0, 999999))});
  }
}

// Accounts and the previous calculation ----------------------------------------------------

struct Kind {
  std::int32_t id = 0;
  var::Variant tpp;
  var::Date begin, end;
};

// What the accounts of a kind are formed by: the values of the rows they take.
struct AccountGroup {
  var::Variant insurer;  // INSC_CD
  var::Variant region;   // RGN_CD
  var::Variant rgnTp;    // RGNTP_CD
  var::Variant type;     // REETP_CD
  var::Variant contract;
  std::vector<std::int32_t> serviceGroups;
};

struct Account {
  const Kind* kind;
  std::string name;
  AccountGroup group;
  int fmtOut;
  bool roundingCorrection;
  var::Variant customer;
  var::Variant contractType;
};

// Integers or Null, Null equal to Null.
bool Same(const var::Variant& a, const var::Variant& b) {
  return a.isNull() ? b.isNull() : (!b.isNull() && a.asInt() == b.asInt());
}

// A visit service of the month that a previous row can be made of.
struct Source {
  var::Variant visUsl, visMd, prs, visDt, usl, uslRee, ds, qty, annex, contract, tpp, group, payCf;
};

class AccountWriter {
 public:
  // Reads the month's billable visit services once, in their order, and which insurers hold
  // the policies of each patient.
  AccountWriter(Context& c, var::Date first, var::Date last) : c_(c) {
    db::Statement& st = c.statement(
        "SELECT VU.VISUSL_ID, VM.VISMD_CD, VM.PRS_CD, VM.VIS_DT, VU.USL_CD, B.USL_CD, "
        "VD.DSUN_CD, VU.VISUSL_CNT * VU.VISUSL_QTY, VU.CNTRCTANNX_ID, A.CNTRCT_ID, VU.TPP_CD, "
        "B.USLGRP_CD, IIF(B.USL_IS_TELE = 1, 0.5, 1.0) "
        "FROM VISITUSL VU JOIN VISITMED VM ON VM.VISMD_CD = VU.VISMD_CD "
        "JOIN USL U ON U.USL_CD = VU.USL_CD "
        "JOIN USL B ON B.USL_CD = COALESCE(U.USL_CD_REE, U.USL_CD) "
        "LEFT JOIN VISITDS VD ON VD.VISUSL_ID = VU.VISUSL_ID AND VD.DSTP_CD = 1 "
        "LEFT JOIN CONTRACTANNX A ON A.CNTRCTANNX_ID = VU.CNTRCTANNX_ID "
        "WHERE VM.VIS_DT BETWEEN ? AND ? AND VM.LPU_ID = ? AND B.SELR_CD = 1 "
        "AND VU.VISUSL_ID_PAR IS NULL AND VU.REEACCTP_ID = 0 ORDER BY VU.VISUSL_ID");
    st.execute(c.tx(), {first, last, kOwnLpuId});
    while (st.fetch()) {
      const auto r = st.row();
      sources_.push_back(
          {r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12]});
    }
    st.close();
    used_.assign(sources_.size(), false);
    for (const auto& r : c.select("SELECT DISTINCT PRS_CD, INSC_CD FROM PERSINS"))
      if (!r[0].isNull() && !r[1].isNull()) policies_.insert({r[0].asInt(), r[1].asInt()});
  }

  void Write(const Account& a) {
    const std::int32_t account = ++accountId_;
    c_.exec(
        "INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_CORR_USL_SM_REQ, "
        "REEACC_FMTOUT_ID, RGN_CD, CNTRCTTP_ID, CNTRCT_ID, REEACC_NMB, REEACC_DT, "
        "REEACC_FILENAME, REEACC_PLAT_REQ, CUST_ID, REEACC_NAME, REEACCTP_ID) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 0)",
        {account, a.kind->id, a.roundingCorrection ? 1 : 0, a.fmtOut, a.group.region,
         a.contractType, a.group.contract,
         fmt::format("{:02}{:02}-{:02}", visits::kMonth, visits::kYear % 100, account),
         Day(visits::kYear, visits::kMonth + 1, 3),
         fmt::format("{}_{:02}{:02}_{:02}", clinic::kOwnLpuCode, visits::kYear % 100,
                     visits::kMonth, account),
         a.customer, a.name});
    for (const std::int32_t serviceGroup : a.group.serviceGroups)
      WritePreviousRows(a, account, serviceGroup);
  }

 private:
  bool Matches(const Source& s, const Account& a, std::int32_t serviceGroup) const {
    const var::Date date = s.visDt.asDate();
    return date >= a.kind->begin && date <= a.kind->end && !s.group.isNull() &&
           s.group.asInt() == serviceGroup && Same(s.tpp, a.kind->tpp) &&
           Same(s.contract, a.group.contract) &&
           (a.group.insurer.isNull() ||
            policies_.count({s.prs.asInt(), a.group.insurer.asInt()}) > 0);
  }

  // The price the earlier calculation found: the price list's for OMS and budget, the
  // contract item's with its pay kind for a contract service; 0 without one.
  var::Variant PriceOf(const Source& s, const Account& a) {
    std::vector<std::vector<var::Variant>> found;
    if (!s.annex.isNull())
      found = c_.select(
          "SELECT FIRST 1 CAST(ROUND(I.CNTRCTITM_PRICE * K.PKND_CF, 2) AS NUMERIC(15,2)) "
          "FROM CONTRACTITM I JOIN CONTRACTANNX X ON X.CNTRCTANNX_ID = I.CNTRCTANNX_ID "
          "JOIN CONTRACT C ON C.CNTRCT_ID = X.CNTRCT_ID "
          "JOIN PAYKIND K ON K.PKND_ID = C.PKND_ID "
          "WHERE I.CNTRCTANNX_ID = ? AND I.USL_ID = ?",
          {s.annex, s.uslRee});
    else
      found = c_.select(
          "SELECT FIRST 1 USLPR_PRICE FROM USLPRICE WHERE USL_CD = ? AND TPP_CD = ? "
          "AND RGNTP_CD IS NOT DISTINCT FROM CAST(? AS SMALLINT) AND USLPR_DT <= ? "
          "AND LPU_ID = ? ORDER BY USLPR_DT DESC",
          {s.uslRee, s.tpp, a.group.rgnTp, s.visDt, kOwnLpuId});
    return found.empty() || found[0][0].isNull() ? var::Variant{var::Decimal{0, 2}} : found[0][0];
  }

  // `size` rows of the group, from the first visit services that match it and that no other
  // group took.
  void WritePreviousRows(const Account& a, std::int32_t account, std::int32_t serviceGroup) {
    int left = c_.size();
    for (std::size_t i = 0; i < sources_.size() && left > 0; ++i) {
      const Source& s = sources_[i];
      if (used_[i] || !Matches(s, a, serviceGroup)) continue;
      used_[i] = true;
      --left;
      // A visit of another region's patient is billed for its own date.
      const bool ownDate = !a.group.rgnTp.isNull() && a.group.rgnTp.asInt() == 2;
      const var::Variant price = PriceOf(s, a);
      c_.exec(
          "INSERT INTO REESTR (REEHD_ID, REEHDITM_ID, PRS_CD, PRS_CD_PAR, USL_ID, USL_ID_REE, "
          "DSUN_CD, VIS_DT, VISUSL_QTY, DT_BEG, DT_END, TPP_CD, INSC_CD, RGN_CD, RGNTP_CD, "
          "VISMD_CD, VISUSL_ID, PRSSL_CLOSED, SELR_CD, REEACCTP_ID, VISMD_CNT, PRSCS_NMB, "
          "CNTRCT_ID, CNTRCTANNX_ID, CLCR_CD, USLPR_PRICE, PRSCS_PRICE, REE_PAY_CF, REE_UET_CF, "
          "REE_CASE_ID, REETP_CD, USL_SM, REEACC_ID) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1, 0, 1, 1, ?, ?, 1, ?, "
          "0, ?, 1, ?, ?, CAST(ROUND(CAST(? AS NUMERIC(15,2)) * CAST(? AS NUMERIC(15,2)) * "
          "CAST(? AS NUMERIC(9,2)), 2) AS NUMERIC(15,2)), ?)",
          {visits::kPeriod,
           a.kind->id,
           s.prs,
           s.prs,
           s.usl,
           s.uslRee,
           s.ds,
           s.visDt,
           s.qty,
           ownDate ? s.visDt : var::Variant{a.kind->begin},
           ownDate ? s.visDt : var::Variant{a.kind->end},
           a.kind->tpp,
           a.group.insurer,
           a.group.region,
           a.group.rgnTp,
           s.visMd,
           s.visUsl,
           a.group.contract,
           s.annex,
           price,
           s.payCf,
           ++caseNo_[a.kind->id],
           a.group.type,
           s.qty,
           price,
           s.payCf,
           account});
    }
  }

  Context& c_;
  std::vector<Source> sources_;
  std::vector<bool> used_;
  std::set<std::pair<std::int64_t, std::int64_t>> policies_;
  std::int32_t accountId_ = 0;
  std::map<std::int32_t, std::int32_t> caseNo_;
};

std::vector<Kind> MonthKinds(Context& c) {
  std::vector<Kind> kinds;
  for (const auto& r : c.select("SELECT REEHDITM_ID, TPP_CD, REEHDITM_DT_BEG, REEHDITM_DT_END FROM "
                                "REEHDITM WHERE REEHD_ID = ? AND LPU_ID = ? AND REEHDITM_LEV = 0 "
                                "ORDER BY REEHDITM_ID",
                                {visits::kPeriod, kOwnLpuId}))
    kinds.push_back({static_cast<std::int32_t>(r[0].asInt()), r[1], r[2].asDate(), r[3].asDate()});
  return kinds;
}

const Kind* KindOf(const std::vector<Kind>& kinds, const var::Variant& tpp) {
  for (const Kind& k : kinds)
    if (k.tpp.isNull() ? tpp.isNull() : (!tpp.isNull() && k.tpp.asInt() == tpp.asInt())) return &k;
  return nullptr;
}

struct Insurer {
  var::Variant code, region, name;
};

Insurer FirstInsurer(Context& c, const std::string& condition,
                     std::initializer_list<var::Variant> params) {
  const auto rows = c.select(
      "SELECT FIRST 1 I.INSC_CD, I.RGN_CD, I.INSC_NAME FROM INSCOMP I "
      "JOIN REGION R ON R.RGN_CD = I.RGN_CD WHERE " +
          condition + " ORDER BY I.INSC_CD",
      params);
  if (rows.empty()) return {};
  return {rows[0][0], rows[0][1], rows[0][2]};
}

void FillAccounts(Context& c) {
  const std::vector<Kind> kinds = MonthKinds(c);
  const Kind* oms = KindOf(kinds, var::Variant{clinic::kTppOms});
  const Kind* budget = KindOf(kinds, var::Variant{clinic::kTppBudget});
  const Kind* contracts = KindOf(kinds, var::Variant{});
  const std::string region(clinic::kMainRegionCode);

  // The main region's active insurer, the closed one whose policies passed to it, and another
  // region's insurer of the inter-territorial patients.
  const Insurer main =
      FirstInsurer(c, "I.RGN_CD = ? AND I.INSC_DT_END IS NULL AND I.INSC_ID_DLG IS NULL", {region});
  const Insurer closed = FirstInsurer(
      c, "I.INSC_ID_DLG = CAST(? AS INTEGER) AND I.INSC_DT_END IS NOT NULL", {main.code});
  const Insurer other = FirstInsurer(c, "R.RGNTP_CD = 2 AND I.INSC_DT_END IS NULL", {});

  std::vector<Account> accounts;
  if (oms && !main.code.isNull()) {
    auto omsAccount = [&](const std::string& name, const var::Variant& type,
                          std::vector<std::int32_t> groups, int fmtOut = 0, bool rounding = false) {
      accounts.push_back({oms,
                          "ОМС: " + name,
                          AccountGroup{main.code, region, 1, type, {}, std::move(groups)},
                          fmtOut,
                          rounding,
                          main.code,
                          {}});
    };
    omsAccount(main.name.text(), {}, {3, 2, kEmergencyGroup});
    omsAccount("неотложная помощь", kTypeEmergency, {kEmergencyGroup});
    omsAccount("льготные категории", kTypePrivilege, {3, 2});
    omsAccount("диспансеризация и профилактические осмотры", kTypePrevention, {3}, 4);
    omsAccount("пенсионеры", kTypePensioner, {3, 2}, 0, true);
    omsAccount("дети", kTypeChildren, {3, kEmergencyGroup});
    if (!other.code.isNull())
      accounts.push_back({oms,
                          "Межтерриториальные расчеты: " + other.name.text(),
                          AccountGroup{other.code, other.region, 2, {}, {}, {3, kEmergencyGroup}},
                          0,
                          false,
                          other.code,
                          {}});
    if (!closed.code.isNull())
      accounts.push_back({oms,
                          "ОМС: " + closed.name.text() + " (прекратила деятельность)",
                          AccountGroup{closed.code, region, 1, {}, {}, {3}},
                          0,
                          false,
                          closed.code,
                          {}});
  }
  if (budget && !main.code.isNull())
    accounts.push_back({budget,
                        "Бюджет: " + main.name.text(),
                        AccountGroup{main.code, region, {}, {}, {}, {3, 2, kEmergencyGroup}},
                        0,
                        false,
                        {},
                        {}});
  if (contracts)
    for (const auto& r :
         c.select("SELECT CNTRCT_ID, CNTRCTTP_ID, INSC_ID, CNTRCT_NMB_REG FROM CONTRACT "
                  "WHERE LPU_ID = ? ORDER BY CNTRCT_ID",
                  {kOwnLpuId}))
      accounts.push_back({contracts, "Договор " + r[3].stringOr(""),
                          AccountGroup{{}, {}, {}, {}, r[0], {3, 2, kEmergencyGroup}}, 1, false,
                          r[2], r[1]});

  if (accounts.empty()) return;
  var::Date first = kinds.front().begin, last = kinds.front().end;
  for (const Kind& k : kinds) {
    first = std::min(first, k.begin);
    last = std::max(last, k.end);
  }
  AccountWriter writer{c, first, last};
  for (const Account& a : accounts) writer.Write(a);

  // The previous calculation's totals, as the calculation leaves them.
  c.exec(
      "UPDATE REEACCOUNT A SET A.REEACC_SM = (SELECT SUM(R.USL_SM) FROM REESTR R "
      "WHERE R.REEACC_ID = A.REEACC_ID)");
  c.exec(
      "UPDATE REEHDITM K SET K.REEHDITM_SM = (SELECT SUM(R.USL_SM) FROM REESTR R "
      "WHERE R.REEHDITM_ID = K.REEHDITM_ID AND R.PRSSL_CLOSED = 1) "
      "WHERE K.REEHD_ID = ? AND K.LPU_ID = ? AND K.REEHDITM_LEV = 0",
      {visits::kPeriod, kOwnLpuId});
}

}  // namespace

void fill(Context& c) {
  FillTypes(c);
  const std::vector<Patient> patients = FillPersons(c);
  FillSocialStatuses(c, patients);
  FillPrivileges(c, patients);
  FillAccounts(c);
}

}  // namespace demo::accounts
