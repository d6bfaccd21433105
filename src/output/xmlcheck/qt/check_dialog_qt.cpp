/*
 * Draws the model in a modal window and sends clicks back to it. The model holds the state: widget
 * signals call its actions, and Pull copies the state into the widgets with `pulling_` set so that
 * those changes are not taken for clicks. Run prepares the model, shows the window and makes sure
 * a result is set at the end.
 */
#include "output/xmlcheck/qt/check_dialog_qt.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "output/xmlcheck/prm_check_xml.h"

namespace xmlcheck::qt {
namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

CheckDialogWindow::CheckDialogWindow(TfrmPrmCheckXML& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setObjectName("frmPrmCheckXML");
  setWindowTitle(Q(model.Caption));
  setModal(true);
  // A fixed dialog border: no resizing, no help button.
  setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) &
                 ~Qt::WindowContextHelpButtonHint);
  QFont font("Tahoma");
  // Scales the font with the form: a width of 411 gives 8 pt, 822 gives 16 pt.
  font.setPointSizeF(8.0 * model.ClientWidth() / TfrmPrmCheckXML::kDesignedWidth);
  setFont(font);

  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(Q(model.lblText), this);
  label->setObjectName("Label1");
  label->setWordWrap(true);
  layout->addWidget(label);

  auto* group = new QGroupBox(Q(model.rdGrpModeCheckCaption), this);
  group->setObjectName("rdGrpModeCheck");
  auto* groupLayout = new QVBoxLayout(group);
  const auto& items = TfrmPrmCheckXML::Items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto* radio = new QRadioButton(QString::fromUtf8(items[i].caption), group);
    radio->setObjectName(QString("rdGrpModeCheck_%1").arg(i));
    groupLayout->addWidget(radio);
    // Choosing another radio toggles two buttons, one off and one on; only the one switched on
    // reports its index.
    connect(radio, &QRadioButton::toggled, this, [this, i](bool on) {
      if (!pulling_ && on) model_.SelectItem(static_cast<int>(i));
    });
    items_.push_back(radio);
  }
  layout->addWidget(group);

  dupCheck_ = new QCheckBox(Q(model.chBxPrsIdDoubleCaption), this);
  dupCheck_->setObjectName("chBxPrsIdDouble");
  connect(dupCheck_, &QCheckBox::toggled, this, [this](bool on) {
    if (pulling_) return;
    model_.SetDupChecked(on);
    // The model refuses the tick while the box is disabled, so the widget is read back to match
    // it.
    Pull();
  });
  layout->addWidget(dupCheck_);
  layout->addStretch();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton(Q(model.btnOkCaption), this);
  ok->setObjectName("btnOk");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] {
    // The model must take the choices before done() ends exec(). done() does not pass through
    // reject(), so Ok is not overwritten by Cancel.
    model_.btnOkClick();
    done(QDialog::Accepted);
  });
  buttons->addWidget(ok);
  auto* cancel = new QPushButton(Q(model.btnCancelCaption), this);
  cancel->setObjectName("btnCancel");
  connect(cancel, &QPushButton::clicked, this, &CheckDialogWindow::reject);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  setFixedSize(model.ClientWidth(), model.ClientHeight());
  Pull();
}

CheckDialogWindow::~CheckDialogWindow() = default;

void CheckDialogWindow::Pull() {
  pulling_ = true;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // A radio group shows "no selection" only with its buttons not exclusive for a moment.
    items_[i]->setAutoExclusive(false);
    items_[i]->setChecked(static_cast<int>(i) == model_.ItemIndex());
    items_[i]->setAutoExclusive(true);
  }
  dupCheck_->setChecked(model_.DupChecked());
  dupCheck_->setEnabled(model_.DupCheckEnabled());
  pulling_ = false;
}

void CheckDialogWindow::reject() {
  // Escape, "Отмена" and the window's close button.
  model_.btnCancelClick();
  QDialog::reject();
}

void QtCheckDialogFrontEnd::Run(TfrmPrmCheckXML& dialog) {
  // Clears the result of an earlier run. FormShow comes before the window because the window's
  // constructor already pulls the selection and tick.
  dialog.Result = TfrmPrmCheckXML::ModalResult::None;
  dialog.FormShow();
  CheckDialogWindow window(dialog, parent_);
  window.exec();
  // Covers an end of exec() that went through neither button handler.
  if (dialog.Result == TfrmPrmCheckXML::ModalResult::None) dialog.btnCancelClick();
}

}  // namespace xmlcheck::qt
