/*
 * Answers the policy, card and privilege questions of a registry row from statements prepared in
 * the constructor. Each public look-up first calls ForgetUnless, which empties the three caches
 * when the patient changes, then searches its own cache and queries only on a miss. Empty answers
 * are cached too. The caches hold one patient at a time, so rows should come grouped by patient;
 * alternating between two patients would query again each time.
 */
#include "calc/loaders/prs_lookups.h"

#include <fmt/format.h>

#include "data/string_list.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace {

// The policy row's columns that the calculation uses.
struct PolicyRow {
  var::Variant inscCd, inscDtBeg, inscDtEnd, inscIdDlg, rgnCd, rgnTpCd, prsInsId;
};

}  // namespace

TPrsLookups::TPrsLookups(db::Transaction& tx, std::int32_t tppCdOms, std::int32_t tppCdBudget)
    : tx_(tx), tppCdOms_(tppCdOms), tppCdBudget_(tppCdBudget) {
  policy_ = std::make_unique<db::Statement>(
      tx,
      "SELECT INSC_CD, INSC_DT_BEG, INSC_DT_END, INSC_ID_DLG, RGN_CD, RGNTP_CD, PRSINS_ID "
      "FROM GET_PRS_POLICY(?, ?, ?)");
  insurer_ = std::make_unique<db::Statement>(
      tx,
      "SELECT INSC_CD FROM INSCOMP WHERE (INSC_CD = ?) AND "
      "((CAST(? AS DATE) BETWEEN INSC_DT_BEG AND INSC_DT_END) OR "
      "((CAST(? AS DATE) >= INSC_DT_BEG) AND (INSC_DT_END IS NULL)))");
  cardExt_ = std::make_unique<db::Statement>(
      tx,
      "SELECT PRSCRD_NMB_EXT FROM PERSCRD WHERE (PRS_CD = ?) AND (PODR_ID = ?) AND "
      "(PRSCRD_NMB_EXT IS NOT NULL)");
  card_ = std::make_unique<db::Statement>(
      tx,
      "SELECT Podr.PODR_CRD_PREF, PrsCrd.PRSCRD_NMB, PrsCrd.PRSCRD_SUFF_CD FROM PERSCRD PrsCrd "
      "LEFT JOIN PODR Podr ON Podr.PODR_ID = PrsCrd.PODR_ID "
      "WHERE (PrsCrd.PRS_CD = ?) AND (PrsCrd.PODR_ID = ?) "
      "ORDER BY PrsCrd.PRSCRD_NMB, PrsCrd.PRSCRD_SUFF_CD");
  privilege_ = std::make_unique<db::Statement>(
      tx,
      "SELECT PRSPRVLG_ID FROM PERSPRVLG WHERE (PRS_CD = ?) AND (PRSPRVLG_DT_BEG <= ?) AND "
      "((PRSPRVLG_DT_END IS NULL) OR (PRSPRVLG_DT_END >= ?)) ORDER BY PRSPRVLG_DT_BEG DESC");
}

TPrsLookups::~TPrsLookups() = default;

// The caches' keys do not contain the patient, so this must run before any of them is searched.
// cacheUsed_ is needed because cachedPatient_ starts at 0, which would otherwise match a patient
// with code 0 before anything was cached.
void TPrsLookups::ForgetUnless(std::int32_t prsCd) {
  if (cacheUsed_ && cachedPatient_ == prsCd) return;
  policies_.clear();
  cards_.clear();
  privileges_.clear();
  cachedPatient_ = prsCd;
  cacheUsed_ = true;
}

// Writes inscCd only when it returns true. Both ends of the insurer's period are inclusive and a
// Null end is open. If the insurer is not active, its successor is tried once; a successor of the
// successor is not followed.
bool TPrsLookups::InsCmpActive(var::Variant& inscCd, var::Date date) {
  // Called on the current row of the policy statement.
  const var::Variant begin = policy_->value(1);
  const var::Variant end = policy_->value(2);
  const bool begun = begin.isNull() || begin.asDate() <= date;
  if (begun && (end.isNull() || end.asDate() >= date)) {
    inscCd = policy_->value(0);
    return true;
  }
  const var::Variant successor = policy_->value(3);
  if (successor.isNull()) return false;
  // A separate statement is used because policy_ must stay on its current row: FindPolicy still
  // reads the region and policy number from it afterwards.
  insurer_->execute(tx_, {successor, var::Variant{date}, var::Variant{date}});
  const bool active = insurer_->fetch();
  insurer_->close();
  if (active) inscCd = successor;
  return active;
}

// Asks for the patient's policy, then for the parent's only if the patient has no row at all; a
// row with an inactive insurer does not lead on to the parent. PrsCd names whichever of the two
// the policy was found for.
TPrsLookups::PolicyAnswer TPrsLookups::FindPolicy(std::int32_t prsCd, std::int32_t lookupTpp,
                                                  var::Date date, const var::Variant& prsCdPar) {
  PolicyAnswer answer;
  var::Variant owner{prsCd};
  policy_->execute(tx_, {owner, var::Variant{lookupTpp}, var::Variant{date}});
  bool found = policy_->fetch();
  if (!found && !prsCdPar.isNull()) {
    owner = prsCdPar;
    policy_->execute(tx_, {owner, var::Variant{lookupTpp}, var::Variant{date}});
    found = policy_->fetch();
  }
  bool filled = false;
  if (found) {
    // A policy row without an insurer still counts as found: it gives its owner and number but no
    // region, and no error is reported.
    if (policy_->value(0).isNull()) {
      answer.policy.PrsCd = owner;
      answer.policy.PrsInsID = policy_->value(6);
      filled = true;
    } else {
      var::Variant inscCd;
      if (InsCmpActive(inscCd, date)) {
        answer.policy.PrsCd = owner;
        answer.policy.RgnCd = policy_->value(4);
        // lookupTpp is the OMS type for OMS and budget payments alike.
        if (lookupTpp == tppCdOms_) answer.policy.RgnTpCd = policy_->value(5);
        answer.policy.InscCd = inscCd;
        answer.policy.PrsInsID = policy_->value(6);
        filled = true;
      } else {
        answer.noActiveInsurer = true;
      }
    }
  }
  policy_->close();
  // Without a usable policy the patient is the owner again, even if the rejected row was the
  // parent's. noActiveInsurer is left as set, so GetPrsPolicy can still report it.
  if (!filled) answer.policy = TPrsPolicy{var::Variant{prsCd}, {}, {}, {}, {}};
  return answer;
}

TPrsPolicy TPrsLookups::GetPrsPolicy(std::int32_t prsCd, const var::Variant& tppCd, var::Date date,
                                     const var::Variant& prsCdPar, StringList& errList) {
  if (tppCd.isNull()) return TPrsPolicy{var::Variant{prsCd}, {}, {}, {}, {}};
  ForgetUnless(prsCd);
  std::int32_t lookupTpp = static_cast<std::int32_t>(tppCd.asInt());
  // Mapped before the key is built, so a budget and an OMS request for the same date and parent
  // share one cached answer.
  if (lookupTpp == tppCdBudget_) lookupTpp = tppCdOms_;
  std::optional<std::int64_t> parent;
  if (!prsCdPar.isNull()) parent = prsCdPar.asInt();
  const auto key = std::make_tuple(lookupTpp, date.days, parent);
  auto found = policies_.find(key);
  if (found == policies_.end())
    found = policies_.emplace(key, FindPolicy(prsCd, lookupTpp, date, prsCdPar)).first;
  // The flag is cached with the answer, so the message is added on every call that meets it, not
  // just on the one that ran the query.
  if (found->second.noActiveInsurer)
    errList.add(fmt::format("Не найдена активная СМО для пациента с кодом: {}", prsCd));
  return found->second.policy;
}

var::Variant TPrsLookups::GetPrsCrdNmb(std::int32_t prsCd, std::int32_t podrID, bool useExt) {
  ForgetUnless(prsCd);
  const auto key = std::make_pair(podrID, useExt);
  auto found = cards_.find(key);
  if (found != cards_.end()) return found->second;
  var::Variant number;
  if (useExt) {
    cardExt_->execute(tx_, {var::Variant{prsCd}, var::Variant{podrID}});
    if (cardExt_->fetch()) number = cardExt_->value(0);
    cardExt_->close();
  } else {
    card_->execute(tx_, {var::Variant{prsCd}, var::Variant{podrID}});
    // Only the first card in number and suffix order is looked at; if it has no number the answer
    // is Null.
    if (card_->fetch() && !card_->value(1).isNull()) {
      const var::Variant prefix = card_->value(0);
      const var::Variant suffix = card_->value(2);
      // Prefix A, number 15 and suffix 2 give "A.15.2"; without prefix and suffix the result is
      // "15", as each dot comes only with its part.
      number = fmt::format("{}{}{}", prefix.isNull() ? "" : prefix.text() + ".",
                           card_->value(1).text(), suffix.isNull() ? "" : "." + suffix.text());
    }
    card_->close();
  }
  return cards_.emplace(key, number).first->second;
}

// The patient is checked against the privileged set before ForgetUnless, so asking for a patient
// without privileges leaves the cached answers of the current one in place.
var::Variant TPrsLookups::GetPersPrvlgId(std::int32_t prsCd, var::Date date) {
  if (!privilegedLoaded_) {
    db::Statement patients{tx_, "SELECT DISTINCT PRS_CD FROM PERSPRVLG WHERE PRS_CD IS NOT NULL"};
    patients.execute(tx_);
    while (patients.fetch())
      privileged_.insert(static_cast<std::int32_t>(patients.value(0).asInt()));
    privilegedLoaded_ = true;
  }
  if (!privileged_.contains(prsCd)) return {};
  ForgetUnless(prsCd);
  auto found = privileges_.find(date.days);
  if (found != privileges_.end()) return found->second;
  var::Variant id;
  // The date is bound twice, for the beginning and the end of the period, both inclusive. The
  // newest beginning comes first, so one fetch is enough.
  privilege_->execute(tx_, {var::Variant{prsCd}, var::Variant{date}, var::Variant{date}});
  if (privilege_->fetch()) id = privilege_->value(0);
  privilege_->close();
  return privileges_.emplace(date.days, id).first->second;
}
