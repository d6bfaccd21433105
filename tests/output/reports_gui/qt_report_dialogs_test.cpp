// The Qt windows of the register's report dialog and of the grouping dialog on the offscreen
// platform, driven through their widgets while they are modal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "output/register/prm_ree_dms.h"
#include "output/reports/prm_rep_grp.h"
#include "output/reports/qt/report_dialogs_qt.h"

namespace {

// Qt allows one application object per process, so the function-local static is created on the
// first call and shared by all tests.
QApplication& Application() {
  // QApplication keeps references to argc and argv, so they must live as long as the application
  // does. Static storage provides that.
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

template <typename Widget>
Widget* Find(QWidget& window, const char* name) {
  auto* widget = window.findChild<Widget*>(name);
  // Throwing names the missing widget and stops the step, where a null pointer would crash at the
  // first use.
  if (widget == nullptr) throw std::runtime_error(std::string("no widget ") + name);
  return widget;
}

// Runs `act` on the modal window once it is open.
void WhenOpen(std::function<void(QWidget&)> act) {
  // A zero timer fires only when an event loop runs, and here that is the loop of the modal
  // dialog. WhenOpen must therefore be called before Run, which blocks until the dialog closes.
  // The action is captured by copy because this function has returned by then.
  QTimer::singleShot(0, [act] {
    QWidget* window = QApplication::activeModalWidget();
    if (window == nullptr) {
      ADD_FAILURE() << "no modal window";
      return;
    }
    act(*window);
  });
}

class QtReportDialogs : public testing::Test {
 protected:
  // Widgets cannot be created without an application object, so it is made before any test opens a
  // window.
  QtReportDialogs() { Application(); }
  repdialogs::qt::QtReportDialogFrontEnd frontEnd_{nullptr};
};

TEST_F(QtReportDialogs, TheReportDialogSendsTheChosenItems) {
  TfrmPrmReeDMS dialog{TfrmPrmReeDMS::DmsKinds()};
  WhenOpen([](QWidget& w) {
    EXPECT_EQ(w.windowTitle().toStdString(), "Параметры отчета");
    auto* kinds = Find<QComboBox>(w, "cmbBxRepTp");
    EXPECT_EQ(kinds->count(), 13);
    EXPECT_EQ(kinds->currentIndex(), 0);
    // The last of 13 entries is chosen, and the dialog must report kind 11. The list position is
    // thus not the report kind itself, and a result of 12 would mean that the index was passed on
    // unmapped.
    kinds->setCurrentIndex(12);
    Find<QComboBox>(w, "cmbBxUslCdKind")->setCurrentIndex(2);
    // The click also ends the modal loop; without it Run would not return.
    Find<QPushButton>(w, "btnOk")->click();
  });
  frontEnd_.Run(dialog);
  EXPECT_EQ(dialog.Result, TfrmPrmReeDMS::ModalResult::Ok);
  EXPECT_EQ(dialog.RepKind, 11);
  EXPECT_EQ(dialog.UslCdKind, 2);

  TfrmPrmReeDMS cancelled{TfrmPrmReeDMS::OmsKinds()};
  WhenOpen([](QWidget& w) { Find<QPushButton>(w, "btnCancel")->click(); });
  frontEnd_.Run(cancelled);
  EXPECT_EQ(cancelled.Result, TfrmPrmReeDMS::ModalResult::Cancel);
  // Cancelling leaves the kind at -1, so a caller cannot take the preselected entry for a choice.
  EXPECT_EQ(cancelled.RepKind, -1);
}

TEST_F(QtReportDialogs, TheGroupingDialogsArrowsAreDisabledWithTransparentGreyGlyphs) {
  TfrmPrmRepGrp dialog;
  // Each item pairs the text shown with the value returned for it when it is checked.
  dialog.SetItems({{"СМО", 0}, {"Вид реестра", 1}});
  WhenOpen([](QWidget& w) {
    EXPECT_EQ(w.windowTitle().toStdString(), "Группировка отчета");
    for (const char* name : {"spBtnArrowUp", "spBtnArrowDn"}) {
      auto* arrow = Find<QToolButton>(w, name);
      EXPECT_FALSE(arrow->isEnabled()) << name;
      // The pixmap is requested in disabled mode, so the pixels checked below are those the user
      // sees on the greyed button.
      const QImage grey = arrow->icon().pixmap(16, 16, QIcon::Disabled).toImage();
      // The size is asserted first because the pixel reads below rely on a 16 by 16 image.
      ASSERT_EQ(grey.size(), QSize(16, 16)) << name;
      EXPECT_EQ(qAlpha(grey.pixel(0, 0)), 0) << "the fuchsia corner stays transparent";
      EXPECT_EQ(qRed(grey.pixel(7, 8)), 128) << "the arrow is the darkest grey";
    }
    EXPECT_EQ(Find<QToolButton>(w, "spBtnArrowUp")->toolTip().toStdString(), "Переместить вверх");
    auto* list = Find<QListWidget>(w, "chLstBxRepGrp");
    ASSERT_EQ(list->count(), 2);
    list->item(1)->setCheckState(Qt::Checked);
    Find<QPushButton>(w, "btnOk")->click();
  });
  frontEnd_.Run(dialog);
  // Only the second entry was ticked, so its value 1 is the whole result and the unticked value 0
  // is absent.
  EXPECT_EQ(dialog.CheckedValues(), std::vector<int>{1});
}

}  // namespace
