// Registry types: the class under which each OMS row of a kind is billed. The clinic defines
// types, each with one criterion of a fixed catalogue (ids 1-14 and 16-18) and parameter rows
// that the criterion reads; the enabled types are walked in the priority order of their
// switched-on criteria, and each writes its type into the rows it reaches that have none yet,
// so the first type in that order that matches a row wins.
//
//   TReeTypes types{engine};
//   engine.ClearReeTp(kind.ReeHdItmID);
//   bool ok = types.SetReeTypes(kind, 1) && types.SetReeTypes(kind, 2);   // failure:
//   engine.LastError()
//
// Only rows of the OMS payment type (setting TPP_CD_OMS) and of the pass's region type are
// typed. A criterion finds its candidate rows and types them by the key of their visit, course
// or case with prepared updates (or with one set-based update where its key holds every column
// it tests). The criteria that test only the row, its patient and its policy find their
// candidates in one shared walk over the pass's rows; those that join parameter rows with age
// ranges of their own each run their own query. Statements are prepared once for the life of
// the object.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/dtmdobj.h"
#include "platform/variant/variant.h"

class TDtMdReeIB;
class TReeHdItmParam;

// What a criterion receives: the kind, the OMS payment type, the type's service type, the pass
// and the type's code; the SNILS flag counts for criteria 2, 3, 11 and 12, the kind's dates
// (criterion 8) for none.
struct TReeTpCritArgs {
  std::int32_t ReeHdItmID = 0;
  std::int32_t TppCdOms = -1;
  var::Variant UslTpID;
  std::int32_t RgnTpCd = 1;
  std::int32_t ReeTpCd = 0;
  bool SnilsReq = false;
  var::Date DtBeg;
  var::Date DtEnd;
};

class TReeTypes {
 public:
  explicit TReeTypes(TDtMdReeIB& engine);
  ~TReeTypes();
  TReeTypes(const TReeTypes&) = delete;
  TReeTypes& operator=(const TReeTypes&) = delete;

  // Types the kind's rows of one pass (1 territorial, 2 inter-territorial) in the caller's
  // write transaction. The first criterion that fails stops the walk: false, its message in the
  // engine's LastError.
  bool SetReeTypes(const TReeHdItmParam& kind, int rgnTpPass);
  // One criterion for one type; an id outside 1-14 and 16-18 does nothing and succeeds.
  bool SetReeTpByCrit(int critId, const TReeTpCritArgs& args);
  // Clears and re-assigns the types of the existing rows of each kind of a comma list, in one
  // write transaction of its own with the progress window ("Подстановка вида реестра...").
  bool SubstReeTp(const std::string& kindList);

  // The text of the last statement built or run.
  const std::string& LastSQL() const { return LastSQL_; }

 private:
  struct KeyedType;
  // The query of `sql` on the write transaction, prepared on first use and kept.
  TDtQuery& Query(const std::string& sql);
  // Reads what a keyed type needs besides its rows; false when it can reach no row.
  bool Prepare(KeyedType& type);
  // The candidates of several keyed types, found in one query over the pass's rows (all with the
  // same kind, payment type and pass).
  void CollectShared(const std::vector<KeyedType*>& types);
  // The candidates of a type whose criterion joins parameter rows, by its own query.
  void CollectOwn(KeyedType& type);
  // Keeps a candidate row's key when the row passes the age test of the criterion.
  void AddCandidate(KeyedType& type, const std::vector<var::Variant>& row);
  // Writes the type into the untyped rows of the pass that share a key of its candidates.
  void Apply(const KeyedType& type);
  void SetBased(int critId, const TReeTpCritArgs& args);

  TDtMdReeIB& engine_;
  std::map<std::string, std::unique_ptr<TDtQuery>> queries_;
  std::string LastSQL_;
};
