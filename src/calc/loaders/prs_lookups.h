// The small look-ups that every loader makes for each registry row: the patient's insurance
// policy at a date, the patient's card number in a department and the privilege at a date.
//
//   TPrsLookups lookups{writeTx, tppCdOms, tppCdBudget};    // one per calculated kind
//   TPrsPolicy policy = lookups.GetPrsPolicy(prsCd, tppCd, visitDate, parentCd, errList);
//
// The statements are prepared once. None of the tables they read is written by the calculation,
// so answers are kept for the patient being loaded and forgotten when the next patient comes.
// Database failures throw db::Error.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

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
  struct PolicyAnswer {
    TPrsPolicy policy;
    bool noActiveInsurer = false;
  };
  PolicyAnswer FindPolicy(std::int32_t prsCd, std::int32_t lookupTpp, var::Date date,
                          const var::Variant& prsCdPar);
  bool InsCmpActive(var::Variant& inscCd, var::Date date);
  void ForgetUnless(std::int32_t prsCd);

  db::Transaction& tx_;
  std::int32_t tppCdOms_;
  std::int32_t tppCdBudget_;
  std::unique_ptr<db::Statement> policy_;
  std::unique_ptr<db::Statement> insurer_;
  std::unique_ptr<db::Statement> card_;
  std::unique_ptr<db::Statement> cardExt_;
  std::unique_ptr<db::Statement> privilege_;

  // The patients that have any privilege at all, read once: the others need no look-up.
  std::set<std::int32_t> privileged_;
  bool privilegedLoaded_ = false;

  std::int32_t cachedPatient_ = 0;
  bool cacheUsed_ = false;
  // Keyed by payment type asked, date and parent; cards by department and kind of number;
  // privileges by date.
  std::map<std::tuple<std::int32_t, std::int32_t, std::optional<std::int64_t>>, PolicyAnswer>
      policies_;
  std::map<std::pair<std::int32_t, bool>, var::Variant> cards_;
  std::map<std::int32_t, var::Variant> privileges_;
};
