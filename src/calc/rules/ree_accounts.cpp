#include "calc/rules/ree_accounts.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "calc/kind/kind_engine.h"
#include "calc/kind/kind_rows.h"
#include "calc/kind/kind_run.h"
#include "calc/kind/kind_subst.h"
#include "calc/rules/ree_types.h"
#include "common/indic.h"
#include "common/texts.h"
#include "data/dtmdobj.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/text/encoding.h"

namespace {

bool IsMinusOne(const var::Variant& value) {
  if (value.isNull()) return false;
  if (value.isString()) return text::trim(value.asString()) == "-1";
  return value.isNumeric() && value.asDouble() == -1.0;
}

// The service types of a group; none for no condition (an empty list or "-1").
std::vector<std::int64_t> ServiceTypeList(const std::string& text) {
  std::vector<std::string> items;
  SplitToList(text, items, ",");
  if (items.empty() || (items.size() == 1 && items[0] == "-1")) return {};
  std::vector<std::int64_t> ids;
  for (const std::string& item : items) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (item.empty() || ec != std::errc{} || end != item.data() + item.size())
      throw std::invalid_argument(
          fmt::format("Список типов услуг счета: '{}' не является целым числом", item));
    ids.push_back(value);
  }
  return ids;
}

// The kind's rows as the binding sees them: each row's group attributes, its course and case, and
// its account before and after the groups are applied. Null columns are empty optionals.
using Number = std::optional<std::int64_t>;

struct BindRow {
  std::string key;  // RDB$DB_KEY, valid for the transaction
  bool closed = false;
  Number tpp, insc, reetp, acctp, cntrct;
  std::optional<std::string> rgn;
  bool usl = false;  // the billed service is in USL
  Number prgtp, uslgrp, usltp;
  bool onc = false;
  Number course, kase;
  Number account, original;
  bool typed = false;  // took a registry type not written yet
};

Number NumberOf(const var::Variant& v) {
  if (v.isNull()) return std::nullopt;
  return v.asInt();
}

// One condition of a group on a column: none, "IS NULL", or "= value", as the database compares
// (a Null column meets no "= value").
template <typename T>
struct Condition {
  bool active = false;
  std::optional<T> value;  // empty: the column must be Null

  bool Holds(const std::optional<T>& column) const {
    if (!active) return true;
    return value ? column && *column == *value : !column;
  }
};

Condition<std::int64_t> NumberCondition(const var::Variant& v) {
  return {true, NumberOf(v)};
}

// The account the rows of a group go to, and every condition of the group on a billable row.
struct CompiledGroup {
  Number account;
  Condition<std::int64_t> tpp, insc, reetp, prgtp, uslgrp, cntrct;
  Condition<std::string> rgn;
  std::set<std::int64_t> types;  // empty: no condition on the service type
  bool onc = false;
  std::int64_t acctp = 0;

  // Only unbound rows are bound; a Null account unbinds bound ones.
  bool AccountCondition(const BindRow& r) const { return account ? !r.account : bool(r.account); }

  bool Matches(const BindRow& r) const {
    return r.closed && AccountCondition(r) && tpp.Holds(r.tpp) && insc.Holds(r.insc) &&
           rgn.Holds(r.rgn) && reetp.Holds(r.reetp) && r.usl && prgtp.Holds(r.prgtp) &&
           uslgrp.Holds(r.uslgrp) && (types.empty() || (r.usltp && types.contains(*r.usltp))) &&
           r.onc == onc && r.acctp == acctp && cntrct.Holds(r.cntrct);
  }
};

CompiledGroup Compile(const TReeItmAccGroup& group) {
  CompiledGroup g;
  g.account = NumberOf(group.REEACC_ID);
  g.tpp = NumberCondition(group.TPP_CD);
  if (!IsMinusOne(group.INSC_CD)) g.insc = NumberCondition(group.INSC_CD);
  if (!IsMinusOne(group.RGN_CD)) {
    g.rgn.active = true;
    if (!group.RGN_CD.isNull()) g.rgn.value = text::trimRight(group.RGN_CD.text());
  }
  g.reetp = NumberCondition(group.REETP_CD);
  // The service's program type and group are conditions through USL: a row whose service is not
  // there meets neither.
  g.prgtp = NumberCondition(group.PRGTP_ID);
  g.uslgrp = NumberCondition(group.USLGRP_CD);
  const std::vector<std::int64_t> types = ServiceTypeList(group.USLTP_ID);
  g.types.insert(types.begin(), types.end());
  g.onc = group.PRSSLONC_EXISTS == 1;
  g.acctp = group.REEACCTP_ID;
  g.cntrct = NumberCondition(group.CNTRCT_ID);
  return g;
}

// The writes of the changed rows go by blocks: one statement updates kBlockRows rows by their
// keys, so that the server starts a statement once a block instead of once a row; the rows
// left over go one by one. (A list of keys in one update is slower: the server walks the list
// for every row of the table it reads.)
constexpr int kBlockRows = 50;

// The update of one row's account, and type when `withType`, by its database key.
std::string RowUpdate(bool withType, const std::string& type, const std::string& account,
                      const std::string& key) {
  return fmt::format("UPDATE REESTR SET {}REEACC_ID = {} WHERE RDB$DB_KEY = {}",
                     withType ? "REETP_CD = " + type + ", " : "", account, key);
}

// One row's update with its values as markers, or (`rows` > 0) a block of that many.
std::string RowWriteSql(bool withType, int rows) {
  if (rows == 0) return RowUpdate(withType, "?", "?", "?");
  std::string params, body;
  for (int i = 0; i < rows; ++i) {
    if (withType) params += fmt::format("T{} SMALLINT = ?, ", i);
    params += fmt::format("A{0} INTEGER = ?, K{0} CHAR(8) CHARACTER SET OCTETS = ?{1}", i,
                          i + 1 < rows ? ", " : "");
    body += RowUpdate(withType, fmt::format(":T{}", i), fmt::format(":A{}", i),
                      fmt::format(":K{}", i)) +
            "; ";
  }
  return fmt::format("EXECUTE BLOCK ({}) AS BEGIN {}END", params, body);
}

// Writes rows' accounts (and types) by blocks of kBlockRows, the rest one by one; both
// statements are prepared once.
class RowWrites {
 public:
  RowWrites(db::Transaction& tx, bool withType)
      : tx_(tx),
        withType_(withType),
        block_(tx, RowWriteSql(withType, kBlockRows)),
        single_(tx, RowWriteSql(withType, 0)) {}

  void Add(const std::optional<std::int64_t>& type, const std::optional<std::int64_t>& account,
           const std::string& key) {
    if (withType_) pending_.push_back(type ? var::Variant{*type} : var::Variant{});
    pending_.push_back(account ? var::Variant{*account} : var::Variant{});
    pending_.push_back(var::Variant{key});
    if (pending_.size() == Width() * kBlockRows) {
      block_.execute(tx_, pending_);
      pending_.clear();
    }
  }

  // The rows left over.
  void Finish() {
    std::vector<var::Variant> row(Width());
    for (std::size_t at = 0; at < pending_.size(); at += Width()) {
      std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(at), Width(), row.begin());
      single_.execute(tx_, row);
    }
    pending_.clear();
  }

 private:
  std::size_t Width() const { return withType_ ? 3 : 2; }

  db::Transaction& tx_;
  const bool withType_;
  db::Statement block_, single_;
  std::vector<var::Variant> pending_;
};

const char* const kAccountSums =
    "UPDATE REEACCOUNT ReeAcc SET ReeAcc.REEACC_SM = (SELECT SUM(Ree.USL_SM) FROM REESTR Ree "
    "WHERE (Ree.REEACC_ID = ReeAcc.REEACC_ID)) WHERE (ReeAcc.REEHDITM_ID = ?)";

// The binding of a kind's rows: the rows are read once, the groups applied to them in memory in
// their order, and only the rows whose account changed are written. A group reads the kind's
// rows as they stand after the groups before it, exactly as its statements would.
class AccountBinding {
 public:
  // The kind's rows as read, with the services' attributes the groups test.
  void Load(const KindRows& kindRows) {
    rows_.reserve(kindRows.Rows().size());
    for (const KindRow& k : kindRows.Rows()) {
      BindRow r;
      r.key = k.dbKey;
      r.closed = k.PRSSL_CLOSED == 1;
      r.tpp = k.TPP_CD;
      r.insc = k.INSC_CD;
      if (k.RGN_CD) r.rgn = text::trimRight(*k.RGN_CD);
      r.reetp = k.REETP_CD;
      r.acctp = k.REEACCTP_ID;
      r.cntrct = k.CNTRCT_ID;
      if (const KindService* usl = kindRows.Service(k.USL_ID_REE)) {
        r.usl = true;
        r.prgtp = usl->PRGTP_ID;
        r.uslgrp = usl->USLGRP_CD;
        r.usltp = usl->USLTP_ID;
      }
      r.onc = k.PRSSLONC;
      r.course = k.PRSCS_CD;
      r.kase = k.PRSSL_ID;
      r.account = r.original = k.REEACC_ID;
      const std::size_t index = rows_.size();
      if (r.course) byCourse_[*r.course].push_back(index);
      if (r.kase) byCase_[*r.kase].push_back(index);
      rows_.push_back(std::move(r));
    }
  }

  // The registry types given to the rows and not written yet, as the groups must see them.
  void GiveTypes(std::span<const TReeTpOfRow> types) {
    std::unordered_map<std::string_view, std::size_t> byKey;
    byKey.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) byKey.emplace(rows_[i].key, i);
    for (const TReeTpOfRow& type : types) {
      const auto found = byKey.find(type.dbKey);
      if (found == byKey.end())
        throw std::logic_error("Строка реестра с видом реестра не найдена среди строк расчета");
      BindRow& r = rows_[found->second];
      r.reetp = type.REETP_CD;
      r.typed = true;
    }
  }

  // A course (then a completed case) with a matching billable row takes all its rows that meet
  // the account condition, whatever their own attributes; then the remaining matching rows.
  void Apply(const TReeItmAccGroup& group) {
    const CompiledGroup g = Compile(group);
    BindWhole(g, &BindRow::course, byCourse_);
    BindWhole(g, &BindRow::kase, byCase_);
    for (BindRow& r : rows_)
      if (g.Matches(r)) r.account = g.account;
  }

  // Writes the rows whose account changed, each by its database key.
  void Write(db::Transaction& tx) {
    RowWrites writes{tx, false};
    for (const BindRow& r : rows_)
      if (r.account != r.original) writes.Add(std::nullopt, r.account, r.key);
    writes.Finish();
  }

  // As Write, the rows that took a type written with it: each changed row once.
  void WriteWithTypes(db::Transaction& tx) {
    RowWrites writes{tx, true};
    for (const BindRow& r : rows_)
      if (r.typed || r.account != r.original) writes.Add(r.reetp, r.account, r.key);
    writes.Finish();
  }

 private:
  using Index = std::unordered_map<std::int64_t, std::vector<std::size_t>>;

  void BindWhole(const CompiledGroup& g, Number BindRow::*column, const Index& index) {
    std::vector<std::int64_t> found;
    std::unordered_set<std::int64_t> seen;
    for (const BindRow& r : rows_) {
      const Number& id = r.*column;
      if (id && g.Matches(r) && seen.insert(*id).second) found.push_back(*id);
    }
    for (const std::int64_t id : found)
      for (const std::size_t i : index.at(id))
        if (g.AccountCondition(rows_[i])) rows_[i].account = g.account;
  }

  std::vector<BindRow> rows_;
  Index byCourse_, byCase_;
};

// The failure of `work` as the Boolean result and the error text of the account routines.
bool Reported(std::string& error, const std::function<void()>& work) {
  error.clear();
  try {
    work();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace

void BindRowsToAccounts(db::Transaction& tx, std::int32_t reeHdItmID,
                        std::span<const TReeItmAccGroup> groups) {
  if (groups.empty()) return;
  AccountBinding binding;
  binding.Load(KindRows{tx, reeHdItmID});
  for (const TReeItmAccGroup& group : groups) binding.Apply(group);
  binding.Write(tx);
}

void BindRowsWithTypes(db::Transaction& tx, std::int32_t reeHdItmID,
                       std::span<const TReeItmAccGroup> groups, std::vector<TReeTpOfRow>& types,
                       const KindRows* kindRows) {
  if (groups.empty()) {
    WriteRegistryTypes(tx, types);
    return;
  }
  AccountBinding binding;
  std::optional<KindRows> own;
  binding.Load(kindRows ? *kindRows : own.emplace(tx, reeHdItmID));
  binding.GiveTypes(types);
  for (const TReeItmAccGroup& group : groups) binding.Apply(group);
  binding.WriteWithTypes(tx);
  types.clear();
}

void TotalAccounts(db::Transaction& tx, std::int32_t reeHdItmID) {
  db::Statement{tx, kAccountSums}.execute(tx, {var::Variant{reeHdItmID}});
}

bool AssignRegistryAccounts(db::Transaction& tx, std::int32_t reeHdItmID,
                            std::span<const TReeItmAccGroup> groups, std::string& error) {
  return Reported(error, [&] { BindRowsToAccounts(tx, reeHdItmID, groups); });
}

bool AssignRegistryAccount(db::Transaction& tx, std::int32_t reeHdItmID,
                           const TReeItmAccGroup& group, std::string& error) {
  return AssignRegistryAccounts(tx, reeHdItmID, std::span{&group, 1}, error);
}

bool UpdateRegistryAccountSums(db::Transaction& tx, std::int32_t reeHdItmID, std::string& error) {
  return Reported(error, [&] { TotalAccounts(tx, reeHdItmID); });
}

// TReeAccounts -----------------------------------------------------------------------------------

TReeAccounts::TReeAccounts(KindEngine& engine) : engine_(engine) {}

db::Transaction& TReeAccounts::Transaction() const {
  return engine_.DtMdObj().WriteTransaction();
}

void TReeAccounts::Exec(const char* sql, std::int32_t reeHdItmID) {
  LastSQL_ = sql;
  db::Statement{Transaction(), sql}.execute(Transaction(), {var::Variant{reeHdItmID}});
}

bool TReeAccounts::Reported(const std::function<void()>& work) {
  try {
    work();
    engine_.SetLastError({});
    return true;
  } catch (const std::exception& e) {
    engine_.SetLastError(e.what());
    return false;
  }
}

bool TReeAccounts::SetReeAccTp(std::int32_t reeHdItmID) {
  return Reported([&] { AssignAccountTypes(reeHdItmID); });
}

void TReeAccounts::AssignAccountTypes(std::int32_t reeHdItmID) {
  // Rows that are primary already are not written again.
  Exec(
      "UPDATE REESTR SET REEACCTP_ID = 0 WHERE (REEHDITM_ID = ?) AND (REEACCTP_ID IS DISTINCT "
      "FROM 0)",
      reeHdItmID);
  // The services of one visit may ask for different types; the highest stands for the whole
  // visit, whatever order the services come in.
  Exec(
      "UPDATE REESTR Ree SET Ree.REEACCTP_ID = (SELECT MAX(VisUsl.REEACCTP_ID) FROM VISITUSL "
      "VisUsl WHERE (VisUsl.VISMD_CD = Ree.VISMD_CD) AND (VisUsl.REEACCTP_ID > 0)), "
      "Ree.REEACC_ID = NULL WHERE (Ree.REEHDITM_ID = ?) AND (Ree.SELR_CD = 1) AND "
      "(Ree.PRSSL_CLOSED = 1) AND EXISTS (SELECT 1 FROM VISITUSL VisUsl WHERE (VisUsl.VISMD_CD = "
      "Ree.VISMD_CD) AND (VisUsl.REEACCTP_ID > 0))",
      reeHdItmID);
  Exec(
      "UPDATE REESTR Ree SET Ree.REEACCTP_ID = 1, Ree.REEACC_ID = NULL WHERE (Ree.REEHDITM_ID = "
      "?) AND (Ree.SELR_CD = 2) AND (Ree.PRSSL_CLOSED = 1) AND EXISTS (SELECT 1 FROM PERSCURS "
      "PrsCs WHERE (PrsCs.PRSCS_CD = Ree.PRSCS_CD) AND (PrsCs.REEACCTP_ID = 1))",
      reeHdItmID);
  Exec(
      "UPDATE REESTR Ree SET Ree.REEACCTP_ID = 1, Ree.REEACC_ID = NULL WHERE (Ree.REEHDITM_ID = "
      "?) AND (Ree.SELR_CD = 3) AND (Ree.PRSSL_CLOSED = 1) AND EXISTS (SELECT 1 FROM PERSSLUCH "
      "PrsSl WHERE (PrsSl.PRSSL_ID = Ree.PRSSL_ID) AND (PrsSl.REEACCTP_ID = 1))",
      reeHdItmID);
}

bool TReeAccounts::SubstReeAccTp(const std::string& kindList) {
  return RunKindSubstitution(engine_, kindList, "Подстановка вида счета...", 1,
                             [this](TReeHdItmParam& kind, TfrmIndic& indic) {
                               AssignAccountTypes(kind.ReeHdItmID);
                               // Rows that lost their account must leave its total too.
                               TotalAccounts(Transaction(), kind.ReeHdItmID);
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
  return Reported([&] { MoveRoundingDifferences(reeHdItmID, diffSum, rowCount); });
}

void TReeAccounts::MoveRoundingDifferences(std::int32_t reeHdItmID, std::int32_t& diffSum,
                                           std::int32_t& rowCount) {
  diffSum = 0;
  rowCount = 0;
  db::Transaction& tx = Transaction();
  LastSQL_ = kRoundingGroups;
  db::Statement query{tx, kRoundingGroups};
  std::map<GroupKey, RoundingGroup> groups;
  query.execute(tx, {var::Variant{reeHdItmID}});
  while (query.fetch()) {
    // The difference is NUMERIC; rounded to the kopeck half away from zero, exactly.
    const auto cents =
        static_cast<std::int32_t>(query.getDecimalOr(6, 2, var::Decimal{0, 2}).units);
    diffSum += std::abs(cents);
    // A group without a service has no row that its key would find.
    if (cents != 0 && !query.value(1).isNull())
      groups[{query.getInt(0), query.getInt(1), query.getDecimal(2, 2).units}].cents = cents;
  }
  if (groups.empty()) return;

  LastSQL_ = kRoundingRows;
  db::Statement rows{tx, kRoundingRows};
  rows.execute(tx, {var::Variant{reeHdItmID}});
  while (rows.fetch()) {
    if (rows.value(1).isNull()) continue;
    const auto group = groups.find({rows.getInt(0), rows.getInt(1), rows.getDecimal(2, 2).units});
    if (group != groups.end())
      group->second.rows.push_back(
          {rows.value(3), rows.getDecimalOr(4, 6, var::Decimal{0, 6}).units > 0});
  }

  // Above the rounded total the rows that hold the most give a kopeck each, below it the rows
  // that hold the least get one: each step brings the group one kopeck nearer to the total.
  db::Statement down{tx, kStepDown};
  db::Statement up{tx, kStepUp};
  for (auto& [key, group] : groups) {
    const bool above = group.cents > 0;
    const std::int32_t n = std::abs(group.cents);
    db::Statement& step = above ? down : up;
    LastSQL_ = step.sql();
    std::int32_t steps = 0;
    auto take = [&](const RoundingRow& row) {
      if (row.above != above) return false;
      step.execute(tx, {row.key});
      if (step.affectedRows() == 1) ++steps;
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
}

bool TReeAccounts::SubstRounding(const std::string& kindList, std::int32_t& diffSum,
                                 std::int32_t& rowCount) {
  const bool ok = RunKindSubstitution(engine_, kindList, "Коррекция округления...", 2,
                                      [&](TReeHdItmParam& kind, TfrmIndic& indic) {
                                        MoveRoundingDifferences(kind.ReeHdItmID, diffSum, rowCount);
                                        indic.StepIt();
                                        engine_.StoreReeHdItmSm(kind.ReeHdItmID);
                                        // The corrected rows change the totals of their accounts.
                                        TotalAccounts(Transaction(), kind.ReeHdItmID);
                                        indic.StepIt();
                                      });
  if (!ok) {
    // Rolled back: nothing of what the counters described stands.
    diffSum = 0;
    rowCount = 0;
  }
  return ok;
}
