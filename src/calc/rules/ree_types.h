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
// typed. The kind's rows are read once (KindRows, shared by both passes and the account binding in
// the calculation), with their services, patients and policies by the set; the criteria that
// test only those, the type's parameter rows and the patient's statuses and privileges are
// decided in memory, over tables read once for the walk by one statement each; a criterion that
// joins parameter rows with age ranges of their own runs its own query for its candidates. A keyed
// criterion types every row sharing the key of a candidate (its visit day, course or case, with the
// same service, diagnosis or policy where the criterion says so); a set-based one the rows that
// meet it. The types are given in memory in their order and each typed row is written once.
// Statements are prepared once for the life of the object.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calc/kind/kind_run.h"
#include "platform/variant/variant.h"

namespace db {
class Statement;
class Transaction;
}  // namespace db
class KindEngine;
class KindRows;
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
  explicit TReeTypes(KindEngine& engine);
  ~TReeTypes();
  TReeTypes(const TReeTypes&) = delete;
  TReeTypes& operator=(const TReeTypes&) = delete;

  // Types the kind's rows of one pass (1 territorial, 2 inter-territorial) in the caller's
  // write transaction. The first criterion that fails stops the walk: false, its message in the
  // engine's LastError.
  bool SetReeTypes(const TReeHdItmParam& kind, int rgnTpPass);
  // The same walk, throwing the failing criterion's error (a db::Error keeps its SQL and code).
  // With `unwritten` the types given are added to it instead of written, for a later step to
  // write with the rows' other columns. With `kindRows` the walk takes the kind's rows from it
  // (they must stand as the database holds them) instead of reading them.
  void AssignTypes(const TReeHdItmParam& kind, int rgnTpPass,
                   std::vector<TReeTpOfRow>* unwritten = nullptr, KindRows* kindRows = nullptr);
  // One criterion for one type; an id outside 1-14 and 16-18 does nothing and succeeds.
  bool SetReeTpByCrit(int critId, const TReeTpCritArgs& args);
  // Clears and re-assigns the types of the existing rows of each kind of a comma list, in one
  // write transaction of its own with the progress window ("Подстановка вида реестра...").
  bool SubstReeTp(const std::string& kindList);

  // The text of the last statement built or run.
  const std::string& LastSQL() const { return LastSQL_; }

 private:
  struct KeyedType;
  struct Step;
  struct Pass;
  // The statement of `sql`, prepared on first use and kept; run on the write transaction.
  db::Statement& Query(const std::string& sql);
  db::Transaction& Transaction() const;
  // Runs `work`; false with its failure in the engine's LastError.
  bool Reported(const std::function<void()>& work);
  // Reads what a keyed type needs besides its rows; false when it can reach no row.
  bool Prepare(KeyedType& type);
  // The rows of the pass (all steps have the same kind, payment type and pass) out of the kind's
  // rows, with what the criteria decided in memory test, and the tables those criteria read.
  Pass ReadPass(std::vector<Step>& steps, KindRows& kindRows);
  // The candidates of a type whose criterion joins parameter rows, by its own query.
  void CollectOwn(KeyedType& type);
  // Keeps a candidate row's key when the row passes the age test of the criterion.
  void AddCandidate(KeyedType& type, const std::vector<var::Variant>& row);
  // Gives the types of `steps`, in their order, to the rows of their pass; each row that gets a
  // type is written once, or added to `unwritten` when given. The kind's rows are read when
  // `kindRows` is none.
  void Walk(std::vector<Step>& steps, std::vector<TReeTpOfRow>* unwritten, KindRows* kindRows);

  KindEngine& engine_;
  std::map<std::string, std::unique_ptr<db::Statement>> statements_;
  std::string LastSQL_;
};

// Writes the types a walk left unwritten, each row by its database key, and empties the list.
void WriteRegistryTypes(db::Transaction& tx, std::vector<TReeTpOfRow>& types);
