#include "calc/engine/dm_ree_ib.h"

#include <exception>
#include <stdexcept>

#include <fmt/format.h>

#include "calc/engine/kind_context.h"
#include "calc/engine/kind_subst.h"
#include "calc/engine/progress.h"
#include "calc/rules/prices.h"
#include "calc/rules/type_account_steps.h"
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
const char* const kCancelText = "Принудительная отмена процесса расчета";
const char* const kLeftOutNotBuilt =
    "Список не вошедших в реестр данных не формируется: эта часть модуля еще не реализована";

// Cuts the error list back to its first `size` lines.
void CutBack(StringList& list, std::size_t size) {
  if (list.size() <= size) return;
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < size; ++i) kept.push_back(list.text(i));
  list.clear();
  for (auto& line : kept) list.add(std::move(line));
}

}  // namespace

TDtMdReeIB::TDtMdReeIB(TDtMdObj& dtMdObj) : dtMdObj_(dtMdObj), AppProcObj_(dtMdObj) {
  InstallPriceSteps(*this);
  InstallTypeAndAccountSteps(*this);
  // The list of left-out source data needs the patient entity, which this build lacks: the step
  // says so in the log and the kind goes on, since the list adds nothing to the rows or sums.
  steps_.FindNotIncluded = [this](TReeHdItmParam&, StringList&) {
    Log(kLeftOutNotBuilt);
    return true;
  };
}

TDtMdReeIB::~TDtMdReeIB() = default;

db::Transaction& TDtMdReeIB::WriteTransaction() {
  return dtMdObj_.WriteTransaction();
}

TDtMdReeIB::KindContext& TDtMdReeIB::Context() {
  if (!context_) context_ = std::make_unique<KindContext>(dtMdObj_);
  return *context_;
}

void TDtMdReeIB::EndKind() {
  context_.reset();
}

// Progress -----------------------------------------------------------------------------------

void TDtMdReeIB::Log(const std::string& text) {
  if (progress_) progress_->logLine(text);
}

void TDtMdReeIB::Check() {
  if (progress_) progress_->processEvents();
  if (Cancel_) throw std::runtime_error(kCancelText);
}

void TDtMdReeIB::Bar() {
  if (progress_) progress_->stepKind();
}

void TDtMdReeIB::StepTime() {
  const auto now = std::chrono::steady_clock::now();
  Log(FormatStepTime(now - stepStart_));
  stepStart_ = now;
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
    kind.ReeHdItmID = static_cast<std::int32_t>(head.value(0).asInt());
    kind.ReeHdID = static_cast<std::int32_t>(head.value(1).intOr(0));
    kind.LpuID = static_cast<std::int32_t>(head.value(6).intOr(0));
    kind.TppCd = head.value(2);
    kind.DtBeg = head.value(3).asDate();
    kind.DtEnd = head.value(4).asDate();
    kind.EditClosed = head.value(5).intOr(0) == 1;
    if (kind.TppCd.isNull())
      kind.Descr =
          fmt::format("Услуги по договору ({} - {})", kind.DtBeg.text(), kind.DtEnd.text());
    else
      kind.Descr = fmt::format("{}, {} ({} - {})", kind.TppCd.asInt(), head.value(7).stringOr(""),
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
      exc->DtBeg = excepts.value(3).asDate();
      exc->DtEnd = excepts.value(4).asDate();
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

bool TDtMdReeIB::UpdReeHdItmSm(std::int32_t reeHdItmID) {
  try {
    db::Transaction& tx = WriteTransaction();
    LastSQL_ =
        "SELECT SUM(USL_SM) AS YR_MN_SM FROM REESTR WHERE (PRSSL_CLOSED = 1) AND "
        "(REEHDITM_ID = ?)";
    db::Statement sum{tx, LastSQL_};
    sum.execute(tx, {var::Variant{reeHdItmID}});
    const double total = sum.fetch() ? sum.value(0).doubleOr(0.0) : 0.0;
    sum.close();
    Exec(fmt::format("UPDATE REEHDITM SET REEHDITM_SM = {} WHERE (REEHDITM_ID = {})",
                     var::formatDouble(total), reeHdItmID));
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
    g.REEACCTP_ID = static_cast<std::int32_t>(groups.value(1).intOr(0));
    g.USLGRP_CD = groups.value(2);
    g.USLTP_ID = groups.value(3).stringOr("");
    g.RGN_CD = groups.value(4);
    g.INSC_CD = groups.value(5);
    g.REETP_CD = groups.value(6);
    g.PRGTP_ID = groups.value(7);
    g.REEACC_ID = groups.value(8);
    g.CNTRCT_ID = groups.value(9);
    g.PRSSLONC_EXISTS = static_cast<std::int32_t>(groups.value(10).intOr(0));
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
    if (!codes.value(0).isNull())
      result.push_back(static_cast<std::int16_t>(codes.value(0).asInt()));
  return result;
}

namespace {

// A step of another module, or the failure that says it is missing from this build.
template <typename F>
F& Require(F& step, const char* name) {
  if (!step) throw std::runtime_error(fmt::format("Шаг расчета не подключен: {}", name));
  return step;
}

}  // namespace

void TDtMdReeIB::RunPipeline(TReeHdItmParam& kind, bool assignReeTp, StringList& errList) {
  const std::int32_t id = kind.ReeHdItmID;
  auto fail = [this]() { throw std::runtime_error(LastError_); };

  Log(kind.Descr);
  if (kind.EditClosed) {
    Log("");
    Log(kEditClosedWarning);
    Log("");
  }

  // 1. The accounts of the previous rows, read before the rows go.
  Log("Запись счетов...");
  const std::vector<TReeItmAccGroup> groups = ReadAccountGroups(id);
  Check();
  Bar();
  StepTime();

  // 2. The previous result and the marks it left on the source rows.
  Log("Удаление предыдущего расчета...");
  Exec(fmt::format("DELETE FROM REESTR WHERE REEHDITM_ID = {}", id));
  Exec(fmt::format("EXECUTE PROCEDURE SET_NULL_REEHDITM_ID({})", id));
  Check();
  Bar();
  StepTime();

  // 3. The source data, by the selection codes the services use; one case counter for all.
  std::int32_t caseNo = 0;
  for (const std::int16_t code : SelectionCodes()) {
    switch (code) {
      case 1:
        Log("Загрузка посещений...");
        if (!LoadVisits(kind, caseNo, errList)) fail();
        StepTime();
        Check();
        break;
      case 2:
      case 5:
        Log("Загрузка курсов лечения...");
        if (!Require(steps_.LoadPrsCs, "LoadPrsCs")(kind, code, errList, caseNo)) fail();
        StepTime();
        Check();
        break;
      case 3:
        Log("Загрузка ЗС лечения...");
        if (!Require(steps_.LoadPrsSl, "LoadPrsSl")(kind, caseNo, errList)) fail();
        StepTime();
        Check();
        Log("Загрузка ЗС лечения (коррекция заголовков)...");
        if (!Require(steps_.CorrectPrsSlHeaders, "CorrectPrsSlHeaders")(id)) fail();
        StepTime();
        Check();
        break;
      case 4:
        Log("Загрузка курсов лечения психиатрического профиля...");
        if (!Require(steps_.LoadPrsCsPsych, "LoadPrsCsPsych")(kind, caseNo, errList)) fail();
        StepTime();
        Check();
        break;
      default:
        break;
    }
  }
  Bar();

  // 4. Inter-territorial visit rows are billed for the visit's own date.
  Log("Подстановка дат отчетного периода...");
  Exec(
      fmt::format("UPDATE REESTR SET DT_BEG = VIS_DT, DT_END = VIS_DT WHERE (REEHDITM_ID = {}) AND "
                  "(SELR_CD = 1) AND (RGNTP_CD = 2)",
                  id));
  StepTime();

  // 5.
  Log("Подстановка цен...");
  if (!Require(steps_.SetPrices, "SetPrices")(kind, errList)) fail();
  Check();
  StepTime();
  Bar();

  // 6. Remembered groups carry their registry type, so the new rows need one to match them.
  if (assignReeTp || !groups.empty()) {
    Log("Подстановка вида реестра...");
    if (!ClearReeTp(id)) fail();
    auto& setReeTypes = Require(steps_.SetReeTypes, "SetReeTypes");
    if (!setReeTypes(kind, 1)) fail();
    if (!setReeTypes(kind, 2)) fail();
    Check();
    StepTime();
    Bar();
  }

  // 7.
  Log("Поиск данных не вошедших в реестр...");
  if (!Require(steps_.FindNotIncluded, "FindNotIncluded")(kind, errList)) fail();
  Check();
  StepTime();
  Bar();

  // 8.
  Log("Привязка к счетам...");
  if (!groups.empty() &&
      !Require(steps_.AssignRegistryAccounts, "AssignRegistryAccounts")(id, groups))
    fail();
  Check();
  StepTime();
  Bar();

  // 9. The rounding correction is not part of the calculation; the account sums are.
  Log("Коррекция итоговой суммы...");
  {
    const auto now = std::chrono::steady_clock::now();
    Log(fmt::format("{} ({})", FormatStepTime(now - stepStart_), "Коррекция отключена!"));
    stepStart_ = now;
  }
  if (!Require(steps_.UpdateRegistryAccountSums, "UpdateRegistryAccountSums")(id)) fail();
  Bar();
  Check();

  // 10.
  if (!UpdReeHdItmSm(id)) fail();
  Bar();
  Log("");
}

bool TDtMdReeIB::CalcReeHdItm(TReeHdItmParam& kind, bool assignReeTp, StringList& errList) {
  Cancel_ = false;
  bool result = true;
  // Lines of kinds already committed in this run describe their committed rows and are kept;
  // only what the failed kind added goes.
  const std::size_t errListSize = errList.size();
  db::Transaction& tx = WriteTransaction();
  try {
    tx.start();
    EndKind();
    Context();
    stepStart_ = std::chrono::steady_clock::now();
    RunPipeline(kind, assignReeTp, errList);
    EndKind();
    tx.commit();
  } catch (const std::exception& e) {
    CutBack(errList, errListSize);
    result = false;
    LastError_ = e.what();
    EndKind();
    tx.rollback();
    auto& application = app::Application::instance();
    if (application.hasHostExceptionHandler()) application.handleException(e);
  }
  Cancel_ = false;
  EndKind();
  return result;
}

bool TDtMdReeIB::CalcRee(const std::string& kindList, bool assignReeTp, StringList& errList) {
  std::vector<std::string> items;
  SplitToList(kindList, items, ",");
  bool result = true;
  for (const std::string& item : items) {
    TReeHdItmParam kind;
    const std::int32_t id = KindIdOf(item);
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
  try {
    Context().insert.Run(WriteTransaction(), rec);
    return true;
  } catch (const std::exception& e) {
    // A row refused for its lengths never reached a statement: the message alone.
    std::string statement;
    try {
      CheckReeRecLengths(rec);
      statement = ReeRecInsertText(rec);
    } catch (const std::exception&) {
    }
    LastSQL_ = statement;
    LastError_ =
        statement.empty() ? std::string{e.what()} : fmt::format("{} {}", e.what(), statement);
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

std::string TDtMdReeIB::GetMedPersSetDescr(std::int32_t mdPrsSetID) {
  try {
    db::Transaction& tx = WriteTransaction();
    LastSQL_ =
        fmt::format("SELECT MDPRSSET_DESCR FROM MEDPERSSET WHERE MDPRSSET_ID = {}", mdPrsSetID);
    db::Statement descr{tx, LastSQL_};
    descr.execute(tx);
    return descr.fetch() ? descr.value(0).stringOr("") : std::string{};
  } catch (const std::exception& e) {
    app::Application::instance().handleException(e);
    return {};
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
