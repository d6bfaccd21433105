/*
 * Shows the dialog models as modal Qt windows. For the report and grouping dialogs a window is
 * built from the model on the stack, and its signals write each choice back at once. Ok is
 * recorded in the model before the window closes, and any other way of closing makes exec return
 * something else, on which Run records the cancel. The sum box uses Qt's ready input dialog
 * instead. Arrow icons are cut from a glyph's image strip and masked by colour.
 */
#include "output/reports/qt/report_dialogs_qt.h"

#include <QBitmap>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "output/register/prm_ree_dms.h"
#include "output/reports/prm_rep_grp.h"

namespace repdialogs::qt {
namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Cuts image number `index` out of a strip of equally wide images: with width 16, index 1 covers x
// from 16 to 31.
QImage Part(const QImage& all, int index, int width) {
  return all.copy(index * width, 0, width, all.height());
}

QPixmap Transparent(const QImage& image) {
  QPixmap pixmap = QPixmap::fromImage(image);
  // The comparison is exact, alpha included, so only pixels equal to 0xFFFF00FF drop out and a
  // near shade would stay visible.
  pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(kTransparentFuchsia)));
  return pixmap;
}

void AddButtons(QDialog& window, QVBoxLayout& layout, const std::string& okText,
                const std::string& cancelText, std::function<void()> ok) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* okButton = new QPushButton(Q(okText), &window);
  okButton->setObjectName("btnOk");
  okButton->setDefault(true);
  // `ok` is captured by value because this function returns long before the click. `window` is
  // captured by reference, which holds because the button is its child. The model's action runs
  // before done(), so the result is set by the time exec returns.
  QObject::connect(okButton, &QPushButton::clicked, &window, [&window, ok] {
    ok();
    window.done(QDialog::Accepted);
  });
  buttons->addWidget(okButton);
  auto* cancel = new QPushButton(Q(cancelText), &window);
  cancel->setObjectName("btnCancel");
  QObject::connect(cancel, &QPushButton::clicked, &window, &QDialog::reject);
  buttons->addWidget(cancel);
  layout.addLayout(buttons);
  okButton->setFocus();
}

}  // namespace

QImage ToImage(const Glyph& glyph) {
  // Format_ARGB32 has the same 0xAARRGGBB layout as the glyph's pixels, so they are copied without
  // conversion and the later match on fuchsia stays exact.
  QImage image(glyph.width, glyph.height, QImage::Format_ARGB32);
  for (int y = 0; y < glyph.height; ++y)
    for (int x = 0; x < glyph.width; ++x) image.setPixel(x, y, glyph.at(x, y));
  return image;
}

void SetGlyph(QAbstractButton& button, const Glyph& glyph) {
  const QImage all = ToImage(glyph);
  // A strip of 32 pixels with two glyphs gives 16 per image; max guards the division against a
  // count of 0.
  const int width = glyph.width / std::max(1, glyph.numGlyphs);
  QIcon icon;
  icon.addPixmap(Transparent(Part(all, 0, width)), QIcon::Normal);
  if (glyph.numGlyphs > 1) icon.addPixmap(Transparent(Part(all, 1, width)), QIcon::Disabled);
  button.setIcon(icon);
  button.setIconSize(QSize(width, glyph.height));
}

void QtReportDialogFrontEnd::Run(TfrmPrmReeDMS& dialog) {
  dialog.FormShow();
  QDialog window(parent_);
  window.setObjectName("frmPrmReeDMS");
  window.setWindowTitle(Q(dialog.Caption));
  window.setWindowFlags((window.windowFlags() | Qt::MSWindowsFixedSizeDialogHint) &
                        ~Qt::WindowContextHelpButtonHint);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(Q(dialog.lblRepTpCaption), &window));
  auto* kinds = new QComboBox(&window);
  kinds->setObjectName("cmbBxRepTp");
  for (const auto& k : dialog.Kinds()) kinds->addItem(Q(k.text), k.code);
  // Set before the signal is connected, so showing the model's own selection does not write it
  // back. The list positions equal the model's indices, and the handler relies on that.
  kinds->setCurrentIndex(dialog.RepKindIndex());
  QObject::connect(kinds, &QComboBox::currentIndexChanged, &window,
                   [&dialog](int i) { dialog.SelectRepKind(i); });
  layout->addWidget(kinds);
  layout->addWidget(new QLabel(Q(dialog.lblUslCdKindCaption), &window));
  auto* codes = new QComboBox(&window);
  codes->setObjectName("cmbBxUslCdKind");
  for (const auto& c : dialog.UslCdKinds()) codes->addItem(Q(c.text), c.code);
  codes->setCurrentIndex(dialog.UslCdKindIndex());
  QObject::connect(codes, &QComboBox::currentIndexChanged, &window,
                   [&dialog](int i) { dialog.SelectUslCdKind(i); });
  layout->addWidget(codes);
  AddButtons(window, *layout, dialog.btnOkCaption, dialog.btnCancelCaption,
             [&dialog] { dialog.btnOkClick(); });
  window.resize(dialog.ClientWidth(), dialog.ClientHeight());
  // Cancel, Escape and the window's close button all arrive here through reject.
  if (window.exec() != QDialog::Accepted) dialog.btnCancelClick();
}

void QtReportDialogFrontEnd::Run(TfrmPrmRepGrp& dialog) {
  QDialog window(parent_);
  window.setObjectName("frmPrmRepGrp");
  window.setWindowTitle(Q(dialog.Caption));
  QFont font("Tahoma");
  font.setPointSize(8);
  window.setFont(font);
  auto* layout = new QVBoxLayout(&window);
  auto* row = new QHBoxLayout;
  auto* list = new QListWidget(&window);
  list->setObjectName("chLstBxRepGrp");
  for (const auto& item : dialog.Items()) {
    auto* w = new QListWidgetItem(Q(item.text), list);
    w->setFlags(w->flags() | Qt::ItemIsUserCheckable);
    w->setCheckState(item.checked ? Qt::Checked : Qt::Unchecked);
  }
  // Connected after the list is filled, so the initial check states do not fire it. The row number
  // serves as the model's index, which holds as long as the items keep the model's order.
  QObject::connect(list, &QListWidget::itemChanged, &window, [&dialog, list](QListWidgetItem* w) {
    dialog.SetChecked(list->row(w), w->checkState() == Qt::Checked);
  });
  row->addWidget(list);
  auto* arrows = new QVBoxLayout;
  for (const bool up : {true, false}) {
    auto* button = new QToolButton(&window);
    button->setObjectName(up ? "spBtnArrowUp" : "spBtnArrowDn");
    button->setToolTip(Q(up ? dialog.spBtnArrowUpHint : dialog.spBtnArrowDnHint));
    Glyph glyph = ArrowGlyph(up);
    // Must come before SetGlyph: without the second image the icon gets no Disabled picture of its
    // own, and the buttons are disabled here.
    MakeDisabledGlyph(glyph);
    SetGlyph(*button, glyph);
    button->setEnabled(dialog.ArrowsEnabled());
    arrows->addWidget(button);
  }
  arrows->addStretch();
  row->addLayout(arrows);
  layout->addLayout(row);
  AddButtons(window, *layout, dialog.btnOkCaption, dialog.btnCancelCaption,
             [&dialog] { dialog.btnOkClick(); });
  window.resize(dialog.ClientWidth(), dialog.ClientHeight());
  if (window.exec() != QDialog::Accepted) dialog.btnCancelClick();
}

void QtReportDialogFrontEnd::Run(TSumBox& box) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent_, Q(box.Caption), Q(box.Prompt),
                                             QLineEdit::Normal, Q(box.Value), &ok);
  box.Confirmed = ok;
  // Value is replaced only on Ok, so a cancel leaves the proposed sum.
  if (ok) box.Value = text.toStdString();
}

}  // namespace repdialogs::qt
