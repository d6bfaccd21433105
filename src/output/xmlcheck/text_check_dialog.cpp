/*
 * Drives the check dialog by text: a loop reads a line, turns it into calls on the dialog model
 * and, for a person, redraws the form from that model, which holds all the choices. The loop ends
 * once the model's Result is no longer None; it does not look at what Command returns. The streams
 * are held by reference and must outlive the front end.
 */
#include "output/xmlcheck/text_check_dialog.h"

#include <fmt/format.h>

#include <algorithm>
#include <sstream>

#include "output/xmlcheck/prm_check_xml.h"
#include "platform/text/encoding.h"

namespace xmlcheck {
namespace {

// Keeps width - 1 characters and marks the cut with "~": "abcdef" at width 4 becomes "abc~". The
// width must be at least 1, or the subtraction wraps.
std::string Fit(const std::string& line, std::size_t width) {
  return text::length(line) <= width ? line : text::left(line, width - 1) + "~";
}

// The whole number a command word holds; false for anything else.
bool Number(const std::string& word, int& number) {
  // The stream is tested before peek, because peek at the end of the input would itself set the
  // fail bit. "5" passes; "5x", an empty word and a number too large for int do not.
  std::istringstream in{word};
  return static_cast<bool>(in >> number) && in.peek() == std::char_traits<char>::eof();
}

}  // namespace

const std::string& CheckDialogHelp() {
  static const std::string help =
      "Команды окна \"Параметры проверки XML\" (по одной в строке):\n"
      "  kind N       Вид проверки для вида реестра N: 0, 8, 4 или 5\n"
      "  item N       Вид проверки: строка N списка (1-4)\n"
      "  dup on|off   Проверка на дубликат кода пациента\n"
      "  ok | cancel  Ok (выполнить проверку) | Отмена (без проверки)\n"
      "  show | ?     показать окно | справка\n";
  return help;
}

std::vector<std::string> RenderCheckDialog(const TfrmPrmCheckXML& dialog, std::size_t width) {
  std::vector<std::string> lines;
  const std::string title = "+-- " + dialog.Caption + " ";
  // Title, dashes and the closing "+" fill the width: a title of 40 characters at width 80 gets 39
  // dashes. The min keeps the unsigned subtraction from wrapping on a long title, which Fit then
  // cuts.
  lines.push_back(title + std::string(width - std::min(width, text::length(title) + 1), '-') + "+");
  lines.push_back(" " + dialog.lblText);
  lines.push_back(" " + dialog.rdGrpModeCheckCaption + ":");
  const auto& items = TfrmPrmCheckXML::Items();
  for (std::size_t i = 0; i < items.size(); ++i)
    lines.push_back(fmt::format("   ({}) {} {}   (kind {})",
                                static_cast<int>(i) == dialog.ItemIndex() ? "*" : " ", i + 1,
                                items[i].caption, items[i].reeKind));
  lines.push_back(fmt::format(" [{}] {}{}", dialog.DupChecked() ? "x" : " ",
                              dialog.chBxPrsIdDoubleCaption,
                              dialog.DupCheckEnabled() ? "" : " (недоступно)"));
  lines.push_back(" [" + dialog.btnOkCaption + "] [" + dialog.btnCancelCaption + "]");
  lines.push_back("+" + std::string(width - 2, '-') + "+");
  lines.push_back(" Команда (? - справка):");
  for (auto& line : lines) line = Fit(line, width);
  return lines;
}

TextCheckDialogFrontEnd::TextCheckDialogFrontEnd(std::istream& in, std::ostream& out,
                                                 Options options)
    : in_(in), out_(out), options_(options) {}

TextCheckDialogFrontEnd::TextCheckDialogFrontEnd(const ui::Terminal& terminal)
    : TextCheckDialogFrontEnd(terminal.in, terminal.out,
                              Options{.script = !terminal.inputIsTerminal}) {}

void TextCheckDialogFrontEnd::Show(const TfrmPrmCheckXML& dialog) {
  for (const auto& line : RenderCheckDialog(dialog)) out_ << line << "\n";
  out_.flush();
}

bool TextCheckDialogFrontEnd::ReadLine(std::string& line) {
  while (std::getline(in_, line)) {
    line = text::trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (options_.script) out_ << "> " << line << std::endl;
    return true;
  }
  return false;
}

bool TextCheckDialogFrontEnd::Command(TfrmPrmCheckXML& dialog, const std::string& line) {
  std::istringstream words{line};
  std::string command, argument, extra;
  // The third word is read only to refuse a surplus: "kind 5 8" falls through to the
  // unknown-command message.
  words >> command >> argument >> extra;
  int number = 0;
  if (command == "ok") {
    dialog.btnOkClick();
    return false;
  }
  if (command == "cancel") {
    dialog.btnCancelClick();
    return false;
  }
  if (command == "kind" && extra.empty() && Number(argument, number)) {
    const auto& items = TfrmPrmCheckXML::Items();
    const auto item = std::find_if(items.begin(), items.end(),
                                   [&](const auto& i) { return i.reeKind == number; });
    if (item == items.end())
      out_ << "  Нет вида проверки для вида реестра " << number << " (0, 8, 4, 5)" << std::endl;
    else
      dialog.SelectItem(static_cast<int>(item - items.begin()));
  } else if (command == "item" && extra.empty() && Number(argument, number)) {
    // The user counts rows from 1, the model from 0, so "item 1" selects index 0; "item 0" is
    // refused before the model is asked.
    if (number < 1 || !dialog.SelectItem(number - 1))
      out_ << "  Нет строки с номером " << number << std::endl;
  } else if (command == "dup" && extra.empty() && (argument == "on" || argument == "off")) {
    if (!dialog.SetDupChecked(argument == "on"))
      out_ << "  " << dialog.chBxPrsIdDoubleCaption << ": поле недоступно" << std::endl;
  } else if (command == "show" && argument.empty()) {
    Show(dialog);
    return true;
  } else if (command == "?") {
    out_ << CheckDialogHelp();
    return true;
  } else {
    out_ << "  Неизвестная команда: " << line << " (? - справка)" << std::endl;
  }
  // A refused command redraws the form too; "show" and "?" have returned by now, so the form is
  // not drawn twice and the help stays in view.
  if (!options_.script) Show(dialog);
  return true;
}

void TextCheckDialogFrontEnd::Run(TfrmPrmCheckXML& dialog) {
  // A result left over from an earlier run would end the loop before the first command.
  dialog.Result = TfrmPrmCheckXML::ModalResult::None;
  dialog.FormShow();
  if (!options_.script) Show(dialog);
  std::string line;
  while (dialog.Result == TfrmPrmCheckXML::ModalResult::None) {
    if (!ReadLine(line)) {
      // Running out of input counts as a cancel, so a script that lacks "ok" does not confirm the
      // dialog.
      dialog.btnCancelClick();
      break;
    }
    Command(dialog, line);
  }
}

std::unique_ptr<CheckDialogFrontEnd> CheckDialogFrontEnd::terminal() {
  return std::make_unique<TextCheckDialogFrontEnd>(ui::standardTerminal());
}

}  // namespace xmlcheck
