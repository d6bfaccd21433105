// The dialog of the source-data check as text: the terminal front end draws it as a form of at
// most 80 columns and reads a person's commands; the scripted front end reads the same
// commands from a pipe or a file, echoes each one and draws the form only on "show", so that
// the XML road runs without a person. "?" prints the commands.
//
//   kind 5 / ok          (one command a line; the end of the input is "Отмена")
//
// Empty lines and lines that begin with "#" are skipped.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "output/xmlcheck/check_dialog_front_end.h"

namespace xmlcheck {

class TextCheckDialogFrontEnd : public CheckDialogFrontEnd {
 public:
  struct Options {
    bool script = false;  // echo the commands, draw the form only on "show"
  };
  TextCheckDialogFrontEnd(std::istream& in, std::ostream& out, Options options);
  // A script where the input is no terminal.
  explicit TextCheckDialogFrontEnd(const ui::Terminal& terminal);

  void Run(TfrmPrmCheckXML& dialog) override;

 private:
  // Carries out one command; false when it closed the dialog.
  bool Command(TfrmPrmCheckXML& dialog, const std::string& line);
  bool ReadLine(std::string& line);
  void Show(const TfrmPrmCheckXML& dialog);

  std::istream& in_;
  std::ostream& out_;
  Options options_;
};

// The dialog as lines of at most `width` characters.
std::vector<std::string> RenderCheckDialog(const TfrmPrmCheckXML& dialog, std::size_t width = 80);
// The commands of the dialog.
const std::string& CheckDialogHelp();

}  // namespace xmlcheck
