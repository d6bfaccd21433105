// What the rules and the substitution frame ask of the calculation engine: its database object
// and write transaction, its LastError text, loading a kind, and the single steps they re-run
// on a kind's existing rows. The engine (TDtMdReeIB) implements it; the rules depend on this
// header only, so they sit below the engine that composes them.
#pragma once

#include <cstdint>
#include <string>

namespace db {
class Transaction;
}
class StringList;
class TDtMdObj;
class TReeHdItmParam;

class KindEngine {
 public:
  virtual ~KindEngine() = default;

  virtual TDtMdObj& DtMdObj() = 0;
  virtual db::Transaction& WriteTransaction() = 0;
  virtual const std::string& LastError() const = 0;
  virtual void SetLastError(std::string text) = 0;

  // The kind of row `id` and its exceptions (read transaction).
  virtual bool LoadReeHdItmParam(std::int32_t id, TReeHdItmParam& kind) = 0;
  // Clears the registry types of the kind's rows (caller's write transaction).
  virtual bool ClearReeTp(std::int32_t reeHdItmID) = 0;
  // Runs the account-total step on the kind (caller's write transaction); throws on a failure.
  virtual void UpdateAccountSums(TReeHdItmParam& kind, StringList& errList) = 0;
  // Stores the sum of the kind's billable rows (caller's write transaction); throws.
  virtual void StoreReeHdItmSm(std::int32_t reeHdItmID) = 0;

 protected:
  KindEngine() = default;
  KindEngine(const KindEngine&) = default;
  KindEngine& operator=(const KindEngine&) = default;
};
