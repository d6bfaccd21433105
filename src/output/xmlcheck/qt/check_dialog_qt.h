// The dialog of the source-data check as a Qt Widgets window, modal to the host's window. The
// window holds no state of its own: each click goes to the dialog model at once and the window
// is redrawn from the model.
//
//   ui::FrontEnds<xmlcheck::CheckDialogFrontEnd>::install(
//       std::make_unique<xmlcheck::qt::QtCheckDialogFrontEnd>(hostWindow));
//
// Widgets carry the names of the dialog's components (rdGrpModeCheck, chBxPrsIdDouble, btnOk,
// btnCancel), so that tests find them; the radio buttons are "rdGrpModeCheck_0" to "_3".
#pragma once

#include <QDialog>
#include <vector>

#include "output/xmlcheck/check_dialog_front_end.h"

class QCheckBox;
class QRadioButton;
class TfrmPrmCheckXML;

namespace xmlcheck::qt {

class CheckDialogWindow : public QDialog {
 public:
  CheckDialogWindow(TfrmPrmCheckXML& model, QWidget* parent);
  ~CheckDialogWindow() override;

  // Redraws from the model.
  void Pull();

 protected:
  void reject() override;

 private:
  TfrmPrmCheckXML& model_;
  bool pulling_ = false;
  std::vector<QRadioButton*> items_;
  QCheckBox* dupCheck_;
};

class QtCheckDialogFrontEnd : public CheckDialogFrontEnd {
 public:
  explicit QtCheckDialogFrontEnd(QWidget* parent) : parent_(parent) {}
  void Run(TfrmPrmCheckXML& dialog) override;

 private:
  QWidget* parent_;
};

}  // namespace xmlcheck::qt
