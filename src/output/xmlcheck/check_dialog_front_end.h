// Who shows the dialog of the source-data check: Qt windows, the terminal, or a script. The
// dialog model knows nothing of them; the result module runs it through the installed one.
//
//   ui::FrontEnds<xmlcheck::CheckDialogFrontEnd>::install(
//       std::make_unique<xmlcheck::TextCheckDialogFrontEnd>(in, out, options));
//   ui::FrontEnds<xmlcheck::CheckDialogFrontEnd>::current().Run(dialog);  // until it is closed
#pragma once

#include <memory>

#include "platform/ui/front_ends.h"

class TfrmPrmCheckXML;

namespace xmlcheck {

class CheckDialogFrontEnd {
 public:
  virtual ~CheckDialogFrontEnd() = default;
  // Shows the dialog modally: calls its FormShow() and passes the person's actions on until
  // the dialog is closed; a dialog closed without "Ok" has the result Cancel.
  virtual void Run(TfrmPrmCheckXML& dialog) = 0;

  // The front end until another is installed: the text one on ui::standardTerminal().
  static std::unique_ptr<CheckDialogFrontEnd> terminal();
};

}  // namespace xmlcheck
