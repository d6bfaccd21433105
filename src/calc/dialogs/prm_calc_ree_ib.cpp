/*
 * Runs the calculation dialog as plain state that a front end draws and actions that it calls. A
 * period passes from the edit text through PeriodExit into the parameters and refills the kinds;
 * selecting a kind then loads its exceptions through the frame's OnSelect. Calc hands the ticked
 * ids to the engine and stays inside that call, while the engine reports back through the
 * ProgressSink methods, which change the state and let processEvents redraw and take input. Busy
 * is set for that time and blocks the actions that would change the state under the engine.
 */
#include "calc/dialogs/prm_calc_ree_ib.h"

#include <cmath>
#include <regex>
#include <stdexcept>

#include <fmt/format.h>

#include "calc/dialogs/calc_engine_adapter.h"
#include "calc/kind/ree_hd_itm.h"
#include "common/errors/application.h"
#include "common/errors/boxes.h"
#include "common/periods.h"
#include "common/system.h"
#include "data/glbvar.h"
#include "data/vocabularies.h"
#include "platform/text/encoding.h"
#include "reestr/prm.h"

namespace {

void HandOver(const std::exception& error) {
  app::Application::instance().handleException(error);
}

// Clears the flag when the scope ends, whatever ends it.
class BusyScope {
 public:
  explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyScope() { busy_ = false; }
  // A copy would clear the flag in its own destructor while the calculation still runs.
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
};

}  // namespace

std::string FormatElapsed(std::chrono::steady_clock::duration elapsed) {
  // Whole seconds, cut rather than rounded: 3725 s gives 3725 / 3600 = 1, 3725 / 60 % 60 = 2 and
  // 3725 % 60 = 5, so "01:02:05". Hours do not wrap at 24.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  return fmt::format("{:02d}:{:02d}:{:02d}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

const std::vector<std::pair<TfrmPrmCalcReeIB::Control, std::string>>& TfrmPrmCalcReeIB::Controls() {
  static const std::vector<std::pair<Control, std::string>> controls{
      {Control::PeriodEdit, "Год.мес:"},
      {Control::UpDown, "Вверх/вниз"},
      {Control::KindList, "Вид расчета:"},
      {Control::KindCheckAll, "Выделить все элементы"},
      {Control::KindUncheckAll, "Отменить выбор для всех элементов"},
      {Control::KindSearch, "Включить поиск записи"},
      {Control::KindFindNext, "Найти далее"},
      {Control::ExceptList, "Исключение из правила"},
      {Control::ExceptIns, "Добавить"},
      {Control::ExceptEdt, "Изменить"},
      {Control::ExceptDel, "Удалить"},
      {Control::Prepare, "Подготовка"},
      {Control::Calc, "Расчет"},
      {Control::CalcExt, "Расчет 2"},
      {Control::Cancel, "Отмена"},
      {Control::Help, "Помощь"},
      {Control::Close, "Закрыть"},
      {Control::LogSelectAll, "Выделить все"},
      {Control::LogCopy, "Копировать в буфер"},
  };
  return controls;
}

TfrmPrmCalcReeIB::TfrmPrmCalcReeIB(TDtMdObj& dtMdObj)
    : dtMdObj_(dtMdObj), qry_(dtMdObj), AppProcObj_(dtMdObj) {
  prBarStatMn = {0, 100};
  prBarStatItm = {0, 100};
  frameChLstBoxReeHdItm.Heading = "Вид расчета:";
  // "-1" stands for all kinds in CheckListByValues, so the next FillKinds(true) ticks the whole
  // refilled list.
  frameChLstBoxReeHdItm.OnCheckAll = [this] {
    if (prm_) prm_->setCalcKinds("-1");
  };
  frameChLstBoxReeHdItm.OnUncheckAll = [this] {
    if (prm_) prm_->setCalcKinds("");
  };
  // The exceptions shown always belong to the selected kind, whatever moved the selection.
  frameChLstBoxReeHdItm.OnSelect = [this] { LoadExceptions(SelectedKindId()); };
  // LoadExceptions reads these columns by position, 0 to 5, so their order must match it.
  qry_.QryRd1().SetSQL(
      "SELECT REEHDITM_ID, RGNTP_ID, USLTP_ID, PRGTP_ID, REEHDITM_DT_BEG, REEHDITM_DT_END "
      "FROM REEHDITM WHERE REEHDITM_ID_PAR = ? ORDER BY REEHDITM_ID");
}

TfrmPrmCalcReeIB::~TfrmPrmCalcReeIB() {
  // The engine was given this dialog as its sink; it is detached here, so the engine must still
  // exist at this point.
  if (engine_) engine_->SetProgressSink(nullptr);
}

void TfrmPrmCalcReeIB::SetDtMdReeIB(CalcEngineAdapter* engine) {
  engine_ = engine;
  if (engine_) engine_->SetProgressSink(this);
}

std::int32_t TfrmPrmCalcReeIB::SelectedKindId() const {
  const TCheckListBox& box = frameChLstBoxReeHdItm.chLstBox;
  if (box.ItemIndex < 0) return -1;
  const var::Variant id =
      ListObjectValue(box.Items.object(static_cast<std::size_t>(box.ItemIndex)));
  return id.isNull() ? -1 : static_cast<std::int32_t>(id.asInt());
}

void TfrmPrmCalcReeIB::Refresh() {
  dirty_ = false;
  lastRefresh_ = std::chrono::steady_clock::now();
  if (hooks.refresh) hooks.refresh();
}

// Showing and the period ------------------------------------------------------------------------

void TfrmPrmCalcReeIB::Show() {
  const std::int32_t period = prm_ ? prm_->Period() : 0;
  // A period of 202403 prints as "2024.03"; a period of 0 shows "0.00" and loads no kinds.
  mEdYrMn = fmt::format("{:.2f}", period * 0.01);
  if (period != 0) PeriodExit();
  if (frameChLstBoxReeHdItm.chLstBox.count() > 0 && SelectedKindId() < 0) SelectKind(0);
  Refresh();
}

void TfrmPrmCalcReeIB::SetPeriodText(std::string text) {
  if (!Guard()) return;
  mEdYrMn = std::move(text);
}

double TfrmPrmCalcReeIB::PeriodNumber() const {
  // The whole text must be a number: "2024." and "2024.03" pass, "2024,03" throws. std::stod alone
  // would accept the leading part and ignore the rest.
  static const std::regex number{R"(\s*-?\d+(\.\d*)?\s*)"};
  if (!std::regex_match(mEdYrMn, number))
    throw std::invalid_argument(fmt::format("'{}' не является правильным числом", mEdYrMn));
  return std::stod(mEdYrMn);
}

bool TfrmPrmCalcReeIB::PeriodExit() {
  if (!Guard()) return false;
  try {
    const double number = PeriodNumber();
    std::uint16_t year = 0, month = 0;
    SplitYearMonth(year, month, number);
    // Month 0 counts as not entered: the stored period and the kinds stay, and true lets the focus
    // leave the edit.
    if (month == 0) return true;
    if (month > 12) throw std::out_of_range("Месяц должен быть в диапазоне 01..12");
    // The binary product may fall just below the whole number, so it is rounded; truncation could
    // turn 202403 into 202402.
    if (prm_) prm_->setPeriod(static_cast<std::int32_t>(std::lround(number * 100)));
    FillKinds(true);
    return true;
  } catch (const std::exception& e) {
    HandOver(e);
    return false;
  }
}

void TfrmPrmCalcReeIB::FillKinds(bool tickCalcKinds) {
  TCheckListBox& box = frameChLstBoxReeHdItm.chLstBox;
  // clear() also sets ItemIndex to -1, so SelectKind(0) below counts as a change and loads the
  // exceptions.
  box.clear();
  const bool filled =
      AppProcObj_.FillCalcKinds(GlbVar->LpuID, prm_ ? prm_->Period() : 0, GlbVar->GLBV_DAY_BEG,
                                GlbVar->GLBV_MONTH_INDIC_BEG, box.Items);
  // Items was filled directly, past TCheckListBox::add, so the ticks are sized here to match.
  box.Checked.assign(box.Items.size(), false);
  if (filled && tickCalcKinds && prm_) CheckListByValues(box, prm_->CalcKinds());
  // With no row to select, OnSelect does not run, so the old exceptions are removed by a direct
  // call.
  if (box.count() > 0)
    SelectKind(0);
  else
    LoadExceptions(-1);
}

bool TfrmPrmCalcReeIB::UpDown(bool up) {
  if (!Guard()) return false;
  try {
    std::uint16_t year = 0, month = 0;
    SplitYearMonth(year, month, PeriodNumber());
    if (up)
      IncYearMonth(year, month);
    else
      DecYearMonth(year, month);
    // The month needs its leading zero: January as "2025.1" would be read back as 2025.10,
    // October.
    mEdYrMn = fmt::format("{:04d}.{:02d}", year, month);
    // Emptied before PeriodExit, whose FillKinds(true) would otherwise tick the previous month's
    // ids in the new list.
    if (prm_) prm_->setCalcKinds("");
  } catch (const std::exception& e) {
    HandOver(e);
    return false;
  }
  return PeriodExit();
}

// Kinds and exceptions ----------------------------------------------------------------------

void TfrmPrmCalcReeIB::SetKindChecked(int index, bool state) {
  if (!Guard()) return;
  // A single tick does not touch CalcKinds; Calc collects the ticks when it starts.
  frameChLstBoxReeHdItm.SetChecked(index, state);
}

bool TfrmPrmCalcReeIB::LoadExceptions(std::int32_t kindId) {
  lstBxReeHdItmExcept.clear();
  ExceptIndex = -1;
  if (kindId < 0) return true;
  TDtQuery& query = qry_.QryRd1();
  try {
    for (query.Open({kindId}); !query.eof(); query.next()) {
      auto except = std::make_unique<TReeHdItmExcept>(dtMdObj_);
      except->ReeHdItmID = static_cast<std::int32_t>(query.value(0).asInt());
      except->ReeHdItmIDPar = kindId;
      except->RgnTpID = query.value(1);
      except->UslTpID = query.value(2);
      except->PrgTpID = query.value(3);
      except->DtBeg = query.value(4).asDate();
      except->DtEnd = query.value(5).asDate();
      // The text is made while except still owns the object; the next line moves it into the list.
      std::string text = ExceptText(*except);
      lstBxReeHdItmExcept.emplace_back(std::move(text), std::move(except));
    }
    query.close();
    return true;
  } catch (const std::exception& e) {
    // Closed on this path too, as the same query object is opened again for the next kind.
    query.close();
    HandOver(e);
    return false;
  }
}

void TfrmPrmCalcReeIB::SelectException(int index) {
  if (index < -1 || index >= static_cast<int>(lstBxReeHdItmExcept.size())) return;
  ExceptIndex = index;
}

void TfrmPrmCalcReeIB::EditExcept(TReeHdItmExcept& except, std::int32_t kindId) {
  except.ReeHdItmIDPar = kindId;
  TfrmReeHdItmExceptEdt editor{dtMdObj_};
  editor.SetExcept(&except);
  editor.Show();
  // The callers have checked that editExcept is set; an empty std::function would throw. Reading
  // the list again destroys its old objects, and except may be one of them, so it must not be used
  // after this call.
  if (hooks.editExcept(editor)) LoadExceptions(kindId);
}

void TfrmPrmCalcReeIB::ExceptIns() {
  if (!Guard() || !hooks.editExcept) return;
  const std::int32_t kindId = SelectedKindId();
  if (kindId < 0) return;
  TReeHdItmExcept except{dtMdObj_};
  EditExcept(except, kindId);
}

void TfrmPrmCalcReeIB::ExceptEdt() {
  if (!Enabled(Control::ExceptEdt) || !hooks.editExcept) return;
  EditExcept(*lstBxReeHdItmExcept.at(static_cast<std::size_t>(ExceptIndex)).second,
             SelectedKindId());
}

void TfrmPrmCalcReeIB::ExceptDel() {
  if (!Enabled(Control::ExceptDel)) return;
  auto& item = lstBxReeHdItmExcept.at(static_cast<std::size_t>(ExceptIndex));
  if (!AskYesNo("Удалить исключение: " + item.first)) return;
  if (item.second->Delete()) LoadExceptions(SelectedKindId());
}

// Actions ------------------------------------------------------------------------------------

void TfrmPrmCalcReeIB::Prepare() {
  if (!Guard() || engine_ == nullptr) return;
  std::string message;
  if (!engine_->PrepareCalcKinds(GlbVar->LpuID, prm_ ? prm_->Period() : 0, message)) return;
  // The list is refilled as on leaving the edit, without ticking CalcKinds again.
  FillKinds(false);
  Refresh();
  if (!message.empty()) ShowInfo(message);
}

void TfrmPrmCalcReeIB::Calc() {
  if (!Enabled(Control::Calc) || engine_ == nullptr) return;
  ErrList.clear();
  memMsgLog.clear();
  LogSelection.clear();
  prBarStatItm = {0, 9};
  std::string kinds;
  // Asks for explicit ids, so the engine gets the ids and not "-1" even when all kinds are ticked.
  GetCheckedValues(frameChLstBoxReeHdItm.chLstBox, true, kinds);
  if (kinds.empty()) {
    ShowError("Не выбран вид расчета");
    return;
  }
  // The host's field holds 240 characters; a list cut inside an id would calculate another
  // kind than the one ticked.
  if (kinds.size() > kCalcKindsCapacity) {
    ShowError(fmt::format(
        "Выбрано слишком много видов расчета: список их кодов ({} символов) не помещается в "
        "параметры расчета (не более {} символов). Выберите меньше видов и выполните расчет "
        "по частям.",
        kinds.size(), kCalcKindsCapacity));
    return;
  }
  if (prm_) prm_->setCalcKinds(kinds);
  prBarStatMn = {0, frameChLstBoxReeHdItm.CheckedCount()};
  const auto start = std::chrono::steady_clock::now();
  try {
    bool done = false;
    {
      // The inner block ends Busy before the messages below, so the redraw and the message box
      // find the actions enabled again; an exception also clears it before the catch runs.
      BusyScope busy{Busy};
      Refresh();
      done = engine_->CalcRee(kinds, ErrList);
    }
    if (done) {
      const std::string line = "Расчет реестра завершен, время: " +
                               FormatElapsed(std::chrono::steady_clock::now() - start);
      memMsgLog.push_back(line);
      Refresh();
      ShowInfo(line);
    }
  } catch (const std::exception& e) {
    Refresh();
    ShowError(e.what());
  }
  Refresh();
}

void TfrmPrmCalcReeIB::CalcExt() {
  if (!Enabled(Control::CalcExt)) return;
  ShowInfo("Извините, эта функция пока не реализована.");
}

void TfrmPrmCalcReeIB::Cancel() {
  // Reached while CalcRee is still running, through processEvents and the front end. It sets the
  // engine's flag; Busy stays until CalcRee returns.
  if (Busy && engine_) engine_->SetCancel(true);
}

bool TfrmPrmCalcReeIB::Close() {
  if (!CloseQuery()) return false;
  Result = ModalResult::Cancel;
  return true;
}

void TfrmPrmCalcReeIB::Help() {
  if (!Guard()) return;
  app::Application::instance().showHelp(helpContext_);
}

void TfrmPrmCalcReeIB::LogSelectAll() {
  LogSelection.clear();
  for (std::size_t i = 0; i < memMsgLog.size(); ++i) LogSelection += (i ? "\n" : "") + memMsgLog[i];
}

void TfrmPrmCalcReeIB::SetLogSelection(std::string text) {
  LogSelection = std::move(text);
}

void TfrmPrmCalcReeIB::LogCopy() {
  if (LogSelection.empty()) return;
  SetRussianKeyboard();
  if (hooks.copyToClipboard) hooks.copyToClipboard(LogSelection);
}

bool TfrmPrmCalcReeIB::Enabled(Control control) const {
  // These three do not follow the common Busy rule, so they are answered first; Cancel is enabled
  // by Busy alone.
  switch (control) {
    case Control::Cancel:
      return Busy;
    case Control::LogSelectAll:
      return true;
    case Control::LogCopy:
      return !LogSelection.empty();
    default:
      break;
  }
  if (Busy) return false;
  switch (control) {
    case Control::KindFindNext:
      return frameChLstBoxReeHdItm.FindNextEnabled();
    case Control::ExceptEdt:
    case Control::ExceptDel:
      return ExceptIndex >= 0 && ExceptIndex < static_cast<int>(lstBxReeHdItmExcept.size());
    case Control::Calc:
    case Control::CalcExt:
      return frameChLstBoxReeHdItm.chLstBox.count() > 0;
    default:
      return true;
  }
}

// Progress -----------------------------------------------------------------------------------

void TfrmPrmCalcReeIB::logLine(const std::string& text) {
  dirty_ = true;
  // A colon marks the text as an elapsed time, so a step's own line must not contain one.
  if (text.find(':') == std::string::npos) {
    memMsgLog.push_back(text);
    return;
  }
  // The elapsed time of a step joins the step's line, which loses its "...".
  if (memMsgLog.size() <= 1) return;
  // "Загрузка..." followed by " 00:05" becomes "Загрузка 00:05". The last three characters go
  // whatever they are, so a step's line has to end in dots.
  std::string& last = memMsgLog.back();
  const std::size_t length = text::length(last);
  last = text::left(last, length >= 3 ? length - 3 : 0) + text;
}

void TfrmPrmCalcReeIB::kindCaption(const std::string& text) {
  lblCalcTpDescr = text;
  dirty_ = true;
}

void TfrmPrmCalcReeIB::stepKind() {
  ++prBarStatItm.position;
  dirty_ = true;
}

void TfrmPrmCalcReeIB::stepOverall() {
  ++prBarStatMn.position;
  dirty_ = true;
}

void TfrmPrmCalcReeIB::processEvents() {
  // Input is pumped on each call, but redraws wait: fifty log lines within 100 ms cost at most
  // one. Changes still undrawn at the end are shown by Calc's last Refresh.
  if (dirty_ && std::chrono::steady_clock::now() - lastRefresh_ >= kRefreshInterval) Refresh();
  if (hooks.pumpEvents) hooks.pumpEvents();
}
