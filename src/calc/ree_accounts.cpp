#include "calc/ree_accounts.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "calc/dm_ree_ib.h"
#include "calc/kind_subst.h"
#include "common/indic.h"
#include "common/rounding.h"
#include "common/texts.h"
#include "platform/text/encoding.h"

namespace {

// A condition text with its "?" values in order.
struct Filter {
  std::string text;
  std::vector<var::Variant> params;

  void Add(std::string_view condition) { text += condition; }
  void Add(std::string_view condition, var::Variant value) {
    text += condition;
    params.push_back(std::move(value));
  }
  // " AND (column IS NULL)" for Null, else " AND (column = ?)".
  void Equal(std::string_view column, const var::Variant& value) {
    if (value.isNull())
      Add(fmt::format(" AND ({} IS NULL)", column));
    else
      Add(fmt::format(" AND ({} = ?)", column), value);
  }
};

bool IsMinusOne(const var::Variant& value) {
  if (value.isNull()) return false;
  if (value.isString()) return text::trim(value.asString()) == "-1";
  return value.isNumeric() && value.asDouble() == -1.0;
}

// The service types of a group as integers joined for an IN list; "" for no condition.
std::string ServiceTypeList(const std::string& text) {
  std::vector<std::string> items;
  SplitToList(text, items, ",");
  if (items.empty() || (items.size() == 1 && items[0] == "-1")) return {};
  std::vector<std::string> ids;
  for (const std::string& item : items) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (item.empty() || ec != std::errc{} || end != item.data() + item.size())
      throw std::invalid_argument(
          fmt::format("Список типов услуг счета: '{}' не является целым числом", item));
    ids.push_back(std::to_string(value));
  }
  return JoinList(ids, ",");
}

// The conditions of a group on the kind's billable rows, the account condition last.
Filter GroupFilter(const TReeItmAccGroup& group) {
  Filter f;
  f.Equal("Ree.TPP_CD", group.TPP_CD);
  if (!IsMinusOne(group.INSC_CD)) f.Equal("Ree.INSC_CD", group.INSC_CD);
  if (!IsMinusOne(group.RGN_CD)) f.Equal("Ree.RGN_CD", group.RGN_CD);
  f.Equal("Ree.REETP_CD", group.REETP_CD);
  if (group.PRGTP_ID.isNull())
    f.Add(" AND (Ree.USL_ID_REE + 0 IN (SELECT U3.USL_CD FROM USL U3 WHERE U3.PRGTP_ID IS NULL))");
  else
    f.Add(" AND (Ree.USL_ID_REE + 0 IN (SELECT U3.USL_CD FROM USL U3 WHERE U3.PRGTP_ID = ?))",
          group.PRGTP_ID);
  if (group.USLGRP_CD.isNull())
    f.Add(" AND (Ree.USL_ID_REE + 0 IN (SELECT U2.USL_CD FROM USL U2 WHERE U2.USLGRP_CD IS NULL))");
  else
    f.Add(" AND (Ree.USL_ID_REE + 0 IN (SELECT U2.USL_CD FROM USL U2 WHERE U2.USLGRP_CD = ?))",
          group.USLGRP_CD);
  const std::string types = ServiceTypeList(group.USLTP_ID);
  if (!types.empty())
    f.Add(fmt::format(
        " AND (Ree.USL_ID_REE + 0 IN (SELECT U.USL_CD FROM USL U WHERE U.USLTP_ID + 0 IN ({})))",
        types));
  f.Add(group.PRSSLONC_EXISTS == 1 ? " AND (Ree.PRSSLONC_ID IS NOT NULL)"
                                   : " AND (Ree.PRSSLONC_ID IS NULL)");
  f.Add(" AND (Ree.REEACCTP_ID = ?)", var::Variant{group.REEACCTP_ID});
  f.Equal("Ree.CNTRCT_ID", group.CNTRCT_ID);
  return f;
}

// Only unbound rows are bound; a Null account unbinds bound ones.
const char* AccountCondition(const var::Variant& account) {
  return account.isNull() ? " AND (Ree.REEACC_ID IS NOT NULL)" : " AND (Ree.REEACC_ID IS NULL)";
}

// The group's matching billable rows that belong to a course or a case, read once before either
// is bound. Binding a course binds every matching row of it, so the cases still to bind are those
// of the matching rows outside any course: their pairs are the ones without a course.
struct CoursesAndCases {
  std::vector<var::Variant> courses, cases;
};

CoursesAndCases ReadCoursesAndCases(TDtQuery& query, std::int32_t reeHdItmID,
                                    const TReeItmAccGroup& group, const Filter& filter) {
  std::vector<var::Variant> params{var::Variant{reeHdItmID}};
  params.insert(params.end(), filter.params.begin(), filter.params.end());
  query.SetSQL(fmt::format(
      "SELECT DISTINCT Ree.PRSCS_CD, Ree.PRSSL_ID FROM REESTR Ree WHERE (Ree.REEHDITM_ID = ?) AND "
      "((Ree.PRSCS_CD IS NOT NULL) OR (Ree.PRSSL_ID IS NOT NULL)) AND (Ree.PRSSL_CLOSED = 1){}{}",
      filter.text, AccountCondition(group.REEACC_ID)));
  CoursesAndCases result;
  std::set<std::int64_t> courses, cases;
  for (query.Open(params); !query.eof(); query.next()) {
    const var::Variant course = query.value(0);
    const var::Variant kase = query.value(1);
    if (!course.isNull()) {
      if (courses.insert(course.asInt()).second) result.courses.push_back(course);
    } else if (!kase.isNull() && cases.insert(kase.asInt()).second) {
      result.cases.push_back(kase);
    }
  }
  query.close();
  return result;
}

// Ids bound by one run of the statement; a shorter last batch repeats its last id.
constexpr std::size_t kBindBatch = 100;

// Binds every row of each course (or case) of `ids`, a batch of them per statement: each row
// has one course and one case, so the ids are bound independently of each other.
void BindWhole(TDtQuery& statement, std::int32_t reeHdItmID, const TReeItmAccGroup& group,
               const std::vector<var::Variant>& ids, const char* column) {
  if (ids.empty()) return;
  const std::size_t batch = std::min(ids.size(), kBindBatch);
  std::string marks = "?";
  for (std::size_t i = 1; i < batch; ++i) marks += ", ?";
  // "+ 0" keeps the server off the kind's index: combined with the course's or case's own
  // index it made every update walk the whole kind.
  statement.SetSQL(fmt::format(
      "UPDATE REESTR Ree SET Ree.REEACC_ID = ? WHERE (Ree.REEHDITM_ID + 0 = ?) AND (Ree.{} IN "
      "({})){}",
      column, marks, AccountCondition(group.REEACC_ID)));
  std::vector<var::Variant> params;
  for (std::size_t start = 0; start < ids.size(); start += batch) {
    params.assign({group.REEACC_ID, var::Variant{reeHdItmID}});
    for (std::size_t i = 0; i < batch; ++i)
      params.push_back(ids[std::min(start + i, ids.size() - 1)]);
    statement.ExecSQL(params);
  }
}

}  // namespace

bool AssignRegistryAccount(TDtQuery& query, TDtQuery& statement, std::int32_t reeHdItmID,
                           const TReeItmAccGroup& group, std::string& error) {
  error.clear();
  try {
    const Filter filter = GroupFilter(group);
    const CoursesAndCases found = ReadCoursesAndCases(query, reeHdItmID, group, filter);
    BindWhole(statement, reeHdItmID, group, found.courses, "PRSCS_CD");
    BindWhole(statement, reeHdItmID, group, found.cases, "PRSSL_ID");
    std::vector<var::Variant> params{group.REEACC_ID, var::Variant{reeHdItmID}};
    params.insert(params.end(), filter.params.begin(), filter.params.end());
    statement.SetSQL(
        fmt::format("UPDATE REESTR Ree SET Ree.REEACC_ID = ? WHERE (Ree.REEHDITM_ID = ?) AND "
                    "(Ree.PRSSL_CLOSED = 1){}{}",
                    filter.text, AccountCondition(group.REEACC_ID)));
    statement.ExecSQL(params);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool UpdateRegistryAccountSums(TDtQuery& statement, std::int32_t reeHdItmID, std::string& error) {
  error.clear();
  try {
    statement.SetSQL(
        "UPDATE REEACCOUNT ReeAcc SET ReeAcc.REEACC_SM = (SELECT SUM(Ree.USL_SM) FROM REESTR Ree "
        "WHERE (Ree.REEACC_ID = ReeAcc.REEACC_ID)) WHERE (ReeAcc.REEHDITM_ID = ?)");
    statement.ExecSQL({reeHdItmID});
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

// TReeAccounts -----------------------------------------------------------------------------------

TReeAccounts::TReeAccounts(TDtMdReeIB& engine) : engine_(engine), qry_(engine.DtMdObj()) {}

void TReeAccounts::Exec(const std::string& sql) {
  LastSQL_ = sql;
  TDtMdObj& dtMdObj = engine_.DtMdObj();
  if (!dtMdObj.ExecSQL(sql))
    throw std::runtime_error(fmt::format("{} ({})", dtMdObj.LastError, sql));
}

void TReeAccounts::UpdateAccountSums(std::int32_t reeHdItmID) {
  std::string error;
  if (!UpdateRegistryAccountSums(qry_.QryWr2(), reeHdItmID, error)) throw std::runtime_error(error);
}

bool TReeAccounts::SetReeAccTp(std::int32_t reeHdItmID) {
  try {
    // Rows that are primary already are not written again.
    Exec(fmt::format(
        "UPDATE REESTR SET REEACCTP_ID = 0 WHERE (REEHDITM_ID = {}) AND (REEACCTP_ID IS DISTINCT "
        "FROM 0)",
        reeHdItmID));
    // The services of one visit may ask for different types; the highest stands for the whole
    // visit, whatever order the services come in.
    Exec(fmt::format(
        "UPDATE REESTR Ree SET Ree.REEACCTP_ID = (SELECT MAX(VisUsl.REEACCTP_ID) FROM VISITUSL "
        "VisUsl WHERE (VisUsl.VISMD_CD = Ree.VISMD_CD) AND (VisUsl.REEACCTP_ID > 0)), "
        "Ree.REEACC_ID = NULL WHERE (Ree.REEHDITM_ID = {}) AND (Ree.SELR_CD = 1) AND "
        "(Ree.PRSSL_CLOSED = 1) AND EXISTS (SELECT 1 FROM VISITUSL VisUsl WHERE (VisUsl.VISMD_CD = "
        "Ree.VISMD_CD) AND (VisUsl.REEACCTP_ID > 0))",
        reeHdItmID));
    Exec(fmt::format(
        "UPDATE REESTR Ree SET Ree.REEACCTP_ID = 1, Ree.REEACC_ID = NULL WHERE (Ree.REEHDITM_ID = "
        "{}) AND (Ree.SELR_CD = 2) AND (Ree.PRSSL_CLOSED = 1) AND EXISTS (SELECT 1 FROM PERSCURS "
        "PrsCs WHERE (PrsCs.PRSCS_CD = Ree.PRSCS_CD) AND (PrsCs.REEACCTP_ID = 1))",
        reeHdItmID));
    Exec(fmt::format(
        "UPDATE REESTR Ree SET Ree.REEACCTP_ID = 1, Ree.REEACC_ID = NULL WHERE (Ree.REEHDITM_ID = "
        "{}) AND (Ree.SELR_CD = 3) AND (Ree.PRSSL_CLOSED = 1) AND EXISTS (SELECT 1 FROM PERSSLUCH "
        "PrsSl WHERE (PrsSl.PRSSL_ID = Ree.PRSSL_ID) AND (PrsSl.REEACCTP_ID = 1))",
        reeHdItmID));
    engine_.SetLastError({});
    return true;
  } catch (const std::exception& e) {
    engine_.SetLastError(e.what());
    return false;
  }
}

bool TReeAccounts::SubstReeAccTp(const std::string& kindList) {
  return RunKindSubstitution(engine_, kindList, "Подстановка вида счета...", 1,
                             [this](TReeHdItmParam& kind, TfrmIndic& indic) {
                               if (!SetReeAccTp(kind.ReeHdItmID))
                                 throw std::runtime_error(engine_.LastError());
                               // Rows that lost their account must leave its total too.
                               UpdateAccountSums(kind.ReeHdItmID);
                               indic.StepIt();
                             });
}

namespace {

const char* const kRoundingGroups =
    "SELECT DISTINCT Ree.REEACC_ID, Ree.USL_ID_REE, Ree.USLPR_PRICE, SUM(Ree.VISUSL_QTY) AS "
    "USL_QTY, SUM(Ree.USL_SM) AS USL_SM, DRound((SUM(Ree.VISUSL_QTY) * Ree.USLPR_PRICE), 2) AS "
    "USL_SM_CALC, (SUM(Ree.USL_SM) - DRound((SUM(Ree.VISUSL_QTY) * Ree.USLPR_PRICE), 2)) AS "
    "USL_SM_DELTA FROM REESTR Ree INNER JOIN REEACCOUNT ReeAcc ON (ReeAcc.REEACC_ID = "
    "Ree.REEACC_ID) WHERE (Ree.REEHDITM_ID = ?) AND (Ree.PRSSL_CLOSED = 1) AND (Ree.USLPR_PRICE "
    "<> 0) AND (ReeAcc.REEACC_CORR_USL_SM_REQ = 1) GROUP BY Ree.REEACC_ID, Ree.USL_ID_REE, "
    "Ree.USLPR_PRICE HAVING ((SUM(Ree.USL_SM) - DRound((SUM(Ree.VISUSL_QTY) * Ree.USLPR_PRICE), "
    "2)) <> 0)";

// The rows of the kind's groups that can take a step, by their database key (valid for the
// transaction), each group's rows from the largest deviation down.
const char* const kRoundingRows =
    "SELECT Ree.REEACC_ID, Ree.USL_ID_REE, Ree.USLPR_PRICE, Ree.RDB$DB_KEY, (Ree.USL_SM - "
    "(Ree.VISUSL_QTY * Ree.USLPR_PRICE)) AS DIFF FROM REESTR Ree INNER JOIN REEACCOUNT ReeAcc ON "
    "(ReeAcc.REEACC_ID = Ree.REEACC_ID) WHERE (Ree.REEHDITM_ID = ?) AND (Ree.PRSSL_CLOSED = 1) AND "
    "(Ree.USLPR_PRICE <> 0) AND (ReeAcc.REEACC_CORR_USL_SM_REQ = 1) AND ((Ree.USL_SM - "
    "(Ree.VISUSL_QTY * Ree.USLPR_PRICE)) <> 0) ORDER BY 1, 2, 3, 5 DESC";
const char* const kStepDown = "UPDATE REESTR SET USL_SM = USL_SM - 0.01 WHERE RDB$DB_KEY = ?";
const char* const kStepUp = "UPDATE REESTR SET USL_SM = USL_SM + 0.01 WHERE RDB$DB_KEY = ?";

// A group of the correction: account, service and unit price (in kopecks).
using GroupKey = std::tuple<std::int64_t, std::int64_t, std::int64_t>;

struct RoundingRow {
  var::Variant key;  // RDB$DB_KEY
  bool above;        // deviation > 0
};

struct RoundingGroup {
  std::int32_t cents = 0;         // signed: above (+) or below (-) the rounded total
  std::vector<RoundingRow> rows;  // largest deviation first
};

}  // namespace

bool TReeAccounts::CorrectRounding(std::int32_t reeHdItmID, std::int32_t& diffSum,
                                   std::int32_t& rowCount) {
  diffSum = 0;
  rowCount = 0;
  try {
    TDtQuery& query = qry_.QryWr1();
    LastSQL_ = kRoundingGroups;
    query.SetSQL(kRoundingGroups);
    std::map<GroupKey, RoundingGroup> groups;
    for (query.Open({reeHdItmID}); !query.eof(); query.next()) {
      const auto cents =
          static_cast<std::int32_t>(RoundHalfUpShort(0, query.value(6).doubleOr(0.0) * 100.0));
      diffSum += std::abs(cents);
      // A group without a service has no row that its key would find.
      if (cents != 0 && !query.value(1).isNull())
        groups[{query.value(0).asInt(), query.value(1).asInt(), query.value(2).asDecimal(2).units}]
            .cents = cents;
    }
    query.close();
    if (groups.empty()) {
      engine_.SetLastError({});
      return true;
    }

    LastSQL_ = kRoundingRows;
    query.SetSQL(kRoundingRows);
    for (query.Open({reeHdItmID}); !query.eof(); query.next()) {
      if (query.value(1).isNull()) continue;
      const auto group = groups.find(
          {query.value(0).asInt(), query.value(1).asInt(), query.value(2).asDecimal(2).units});
      if (group != groups.end())
        group->second.rows.push_back({query.value(3), query.value(4).asDouble() > 0.0});
    }
    query.close();

    // Above the rounded total the rows that hold the most give a kopeck each, below it the rows
    // that hold the least get one: each step brings the group one kopeck nearer to the total.
    TDtQuery& down = qry_.QryWr2();
    down.SetSQL(kStepDown);
    TDtQuery& up = engine_.DtMdObj().WriteSQL();
    up.SetSQL(kStepUp);
    for (auto& [key, group] : groups) {
      const bool above = group.cents > 0;
      const std::int32_t n = std::abs(group.cents);
      TDtQuery& step = above ? down : up;
      LastSQL_ = step.SQL();
      std::int32_t steps = 0;
      auto take = [&](const RoundingRow& row) {
        if (row.above != above) return false;
        step.ExecSQL({row.key});
        if (step.RowsAffected() == 1) ++steps;
        return steps < n;
      };
      if (above) {
        for (auto it = group.rows.begin(); it != group.rows.end() && take(*it); ++it) {
        }
      } else {
        for (auto it = group.rows.rbegin(); it != group.rows.rend() && take(*it); ++it) {
        }
      }
      rowCount += steps;
    }
    engine_.SetLastError({});
    return true;
  } catch (const std::exception& e) {
    engine_.SetLastError(e.what());
    return false;
  }
}

bool TReeAccounts::SubstRounding(const std::string& kindList, std::int32_t& diffSum,
                                 std::int32_t& rowCount) {
  const bool ok = RunKindSubstitution(engine_, kindList, "Коррекция округления...", 2,
                                      [&](TReeHdItmParam& kind, TfrmIndic& indic) {
                                        if (!CorrectRounding(kind.ReeHdItmID, diffSum, rowCount))
                                          throw std::runtime_error(engine_.LastError());
                                        indic.StepIt();
                                        if (!engine_.UpdReeHdItmSm(kind.ReeHdItmID))
                                          throw std::runtime_error(engine_.LastError());
                                        // The corrected rows change the totals of their accounts.
                                        UpdateAccountSums(kind.ReeHdItmID);
                                        indic.StepIt();
                                      });
  if (!ok) {
    // Rolled back: nothing of what the counters described stands.
    diffSum = 0;
    rowCount = 0;
  }
  return ok;
}
