// A calculation kind and its exceptions.
//
// A kind is one level-0 row of REEHDITM: one payment type (Null: services by contract) of one
// month (REEHD_ID) of one clinic, with its own dates. An exception is a level-1 row under a kind:
// a region type, a service type and a program type (each Null meaning "any") with dates of their
// own; a registry row that matches an exception is billed by the exception's dates instead of the
// kind's (ReeRecInPeriod).
//
//   TReeHdItmParam kind;
//   engine.LoadReeHdItmParam(12, kind);       // the kind and its exceptions
//   kind.GetDtBegMin();                       // the loaders read source data from here...
//   kind.GetDtEndMax();                       // ...to here
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/variant/variant.h"

class TDtMdObj;

class TReeHdItmExcept {
 public:
  // An exception read with its kind; it cannot store itself.
  TReeHdItmExcept();
  // An exception that the exception editor stores through `dtMdObj`.
  explicit TReeHdItmExcept(TDtMdObj& dtMdObj);

  // Back to the initial values: no ids, no filters, both dates today.
  void Clear();

  // Each runs its statement in a short write transaction of its own, committed at once. A
  // failure is rolled back and handed to the host's exception handler; the result is then false
  // and the object keeps its values.
  bool Insert(std::int32_t lpuID);  // a new row under ReeHdItmIDPar; the new id is not kept
  bool Update();                    // filters and dates of row ReeHdItmID
  bool Delete();                    // row ReeHdItmID

  std::int32_t ReeHdItmID = -1;     // -1: not stored yet
  std::int32_t ReeHdItmIDPar = -1;  // the kind it belongs to
  var::Variant RgnTpID;             // Null: any region type
  var::Variant UslTpID;             // Null: any service type
  var::Variant PrgTpID;             // Null: any program type
  var::Date DtBeg;
  var::Date DtEnd;

 private:
  TDtMdObj* DtMdObj_ = nullptr;
};

class TReeHdItmParam {
 public:
  TReeHdItmParam();

  // The smallest begin and the largest end among the kind's dates and its exceptions' dates.
  var::Date GetDtBegMin() const;
  var::Date GetDtEndMax() const;

  std::int32_t LpuID = -1;
  std::int32_t ReeHdItmID = 0;
  std::int32_t ReeHdID = 0;  // the month, year × 100 + month
  var::Variant TppCd;        // Null: services by contract
  var::Date DtBeg;
  var::Date DtEnd;
  bool EditClosed = false;  // only source rows closed for editing are loaded
  std::string Descr;
  std::vector<std::unique_ptr<TReeHdItmExcept>> Excepts;
};
