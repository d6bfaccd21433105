/*
 * Runs the report, sum and grouping dialogs as text over an input and an output stream, either as
 * forms drawn for a person or as a script whose commands are echoed. Each Run passes the choices
 * it reads straight to the model it was given and leaves the outcome there. The report and
 * grouping dialogs share one command loop and differ only in the render and choose functions
 * handed to it, while the sum box reads a single line.
 */
#include "output/reports/dialog_front_end.h"

#include <fmt/format.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <utility>

#include "output/register/prm_ree_dms.h"
#include "output/reports/prm_rep_grp.h"
#include "platform/text/encoding.h"

namespace repdialogs {
namespace {

// Accepts a word only if the whole of it is an int, since nothing may be left in the stream after
// the extraction. "3" passes, "3x" and "3.5" leave characters behind, and an empty word, as after
// a command without an argument, fails to extract.
bool Number(const std::string& word, int& number) {
  std::istringstream in{word};
  return static_cast<bool>(in >> number) && in.peek() == std::char_traits<char>::eof();
}

std::string Title(const std::string& caption) {
  return "+-- " + caption + " " + std::string(40, '-') + "+";
}

}  // namespace

ReportDialogFrontEnd& frontEnd() {
  return ui::FrontEnds<ReportDialogFrontEnd>::current();
}

std::unique_ptr<ReportDialogFrontEnd> ReportDialogFrontEnd::terminal() {
  return std::make_unique<TextReportDialogFrontEnd>(ui::standardTerminal());
}

std::vector<std::string> RenderReportDialog(const TfrmPrmReeDMS& dialog) {
  std::vector<std::string> lines{Title(dialog.Caption), " " + dialog.lblRepTpCaption};
  // The printed numbers start at 1 and the model's indices at 0; Commands takes the 1 off again.
  // With a selected index of -1 no item gets the star.
  for (std::size_t i = 0; i < dialog.Kinds().size(); ++i)
    lines.push_back(fmt::format("   ({}) {} {}",
                                static_cast<int>(i) == dialog.RepKindIndex() ? "*" : " ", i + 1,
                                dialog.Kinds()[i].text));
  lines.push_back(" " + dialog.lblUslCdKindCaption);
  for (std::size_t i = 0; i < dialog.UslCdKinds().size(); ++i)
    lines.push_back(fmt::format("   ({}) {} {}",
                                static_cast<int>(i) == dialog.UslCdKindIndex() ? "*" : " ", i + 1,
                                dialog.UslCdKinds()[i].text));
  lines.push_back(" [" + dialog.btnOkCaption + "] [" + dialog.btnCancelCaption + "]");
  lines.push_back(" Команды: kind N, code N, ok, cancel");
  return lines;
}

std::vector<std::string> RenderGroupingDialog(const TfrmPrmRepGrp& dialog) {
  std::vector<std::string> lines{Title(dialog.Caption)};
  for (std::size_t i = 0; i < dialog.Items().size(); ++i)
    lines.push_back(fmt::format("   [{}] {} {}", dialog.Items()[i].checked ? "x" : " ", i + 1,
                                dialog.Items()[i].text));
  lines.push_back(" [" + dialog.btnOkCaption + "] [" + dialog.btnCancelCaption + "]");
  lines.push_back(" Команды: tick N, untick N, ok, cancel");
  return lines;
}

// Both streams are kept as references, so they must outlive this object.
TextReportDialogFrontEnd::TextReportDialogFrontEnd(std::istream& in, std::ostream& out,
                                                   Options options)
    : in_(in), out_(out), options_(options) {}

TextReportDialogFrontEnd::TextReportDialogFrontEnd(const ui::Terminal& terminal)
    : TextReportDialogFrontEnd(terminal.in, terminal.out,
                               Options{.script = !terminal.inputIsTerminal}) {}

// Trimming comes before the tests, so a line of blanks counts as empty and an indented "#" still
// starts a comment. False means the input has ended, which the callers treat as a cancel.
bool TextReportDialogFrontEnd::ReadLine(std::string& line) {
  while (std::getline(in_, line)) {
    line = text::trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (options_.script) out_ << "> " << line << std::endl;
    return true;
  }
  return false;
}

void TextReportDialogFrontEnd::Print(const std::vector<std::string>& lines) {
  for (const auto& l : lines) out_ << l << "\n";
  out_.flush();
}

bool TextReportDialogFrontEnd::Commands(const std::function<std::vector<std::string>()>& render,
                                        const std::function<bool(const std::string&, int)>& choose,
                                        const char* help) {
  if (!options_.script) Print(render());
  std::string line;
  while (ReadLine(line)) {
    std::istringstream words{line};
    std::string command, argument;
    words >> command >> argument;
    int n = 0;
    if (command == "ok") return true;
    if (command == "cancel") break;
    if (command == "show" || command == "?") {
      Print(render());
      continue;
    }
    // Item N becomes index N - 1. A word that is no number, an unknown command and an index the
    // model refuses all end at the message below, and the loop goes on: "tick 0" gives -1, which
    // SetChecked rejects.
    if (Number(argument, n) && choose(command, n - 1)) {
      if (!options_.script) Print(render());
      continue;
    }
    out_ << "Неизвестная команда: " << line << " (" << help << ")" << std::endl;
  }
  return false;
}

void TextReportDialogFrontEnd::Run(TfrmPrmReeDMS& dialog) {
  // Selects the first item of each list before any command is read, so a lone "ok" confirms those
  // two items.
  dialog.FormShow();
  const bool ok = Commands([&] { return RenderReportDialog(dialog); },
                           [&](const std::string& command, int index) {
                             if (command == "kind") return dialog.SelectRepKind(index);
                             if (command == "code") return dialog.SelectUslCdKind(index);
                             return false;
                           },
                           "kind N, code N, ok, cancel");
  ok ? dialog.btnOkClick() : dialog.btnCancelClick();
}

// Nothing is reset first, so ticks already in the model are shown and kept. A tick reaches the
// model at once and stays there after a cancel; CheckedValues then returns nothing because the
// result is not Ok.
void TextReportDialogFrontEnd::Run(TfrmPrmRepGrp& dialog) {
  const bool ok = Commands([&] { return RenderGroupingDialog(dialog); },
                           [&](const std::string& command, int index) {
                             return (command == "tick" || command == "untick") &&
                                    dialog.SetChecked(index, command == "tick");
                           },
                           "tick N, untick N, ok, cancel");
  ok ? dialog.btnOkClick() : dialog.btnCancelClick();
}

void TextReportDialogFrontEnd::Run(TSumBox& box) {
  // Cleared first, so that the early return on a cancel or at the end of the input leaves the box
  // unconfirmed with its proposed Value.
  box.Confirmed = false;
  out_ << box.Caption << ": " << box.Prompt << " [" << box.Value << "] (число, ok, cancel)"
       << std::endl;
  std::string line;
  if (!ReadLine(line) || line == "cancel") return;
  if (line != "ok") box.Value = line;
  box.Confirmed = true;
}

}  // namespace repdialogs
