// The Qt front end on the offscreen platform: boxes and the progress window are really shown,
// grabbed to PNG files in gui-output/ below the test's working folder, and driven by timers.
#include "platform/ui/qt/qt_front_end.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/scripted_front_end.h"  // readable answers in failures
#include "platform/ui/service.h"

namespace {

using ui::Answer;
using ui::Buttons;
using ui::Message;
using ui::MessageKind;

// One QApplication for the program, made by the first test that needs it and gone after the
// last test (before the statics, so that nothing of Qt outlives it).
std::unique_ptr<QApplication>& application() {
  static std::unique_ptr<QApplication> app;
  return app;
}

class QtEnvironment : public testing::Environment {
 public:
  void TearDown() override {
    ui::FrontEnds<ui::FrontEnd>::install(nullptr);  // nothing of Qt outlives the application
    application().reset();
  }
};
const testing::Environment* const kQtEnvironment =
    testing::AddGlobalTestEnvironment(std::make_unique<QtEnvironment>().release());

class QtFrontEnd : public testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_gui";
    static char* argv[] = {name, nullptr};
    if (!application()) application() = std::make_unique<QApplication>(argc, argv);
    qt_.emplace(ui::qt::frontEnd(nullptr));
  }
  void TearDown() override { qt_.reset(); }

  std::optional<ui::FrontEndScope<ui::FrontEnd>> qt_;
};

// Saves the widget as it is drawn now to gui-output/<name>.png and returns the image.
QImage grabToPng(QWidget& widget, const std::string& name) {
  const auto folder = std::filesystem::current_path() / "gui-output";
  std::filesystem::create_directories(folder);
  const auto file = folder / (name + ".png");
  const auto partial = folder / (name + ".png.tmp");
  const QPixmap pixmap = widget.grab();
  EXPECT_TRUE(pixmap.save(QString::fromStdString(partial.string()), "PNG"));
  std::filesystem::rename(partial, file);
  std::cout << "grabbed " << file.string() << '\n';
  return pixmap.toImage();
}

// Something was drawn: enough dark pixels for text on the light background of the style.
void expectTextDrawn(const QImage& image) {
  int dark = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 110 ? 1 : 0;
  }
  EXPECT_GT(dark, 50) << "the grab looks empty";
}

void expectCyrillicFont(const QWidget& widget) {
  const QFontMetrics metrics{widget.font()};
  EXPECT_TRUE(metrics.inFontUcs4(U'Ж') && metrics.inFontUcs4(U'ё'))
      << "the font " << widget.font().family().toStdString() << " has no Cyrillic letters";
}

QMessageBox* shownBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
      return box;
    }
  }
  return nullptr;
}

// Runs `show`; `act` gets the message box that appears meanwhile and must click or close it.
template <typename Show>
auto withBox(std::function<void(QMessageBox&)> act, Show show) {
  int tries = 0;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (QMessageBox* box = shownBox()) {
      timer.stop();
      act(*box);
    } else if (++tries > 500) {
      timer.stop();
      ADD_FAILURE() << "no message box appeared";
    }
  });
  timer.start();
  return show();
}

// Shows the message through the installed front end; `act` gets the box once it is on screen
// and must click or close it.
Answer showAndAct(const Message& message, std::function<void(QMessageBox&)> act) {
  return withBox(std::move(act), [&] { return ui::frontEnd().showMessage(message); });
}

std::vector<std::string> buttonTexts(const QMessageBox& box) {
  std::vector<std::string> texts;
  for (QAbstractButton* button : box.buttons()) texts.push_back(button->text().toStdString());
  return texts;
}

QAbstractButton* buttonCalled(const QMessageBox& box, const std::string& text) {
  for (QAbstractButton* button : box.buttons()) {
    if (button->text().toStdString() == text) return button;
  }
  return nullptr;
}

// First in the file: run alone (as CTest does) no QApplication exists yet.
TEST(QtFrontEndInstall, RefusesWithoutQApplication) {
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "a QApplication exists already";
  ui::FrontEnd* before = &ui::frontEnd();
  try {
    ui::qt::install(nullptr);
    ADD_FAILURE() << "installed without a QApplication";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string{error.what()}.find("QApplication"), std::string::npos) << error.what();
  }
  EXPECT_EQ(&ui::frontEnd(), before);
}

TEST_F(QtFrontEnd, ErrorBoxShowsPlainCyrillicTextWithCaptionIconAndOk) {
  const Message message{MessageKind::Error, "Реестр счетов",
                        "Ошибка: <ЛПУ> Нарушение защиты вторичного ключа\r(Возможно есть "
                        "зависимые записи в этой или других таблицах)\r\n<b>не разметка</b> ё",
                        Buttons::Ok};
  const Answer answer = showAndAct(message, [](QMessageBox& box) {
    EXPECT_EQ(box.windowTitle().toStdString(), "Реестр счетов");
    EXPECT_EQ(box.icon(), QMessageBox::Critical);
    EXPECT_TRUE(box.isModal());
    EXPECT_EQ(buttonTexts(box), std::vector<std::string>{"ОК"});
    const auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);  // "<ЛПУ>" and "<b>" stay as written
    EXPECT_EQ(label->text().toStdString(),
              "Ошибка: <ЛПУ> Нарушение защиты вторичного ключа\n(Возможно есть зависимые "
              "записи в этой или других таблицах)\n<b>не разметка</b> ё");
    expectCyrillicFont(*label);
    expectTextDrawn(grabToPng(box, "message-box-error"));
    box.button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(answer, Answer::Ok);
}

struct QuestionCase {
  const char* name;
  MessageKind kind;
  Buttons buttons;
  Answer defaultAnswer;
  const char* click;  // the button text to click; empty: close the box without a choice
  QMessageBox::Icon icon;
  std::vector<std::string> texts;
  const char* defaultText;
  Answer expected;
};

void PrintTo(const QuestionCase& c, std::ostream* out) {
  *out << c.name;
}

const QuestionCase kQuestions[] = {
    // AskYesNo: a warning with Yes and No
    {"YesNoYes",
     MessageKind::Warning,
     Buttons::YesNo,
     Answer::None,
     "Да",
     QMessageBox::Warning,
     {"Да", "Нет"},
     "Да",
     Answer::Yes},
    {"YesNoNo",
     MessageKind::Warning,
     Buttons::YesNo,
     Answer::None,
     "Нет",
     QMessageBox::Warning,
     {"Да", "Нет"},
     "Да",
     Answer::No},
    {"YesNoClosedSaysNo",
     MessageKind::Warning,
     Buttons::YesNo,
     Answer::None,
     "",
     QMessageBox::Warning,
     {"Да", "Нет"},
     "Да",
     Answer::No},
    // AskOkCancel: a question with OK and Cancel
    {"OkCancelOk",
     MessageKind::Confirmation,
     Buttons::OkCancel,
     Answer::None,
     "ОК",
     QMessageBox::Question,
     {"ОК", "Отмена"},
     "ОК",
     Answer::Ok},
    {"OkCancelClosedCancels",
     MessageKind::Confirmation,
     Buttons::OkCancel,
     Answer::None,
     "",
     QMessageBox::Question,
     {"ОК", "Отмена"},
     "ОК",
     Answer::Cancel},
    {"ThreeButtonsDefaultNo",
     MessageKind::Information,
     Buttons::YesNoCancel,
     Answer::No,
     "Отмена",
     QMessageBox::Information,
     {"Да", "Нет", "Отмена"},
     "Нет",
     Answer::Cancel},
};

class QtQuestion : public QtFrontEnd, public testing::WithParamInterface<QuestionCase> {};

TEST_P(QtQuestion, TimerClickedButtonIsTheAnswer) {
  const QuestionCase& c = GetParam();
  const Answer answer = showAndAct(
      {c.kind, "Реестр", "Сформировать файлы счета №5 за май?", c.buttons, c.defaultAnswer},
      [&](QMessageBox& box) {
        EXPECT_EQ(box.icon(), c.icon);
        std::vector<std::string> texts = buttonTexts(box);
        std::sort(texts.begin(), texts.end());
        std::vector<std::string> expected = c.texts;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(texts, expected);  // the order on screen is the style's
        ASSERT_NE(box.defaultButton(), nullptr);
        EXPECT_EQ(box.defaultButton()->text().toStdString(), c.defaultText);
        if (std::string{c.name} == "YesNoYes") expectTextDrawn(grabToPng(box, "question-yes-no"));
        if (*c.click == '\0') {
          box.close();
          return;
        }
        QAbstractButton* button = buttonCalled(box, c.click);
        ASSERT_NE(button, nullptr);
        button->click();
      });
  EXPECT_EQ(answer, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, QtQuestion, testing::ValuesIn(kQuestions),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_F(QtFrontEnd, BoxBelongsToTheModalDialogElseToTheHostWindow) {
  QWidget host;
  host.setObjectName("frmHost");
  host.show();
  ui::FrontEndScope<ui::FrontEnd> hosted{ui::qt::frontEnd(&host)};
  EXPECT_EQ(ui::frontEnd().parentWindow(), &host);
  const Message message{MessageKind::Information, "Реестр", "Готово"};

  showAndAct(message, [&](QMessageBox& box) {
    EXPECT_EQ(box.parentWidget(), &host);
    box.button(QMessageBox::Ok)->click();
  });

  QDialog dialog{&host};  // a dialog of the module, modal over the host
  dialog.setModal(true);
  dialog.show();
  showAndAct(message, [&](QMessageBox& box) {
    EXPECT_EQ(box.parentWidget(), &dialog);
    box.button(QMessageBox::Ok)->click();
  });
}

QWidget* shownIndic() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == "frmIndic" && widget->isVisible()) return widget;
  }
  return nullptr;
}

TEST_F(QtFrontEnd, ProgressWindowShowsTextBarAndCancel) {
  auto view = ui::frontEnd().openProgress("Подстановка цен...", true);
  QWidget* window = shownIndic();
  ASSERT_NE(window, nullptr);
  auto* status = window->findChild<QLabel*>("lblStatus");
  auto* bar = window->findChild<QProgressBar*>("ProgressBar");
  auto* cancel = window->findChild<QPushButton*>("btnCancel");
  ASSERT_TRUE(status != nullptr && bar != nullptr && cancel != nullptr);
  EXPECT_EQ(status->text().toStdString(), "Подстановка цен...");  // the caption until a text
  EXPECT_EQ(window->windowTitle().toStdString(), "Подстановка цен...");
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_GE(window->width(), 350);
  EXPECT_GE(window->height(), 80);
  EXPECT_EQ(bar->value(), 0);  // no maximum yet: 0 %, not a busy bar
  EXPECT_GT(bar->maximum(), 0);

  view->setMax(4);
  view->setPosition(3);
  view->setText("Обработка... 75% (вид: Поликлиника, ёж)");
  EXPECT_EQ(status->text().toStdString(), "Обработка... 75% (вид: Поликлиника, ёж)");
  EXPECT_EQ(bar->maximum(), 4);
  EXPECT_EQ(bar->value(), 3);
  EXPECT_TRUE(cancel->isVisible());
  EXPECT_EQ(cancel->text().toStdString(), "Отмена");
  expectCyrillicFont(*status);
  expectTextDrawn(grabToPng(*window, "progress-window"));

  view->setPosition(9);  // past the end: full, not beyond
  EXPECT_EQ(bar->value(), 4);
  view->setMax(0);  // 0 %, never a division by zero
  EXPECT_EQ(bar->value(), 0);

  EXPECT_FALSE(view->cancelRequested());
  // A click waiting in the event queue is seen by the question whether to stop.
  QMetaObject::invokeMethod(cancel, "click", Qt::QueuedConnection);
  EXPECT_TRUE(view->cancelRequested());

  view.reset();
  EXPECT_EQ(shownIndic(), nullptr);
  QApplication::processEvents();
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    EXPECT_NE(widget->objectName(), "frmIndic") << "the window outlived its view";
  }
}

// The window and its font follow the module's scale ratio (the host's screen scaling).
TEST_F(QtFrontEnd, ProgressWindowFollowsTheFormScale) {
  const ui::FormScale saved = ui::formScale();
  auto designed = ui::frontEnd().openProgress("Загрузка", true);
  QWidget* window = shownIndic();
  ASSERT_NE(window, nullptr);
  const QSize designedSize = window->minimumSize();
  const qreal designedFont = window->font().pointSizeF();
  EXPECT_EQ(designedSize, QSize(350, 80));
  designed.reset();

  ui::formScale() = {150, 100};
  auto view = ui::frontEnd().openProgress("Загрузка", true);
  window = shownIndic();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->minimumSize(), QSize(525, 120));
  EXPECT_GE(window->width(), 525);
  EXPECT_DOUBLE_EQ(window->font().pointSizeF(), designedFont * 1.5);
  EXPECT_DOUBLE_EQ(window->findChild<QLabel*>("lblStatus")->font().pointSizeF(),
                   designedFont * 1.5);
  view.reset();

  // A denominator of 0: the division error in a box, the window at its designed size.
  ui::formScale() = {100, 0};
  std::unique_ptr<ui::ProgressView> unscaled;
  withBox(
      [](QMessageBox& box) {
        EXPECT_EQ(box.icon(), QMessageBox::Critical);
        EXPECT_EQ(box.text().toStdString(), "Division by zero");
        EXPECT_EQ(box.windowTitle().toStdString(), "Загрузка");
        box.button(QMessageBox::Ok)->click();
      },
      [&] {
        unscaled = ui::frontEnd().openProgress("Загрузка", true);
        return true;
      });
  ui::formScale() = saved;
  window = shownIndic();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->minimumSize(), designedSize);
  EXPECT_DOUBLE_EQ(window->font().pointSizeF(), designedFont);
}

TEST_F(QtFrontEnd, ProgressWindowWithoutCancelAndItsHostGoingFirst) {
  auto host = std::make_unique<QWidget>();
  host->show();
  ui::FrontEndScope<ui::FrontEnd> hosted{ui::qt::frontEnd(host.get())};
  auto view = ui::frontEnd().openProgress("Загрузка", false);
  QWidget* window = shownIndic();
  ASSERT_NE(window, nullptr);
  auto* cancel = window->findChild<QPushButton*>("btnCancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_FALSE(cancel->isVisible());
  EXPECT_FALSE(view->cancelRequested());

  host.reset();  // takes the progress window with it
  EXPECT_EQ(shownIndic(), nullptr);
  view->setText("дальше");  // the view lets go quietly
  view->setPosition(1);
  EXPECT_FALSE(view->cancelRequested());
  view.reset();
}

TEST_F(QtFrontEnd, BusyCursorNestsAndLeavesTheHostsCursorAlone) {
  QGuiApplication::setOverrideCursor(Qt::CrossCursor);  // the host's own
  {
    ui::BusyCursor outer;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
      ui::BusyCursor inner;
      EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  ui::frontEnd().setBusy(false);  // one too many
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
  QGuiApplication::restoreOverrideCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(QtFrontEnd, NamesTheActiveWindowAndItsFocusedControl) {
  QWidget form;
  form.setObjectName("frmPrmCalcReeIB");
  QLineEdit edit{&form};
  edit.setObjectName("edtPeriod");
  form.show();
  QApplication::setActiveWindow(&form);
  edit.setFocus();
  QApplication::processEvents();
  EXPECT_EQ(ui::frontEnd().activeFormName(), "frmPrmCalcReeIB");
  EXPECT_EQ(ui::frontEnd().activeControlName(), "edtPeriod");
}

}  // namespace
