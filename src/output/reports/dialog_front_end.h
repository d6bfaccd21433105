// Who shows the dialogs of the printed register and the reports (the register's report dialog,
// the box of the account's sum, the grouping dialog): Qt windows, the terminal, or a script.
// The dialog models know nothing of them; the report module runs them through the installed one.
//
//   ui::FrontEnds<repdialogs::ReportDialogFrontEnd>::install(
//       std::make_unique<repdialogs::TextReportDialogFrontEnd>(ui::standardTerminal()));
//   repdialogs::frontEnd().Run(dialog);     // returns when the dialog is closed
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/front_ends.h"

class TfrmPrmReeDMS;
class TfrmPrmRepGrp;
struct TSumBox;

namespace repdialogs {

class ReportDialogFrontEnd {
 public:
  virtual ~ReportDialogFrontEnd() = default;
  // Each shows its dialog modally and returns when it is closed; closed without "Ok" it has
  // the result Cancel (the sum box: Confirmed false, Value as proposed).
  virtual void Run(TfrmPrmReeDMS& dialog) = 0;
  virtual void Run(TfrmPrmRepGrp& dialog) = 0;
  virtual void Run(TSumBox& box) = 0;

  // The front end until another is installed: the text one on ui::standardTerminal().
  static std::unique_ptr<ReportDialogFrontEnd> terminal();
};

// The dialogs as text: the terminal front end draws each as a small form and reads commands;
// the scripted one reads the same commands from a pipe or a file and echoes each one. The end
// of the input is "Отмена". Empty lines and lines that begin with "#" are skipped.
//
//   report dialog:  kind N (item N of "Вид отчета", from 1) / code N (item of "Вид кода
//                   услуги") / ok / cancel
//   sum box:        a number (the sum), ok (the proposed sum), cancel
//   grouping:       tick N / untick N (item N, from 1) / ok / cancel
class TextReportDialogFrontEnd : public ReportDialogFrontEnd {
 public:
  struct Options {
    bool script = false;  // echo the commands, draw the forms only on "show"
  };
  TextReportDialogFrontEnd(std::istream& in, std::ostream& out, Options options);
  // A script where the input is no terminal.
  explicit TextReportDialogFrontEnd(const ui::Terminal& terminal);

  void Run(TfrmPrmReeDMS& dialog) override;
  void Run(TfrmPrmRepGrp& dialog) override;
  void Run(TSumBox& box) override;

 private:
  bool ReadLine(std::string& line);
  // Reads the commands of a dialog until "ok" (true), "cancel" or the end of the input (false):
  // "show" and "?" draw it, "<command> N" goes to `choose` with the item's index from 0.
  bool Commands(const std::function<std::vector<std::string>()>& render,
                const std::function<bool(const std::string&, int)>& choose, const char* help);
  void Print(const std::vector<std::string>& lines);

  std::istream& in_;
  std::ostream& out_;
  Options options_;
};

std::vector<std::string> RenderReportDialog(const TfrmPrmReeDMS& dialog);
std::vector<std::string> RenderGroupingDialog(const TfrmPrmRepGrp& dialog);

// The installed front end (ui::FrontEnds<ReportDialogFrontEnd>::current()).
ReportDialogFrontEnd& frontEnd();

}  // namespace repdialogs
