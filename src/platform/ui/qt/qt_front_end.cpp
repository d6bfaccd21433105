// The Qt front end (the report preview has its own source): widget sources compile slowly, and
// nothing here needs moc.
#include "platform/ui/qt/qt_front_end.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/ui/qt/report_preview.h"
#include "platform/ui/service.h"

namespace ui::qt {

namespace {

QString toQt(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

QMessageBox::Icon iconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Information:
      return QMessageBox::Information;
    case MessageKind::Warning:
      return QMessageBox::Warning;
    case MessageKind::Error:
      return QMessageBox::Critical;
    case MessageKind::Confirmation:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButton standardButtonOf(Answer answer) {
  switch (answer) {
    case Answer::Ok:
      return QMessageBox::Ok;
    case Answer::Cancel:
      return QMessageBox::Cancel;
    case Answer::Yes:
      return QMessageBox::Yes;
    case Answer::No:
      return QMessageBox::No;
    case Answer::None:
      break;
  }
  return QMessageBox::NoButton;
}

// The borderless window of a progress: a lowered panel with the status, the bar and the cancel
// button. Its widgets are members, children that go with it.
class IndicWindow : public QFrame {
 public:
  IndicWindow(QWidget* parent, bool canCancel)
      : QFrame(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("frmIndic");
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAttribute(Qt::WA_ShowWithoutActivating);
    scale();
    status.setObjectName("lblStatus");
    bar.setObjectName("ProgressBar");
    bar.setRange(0, 1);
    bar.setValue(0);
    cancel.setObjectName("btnCancel");
    cancel.setText(toQt(std::string{buttonText(Answer::Cancel)}));
    cancel.setVisible(canCancel);
    grid.addWidget(&status, 0, 0, 1, 2);
    grid.addWidget(&bar, 1, 0);
    grid.addWidget(&cancel, 1, 1);
    grid.setColumnStretch(0, 1);
  }

  QGridLayout grid{this};
  QLabel status{this};
  QProgressBar bar{this};
  QPushButton cancel{this};
  std::string scaleError;  // why the module's scale ratio could not be applied; empty: it was

 private:
  // The designed 350 × 80 and the font, both by the module's scale ratio; a ratio that cannot
  // be applied leaves the designed size.
  void scale() {
    try {
      const int width = scaled(350), height = scaled(80);
      const FormScale ratio = formScale();
      QFont scaledFont = font();
      if (scaledFont.pointSizeF() > 0) {
        scaledFont.setPointSizeF(scaledFont.pointSizeF() * ratio.m / ratio.d);
      } else {
        scaledFont.setPixelSize(static_cast<int>(scaledFont.pixelSize() * 1LL * ratio.m / ratio.d));
      }
      setMinimumSize(std::max(width, 1), std::max(height, 1));
      setFont(scaledFont);
    } catch (const std::exception& e) {
      setMinimumSize(350, 80);
      scaleError = e.what();
    }
  }
};

// The progress view over its window. The host may delete its own window (and so ours, parented
// to it) first; the view then only lets go.
class QtProgress : public ProgressView {
 public:
  QtProgress(QWidget* parent, const std::string& caption, bool canCancel)
      : caption_(caption), canCancel_(canCancel) {
    auto window = std::make_unique<IndicWindow>(parent, canCancel);
    window->setWindowTitle(toQt(caption));
    QObject::connect(&window->cancel, &QPushButton::clicked, window.get(),
                     [this] { cancelled_ = true; });
    window_ = window.release();  // ours until the destructor, unless the host's window goes first
    showLabel();
    window_->adjustSize();
    if (QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen()) {
      window_->move(screen->availableGeometry().center() - window_->rect().center());
    }
    window_->show();
    pump();
  }

  ~QtProgress() override {
    std::unique_ptr<IndicWindow> window{window_.data()};  // null when the host deleted it already
  }
  QtProgress(const QtProgress&) = delete;
  QtProgress& operator=(const QtProgress&) = delete;

  void setCaption(const std::string& caption) override {
    if (caption == caption_ || !window_) return;
    caption_ = caption;
    window_->setWindowTitle(toQt(caption));
    showLabel();
  }

  void setText(const std::string& text) override {
    if (text == text_ || !window_) return;
    text_ = text;
    showLabel();
  }

  void setMax(int max) override {
    max_ = max;
    showBar();
  }

  void setPosition(int position) override {
    position_ = position;
    showBar();
  }

  void repaint() override { pump(); }

  // Why the window keeps its designed size; empty when it follows the scale ratio.
  std::string scaleError() const { return window_ ? window_->scaleError : std::string(); }

  bool cancelRequested() const override {
    if (canCancel_ && window_) QCoreApplication::processEvents();
    return cancelled_;
  }

 private:
  // The status text, or the caption while there is none.
  void showLabel() {
    if (!window_) return;
    window_->status.setText(toQt(unifyLineBreaks(text_.empty() ? caption_ : text_)));
    pump();
  }

  // A maximum of 0 or less shows an empty bar at 0 %, not Qt's busy animation.
  void showBar() {
    if (!window_) return;
    const int max = std::max(max_, 1);
    const int value = max_ <= 0 ? 0 : std::clamp(position_, 0, max_);
    QProgressBar& bar = window_->bar;
    const long long oldPercent = bar.value() * 100LL / bar.maximum();
    if (bar.maximum() != max) bar.setMaximum(max);
    bar.setValue(value);
    if (value * 100LL / max != oldPercent) pump();
  }

  // Paints what changed without taking the person's input: the long work goes on meanwhile,
  // and only a question about stopping delivers clicks.
  void pump() {
    if (window_ && window_->isVisible()) {
      window_->repaint();
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
  }

  QPointer<IndicWindow> window_;
  std::string caption_;
  std::string text_;
  int max_ = 0;
  int position_ = 0;
  bool canCancel_;
  bool cancelled_ = false;
};

class QtFrontEnd : public FrontEnd {
 public:
  explicit QtFrontEnd(QWidget* parent) : parent_(parent) {}
  ~QtFrontEnd() override {
    // A busy cursor left on would outlive the module in the host.
    if (QGuiApplication::instance() != nullptr) {
      for (; busyDepth_ > 0; --busyDepth_) QGuiApplication::restoreOverrideCursor();
    }
  }

  Answer showMessage(const Message& message) override {
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr) owner = parent_.data();
    QMessageBox box(iconOf(message.kind), toQt(message.caption),
                    toQt(unifyLineBreaks(message.text)), QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);  // "<prefix>" texts are no markup
    std::map<QAbstractButton*, Answer> answers;
    for (Answer answer : answersOf(message.buttons)) {
      QAbstractButton* button = box.addButton(standardButtonOf(answer));
      button->setText(toQt(std::string{buttonText(answer)}));
      answers[button] = answer;
    }
    box.setDefaultButton(standardButtonOf(defaultAnswerOf(message)));
    box.setEscapeButton(box.button(standardButtonOf(escapeAnswerOf(message.buttons))));
    box.exec();
    const auto found = answers.find(box.clickedButton());
    return found != answers.end() ? found->second : escapeAnswerOf(message.buttons);
  }

  std::unique_ptr<ProgressView> openProgress(const std::string& caption, bool canCancel) override {
    auto view = std::make_unique<QtProgress>(parent_.data(), caption, canCancel);
    // As a dialog that cannot be scaled does: the error in a box, the window as it got.
    if (const std::string error = view->scaleError(); !error.empty()) {
      showMessage({MessageKind::Error, caption, error, Buttons::Ok});
    }
    return view;
  }

  std::filesystem::path showReport(const ReportDocument& report) override {
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr) owner = parent_.data();
    ReportPreview preview(report, owner);
    preview.exec();
    return {};
  }

  void processEvents() override { QCoreApplication::processEvents(); }

  void setBusy(bool busy) override {
    if (busy) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      ++busyDepth_;
    } else if (busyDepth_ > 0) {
      QGuiApplication::restoreOverrideCursor();
      --busyDepth_;
    }
  }

  void* parentWindow() const override { return parent_.data(); }

  std::string activeFormName() const override {
    const QWidget* window = QApplication::activeWindow();
    return window != nullptr ? window->objectName().toStdString() : std::string{};
  }

  std::string activeControlName() const override {
    const QWidget* window = QApplication::activeWindow();
    const QWidget* control = window != nullptr ? window->focusWidget() : nullptr;
    return control != nullptr ? control->objectName().toStdString() : std::string{};
  }

 private:
  QPointer<QWidget> parent_;
  int busyDepth_ = 0;
};

}  // namespace

std::unique_ptr<FrontEnd> frontEnd(QWidget* parent) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    throw std::runtime_error(
        "The Qt front end needs the host's QApplication, and there is none: create the "
        "QApplication before installing the Qt front end, or use the terminal front end");
  }
  return std::make_unique<QtFrontEnd>(parent);
}

void install(QWidget* parent) {
  FrontEnds<FrontEnd>::install(frontEnd(parent));
}

}  // namespace ui::qt
