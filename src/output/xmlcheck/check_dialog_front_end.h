// Who shows the dialog of the source-data check: Qt windows, the terminal, or a script. The
// dialog model knows nothing of them; the result module runs it through the installed one.
//
//   xmlcheck::install(std::make_unique<xmlcheck::TextCheckDialogFrontEnd>(in, out, options));
//   xmlcheck::frontEnd().Run(dialog);     // returns when the dialog is closed
#pragma once

#include <memory>

class TfrmPrmCheckXML;

namespace xmlcheck {

class CheckDialogFrontEnd {
 public:
  virtual ~CheckDialogFrontEnd() = default;
  // Shows the dialog modally: calls its FormShow() and passes the person's actions on until
  // the dialog is closed; a dialog closed without "Ok" has the result Cancel.
  virtual void Run(TfrmPrmCheckXML& dialog) = 0;
};

// The installed front end; the terminal one (standard input and standard error) until another
// is installed.
CheckDialogFrontEnd& frontEnd();
// Installs a front end (null: back to the terminal) and returns the previous one.
std::unique_ptr<CheckDialogFrontEnd> install(std::unique_ptr<CheckDialogFrontEnd> frontEnd);

}  // namespace xmlcheck
