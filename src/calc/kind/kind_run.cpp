/*
 * Carries the shared plumbing of a kind's calculation: the statements prepared once, the progress
 * log with its cancel test, and the writing of registry rows. A row given to KindRun::Insert
 * passes through the row rule, if one is set, and then WriteRow, which runs the insert, keeps a
 * copy for later steps when asked and notes whether the dates step will have work.
 */
#include "calc/kind/kind_run.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "calc/kind/progress.h"
#include "common/host_cancel.h"
#include "data/dtmdobj.h"

const TGlbVarSettings& CalcSettings() {
  static const TGlbVarSettings defaults;
  return GlbVar ? static_cast<const TGlbVarSettings&>(*GlbVar) : defaults;
}

KindStatements::KindStatements(TDtMdObj& dtMdObj)
    : settings(CalcSettings()),
      insert(dtMdObj.WriteTransaction()),
      lookups(dtMdObj.WriteTransaction(), settings.TPP_CD_OMS, settings.TPP_CD_BUDGET),
      helpTypes(dtMdObj.WriteTransaction(), settings.IS_LINK_PERSON,
                settings.IS_MDHLP_DAYSTAC_SPEC),
      dispensary(dtMdObj.ReadTransaction()) {}

void KindProgress::Log(const std::string& text) {
  if (sink_) sink_->logLine(text);
}

// Events are handled before the test, so a cancel clicked just now already stops this call.
void KindProgress::Check() {
  if (sink_) sink_->processEvents();
  // A host asked to stop (a signal) cancels as "Отмена" does.
  if (cancel_ || HostCancelRequested())
    throw std::runtime_error("Принудительная отмена процесса расчета");
}

void KindProgress::Bar() {
  if (sink_) sink_->stepKind();
}

void KindProgress::StepTime(const std::string& note) {
  const auto now = std::chrono::steady_clock::now();
  const std::string time = FormatStepTime(now - stepStart_);
  Log(note.empty() ? time : fmt::format("{} ({})", time, note));
  stepStart_ = now;
}

namespace {

void WriteRow(KindRun& run, const TReeRec& rec) {
  try {
    std::string key = run.statements.insert.Run(run.tx, rec);
    if (run.writtenRows) run.writtenRows->push_back(KindRowOf(rec, std::move(key)));
    // The flag is raised here and not lowered: with SELR_CD 1 and RGNTP_CD 2, a visit on 5 March
    // with DT_BEG 5 March and DT_END 6 March sets it, as does a Null VIS_DT.
    if (rec.SELR_CD == 1 && !rec.RGNTP_CD.isNull() && rec.RGNTP_CD.asInt() == 2 &&
        (rec.VIS_DT.isNull() || rec.DT_BEG != rec.VIS_DT.asDate() ||
         rec.DT_END != rec.VIS_DT.asDate()))
      run.visitOffItsDate = true;
  } catch (const std::exception& e) {
    // A row refused for its lengths never reached a statement: the message alone.
    std::string statement;
    // Building the text may itself fail; that error is swallowed so that the insert's own error is
    // the one reported.
    try {
      CheckReeRecLengths(rec);
      statement = ReeRecInsertText(rec);
    } catch (const std::exception&) {
    }
    if (statement.empty()) throw;
    std::throw_with_nested(std::runtime_error(fmt::format("{} {}", e.what(), statement)));
  }
}

}  // namespace

// The rule alters the record, so a const one is copied first; without a rule the copy is spared.
void KindRun::Insert(const TReeRec& rec) {
  if (!rowRule) return WriteRow(*this, rec);
  Insert(TReeRec{rec});
}

void KindRun::Insert(TReeRec&& rec) {
  if (rowRule) rowRule->Apply(*this, rec);
  WriteRow(*this, rec);
}
