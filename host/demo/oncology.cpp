#include "demo/oncology.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "demo/visits.h"

namespace demo::oncology {
namespace {

var::Date Day(int month, int day) {
  return var::Date::fromYmd(visits::kYear, month, day);
}

struct Preparation {
  std::int32_t id;
  const char* code;  // MDPREP_CD, the registry number
};
constexpr std::array kPreparations = {
    Preparation{1, "000047"}, Preparation{2, "000135"}, Preparation{3, "000271"},
    Preparation{4, "000362"}, Preparation{5, "000555"}, Preparation{6, "000890"},
};

struct Scheme {
  std::int32_t id;
  const char* code;  // MDTHRSCH_CD (CODE_SH)
};
constexpr std::array kSchemes = {
    Scheme{1, "sh0019"}, Scheme{2, "sh0024"}, Scheme{3, "sh0150"},
    Scheme{4, "sh0202"}, Scheme{5, "sh9003"},
};

// The preparation-and-scheme pairs; an empty extended code is stored NULL and hides the drug.
struct Pair {
  std::int32_t preparation;
  std::int32_t scheme;
  const char* extended;
};
constexpr std::array kPairs = {
    Pair{1, 1, "1.2.643.5.1"},
    Pair{2, 1, "1.2.643.5.2"},
    Pair{2, 2, "1.2.643.5.3"},
    Pair{3, 3, "1.2.643.5.4"},
    Pair{4, 4, ""},
    Pair{5, 4, "1.2.643.5.6"},
    Pair{6, 5, "1.2.643.5.7"},
    Pair{1, 3, "1.2.643.5.8"},
};

void FillReference(Context& c) {
  for (const auto& p : kPreparations)
    c.exec("INSERT INTO MEDPREP (MDPREP_ID, MDPREP_CD) VALUES (?, ?)", {p.id, p.code});
  for (const auto& s : kSchemes)
    c.exec("INSERT INTO MEDTHRSCH (MDTHRSCH_ID, MDTHRSCH_CD) VALUES (?, ?)", {s.id, s.code});
  for (const auto& p : kPairs) {
    const std::string extended = p.extended;
    c.exec("INSERT INTO MEDPREPSCH (MDPREP_ID, MDTHRSCH_CD, MDPREPSCH_CD_EXT) VALUES (?, ?, ?)",
           {p.preparation, kSchemes[static_cast<std::size_t>(p.scheme - 1)].code,
            extended.empty() ? var::Variant{} : var::Variant{extended}});
  }
  // Prices: a closed period up to the month and an open one from its first day; preparation 5
  // is priced only from the middle of the month, preparation 6 not at all. Whole kopecks, as the
  // files carry the price of an injection beside the product of price and quantity.
  const std::string price =
      "INSERT INTO MEDPREPPRICE (MDPREP_ID, MDPREPPR_PRICE, MDPREPPR_DT_BEG, MDPREPPR_DT_END) "
      "VALUES (?, ?, ?, ?)";
  Rng& rng = c.rng();
  for (std::int32_t prep = 1; prep <= 4; ++prep) {
    const var::Decimal before{rng.range(1000000, 9000000) / 100 * 100, 4};
    const var::Decimal now{before.units + (rng.range(1, 500000) / 100 + 1) * 100, 4};
    c.exec(price, {prep, before, Day(1, 1), Day(visits::kMonth - 1, 29)});
    c.exec(price, {prep, now, Day(visits::kMonth, 1), var::Variant{}});
  }
  c.exec(price, {5, var::Decimal{123456700, 4}, Day(visits::kMonth, 15), var::Variant{}});
}

// Patients with a main malignant diagnosis at a visit of the month, each once, with it.
struct Patient {
  std::int64_t prs;
  std::string diagnosis;
};
std::vector<Patient> CancerPatients(Context& c) {
  db::Statement& st = c.statement(
      "SELECT VM.PRS_CD, MIN(VD.DSUN_CD) FROM VISITDS VD INNER JOIN VISITUSL VU ON "
      "(VU.VISUSL_ID = VD.VISUSL_ID) INNER JOIN VISITMED VM ON (VM.VISMD_CD = VU.VISMD_CD) "
      "WHERE (VD.DSUN_CD STARTING WITH 'C') AND (VD.DSTP_CD = 1) GROUP BY VM.PRS_CD ORDER BY 1");
  st.execute(c.tx());
  std::vector<Patient> out;
  while (st.fetch()) out.push_back({st.value(0).asInt(), st.value(1).text()});
  st.close();
  return out;
}

// Ids of the rows written so far, one counter per table.
struct Ids {
  std::int32_t record = 0, service = 0, drug = 0, injection = 0;
};

var::Variant Maybe(Rng& rng, double probability, const var::Variant& value) {
  return rng.chance(probability) ? value : var::Variant{};
}

// The injections of a drug: a few days of the month, now and then one in the month before.
void FillInjections(Context& c, Ids& ids) {
  Rng& rng = c.rng();
  const int count = static_cast<int>(rng.range(1, 4));
  for (int i = 0; i < count; ++i) {
    const bool before = i == 0 && rng.chance(0.3);
    const var::Date date = before
                               ? Day(visits::kMonth - 1, static_cast<int>(rng.range(1, 28)))
                               : Day(visits::kMonth, static_cast<int>(1 + 7 * i + rng.range(0, 6)));
    const var::Decimal given{rng.range(100, 250000), 3};
    // The whole quantity is the given one or a little more.
    const std::int64_t more = rng.chance(0.5) ? rng.range(1, 5000) : 0;
    c.exec(
        "INSERT INTO PERSSLONCUSLMEDINJ (PRSSLONCUSLMDINJ_ID, PRSSLONCUSLMD_ID, "
        "PRSSLONCUSLMDINJ_DT, PRSSLONCUSLMDINJ_INP_QTTY, PRSSLONCUSLMDINJ_ALL_QTTY, "
        "PRSSLONCUSLMDINJ_RED) VALUES (?, ?, ?, ?, ?, ?)",
        {++ids.injection, ids.drug, date, given, var::Decimal{given.units + more, 3},
         rng.chance(0.15) ? 1 : 0});
  }
}

void FillDrugs(Context& c, Ids& ids, std::int32_t service) {
  Rng& rng = c.rng();
  const int count = static_cast<int>(rng.range(1, 3));
  std::vector<std::size_t> used;
  for (int i = 0; i < count; ++i) {
    const std::size_t pair = static_cast<std::size_t>(rng.range(0, kPairs.size() - 1));
    bool twice = false;
    for (std::size_t u : used) twice = twice || u == pair;
    if (twice) continue;  // one drug per preparation and scheme
    used.push_back(pair);
    c.exec(
        "INSERT INTO PERSSLONCUSLMED (PRSSLONCUSLMD_ID, PRSSLONCUSL_ID, MDPREP_ID, MDTHRSCH_ID) "
        "VALUES (?, ?, ?, ?)",
        {++ids.drug, service, kPairs[pair].preparation, kPairs[pair].scheme});
    FillInjections(c, ids);
  }
}

// The services of a record: every kind of service (USL_TIP 1 to 6) with the values of its kind.
void FillServices(Context& c, Ids& ids, std::int32_t record, int reason) {
  Rng& rng = c.rng();
  // Diagnostics (reason 5) and symptomatic treatment (6) have one service or none.
  const int count =
      reason >= 5 ? static_cast<int>(rng.range(0, 1)) : static_cast<int>(rng.range(1, 3));
  for (int i = 0; i < count; ++i) {
    const int kind = reason >= 5 ? 5 + reason % 2 : static_cast<int>(rng.range(1, 4));
    const bool surgery = kind == 1;
    const bool drugs = kind == 2 || kind == 4;
    const bool radiation = kind == 3 || kind == 4;
    c.exec(
        "INSERT INTO PERSSLONCUSL (PRSSLONCUSL_ID, PRSSLONC_ID, ONCUSLTP_ID, ONCUSLHTP_ID, "
        "ONCLNMDTHR_ID, ONCCLMDTHR_ID, ONCRDTHRTP_ID, PRSSLONCUSL_PPTR) VALUES (?, ?, ?, ?, ?, "
        "?, ?, ?)",
        {++ids.service, record, kind,
         surgery ? var::Variant{static_cast<int>(rng.range(1, 5))} : var::Variant{},
         drugs ? var::Variant{static_cast<int>(rng.range(1, 4))} : var::Variant{},
         drugs ? var::Variant{static_cast<int>(rng.range(1, 3))} : var::Variant{},
         radiation ? var::Variant{static_cast<int>(rng.range(1, 3))} : var::Variant{},
         drugs && rng.chance(0.4) ? 1 : 0});
    if (drugs) FillDrugs(c, ids, ids.service);
  }
}

}  // namespace

void fill(Context& c) {
  FillReference(c);
  Rng& rng = c.rng();
  Ids ids;
  const std::vector<Patient> patients = CancerPatients(c);
  for (std::size_t i = 0; i < patients.size(); ++i) {
    const Patient& p = patients[i];
    // Every reason in turn, so that each appears; every fifth record is a suspicion only.
    const int reason = static_cast<int>(i % 7);
    const bool suspicion = i % 5 == 4;
    const bool primary = reason == 0;
    const bool progression = reason == 1 || reason == 2;
    c.exec(
        "INSERT INTO PERSSLONC (PRSSLONC_ID, PRS_ID, DSUN_CD, PRSSLONC_DT, PRSSLONC_SUSP, "
        "ONCRSN_ID, ONCSTG_ID, ONCTMR_ID, ONCND_ID, ONCMTS_ID, PRSSLONC_MTSS_RMT, PRSSLONC_DOSE, "
        "PRSSLONC_FRAC_CNT, PRSSLONC_WEIGHT, PRSSLONC_HEIGHT, PRSSLONC_BSA) VALUES (?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {++ids.record, p.prs, p.diagnosis,
         Day(visits::kMonth, static_cast<int>(rng.range(1, visits::kDaysInMonth))),
         suspicion ? 1 : 0, suspicion ? var::Variant{} : var::Variant{reason},
         suspicion || reason > 4 ? var::Variant{}
                                 : var::Variant{static_cast<int>(rng.range(1, 300))},
         primary ? var::Variant{static_cast<int>(rng.range(1, 200))} : var::Variant{},
         primary ? var::Variant{static_cast<int>(rng.range(1, 200))} : var::Variant{},
         primary ? Maybe(rng, 0.8, static_cast<int>(rng.range(1, 200))) : var::Variant{},
         progression && rng.chance(0.5) ? 1 : 0,
         Maybe(rng, 0.4, var::Decimal{rng.range(100, 8000), 2}),
         Maybe(rng, 0.4, static_cast<int>(rng.range(1, 30))),
         Maybe(rng, 0.6, var::Decimal{rng.range(400, 1200), 1}),
         Maybe(rng, 0.6, static_cast<int>(rng.range(140, 200))),
         Maybe(rng, 0.6, var::Decimal{rng.range(140, 230), 2})});
    if (!suspicion) FillServices(c, ids, ids.record, reason);
  }
  // The module's own inserts draw their keys after the demo's.
  for (const auto& [generator, last] :
       {std::pair{"GEN_PRSSLONC_ID", ids.record}, std::pair{"GEN_PRSSLONCUSL_ID", ids.service},
        std::pair{"GEN_PRSSLONCUSLMD_ID", ids.drug},
        std::pair{"GEN_PRSSLONCUSLMDINJ_ID", ids.injection}}) {
    db::Statement& gen = c.statement(std::string{"SELECT GEN_ID("} + generator +
                                     ", CAST(? AS INTEGER)) FROM RDB$DATABASE");
    gen.execute(c.tx(), {last});
    gen.fetch();
    gen.close();
  }
}

}  // namespace demo::oncology
