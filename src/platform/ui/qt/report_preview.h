// The preview window of a report under Qt: one page at a time on grey, the page number, buttons
// to go through the pages, to zoom, to save the report as PDF and to close.
//
//   ui::qt::ReportPreview preview(report, hostWindow);
//   preview.exec();   // modal to hostWindow
//
// Object names, for tests and error reports: the dialog "frmPreview", the buttons "btnFirst",
// "btnPrior", "btnNext", "btnLast", "btnZoomIn", "btnZoomOut", "btnSavePdf", "btnClose", the
// page label "lblPage" ("Страница 1 из 3") and the page image "imgPage".
#pragma once

#include <QDialog>
#include <memory>

#include "platform/ui/service.h"

class QLabel;
class QPushButton;

namespace ui::qt {

class ReportPreview : public QDialog {
 public:
  // The report must outlive the window.
  ReportPreview(const ReportDocument& report, QWidget* parent);
  ~ReportPreview() override;

  int page() const { return page_; }
  void showPage(int page);  // clamped to the pages there are
  double zoom() const { return zoom_; }
  void setZoom(double zoom);  // 1.0 is the page's real size on the screen

 private:
  void savePdf();
  void redraw();

  const ReportDocument& report_;
  int page_ = 0;
  double zoom_ = 1.0;
  QLabel* image_;
  QLabel* pageLabel_;
  QPushButton* first_;
  QPushButton* prior_;
  QPushButton* next_;
  QPushButton* last_;
};

}  // namespace ui::qt
