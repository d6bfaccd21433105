// The calculation dialog and the exception editor as Qt Widgets windows, modal to the host's
// window. The windows hold no state of their own: each change goes to the dialog model at once
// and the window is redrawn from the model (at most every kRefreshInterval while the engine
// runs; between the engine's steps the window takes the person's input, so "Отмена" is
// answered before the next step).
//
//   ui::FrontEnds<dialogs::CalcDialogFrontEnd>::install(
//       std::make_unique<dialogs::qt::QtDialogFrontEnd>(hostWindow));
//
// Widgets carry the names of the dialog's components (mEdYrMn, chLstBox, actCalc ...), so that
// tests find them.
#pragma once

#include <QDialog>
#include <functional>
#include <utility>
#include <vector>

#include "calc/dialogs/dialog_front_end.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;
class TfrmPrmCalcReeIB;
class TfrmReeHdItmExceptEdt;

namespace dialogs::qt {

class CalcDialogWindow : public QDialog {
 public:
  CalcDialogWindow(TfrmPrmCalcReeIB& model, QWidget* parent);
  ~CalcDialogWindow() override;

  // Redraws from the model: `lists` also rebuilds the kind and exception lists.
  void Pull(bool lists = true);
  TfrmPrmCalcReeIB& Model() { return model_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  // Runs a person's action on the model, then redraws.
  void Act(const std::function<void()>& action);
  QPushButton* Button(const char* name, int control, const std::function<void()>& action);

  TfrmPrmCalcReeIB& model_;
  bool pulling_ = false;
  QLineEdit* period_;
  QToolButton* up_;
  QToolButton* down_;
  QLabel* heading_;
  QListWidget* kinds_;
  QToolButton* checkAll_;
  QToolButton* uncheckAll_;
  QToolButton* searchToggle_;
  QToolButton* findNext_;
  QLineEdit* search_;
  QListWidget* excepts_;
  QLabel* caption_;
  QProgressBar* barMain_;
  QProgressBar* barItem_;
  QPlainTextEdit* log_;
  std::vector<std::pair<int, QWidget*>> controls_;  // TfrmPrmCalcReeIB::Control, widget
};

// Shows the exception editor modally over `parent`; true when it closed with "Ok".
bool EditExceptModal(TfrmReeHdItmExceptEdt& editor, QWidget* parent);

class QtDialogFrontEnd : public CalcDialogFrontEnd {
 public:
  explicit QtDialogFrontEnd(QWidget* parent) : parent_(parent) {}
  void Run(TfrmPrmCalcReeIB& dialog) override;
  // Gives the model the hooks of a window without running it (tests show it themselves).
  static void Bind(TfrmPrmCalcReeIB& dialog, CalcDialogWindow& window);

 private:
  QWidget* parent_;
};

}  // namespace dialogs::qt
