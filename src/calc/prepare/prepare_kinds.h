// The preparation of a month's calculation kinds: finds or creates the level-0 rows of REEHDITM
// of a clinic's month, one per payment type that has source data in its reporting period and one
// for the services under contracts, and says how many open kinds the month has.
//
//   TReeKindsPreparation preparation{dtMdObj};
//   std::string message;
//   if (preparation.PrepareCalcKinds(GlbVar->LpuID, 202403, message)) ShowInfo(message);
//
// Kinds are never deleted or changed here: an existing kind of a payment type (open or closed)
// is found and left as it is, so running the preparation again creates nothing. Everything it
// inserts is written in one write transaction of the database object, committed at the end; a
// failure rolls all of it back and is shown in an error box.
//
// The existence tests and the count read committed data through the read transaction; the
// look-up of an existing kind runs in the write transaction, so it sees the kinds this run has
// inserted. Each statement is prepared once for the life of the object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/query.h"
#include "platform/variant/variant.h"

class TDtMdObj;

class TReeKindsPreparation {
 public:
  explicit TReeKindsPreparation(TDtMdObj& dtMdObj);
  TReeKindsPreparation(const TReeKindsPreparation&) = delete;
  TReeKindsPreparation& operator=(const TReeKindsPreparation&) = delete;

  // A payment type as the preparation reads it: its first day of a reporting month and how its
  // reporting period lies against the calendar month (both Null in the table: day 1, mode 0).
  struct TypePay {
    std::int16_t TppCd = 0;
    int DayBeg = 1;
    int MonthTpID = 0;
  };

  // The payment types in TPP_CD order, read on the read query; the query is closed afterwards.
  std::vector<TypePay> OpenTypePayList();

  // Source data of the payment type in the clinic: new, not corrective data of the period, or
  // data billed under the header `reeHdID` as primary or corrective; visits, completed cases,
  // courses of selection code 2 ending in the period and courses of codes 4 and 5 overlapping
  // it are tried in this order. Throws db::Error when a statement fails.
  bool SourceDataExists(std::int32_t lpuID, std::int16_t tppCd, var::Date dtBeg, var::Date dtEnd,
                        std::int32_t reeHdID);
  // Services under a contract annex in the clinic's period, whatever their payment type.
  bool ContractDataExists(std::int32_t lpuID, var::Date dtBeg, var::Date dtEnd);

  // Finds or creates the month's kinds (`period` = year × 100 + month) in one write
  // transaction and gives the count message in `message`. False after a failure, which has been
  // shown in an error box; `message` is then empty.
  bool PrepareCalcKinds(std::int32_t lpuID, std::int32_t period, std::string& message);

  // The text of the last statement run.
  const std::string& LastSQL() const { return LastSQL_; }

 private:
  // Inserts the kind of the payment type (Null: contracts) unless the month has one.
  void EnsureKind(std::int32_t lpuID, std::int32_t period, const var::Variant& tppCd,
                  var::Date dtBeg, var::Date dtEnd);
  TDtQuery& Use(TDtQuery& query);

  TDtMdObj& dtMdObj_;
  TDtQuery IBQryR_;  // the read query: the payment types, the existence tests, the count
  TDtQuery sourceVisits_, sourceCases_, sourceCourses_, sourceOpenCourses_;
  TDtQuery contractVisits_, contractCases_, contractCourses_, contractOpenCourses_;
  TDtQuery count_;
  TDtQuery IBqryTmp_;  // the look-up of an existing kind, in the write transaction
  TDtQuery IBqryTmpContract_;
  TDtQuery insert_;
  std::string LastSQL_;
};

// "Для расчетного периода: 2024.03 ..." from the number of open kinds of the month.
std::string CalcKindsCountMessage(std::int32_t period, std::int64_t count);
