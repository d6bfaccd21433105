/*
 * Shows the calculation dialog in Qt widgets while its state stays in the model. Most input goes
 * through Act, which calls the model and then Pull, which copies the model back into the widgets;
 * pulling_ keeps the signals raised by this copying from being taken for input. During a
 * calculation the model's hooks, set by Bind, call Pull(false) and the Qt event loop from inside
 * the click that started it. Run ties the parts together: it shows the model, builds the window,
 * binds the hooks, and drops them before the window goes.
 */
#include "calc/dialogs/qt/calc_dialog_qt.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "calc/dialogs/prm_calc_ree_ib.h"
#include "platform/ui/service.h"

namespace dialogs::qt {
namespace {

using Control = TfrmPrmCalcReeIB::Control;

QString Q(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string U(const QString& text) {
  return text.toUtf8().toStdString();
}

QString CaptionOf(Control control) {
  for (const auto& [c, caption] : TfrmPrmCalcReeIB::Controls())
    if (c == control) return Q(caption);
  return {};
}

QDate ToQDate(var::Date date) {
  int year = 0, month = 0, day = 0;
  date.toYmd(year, month, day);
  return QDate(year, month, day);
}

var::Date FromQDate(const QDate& date) {
  return var::Date::fromYmd(date.year(), date.month(), date.day());
}

}  // namespace

CalcDialogWindow::CalcDialogWindow(TfrmPrmCalcReeIB& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setObjectName("frmPrmCalcReeIB");
  setWindowTitle(Q(model.Caption));
  setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  // Lists a widget under its model control. Pull asks Enabled() for the entries of this list, so a
  // widget left out of it keeps its own enabled state.
  auto control = [this](Control c, QWidget* widget) {
    controls_.emplace_back(static_cast<int>(c), widget);
    return widget;
  };

  // "Параметры расчета": the month and the kinds.
  auto* params = new QGroupBox(QString::fromUtf8("Параметры расчета"), this);
  auto* paramsLayout = new QVBoxLayout(params);
  auto* periodRow = new QHBoxLayout;
  periodRow->addWidget(new QLabel(QString::fromUtf8("Год.мес:"), params));
  period_ = new QLineEdit(params);
  period_->setObjectName("mEdYrMn");
  // "0" in the mask permits a digit without requiring it, so an unfinished text such as "2024."
  // can reach PeriodExit.
  period_->setInputMask("0000.00;_");
  period_->setMaximumWidth(90);
  control(Control::PeriodEdit, period_);
  up_ = new QToolButton(params);
  up_->setObjectName("UpDownUp");
  up_->setArrowType(Qt::UpArrow);
  down_ = new QToolButton(params);
  down_->setObjectName("UpDownDown");
  down_->setArrowType(Qt::DownArrow);
  control(Control::UpDown, up_);
  control(Control::UpDown, down_);
  periodRow->addWidget(period_);
  periodRow->addWidget(up_);
  periodRow->addWidget(down_);
  periodRow->addStretch();
  paramsLayout->addLayout(periodRow);
  connect(period_, &QLineEdit::editingFinished, this, [this] {
    // editingFinished comes on Enter and on losing the focus, whether or not the text changed.
    // Without the comparison, merely leaving the edit would refill the kinds and lose ticks set by
    // hand.
    if (pulling_ || U(period_->text()) == model_.mEdYrMn) return;
    model_.SetPeriodText(U(period_->text()));
    const bool ok = model_.PeriodExit();
    Pull();
    if (!ok) period_->setFocus();
  });
  connect(up_, &QToolButton::clicked, this, [this] { Act([this] { model_.UpDown(true); }); });
  connect(down_, &QToolButton::clicked, this, [this] { Act([this] { model_.UpDown(false); }); });

  auto* frame = new QWidget(params);
  frame->setObjectName("frameChLstBoxReeHdItm");
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  auto* frameHead = new QHBoxLayout;
  heading_ = new QLabel(frame);
  heading_->setObjectName("lblHead");
  frameHead->addWidget(heading_);
  frameHead->addStretch();
  auto tool = [&](const char* name, Control c, const QString& tip) {
    auto* button = new QToolButton(frame);
    button->setObjectName(name);
    button->setText(tip);
    button->setToolTip(tip);
    frameHead->addWidget(button);
    control(c, button);
    return button;
  };
  checkAll_ = tool("btnCheckAll", Control::KindCheckAll, CaptionOf(Control::KindCheckAll));
  uncheckAll_ = tool("btnUncheckAll", Control::KindUncheckAll, CaptionOf(Control::KindUncheckAll));
  searchToggle_ = tool("btnSearch", Control::KindSearch, CaptionOf(Control::KindSearch));
  searchToggle_->setCheckable(true);
  findNext_ = tool("btnFindNext", Control::KindFindNext, CaptionOf(Control::KindFindNext));
  frameLayout->addLayout(frameHead);
  kinds_ = new QListWidget(frame);
  kinds_->setObjectName("chLstBox");
  control(Control::KindList, kinds_);
  frameLayout->addWidget(kinds_);
  search_ = new QLineEdit(frame);
  search_->setObjectName("edTextSearch");
  search_->hide();
  frameLayout->addWidget(search_);
  paramsLayout->addWidget(frame);
  layout->addWidget(params, 2);

  // The lambdas below hold a reference into the model, so the model must outlive the window.
  TframeChLstBox& model_frame = model_.frameChLstBoxReeHdItm;
  connect(checkAll_, &QToolButton::clicked, this,
          [this, &model_frame] { Act([&model_frame] { model_frame.CheckAll(); }); });
  connect(uncheckAll_, &QToolButton::clicked, this,
          [this, &model_frame] { Act([&model_frame] { model_frame.UncheckAll(); }); });
  // Pull's setChecked can raise toggled too, but not when the state is unchanged; the Pull that
  // ends this Act therefore does not start another round.
  connect(searchToggle_, &QToolButton::toggled, this, [this, &model_frame](bool on) {
    Act([&model_frame, on] { model_frame.SetSearchVisible(on); });
    if (on) search_->setFocus();
  });
  connect(findNext_, &QToolButton::clicked, this,
          [this, &model_frame] { Act([&model_frame] { model_frame.FindNext(); }); });
  connect(search_, &QLineEdit::textEdited, this, [this, &model_frame](const QString& text) {
    Act([&model_frame, text] { model_frame.SetSearchText(U(text)); });
  });
  connect(kinds_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // Pull creates rows and sets their check state, which raises this signal; unguarded, it would
    // write a list still being filled back into the model.
    if (pulling_) return;
    Act([this, item] {
      // Row and state are read inside the action because the Pull after it deletes item together
      // with the other rows.
      model_.SetKindChecked(kinds_->row(item), item->checkState() == Qt::Checked);
    });
  });
  connect(kinds_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Clearing and refilling the list moves the current row; unguarded, that would change the
    // model's selection and read exceptions from the database.
    if (pulling_) return;
    Act([this, row] { model_.SelectKind(row); });
  });

  // "Исключение из правила".
  auto* exceptBox = new QGroupBox(QString::fromUtf8("Исключение из правила"), this);
  auto* exceptLayout = new QHBoxLayout(exceptBox);
  excepts_ = new QListWidget(exceptBox);
  excepts_->setObjectName("lstBxReeHdItmExcept");
  excepts_->setMaximumHeight(90);
  control(Control::ExceptList, excepts_);
  exceptLayout->addWidget(excepts_);
  auto* exceptButtons = new QVBoxLayout;
  exceptLayout->addLayout(exceptButtons);
  layout->addWidget(exceptBox);
  connect(excepts_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (pulling_) return;
    Act([this, row] { model_.SelectException(row); });
  });

  caption_ = new QLabel(this);
  caption_->setObjectName("lblCalcTpDescr");
  layout->addWidget(caption_);
  barMain_ = new QProgressBar(this);
  barMain_->setObjectName("prBarStatMn");
  barItem_ = new QProgressBar(this);
  barItem_->setObjectName("prBarStatItm");
  layout->addWidget(barMain_);
  layout->addWidget(barItem_);
  // log_ is not added to controls_, so its text can be selected and copied while a calculation
  // runs.
  log_ = new QPlainTextEdit(this);
  log_->setObjectName("memMsgLog");
  log_->setReadOnly(true);
  log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(log_, 3);
  connect(log_, &QPlainTextEdit::selectionChanged, this, [this] {
    QString selected = log_->textCursor().selectedText();
    // selectedText() separates lines with U+2029; newlines let the copied text paste as separate
    // lines.
    selected.replace(QChar(0x2029), QChar('\n'));
    model_.SetLogSelection(U(selected));
  });
  connect(log_, &QPlainTextEdit::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* all = menu.addAction(CaptionOf(Control::LogSelectAll));
    QAction* copy = menu.addAction(CaptionOf(Control::LogCopy));
    copy->setEnabled(model_.Enabled(Control::LogCopy));
    QAction* chosen = menu.exec(log_->mapToGlobal(at));
    // selectAll() raises selectionChanged, which hands the text to the model, so a later LogCopy
    // has it. A dismissed menu returns null and matches neither action.
    if (chosen == all) log_->selectAll();
    if (chosen == copy) model_.LogCopy();
  });

  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  exceptButtons->addWidget(
      Button("actExceptIns", static_cast<int>(Control::ExceptIns), [this] { model_.ExceptIns(); }));
  exceptButtons->addWidget(
      Button("actExceptEdt", static_cast<int>(Control::ExceptEdt), [this] { model_.ExceptEdt(); }));
  exceptButtons->addWidget(
      Button("actExceptDel", static_cast<int>(Control::ExceptDel), [this] { model_.ExceptDel(); }));
  buttons->addWidget(Button("actPrepareCalcTpLst", static_cast<int>(Control::Prepare),
                            [this] { model_.Prepare(); }));
  QPushButton* calc = Button("actCalc", static_cast<int>(Control::Calc), [this] { model_.Calc(); });
  // Enter then starts the calculation; Button() turned autoDefault off so that a focused button
  // does not take this over.
  calc->setDefault(true);
  buttons->addWidget(calc);
  buttons->addWidget(
      Button("actCancel", static_cast<int>(Control::Cancel), [this] { model_.Cancel(); }));
  buttons->addWidget(
      Button("actCalcExt", static_cast<int>(Control::CalcExt), [this] { model_.CalcExt(); }));
  buttons->addWidget(Button("bthHelp", static_cast<int>(Control::Help), [this] { model_.Help(); }));
  buttons->addStretch();
  // done() is used because reject() is overridden in this class and would ask the model to close a
  // second time.
  buttons->addWidget(Button("actClose", static_cast<int>(Control::Close), [this] {
    if (model_.Close()) done(QDialog::Rejected);
  }));

  // The designed size, scaled as the module's forms are.
  try {
    resize(ui::scaled(640), ui::scaled(600));
  } catch (const std::exception&) {
    resize(640, 600);
  }
  Pull();
}

CalcDialogWindow::~CalcDialogWindow() {
  // The children go in QWidget's destructor, after this one: a focused edit then reports its
  // editingFinished (and a list its last row change) into a window that is gone. None of them
  // reaches this window any more.
  for (QObject* child : findChildren<QObject*>())
    QObject::disconnect(child, nullptr, this, nullptr);
}

QPushButton* CalcDialogWindow::Button(const char* name, int control,
                                      const std::function<void()>& action) {
  auto* button = new QPushButton(CaptionOf(static_cast<Control>(control)), this);
  button->setObjectName(name);
  button->setAutoDefault(false);
  controls_.emplace_back(control, button);
  // The lambda holds a copy of action, since the caller's temporary behind the reference ends with
  // the call.
  connect(button, &QPushButton::clicked, this, [this, action] { Act(action); });
  return button;
}

void CalcDialogWindow::Act(const std::function<void()>& action) {
  action();
  // A closing action leaves a Result behind; the window is then on its way out and needs no
  // refresh.
  if (model_.Result == TfrmPrmCalcReeIB::ModalResult::None) Pull();
}

void CalcDialogWindow::Pull(bool lists) {
  pulling_ = true;
  // The edit keeps what the person is typing while it has the focus; during a calculation it shows
  // the model's text in any case.
  if (!period_->hasFocus() || model_.Busy) period_->setText(Q(model_.mEdYrMn));
  heading_->setText(Q(model_.frameChLstBoxReeHdItm.Heading));
  const TCheckListBox& box = model_.frameChLstBoxReeHdItm.chLstBox;
  // Progress redraws skip the lists, whose rows the progress calls do not change. List changes
  // made by an action appear with the Pull at the end of Act.
  if (lists) {
    kinds_->clear();
    for (std::size_t i = 0; i < box.count(); ++i) {
      auto* item = new QListWidgetItem(Q(box.Items.text(i)), kinds_);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(box.checked(static_cast<int>(i)) ? Qt::Checked : Qt::Unchecked);
    }
    kinds_->setCurrentRow(box.ItemIndex);
    excepts_->clear();
    for (const auto& [text, except] : model_.lstBxReeHdItmExcept) {
      auto* item = new QListWidgetItem(Q(text), excepts_);
      item->setToolTip(Q(text));
    }
    excepts_->setCurrentRow(model_.ExceptIndex);
  }
  searchToggle_->setChecked(model_.frameChLstBoxReeHdItm.SearchVisible());
  search_->setVisible(model_.frameChLstBoxReeHdItm.SearchVisible());
  caption_->setText(Q(model_.lblCalcTpDescr));
  // A QProgressBar ranging from 0 to 0 shows an endless busy animation, so the maximum is at least
  // 1.
  barMain_->setMaximum(std::max(model_.prBarStatMn.max, 1));
  // setValue ignores values outside the range; position 11 with maximum 9 is shown as 9 instead of
  // leaving the bar where it was.
  barMain_->setValue(std::min(model_.prBarStatMn.position, barMain_->maximum()));
  barItem_->setMaximum(std::max(model_.prBarStatItm.max, 1));
  barItem_->setValue(std::min(model_.prBarStatItm.position, barItem_->maximum()));
  // The log is rewritten only when it changed; the person's selection stays otherwise.
  QString log;
  for (std::size_t i = 0; i < model_.memMsgLog.size(); ++i)
    log += (i ? "\n" : "") + Q(model_.memMsgLog[i]);
  if (log != log_->toPlainText()) {
    log_->setPlainText(log);
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
  }
  // Disabling a focused edit can take its focus and raise editingFinished, so pulling_ is still
  // set here.
  for (const auto& [control, widget] : controls_)
    widget->setEnabled(model_.Enabled(static_cast<Control>(control)));
  pulling_ = false;
}

void CalcDialogWindow::closeEvent(QCloseEvent* event) {
  // The window refuses to close while the engine runs.
  if (!model_.Close()) {
    event->ignore();
    return;
  }
  // QDialog::closeEvent calls reject(), so the model is asked twice; the second Close() sets the
  // same Result.
  QDialog::closeEvent(event);
}

void CalcDialogWindow::reject() {
  // Escape arrives here without a closeEvent, so the model has to be asked here as well.
  if (model_.Close()) QDialog::reject();
}

// The exception editor ------------------------------------------------------------------------

bool EditExceptModal(TfrmReeHdItmExceptEdt& editor, QWidget* parent) {
  // The widgets write into the fields of editor, not into the exception; storing the choice is
  // left to editor.Ok().
  QDialog window(parent);
  window.setObjectName("frmReeHdItmExceptEdt");
  window.setWindowTitle(Q(editor.Caption));
  window.setWindowModality(Qt::WindowModal);
  auto* form = new QFormLayout(&window);
  auto combo = [&](const char* name, const char* label, TComboBox& box) {
    auto* widget = new QComboBox(&window);
    widget->setObjectName(name);
    for (std::size_t i = 0; i < box.Items.size(); ++i) widget->addItem(Q(box.Items.text(i)));
    widget->setCurrentIndex(box.ItemIndex);
    // Connected after filling: adding the first item to an empty combo already selects it, and a
    // connected slot would overwrite box.ItemIndex with 0.
    QObject::connect(widget, &QComboBox::currentIndexChanged, &window,
                     [&box](int index) { box.ItemIndex = index; });
    form->addRow(QString::fromUtf8(label), widget);
  };
  combo("cmbBxRgnTp", "Вид региона:", editor.cmbBxRgnTp);
  combo("cmbBxUslTp", "Вид услуги:", editor.cmbBxUslTp);
  combo("cmbBxPrgTp", "Вид программы ОМС:", editor.cmbBxPrgTp);
  auto date = [&](const char* name, const char* label, var::Date& value) {
    auto* widget = new QDateEdit(ToQDate(value), &window);
    widget->setObjectName(name);
    widget->setCalendarPopup(true);
    widget->setDisplayFormat("dd.MM.yyyy");
    QObject::connect(widget, &QDateEdit::dateChanged, &window,
                     [&value](const QDate& d) { value = FromQDate(d); });
    form->addRow(QString::fromUtf8(label), widget);
  };
  date("dtTmPckDtBeg", "Дата нач:", editor.dtTmPckDtBeg);
  date("dtTmPckDtEnd", "Дата кон:", editor.dtTmPckDtEnd);
  auto* row = new QHBoxLayout;
  auto* ok = new QPushButton("Ok", &window);
  ok->setObjectName("btnOk");
  ok->setDefault(true);
  auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), &window);
  cancel->setObjectName("btnCancel");
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  form->addRow(row);
  QObject::connect(ok, &QPushButton::clicked, &window, [&] {
    // A false result keeps the window open with the choices intact, so the person can correct them
    // and press Ok again.
    if (editor.Ok()) window.accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, &window, &QDialog::reject);
  return window.exec() == QDialog::Accepted;
}

// The front end -------------------------------------------------------------------------------

void QtDialogFrontEnd::Bind(TfrmPrmCalcReeIB& dialog, CalcDialogWindow& window) {
  dialog.hooks.editExcept = [&window](TfrmReeHdItmExceptEdt& editor) {
    return EditExceptModal(editor, &window);
  };
  dialog.hooks.refresh = [&window] { window.Pull(false); };
  // Without this, a click on "Отмена" would wait until CalcRee returned. Other input arrives too
  // and meets disabled widgets and the model's Busy checks.
  dialog.hooks.pumpEvents = [] { QApplication::processEvents(); };
  dialog.hooks.copyToClipboard = [](const std::string& text) {
    QApplication::clipboard()->setText(Q(text));
  };
}

void QtDialogFrontEnd::Run(TfrmPrmCalcReeIB& dialog) {
  // No hooks are bound yet, so the Refresh in Show draws nothing; the window's constructor picks
  // the state up.
  dialog.Show();
  CalcDialogWindow window(dialog, parent_);
  Bind(dialog, window);
  window.Pull();
  window.exec();
  // The hooks refer to window, which is destroyed when this function returns; a later Refresh
  // would call into it.
  dialog.hooks = {};
  if (dialog.Result == TfrmPrmCalcReeIB::ModalResult::None) dialog.Close();
}

}  // namespace dialogs::qt
