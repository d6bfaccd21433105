// The staff of one medical staff set, as the register prints them: "Иванов И. И.; Петров П. П."
// with the set's main member first.
//
//   TMedPersSet set{dtMdQry, lpuId, dtMdObj};
//   set.SetMedPersSetId(var::Variant{12});
//   std::string names;
//   set.GetStaffNames(names);
#pragma once

#include <cstdint>
#include <string>

#include "data/query.h"
#include "platform/variant/variant.h"

class TDtMdObj;
class TDtMdQry;

class TMedPersSet {
 public:
  // The set id starts Null.
  TMedPersSet(TDtMdQry& dtMdQry, std::int32_t lpuId, TDtMdObj& dtMdObj);

  void SetMedPersSetId(const var::Variant& id) { id_ = id; }
  const var::Variant& MedPersSetId() const { return id_; }
  // Empty for a Null set id; on a failure an error box with the application's title and the
  // text built so far. The statement is prepared once for the object's lifetime.
  void GetStaffNames(std::string& text);
  // Statements run so far.
  int Statements() const { return statements_; }

 private:
  TDtMdQry& dtMdQry_;
  std::int32_t lpuId_;
  TDtQuery query_;
  var::Variant id_;
  int statements_ = 0;
};
