#include "calc/rules/ree_types.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "calc/kind/kind_engine.h"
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

std::vector<Col> KeyColumns(Key key) {
  switch (key) {
    case Key::VisitS:
      return {PRS_CD, VIS_DT, USL_ID_REE};
    case Key::CourseS:
      return {PRSCS_CD, USL_ID_REE};
    case Key::CaseS:
      return {PRSSL_ID, USL_ID_REE};
    case Key::Visit:
      return {PRS_CD, VIS_DT};
    case Key::Course:
      return {PRSCS_CD};
    case Key::Case:
      return {PRSSL_ID};
    case Key::VisitSD:
      return {PRS_CD, VIS_DT, USL_ID_REE, DSUN_CD};
    case Key::CourseSD:
      return {PRSCS_CD, USL_ID_REE, DSUN_CD};
    case Key::CaseSD:
      return {PRSSL_ID, USL_ID_REE, DSUN_CD};
    case Key::VisitP:
      return {PRSINS_ID, PRS_CD, VIS_DT};
    case Key::CourseP:
      return {PRSINS_ID, PRSCS_CD};
    case Key::CaseP:
      return {PRSINS_ID, PRSSL_ID};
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
// stay within the row, its service, its patient and its policy (no `joins`) is evaluated in the
// one read of the pass's rows; one that joins parameter rows, each with an age range of its own,
// reads its own candidates.
struct KeyedCriterion {
  int id;
  const char* joins;       // after "FROM REESTR Ree INNER JOIN USL U ON (...)"
  const char* conditions;  // after the kind, payment type, region type and service type;
                           // every "?" in it is the type's code
  bool snils;              // the type's SNILS flag applies
  Age age;
  KeyRule keys;
  bool person = false;  // only rows whose patient is on file (Prs)
  bool policy = false;  // only rows whose policy is on file (PrsIns)
};

const char* const kPerson = " INNER JOIN PERSON Prs ON (Prs.PRS_CD = Ree.PRS_CD)";
const char* const kPolicy = " INNER JOIN PERSINS PrsIns ON (PrsIns.PRSINS_ID = Ree.PRSINS_ID)";

// The date a status or privilege period is tested at: the visit's date for a visit row, the
// row's begin (and for criterion 2 its end) for a course or case.
#define REE_DATE_FROM "IIF(Ree.SELR_CD = 1, Ree.VIS_DT, Ree.DT_BEG)"
#define REE_DATE_TO "IIF(Ree.SELR_CD = 1, Ree.VIS_DT, Ree.DT_END)"
#define NO_POLICY_NUMBER \
  " AND (PrsIns.PRSINS_POLICY_SER IS NULL) AND (PrsIns.PRSINS_POLICY_NMB IS NULL)"

const KeyedCriterion kKeyed[] = {
    // Social status held over the row: a visit at its date, a course or case from begin to end.
    // Any period of the status counts.
    {2, "",
     " AND (Ree.PRSSL_CLOSED = 1) AND (Ree.SELR_CD IN (1, 2, 3)) AND EXISTS (SELECT 1 FROM "
     "REETPPRM RTpPrm INNER JOIN PERSSOCST PrsScSt ON (PrsScSt.SCST_ID = RTpPrm.SCST_ID) WHERE "
     "(RTpPrm.REETP_CD = ?) AND (PrsScSt.PRS_CD = Ree.PRS_CD) AND (PrsScSt.PRSSCST_DT_BEG "
     "<= " REE_DATE_FROM
     ") AND ((PrsScSt.PRSSCST_DT_END IS NULL) OR (PrsScSt.PRSSCST_DT_END >= " REE_DATE_TO ")))",
     true, Age::None, KeyRule::Std},
    // Privilege held at the visit's date, or at the begin of a course or case.
    {3, "",
     " AND (Ree.PRSSL_CLOSED = 1) AND (Ree.SELR_CD IN (1, 2, 3)) AND EXISTS (SELECT 1 FROM "
     "REETPPRM RTpPrm INNER JOIN PERSPRVLG PrsPrvlg ON (PrsPrvlg.PRVLG_ID = RTpPrm.PRVLG_ID) WHERE "
     "(RTpPrm.REETP_CD = ?) AND (PrsPrvlg.PRS_CD = Ree.PRS_CD) AND (PrsPrvlg.PRSPRVLG_DT_BEG "
     "<= " REE_DATE_FROM
     ") AND ((PrsPrvlg.PRSPRVLG_DT_END IS NULL) OR (PrsPrvlg.PRSPRVLG_DT_END >= " REE_DATE_FROM
     ")))",
     true, Age::None, KeyRule::Std},
    // The service itself.
    {5, "",
     " AND (Ree.PRSSL_CLOSED = 1) AND (Ree.SELR_CD IN (1, 2, 3, 6)) AND EXISTS (SELECT 1 FROM "
     "REETPPRM RTpPrm WHERE (RTpPrm.REETP_CD = ?) AND (RTpPrm.USL_ID = Ree.USL_ID_REE))",
     false, Age::None, KeyRule::Crit5},
    // Age in one of the type's ranges, rows with a policy; types the patient's whole visit day.
    {7, "", " AND (Ree.PRSSL_CLOSED = 1) AND (Ree.SELR_CD IN (1, 2, 3))", false, Age::TypeRanges,
     KeyRule::Crit7, true, true},
    // The service's group, rows billed under the patient himself.
    {8, "",
     " AND (Ree.PRSSL_CLOSED = 1) AND (Ree.PRS_CD = Ree.PRS_CD_PAR) AND (Ree.SELR_CD IN (1, 2, "
     "3)) AND EXISTS (SELECT 1 FROM REETPPRM RTpPrm WHERE (RTpPrm.REETP_CD = ?) AND "
     "(RTpPrm.USLGRP_CD = U.USLGRP_CD))",
     false, Age::None, KeyRule::Std},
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
    {11, "",
     " AND (Ree.PRSSL_CLOSED = 1) AND (Ree.SELR_CD IN (1, 2, 3)) AND EXISTS (SELECT 1 FROM "
     "REETPPRM RTpPrm INNER JOIN PERSSOCST PrsScSt ON (PrsScSt.SCST_ID = RTpPrm.SCST_ID) WHERE "
     "(RTpPrm.REETP_CD = ?) AND (RTpPrm.USLGRP_CD = U.USLGRP_CD) AND (PrsScSt.PRS_CD = "
     "Ree.PRS_CD) AND (PrsScSt.PRSSCST_DT_BEG <= " REE_DATE_FROM
     ") AND ((PrsScSt.PRSSCST_DT_END IS NULL) OR (PrsScSt.PRSSCST_DT_END >= " REE_DATE_FROM ")))",
     true, Age::None, KeyRule::Std},
    // Privilege and service group: begun by the visit's date or the begin of the row; its end
    // is not tested.
    {12, "",
     " AND (Ree.PRSSL_CLOSED = 1) AND (Ree.SELR_CD IN (1, 2, 3)) AND EXISTS (SELECT 1 FROM "
     "REETPPRM RTpPrm INNER JOIN PERSPRVLG PrsPrvlg ON (PrsPrvlg.PRVLG_ID = RTpPrm.PRVLG_ID) WHERE "
     "(RTpPrm.REETP_CD = ?) AND (RTpPrm.USLGRP_CD = U.USLGRP_CD) AND (PrsPrvlg.PRS_CD = "
     "Ree.PRS_CD) AND (PrsPrvlg.PRSPRVLG_DT_BEG <= " REE_DATE_FROM "))",
     true, Age::None, KeyRule::Std},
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
    {17, "", " AND (Ree.PRSSL_CLOSED = 1) AND (Ree.SELR_CD IN (1, 2, 3))" NO_POLICY_NUMBER, false,
     Age::TypeRanges, KeyRule::Crit17, true, true},
    // As 16, rows whose policy has neither series nor number.
    {18,
     " INNER JOIN REETPPRM RTpPrm ON (RTpPrm.USL_ID = Ree.USL_ID_REE) INNER JOIN PERSON Prs ON "
     "(Prs.PRS_CD = Ree.PRS_CD) INNER JOIN PERSINS PrsIns ON (PrsIns.PRSINS_ID = "
     "Ree.PRSINS_ID)",
     " AND (Ree.SELR_CD IN (1, 2, 3, 5, 6))" NO_POLICY_NUMBER " AND (RTpPrm.REETP_CD = ?)", false,
     Age::RowBounds, KeyRule::Crit16},
};

// Criteria whose key (diagnosis, service, policy) holds every column they test: they type the
// rows that meet them, and no neighbours. Every "?" in the conditions is the type's code.
struct SetCriterion {
  int id;
  const char* conditions;
};

const SetCriterion kSetBased[] = {
    {1,
     " AND EXISTS (SELECT 1 FROM REETPPRM RTpPrm WHERE (RTpPrm.REETP_CD = ?) AND "
     "(RTpPrm.DSUN_CD = Ree.DSUN_CD) AND (RTpPrm.USL_ID = Ree.USL_ID_REE))"},
    {4,
     " AND EXISTS (SELECT 1 FROM REETPPRM RTpPrm WHERE (RTpPrm.REETP_CD = ?) AND "
     "(RTpPrm.DSUN_CD = Ree.DSUN_CD))"},
    {6,
     " AND EXISTS (SELECT 1 FROM PERSINS PrsIns WHERE (PrsIns.PRSINS_ID = "
     "Ree.PRSINS_ID)" NO_POLICY_NUMBER ")"},
    {13,
     " AND EXISTS (SELECT 1 FROM REETPPRM RTpPrm WHERE (RTpPrm.REETP_CD = ?) AND "
     "(RTpPrm.DSUN_CD = Ree.DSUN_CD)) AND EXISTS (SELECT 1 FROM PERSINS PrsIns WHERE "
     "(PrsIns.PRSINS_ID = Ree.PRSINS_ID)" NO_POLICY_NUMBER ")"},
};

#undef REE_DATE_FROM
#undef REE_DATE_TO
#undef NO_POLICY_NUMBER

const KeyedCriterion* FindKeyed(int id) {
  for (const auto& c : kKeyed)
    if (c.id == id) return &c;
  return nullptr;
}

const SetCriterion* FindSetBased(int id) {
  for (const auto& c : kSetBased)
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

// The text by which a key column matches: a string without its trailing blanks, as the database
// compares strings.
std::string KeyText(const var::Variant& v) {
  return v.isString() ? text::trimRight(v.asString()) : v.text();
}

// The id of a row's key of one kind (the kind first); none when a column of it is Null, which
// matches no row.
std::optional<std::string> KeyId(Key key, const std::vector<var::Variant>& row) {
  std::string id = std::to_string(static_cast<int>(key));
  for (const Col col : KeyColumns(key)) {
    if (row[col].isNull()) return std::nullopt;
    id += '|';
    id += KeyText(row[col]);
  }
  return id;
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

// One type of the walk, in priority order. `flag`: the column of the pass's walk that says
// whether a row meets the type's criterion (set-based criteria and keyed ones without joins).
struct TReeTypes::Step {
  int crit = 0;
  TReeTpCritArgs args;
  std::unique_ptr<KeyedType> keyed;
  int flag = -1;
};

// The rows of one pass, read once: each row's key and candidate columns, its type as the walk
// leaves it, and whether it meets each criterion that was evaluated in the walk.
struct TReeTypes::Pass {
  struct Row {
    var::Variant dbKey;
    std::optional<std::int64_t> type;
    bool changed = false;
    std::vector<var::Variant> cols;  // in Col order, up to PRS_DT_BITH
    std::vector<bool> meets;
  };
  std::vector<Row> rows;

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

TReeTypes::Pass TReeTypes::ReadPass(std::vector<Step>& steps) {
  // Every row of the pass, with one column per criterion that tests only the row, its service,
  // its patient and its policy: the criteria's own conditions, evaluated in one walk. The service
  // is joined as an outer join, so that rows without one are there to share keys.
  bool person = false, policy = false;
  for (const Step& step : steps)
    if (step.keyed && *step.keyed->crit->joins == '\0') {
      person = person || step.keyed->crit->person || step.keyed->snils;
      policy = policy || step.keyed->crit->policy;
    }
  std::string sql =
      "SELECT Ree.RDB$DB_KEY, Ree.REETP_CD, Ree.SELR_CD, Ree.PRS_CD, Ree.VIS_DT, Ree.PRSCS_CD, "
      "Ree.PRSSL_ID, Ree.USL_ID_REE, Ree.DSUN_CD, Ree.PRSINS_ID, Ree.DT_END, ";
  sql += person ? "Prs.PRS_DT_BITH" : "CAST(NULL AS DATE)";
  std::vector<var::Variant> params;
  int flags = 0;
  for (Step& step : steps) {
    const char* conditions = nullptr;
    if (step.keyed) {
      if (*step.keyed->crit->joins == '\0') conditions = step.keyed->crit->conditions;
    } else if (const SetCriterion* set = FindSetBased(step.crit)) {
      conditions = set->conditions;
    }
    if (!conditions) continue;
    step.flag = flags++;
    sql += ", IIF((U.USLTP_ID = ?)";
    params.push_back(step.args.UslTpID);
    sql += conditions;
    params.resize(params.size() + CountMarkers(conditions), var::Variant{step.args.ReeTpCd});
    if (step.keyed) {
      if (step.keyed->crit->person) sql += " AND (Prs.PRS_CD IS NOT NULL)";
      if (step.keyed->crit->policy) sql += " AND (PrsIns.PRSINS_ID IS NOT NULL)";
      if (step.keyed->snils) sql += " AND (Prs.PRS_SNILS IS NOT NULL)";
    }
    sql += ", 1, 0)";
  }
  sql += " FROM REESTR Ree LEFT JOIN USL U ON (U.USL_CD = Ree.USL_ID_REE)";
  if (person) sql += " LEFT JOIN PERSON Prs ON (Prs.PRS_CD = Ree.PRS_CD)";
  if (policy) sql += " LEFT JOIN PERSINS PrsIns ON (PrsIns.PRSINS_ID = Ree.PRSINS_ID)";
  sql += " WHERE (Ree.REEHDITM_ID = ?) AND (Ree.TPP_CD = ?) AND (Ree.RGNTP_CD = ?)";
  const TReeTpCritArgs& args = steps.front().args;
  params.insert(params.end(), {var::Variant{args.ReeHdItmID}, var::Variant{args.TppCdOms},
                               var::Variant{args.RgnTpCd}});

  constexpr int kFirstCol = 2, kCols = PRS_DT_BITH + 1, kFirstFlag = kFirstCol + kCols;
  Pass pass;
  db::Statement& rows = Query(sql);
  rows.execute(Transaction(), params);
  while (rows.fetch()) {
    Pass::Row row;
    row.dbKey = rows.value(0);
    if (!rows.value(1).isNull()) row.type = static_cast<std::int32_t>(rows.getInt(1));
    row.cols.reserve(kCols);
    for (int c = 0; c < kCols; ++c) row.cols.push_back(rows.value(kFirstCol + c));
    row.meets.resize(static_cast<std::size_t>(flags));
    for (int f = 0; f < flags; ++f) row.meets[f] = rows.getIntOr(kFirstFlag + f, 0) == 1;
    pass.rows.push_back(std::move(row));
  }
  rows.close();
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

void TReeTypes::Walk(std::vector<Step>& steps) {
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
  Pass pass = ReadPass(steps);
  auto give = [](Pass::Row& row, std::int32_t type) {
    if (row.type) return;
    row.type = type;
    row.changed = true;
  };
  for (Step& step : steps) {
    if (step.keyed) {
      KeyedType& type = *step.keyed;
      if (step.flag >= 0) {
        for (const Pass::Row& row : pass.rows)
          if (row.meets[step.flag]) AddCandidate(type, row.cols);
      } else {
        CollectOwn(type);
      }
      // Every row of the pass sharing a candidate's key: its visit day, course or case.
      for (int k = 1; k < 13; ++k)
        for (const std::string& id : type.keys[k])
          for (std::size_t i : pass.RowsOf(static_cast<Key>(k), id))
            give(pass.rows[i], type.args.ReeTpCd);
      step.keyed.reset();
    } else if (step.flag >= 0) {
      // A set-based criterion: the rows that meet it.
      for (Pass::Row& row : pass.rows)
        if (row.meets[step.flag]) give(row, step.args.ReeTpCd);
    }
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
    if (FindSetBased(critId) || FindKeyed(critId)) Walk(steps);
  });
}

bool TReeTypes::SetReeTypes(const TReeHdItmParam& kind, int rgnTpPass) {
  return Reported([&] { AssignTypes(kind, rgnTpPass); });
}

void TReeTypes::AssignTypes(const TReeHdItmParam& kind, int rgnTpPass) {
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
  Walk(steps);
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
