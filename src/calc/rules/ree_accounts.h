// Accounts of the registry: binding a kind's rows to the accounts of its previous result, the
// accounts' totals, the account type of each row and the rounding correction of the accounts
// that ask for it. Accounts themselves are the host's: nothing here inserts one.
//
//   // the groups were remembered before the kind's old rows were deleted
//   BindRowsToAccounts(tx, kindId, groups);   // throws, a db::Error keeping its SQL and code
//   TotalAccounts(tx, kindId);
//
// Everything runs in the write transaction of the database object, which the caller has
// started (the calculation of a kind, or a substitution of TReeAccounts). The throwing forms
// serve the steps and the substitutions; the Boolean ones give the failure as a text.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "calc/kind/kind_run.h"

namespace db {
class Transaction;
}
class KindEngine;

// Binds the kind's unbound rows that match the group to the group's account (a Null account
// unbinds the matching bound rows): first every row of each course, then every row of each
// completed case, that has a matching billable row (whatever the course's or case's other rows
// hold), then the remaining matching billable rows. Insurer -1, region "-1" and an empty or "-1"
// service type list set no condition; the service type list must be a list of integers. False
// with the failure's message in `error`.
bool AssignRegistryAccount(db::Transaction& tx, std::int32_t reeHdItmID,
                           const TReeItmAccGroup& group, std::string& error);

// AssignRegistryAccount for each group in order, with the same result as one call per group:
// the kind's rows are read once, the groups are applied to them in memory, and each row whose
// account changed is written (one prepared update by the row's database key). A kind's groups
// each match a few of its rows, so this reads the kind once instead of three times per group.
bool AssignRegistryAccounts(db::Transaction& tx, std::int32_t reeHdItmID,
                            std::span<const TReeItmAccGroup> groups, std::string& error);
// The same, throwing the failure.
void BindRowsToAccounts(db::Transaction& tx, std::int32_t reeHdItmID,
                        std::span<const TReeItmAccGroup> groups);
// The binding of the calculation: the rows first take the registry types that the types step
// gave them and left unwritten, so the groups see them; then each row whose type or account
// changed is written once, both columns together, and `types` is emptied. Without groups only
// the types are written. The kind's rows are taken from `kindRows` when given (they must stand as
// the database holds them, the types aside), and read otherwise.
void BindRowsWithTypes(db::Transaction& tx, std::int32_t reeHdItmID,
                       std::span<const TReeItmAccGroup> groups, std::vector<TReeTpOfRow>& types,
                       const KindRows* kindRows = nullptr);

// Gives every account of the kind the sum of USL_SM over all rows bound to it (billable or
// not); an account without rows gets Null. False with the message in `error`.
bool UpdateRegistryAccountSums(db::Transaction& tx, std::int32_t reeHdItmID, std::string& error);
// The same, throwing the failure.
void TotalAccounts(db::Transaction& tx, std::int32_t reeHdItmID);

// The account-type substitution and the rounding correction that the host runs on existing
// rows. Failures leave their message in the engine's LastError.
class TReeAccounts {
 public:
  explicit TReeAccounts(KindEngine& engine);
  TReeAccounts(const TReeAccounts&) = delete;
  TReeAccounts& operator=(const TReeAccounts&) = delete;

  // Every row of the kind becomes primary (0); then the billable visit rows take the highest
  // type that a service of their visit asks for, the billable rows of courses and completed
  // cases marked corrective (1) become corrective; a row that leaves the primary type loses its
  // account. Caller's write transaction.
  bool SetReeAccTp(std::int32_t reeHdItmID);
  // The same, throwing the failure.
  void AssignAccountTypes(std::int32_t reeHdItmID);
  // SetReeAccTp for each kind of a comma list in one write transaction ("Подстановка вида
  // счета..."), each kind's account totals recomputed after it.
  bool SubstReeAccTp(const std::string& kindList);

  // Moves the rounding difference of each group of the kind's billable rows (account asking for
  // the correction, service, non-zero unit price) onto single rows in steps of 0.01, until the
  // group's sum equals DRound(Σ quantity × price, 2): a group above it loses a cent at each of
  // its rows of largest positive deviation, a group below gains one at each of its rows of most
  // negative deviation, a row at most once. `diffSum` receives the cents to correct over all
  // groups, `rowCount` the steps that changed a row; both start at 0. Caller's write transaction.
  bool CorrectRounding(std::int32_t reeHdItmID, std::int32_t& diffSum, std::int32_t& rowCount);
  // The same, throwing the failure.
  void MoveRoundingDifferences(std::int32_t reeHdItmID, std::int32_t& diffSum,
                               std::int32_t& rowCount);
  // For each kind of a comma list in one write transaction ("Коррекция округления..."):
  // CorrectRounding, the kind's sum and its account totals. The counters hold the last kind's
  // counts (0 and 0 when the substitution failed and was rolled back).
  bool SubstRounding(const std::string& kindList, std::int32_t& diffSum, std::int32_t& rowCount);

  // The text of the last statement built.
  const std::string& LastSQL() const { return LastSQL_; }

 private:
  // Runs one statement of the kind (its only parameter) in the write transaction.
  void Exec(const char* sql, std::int32_t reeHdItmID);
  db::Transaction& Transaction() const;
  // Runs `work`; false with its failure in the engine's LastError, which success clears.
  bool Reported(const std::function<void()>& work);

  KindEngine& engine_;
  std::string LastSQL_;
};
