// The rules as steps of the calculation: prices and sums, registry types, the binding of the new
// rows to the remembered accounts and the accounts' totals. Each runs its rule on the kind of the
// unit of work, in its write transaction, and lets the rule's failure pass as it was thrown (a
// db::Error keeps its SQL and code up to the engine).
//
//   engine.Pipeline().prices = std::make_unique<PriceStep>(engine);
//   engine.Pipeline().prices = std::make_unique<PriceStep>(engine, rowPrices);  // see prices.h
#pragma once

#include <memory>

#include "calc/kind/kind_run.h"

class KindEngine;
class TReePrices;
class TReeRowPrices;
class TReeTypes;

// With the row rule `rowPrices` a kind whose rows it priced as they were written has only its
// other rows priced.
class PriceStep : public KindStep {
 public:
  explicit PriceStep(KindEngine& engine, TReeRowPrices* rowPrices = nullptr);
  ~PriceStep() override;
  void Run(KindRun& run) override;

 private:
  std::unique_ptr<TReePrices> prices_;
  TReeRowPrices* rowPrices_;
};

// Both passes: territorial rows, then inter-territorial ones. The types are left in
// KindRun::registryTypes, for the binding to write with the rows' accounts.
class RegistryTypeStep : public KindStep {
 public:
  explicit RegistryTypeStep(KindEngine& engine);
  ~RegistryTypeStep() override;
  void Run(KindRun& run) override;

 private:
  std::unique_ptr<TReeTypes> types_;
};

// The new rows of the kind are read on the write transaction: they are its uncommitted ones.
class AccountBindingStep : public KindStep {
 public:
  void Run(KindRun& run) override;
};

class AccountSumStep : public KindStep {
 public:
  void Run(KindRun& run) override;
};
