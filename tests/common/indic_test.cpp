/*
 * Drives the progress window object TfrmIndic against a front end that records calls instead of
 * drawing. FrontEndScope puts the recorder in place for the length of a test; Show() obtains a
 * view from it, and that view writes what it is told into the ProgressLog shared by all the
 * recorders. What is set before Show() stays in the object and is passed on when the window opens,
 * so the tests can compare both the order and the content of the events.
 */
#include "common/indic.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// What the progress windows of the test were told, in order.
struct ProgressLog {
  std::vector<std::string> events;
  int opened = 0, closed = 0, processEvents = 0, repaints = 0;
  bool cancelAsked = false;
};

class RecordingView : public ui::ProgressView {
 public:
  explicit RecordingView(ProgressLog& log) : log_(log) {}
  // The caller of openProgress owns the view, so its destruction is what counts as closing the
  // window.
  ~RecordingView() override { ++log_.closed; }
  void setCaption(const std::string& c) override { log_.events.push_back("caption " + c); }
  void setText(const std::string& t) override { log_.events.push_back("text " + t); }
  void setMax(int m) override { log_.events.push_back("max " + std::to_string(m)); }
  void setPosition(int p) override { log_.events.push_back("position " + std::to_string(p)); }
  void repaint() override { ++log_.repaints; }
  bool cancelRequested() const override { return log_.cancelAsked; }

 private:
  ProgressLog& log_;
};

class RecordingFrontEnd : public ui::FrontEnd {
 public:
  explicit RecordingFrontEnd(ProgressLog& log) : log_(log) {}
  ui::Answer showMessage(const ui::Message&) override { return ui::Answer::Ok; }
  std::unique_ptr<ui::ProgressView> openProgress(const std::string& caption,
                                                 bool canCancel) override {
    ++log_.opened;
    log_.events.push_back("open " + caption + (canCancel ? " cancellable" : ""));
    return std::make_unique<RecordingView>(log_);
  }
  void processEvents() override { ++log_.processEvents; }
  void setBusy(bool) override {}
  void* parentWindow() const override { return nullptr; }

 private:
  ProgressLog& log_;
};

class Indic : public testing::Test {
 protected:
  // The texts shown, without the other events.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& e : log_.events)
      if (e.rfind("text ", 0) == 0) out.push_back(e.substr(5));
    return out;
  }

  ProgressLog log_;
  // Declared after log_ on purpose: members are destroyed in reverse order, so the log outlives
  // the front end that refers to it.
  ui::FrontEndScope<ui::FrontEnd> recording_{std::make_unique<RecordingFrontEnd>(log_)};
};

TEST_F(Indic, CreatedStateShowsNothingYet) {
  TfrmIndic indic;
  EXPECT_EQ(indic.Status(), "Обработка...");
  EXPECT_EQ(indic.Position(), 0);
  EXPECT_EQ(indic.Prefix(), "");
  EXPECT_FALSE(indic.Cancelled());
  indic.SetMax(3);
  indic.SetStatus("Подстановка цен...");
  // Neither setting a maximum nor a status opens a window; only Show() does.
  EXPECT_EQ(log_.opened, 0);
}

TEST_F(Indic, ShowOpensAModelessWindowWithWhatWasSet) {
  {
    TfrmIndic indic;
    indic.SetCaption("Подготовка отчета...");
    indic.SetMax(2);
    indic.SetStatus("Подстановка цен...");
    indic.Show();
    EXPECT_EQ(log_.opened, 1);
    EXPECT_EQ(log_.events,
              (std::vector<std::string>{"open Подготовка отчета... cancellable", "max 2",
                                        "position 0", "text Подстановка цен..."}));
    EXPECT_GE(log_.repaints, 1);
    EXPECT_EQ(log_.closed, 0);
  }
  EXPECT_EQ(log_.closed, 1);  // freed with the object
}

TEST_F(Indic, StepItShowsThePercentage) {
  TfrmIndic indic;
  indic.SetMax(4);
  indic.Show();
  // Drops the events of opening, so that only those of the steps are compared.
  log_.events.clear();
  const int repaintsBefore = log_.repaints;
  // Five steps against a maximum of 4: the fifth repeats 100% and still repaints.
  for (int i = 0; i < 5; ++i) indic.StepIt();
  EXPECT_EQ(log_.repaints, repaintsBefore + 5);
  // A step draws the window and takes no input: a click on the host's window must not run in
  // the middle of the work.
  EXPECT_EQ(log_.processEvents, 0);
  EXPECT_EQ(texts(),
            (std::vector<std::string>{"Обработка... 25%", "Обработка... 50%", "Обработка... 75%",
                                      "Обработка... 100%", "Обработка... 100%"}));
  EXPECT_EQ(indic.Position(), 4);  // never past the maximum
}

TEST_F(Indic, PrefixAndHostRounding) {
  TfrmIndic indic;
  // Eighths give exact halves, which shows that a half goes to the even neighbour: 12.5 down to
  // 12, but 37.5 up to 38.
  indic.SetMax(8);
  indic.SetPrefix("Запись файла");
  indic.Show();
  log_.events.clear();
  indic.StepIt();  // 12.5 → 12
  indic.StepIt();  // 25
  indic.StepIt();  // 37.5 → 38
  EXPECT_EQ(texts(),
            (std::vector<std::string>{"Запись файла 12%", "Запись файла 25%", "Запись файла 38%"}));
  // The next step makes it 8 of 8, hence 100%.
  indic.SetPosition(7);
  indic.StepIt();
  EXPECT_EQ(texts().back(), "Запись файла 100%");
}

// A window shown before its maximum is known must not divide by it.
TEST_F(Indic, ZeroOrNegativeMaximumShowsZeroPercent) {
  for (int max : {0, -3}) {
    TfrmIndic indic;
    indic.SetMax(max);
    indic.Show();
    log_.events.clear();
    indic.StepIt();
    indic.StepIt();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Обработка... 0%", "Обработка... 0%"})) << max;
    // With no positive maximum the position does not advance either.
    EXPECT_EQ(indic.Position(), 0);
  }
}

TEST_F(Indic, StepsBeforeShowAreKept) {
  TfrmIndic indic;
  indic.SetMax(2);
  indic.StepIt();
  EXPECT_EQ(indic.Status(), "Обработка... 50%");
  indic.Show();
  // The window opens with the text already at 50%, and no earlier text is replayed.
  EXPECT_EQ(texts(), (std::vector<std::string>{"Обработка... 50%"}));
}

TEST_F(Indic, CancelButtonAndFrontEndRequest) {
  TfrmIndic pressed;
  // The button works on an object whose window was never shown.
  pressed.btnCancelClick();
  EXPECT_TRUE(pressed.Cancelled());

  TfrmIndic shown;
  shown.Show();
  EXPECT_FALSE(shown.Cancelled());
  // The request is raised after Show(), so Cancelled() has to ask the view at the time of the
  // call.
  log_.cancelAsked = true;
  EXPECT_TRUE(shown.Cancelled());
}

TEST_F(Indic, GlobalWindowForTheScope) {
  ASSERT_EQ(frmIndic, nullptr);
  {
    // Each GlobalIndic puts its own window in frmIndic and restores the previous one when it ends,
    // so scopes can be nested.
    GlobalIndic outer;
    EXPECT_EQ(frmIndic, &*outer);
    {
      GlobalIndic inner;
      EXPECT_EQ(frmIndic, &*inner);
      inner->Show();
    }
    EXPECT_EQ(frmIndic, &*outer);
    // Only the inner window was shown, so only one view was closed.
    EXPECT_EQ(log_.closed, 1);
  }
  EXPECT_EQ(frmIndic, nullptr);
}

}  // namespace
