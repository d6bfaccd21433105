#include "calc/rules/rule_steps.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "calc/kind/kind_engine.h"
#include "calc/kind/kind_run.h"
#include "calc/rules/prices.h"
#include "calc/rules/ree_accounts.h"
#include "calc/rules/ree_types.h"

PriceStep::PriceStep(KindEngine& engine, TReeRowPrices* rowPrices)
    : prices_(std::make_unique<TReePrices>(engine)), rowPrices_(rowPrices) {}

PriceStep::~PriceStep() = default;

void PriceStep::Run(KindRun& run) {
  TReeRowPrices::Kind* priced = rowPrices_ ? rowPrices_->Of(run) : nullptr;
  if (!priced) return prices_->PriceKind(run.kind, run.errList);
  struct Forget {
    TReeRowPrices& rule;
    ~Forget() { rule.End(); }
  } forget{*rowPrices_};
  prices_->PriceKind(run.kind, run.errList, *priced);
}

RegistryTypeStep::RegistryTypeStep(KindEngine& engine)
    : types_(std::make_unique<TReeTypes>(engine)) {}

RegistryTypeStep::~RegistryTypeStep() = default;

namespace {

// The kind's rows for the types and the binding: those the types step took, else the rows the
// loaders wrote, else the kind read as it stands. The rows written are given up either way.
std::unique_ptr<KindRows> TakeKindRows(KindRun& run) {
  std::unique_ptr<KindRows> rows = std::move(run.kindRows);
  if (!rows)
    rows = run.writtenRows ? std::make_unique<KindRows>(run.tx, run.kind.ReeHdItmID,
                                                        std::move(*run.writtenRows))
                           : std::make_unique<KindRows>(run.tx, run.kind.ReeHdItmID);
  run.writtenRows.reset();
  return rows;
}

}  // namespace

void RegistryTypeStep::Run(KindRun& run) {
  // The binding writes the types with the rows' accounts (or the engine after it). Both passes
  // and the binding take the kind's rows as the loaders wrote them (or from one read, when a
  // step after the load rewrote them): the passes write nothing, and they type disjoint rows.
  run.kindRows = TakeKindRows(run);
  for (const int pass : {1, 2})
    types_->AssignTypes(run.kind, pass, &run.registryTypes, run.kindRows.get());
}

void AccountBindingStep::Run(KindRun& run) {
  // The rows the types step took, when it ran; they are not needed after the binding.
  const std::unique_ptr<KindRows> rows = TakeKindRows(run);
  BindRowsWithTypes(run.tx, run.kind.ReeHdItmID, run.accountGroups, run.registryTypes, rows.get());
}

void AccountSumStep::Run(KindRun& run) {
  TotalAccounts(run.tx, run.kind.ReeHdItmID);
}
