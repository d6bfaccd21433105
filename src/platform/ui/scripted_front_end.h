// The scripted front end of the tests: it records every box (kind, caption, text, buttons and
// the answer given) and every progress event, answers questions from a queue the test fills,
// and can make a progress window ask to stop once it reaches a chosen position.
//
//   ui::ScriptScope script;                        // installed until the end of the scope
//   script->answer(ui::Answer::No, "Продолжить");  // the next question, expected to say this
//   script->cancelAt(3);                           // the first progress window stops at 3
//   runTheCode();
//   EXPECT_EQ(script->texts(), (std::vector<std::string>{"Продолжить?"}));
//   script->verifyDone();                          // every answer used, no surprise
//
// A report it is shown is written as a PDF file into ui::effectiveReportFolder() and recorded
// in reports().
//
// A question that the script did not expect (no answer queued, an answer the box does not
// offer, a text other than the expected one) throws ScriptError and is kept in scriptErrors(),
// so that it is seen even where the code under test catches every exception.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/service.h"

namespace ui {

class ScriptError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

struct ShownMessage {
  Message message;
  Answer answer = Answer::None;  // what the script answered (Ok for a box that only tells)
};

struct ShownReport {
  std::string title;
  int pages = 0;
  std::filesystem::path file;  // the PDF written
};

enum class ProgressEventKind { Open, Caption, Text, Max, Position, Close };

struct ProgressEvent {
  std::size_t window = 0;  // windows are numbered from 0 in the order they were opened
  ProgressEventKind kind = ProgressEventKind::Open;
  std::string text;  // Open, Caption, Text
  int value = 0;     // Max, Position; Open: 1 when the window can be cancelled
};

class ScriptedFrontEnd : public FrontEnd {
 public:
  ScriptedFrontEnd();
  ~ScriptedFrontEnd() override;

  // The script.
  // Queues the answer of the next question; a non-empty `textContains` must occur in its text.
  void answer(Answer answer, std::string textContains = {});
  // Progress window number `window` asks to stop once a position of at least `position` is set.
  void cancelAt(int position, std::size_t window = 0);
  // What activeFormName() and activeControlName() report.
  void setActiveForm(std::string form, std::string control);

  // What was shown.
  const std::vector<ShownMessage>& messages() const;
  std::vector<std::string> texts() const;  // the texts of messages(), in order
  const std::vector<ProgressEvent>& progressEvents() const;
  std::size_t windowsOpened() const;
  int busyDepth() const;  // setBusy(true) less setBusy(false)
  int busyCalls() const;  // setBusy calls of either kind
  int processEventsCalls() const;
  std::size_t pendingAnswers() const;
  const std::vector<std::string>& scriptErrors() const;
  const std::vector<ShownReport>& reports() const;
  // Throws ScriptError when answers are left over or a script error happened.
  void verifyDone() const;

  Answer showMessage(const Message& message) override;
  std::unique_ptr<ProgressView> openProgress(const std::string& caption, bool canCancel) override;
  std::filesystem::path showReport(const ReportDocument& report) override;
  void processEvents() override;
  void setBusy(bool busy) override;
  void* parentWindow() const override { return nullptr; }
  std::string activeFormName() const override;
  std::string activeControlName() const override;

  // The record shared with the progress views (defined in the source).
  struct Record;

 private:
  [[noreturn]] void fail(const std::string& what);
  std::shared_ptr<Record> record_;
};

// Installs a fresh ScriptedFrontEnd for the lifetime of the object and then puts the previous
// front end back.
class ScriptScope : public FrontEndScope<FrontEnd, ScriptedFrontEnd> {
 public:
  ScriptScope();
};

// Readable values in test failures.
std::ostream& operator<<(std::ostream& out, MessageKind kind);
std::ostream& operator<<(std::ostream& out, Buttons buttons);
std::ostream& operator<<(std::ostream& out, Answer answer);
std::ostream& operator<<(std::ostream& out, ProgressEventKind kind);
std::ostream& operator<<(std::ostream& out, const ProgressEvent& event);
bool operator==(const ProgressEvent& a, const ProgressEvent& b);

}  // namespace ui
