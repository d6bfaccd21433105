// The registry calculation engine: recalculates the registry rows of calculation kinds.
//
//   TDtMdReeIB engine{dtMdObj};
//   engine.SetProgressSink(&dialog);              // log lines, caption, bars
//   StringList errors;
//   bool ok = engine.CalcRee("12, 15", true, errors);
//
// Each kind is recalculated in one write transaction of the database object, committed when
// every step has run: its previous rows are deleted, the source data loaded again, prices,
// registry types, left-out data, account binding and sums follow. A failing step or a cancel
// (SetCancel, tested between the steps) rolls the kind back, so its previous rows, bindings and
// sums stay as they were, hands the exception to the host's exception handler and stops the run.
// Kinds calculated before it in the same run stay committed. The transaction is the kind's own:
// a write transaction that the caller left active is refused (the kind fails, the caller's work
// stays in it). The steps are the objects of Pipeline() (pipeline.h); each takes the kind's unit
// of work (KindRun, kind_run.h) and throws.
//
// Operations return false and leave their message in LastError(); LastSQL() holds the text of
// the last statement the engine built. Only CalcRee lets an exception out: an item of the kind
// list that is not an integer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calc/kind/kind_engine.h"
#include "calc/kind/kind_run.h"
#include "calc/kind/pipeline.h"
#include "calc/kind/prs_lookups.h"
#include "calc/kind/ree_hd_itm.h"
#include "calc/kind/ree_rec.h"
#include "platform/variant/variant.h"

namespace db {
class Statement;
class Transaction;
}  // namespace db
class ProgressSink;
class StringList;
class TDtMdObj;

class TDtMdReeIB : public KindEngine {
 public:
  explicit TDtMdReeIB(TDtMdObj& dtMdObj);
  ~TDtMdReeIB() override;
  TDtMdReeIB(const TDtMdReeIB&) = delete;
  TDtMdReeIB& operator=(const TDtMdReeIB&) = delete;

  // The receiver of the progress calls (null: none).
  void SetProgressSink(ProgressSink* sink) { progress_ = sink; }
  void SetCancel(bool value) { Cancel_ = value; }
  bool Cancelled() const { return Cancel_; }
  // The steps of the calculation, composed by the constructor.
  CalcPipeline& Pipeline() { return pipeline_; }

  // Calculates the kinds of a comma list ("12, 15") in list order. A kind that cannot be loaded
  // is shown in an error box and the next one follows; the first kind whose calculation fails
  // ends the run. False when any kind failed. The list is read whole first: an item that is not
  // an integer throws std::invalid_argument before any kind is calculated.
  bool CalcRee(const std::string& kindList, bool assignReeTp, StringList& errList);
  // The pipeline of one kind in one write transaction; see the class comment.
  bool CalcReeHdItm(TReeHdItmParam& kind, bool assignReeTp, StringList& errList);
  // The kind of row `id` and its exceptions (read transaction).
  bool LoadReeHdItmParam(std::int32_t id, TReeHdItmParam& kind) override;
  // Clears the registry types of the kind's rows (caller's write transaction).
  bool ClearReeTp(std::int32_t reeHdItmID) override;
  // Runs the account-total step of the pipeline on the kind (caller's write transaction); throws
  // on a failure, as the steps do.
  void UpdateAccountSums(TReeHdItmParam& kind, StringList& errList) override;
  // Stores the sum of the kind's billable rows as REEHDITM_SM (caller's write transaction).
  // StoreReeHdItmSm throws, keeping a database error; UpdReeHdItmSm reports it in LastError().
  void StoreReeHdItmSm(std::int32_t reeHdItmID) override;
  bool UpdReeHdItmSm(std::int32_t reeHdItmID);

  // Registry rows.
  static void ClearReeRec(TReeRec& rec) { ::ClearReeRec(rec); }
  static bool ReeRecInPeriod(const TReeRec& rec, const TReeHdItmParam& kind) {
    return ::ReeRecInPeriod(rec, kind);
  }
  // Writes one row in the write transaction, which must be active.
  bool InsertReeRec(const TReeRec& rec);
  TPrsPolicy GetPrsPolicy(std::int32_t prsCd, const var::Variant& tppCd, var::Date date,
                          const var::Variant& prsCdPar, StringList& errList);
  void GetPrsCrdNmb(std::int32_t prsCd, std::int32_t podrID, var::Variant& crdNmb, bool useExt);
  bool GetPersPrvlgId(std::int32_t prsCd, var::Variant& prvlgID, var::Date date);
  // The coefficient of a number of labour units: always 1.
  static double GetUetCf(double uetQtty) { return ::GetUetCf(uetQtty); }

  // Visits.
  bool FindMdHlpTp(std::int32_t podrID, std::int32_t uslGrpCd, var::Variant& mdHlpTpID,
                   std::int32_t uslID, std::int32_t mdPrsSetID);
  // The visit loader (VisitLoader) on its own, in the write transaction, which must be active.
  bool LoadVisits(TReeHdItmParam& kind, std::int32_t& caseNo, StringList& errList);

  // The list of the kind's source data left out of the registry (NotIncludedStep), appended to
  // `errList`, in the write transaction, which must be active.
  bool FindNotIncluded(TReeHdItmParam& kind, StringList& errList);

  const std::string& LastError() const override { return LastError_; }
  const std::string& LastSQL() const { return LastSQL_; }
  void SetLastError(std::string text) override { LastError_ = std::move(text); }
  TDtMdObj& DtMdObj() override { return dtMdObj_; }
  db::Transaction& WriteTransaction() override;

 private:
  // The statements and caches of one kind, made on first use in the write transaction and
  // dropped when the kind ends.
  KindStatements& Context();
  void EndKind();

  void Exec(const std::string& sql);
  std::vector<TReeItmAccGroup> ReadAccountGroups(std::int32_t reeHdItmID);
  std::vector<std::int16_t> SelectionCodes();
  // The pipeline's parts, in their order.
  void RememberAccounts(KindRun& run);
  void DeletePreviousResult(KindRun& run);
  void LoadSourceData(KindRun& run);
  void BillInterTerritorialVisitsByDate(KindRun& run);
  void RunStep(KindRun& run, std::unique_ptr<KindStep>& step, const char* name);
  void AssignRegistryTypes(KindRun& run);
  void BindAndTotalAccounts(KindRun& run);
  void RunPipeline(KindRun& run);

  TDtMdObj& dtMdObj_;
  ProgressSink* progress_ = nullptr;
  bool Cancel_ = false;
  std::string LastSQL_;
  std::string LastError_;
  CalcPipeline pipeline_;
  std::unique_ptr<KindStatements> context_;
};
