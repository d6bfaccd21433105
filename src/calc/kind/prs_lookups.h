// The small look-ups that every loader makes for each registry row: the patient's insurance
// policy at a date, the patient's card number in a department and the privilege at a date.
//
//   TPrsLookups lookups{writeTx, tppCdOms, tppCdBudget};    // one per calculated kind
//   TPrsPolicy policy = lookups.GetPrsPolicy(prsCd, tppCd, visitDate, parentCd, errList);
//
// Each table (policies with their insurers, cards, privileges) is read by one statement at its
// first look-up and kept for the kind: none of them is written by the calculation, and a kind
// asks about every patient of its month. Database failures throw db::Error.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/variant/variant.h"

namespace db {
class Statement;
class Transaction;
}  // namespace db
class StringList;

// The insurance of one patient at one date. PrsCd is the patient whose policy it is (the patient
// or the parent); RgnTpCd is filled only for the OMS and budget payment types.
struct TPrsPolicy {
  var::Variant PrsCd;
  var::Variant RgnCd;
  var::Variant RgnTpCd;
  var::Variant InscCd;
  var::Variant PrsInsID;
};

class TPrsLookups {
 public:
  TPrsLookups(db::Transaction& tx, std::int32_t tppCdOms, std::int32_t tppCdBudget);
  ~TPrsLookups();
  TPrsLookups(const TPrsLookups&) = delete;
  TPrsLookups& operator=(const TPrsLookups&) = delete;

  // The dates of the kind being calculated: the first policy look-up then reads only the policies
  // in force on some day of them; a date outside them reads the rest once. Without them the first
  // look-up reads every policy.
  void SetKindDates(var::Date first, var::Date last);

  // The one policy of the patient for the payment type at the date (budget asked as OMS); the
  // parent's when the patient has none and a parent is given. A contract payment (Null) looks
  // nothing up. An insurer that is not active at the date and has no active successor adds
  // "Не найдена активная СМО для пациента с кодом: %d" to errList and gives no insurer. Without
  // a policy the result holds only the patient.
  TPrsPolicy GetPrsPolicy(std::int32_t prsCd, const var::Variant& tppCd, var::Date date,
                          const var::Variant& prsCdPar, StringList& errList);

  // The card number of the patient in the department: the external number (useExt) or
  // prefix "." number "." suffix of the first card; Null when there is none.
  var::Variant GetPrsCrdNmb(std::int32_t prsCd, std::int32_t podrID, bool useExt);

  // The privilege of the patient that began last among those valid at the date; Null if none.
  var::Variant GetPersPrvlgId(std::int32_t prsCd, var::Date date);

 private:
  // A policy row with its insurer's dates, successor and region, as PERSINS, INSCOMP and REGION
  // hold them.
  struct PolicyRow {
    std::int64_t prsInsId = 0;
    var::Date beg;
    std::optional<var::Date> end;
    var::Variant inscCd, inscDtBeg, inscDtEnd, inscIdDlg, rgnCd, rgnTpCd;
  };
  // A dated row of a patient (a privilege): valid from `beg` to `end` (open when not set).
  struct DatedRow {
    var::Variant id;
    var::Date beg;
    std::optional<var::Date> end;
  };
  struct Insurer {
    var::Variant beg, end;
  };
  struct Cards {
    var::Variant first;     // the first card's full number, Null when its number is not set
    var::Variant external;  // the first external number set
  };

  // The policies of (patient, payment type), the newest first, as the policy procedure orders them.
  using PolicyKey = std::pair<std::int32_t, std::int32_t>;
  const PolicyRow* FindPolicyRow(std::int32_t prsCd, std::int32_t lookupTpp, var::Date date);
  void LoadPolicies(bool kindDatesOnly);
  void EnsurePolicies(var::Date date);
  bool InsCmpActive(const PolicyRow& row, var::Variant& inscCd, var::Date date);
  void LoadInsurers();
  void LoadCards();
  void LoadPrivileges();

  db::Transaction& tx_;
  std::int32_t tppCdOms_;
  std::int32_t tppCdBudget_;

  std::optional<std::pair<var::Date, var::Date>> kindDates_;
  enum class PoliciesRead { None, KindDates, All } policiesRead_ = PoliciesRead::None;
  std::map<PolicyKey, std::vector<PolicyRow>> policies_;
  std::optional<std::map<std::int64_t, Insurer>> insurers_;
  std::optional<std::map<std::pair<std::int32_t, std::int32_t>, Cards>> cards_;
  std::optional<std::map<std::int32_t, std::vector<DatedRow>>> privileges_;
};
