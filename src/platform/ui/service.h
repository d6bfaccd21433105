// The dialog layer: what the module shows a person, independent of any toolkit. The module asks
// `ui::frontEnd()` for message boxes, progress windows and (later) dialogs; the front end that
// is installed decides how they appear: Qt widgets parented to the host's window, the terminal,
// or a script that tests read back.
//
//   auto answer = ui::frontEnd().showMessage({ui::MessageKind::Confirmation, "Реестр",
//                                             "Продолжить?", ui::Buttons::YesNo});
//   if (answer == ui::Answer::Yes) ...
//
// Nothing here throws across a front end except what the front end itself reports as a failure
// (the scripted front end of the tests refuses a question its script did not expect).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/front_ends.h"

namespace ui {

enum class MessageKind { Information, Warning, Error, Confirmation };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { None, Ok, Cancel, Yes, No };

struct Message {
  MessageKind kind = MessageKind::Information;
  std::string caption;  // UTF-8
  std::string text;     // UTF-8; may hold line breaks ("\n", "\r\n" or a bare "\r")
  Buttons buttons = Buttons::Ok;
  Answer defaultAnswer = Answer::None;  // None: the first button
};

// A modeless progress window. Positions run from 0 to max; the front end draws the percentage
// (0 % while max is 0 or less). Destroying the object closes the window.
class ProgressView {
 public:
  virtual ~ProgressView() = default;
  virtual void setCaption(const std::string& caption) = 0;
  virtual void setText(const std::string& text) = 0;
  virtual void setMax(int max) = 0;
  virtual void setPosition(int position) = 0;
  // Draws the window now with what was set, without taking the person's input: the work goes
  // on meanwhile, and only cancelRequested() delivers a pending click.
  virtual void repaint() = 0;
  // True once the person asked to stop (a cancel button); front ends without one return false.
  // A window with a cancel button lets the interface deliver a pending click before answering.
  virtual bool cancelRequested() const = 0;
};

// One page of a report drawn as an image: 32-bit ARGB pixels, row after row.
struct PageImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// A report laid out in pages, as the front ends show it. The report engine gives one; the front
// end draws its pages in a preview window or writes them to a PDF file.
class ReportDocument {
 public:
  virtual ~ReportDocument() = default;
  virtual std::string title() const = 0;  // UTF-8; may be empty
  virtual int pageCount() const = 0;
  // The size of page `page` (from 0) in millimetres.
  virtual double pageWidthMm(int page) const = 0;
  virtual double pageHeightMm(int page) const = 0;
  // Page `page` drawn at `dotsPerMm` on white paper.
  virtual PageImage renderPage(int page, double dotsPerMm) const = 0;
  // Every page as one PDF document; throws std::runtime_error when it cannot be made.
  virtual std::string pdf() const = 0;
  // pdf() into `file`, which readers see either as it was or whole with the new report (written
  // beside it, then renamed over it). Throws std::runtime_error naming the file when it fails.
  void writePdf(const std::filesystem::path& file) const;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Shows the box modally and returns the answer of the pressed button; a box closed without
  // a choice answers escapeAnswerOf(buttons).
  virtual Answer showMessage(const Message& message) = 0;
  virtual std::unique_ptr<ProgressView> openProgress(const std::string& caption,
                                                     bool canCancel) = 0;
  // Lets the interface breathe during long work (repaints, a pressed "Отмена").
  virtual void processEvents() = 0;
  // The wait cursor during a statement (OpenSQL); a no-op where there is no cursor. Calls nest:
  // the cursor returns after as many false as true.
  virtual void setBusy(bool busy) = 0;
  // Shows a prepared report: a preview window modal to the host's window, or, where there is
  // no window, a PDF file in reportFolder() whose path is told. Returns the file written (empty
  // for a preview); throws std::runtime_error when the file cannot be written. By default the
  // file is written and nothing is told.
  virtual std::filesystem::path showReport(const ReportDocument& report);
  // The host's window that dialogs belong to (a QWidget* for the Qt front end), or null.
  virtual void* parentWindow() const = 0;
  // Names of the window that has the focus and of its focused control, for error reports;
  // empty where there is none (the terminal).
  virtual std::string activeFormName() const { return {}; }
  virtual std::string activeControlName() const { return {}; }

  // The front end of FrontEnds<FrontEnd> until another is installed: a TerminalFrontEnd on
  // standardTerminal().
  static std::unique_ptr<FrontEnd> terminal();
};

// The scale ratio of the module's dialogs, m / d: the host's screen scaling, 100 / 100 until the
// interface object takes it from the parameter block. A front end applies it to the windows of
// the module that it draws (the progress window); message boxes are the system's own.
struct FormScale {
  std::int32_t m = 100;
  std::int32_t d = 100;
};
FormScale& formScale();
// value × m div d (integer division, in 64 bits). Throws std::domain_error("Division by zero")
// when d is 0; a window that cannot be scaled says so in an error box and keeps its size.
int scaled(int value);

// The folder where front ends without a window write the reports they show (the output folder
// of the run, when the caller knows it); empty means "reestr-reports" in the system's
// temporary folder.
std::filesystem::path& reportFolder();
// reportFolder(), or the temporary one when it is empty.
std::filesystem::path effectiveReportFolder();
// Writes `report` as a PDF file into `folder` (created when missing) under a name made of its
// title ("Отчет" when it has none), never replacing a file that is there ("Title (2).pdf"), and
// returns the path. The file appears only when it is complete.
std::filesystem::path writeReportFile(const ReportDocument& report,
                                      const std::filesystem::path& folder);

// The installed front end of the boxes, FrontEnds<FrontEnd>::current() (installed and scoped
// through FrontEnds and FrontEndScope like every other front end).
FrontEnd& frontEnd();

// Shows the busy cursor for the lifetime of the object, in every case.
class BusyCursor {
 public:
  BusyCursor() { frontEnd().setBusy(true); }
  ~BusyCursor() { frontEnd().setBusy(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// What every front end agrees on about buttons.
// The answers a set of buttons offers, in the order the buttons stand.
std::vector<Answer> answersOf(Buttons buttons);
// A box with more than one button asks a question; an "OK" box only tells.
bool isQuestion(Buttons buttons);
// The button that Enter presses: message.defaultAnswer when the box offers it, else the first.
Answer defaultAnswerOf(const Message& message);
// The answer of a box closed without a choice (Escape, end of input): Cancel, else No, else OK.
Answer escapeAnswerOf(Buttons buttons);
// The caption of the button giving an answer: "ОК", "Отмена", "Да", "Нет" ("" for None).
std::string_view buttonText(Answer answer);
// The text with every line break ("\r\n", a bare "\r" or "\n") made "\n".
std::string unifyLineBreaks(std::string_view text);

}  // namespace ui
