// The check dialog's Qt window on the offscreen platform, driven through its widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "output/xmlcheck/prm_check_xml.h"
#include "output/xmlcheck/qt/check_dialog_qt.h"

namespace {

// Opens the check dialog's window over a model, finds its widgets by object name, clicks them and
// reads the model back. Two tests build the window themselves after FormShow; the last lets the
// front end run it modally and answers from a timer. The one application object is created on
// first use by the fixture's constructor, since Qt needs it before any widget. argc and argv are
// static because QApplication keeps referring to them as long as it lives.
QApplication& Application() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// Throws rather than returns null, so a widget that was renamed or has another type fails the test
// with its name instead of crashing at the call.
template <typename Widget>
Widget* Find(QWidget& window, const char* name) {
  auto* widget = window.findChild<Widget*>(name);
  if (widget == nullptr) throw std::runtime_error(std::string("no widget ") + name);
  return widget;
}

class QtCheckDialog : public testing::Test {
 protected:
  QtCheckDialog() { Application(); }
};

TEST_F(QtCheckDialog, ShowsTheModelAndSendsTheClicks) {
  TfrmPrmCheckXML model;
  model.SetReeKind(8);
  model.SetCheckDupPrs(false);
  model.SetDupCheckEnabled(false);
  model.FormShow();
  xmlcheck::qt::CheckDialogWindow window(model, nullptr);
  window.show();
  QApplication::processEvents();

  EXPECT_EQ(window.windowTitle().toStdString(), "Параметры проверки XML");
  EXPECT_EQ(window.size(), QSize(411, 246));
  // Kind 8 is shown as item 1, and the other three buttons must be off.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(
        Find<QRadioButton>(window, ("rdGrpModeCheck_" + std::to_string(i)).c_str())->isChecked(),
        i == 1);
  auto* box = Find<QCheckBox>(window, "chBxPrsIdDouble");
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(box->isEnabled());
  EXPECT_EQ(Find<QRadioButton>(window, "rdGrpModeCheck_3")->text().toStdString(), "A.4 ЗНО");

  // The click reaches the model as item 3, which stands for kind 5 once Ok is pressed.
  Find<QRadioButton>(window, "rdGrpModeCheck_3")->click();
  EXPECT_EQ(model.ItemIndex(), 3);
  Find<QPushButton>(window, "btnOk")->click();
  EXPECT_EQ(model.Result, TfrmPrmCheckXML::ModalResult::Ok);
  EXPECT_EQ(model.ReeKind, 5);
  EXPECT_FALSE(model.CheckDupPrs);
  EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST_F(QtCheckDialog, TicksTheBoxWhereItIsEnabled) {
  TfrmPrmCheckXML model;
  model.SetReeKind(0);
  model.SetCheckDupPrs(false);
  model.FormShow();
  xmlcheck::qt::CheckDialogWindow window(model, nullptr);
  Find<QCheckBox>(window, "chBxPrsIdDouble")->click();
  EXPECT_TRUE(model.DupChecked());
  Find<QPushButton>(window, "btnOk")->click();
  EXPECT_TRUE(model.CheckDupPrs);
}

// The front end runs the window modally; closing it any way but "Ok" cancels.
TEST_F(QtCheckDialog, FrontEndRunsTheWindowModally) {
  for (const char* button : {"btnCancel", "btnOk", ""}) {
    TfrmPrmCheckXML model;
    model.SetReeKind(4);
    // Queued before Run because Run blocks until the window closes. The zero timer fires inside
    // the modal loop, when the window is already the active one.
    QTimer::singleShot(0, [button] {
      QWidget* modal = QApplication::activeModalWidget();
      // A failed ASSERT leaves only this lambda, not the test.
      ASSERT_NE(modal, nullptr);
      if (*button != '\0')
        Find<QPushButton>(*modal, button)->click();
      else
        static_cast<QDialog*>(modal)->reject();  // Escape or the window's close button
    });
    xmlcheck::qt::QtCheckDialogFrontEnd frontEnd{nullptr};
    frontEnd.Run(model);
    const bool ok = std::string(button) == "btnOk";
    EXPECT_EQ(model.Result,
              ok ? TfrmPrmCheckXML::ModalResult::Ok : TfrmPrmCheckXML::ModalResult::Cancel)
        << button;
    // Nothing was selected, so even Ok must write back the kind the dialog started with.
    EXPECT_EQ(model.ReeKind, 4);
  }
}

}  // namespace
