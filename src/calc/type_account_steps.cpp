/*
 * Connects the engine's step slots to the type rule and the account routines. Each lambda returns
 * the rule's success flag; the account ones first copy the error text of a failed routine into the
 * engine, so a caller needs only the flag and the engine's last error.
 */
#include "calc/type_account_steps.h"

#include <memory>
#include <string>

#include "calc/dm_ree_ib.h"
#include "calc/ree_accounts.h"
#include "calc/ree_types.h"
#include "data/dtmdobj.h"

void InstallTypeAndAccountSteps(TDtMdReeIB& engine) {
  TCalcSteps& steps = engine.Steps();
  auto types = std::make_shared<TReeTypes>(engine);
  steps.SetReeTypes = [types](TReeHdItmParam& kind, int rgnTpPass) {
    return types->SetReeTypes(kind, rgnTpPass);
  };
  // The courses and cases of a group are read on the write transaction: the rows are the
  // kind's new, uncommitted ones.
  auto qry = std::make_shared<TDtMdQry>(engine.DtMdObj());
  // Called for one group at a time, with a fresh error string for each call. The query object is
  // shared between calls through the captured pointer.
  steps.AssignRegistryAccount = [&engine, qry](std::int32_t reeHdItmID,
                                               const TReeItmAccGroup& group) {
    std::string error;
    if (AssignRegistryAccount(qry->QryWr1(), qry->QryWr2(), reeHdItmID, group, error)) return true;
    engine.SetLastError(error);
    return false;
  };
  steps.UpdateRegistryAccountSums = [&engine, qry](std::int32_t reeHdItmID) {
    std::string error;
    if (UpdateRegistryAccountSums(engine.DtMdObj().WriteSQL(), reeHdItmID, error)) return true;
    engine.SetLastError(error);
    return false;
  };
}
