// The calculation dialog's Qt window on the offscreen platform: built, driven through its
// widgets while the engine runs, and grabbed to gui-output/ below the working folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <filesystem>
#include <map>

#include "../calc_fixture.h"
#include "calc/dialogs/calc_engine_adapter.h"
#include "calc/dialogs/prm_calc_ree_ib.h"
#include "calc/dialogs/qt/calc_dialog_qt.h"
#include "data/lookup.h"
#include "platform/ui/scripted_front_end.h"
#include "reestr/prm.h"

namespace calctest {
namespace {

// Drives the real Qt window of the calculation dialog and compares its widgets with the dialog,
// the parameters and the database. Application() creates the one QApplication the process may
// have, on first use, and the fixture calls it before building any widget. The fixture then shows
// the dialog, binds a window to it and pulls its state into the widgets. The tests press buttons
// by object name, and the engine reports back through the dialog's hooks, which lets a test act in
// the middle of a run.
QApplication& Application() {
  // QApplication takes argc by reference and needs argc and argv for its whole life, hence statics
  // and not locals.
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

class QtCalcDialogTest : public CalcDb {
 protected:
  QtCalcDialogTest() {
    Application();
    settings.LpuID = 1;
    DtMdLookup = &lookup;
    prm.setDefaults();
    prm.setPeriod(202403);
    prm.setCalcKinds("");
    TwoVisitMonth();
    steps.Install(engine);
    dialog.SetReestrPrm(&prm);
    dialog.SetDtMdReeIB(&adapter);
    dialog.Show();
    // The window is built over a dialog that has its parameters, its engine adapter and its shown
    // state; Bind then connects the two, and Pull fills the widgets before the first look at them.
    window = std::make_unique<dialogs::qt::CalcDialogWindow>(dialog, nullptr);
    dialogs::qt::QtDialogFrontEnd::Bind(dialog, *window);
    window->Pull();
    window->show();
    QApplication::processEvents();
  }
  ~QtCalcDialogTest() override {
    // Destroys the window while the dialog and the lookup are still in place; only then is the
    // global pointer cleared.
    window.reset();
    DtMdLookup = nullptr;
  }

  template <typename W>
  W* Find(const char* name) {
    auto* widget = window->findChild<W*>(name);
    // A fatal ASSERT is not possible in a function that returns a value, so a missing widget is
    // reported here and the null pointer handed on.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // Which of the named widgets are enabled now.
  std::map<std::string, bool> Enabled() {
    // A map lets a test compare the whole state at once, as in Enabled() == idle after a run.
    std::map<std::string, bool> state;
    for (const char* name : {"mEdYrMn", "chLstBox", "btnCheckAll", "lstBxReeHdItmExcept",
                             "actExceptIns", "actPrepareCalcTpLst", "actCalc", "actCancel",
                             "actCalcExt", "bthHelp", "actClose", "memMsgLog"})
      state[name] = window->findChild<QWidget*>(name)->isEnabled();
    return state;
  }

  TDtMdLookup lookup;
  HostHandler host;
  ui::ScriptScope script;
  std::array<std::uint8_t, reestr::kPrmSize> block{};
  reestr::TReestrPrm prm{block.data()};
  RecordingSteps steps;
  CalcEngineAdapter adapter{engine};
  TfrmPrmCalcReeIB dialog{dtMdObj};
  // Declared after the dialog it refers to, so it is also destroyed before it.
  std::unique_ptr<dialogs::qt::CalcDialogWindow> window;
};

TEST_F(QtCalcDialogTest, BuiltDrivenWhileTheEngineRunsAndGrabbed) {
  EXPECT_EQ(Find<QLineEdit>("mEdYrMn")->text(), "2024.03");
  EXPECT_EQ(Find<QListWidget>("chLstBox")->count(), 1);
  const auto idle = Enabled();
  EXPECT_TRUE(idle.at("actCalc"));
  EXPECT_FALSE(idle.at("actCancel"));

  Find<QToolButton>("btnCheckAll")->click();
  // Ticking every kind is stored as "-1", not as a list of ids.
  EXPECT_EQ(prm.CalcKinds(), "-1");
  EXPECT_EQ(Find<QListWidget>("chLstBox")->item(0)->checkState(), Qt::Checked);

  // The first run: "Отмена" is pressed on the window between two steps.
  std::map<std::string, bool> busy;
  int breaths = 0;
  auto pump = dialog.hooks.pumpEvents;
  // The hook still calls the original pump first, so the window goes on handling events. Only the
  // third call records the state and presses the button; later calls return early, so busy keeps
  // the mid-run picture.
  dialog.hooks.pumpEvents = [&] {
    pump();
    if (++breaths != 3) return;
    busy = Enabled();
    Find<QPushButton>("actCancel")->click();
  };
  // click() returns only after the run has ended, so busy and the messages can be checked right
  // away.
  Find<QPushButton>("actCalc")->click();
  ASSERT_FALSE(busy.empty());
  // While the engine works only the cancel button and the log may be enabled; anything else could
  // change the parameters under a running calculation.
  for (const auto& [name, enabled] : busy)
    EXPECT_EQ(enabled, name == "actCancel" || name == "memMsgLog") << name;
  EXPECT_EQ(host.messages, std::vector<std::string>{"Принудительная отмена процесса расчета"});
  EXPECT_TRUE(Select("SELECT 1 FROM REESTR").empty());
  // Cancelling must bring every listed widget back to its state before the run.
  EXPECT_EQ(Enabled(), idle);

  // The second run goes through; the log and the bars show it.
  dialog.hooks.pumpEvents = pump;
  // The hook without the cancel is back, so the same window and dialog can run once more after a
  // cancelled calculation.
  Find<QPushButton>("actCalc")->click();
  EXPECT_EQ(Select("SELECT COUNT(*) FROM REESTR")[0][0], var::Variant{3});
  const QString log = Find<QPlainTextEdit>("memMsgLog")->toPlainText();
  EXPECT_TRUE(log.contains(QString::fromUtf8("Расчет реестра завершен, время: ")))
      << log.toStdString();
  EXPECT_EQ(Find<QProgressBar>("prBarStatMn")->value(), 1);
  EXPECT_EQ(script->messages().back().message.kind, ui::MessageKind::Information);

  const std::filesystem::path dir = std::filesystem::current_path() / "gui-output";
  std::filesystem::create_directories(dir);
  const QPixmap shot = window->grab();
  // Stops here on an empty picture, since the size and the saved file would then say nothing.
  ASSERT_FALSE(shot.isNull());
  EXPECT_GE(shot.width(), 300);
  EXPECT_TRUE(shot.save(QString::fromStdString((dir / "calc_dialog.png").string())));

  // "Закрыть" gives the dialog's result.
  Find<QPushButton>("actClose")->click();
  EXPECT_EQ(dialog.Result, TfrmPrmCalcReeIB::ModalResult::Cancel);
}

TEST_F(QtCalcDialogTest, APeriodThatIsNoMonthKeepsTheListAndTheFocus) {
  auto* edit = Find<QLineEdit>("mEdYrMn");
  edit->setFocus();
  edit->setText("2024.13");
  // setText does not emit editingFinished, so the signal is sent by hand as if the user had left
  // the field.
  emit edit->editingFinished();
  EXPECT_EQ(host.messages, std::vector<std::string>{"Месяц должен быть в диапазоне 01..12"});
  EXPECT_EQ(Find<QListWidget>("chLstBox")->count(), 1);
  EXPECT_EQ(prm.Period(), 202403);
}

// A period typed but not yet confirmed when the window goes: the edit loses its focus while the
// window is destroyed, and what it reports then must not reach the window or the dialog.
TEST_F(QtCalcDialogTest, AnEditLeftWhileTheWindowIsDestroyedReachesNothing) {
  window->activateWindow();
  auto* edit = Find<QLineEdit>("mEdYrMn");
  edit->setFocus();
  QApplication::processEvents();
  // Without the focus, destroying the edit would not make it report a lost focus, and the test
  // would pass without testing anything.
  ASSERT_TRUE(edit->hasFocus());
  edit->setText("2024.13");
  window.reset();
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(prm.Period(), 202403);
}

TEST_F(QtCalcDialogTest, TheExceptionEditorIsAModalWindowThatStoresTheChoice) {
  bool seen = false;
  // The click below blocks in the editor's own event loop. The timer is queued beforehand and
  // fires inside that loop, which is the only chance to reach the open editor.
  QTimer::singleShot(0, [&] {
    QWidget* editor = QApplication::activeModalWidget();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->objectName(), "frmReeHdItmExceptEdt");
    seen = true;
    auto* region = editor->findChild<QComboBox*>("cmbBxRgnTp");
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->currentIndex(), 0);  // the empty item: any region type
    region->setCurrentIndex(1);
    const std::filesystem::path dir = std::filesystem::current_path() / "gui-output";
    std::filesystem::create_directories(dir);
    editor->grab().save(QString::fromStdString((dir / "except_editor.png").string()));
    // Closes the editor, which lets the blocked click on "actExceptIns" return.
    editor->findChild<QPushButton*>("btnOk")->click();
  });
  Find<QPushButton>("actExceptIns")->click();
  // Shows that the timer's code really ran and got hold of the editor.
  EXPECT_TRUE(seen);
  EXPECT_EQ(Find<QListWidget>("lstBxReeHdItmExcept")->count(), 1);
  EXPECT_EQ(Select("SELECT RGNTP_ID FROM REEHDITM WHERE REEHDITM_ID_PAR = 10"),
            (std::vector<std::vector<var::Variant>>{{1}}));
}

}  // namespace
}  // namespace calctest
