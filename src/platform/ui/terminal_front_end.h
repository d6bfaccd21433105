// The terminal front end, used when the host gives no window. A box prints its caption and
// text; a question then reads its answer line by line, accepting the button names in Russian
// or English and their first letters ("да", "yes", "y"; "отмена", "cancel", "c"); an empty
// line takes the default button, and the end of input closes the box (escapeAnswerOf).
// A progress window is one line on the output: redrawn in place with "\r" on a terminal,
// otherwise printed again only when its text changes or its percentage enters a new tenth. A
// text that ends with its own percentage ("Обработка... 38%") is shown without a second one.
//
//   ui::FrontEnds<ui::FrontEnd>::install(                             // stdin, stderr
//       std::make_unique<ui::TerminalFrontEnd>(ui::standardTerminal()));
//   ui::TerminalFrontEnd scripted{input, output, {.inPlace = false}};  // tests: any streams
//
// A report shown here is written as a PDF file into ui::effectiveReportFolder(), and its path
// is printed.
//
// The streams must outlive the front end and every progress view it opened.
#pragma once

#include <iosfwd>
#include <memory>

#include "platform/ui/service.h"

namespace ui {

class TerminalFrontEnd : public FrontEnd {
 public:
  struct Options {
    bool inPlace = false;    // redraw the progress line in place (the output is a terminal)
    bool echoInput = false;  // repeat the answer read after the prompt (the input is no terminal)
  };

  // The terminal's streams, with the options their being terminals suggests.
  explicit TerminalFrontEnd(const Terminal& terminal);
  TerminalFrontEnd(std::istream& in, std::ostream& out, Options options);
  ~TerminalFrontEnd() override;

  Answer showMessage(const Message& message) override;
  std::unique_ptr<ProgressView> openProgress(const std::string& caption, bool canCancel) override;
  void processEvents() override {}
  void setBusy(bool) override {}
  std::filesystem::path showReport(const ReportDocument& report) override;
  void* parentWindow() const override { return nullptr; }

  // The state the front end shares with its progress lines (defined in the source).
  struct Console;

 private:
  std::shared_ptr<Console> console_;
};

}  // namespace ui
