/*
 * Plays the person at the dialogs from a script and logs what the running code shows. Script and
 * log meet in one Record, which the front end shares with the progress views it opens, so a view
 * can still log after the front end is gone. A question is logged first, then takes the oldest
 * queued reply and is checked against it; a mismatch goes through fail(), which both stores and
 * throws. verifyDone() finally gathers the stored errors and the replies nobody took. Scripted
 * stops must be set before their window opens, because a view reads them once.
 */
#include "platform/ui/scripted_front_end.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <ostream>
#include <utility>

namespace ui {

// The fields up to control are the script, those after it the log. No method clears the log, so it
// covers the whole life of the front end.
struct ScriptedFrontEnd::Record {
  struct Reply {
    Answer answer;
    // Empty accepts a question with whatever text.
    std::string textContains;
  };
  struct Cancel {
    int position;
    std::size_t window;
  };

  std::deque<Reply> replies;
  std::vector<Cancel> cancels;
  std::string form;
  std::string control;

  std::vector<ShownMessage> messages;
  std::vector<ProgressEvent> events;
  // Both the count of windows opened so far and the number the next one gets.
  std::size_t windows = 0;
  int busyDepth = 0;
  int busyCalls = 0;
  int processEventsCalls = 0;
  std::vector<std::string> errors;
  std::vector<ShownReport> reports;
};

namespace {

class ScriptedProgress : public ProgressView {
 public:
  ScriptedProgress(std::shared_ptr<ScriptedFrontEnd::Record> record, std::size_t window)
      : record_(std::move(record)), window_(window) {
    // Read only here, so a cancelAt() made after the window opened does not reach it. Of several
    // stops for one window the lowest wins: 5 and 3 give 3.
    for (const auto& cancel : record_->cancels) {
      if (cancel.window == window_) stopAt_ = std::min(stopAt_, cancel.position);
    }
  }
  ~ScriptedProgress() override { add(ProgressEventKind::Close); }
  ScriptedProgress(const ScriptedProgress&) = delete;
  ScriptedProgress& operator=(const ScriptedProgress&) = delete;

  void setCaption(const std::string& caption) override { add(ProgressEventKind::Caption, caption); }
  void setText(const std::string& text) override { add(ProgressEventKind::Text, text); }
  void setMax(int max) override { add(ProgressEventKind::Max, {}, max); }
  void setPosition(int position) override {
    add(ProgressEventKind::Position, {}, position);
    // Latched: with a stop at 3, a jump from 2 to 5 cancels, and going back to 1 does not undo it.
    if (position >= stopAt_) cancelled_ = true;
  }
  void repaint() override {}  // nothing to draw: the record holds every change
  bool cancelRequested() const override { return cancelled_; }

 private:
  // Logs without comparing with the last value, so setting the same text twice gives two events.
  void add(ProgressEventKind kind, std::string text = {}, int value = 0) {
    record_->events.push_back({window_, kind, std::move(text), value});
  }

  // Shared ownership, because the destructor still writes the Close event and the view may outlive
  // its front end.
  std::shared_ptr<ScriptedFrontEnd::Record> record_;
  std::size_t window_;
  int stopAt_ = std::numeric_limits<int>::max();
  bool cancelled_ = false;
};

std::string describe(const Message& message) {
  return "\"" + message.caption + "\": \"" + message.text + "\"";
}

}  // namespace

ScriptedFrontEnd::ScriptedFrontEnd() : record_(std::make_shared<Record>()) {}
ScriptedFrontEnd::~ScriptedFrontEnd() = default;

void ScriptedFrontEnd::answer(Answer answer, std::string textContains) {
  record_->replies.push_back({answer, std::move(textContains)});
}

void ScriptedFrontEnd::cancelAt(int position, std::size_t window) {
  record_->cancels.push_back({position, window});
}

void ScriptedFrontEnd::setActiveForm(std::string form, std::string control) {
  record_->form = std::move(form);
  record_->control = std::move(control);
}

// Refers to the live log: later boxes show up in it, and their arrival may invalidate references
// to its elements.
const std::vector<ShownMessage>& ScriptedFrontEnd::messages() const {
  return record_->messages;
}

std::vector<std::string> ScriptedFrontEnd::texts() const {
  std::vector<std::string> texts;
  for (const auto& shown : record_->messages) texts.push_back(shown.message.text);
  return texts;
}

const std::vector<ProgressEvent>& ScriptedFrontEnd::progressEvents() const {
  return record_->events;
}

std::size_t ScriptedFrontEnd::windowsOpened() const {
  return record_->windows;
}
int ScriptedFrontEnd::busyDepth() const {
  return record_->busyDepth;
}
int ScriptedFrontEnd::busyCalls() const {
  return record_->busyCalls;
}
int ScriptedFrontEnd::processEventsCalls() const {
  return record_->processEventsCalls;
}
std::size_t ScriptedFrontEnd::pendingAnswers() const {
  return record_->replies.size();
}
const std::vector<std::string>& ScriptedFrontEnd::scriptErrors() const {
  return record_->errors;
}

// Errors come first, then leftover replies, one per line, such as: unused answer Да for
// "Продолжить". It changes nothing, so a second call throws the same again.
void ScriptedFrontEnd::verifyDone() const {
  std::string problems;
  for (const auto& error : record_->errors) problems += "\n  " + error;
  for (const auto& reply : record_->replies) {
    problems += "\n  unused answer " + std::string{buttonText(reply.answer)};
    if (!reply.textContains.empty()) problems += " for \"" + reply.textContains + "\"";
  }
  if (!problems.empty())
    throw ScriptError("the scripted front end was not used as scripted:" + problems);
}

// Stores before throwing, so that verifyDone() still reports the error when the caller swallows
// the exception. The stored text lacks the prefix that the exception carries.
void ScriptedFrontEnd::fail(const std::string& what) {
  record_->errors.push_back(what);
  throw ScriptError("scripted front end: " + what);
}

// A box that only tells uses up no reply. A question leaves its entry at Answer::None until the
// reply has passed both checks, so a None in messages() marks a question that failed.
Answer ScriptedFrontEnd::showMessage(const Message& message) {
  if (!isQuestion(message.buttons)) {
    record_->messages.push_back({message, Answer::Ok});
    return Answer::Ok;
  }
  // A surprise is recorded as shown too, so the test sees which box it was.
  record_->messages.push_back({message, Answer::None});
  if (record_->replies.empty()) fail("no answer scripted for the question " + describe(message));
  // Copied, since pop_front() destroys the queued element. It is removed before the checks, so a
  // mismatched reply is spent and the next question meets the next reply.
  const Record::Reply reply = record_->replies.front();
  record_->replies.pop_front();
  // A plain, case-sensitive substring search in the text; the caption is not searched.
  if (!reply.textContains.empty() && message.text.find(reply.textContains) == std::string::npos) {
    fail("the question " + describe(message) + " came where one with \"" + reply.textContains +
         "\" was scripted");
  }
  // For example, a scripted Cancel fails on a YesNo box, which offers just Yes and No.
  const auto offered = answersOf(message.buttons);
  if (std::find(offered.begin(), offered.end(), reply.answer) == offered.end()) {
    fail("the scripted answer " + std::string{buttonText(reply.answer)} +
         " is not a button of the question " + describe(message));
  }
  // Still the entry pushed above, as nothing in between adds a message.
  record_->messages.back().answer = reply.answer;
  return reply.answer;
}

std::unique_ptr<ProgressView> ScriptedFrontEnd::openProgress(const std::string& caption,
                                                             bool canCancel) {
  // The old count becomes the number, so the first window is 0, matching the default of
  // cancelAt().
  const std::size_t window = record_->windows++;
  // Logged before the view exists, so Open precedes whatever the view logs. canCancel is kept only
  // in this event; a scripted stop works regardless of it.
  record_->events.push_back({window, ProgressEventKind::Open, caption, canCancel ? 1 : 0});
  return std::make_unique<ScriptedProgress>(record_, window);
}

std::filesystem::path ScriptedFrontEnd::showReport(const ReportDocument& report) {
  ShownReport shown{report.title(), report.pageCount(), {}};
  // Written before it is recorded: if writing throws, reports() gains no entry.
  shown.file = writeReportFile(report, effectiveReportFolder());
  record_->reports.push_back(shown);
  return shown.file;
}

const std::vector<ShownReport>& ScriptedFrontEnd::reports() const {
  return record_->reports;
}

void ScriptedFrontEnd::processEvents() {
  ++record_->processEventsCalls;
}

void ScriptedFrontEnd::setBusy(bool busy) {
  ++record_->busyCalls;
  // Goes below zero when a false comes without its true; a balanced run ends at 0.
  record_->busyDepth += busy ? 1 : -1;
}

std::string ScriptedFrontEnd::activeFormName() const {
  return record_->form;
}
std::string ScriptedFrontEnd::activeControlName() const {
  return record_->control;
}

ScriptScope::ScriptScope() : FrontEndScope(std::make_unique<ScriptedFrontEnd>()) {}

std::ostream& operator<<(std::ostream& out, MessageKind kind) {
  switch (kind) {
    case MessageKind::Information:
      return out << "Information";
    case MessageKind::Warning:
      return out << "Warning";
    case MessageKind::Error:
      return out << "Error";
    case MessageKind::Confirmation:
      return out << "Confirmation";
  }
  // Reached only by a value outside the enumerators, printed by number, as in MessageKind(7). The
  // switch has no default, so compilers can warn when a new enumerator is not handled.
  return out << "MessageKind(" << static_cast<int>(kind) << ")";
}

std::ostream& operator<<(std::ostream& out, Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
      return out << "Ok";
    case Buttons::OkCancel:
      return out << "OkCancel";
    case Buttons::YesNo:
      return out << "YesNo";
    case Buttons::YesNoCancel:
      return out << "YesNoCancel";
  }
  return out << "Buttons(" << static_cast<int>(buttons) << ")";
}

std::ostream& operator<<(std::ostream& out, Answer answer) {
  switch (answer) {
    case Answer::None:
      return out << "None";
    case Answer::Ok:
      return out << "Ok";
    case Answer::Cancel:
      return out << "Cancel";
    case Answer::Yes:
      return out << "Yes";
    case Answer::No:
      return out << "No";
  }
  return out << "Answer(" << static_cast<int>(answer) << ")";
}

std::ostream& operator<<(std::ostream& out, ProgressEventKind kind) {
  switch (kind) {
    case ProgressEventKind::Open:
      return out << "Open";
    case ProgressEventKind::Caption:
      return out << "Caption";
    case ProgressEventKind::Text:
      return out << "Text";
    case ProgressEventKind::Max:
      return out << "Max";
    case ProgressEventKind::Position:
      return out << "Position";
    case ProgressEventKind::Close:
      return out << "Close";
  }
  return out << "ProgressEventKind(" << static_cast<int>(kind) << ")";
}

// Setting position 3 in the first window prints {window 0, Position, "", 3}.
std::ostream& operator<<(std::ostream& out, const ProgressEvent& event) {
  return out << "{window " << event.window << ", " << event.kind << ", \"" << event.text << "\", "
             << event.value << "}";
}

// Compares all four fields; a field added to ProgressEvent must be added here too, or differing
// events would pass as equal.
bool operator==(const ProgressEvent& a, const ProgressEvent& b) {
  return a.window == b.window && a.kind == b.kind && a.text == b.text && a.value == b.value;
}

}  // namespace ui
