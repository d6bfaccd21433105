#include "calc/rules/rule_steps.h"

#include <stdexcept>
#include <string>

#include "calc/engine/dm_ree_ib.h"
#include "calc/rules/prices.h"
#include "calc/rules/ree_accounts.h"
#include "calc/rules/ree_types.h"
#include "data/dtmdobj.h"

PriceStep::PriceStep(TDtMdReeIB& engine)
    : engine_(engine), prices_(std::make_unique<TReePrices>(engine)) {}

PriceStep::~PriceStep() = default;

void PriceStep::Run(KindRun& run) {
  if (!prices_->SetPrices(run.kind, run.errList)) throw std::runtime_error(engine_.LastError());
}

RegistryTypeStep::RegistryTypeStep(TDtMdReeIB& engine)
    : engine_(engine), types_(std::make_unique<TReeTypes>(engine)) {}

RegistryTypeStep::~RegistryTypeStep() = default;

void RegistryTypeStep::Run(KindRun& run) {
  for (const int pass : {1, 2})
    if (!types_->SetReeTypes(run.kind, pass)) throw std::runtime_error(engine_.LastError());
}

AccountBindingStep::AccountBindingStep(TDtMdObj& dtMdObj)
    : qry_(std::make_unique<TDtMdQry>(dtMdObj)) {}

AccountBindingStep::~AccountBindingStep() = default;

void AccountBindingStep::Run(KindRun& run) {
  std::string error;
  if (!AssignRegistryAccounts(qry_->QryWr1(), qry_->QryWr2(), run.kind.ReeHdItmID,
                              run.accountGroups, error))
    throw std::runtime_error(error);
}

void AccountSumStep::Run(KindRun& run) {
  std::string error;
  if (!UpdateRegistryAccountSums(run.dtMdObj.WriteSQL(), run.kind.ReeHdItmID, error))
    throw std::runtime_error(error);
}
