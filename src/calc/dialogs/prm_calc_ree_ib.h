// The calculation dialog ("Параметры расчета реестра") without a toolkit: the month, its kinds
// with their exceptions, "Подготовка", "Расчет" and "Отмена", two progress bars and the log.
// A front end draws the state below and calls the actions; while the engine runs, the engine's
// progress calls arrive here (the dialog is its ProgressSink) and the front end is asked to
// redraw at most every kRefreshInterval and to let the person press "Отмена".
//
//   TfrmPrmCalcReeIB dialog{dtMdObj};
//   dialog.SetReestrPrm(&prm);  dialog.SetDtMdReeIB(&engine);  dialog.hooks = frontEndHooks;
//   dialog.Show();
//   dialog.SetPeriodText("2024.03");  dialog.PeriodExit();
//   dialog.frameChLstBoxReeHdItm.CheckAll();
//   dialog.Calc();
//   dialog.Close();                         // refused while busy
//
// While a calculation runs (Busy) every action but "Отмена" and the log's selection and copy is
// disabled and does nothing when called; Enabled() is the one rule every front end shows.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calc/dialogs/except_edt.h"
#include "calc/dialogs/frame_ch_lst_box.h"
#include "calc/kind/progress.h"
#include "common/texts.h"
#include "data/dtmdobj.h"
#include "data/string_list.h"

namespace reestr {
class TReestrPrm;
}
class CalcEngineAdapter;
class TDtMdReeIBExt;
class TReeHdItmExcept;

class TfrmPrmCalcReeIB : public ProgressSink {
 public:
  enum class Control {
    PeriodEdit,      // mEdYrMn
    UpDown,          // UpDown
    KindList,        // frameChLstBoxReeHdItm.chLstBox
    KindCheckAll,    // "Выделить все элементы"
    KindUncheckAll,  // "Отменить выбор для всех элементов"
    KindSearch,      // "Включить поиск записи" and the search edit
    KindFindNext,    // "Найти далее"
    ExceptList,      // lstBxReeHdItmExcept
    ExceptIns,       // "Добавить"
    ExceptEdt,       // "Изменить"
    ExceptDel,       // "Удалить"
    Prepare,         // "Подготовка"
    Calc,            // "Расчет"
    CalcExt,         // "Расчет 2"
    Cancel,          // "Отмена"
    Help,            // "Помощь"
    Close,           // "Закрыть"
    LogSelectAll,    // memo menu "Выделить все"
    LogCopy,         // memo menu "Копировать в буфер"
  };
  // Every control with its caption, in the order above.
  static const std::vector<std::pair<Control, std::string>>& Controls();

  enum class ModalResult { None, Cancel };

  struct Bar {
    int position = 0;
    int max = 100;
  };

  // What the front end gives the dialog.
  struct Hooks {
    // Shows the exception editor modally; true when it closed with "Ok" (the editor stored).
    std::function<bool(TfrmReeHdItmExceptEdt&)> editExcept;
    // Draws the current state.
    std::function<void()> refresh;
    // Lets the interface take the person's input (a click on "Отмена") during a calculation.
    std::function<void()> pumpEvents;
    // Puts a text on the clipboard.
    std::function<void(const std::string&)> copyToClipboard;
  };
  static constexpr std::chrono::milliseconds kRefreshInterval{100};
  // The most characters TReestrPrm.CalcKinds holds.
  static constexpr std::size_t kCalcKindsCapacity = 240;

  explicit TfrmPrmCalcReeIB(TDtMdObj& dtMdObj);
  ~TfrmPrmCalcReeIB() override;
  TfrmPrmCalcReeIB(const TfrmPrmCalcReeIB&) = delete;
  TfrmPrmCalcReeIB& operator=(const TfrmPrmCalcReeIB&) = delete;

  void SetReestrPrm(reestr::TReestrPrm* prm) { prm_ = prm; }
  void SetDtMdReeIB(CalcEngineAdapter* engine);
  void SetDtMdReeIBExt(TDtMdReeIBExt* ext) { ext_ = ext; }
  void SetHelpContext(int context) { helpContext_ = context; }
  int HelpContext() const { return helpContext_; }

  // The form is shown: the period edit from TReestrPrm.Period, the kinds of a set period.
  void Show();
  // Leaving the period edit. False when the text is no period (reported through the
  // application's exception handler): the focus belongs back in the edit.
  bool PeriodExit();
  // The up-down button: the next or previous month, CalcKinds emptied, then PeriodExit.
  bool UpDown(bool up);
  void SetPeriodText(std::string text);

  // A tick of one kind; the frame's buttons tick or untick all (and set CalcKinds).
  void SetKindChecked(int index, bool state);
  void SelectKind(int index) { frameChLstBoxReeHdItm.Select(index); }
  // The exceptions of a kind (-1: none), read again from the database.
  bool LoadExceptions(std::int32_t kindId);
  void SelectException(int index);

  void Prepare();
  void Calc();
  void CalcExt();
  void Cancel();
  // "Закрыть": modal result Cancel; refused (false) while busy.
  bool Close();
  bool CloseQuery() const { return !Busy; }
  void Help();
  void ExceptIns();
  void ExceptEdt();
  void ExceptDel();
  void LogSelectAll();
  void SetLogSelection(std::string text);
  void LogCopy();

  bool Enabled(Control control) const;
  // The id of the selected kind; -1 without one.
  std::int32_t SelectedKindId() const;

  // ProgressSink: the engine's calls during a calculation.
  void logLine(const std::string& text) override;
  void kindCaption(const std::string& text) override;
  void stepKind() override;
  void stepOverall() override;
  void processEvents() override;

  const std::string Caption = "Параметры расчета реестра";
  std::string mEdYrMn;  // "Год.мес:", year point month
  TframeChLstBox frameChLstBoxReeHdItm;
  ObjectsList<TReeHdItmExcept> lstBxReeHdItmExcept;  // "Исключение из правила"
  int ExceptIndex = -1;
  std::string lblCalcTpDescr;
  Bar prBarStatMn;   // kinds
  Bar prBarStatItm;  // steps of one kind
  std::vector<std::string> memMsgLog;
  std::string LogSelection;
  StringList ErrList;  // the engine's error lines, read by the host after the dialog closes
  bool Busy = false;
  ModalResult Result = ModalResult::None;
  Hooks hooks;

 private:
  void Refresh();
  void FillKinds(bool tickCalcKinds);
  // Edits the exception under the kind in the editor; the list is read again after "Ok".
  void EditExcept(TReeHdItmExcept& except, std::int32_t kindId);
  double PeriodNumber() const;
  bool Guard() const { return !Busy; }

  TDtMdObj& dtMdObj_;
  TDtMdQry qry_;
  TAppProcObj AppProcObj_;
  reestr::TReestrPrm* prm_ = nullptr;
  CalcEngineAdapter* engine_ = nullptr;
  TDtMdReeIBExt* ext_ = nullptr;
  int helpContext_ = 0;
  bool dirty_ = false;
  std::chrono::steady_clock::time_point lastRefresh_{};
};

// The elapsed time as "hh:nn:ss".
std::string FormatElapsed(std::chrono::steady_clock::duration elapsed);
