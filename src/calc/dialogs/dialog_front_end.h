// Who shows the calculation dialog: Qt windows, the terminal, or a script. The dialog models
// know nothing of them; the interface object runs a dialog through the installed front end.
//
//   ui::FrontEnds<dialogs::CalcDialogFrontEnd>::install(
//       std::make_unique<dialogs::TextDialogFrontEnd>(in, out, options));
//   ui::FrontEnds<dialogs::CalcDialogFrontEnd>::current().Run(dialog);  // until it is closed
#pragma once

#include <memory>

#include "platform/ui/front_ends.h"

class TfrmPrmCalcReeIB;

namespace dialogs {

class CalcDialogFrontEnd {
 public:
  virtual ~CalcDialogFrontEnd() = default;
  // Shows the dialog modally: calls its Show(), gives it its hooks and passes the person's
  // actions on until the dialog is closed (its Result is set).
  virtual void Run(TfrmPrmCalcReeIB& dialog) = 0;

  // The front end until another is installed: the text one on ui::standardTerminal().
  static std::unique_ptr<CalcDialogFrontEnd> terminal();
};

}  // namespace dialogs
