/*
 * Shows a report one rendered page at a time in a modal dialog. The constructor builds the widgets
 * and connects the buttons to showPage, setZoom and savePdf. The first two clamp and store their
 * value, then call redraw, which derives the label, the enabled buttons and the picture from
 * page_, zoom_ and the page count.
 */
#include "platform/ui/qt/report_preview.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

namespace ui::qt {

namespace {

QPushButton* addButton(QHBoxLayout& bar, QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);  // owned by the dialog
  button->setObjectName(name);
  // Push buttons in a QDialog are auto-default otherwise, and Enter could then trigger one.
  button->setAutoDefault(false);
  bar.addWidget(button);
  return button;
}

}  // namespace

ReportPreview::ReportPreview(const ReportDocument& report, QWidget* parent)
    : QDialog(parent), report_(report) {
  setObjectName("frmPreview");
  setWindowTitle(QString::fromStdString(report.title().empty() ? "Отчет" : report.title()));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  layout->addLayout(bar);
  first_ = addButton(*bar, this, "btnFirst", "|<");
  prior_ = addButton(*bar, this, "btnPrior", "<");
  pageLabel_ = new QLabel(this);
  pageLabel_->setObjectName("lblPage");
  bar->addWidget(pageLabel_);
  next_ = addButton(*bar, this, "btnNext", ">");
  last_ = addButton(*bar, this, "btnLast", ">|");
  QPushButton* zoomOut = addButton(*bar, this, "btnZoomOut", "-");
  QPushButton* zoomIn = addButton(*bar, this, "btnZoomIn", "+");
  QPushButton* save = addButton(*bar, this, "btnSavePdf", "Сохранить в PDF...");
  bar->addStretch(1);
  QPushButton* close = addButton(*bar, this, "btnClose", "Закрыть");

  auto* scroll = new QScrollArea(this);
  scroll->setBackgroundRole(QPalette::Dark);
  scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  image_ = new QLabel;
  image_->setObjectName("imgPage");
  scroll->setWidget(image_);
  layout->addWidget(scroll, 1);

  connect(first_, &QPushButton::clicked, this, [this] { showPage(0); });
  connect(prior_, &QPushButton::clicked, this, [this] { showPage(page_ - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { showPage(page_ + 1); });
  connect(last_, &QPushButton::clicked, this, [this] { showPage(report_.pageCount() - 1); });
  connect(zoomIn, &QPushButton::clicked, this, [this] { setZoom(zoom_ * 1.25); });
  connect(zoomOut, &QPushButton::clicked, this, [this] { setZoom(zoom_ / 1.25); });
  connect(save, &QPushButton::clicked, this, [this] { savePdf(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  resize(900, 1000);
  // Comes last: redraw uses the labels and the four page buttons without checking them.
  redraw();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::showPage(int page) {
  // Without pages the upper bound is max(-1, 0) = 0, which keeps the clamp range valid and page_
  // at 0. With 3 pages, a request for index 3 gives 2.
  page_ = std::clamp(page, 0, std::max(report_.pageCount() - 1, 0));
  redraw();
}

void ReportPreview::setZoom(double zoom) {
  // Seven steps of 1.25 from 1.0 would reach about 4.77 and stop at 4.0.
  zoom_ = std::clamp(zoom, 0.25, 4.0);
  redraw();
}

void ReportPreview::redraw() {
  const int pages = report_.pageCount();
  pageLabel_->setText(QString("Страница %1 из %2").arg(pages > 0 ? page_ + 1 : 0).arg(pages));
  first_->setEnabled(page_ > 0);
  prior_->setEnabled(page_ > 0);
  next_->setEnabled(page_ + 1 < pages);
  last_->setEnabled(page_ + 1 < pages);
  if (pages == 0) {
    image_->clear();
    return;
  }
  const QScreen* screen = this->screen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInch() : 96.0;
  // The scale is in pixels per millimetre: 96 / 25.4 is about 3.78 at zoom 1.
  const PageImage page = report_.renderPage(page_, dpi / 25.4 * zoom_);
  // QImage only wraps the buffer, four bytes per pixel, so page must stay alive until the pixmap
  // is made.
  const QImage image(reinterpret_cast<const uchar*>(page.pixels.data()), page.width, page.height,
                     page.width * 4, QImage::Format_ARGB32);
  image_->setPixmap(QPixmap::fromImage(image));  // copies the pixels
  image_->adjustSize();
}

void ReportPreview::savePdf() {
  const QString name = QFileDialog::getSaveFileName(
      this, "Сохранить отчет", QString::fromStdString(report_.title()) + ".pdf", "PDF (*.pdf)");
  if (name.isEmpty()) return;
  // Qt does not support exceptions leaving a slot, so a failed write ends in a message box and the
  // preview stays open.
  try {
    report_.writePdf(std::filesystem::path(name.toStdString()));
  } catch (const std::exception& e) {
    QMessageBox::critical(this, windowTitle(), QString::fromStdString(e.what()));
  }
}

}  // namespace ui::qt
