// Accounts of the registry: binding a kind's rows to the accounts of its previous result, the
// accounts' totals, the account type of each row and the rounding correction of the accounts
// that ask for it. Accounts themselves are the host's: nothing here inserts one.
//
//   std::string error;   // the groups were remembered before the kind's old rows were deleted
//   if (!AssignRegistryAccounts(query, dtMdObj.WriteSQL(), kindId, groups, error)) fail(error);
//   UpdateRegistryAccountSums(dtMdObj.WriteSQL(), kindId, error);
//
// Everything runs in the write transaction of the database object, which the caller has
// started (the calculation of a kind, or a substitution of TReeAccounts).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "calc/engine/kind_run.h"
#include "data/dtmdobj.h"

class TDtMdReeIB;

// Binds the kind's unbound rows that match the group to the group's account (a Null account
// unbinds the matching bound rows): first every row of each course, then every row of each
// completed case, that has a matching billable row (whatever the course's or case's other rows
// hold), then the remaining matching billable rows. Insurer -1, region "-1" and an empty or "-1"
// service type list set no condition; the service type list must be a list of integers. False
// with the failure's message in `error`.
bool AssignRegistryAccount(TDtQuery& query, TDtQuery& statement, std::int32_t reeHdItmID,
                           const TReeItmAccGroup& group, std::string& error);

// AssignRegistryAccount for each group in order, with the same result as one call per group:
// `query` reads the kind's rows once, the groups are applied to them in memory, and `statement`
// writes each row whose account changed (one prepared update by the row's database key). A
// kind's groups each match a few of its rows, so this reads the kind once instead of three
// times per group.
bool AssignRegistryAccounts(TDtQuery& query, TDtQuery& statement, std::int32_t reeHdItmID,
                            std::span<const TReeItmAccGroup> groups, std::string& error);

// Gives every account of the kind the sum of USL_SM over all rows bound to it (billable or
// not); an account without rows gets Null. False with the message in `error`.
bool UpdateRegistryAccountSums(TDtQuery& statement, std::int32_t reeHdItmID, std::string& error);

// The account-type substitution and the rounding correction that the host runs on existing
// rows. Failures leave their message in the engine's LastError.
class TReeAccounts {
 public:
  explicit TReeAccounts(TDtMdReeIB& engine);
  TReeAccounts(const TReeAccounts&) = delete;
  TReeAccounts& operator=(const TReeAccounts&) = delete;

  // Every row of the kind becomes primary (0); then the billable visit rows take the highest
  // type that a service of their visit asks for, the billable rows of courses and completed
  // cases marked corrective (1) become corrective; a row that leaves the primary type loses its
  // account. Caller's write transaction.
  bool SetReeAccTp(std::int32_t reeHdItmID);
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
  // For each kind of a comma list in one write transaction ("Коррекция округления..."):
  // CorrectRounding, the kind's sum and its account totals. The counters hold the last kind's
  // counts (0 and 0 when the substitution failed and was rolled back).
  bool SubstRounding(const std::string& kindList, std::int32_t& diffSum, std::int32_t& rowCount);

  // The text of the last statement built.
  const std::string& LastSQL() const { return LastSQL_; }

 private:
  void Exec(const std::string& sql);
  void UpdateAccountSums(std::int32_t reeHdItmID);

  TDtMdReeIB& engine_;
  TDtMdQry qry_;
  std::string LastSQL_;
};
