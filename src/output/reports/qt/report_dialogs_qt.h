// The dialogs of the register and the reports as Qt Widgets windows, modal to the host's
// window: the report dialog ("Параметры отчета"), the sum box ("Сумма счета") and the grouping
// dialog ("Группировка отчета"). The windows keep no state of their own; each choice goes to
// the dialog model at once.
//
//   ui::FrontEnds<repdialogs::ReportDialogFrontEnd>::install(
//       std::make_unique<repdialogs::qt::QtReportDialogFrontEnd>(hostWindow));
//
// Widgets carry the names of the dialogs' components (cmbBxRepTp, cmbBxUslCdKind,
// chLstBxRepGrp, spBtnArrowUp, spBtnArrowDn, btnOk, btnCancel), so that tests find them.
#pragma once

#include <QIcon>
#include <QImage>

#include "output/reports/dialog_front_end.h"
#include "output/reports/glyph.h"

class QWidget;
class QAbstractButton;

namespace repdialogs::qt {

QImage ToImage(const Glyph& glyph);
// The button's icon from a glyph of one or two images (the second shown while disabled), the
// fuchsia of both transparent.
void SetGlyph(QAbstractButton& button, const Glyph& glyph);

class QtReportDialogFrontEnd : public ReportDialogFrontEnd {
 public:
  explicit QtReportDialogFrontEnd(QWidget* parent) : parent_(parent) {}
  void Run(TfrmPrmReeDMS& dialog) override;
  void Run(TfrmPrmRepGrp& dialog) override;
  void Run(TSumBox& box) override;

 private:
  QWidget* parent_;
};

}  // namespace repdialogs::qt
