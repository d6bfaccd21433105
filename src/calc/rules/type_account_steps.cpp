/*
 * Fills three step slots of the engine with lambdas that run the type and account rules. The type
 * slot passes on the result of TReeTypes as it is, while the two account slots turn a routine's
 * error text into the engine's last error and return false.
 */
#include "calc/rules/type_account_steps.h"

#include <memory>
#include <string>

#include "calc/engine/dm_ree_ib.h"
#include "calc/rules/ree_accounts.h"
#include "calc/rules/ree_types.h"
#include "data/dtmdobj.h"

void InstallTypeAndAccountSteps(TDtMdReeIB& engine) {
  TCalcSteps& steps = engine.Steps();
  auto types = std::make_shared<TReeTypes>(engine);
  steps.SetReeTypes = [types](TReeHdItmParam& kind, int rgnTpPass) {
    return types->SetReeTypes(kind, rgnTpPass);
  };
  // The kind's rows are read on the write transaction: they are its new, uncommitted ones.
  auto qry = std::make_shared<TDtMdQry>(engine.DtMdObj());
  // The lambda shares ownership of qry, which therefore outlives this function, but holds the
  // engine only by reference, so the slot must not be called after the engine is gone.
  steps.AssignRegistryAccounts = [&engine, qry](std::int32_t reeHdItmID,
                                                const std::vector<TReeItmAccGroup>& groups) {
    std::string error;
    if (AssignRegistryAccounts(qry->QryWr1(), qry->QryWr2(), reeHdItmID, groups, error))
      return true;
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
