// The exception editor ("Исключение"): the region, service and program type of one exception of
// a calculation kind, each from a drop-down list whose empty first item means "any", and its
// dates.
//
//   TfrmReeHdItmExceptEdt editor{dtMdObj};
//   editor.SetExcept(&exception);   // ReeHdItmID -1: a new one under ReeHdItmIDPar
//   editor.Show();
//   ...the person chooses...
//   if (editor.Ok()) reload();      // stored; false: refused or failed, the editor stays open
#pragma once

#include <string>

#include "calc/dialogs/list_select.h"
#include "data/app_proc.h"
#include "platform/variant/variant.h"

class TDtMdObj;
class TReeHdItmExcept;

class TfrmReeHdItmExceptEdt {
 public:
  explicit TfrmReeHdItmExceptEdt(TDtMdObj& dtMdObj);

  void SetExcept(TReeHdItmExcept* except) { except_ = except; }
  TReeHdItmExcept* Except() const { return except_; }
  // Fills the lists (an empty item first, value -1) and selects the exception's values; the
  // date pickers take its dates.
  void Show();
  // Stores the choice: inserted when the exception is new, else updated. False when nothing is
  // chosen, the dates are reversed or the statement failed (each reported through the
  // application's exception handler); the exception keeps its values then.
  bool Ok();

  const std::string Caption = "Исключение";
  TComboBox cmbBxRgnTp;    // "Вид региона:"
  TComboBox cmbBxUslTp;    // "Вид услуги:"
  TComboBox cmbBxPrgTp;    // "Вид программы ОМС:"
  var::Date dtTmPckDtBeg;  // "Дата нач:"
  var::Date dtTmPckDtEnd;  // "Дата кон:"

 private:
  TAppProcObj AppProcObj_;
  TReeHdItmExcept* except_ = nullptr;
};

// The list text of an exception: its region type, service type and program type where set,
// then "Период: %s - %s".
std::string ExceptText(const TReeHdItmExcept& except);
