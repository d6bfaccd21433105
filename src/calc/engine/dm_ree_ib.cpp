#include "calc/engine/dm_ree_ib.h"

#include <exception>
#include <stdexcept>

#include <fmt/format.h>

#include "calc/engine/not_included.h"
#include "calc/kind/kind_subst.h"
#include "calc/kind/progress.h"
#include "calc/loaders/source_loaders.h"
#include "calc/loaders/visit_loader.h"
#include "calc/rules/prices.h"
#include "calc/rules/ree_types.h"
#include "calc/rules/rule_steps.h"
#include "common/errors/application.h"
#include "common/errors/boxes.h"
#include "common/texts.h"
#include "data/dtmdobj.h"
#include "data/string_list.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/text/encoding.h"

namespace {

const char* const kEditClosedWarning =
    "*** Внимание! *** Включен запрет на редактирование исходных данных!";

// Cuts the error list back to its first `size` lines.
void CutBack(StringList& list, std::size_t size) {
  if (list.size() <= size) return;
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < size; ++i) kept.push_back(list.text(i));
  list.clear();
  for (auto& line : kept) list.add(std::move(line));
}

}  // namespace

// The one place where the calculation's steps are put together.
TDtMdReeIB::TDtMdReeIB(TDtMdObj& dtMdObj) : dtMdObj_(dtMdObj) {
  pipeline_.visits = std::make_unique<VisitLoader>();
  pipeline_.courses = std::make_unique<CourseLoader>();
  pipeline_.cases = std::make_unique<CaseLoader>();
  pipeline_.psychCourses = std::make_unique<PsychCourseLoader>();
  auto rowPrices = std::make_unique<TReeRowPrices>();
  pipeline_.prices = std::make_unique<PriceStep>(*this, rowPrices.get());
  pipeline_.rowPrices = std::move(rowPrices);
  pipeline_.registryTypes = std::make_unique<RegistryTypeStep>(*this);
  pipeline_.leftOut = std::make_unique<NotIncludedStep>();
  pipeline_.accountBinding = std::make_unique<AccountBindingStep>();
  pipeline_.accountSums = std::make_unique<AccountSumStep>();
}

TDtMdReeIB::~TDtMdReeIB() = default;

db::Transaction& TDtMdReeIB::WriteTransaction() {
  return dtMdObj_.WriteTransaction();
}

KindStatements& TDtMdReeIB::Context() {
  if (!context_) context_ = std::make_unique<KindStatements>(dtMdObj_);
  return *context_;
}

void TDtMdReeIB::EndKind() {
  context_.reset();
}

void TDtMdReeIB::Exec(const std::string& sql) {
  LastSQL_ = sql;
  if (!dtMdObj_.ExecSQL(sql)) throw std::runtime_error(dtMdObj_.LastError);
}

// Kinds --------------------------------------------------------------------------------------

bool TDtMdReeIB::LoadReeHdItmParam(std::int32_t id, TReeHdItmParam& kind) {
  LastError_.clear();
  try {
    db::Transaction& tx = dtMdObj_.ReadTransaction();
    tx.ensureStarted();
    LastSQL_ = fmt::format(
        "SELECT ReeHItm.REEHDITM_ID, ReeHItm.REEHD_ID, ReeHItm.TPP_CD, ReeHItm.REEHDITM_DT_BEG, "
        "ReeHItm.REEHDITM_DT_END, ReeHItm.REEHDITM_EDIT_CLOSED, ReeHItm.LPU_ID, Tpp.TPP_NAME "
        "FROM REEHDITM ReeHItm LEFT JOIN TYPEPAY Tpp ON Tpp.TPP_CD = ReeHItm.TPP_CD "
        "WHERE ReeHItm.REEHDITM_ID = {}",
        id);
    db::Statement head{tx, LastSQL_};
    head.execute(tx);
    if (!head.fetch() || head.value(0).isNull())
      throw std::runtime_error(fmt::format("Вид расчета с Id = {} не найден", id));
    kind.ReeHdItmID = static_cast<std::int32_t>(head.getInt(0));
    kind.ReeHdID = static_cast<std::int32_t>(head.getIntOr(1, 0));
    kind.LpuID = static_cast<std::int32_t>(head.getIntOr(6, 0));
    kind.TppCd = head.value(2);
    kind.DtBeg = head.getDate(3);
    kind.DtEnd = head.getDate(4);
    kind.EditClosed = head.getIntOr(5, 0) == 1;
    if (kind.TppCd.isNull())
      kind.Descr =
          fmt::format("Услуги по договору ({} - {})", kind.DtBeg.text(), kind.DtEnd.text());
    else
      kind.Descr = fmt::format("{}, {} ({} - {})", kind.TppCd.asInt(), head.getTextOr(7, ""),
                               kind.DtBeg.text(), kind.DtEnd.text());
    head.close();

    // The first matching exception decides, so they are read in a fixed order.
    LastSQL_ = fmt::format(
        "SELECT RGNTP_ID, USLTP_ID, PRGTP_ID, REEHDITM_DT_BEG, REEHDITM_DT_END FROM REEHDITM "
        "WHERE REEHDITM_ID_PAR = {} ORDER BY REEHDITM_ID",
        kind.ReeHdItmID);
    db::Statement excepts{tx, LastSQL_};
    excepts.execute(tx);
    while (excepts.fetch()) {
      auto exc = std::make_unique<TReeHdItmExcept>();
      exc->RgnTpID = excepts.value(0);
      exc->UslTpID = excepts.value(1);
      exc->PrgTpID = excepts.value(2);
      exc->DtBeg = excepts.getDate(3);
      exc->DtEnd = excepts.getDate(4);
      kind.Excepts.push_back(std::move(exc));
    }
    return true;
  } catch (const std::exception& e) {
    LastError_ = e.what();
    return false;
  }
}

bool TDtMdReeIB::ClearReeTp(std::int32_t reeHdItmID) {
  try {
    // Rows without a type are not written again: a kind's new rows have none yet.
    Exec(fmt::format(
        "UPDATE REESTR SET REETP_CD = NULL WHERE (REEHDITM_ID = {}) AND (REETP_CD IS NOT NULL)",
        reeHdItmID));
    return true;
  } catch (const std::exception& e) {
    LastError_ = e.what();
    return false;
  }
}

void TDtMdReeIB::StoreReeHdItmSm(std::int32_t reeHdItmID) {
  // The database sums the NUMERIC sums exactly and the total goes back as NUMERIC; LastSQL
  // shows the statement with its value.
  db::Transaction& tx = WriteTransaction();
  LastSQL_ =
      "SELECT SUM(USL_SM) AS YR_MN_SM FROM REESTR WHERE (PRSSL_CLOSED = 1) AND "
      "(REEHDITM_ID = ?)";
  db::Statement sum{tx, LastSQL_};
  sum.execute(tx, {var::Variant{reeHdItmID}});
  const var::Decimal total = sum.fetch() ? sum.getDecimalOr(0, 2, {}) : var::Decimal{0, 2};
  sum.close();
  LastSQL_ = fmt::format("UPDATE REEHDITM SET REEHDITM_SM = {} WHERE (REEHDITM_ID = {})",
                         total.text(), reeHdItmID);
  db::Statement store{tx, "UPDATE REEHDITM SET REEHDITM_SM = ? WHERE (REEHDITM_ID = ?)"};
  store.execute(tx, {var::Variant{total}, var::Variant{reeHdItmID}});
}

bool TDtMdReeIB::UpdReeHdItmSm(std::int32_t reeHdItmID) {
  try {
    StoreReeHdItmSm(reeHdItmID);
    return true;
  } catch (const std::exception& e) {
    LastError_ = e.what();
    return false;
  }
}

std::vector<TReeItmAccGroup> TDtMdReeIB::ReadAccountGroups(std::int32_t reeHdItmID) {
  db::Transaction& tx = WriteTransaction();
  LastSQL_ =
      "SELECT DISTINCT Ree.TPP_CD, Ree.REEACCTP_ID, U.USLGRP_CD, U.USLTP_ID, Ree.RGN_CD, "
      "Ree.INSC_CD, Ree.REETP_CD, U.PRGTP_ID, Ree.REEACC_ID, Ree.CNTRCT_ID, "
      "CAST(IIF(Ree.PRSSLONC_ID IS NOT NULL, 1, 0) AS SMALLINT) AS PRSSLONC_EXISTS "
      "FROM REESTR Ree JOIN REEHDITM ReeHdItm ON ReeHdItm.REEHDITM_ID = Ree.REEHDITM_ID "
      "JOIN USL U ON U.USL_CD = Ree.USL_ID_REE "
      "WHERE (Ree.REEHDITM_ID = ?) AND (Ree.REEACC_ID IS NOT NULL) AND (Ree.PRSSL_CLOSED = 1) "
      "ORDER BY Ree.REEACC_ID, U.USLGRP_CD";
  db::Statement groups{tx, LastSQL_};
  groups.execute(tx, {var::Variant{reeHdItmID}});
  std::vector<TReeItmAccGroup> result;
  while (groups.fetch()) {
    TReeItmAccGroup g;
    g.TPP_CD = groups.value(0);
    g.REEACCTP_ID = static_cast<std::int32_t>(groups.getIntOr(1, 0));
    g.USLGRP_CD = groups.value(2);
    g.USLTP_ID = groups.getTextOr(3, "");
    g.RGN_CD = groups.value(4);
    g.INSC_CD = groups.value(5);
    g.REETP_CD = groups.value(6);
    g.PRGTP_ID = groups.value(7);
    g.REEACC_ID = groups.value(8);
    g.CNTRCT_ID = groups.value(9);
    g.PRSSLONC_EXISTS = static_cast<std::int32_t>(groups.getIntOr(10, 0));
    result.push_back(std::move(g));
  }
  return result;
}

std::vector<std::int16_t> TDtMdReeIB::SelectionCodes() {
  db::Transaction& tx = WriteTransaction();
  LastSQL_ = "SELECT DISTINCT SELR_CD FROM USL ORDER BY SELR_CD";
  db::Statement codes{tx, LastSQL_};
  codes.execute(tx);
  std::vector<std::int16_t> result;
  while (codes.fetch())
    if (!codes.value(0).isNull()) result.push_back(static_cast<std::int16_t>(codes.getInt(0)));
  return result;
}

void TDtMdReeIB::RunStep(KindRun& run, std::unique_ptr<KindStep>& step, const char* name) {
  if (!step) throw std::runtime_error(fmt::format("Шаг расчета не подключен: {}", name));
  step->Run(run);
}

void TDtMdReeIB::RememberAccounts(KindRun& run) {
  run.progress.Log("Запись счетов...");
  run.accountGroups = ReadAccountGroups(run.kind.ReeHdItmID);
  run.progress.Check();
  run.progress.Bar();
  run.progress.StepTime();
}

// The previous result and the marks it left on the source rows.
void TDtMdReeIB::DeletePreviousResult(KindRun& run) {
  const std::int32_t id = run.kind.ReeHdItmID;
  run.progress.Log("Удаление предыдущего расчета...");
  Exec(fmt::format("DELETE FROM REESTR WHERE REEHDITM_ID = {}", id));
  Exec(fmt::format("EXECUTE PROCEDURE SET_NULL_REEHDITM_ID({})", id));
  run.progress.Check();
  run.progress.Bar();
  run.progress.StepTime();
}

// The source data, by the selection codes the services use; one case counter for all.
void TDtMdReeIB::LoadSourceData(KindRun& run) {
  auto load = [&](const char* text, std::unique_ptr<KindStep>& step, const char* name) {
    run.progress.Log(text);
    RunStep(run, step, name);
    run.progress.StepTime();
    run.progress.Check();
  };
  run.caseNo = 0;
  for (const std::int16_t code : SelectionCodes()) {
    run.selrCd = code;
    switch (code) {
      case 1:
        load("Загрузка посещений...", pipeline_.visits, "LoadVisits");
        break;
      case 2:
      case 5:
        load("Загрузка курсов лечения...", pipeline_.courses, "LoadPrsCs");
        break;
      case 3:
        load("Загрузка ЗС лечения...", pipeline_.cases, "LoadPrsSl");
        // The loader writes each header with its detail rows' totals; the correction's line
        // stays in the log.
        run.progress.Log("Загрузка ЗС лечения (коррекция заголовков)...");
        run.progress.StepTime();
        break;
      case 4:
        load("Загрузка курсов лечения психиатрического профиля...", pipeline_.psychCourses,
             "LoadPrsCsPsych");
        break;
      default:
        break;
    }
  }
  run.progress.Bar();
}

// Inter-territorial visit rows are billed for the visit's own date. The visit loader writes its
// rows so; only rows that still differ are written here, and the kind is not read for them when
// the load wrote none.
void TDtMdReeIB::BillInterTerritorialVisitsByDate(KindRun& run) {
  run.progress.Log("Подстановка дат отчетного периода...");
  if (run.visitOffItsDate) {
    // The rows' dates change: the types read the kind as it then stands.
    run.writtenRows.reset();
    Exec(fmt::format(
        "UPDATE REESTR SET DT_BEG = VIS_DT, DT_END = VIS_DT WHERE (REEHDITM_ID = {}) AND "
        "(SELR_CD = 1) AND (RGNTP_CD = 2) AND ((DT_BEG IS DISTINCT FROM VIS_DT) OR "
        "(DT_END IS DISTINCT FROM VIS_DT))",
        run.kind.ReeHdItmID));
  }
  run.progress.StepTime();
}

// Remembered groups carry their registry type, so the new rows need one to match them.
void TDtMdReeIB::AssignRegistryTypes(KindRun& run) {
  if (!run.assignReeTp && run.accountGroups.empty()) return;
  run.progress.Log("Подстановка вида реестра...");
  // Every row of the kind was written by this run's loaders, whose insert leaves the type
  // empty: there is nothing to clear (the host's substitution of types clears its kinds).
  RunStep(run, pipeline_.registryTypes, "SetReeTypes");
  run.progress.Check();
  run.progress.StepTime();
  run.progress.Bar();
}

// The rounding correction is not part of the calculation; the account sums are.
void TDtMdReeIB::BindAndTotalAccounts(KindRun& run) {
  run.progress.Log("Привязка к счетам...");
  if (!run.accountGroups.empty()) RunStep(run, pipeline_.accountBinding, "AssignRegistryAccounts");
  // The types the binding did not write (no groups, or a binding that does not take them).
  WriteRegistryTypes(run.tx, run.registryTypes);
  run.progress.Check();
  run.progress.StepTime();
  run.progress.Bar();

  run.progress.Log("Коррекция итоговой суммы...");
  run.progress.StepTime("Коррекция отключена!");
  RunStep(run, pipeline_.accountSums, "UpdateRegistryAccountSums");
  run.progress.Bar();
  run.progress.Check();
}

void TDtMdReeIB::RunPipeline(KindRun& run) {
  KindProgress& progress = run.progress;
  progress.Log(run.kind.Descr);
  if (run.kind.EditClosed) {
    progress.Log("");
    progress.Log(kEditClosedWarning);
    progress.Log("");
  }
  RememberAccounts(run);
  DeletePreviousResult(run);
  // The types and the binding take the rows the loaders write instead of reading them back.
  if (run.assignReeTp || !run.accountGroups.empty()) run.writtenRows.emplace();
  // The rows the loaders write carry what the row rule can give them.
  run.rowRule = pipeline_.rowPrices.get();
  if (run.rowRule) run.rowRule->Begin(run);
  LoadSourceData(run);
  BillInterTerritorialVisitsByDate(run);

  progress.Log("Подстановка цен...");
  RunStep(run, pipeline_.prices, "SetPrices");
  progress.Check();
  progress.StepTime();
  progress.Bar();

  AssignRegistryTypes(run);

  progress.Log("Поиск данных не вошедших в реестр...");
  RunStep(run, pipeline_.leftOut, "FindNotIncluded");
  progress.Check();
  progress.StepTime();
  progress.Bar();

  BindAndTotalAccounts(run);

  StoreReeHdItmSm(run.kind.ReeHdItmID);
  progress.Bar();
  progress.Log("");
}

bool TDtMdReeIB::CalcReeHdItm(TReeHdItmParam& kind, bool assignReeTp, StringList& errList) {
  Cancel_ = false;
  bool result = true;
  // Lines of kinds already committed in this run describe their committed rows and are kept;
  // only what the failed kind added goes.
  const std::size_t errListSize = errList.size();
  try {
    db::WriteScope scope{WriteTransaction()};
    EndKind();
    KindProgress progress{progress_, Cancel_};
    KindRun run{dtMdObj_, scope.transaction(), Context(), progress, kind, errList, assignReeTp};
    RunPipeline(run);
    EndKind();
    scope.commit();
  } catch (const std::exception& e) {
    CutBack(errList, errListSize);
    result = false;
    LastError_ = e.what();
    EndKind();
    auto& application = app::Application::instance();
    if (application.hasHostExceptionHandler()) application.handleException(e);
  }
  Cancel_ = false;
  EndKind();
  return result;
}

void TDtMdReeIB::UpdateAccountSums(TReeHdItmParam& kind, StringList& errList) {
  KindProgress progress{nullptr, Cancel_};
  KindRun run{dtMdObj_, WriteTransaction(), Context(), progress, kind, errList, false};
  RunStep(run, pipeline_.accountSums, "UpdateRegistryAccountSums");
}

bool TDtMdReeIB::LoadVisits(TReeHdItmParam& kind, std::int32_t& caseNo, StringList& errList) {
  try {
    KindProgress progress{progress_, Cancel_};
    KindRun run{dtMdObj_, WriteTransaction(), Context(), progress, kind, errList, false};
    run.caseNo = caseNo;
    run.selrCd = 1;
    try {
      RunStep(run, pipeline_.visits, "LoadVisits");
    } catch (const std::exception&) {
      LastSQL_ = run.lastSQL;
      throw;
    }
    LastSQL_ = run.lastSQL;
    caseNo = run.caseNo;
    LastError_.clear();
    return true;
  } catch (const std::exception& e) {
    LastError_ = e.what();
    return false;
  }
}

bool TDtMdReeIB::FindNotIncluded(TReeHdItmParam& kind, StringList& errList) {
  LastError_.clear();
  try {
    KindProgress progress{progress_, Cancel_};
    KindRun run{dtMdObj_, WriteTransaction(), Context(), progress, kind, errList, false};
    try {
      RunStep(run, pipeline_.leftOut, "FindNotIncluded");
    } catch (const std::exception&) {
      LastSQL_ = run.lastSQL;
      throw;
    }
    LastSQL_ = run.lastSQL;
    return true;
  } catch (const std::exception& e) {
    LastError_ = e.what();
    return false;
  }
}

bool TDtMdReeIB::CalcRee(const std::string& kindList, bool assignReeTp, StringList& errList) {
  // The whole list is read before any kind is touched: a bad item refuses the run with nothing
  // written.
  const std::vector<std::int32_t> ids = KindIdList(kindList);
  bool result = true;
  for (const std::int32_t id : ids) {
    TReeHdItmParam kind;
    try {
      if (!LoadReeHdItmParam(id, kind)) throw std::runtime_error(LastError_);
      if (progress_) progress_->kindCaption(kind.Descr);
      if (!CalcReeHdItm(kind, assignReeTp, errList)) return false;
      if (kind.EditClosed) {
        errList.add("");
        errList.add(kEditClosedWarning);
      }
    } catch (const std::exception&) {
      result = false;
      ShowError(LastError_);
    }
    if (progress_) progress_->stepOverall();
  }
  return result;
}

// Registry rows -------------------------------------------------------------------------------

bool TDtMdReeIB::InsertReeRec(const TReeRec& rec) {
  LastSQL_.clear();
  try {
    KindStatements& statements = Context();
    try {
      statements.insert.Run(WriteTransaction(), rec);
      return true;
    } catch (const std::exception&) {
      // A row refused for its lengths never reached a statement: no statement text.
      try {
        CheckReeRecLengths(rec);
        LastSQL_ = ReeRecInsertText(rec);
      } catch (const std::exception&) {
        LastSQL_.clear();
      }
      throw;
    }
  } catch (const std::exception& e) {
    LastError_ =
        LastSQL_.empty() ? std::string{e.what()} : fmt::format("{} {}", e.what(), LastSQL_);
    return false;
  }
}

TPrsPolicy TDtMdReeIB::GetPrsPolicy(std::int32_t prsCd, const var::Variant& tppCd, var::Date date,
                                    const var::Variant& prsCdPar, StringList& errList) {
  return Context().lookups.GetPrsPolicy(prsCd, tppCd, date, prsCdPar, errList);
}

void TDtMdReeIB::GetPrsCrdNmb(std::int32_t prsCd, std::int32_t podrID, var::Variant& crdNmb,
                              bool useExt) {
  crdNmb = Context().lookups.GetPrsCrdNmb(prsCd, podrID, useExt);
}

bool TDtMdReeIB::GetPersPrvlgId(std::int32_t prsCd, var::Variant& prvlgID, var::Date date) {
  try {
    prvlgID = Context().lookups.GetPersPrvlgId(prsCd, date);
    return true;
  } catch (const std::exception& e) {
    LastError_ = e.what();
    return false;
  }
}

bool TDtMdReeIB::FindMdHlpTp(std::int32_t podrID, std::int32_t uslGrpCd, var::Variant& mdHlpTpID,
                             std::int32_t uslID, std::int32_t mdPrsSetID) {
  mdHlpTpID = var::Variant{};
  LastError_.clear();
  try {
    mdHlpTpID = Context().helpTypes.Find(podrID, uslGrpCd, uslID, mdPrsSetID);
    return true;
  } catch (const std::exception& e) {
    LastError_ = e.what();
    return false;
  }
}
