// Who shows the calculation dialog: Qt windows, the terminal, or a script. The dialog models
// know nothing of them; the interface object runs a dialog through the installed front end.
//
//   dialogs::install(std::make_unique<dialogs::TextDialogFrontEnd>(in, out, options));
//   dialogs::frontEnd().Run(dialog);      // returns when the dialog is closed
#pragma once

#include <memory>

class TfrmPrmCalcReeIB;

namespace dialogs {

class CalcDialogFrontEnd {
 public:
  virtual ~CalcDialogFrontEnd() = default;
  // Shows the dialog modally: calls its Show(), gives it its hooks and passes the person's
  // actions on until the dialog is closed (its Result is set).
  virtual void Run(TfrmPrmCalcReeIB& dialog) = 0;
};

// The installed front end; the terminal one (standard input and standard error) until another
// is installed.
CalcDialogFrontEnd& frontEnd();
// Installs a front end (null: back to the terminal) and returns the previous one.
std::unique_ptr<CalcDialogFrontEnd> install(std::unique_ptr<CalcDialogFrontEnd> frontEnd);

}  // namespace dialogs
