#include "calc/rules/ree_types.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "calc/kind/kind_engine.h"
#include "calc/kind/kind_rows.h"
#include "calc/kind/kind_run.h"
#include "calc/kind/kind_subst.h"
#include "common/indic.h"
#include "common/periods.h"
#include "data/dtmdobj.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/text/encoding.h"

namespace {

// The key by which a candidate row types its neighbours: the rows of the same visit day, course
// or case (with the same service, diagnosis or policy where the criterion says so).
enum class Key {
  None,
  VisitS,
  CourseS,
  CaseS,
  Visit,
  Course,
  Case,
  VisitSD,
  CourseSD,
  CaseSD,
  VisitP,
  CourseP,
  CaseP
};

// Columns of every candidate query, in this order.
enum Col {
  SELR_CD,
  PRS_CD,
  VIS_DT,
  PRSCS_CD,
  PRSSL_ID,
  USL_ID_REE,
  DSUN_CD,
  PRSINS_ID,
  DT_END,
  PRS_DT_BITH,
  AGE_BEG,
  AGE_END
};

// The columns of a key, looked up once a row and key: static lists, not built each time.
std::span<const Col> KeyColumns(Key key) {
  static constexpr Col kVisitS[] = {PRS_CD, VIS_DT, USL_ID_REE};
  static constexpr Col kCourseS[] = {PRSCS_CD, USL_ID_REE};
  static constexpr Col kCaseS[] = {PRSSL_ID, USL_ID_REE};
  static constexpr Col kVisit[] = {PRS_CD, VIS_DT};
  static constexpr Col kCourse[] = {PRSCS_CD};
  static constexpr Col kCase[] = {PRSSL_ID};
  static constexpr Col kVisitSD[] = {PRS_CD, VIS_DT, USL_ID_REE, DSUN_CD};
  static constexpr Col kCourseSD[] = {PRSCS_CD, USL_ID_REE, DSUN_CD};
  static constexpr Col kCaseSD[] = {PRSSL_ID, USL_ID_REE, DSUN_CD};
  static constexpr Col kVisitP[] = {PRSINS_ID, PRS_CD, VIS_DT};
  static constexpr Col kCourseP[] = {PRSINS_ID, PRSCS_CD};
  static constexpr Col kCaseP[] = {PRSINS_ID, PRSSL_ID};
  switch (key) {
    case Key::VisitS:
      return kVisitS;
    case Key::CourseS:
      return kCourseS;
    case Key::CaseS:
      return kCaseS;
    case Key::Visit:
      return kVisit;
    case Key::Course:
      return kCourse;
    case Key::Case:
      return kCase;
    case Key::VisitSD:
      return kVisitSD;
    case Key::CourseSD:
      return kCourseSD;
    case Key::CaseSD:
      return kCaseSD;
    case Key::VisitP:
      return kVisitP;
    case Key::CourseP:
      return kCourseP;
    case Key::CaseP:
      return kCaseP;
    case Key::None:
      break;
  }
  return {};
}

// How a criterion keys its updates by the selection code of the candidate row.
enum class KeyRule { Std, Crit5, Crit16, Crit14, Crit7, Crit17, Crit9 };

Key KeyOf(KeyRule rule, std::int64_t selrCd) {
  switch (rule) {
    case KeyRule::Std:
      return selrCd == 1   ? Key::VisitS
             : selrCd == 2 ? Key::CourseS
             : selrCd == 3 ? Key::CaseS
                           : Key::None;
    case KeyRule::Crit5:
      return (selrCd == 1 || selrCd == 6) ? Key::VisitS
             : selrCd == 2                ? Key::CourseS
             : selrCd == 3                ? Key::CaseS
                                          : Key::None;
    case KeyRule::Crit16:
      return (selrCd == 1 || selrCd == 6)   ? Key::VisitS
             : (selrCd == 2 || selrCd == 5) ? Key::CourseS
             : selrCd == 3                  ? Key::CaseS
                                            : Key::None;
    case KeyRule::Crit14:
      return selrCd == 1   ? Key::VisitSD
             : selrCd == 2 ? Key::CourseSD
             : selrCd == 3 ? Key::CaseSD
                           : Key::None;
    case KeyRule::Crit7:
      return selrCd == 1   ? Key::Visit
             : selrCd == 2 ? Key::Course
             : selrCd == 3 ? Key::Case
                           : Key::None;
    case KeyRule::Crit17:
      return selrCd == 1   ? Key::VisitP
             : selrCd == 2 ? Key::CourseP
             : selrCd == 3 ? Key::CaseP
                           : Key::None;
    case KeyRule::Crit9:
      return selrCd == 3 ? Key::CaseS : Key::None;
  }
  return Key::None;
}

enum class Age { None, RowBounds, TypeRanges };

// A criterion that finds candidate rows and types their neighbours by key. One whose tests all
// stay within the row, its service, its patient, its policy and the patient's statuses and
// privileges is decided in memory over the one read of the pass's rows (no `conditions`); one that
// joins parameter rows, each with an age range of its own, reads its own candidates.
struct KeyedCriterion {
  int id;
  const char* joins;       // after "FROM REESTR Ree INNER JOIN USL U ON (...)"
  const char* conditions;  // after the kind, payment type, region type and service type;
                           // every "?" in it is the type's code; none: decided in memory
  bool snils;              // the type's SNILS flag applies
  Age age;
  KeyRule keys;
  bool person = false;  // only rows whose patient is on file (Prs)
  bool policy = false;  // only rows whose policy is on file (PrsIns)
};

bool InMemory(const KeyedCriterion& crit) {
  return crit.conditions == nullptr;
}

const char* const kPerson = " INNER JOIN PERSON Prs ON (Prs.PRS_CD = Ree.PRS_CD)";
const char* const kPolicy = " INNER JOIN PERSINS PrsIns ON (PrsIns.PRSINS_ID = Ree.PRSINS_ID)";

#define NO_POLICY_NUMBER \
  " AND (PrsIns.PRSINS_POLICY_SER IS NULL) AND (PrsIns.PRSINS_POLICY_NMB IS NULL)"

// The conditions of the criteria decided in memory are in MeetsInMemory.
const KeyedCriterion kKeyed[] = {
    // Social status held over the row: a visit at its date, a course or case from begin to end.
    {2, nullptr, nullptr, true, Age::None, KeyRule::Std},
    // Privilege held at the visit's date, or at the begin of a course or case.
    {3, nullptr, nullptr, true, Age::None, KeyRule::Std},
    // The service itself.
    {5, nullptr, nullptr, false, Age::None, KeyRule::Crit5},
    // Age in one of the type's ranges, rows with a policy; types the patient's whole visit day.
    {7, nullptr, nullptr, false, Age::TypeRanges, KeyRule::Crit7, true, true},
    // The service's group, rows billed under the patient himself.
    {8, nullptr, nullptr, false, Age::None, KeyRule::Std},
    // Completed-case rows of a visit with a closing service: service, sex at the visit's date,
    // the visit's goal, age at the row's end.
    {9,
     " INNER JOIN VISITMED Vis ON (Vis.VISMD_CD = Ree.VISMD_CD) INNER JOIN PERSON Prs ON "
     "(Prs.PRS_CD = Ree.PRS_CD) INNER JOIN REETPPRM RTpPrm ON (RTpPrm.USL_ID = Ree.USL_ID_REE) "
     "AND (RTpPrm.VISGL_CD = Vis.VISGL_CD) LEFT JOIN GET_PERSHIST(Ree.PRS_CD, Vis.VIS_DT) "
     "PrsHist ON (PrsHist.PRS_ID_OUT = Ree.PRS_CD)",
     " AND (Ree.SELR_CD = 3) AND EXISTS (SELECT 1 FROM VISITUSL VisUsl WHERE (VisUsl.VISMD_CD = "
     "Vis.VISMD_CD) AND (VisUsl.PRSSL_CLOSED = 1)) AND (RTpPrm.PRS_SEX = PrsHist.PRS_SEX) AND "
     "(RTpPrm.REETP_CD = ?)",
     false, Age::RowBounds, KeyRule::Crit9},
    // Each service of the type's group, with the group row's age range.
    {10,
     " INNER JOIN REETPPRM RTpPrm ON (RTpPrm.USLGRP_CD = U.USLGRP_CD) INNER JOIN PERSON Prs ON "
     "(Prs.PRS_CD = Ree.PRS_CD)",
     " AND (Ree.PRSSL_CLOSED = 1) AND (Ree.SELR_CD IN (1, 2, 3)) AND (RTpPrm.REETP_CD = ?)", false,
     Age::RowBounds, KeyRule::Std},
    // Social status and service group: held at the visit's date or the begin of the row.
    {11, nullptr, nullptr, true, Age::None, KeyRule::Std},
    // Privilege and service group: begun by the visit's date or the begin of the row; its end
    // is not tested.
    {12, nullptr, nullptr, true, Age::None, KeyRule::Std},
    // Diagnosis with the parameter row's age range.
    {14,
     " INNER JOIN REETPPRM RTpPrm ON (RTpPrm.DSUN_CD = Ree.DSUN_CD) INNER JOIN PERSON Prs ON "
     "(Prs.PRS_CD = Ree.PRS_CD)",
     " AND (Ree.PRSSL_CLOSED = 1) AND (Ree.SELR_CD IN (1, 2, 3)) AND (RTpPrm.REETP_CD = ?)", false,
     Age::RowBounds, KeyRule::Crit14},
    // Service with the parameter row's age range, every row.
    {16,
     " INNER JOIN REETPPRM RTpPrm ON (RTpPrm.USL_ID = Ree.USL_ID_REE) INNER JOIN PERSON Prs ON "
     "(Prs.PRS_CD = Ree.PRS_CD)",
     " AND (Ree.SELR_CD IN (1, 2, 3, 5, 6)) AND (RTpPrm.REETP_CD = ?)", false, Age::RowBounds,
     KeyRule::Crit16},
    // Age in one of the type's ranges, rows whose policy has neither series nor number.
    {17, nullptr, nullptr, false, Age::TypeRanges, KeyRule::Crit17, true, true},
    // As 16, rows whose policy has neither series nor number.
    {18,
     " INNER JOIN REETPPRM RTpPrm ON (RTpPrm.USL_ID = Ree.USL_ID_REE) INNER JOIN PERSON Prs ON "
     "(Prs.PRS_CD = Ree.PRS_CD) INNER JOIN PERSINS PrsIns ON (PrsIns.PRSINS_ID = "
     "Ree.PRSINS_ID)",
     " AND (Ree.SELR_CD IN (1, 2, 3, 5, 6))" NO_POLICY_NUMBER " AND (RTpPrm.REETP_CD = ?)", false,
     Age::RowBounds, KeyRule::Crit16},
};

#undef NO_POLICY_NUMBER

// Criteria whose key (diagnosis, service, policy) holds every column they test: they type the
// rows that meet them, and no neighbours. All are decided in memory: 1 diagnosis and service of
// one parameter row, 4 diagnosis, 6 a policy without series and number, 13 both of 4 and 6.
bool IsSetBased(int id) {
  return id == 1 || id == 4 || id == 6 || id == 13;
}

const KeyedCriterion* FindKeyed(int id) {
  for (const auto& c : kKeyed)
    if (c.id == id) return &c;
  return nullptr;
}

std::size_t CountMarkers(const std::string& sql) {
  return static_cast<std::size_t>(std::count(sql.begin(), sql.end(), '?'));
}

// An age range in hundredths (65.11 → 6511); none when a bound is Null.
struct AgeRange {
  std::int64_t from = 0, to = 0;
};

std::optional<AgeRange> RangeOf(const var::Variant& from, const var::Variant& to) {
  if (from.isNull() || to.isNull()) return std::nullopt;
  return AgeRange{from.asDecimal(2).units, to.asDecimal(2).units};
}

// The patient's age in years + months / 100, in hundredths, at the visit's date for a visit row
// and at the row's end otherwise; none without a birth date or date.
std::optional<std::int64_t> AgeOf(const std::vector<var::Variant>& row) {
  const std::int64_t selr = row[SELR_CD].intOr(0);
  const var::Variant& date = (selr == 1 || selr == 6) ? row[VIS_DT] : row[DT_END];
  if (row[PRS_DT_BITH].isNull() || date.isNull()) return std::nullopt;
  return std::llround(AgeYearMonth(row[PRS_DT_BITH].asDate(), date.asDate()) * 100.0);
}

// Appends the text by which a key column matches: a string without its trailing blanks, as the
// database compares strings.
void AppendKeyText(std::string& id, const var::Variant& v) {
  if (v.isInt()) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v.asInt()).ptr;
    id.append(digits, end);
  } else if (v.isString()) {
    id += text::trimRight(v.asString());
  } else {
    id += v.text();
  }
}

// The id of a row's key of one kind (the kind first); none when a column of it is Null, which
// matches no row.
std::optional<std::string> KeyId(Key key, const std::vector<var::Variant>& row) {
  std::string id = std::to_string(static_cast<int>(key));
  for (const Col col : KeyColumns(key)) {
    if (row[col].isNull()) return std::nullopt;
    id += '|';
    AppendKeyText(id, row[col]);
  }
  return id;
}

using Number = std::optional<std::int64_t>;
using Day = std::optional<var::Date>;

Number NumberOf(const var::Variant& v) {
  if (v.isNull()) return std::nullopt;
  return v.asInt();
}

Day DayOf(const var::Variant& v) {
  if (v.isNull()) return std::nullopt;
  return v.asDate();
}

// A string as the database compares it: trailing blanks do not count.
std::optional<std::string> ComparedText(const var::Variant& v) {
  if (v.isNull()) return std::nullopt;
  std::string text = v.text();
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// What a row of the pass holds for the criteria decided in memory; Null columns are empty, and a
// comparison with one is false, as in the database.
struct RowFacts {
  Number selr, prs, prsPar, usl, usltp, uslgrp;
  Day visDt, dtBeg, dtEnd;
  std::optional<std::string> dsun;
  bool closed = false;          // PRSSL_CLOSED = 1
  bool person = false;          // the patient is on file
  bool snils = false;           // ... with an insurance number
  bool policy = false;          // the policy is on file
  bool policyNoNumber = false;  // ... without series and number

  bool SelectedBy(std::initializer_list<std::int64_t> codes) const {
    return selr && std::find(codes.begin(), codes.end(), *selr) != codes.end();
  }
  // The date a status or privilege is tested at: the visit's for a visit row, the row's begin
  // (or end) otherwise.
  const Day& From() const { return selr && *selr == 1 ? visDt : dtBeg; }
  const Day& To() const { return selr && *selr == 1 ? visDt : dtEnd; }
};

// The parameter rows of one type as its criterion reads them.
struct TypeParams {
  std::set<std::pair<std::string, std::int64_t>> dsunUsl;  // both on one row
  std::set<std::string> dsun;
  std::set<std::int64_t> usl, uslgrp;
  // A status or privilege with the service group of its row (for criteria 11 and 12).
  std::vector<std::pair<std::int64_t, Number>> statuses, privileges;
};

// A period in which a patient holds a status or privilege.
struct Period {
  std::int64_t id = 0;
  Day beg, end;
};
using PatientPeriods = std::unordered_map<std::int64_t, std::vector<Period>>;

bool LessOrEqual(const Day& a, const Day& b) {
  return a && b && *a <= *b;
}

// Whether the patient of `r` holds one of the type's statuses or privileges `named` (of the row's
// service group when `ofGroup`) in a period that meets `held`.
template <typename Held>
bool HoldsOne(const RowFacts& r, const std::vector<std::pair<std::int64_t, Number>>& named,
              const PatientPeriods& periods, bool ofGroup, Held held) {
  if (!r.prs) return false;
  const auto found = periods.find(*r.prs);
  if (found == periods.end()) return false;
  for (const auto& [id, group] : named) {
    if (ofGroup && !(group && r.uslgrp && *group == *r.uslgrp)) continue;
    for (const Period& p : found->second)
      if (p.id == id && held(p)) return true;
  }
  return false;
}

// What a criterion decided in memory needs besides the row.
struct MemoryContext {
  std::optional<double> uslTp;  // the type's service type
  bool snils = false;
  const KeyedCriterion* keyed = nullptr;
  const TypeParams* params = nullptr;
  const PatientPeriods* statuses = nullptr;
  const PatientPeriods* privileges = nullptr;
};

// The conditions of a criterion decided in memory, exactly as the server would evaluate them on
// the row with its service, patient, policy and the patient's statuses and privileges.
bool MeetsInMemory(int crit, const MemoryContext& c, const RowFacts& r) {
  // The type's service type; a row whose service is not in the catalogue has none.
  if (!c.uslTp || !r.usltp || static_cast<double>(*r.usltp) != *c.uslTp) return false;
  if (c.snils && !r.snils) return false;
  if (c.keyed && c.keyed->person && !r.person) return false;
  if (c.keyed && c.keyed->policy && !r.policy) return false;
  const TypeParams& p = *c.params;
  const bool billable = r.closed && r.SelectedBy({1, 2, 3});
  switch (crit) {
    case 1:
      return r.dsun && r.usl && p.dsunUsl.contains({*r.dsun, *r.usl});
    case 4:
      return r.dsun && p.dsun.contains(*r.dsun);
    case 6:
      return r.policy && r.policyNoNumber;
    case 13:
      return r.dsun && p.dsun.contains(*r.dsun) && r.policy && r.policyNoNumber;
    case 2:
      return billable && HoldsOne(r, p.statuses, *c.statuses, false, [&](const Period& h) {
               return LessOrEqual(h.beg, r.From()) && (!h.end || LessOrEqual(r.To(), h.end));
             });
    case 3:
      return billable && HoldsOne(r, p.privileges, *c.privileges, false, [&](const Period& h) {
               return LessOrEqual(h.beg, r.From()) && (!h.end || LessOrEqual(r.From(), h.end));
             });
    case 5:
      return r.closed && r.SelectedBy({1, 2, 3, 6}) && r.usl && p.usl.contains(*r.usl);
    case 7:
      return billable;
    case 8:
      return billable && r.prs && r.prsPar && *r.prs == *r.prsPar && r.uslgrp &&
             p.uslgrp.contains(*r.uslgrp);
    case 11:
      return billable && HoldsOne(r, p.statuses, *c.statuses, true, [&](const Period& h) {
               return LessOrEqual(h.beg, r.From()) && (!h.end || LessOrEqual(r.From(), h.end));
             });
    case 12:
      return billable && HoldsOne(r, p.privileges, *c.privileges, true,
                                  [&](const Period& h) { return LessOrEqual(h.beg, r.From()); });
    case 17:
      return billable && r.policyNoNumber;
    default:
      break;
  }
  return false;
}

// The type's service type as the database compares it with an integer column; none for Null.
std::optional<double> ServiceTypeOf(const var::Variant& v) {
  if (v.isNull()) return std::nullopt;
  return v.asDouble();
}

}  // namespace

// One keyed criterion for one type: what it reads and the keys its candidates gave, by key kind.
struct TReeTypes::KeyedType {
  const KeyedCriterion* crit = nullptr;
  TReeTpCritArgs args;
  bool snils = false;
  std::vector<AgeRange> typeRanges;  // Age::TypeRanges: the type's own ranges
  std::vector<std::string> keys[13];
  std::unordered_set<std::string> seen;
};

// One type of the walk, in priority order. `inMemory`: the type's criterion is decided in
// memory over the pass's rows (set-based criteria and keyed ones without joins).
struct TReeTypes::Step {
  int crit = 0;
  TReeTpCritArgs args;
  std::unique_ptr<KeyedType> keyed;
  bool inMemory = false;
};

// The rows of one pass, read once: each row's key and candidate columns, its type as the walk
// leaves it, and what the criteria decided in memory test of it; with them the tables those
// criteria read, each read once for the walk.
struct TReeTypes::Pass {
  struct Row {
    var::Variant dbKey;
    std::optional<std::int64_t> type;
    bool changed = false;
    std::vector<var::Variant> cols;  // in Col order, up to PRS_DT_BITH
    RowFacts facts;
  };
  std::vector<Row> rows;
  std::map<std::int32_t, TypeParams> params;  // by type code
  PatientPeriods statuses, privileges;        // by patient

  // The rows whose key of kind `key` has the id `id`.
  const std::vector<std::size_t>& RowsOf(Key key, const std::string& id) {
    static const std::vector<std::size_t> none;
    const int k = static_cast<int>(key);
    if (!indexed_[k]) {
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (auto rowId = KeyId(key, rows[i].cols)) byKey_[k][*rowId].push_back(i);
      indexed_[k] = true;
    }
    const auto found = byKey_[k].find(id);
    return found == byKey_[k].end() ? none : found->second;
  }

 private:
  std::unordered_map<std::string, std::vector<std::size_t>> byKey_[13];
  bool indexed_[13] = {};
};

TReeTypes::TReeTypes(KindEngine& engine) : engine_(engine) {}

TReeTypes::~TReeTypes() = default;

db::Statement& TReeTypes::Query(const std::string& sql) {
  auto& statement = statements_[sql];
  if (!statement) statement = std::make_unique<db::Statement>(Transaction(), sql);
  LastSQL_ = sql;
  return *statement;
}

db::Transaction& TReeTypes::Transaction() const {
  return engine_.DtMdObj().WriteTransaction();
}

bool TReeTypes::Prepare(KeyedType& type) {
  type.snils = type.crit->snils && type.args.SnilsReq;
  if (type.crit->age != Age::TypeRanges) return true;
  db::Statement& ranges = Query(
      "SELECT DISTINCT RTpPrm.VIS_AGE_EXT_BEG, RTpPrm.VIS_AGE_EXT_END FROM REETPPRM RTpPrm "
      "WHERE (RTpPrm.REETP_CD = ?)");
  ranges.execute(Transaction(), {var::Variant{type.args.ReeTpCd}});
  while (ranges.fetch())
    if (auto r = RangeOf(ranges.value(0), ranges.value(1))) type.typeRanges.push_back(*r);
  ranges.close();
  return !type.typeRanges.empty();
}

void TReeTypes::AddCandidate(KeyedType& type, const std::vector<var::Variant>& row) {
  const KeyedCriterion& crit = *type.crit;
  if (crit.age != Age::None) {
    const auto age = AgeOf(row);
    if (!age) return;
    auto within = [&](const AgeRange& r) { return r.from <= *age && *age <= r.to; };
    if (crit.age == Age::TypeRanges) {
      if (std::none_of(type.typeRanges.begin(), type.typeRanges.end(), within)) return;
    } else {
      const auto range = RangeOf(row[AGE_BEG], row[AGE_END]);
      if (!range || !within(*range)) return;
    }
  }
  const Key key = KeyOf(crit.keys, row[SELR_CD].intOr(0));
  if (key == Key::None) return;
  auto id = KeyId(key, row);
  if (id && type.seen.insert(*id).second)
    type.keys[static_cast<int>(key)].push_back(std::move(*id));
}

TReeTypes::Pass TReeTypes::ReadPass(std::vector<Step>& steps, KindRows& kindRows) {
  bool person = false, policy = false;
  std::vector<std::int32_t> typesRead, statusTypes, privilegeTypes;
  for (Step& step : steps) {
    step.inMemory = step.keyed ? InMemory(*step.keyed->crit) : IsSetBased(step.crit);
    if (!step.inMemory) continue;
    if (step.keyed) {
      person = person || step.keyed->crit->person || step.keyed->snils;
      policy = policy || step.keyed->crit->policy;
    }
    const int crit = step.crit;
    policy = policy || crit == 6 || crit == 13;
    typesRead.push_back(step.args.ReeTpCd);
    if (crit == 2 || crit == 11) statusTypes.push_back(step.args.ReeTpCd);
    if (crit == 3 || crit == 12) privilegeTypes.push_back(step.args.ReeTpCd);
  }
  const TReeTpCritArgs& args = steps.front().args;
  const char* const passRows =
      " WHERE (Ree.REEHDITM_ID = ?) AND (Ree.TPP_CD = ?) AND (Ree.RGNTP_CD = ?)";
  const std::vector<var::Variant> passParams{
      var::Variant{args.ReeHdItmID}, var::Variant{args.TppCdOms}, var::Variant{args.RgnTpCd}};

  // The rows of the pass out of the kind's, each with its service, patient and policy; a row
  // whose service is not in the catalogue is there to share keys.
  Pass pass;
  for (const KindRow& k : kindRows.Rows()) {
    if (!(k.TPP_CD && *k.TPP_CD == args.TppCdOms && k.RGNTP_CD && *k.RGNTP_CD == args.RgnTpCd))
      continue;
    const KindPerson* prs = person ? kindRows.Person(Transaction(), k.PRS_CD) : nullptr;
    const KindPolicy* ins = policy ? kindRows.Policy(Transaction(), k.PRSINS_ID) : nullptr;
    const KindService* usl = kindRows.Service(k.USL_ID_REE);
    Pass::Row& row = pass.rows.emplace_back();
    row.dbKey = k.dbKey;
    row.type = k.REETP_CD;
    row.cols = {k.SELR_CD,    k.PRS_CD,  k.VIS_DT,    k.PRSCS_CD, k.PRSSL_ID,
                k.USL_ID_REE, k.DSUN_CD, k.PRSINS_ID, k.DT_END,   prs ? prs->PRS_DT_BITH : Day{}};
    RowFacts& f = row.facts;
    f.selr = k.SELR_CD;
    f.prs = k.PRS_CD;
    f.visDt = k.VIS_DT;
    f.usl = k.USL_ID_REE;
    f.dsun = ComparedText(row.cols[DSUN_CD]);
    f.dtEnd = k.DT_END;
    f.dtBeg = k.DT_BEG;
    f.closed = k.PRSSL_CLOSED == 1;
    f.prsPar = k.PRS_CD_PAR;
    f.usltp = usl ? Number{usl->USLTP_ID} : Number{};
    f.uslgrp = usl ? Number{usl->USLGRP_CD} : Number{};
    f.person = prs != nullptr;
    f.snils = prs && prs->snils;
    f.policy = ins != nullptr;
    f.policyNoNumber = ins && ins->noNumber;
  }

  // The parameter rows of the types decided in memory, in one statement.
  auto markers = [](std::size_t n) {
    std::string list;
    for (std::size_t i = 0; i < n; ++i) list += i ? ", ?" : "?";
    return list;
  };
  auto codes = [](const std::vector<std::int32_t>& types) {
    return std::vector<var::Variant>(types.begin(), types.end());
  };
  if (!typesRead.empty()) {
    db::Statement& prm = Query(
        "SELECT RTpPrm.REETP_CD, RTpPrm.DSUN_CD, RTpPrm.USL_ID, RTpPrm.USLGRP_CD, "
        "RTpPrm.SCST_ID, RTpPrm.PRVLG_ID FROM REETPPRM RTpPrm WHERE RTpPrm.REETP_CD IN (" +
        markers(typesRead.size()) + ")");
    prm.execute(Transaction(), codes(typesRead));
    while (prm.fetch()) {
      TypeParams& p = pass.params[static_cast<std::int32_t>(prm.getInt(0))];
      const auto dsun = ComparedText(prm.value(1));
      const Number usl = NumberOf(prm.value(2));
      const Number group = NumberOf(prm.value(3));
      if (dsun) p.dsun.insert(*dsun);
      if (dsun && usl) p.dsunUsl.emplace(*dsun, *usl);
      if (usl) p.usl.insert(*usl);
      if (group) p.uslgrp.insert(*group);
      if (const Number scst = NumberOf(prm.value(4))) p.statuses.emplace_back(*scst, group);
      if (const Number prvlg = NumberOf(prm.value(5))) p.privileges.emplace_back(*prvlg, group);
    }
    prm.close();
  }
  // The periods of the statuses and privileges those types name, of the pass's patients only.
  auto periods = [&](const std::vector<std::int32_t>& types, const char* table, const char* id,
                     const char* dates, PatientPeriods& into) {
    if (types.empty()) return;
    std::vector<var::Variant> params = passParams;
    params.insert(params.end(), types.begin(), types.end());
    db::Statement& query = Query(fmt::format(
        "SELECT Held.PRS_CD, Held.{1}, {2} FROM (SELECT DISTINCT Ree.PRS_CD FROM REESTR "
        "Ree{3}) Kind INNER JOIN {0} Held ON (Held.PRS_CD = Kind.PRS_CD) WHERE Held.{1} IN "
        "(SELECT RTpPrm.{1} FROM REETPPRM RTpPrm WHERE RTpPrm.REETP_CD IN ({4}))",
        table, id, dates, passRows, markers(types.size())));
    query.execute(Transaction(), params);
    while (query.fetch())
      into[query.getInt(0)].push_back(
          {query.getInt(1), DayOf(query.value(2)), DayOf(query.value(3))});
    query.close();
  };
  periods(statusTypes, "PERSSOCST", "SCST_ID", "Held.PRSSCST_DT_BEG, Held.PRSSCST_DT_END",
          pass.statuses);
  periods(privilegeTypes, "PERSPRVLG", "PRVLG_ID", "Held.PRSPRVLG_DT_BEG, Held.PRSPRVLG_DT_END",
          pass.privileges);
  return pass;
}

void TReeTypes::CollectOwn(KeyedType& type) {
  const KeyedCriterion& crit = *type.crit;
  const TReeTpCritArgs& args = type.args;
  std::string sql =
      "SELECT DISTINCT Ree.SELR_CD, Ree.PRS_CD, Ree.VIS_DT, Ree.PRSCS_CD, Ree.PRSSL_ID, "
      "Ree.USL_ID_REE, Ree.DSUN_CD, Ree.PRSINS_ID, Ree.DT_END";
  if (crit.age != Age::None) sql += ", Prs.PRS_DT_BITH";
  if (crit.age == Age::RowBounds) sql += ", RTpPrm.VIS_AGE_EXT_BEG, RTpPrm.VIS_AGE_EXT_END";
  sql += " FROM REESTR Ree INNER JOIN USL U ON (U.USL_CD = Ree.USL_ID_REE)";
  sql += crit.joins;
  if (crit.person || type.snils) sql += kPerson;
  if (crit.policy) sql += kPolicy;
  sql +=
      " WHERE (Ree.REEHDITM_ID = ?) AND (Ree.TPP_CD = ?) AND (Ree.RGNTP_CD = ?) AND "
      "(U.USLTP_ID = ?)";
  sql += crit.conditions;
  if (type.snils) sql += " AND (Prs.PRS_SNILS IS NOT NULL)";

  std::vector<var::Variant> params{args.ReeHdItmID, args.TppCdOms, args.RgnTpCd, args.UslTpID};
  params.resize(CountMarkers(sql), var::Variant{args.ReeTpCd});
  db::Statement& candidates = Query(sql);
  candidates.execute(Transaction(), params);
  while (candidates.fetch()) AddCandidate(type, candidates.row());
  candidates.close();
}

void TReeTypes::Walk(std::vector<Step>& steps, std::vector<TReeTpOfRow>* unwritten,
                     KindRows* kindRows) {
  if (steps.empty()) return;
  for (Step& step : steps) {
    const KeyedCriterion* crit = FindKeyed(step.crit);
    if (!crit) continue;
    step.keyed = std::make_unique<KeyedType>();
    step.keyed->crit = crit;
    step.keyed->args = step.args;
    if (!Prepare(*step.keyed)) {
      step.keyed.reset();
      step.crit = 0;  // a type without age ranges reaches no row
    }
  }

  // A criterion's candidates do not depend on the types given before it, so they are all found
  // in the one walk (or, for a criterion that joins parameter rows, by its own query); the types
  // are then given in their order, only to rows without one, so the first type in that order that
  // reaches a row wins.
  std::optional<KindRows> own;
  if (!kindRows) kindRows = &own.emplace(Transaction(), steps.front().args.ReeHdItmID);
  Pass pass = ReadPass(steps, *kindRows);
  auto give = [](Pass::Row& row, std::int32_t type) {
    if (row.type) return;
    row.type = type;
    row.changed = true;
  };
  static const TypeParams kNoParams;
  for (Step& step : steps) {
    MemoryContext memory;
    if (step.inMemory) {
      memory.uslTp = ServiceTypeOf(step.args.UslTpID);
      memory.snils = step.keyed && step.keyed->snils;
      memory.keyed = step.keyed ? step.keyed->crit : nullptr;
      const auto params = pass.params.find(step.args.ReeTpCd);
      memory.params = params == pass.params.end() ? &kNoParams : &params->second;
      memory.statuses = &pass.statuses;
      memory.privileges = &pass.privileges;
    }
    if (step.keyed) {
      KeyedType& type = *step.keyed;
      if (step.inMemory) {
        for (const Pass::Row& row : pass.rows)
          if (MeetsInMemory(step.crit, memory, row.facts)) AddCandidate(type, row.cols);
      } else {
        CollectOwn(type);
      }
      // Every row of the pass sharing a candidate's key: its visit day, course or case.
      for (int k = 1; k < 13; ++k)
        for (const std::string& id : type.keys[k])
          for (std::size_t i : pass.RowsOf(static_cast<Key>(k), id))
            give(pass.rows[i], type.args.ReeTpCd);
      step.keyed.reset();
    } else if (step.inMemory) {
      // A set-based criterion: the rows that meet it.
      for (Pass::Row& row : pass.rows)
        if (MeetsInMemory(step.crit, memory, row.facts)) give(row, step.args.ReeTpCd);
    }
  }

  if (unwritten) {
    for (const Pass::Row& row : pass.rows)
      if (row.changed)
        unwritten->push_back({row.dbKey.asString(), static_cast<std::int32_t>(*row.type)});
    return;
  }
  db::Statement& update = Query("UPDATE REESTR SET REETP_CD = ? WHERE RDB$DB_KEY = ?");
  for (const Pass::Row& row : pass.rows)
    if (row.changed) update.execute(Transaction(), {var::Variant{*row.type}, row.dbKey});
}

bool TReeTypes::Reported(const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const std::exception& e) {
    engine_.SetLastError(e.what());
    return false;
  }
}

bool TReeTypes::SetReeTpByCrit(int critId, const TReeTpCritArgs& args) {
  return Reported([&] {
    std::vector<Step> steps(1);
    steps[0].crit = critId;
    steps[0].args = args;
    if (IsSetBased(critId) || FindKeyed(critId)) Walk(steps, nullptr, nullptr);
  });
}

bool TReeTypes::SetReeTypes(const TReeHdItmParam& kind, int rgnTpPass) {
  return Reported([&] { AssignTypes(kind, rgnTpPass); });
}

void TReeTypes::AssignTypes(const TReeHdItmParam& kind, int rgnTpPass,
                            std::vector<TReeTpOfRow>* unwritten, KindRows* kindRows) {
  TReeTpCritArgs args;
  args.ReeHdItmID = kind.ReeHdItmID;
  args.TppCdOms = CalcSettings().TPP_CD_OMS;
  args.RgnTpCd = rgnTpPass;
  args.DtBeg = kind.DtBeg;
  args.DtEnd = kind.DtEnd;

  // Equal priorities take the type codes' order, so that a run gives the same types as the
  // run before it.
  std::vector<Step> steps;
  db::Statement& list = Query(
      "SELECT RTp.REETP_CD, RTp.REETPCRT_ID, RTp.REETP_SNILS_REQ, RTp.USLTP_ID FROM REETYPE RTp "
      "INNER JOIN REETPCRIT RTpCrt ON (RTpCrt.REETPCRT_ID = RTp.REETPCRT_ID) WHERE "
      "(RTp.REETP_ENABLED = 1) AND (RTpCrt.REETPCRT_CHECKED = 1) ORDER BY RTpCrt.REETPCRT_PRTY, "
      "RTp.REETP_CD");
  list.execute(Transaction());
  while (list.fetch()) {
    Step& step = steps.emplace_back();
    step.crit = static_cast<int>(list.getIntOr(1, 0));
    step.args = args;
    step.args.ReeTpCd = static_cast<std::int32_t>(list.getInt(0));
    step.args.SnilsReq = list.getIntOr(2, 0) == 1;
    step.args.UslTpID = list.value(3);
  }
  list.close();
  Walk(steps, unwritten, kindRows);
}

bool TReeTypes::SubstReeTp(const std::string& kindList) {
  return RunKindSubstitution(engine_, kindList, "Подстановка вида реестра...", 2,
                             [this](TReeHdItmParam& kind, TfrmIndic& indic) {
                               if (!engine_.ClearReeTp(kind.ReeHdItmID))
                                 throw std::runtime_error(engine_.LastError());
                               indic.StepIt();
                               AssignTypes(kind, 1);
                               AssignTypes(kind, 2);
                               indic.StepIt();
                             });
}

void WriteRegistryTypes(db::Transaction& tx, std::vector<TReeTpOfRow>& types) {
  if (types.empty()) return;
  db::Statement update{tx, "UPDATE REESTR SET REETP_CD = ? WHERE RDB$DB_KEY = ?"};
  for (const TReeTpOfRow& row : types)
    update.execute(tx, {var::Variant{row.REETP_CD}, var::Variant{row.dbKey}});
  types.clear();
}
