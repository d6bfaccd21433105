// The calculation dialog as text: the terminal front end draws it as a form of at most 80
// columns and reads a person's commands; the scripted front end reads the same commands from a
// pipe or a file, echoes each one and prints only what the run says (the log, boxes), so that a
// calculation runs without a person. "?" prints the commands.
//
//   period 2024.03 / prepare / tick all / calc / close       (one command a line)
//
// Boxes and questions of the dialog go through ui::frontEnd(); for a script that is a
// ui::TerminalFrontEnd on the same input, so the answers stand in the script where the
// questions come.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "calc/dialogs/dialog_front_end.h"

class TfrmPrmCalcReeIB;
class TfrmReeHdItmExceptEdt;

namespace dialogs {

class TextDialogFrontEnd : public CalcDialogFrontEnd {
 public:
  struct Options {
    bool script = false;     // echo the commands, draw the form only on "show"
    bool pollInput = false;  // during a calculation, read "cancel" from standard input
  };
  TextDialogFrontEnd(std::istream& in, std::ostream& out, Options options);
  // A script where the input is no terminal; a person, who may type "cancel" meanwhile, where
  // it is one.
  explicit TextDialogFrontEnd(const ui::Terminal& terminal);

  void Run(TfrmPrmCalcReeIB& dialog) override;

 private:
  bool Command(TfrmPrmCalcReeIB& dialog, const std::string& line);
  bool EditExcept(TfrmReeHdItmExceptEdt& editor);
  void Progress(const TfrmPrmCalcReeIB& dialog);
  void Pump(TfrmPrmCalcReeIB& dialog);
  bool ReadLine(std::string& line);

  std::istream& in_;
  std::ostream& out_;
  Options options_;
  std::size_t logPrinted_ = 0;
  int cancelAfter_ = 0;  // "cancel-after N": the breath of the next calculation that cancels
  int breaths_ = 0;
};

// The dialog as lines of at most `width` characters.
std::vector<std::string> RenderCalcDialog(const TfrmPrmCalcReeIB& dialog, std::size_t width = 80);
std::vector<std::string> RenderExceptEditor(const TfrmReeHdItmExceptEdt& editor,
                                            std::size_t width = 80);
// The commands of the dialog and of the exception editor.
const std::string& CalcDialogHelp();
const std::string& ExceptEditorHelp();

}  // namespace dialogs
