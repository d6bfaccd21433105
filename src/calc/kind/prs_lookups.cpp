/*
 * Answers per-patient questions about policies, cards and privileges from maps that are filled on
 * first use. A policy look-up first makes sure that enough policies are in memory for its date,
 * then searches the patient's rows, then the parent's, and finally checks the insurer or its
 * successor. Policies come in one or two reads, depending on the kind's dates, which therefore
 * have to be set before the first policy look-up. The row lists are kept newest first, and the
 * searches rely on that order by taking the first row valid at the date.
 */
#include "calc/kind/prs_lookups.h"

#include <algorithm>

#include <fmt/format.h>

#include "data/string_list.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace {

// The policy rows with their insurers and regions, for each patient and payment type the newest
// first (the policy procedure's order). A row without a begin, patient or type is never found.
const char* const kPolicies =
    "SELECT P.PRS_CD, P.TPP_CD, P.PRSINS_ID, P.PRSINS_DT_BEG, P.PRSINS_DT_END, P.INSC_CD, "
    "I.INSC_DT_BEG, I.INSC_DT_END, I.INSC_ID_DLG, I.RGN_CD, R.RGNTP_CD FROM PERSINS P "
    "LEFT JOIN INSCOMP I ON I.INSC_CD = P.INSC_CD LEFT JOIN REGION R ON R.RGN_CD = I.RGN_CD "
    "WHERE P.PRS_CD IS NOT NULL AND P.TPP_CD IS NOT NULL AND P.PRSINS_DT_BEG IS NOT NULL{} "
    "ORDER BY P.PRS_CD, P.TPP_CD, P.PRSINS_DT_BEG DESC, P.PRSINS_ID DESC";
// Those in force on some day of the kind's dates, and the others.
const char* const kInKindDates =
    " AND P.PRSINS_DT_BEG <= ? AND (P.PRSINS_DT_END IS NULL OR P.PRSINS_DT_END >= ?)";
// The exact complement of the filter above, so the two reads together bring each policy once. The
// begin is never NULL here and a NULL end is tested by itself, so the condition inside NOT cannot
// become unknown and drop a row from both reads.
const char* const kOutsideKindDates =
    " AND NOT (P.PRSINS_DT_BEG <= ? AND (P.PRSINS_DT_END IS NULL OR P.PRSINS_DT_END >= ?))";

std::optional<var::Date> OptionalDate(const var::Variant& v) {
  if (v.isNull()) return std::nullopt;
  return v.asDate();
}

// Both ends are inclusive and a missing end means still valid: a row from 1 to 10 March is valid
// on 10 March and not on 11 March.
bool ValidAt(var::Date beg, const std::optional<var::Date>& end, var::Date date) {
  return beg <= date && (!end || *end >= date);
}

}  // namespace

TPrsLookups::TPrsLookups(db::Transaction& tx, std::int32_t tppCdOms, std::int32_t tppCdBudget)
    : tx_(tx), tppCdOms_(tppCdOms), tppCdBudget_(tppCdBudget) {}

TPrsLookups::~TPrsLookups() = default;

void TPrsLookups::SetKindDates(var::Date first, var::Date last) {
  // Ignored once policies have been read, because the rows in memory were chosen by the earlier
  // dates and policiesRead_ describes that choice.
  if (policiesRead_ == PoliciesRead::None) kindDates_ = std::make_pair(first, last);
}

// Appends one portion of the policies to policies_: those in force within the kind's dates, or the
// others. Without kind dates the filter is empty and the whole table is read, so this must then
// run only once.
void TPrsLookups::LoadPolicies(bool kindDatesOnly) {
  std::vector<var::Variant> params;
  std::string filter;
  if (kindDates_) {
    filter = kindDatesOnly ? kInKindDates : kOutsideKindDates;
    // The last day goes first: a policy overlaps the kind when it begins by the last day and ends
    // no earlier than the first. For a kind of 1 to 31 March, a policy from 20 March to 5 April is
    // taken.
    params = {var::Variant{kindDates_->second}, var::Variant{kindDates_->first}};
  }
  db::Statement read{tx_, fmt::format(fmt::runtime(kPolicies), filter)};
  read.execute(tx_, params);
  while (read.fetch()) {
    PolicyRow row;
    row.prsInsId = read.getInt(2);
    row.beg = read.getDate(3);
    row.end = OptionalDate(read.value(4));
    row.inscCd = read.value(5);
    row.inscDtBeg = read.value(6);
    row.inscDtEnd = read.value(7);
    row.inscIdDlg = read.value(8);
    row.rgnCd = read.value(9);
    row.rgnTpCd = read.value(10);
    policies_[PolicyKey{static_cast<std::int32_t>(read.getInt(0)),
                        static_cast<std::int32_t>(read.getInt(1))}]
        .push_back(std::move(row));
  }
  // A single read needs no sorting, as its rows arrive in the order of the statement's ORDER BY.
  if (kindDatesOnly || !kindDates_) return;
  // The rest came after the rows already kept: the newest-first order is restored.
  for (auto& [key, rows] : policies_)
    std::stable_sort(rows.begin(), rows.end(), [](const PolicyRow& a, const PolicyRow& b) {
      // Must match the ORDER BY of kPolicies: later begin first, then the higher id among equal
      // begins.
      return a.beg != b.beg ? a.beg > b.beg : a.prsInsId > b.prsInsId;
    });
}

// Moves policiesRead_ from None to KindDates or All, and from KindDates to All. When the very
// first date lies outside the kind's dates, both reads happen in this one call.
void TPrsLookups::EnsurePolicies(var::Date date) {
  if (policiesRead_ == PoliciesRead::All) return;
  if (policiesRead_ == PoliciesRead::None) {
    LoadPolicies(true);
    policiesRead_ = kindDates_ ? PoliciesRead::KindDates : PoliciesRead::All;
  }
  // A policy in force at a date of the kind is in force on a day of the kind; any other date may
  // need the rest.
  if (policiesRead_ == PoliciesRead::KindDates &&
      (date < kindDates_->first || date > kindDates_->second)) {
    LoadPolicies(false);
    policiesRead_ = PoliciesRead::All;
  }
}

// Returns the newest policy valid at the date, passing over newer ones that have not begun or have
// already ended. The pointer leads into policies_, so it must not be kept across a further
// LoadPolicies, which adds and sorts rows.
const TPrsLookups::PolicyRow* TPrsLookups::FindPolicyRow(std::int32_t prsCd, std::int32_t lookupTpp,
                                                         var::Date date) {
  auto found = policies_.find(PolicyKey{prsCd, lookupTpp});
  if (found == policies_.end()) return nullptr;
  for (const PolicyRow& row : found->second)
    if (ValidAt(row.beg, row.end, date)) return &row;
  return nullptr;
}

// Runs only when a policy's own insurer is not active and names a successor; the dates of the own
// insurer come with the policy row.
void TPrsLookups::LoadInsurers() {
  insurers_.emplace();
  db::Statement read{tx_, "SELECT INSC_CD, INSC_DT_BEG, INSC_DT_END FROM INSCOMP"};
  read.execute(tx_);
  while (read.fetch())
    if (!read.value(0).isNull())
      insurers_->emplace(read.getInt(0), Insurer{read.value(1), read.value(2)});
}

// Gives in inscCd the insurer to use at the date, the policy's own or its successor; on false
// inscCd is left as it was. A missing begin or end of the own insurer sets no limit on that side.
bool TPrsLookups::InsCmpActive(const PolicyRow& row, var::Variant& inscCd, var::Date date) {
  const bool begun = row.inscDtBeg.isNull() || row.inscDtBeg.asDate() <= date;
  if (begun && (row.inscDtEnd.isNull() || row.inscDtEnd.asDate() >= date)) {
    inscCd = row.inscCd;
    return true;
  }
  // Only one step is followed: a successor that is itself inactive is not replaced by its own
  // successor.
  if (row.inscIdDlg.isNull()) return false;
  // The successor counts only with a begin of its own on or before the date.
  if (!insurers_) LoadInsurers();
  auto successor = insurers_->find(row.inscIdDlg.asInt());
  if (successor == insurers_->end() || successor->second.beg.isNull()) return false;
  const Insurer& s = successor->second;
  if (!ValidAt(s.beg.asDate(), OptionalDate(s.end), date)) return false;
  inscCd = row.inscIdDlg;
  return true;
}

TPrsPolicy TPrsLookups::GetPrsPolicy(std::int32_t prsCd, const var::Variant& tppCd, var::Date date,
                                     const var::Variant& prsCdPar, StringList& errList) {
  // The answer without a policy or an active insurer; it names the patient asked about, even when
  // the policy found was the parent's.
  const TPrsPolicy none{var::Variant{prsCd}, {}, {}, {}, {}};
  if (tppCd.isNull()) return none;
  std::int32_t lookupTpp = static_cast<std::int32_t>(tppCd.asInt());
  // Must come before the searches, since policies are looked up under the OMS type for both
  // payments.
  if (lookupTpp == tppCdBudget_) lookupTpp = tppCdOms_;
  // Done once before both searches, so the row pointer taken below is not disturbed by a later
  // read.
  EnsurePolicies(date);

  var::Variant owner{prsCd};
  const PolicyRow* row = FindPolicyRow(prsCd, lookupTpp, date);
  if (!row && !prsCdPar.isNull()) {
    owner = prsCdPar;
    row = FindPolicyRow(static_cast<std::int32_t>(prsCdPar.asInt()), lookupTpp, date);
  }
  if (!row) return none;
  TPrsPolicy policy;
  policy.PrsCd = owner;
  policy.PrsInsID = row->prsInsId;
  // A policy without an insurer is still returned with its owner and id, and adds no error.
  if (row->inscCd.isNull()) return policy;
  var::Variant inscCd;
  if (!InsCmpActive(*row, inscCd, date)) {
    errList.add(fmt::format("Не найдена активная СМО для пациента с кодом: {}", prsCd));
    return none;
  }
  policy.RgnCd = row->rgnCd;
  // lookupTpp is the OMS type for OMS and budget payments alike.
  if (lookupTpp == tppCdOms_) policy.RgnTpCd = row->rgnTpCd;
  policy.InscCd = inscCd;
  return policy;
}

void TPrsLookups::LoadCards() {
  cards_.emplace();
  // The first card of a patient in a department by number and suffix, as a look-up of one would
  // order them.
  db::Statement read{tx_,
                     "SELECT PrsCrd.PRS_CD, PrsCrd.PODR_ID, Podr.PODR_CRD_PREF, PrsCrd.PRSCRD_NMB, "
                     "PrsCrd.PRSCRD_SUFF_CD, PrsCrd.PRSCRD_NMB_EXT FROM PERSCRD PrsCrd "
                     "LEFT JOIN PODR Podr ON Podr.PODR_ID = PrsCrd.PODR_ID "
                     "ORDER BY PrsCrd.PRS_CD, PrsCrd.PODR_ID, PrsCrd.PRSCRD_NMB, "
                     "PrsCrd.PRSCRD_SUFF_CD"};
  read.execute(tx_);
  while (read.fetch()) {
    const auto key = std::make_pair(static_cast<std::int32_t>(read.getInt(0)),
                                    static_cast<std::int32_t>(read.getInt(1)));
    // The entry is new only for the first row of a patient and department, which the ORDER BY
    // makes the first card.
    auto [entry, first] = cards_->try_emplace(key);
    Cards& cards = entry->second;
    // Later cards never supply the full number, even when the first one has none.
    if (first && !read.value(3).isNull()) {
      const var::Variant prefix = read.value(2);
      const var::Variant suffix = read.value(4);
      // Prefix A, number 12 and suffix 3 give "A.12.3"; without prefix and suffix it is "12", with
      // no stray dots.
      cards.first = fmt::format("{}{}{}", prefix.isNull() ? "" : prefix.text() + ".",
                                read.value(3).text(), suffix.isNull() ? "" : "." + suffix.text());
    }
    // Unlike the full number, the external one may come from a later card when earlier ones have
    // none.
    if (cards.external.isNull()) cards.external = read.value(5);
  }
}

var::Variant TPrsLookups::GetPrsCrdNmb(std::int32_t prsCd, std::int32_t podrID, bool useExt) {
  if (!cards_) LoadCards();
  auto found = cards_->find(std::make_pair(prsCd, podrID));
  if (found == cards_->end()) return {};
  return useExt ? found->second.external : found->second.first;
}

// Rows without a begin are left out by the statement, so the begin can be read as a plain date.
void TPrsLookups::LoadPrivileges() {
  privileges_.emplace();
  db::Statement read{tx_,
                     "SELECT PRS_CD, PRSPRVLG_ID, PRSPRVLG_DT_BEG, PRSPRVLG_DT_END FROM PERSPRVLG "
                     "WHERE PRS_CD IS NOT NULL AND PRSPRVLG_DT_BEG IS NOT NULL "
                     "ORDER BY PRS_CD, PRSPRVLG_DT_BEG DESC"};
  read.execute(tx_);
  while (read.fetch())
    (*privileges_)[static_cast<std::int32_t>(read.getInt(0))].push_back(
        DatedRow{read.value(1), read.getDate(2), OptionalDate(read.value(3))});
}

var::Variant TPrsLookups::GetPersPrvlgId(std::int32_t prsCd, var::Date date) {
  if (!privileges_) LoadPrivileges();
  auto found = privileges_->find(prsCd);
  if (found == privileges_->end()) return {};
  // Rows run from the latest begin down, so the first valid one is the privilege that began last.
  for (const DatedRow& row : found->second)
    if (ValidAt(row.beg, row.end, date)) return row.id;
  return {};
}
