// The unit of work of one kind's calculation, handed to every step of the pipeline: the kind and
// what was asked of it, its write transaction, the statements prepared once for its rows, the
// look-ups the calculation never changes, the running case counter, the account groups of its
// previous rows, the error list and the progress.
//
//   class MyLoader : public KindStep {
//     void Run(KindRun& run) override {
//       db::Statement source{run.tx, "SELECT ..."};        // the kind's write transaction
//       ...
//       run.Insert(rec);                                   // throws, keeping the db::Error
//     }
//   };
//
// A step throws on any failure; the engine rolls the kind back and turns the exception into its
// LastError text and the host's exception handler (TDtMdReeIB::CalcReeHdItm).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calc/kind/kind_rows.h"
#include "calc/kind/md_hlp_tp.h"
#include "calc/kind/prs_dsp.h"
#include "calc/kind/prs_lookups.h"
#include "calc/kind/ree_hd_itm.h"
#include "calc/kind/ree_rec.h"
#include "calc/kind/ree_rec_insert.h"
#include "calc/kind/row_rule.h"
#include "data/glbvar.h"
#include "platform/variant/variant.h"

namespace db {
class Transaction;
}
class ProgressSink;
class StringList;
class TDtMdObj;

// The settings the calculation reads: the module's, or their defaults before any are loaded.
const TGlbVarSettings& CalcSettings();

// One account group of a kind's previous rows: the accounts to which those rows were bound,
// remembered before they are deleted so that the new rows can be bound to the same accounts.
struct TReeItmAccGroup {
  var::Variant TPP_CD;
  std::int32_t REEACCTP_ID = 0;
  var::Variant USLGRP_CD;
  std::string USLTP_ID;  // as text
  var::Variant RGN_CD;
  var::Variant INSC_CD;
  var::Variant REETP_CD;
  var::Variant PRGTP_ID;
  var::Variant REEACC_ID;
  var::Variant CNTRCT_ID;
  std::int32_t PRSSLONC_EXISTS = 0;
};

// A registry type given to a new row of the kind and not written yet: the account binding writes
// it together with the row's account, so that each row is rewritten once.
struct TReeTpOfRow {
  std::string dbKey;  // RDB$DB_KEY, valid for the kind's transaction
  std::int32_t REETP_CD = 0;
};

// The per-row statements of a kind, prepared once in the write transaction, and the answers of
// look-ups the calculation never changes.
struct KindStatements {
  explicit KindStatements(TDtMdObj& dtMdObj);

  const TGlbVarSettings& settings;
  TReeRecInsert insert;
  TPrsLookups lookups;
  TMdHlpTpFinder helpTypes;
  TPrsDspMap dispensary;
};

// What the calculation tells the dialog: log lines, the kind's bar, the elapsed time of each step
// and, between the steps, the test of the cancel flag.
class KindProgress {
 public:
  KindProgress(ProgressSink* sink, const bool& cancel) : sink_(sink), cancel_(cancel) {}

  void Log(const std::string& text);
  // Lets the dialog breathe, then throws the cancel text when the flag is set.
  void Check();
  void Bar();
  // The time since the previous step ended, as a log line (with a note after it when given).
  void StepTime(const std::string& note = {});

 private:
  ProgressSink* sink_;
  const bool& cancel_;
  std::chrono::steady_clock::time_point stepStart_ = std::chrono::steady_clock::now();
};

class KindRun {
 public:
  KindRun(TDtMdObj& dtMdObj, db::Transaction& tx, KindStatements& statements,
          KindProgress& progress, TReeHdItmParam& kind, StringList& errList, bool assignReeTp)
      : dtMdObj(dtMdObj),
        tx(tx),
        statements(statements),
        progress(progress),
        kind(kind),
        errList(errList),
        assignReeTp(assignReeTp) {
    // The policies the kind needs are those in force on its dates.
    statements.lookups.SetKindDates(kind.GetDtBegMin(), kind.GetDtEndMax());
  }

  // Writes one registry row (given the row rule's values first, when there is one); a failure
  // throws with the row's statement in its text. A row given to keep takes the rule's values in
  // place, without a copy.
  void Insert(const TReeRec& rec);
  void Insert(TReeRec&& rec);

  TDtMdObj& dtMdObj;
  db::Transaction& tx;  // the kind's write transaction, active for the whole run
  KindStatements& statements;
  KindProgress& progress;
  TReeHdItmParam& kind;
  StringList& errList;
  const bool assignReeTp;
  std::int32_t caseNo = 0;  // one case counter for every loader of the kind
  std::int16_t selrCd = 0;  // the selection code of the loader being run
  std::vector<TReeItmAccGroup> accountGroups;
  std::vector<TReeTpOfRow> registryTypes;  // given by the types step, written by the binding
  // The kind's rows as the types step read them, for the binding after it: no step between the
  // two writes the columns they read.
  std::unique_ptr<KindRows> kindRows;
  // The rows written so far as the types and the binding take them (KindRowOf), kept when the
  // engine asks for them; a step that writes one of their columns after the load drops them, and
  // the types step then reads the kind.
  std::optional<std::vector<KindRow>> writtenRows;
  std::string lastSQL;  // the text of the last statement a step built (the engine's LastSQL)
  KindRowRule* rowRule = nullptr;  // applied to each row Insert writes, when the engine set one
  // The table expression naming the courses whose rows the loader running writes ("WITH ...,
  // Courses AS (SELECT ... AS PRSCS_CD ...) "), set by the course loaders for the row rule's
  // look-ups of those courses; empty: the rule knows no course and leaves course rows to the
  // steps after the loaders.
  std::string courses;
  // Whether a row written so far is an inter-territorial visit not dated by its visit: the
  // dates step has nothing to write without one.
  bool visitOffItsDate = false;
};

// A step of the pipeline: a plain object that works on the unit of work and throws on failure.
class KindStep {
 public:
  virtual ~KindStep() = default;
  virtual void Run(KindRun& run) = 0;
};
