// Prices and sums of the registry rows of a calculation kind.
//
//   TReePrices prices{engine};
//   prices.PriceKind(kind, errList);           // in the kind's write transaction; throws
//   prices.SubstPrices("12, 15", errList);     // the host's re-pricing of existing rows
//
// Every billable row (PRSSL_CLOSED = 1) of the kind gets its calculation code CLCR_CD, its unit
// price USLPR_PRICE and its course price PRSCS_PRICE from the clinic's price list USLPRICE (the
// newest price not later than the row's date for its service, payment type and region type) or,
// for a service under a contract, from the contract item times the contract's pay coefficient.
// A completed case priced by its visits (code 3) prices its detail rows too. Then the CSG
// coefficients the kind's courses use are checked and every billable row gets its sum USL_SM.
// Prices are stored to the kopeck, rounded half away from zero; a service without a price keeps
// 0 and adds a line to the error list under a header of its kind.
//
// In the calculation the visit rows (a visit outside a case and a course) carry their prices and
// sums when they are written (TReeRowPrices, the pipeline's row rule): the same finder and rules
// give them what the update of their combination would have, and the kind's price step then
// reads and prices only the other rows. The missing prices of both come out in one list, in the
// order of the kind's billable rows.
//
// The operations run in the engine's write transaction, which the caller has started (except
// SubstPrices, which owns one); they return false with the reason in the engine's LastError.
// The statements are prepared once per run and take their values as parameters; price lists
// and contract items are read once per service.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "calc/kind/row_rule.h"
#include "platform/variant/variant.h"

namespace db {
class Error;
}
class StringList;
class KindEngine;
class KindRun;
struct TReeRec;
class TReeHdItmParam;

// Prices visit rows and course rows as they are written (course rows with their sums, when the
// loader names its courses in KindRun::courses), and keeps what the kind's price step needs of
// them: their missing prices, the price lists read, the update keys two combinations of which
// were priced or summed apart, the CSG groups and services of the courses.
//
//   auto rule = std::make_unique<TReeRowPrices>();
//   pipeline.prices = std::make_unique<PriceStep>(engine, rule.get());
//   pipeline.rowPrices = std::move(rule);
class TReeRowPrices : public KindRowRule {
 public:
  struct Kind;

  TReeRowPrices();
  ~TReeRowPrices() override;

  void Begin(KindRun& run) override;
  void Apply(KindRun& run, TReeRec& rec) override;
  // What the rule kept of `run`'s rows; null when it did not price them.
  Kind* Of(const KindRun& run);
  // Forgets the kind (after its price step).
  void End();

 private:
  std::unique_ptr<Kind> kind_;
  const KindRun* run_ = nullptr;
};

class TReePrices {
 public:
  explicit TReePrices(KindEngine& engine);
  ~TReePrices();
  TReePrices(const TReePrices&) = delete;
  TReePrices& operator=(const TReePrices&) = delete;

  // The price of one service at a date: under a contract annex the annex's item price times the
  // pay coefficient of its contract (code 1; no item gives 0 and still succeeds), otherwise the
  // price-list row (code and price of that row: the unit price for code 1, the course price for
  // code 2, 0 for other codes). No price-list row: false with "Цена не найдена!". The price list
  // is that of the settings' clinic (GlbVar); `lpuId` is what the callers pass and does not
  // choose the clinic.
  bool FindPrice(std::int32_t lpuId, std::int32_t uslCd, var::Date date, std::int32_t tppCd,
                 const var::Variant& rgnTpCd, const var::Variant& cntrctAnnxId,
                 std::int16_t& clcrCd, double& price);

  // Prices, the CSG check and the sums of one kind; missing prices go to `errList`.
  bool SetPrices(TReeHdItmParam& kind, StringList& errList);
  // The same, throwing the failure: a database error as a text "Error: %s, SQL: %s" with the
  // db::Error nested in it (std::rethrow_if_nested reaches its SQL and codes).
  void PriceKind(TReeHdItmParam& kind, StringList& errList);
  // The same for a kind whose visit and course rows `priced` priced as they were written: only
  // the other rows are read and updated, the course rows only where the last of an update key's
  // combinations decides (with no course named, the course rows are priced as without it).
  void PriceKind(TReeHdItmParam& kind, StringList& errList, TReeRowPrices::Kind& priced);
  // The sums of the kind's billable rows: by labour units for a service counted in them with at
  // least 0.01 units on the row, by quantity otherwise (both rounded to the kopeck in the
  // database), and for course rows (quantity × unit price + course price + the CSG part) ×
  // payment coefficient.
  bool CalcUslSm(std::int32_t reeHdItmId);
  // The validity periods of the CSG coefficients of the kind's courses: a duplicate begin date,
  // overlapping periods or more than one open period fail with the group's number.
  bool CheckCsgCoeff(std::int32_t reeHdItmId);
  // The same, throwing the failure.
  void CheckCsgPeriods(std::int32_t reeHdItmId);
  // Re-prices the kinds of a comma list, their sums and account totals, all in one write
  // transaction with the progress window; a failure rolls every kind back and goes to the
  // application's exception handler. `errList` keeps the lines added before a failure.
  bool SubstPrices(const std::string& kindList, StringList& errList);

  // The text of the statement last run (or last failed).
  const std::string& LastSQL() const { return lastSQL_; }

 private:
  struct Run;
  // Leaves the failure in the engine's LastError (a database error as "Error: %s, SQL: %s").
  bool Fail(const std::exception& e);
  std::string DbErrorText(const db::Error& e) const;
  // The sums of the kind's course rows (the second half of CalcUslSm); throws on failure.
  void CalcCourseSums(std::int32_t reeHdItmId);
  void Price(TReeHdItmParam& kind, StringList& errList, TReeRowPrices::Kind* priced);

  KindEngine& engine_;
  std::string lastSQL_;
  Run* run_ = nullptr;  // the statements of the SetPrices in progress
};

// The statement that stores a row's prices, spelled with its values as literals: what the error
// text of a failed update shows. Prices are written "0.00"; Null ids as "IS NULL".
std::string FormatUpdPriceSQL(bool closed, std::int16_t clcrCd, double uslPrPrice,
                              double prsCsPrice, std::int32_t reeHdItmId, std::int32_t uslCd,
                              const var::Variant& visMdCd, const var::Variant& prsCsCd,
                              const var::Variant& prsSlId, const var::Variant& cntrctAnnxId,
                              const var::Variant& prsCsOpId);
