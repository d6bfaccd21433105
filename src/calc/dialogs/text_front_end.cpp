/*
 * Runs the calculation dialog over a pair of text streams, drawing the model as lines and turning
 * one-line commands into calls on it. Run sets the model's hooks, then loops: ReadLine fetches a
 * command, Command applies it, and the form is redrawn unless a script is driving. During a
 * calculation the hooks carry the traffic: Progress prints new log lines and Pump looks for a
 * cancel. Both work from counters that "calc" resets before it starts the run. The exception
 * editor has its own loop on the same input, so its commands follow "add" or "edit" in a script.
 */
#include "calc/dialogs/text_front_end.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <regex>
#include <sstream>

#include <fmt/format.h>

#include "calc/dialogs/prm_calc_ree_ib.h"
#include "platform/text/encoding.h"

namespace dialogs {
namespace {

using Control = TfrmPrmCalcReeIB::Control;

constexpr std::size_t kLogLinesShown = 10;

// A cut line keeps width - 1 characters and ends in "~": at width 80, 79 characters and the mark.
// Lengths go through the text helpers, as byte counts would misjudge Cyrillic in UTF-8. The width
// must be at least 1 for a line that needs cutting, as the subtraction is unsigned.
std::string Fit(const std::string& line, std::size_t width) {
  return text::length(line) <= width ? line : text::left(line, width - 1) + "~";
}

// An enabled control is drawn as [caption] and a disabled one as -caption-. A control that
// Controls() does not list gives an empty string.
std::string Button(const TfrmPrmCalcReeIB& dialog, Control control) {
  for (const auto& [c, caption] : TfrmPrmCalcReeIB::Controls())
    if (c == control) return dialog.Enabled(control) ? "[" + caption + "]" : "-" + caption + "-";
  return {};
}

std::string BarText(const char* name, const TfrmPrmCalcReeIB::Bar& bar) {
  constexpr int kCells = 20;
  // Position 7 of 30 fills 7 * 20 / 30 = 4 cells, rounded down. The clamp keeps both cell counts
  // from going negative, while the figures after the bar are printed unclamped: 35 of 30 shows a
  // full bar and "35/30". The test on max comes first to avoid a division by zero.
  const int filled = bar.max <= 0 ? 0 : std::clamp(bar.position, 0, bar.max) * kCells / bar.max;
  return fmt::format(" {:<6}[{}{}] {}/{}", name, std::string(filled, '#'),
                     std::string(kCells - filled, '.'), bar.position, bar.max);
}

// "tick 1 3" and "tick 1,3": the 1-based numbers after the command.
std::vector<int> Numbers(std::istringstream& words) {
  std::vector<int> numbers;
  std::string word;
  while (words >> word) {
    // A comma becomes a space, so "1,3" is read as two numbers. Reading a word stops at the first
    // thing that is no number: "2x" gives 2 and "x2" gives nothing.
    std::replace(word.begin(), word.end(), ',', ' ');
    std::istringstream parts{word};
    int n = 0;
    while (parts >> n) numbers.push_back(n);
  }
  return numbers;
}

// "dd.mm.yyyy", as the date pickers show a date.
var::Date ParseDate(const std::string& text) {
  static const std::regex form{R"((\d{1,2})\.(\d{1,2})\.(\d{4}))"};
  std::smatch parts;
  // The whole text must match, but only its shape is checked: 31.02.2024 passes on to fromYmd.
  if (!std::regex_match(text, parts, form))
    throw std::invalid_argument("Дата должна быть в виде ДД.ММ.ГГГГ: " + text);
  // The groups stand in day, month, year order and fromYmd takes the year first: "05.03.2024"
  // becomes fromYmd(2024, 3, 5). With at most four digits a group, stoi cannot overflow.
  return var::Date::fromYmd(std::stoi(parts[3]), std::stoi(parts[2]), std::stoi(parts[1]));
}

// Takes everything left on the line, inner spaces included, so a search text may hold several
// words. The stream is used up afterwards.
std::string Rest(std::istringstream& words) {
  std::string rest;
  std::getline(words, rest);
  return text::trim(rest);
}

}  // namespace

const std::string& CalcDialogHelp() {
  // The command words here are repeated by hand in Command, so a change to one needs the same
  // change in the other.
  static const std::string help =
      "Команды окна \"Параметры расчета реестра\" (по одной в строке):\n"
      "  period ГГГГ.ММ    Год.мес: ввести месяц и выйти из поля\n"
      "  up | down         следующий | предыдущий месяц (отметки видов снимаются)\n"
      "  prepare           Подготовка: найти или создать виды расчета месяца\n"
      "  tick N... | untick N...   отметить | снять виды расчета с номерами N\n"
      "  tick all | untick all     Выделить все элементы | Отменить выбор для всех\n"
      "  select N          выбрать вид расчета N (показать его исключения)\n"
      "  search ТЕКСТ | next | search off   поиск вида расчета, Найти далее\n"
      "  except N          выбрать исключение N\n"
      "  add | edit | delete        Добавить | Изменить | Удалить исключение\n"
      "  calc | calc2      Расчет | Расчет 2\n"
      "  cancel            Отмена (во время расчета)\n"
      "  cancel-after N    нажать Отмена на N-м шаге следующего расчета\n"
      "  copy              Копировать журнал (выводится как текст)\n"
      "  show | help | close | ?    показать окно | Помощь | Закрыть | справка\n";
  return help;
}

const std::string& ExceptEditorHelp() {
  static const std::string help =
      "Команды окна \"Исключение\":\n"
      "  region N | service N | program N   Вид региона | услуги | программы ОМС:\n"
      "                                     строка N списка, 0 - любой\n"
      "  begin ДД.ММ.ГГГГ | end ДД.ММ.ГГГГ  Дата нач | Дата кон\n"
      "  ok | cancel | show | ?\n";
  return help;
}

// Only reads the model. The width must be at least 2, because the bottom border is width - 2
// dashes in unsigned arithmetic.
std::vector<std::string> RenderCalcDialog(const TfrmPrmCalcReeIB& dialog, std::size_t width) {
  std::vector<std::string> lines;
  const std::string title = "+-- " + dialog.Caption + " ";
  // A title of 40 characters at width 80 gets 39 dashes and the closing "+". The min stops the
  // unsigned subtraction from wrapping when the title is wider than the form.
  lines.push_back(title + std::string(width - std::min(width, text::length(title) + 1), '-') + "+");
  lines.push_back(" Параметры расчета    Год.мес: [" + dialog.mEdYrMn + "]  " +
                  (dialog.Enabled(Control::UpDown) ? "up/down" : ""));
  const TCheckListBox& kinds = dialog.frameChLstBoxReeHdItm.chLstBox;
  lines.push_back(fmt::format(" {} (отмечено {} из {})", dialog.frameChLstBoxReeHdItm.Heading,
                              kinds.checkedCount(), kinds.count()));
  if (kinds.count() == 0) lines.push_back("    (нет видов расчета: prepare)");
  // Rows are numbered from 1 for the person while ItemIndex counts from 0; Command takes the 1 off
  // again.
  for (std::size_t i = 0; i < kinds.count(); ++i)
    lines.push_back(
        fmt::format(" {}{:>3} [{}] {}", static_cast<int>(i) == kinds.ItemIndex ? ">" : " ", i + 1,
                    kinds.checked(static_cast<int>(i)) ? "x" : " ", kinds.Items.text(i)));
  if (dialog.frameChLstBoxReeHdItm.SearchVisible())
    lines.push_back(" Поиск: [" + dialog.frameChLstBoxReeHdItm.SearchText() + "]  " +
                    Button(dialog, Control::KindFindNext));
  lines.push_back(" Исключение из правила:");
  if (dialog.lstBxReeHdItmExcept.empty()) lines.push_back("    (нет)");
  for (std::size_t i = 0; i < dialog.lstBxReeHdItmExcept.size(); ++i)
    lines.push_back(fmt::format(" {}{:>3} {}",
                                static_cast<int>(i) == dialog.ExceptIndex ? ">" : " ", i + 1,
                                dialog.lstBxReeHdItmExcept[i].first));
  lines.push_back("  " + Button(dialog, Control::ExceptIns) + " " +
                  Button(dialog, Control::ExceptEdt) + " " + Button(dialog, Control::ExceptDel));
  lines.push_back(" " + dialog.lblCalcTpDescr);
  lines.push_back(BarText("Виды", dialog.prBarStatMn));
  lines.push_back(BarText("Шаги", dialog.prBarStatItm));
  lines.push_back(" Журнал:");
  const auto& log = dialog.memMsgLog;
  // Starts at the tail: a log of 25 lines is shown from index 15, and one of ten or fewer from 0.
  // The comparison guards the unsigned subtraction.
  for (std::size_t i = log.size() > kLogLinesShown ? log.size() - kLogLinesShown : 0;
       i < log.size(); ++i)
    lines.push_back("   " + log[i]);
  lines.push_back(" " + Button(dialog, Control::Prepare) + " " + Button(dialog, Control::Calc) +
                  " " + Button(dialog, Control::Cancel) + " " + Button(dialog, Control::CalcExt) +
                  " " + Button(dialog, Control::Help) + " " + Button(dialog, Control::Close));
  lines.push_back("+" + std::string(width - 2, '-') + "+");
  lines.push_back(" Команда (? - справка):");
  // Cutting comes last and in one place, so the code above may add lines of any length.
  for (auto& line : lines) line = Fit(line, width);
  return lines;
}

std::vector<std::string> RenderExceptEditor(const TfrmReeHdItmExceptEdt& editor,
                                            std::size_t width) {
  std::vector<std::string> lines;
  lines.push_back("+-- " + editor.Caption + " --");
  auto combo = [&](const char* label, const TComboBox& box) {
    lines.push_back(std::string(" ") + label);
    // Rows are numbered from 0 here, unlike the dialog's lists, so that 0 can stand for "any";
    // EditExcept uses the typed number as the index unchanged.
    for (std::size_t i = 0; i < box.Items.size(); ++i)
      lines.push_back(
          fmt::format(" {}{:>3} {}", static_cast<int>(i) == box.ItemIndex ? ">" : " ", i,
                      i == 0 && box.Items.text(i).empty() ? "(любой)" : box.Items.text(i)));
  };
  combo("Вид региона:", editor.cmbBxRgnTp);
  combo("Вид услуги:", editor.cmbBxUslTp);
  combo("Вид программы ОМС:", editor.cmbBxPrgTp);
  lines.push_back(" Дата нач: " + editor.dtTmPckDtBeg.text() +
                  "   Дата кон: " + editor.dtTmPckDtEnd.text());
  lines.push_back(" [Ok] [Отмена]   Команда (? - справка):");
  for (auto& line : lines) line = Fit(line, width);
  return lines;
}

// The streams are held by reference and must outlive the front end.
TextDialogFrontEnd::TextDialogFrontEnd(std::istream& in, std::ostream& out, Options options)
    : in_(in), out_(out), options_(options) {}

TextDialogFrontEnd::TextDialogFrontEnd(const ui::Terminal& terminal)
    : TextDialogFrontEnd(
          terminal.in, terminal.out,
          Options{.script = !terminal.inputIsTerminal, .pollInput = terminal.inputIsTerminal}) {}

bool TextDialogFrontEnd::ReadLine(std::string& line) {
  while (std::getline(in_, line)) {
    line = text::trim(line);
    // The line is already trimmed, so an indented "#" line counts as a comment too. The test for
    // empty must come before line[0].
    if (line.empty() || line[0] == '#') continue;
    if (options_.script) out_ << "> " << line << std::endl;
    return true;
  }
  return false;
}

void TextDialogFrontEnd::Progress(const TfrmPrmCalcReeIB& dialog) {
  // Without this reset the loop below would print nothing until the new log outgrew the old count.
  if (logPrinted_ > dialog.memMsgLog.size()) logPrinted_ = 0;  // a new run cleared the log
  // A line may still grow by its step's time: the last one is printed once the next arrives,
  // or when the run ends.
  const std::size_t complete = dialog.Busy
                                   ? dialog.memMsgLog.size() - (dialog.memMsgLog.empty() ? 0 : 1)
                                   : dialog.memMsgLog.size();
  // With five lines in the log and the run still busy, four are printed; the fifth follows when a
  // sixth arrives or Busy is cleared.
  for (; logPrinted_ < complete; ++logPrinted_)
    out_ << "  | " << dialog.memMsgLog[logPrinted_] << "\n";
  if (!options_.script && dialog.Busy)
    out_ << BarText("Виды", dialog.prBarStatMn) << BarText("Шаги", dialog.prBarStatItm) << "\n";
  out_.flush();
}

void TextDialogFrontEnd::Pump(TfrmPrmCalcReeIB& dialog) {
  ++breaths_;
  // After "cancel-after 3" the third call cancels. The setting is cleared before Cancel, so it
  // fires once.
  if (cancelAfter_ > 0 && breaths_ == cancelAfter_) {
    cancelAfter_ = 0;
    out_ << "  (Отмена)" << std::endl;
    dialog.Cancel();
  }
  // In a script the next lines are commands for after the calculation, and reading here would
  // swallow them.
  if (!options_.pollInput) return;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  // A timeout of 0 makes poll return at once, so the engine waits for getline only when input is
  // ready. The descriptor is standard input, so pollInput suits only a front end whose in_ reads
  // from there.
  if (::poll(&input, 1, 0) <= 0) return;
  std::string line;
  if (!std::getline(in_, line)) return;
  line = text::trim(line);
  // Any other line typed during the run is consumed and refused, not kept for later.
  if (line == "cancel" || line == "отмена")
    dialog.Cancel();
  else
    out_ << "  Идет расчет: доступна только команда cancel" << std::endl;
}

// Returns true only when the editor accepts "ok"; "cancel" and the end of the input both give
// false.
bool TextDialogFrontEnd::EditExcept(TfrmReeHdItmExceptEdt& editor) {
  auto show = [&] {
    for (const auto& line : RenderExceptEditor(editor)) out_ << line << "\n";
    out_.flush();
  };
  if (!options_.script) show();
  std::string line;
  while (ReadLine(line)) {
    std::istringstream words{line};
    std::string command;
    words >> command;
    auto pick = [&](TComboBox& box) {
      const auto numbers = Numbers(words);
      // Exactly one number is accepted, from 0 to the last row; otherwise the choice stays as it
      // was.
      if (numbers.size() == 1 && numbers[0] >= 0 &&
          static_cast<std::size_t>(numbers[0]) < box.Items.size())
        box.ItemIndex = numbers[0];
      else
        out_ << "  Нет строки с таким номером" << std::endl;
    };
    auto date = [&](var::Date& target) {
      try {
        // ParseDate throws before the assignment, so a malformed date leaves the old one in place
        // and only prints the message.
        target = ParseDate(Rest(words));
      } catch (const std::exception& e) {
        out_ << "  " << e.what() << std::endl;
      }
    };
    if (command == "region") {
      pick(editor.cmbBxRgnTp);
    } else if (command == "service") {
      pick(editor.cmbBxUslTp);
    } else if (command == "program") {
      pick(editor.cmbBxPrgTp);
    } else if (command == "begin") {
      date(editor.dtTmPckDtBeg);
    } else if (command == "end") {
      date(editor.dtTmPckDtEnd);
    } else if (command == "ok") {
      // When Ok() refuses, the loop goes on and the person can correct the entries.
      if (editor.Ok()) return true;
    } else if (command == "cancel") {
      return false;
    } else if (command == "show") {
      show();
      // Skips the redraw at the end of the loop, which would draw the form twice.
      continue;
    } else if (command == "?") {
      out_ << ExceptEditorHelp();
    } else {
      out_ << "  Неизвестная команда: " << command << " (? - справка)" << std::endl;
    }
    if (!options_.script) show();
  }
  return false;
}

// Returns false only for "close", which ends the loop in Run; unknown commands are reported and
// the loop continues.
bool TextDialogFrontEnd::Command(TfrmPrmCalcReeIB& dialog, const std::string& line) {
  std::istringstream words{line};
  std::string command;
  words >> command;
  TframeChLstBox& frame = dialog.frameChLstBoxReeHdItm;
  auto tick = [&](bool state) {
    std::istringstream peek{Rest(words)};
    std::string first;
    peek >> first;
    if (first == "all") {
      state ? frame.CheckAll() : frame.UncheckAll();
      return;
    }
    // The first word was taken off to test for "all" and is put back here: "tick 1 3" splits into
    // "1" and "3" and is joined to "1 3" again.
    std::istringstream again{first + " " + Rest(peek)};
    for (int n : Numbers(again)) {
      // Each number is checked by itself, so with four kinds "tick 2 9" ticks index 1 and reports
      // 9.
      if (n >= 1 && static_cast<std::size_t>(n) <= frame.chLstBox.count())
        dialog.SetKindChecked(n - 1, state);
      else
        out_ << "  Нет вида расчета с номером " << n << std::endl;
    }
  };
  if (dialog.Busy) return true;
  if (command == "period") {
    // The text must be set before PeriodExit, which stands for leaving the field.
    dialog.SetPeriodText(Rest(words));
    dialog.PeriodExit();
  } else if (command == "up" || command == "down") {
    dialog.UpDown(command == "up");
  } else if (command == "prepare") {
    dialog.Prepare();
  } else if (command == "tick") {
    tick(true);
  } else if (command == "untick") {
    tick(false);
  } else if (command == "select") {
    for (int n : Numbers(words)) dialog.SelectKind(n - 1);
  } else if (command == "search") {
    const std::string what = Rest(words);
    // "off" is a reserved word and cannot be searched for; "search" alone shows the search with an
    // empty text.
    if (what == "off") {
      frame.SetSearchVisible(false);
    } else {
      frame.SetSearchVisible(true);
      frame.SetSearchText(what);
    }
  } else if (command == "next") {
    if (frame.FindNextEnabled()) frame.FindNext();
  } else if (command == "except") {
    for (int n : Numbers(words)) dialog.SelectException(n - 1);
  } else if (command == "add") {
    dialog.ExceptIns();
  } else if (command == "edit") {
    dialog.ExceptEdt();
  } else if (command == "delete") {
    dialog.ExceptDel();
  } else if (command == "calc") {
    // Both counters are reset before Calc, because the hooks use them while it runs.
    breaths_ = 0;
    logPrinted_ = 0;
    dialog.Calc();
    // Prints the last log line, which Progress holds back while the model is busy.
    Progress(dialog);
  } else if (command == "calc2") {
    dialog.CalcExt();
  } else if (command == "cancel-after") {
    const auto numbers = Numbers(words);
    // Only the first number counts. No number, 0 or a negative one switches the automatic cancel
    // off, since Pump tests for a value above 0.
    cancelAfter_ = numbers.empty() ? 0 : numbers[0];
  } else if (command == "copy") {
    dialog.LogSelectAll();
    dialog.LogCopy();
  } else if (command == "help") {
    dialog.Help();
  } else if (command == "close") {
    dialog.Close();
    return false;
  } else if (command == "show") {
    for (const auto& l : RenderCalcDialog(dialog)) out_ << l << "\n";
    out_.flush();
    return true;
  } else if (command == "?") {
    out_ << CalcDialogHelp();
    out_.flush();
    return true;
  } else {
    out_ << "  Неизвестная команда: " << command << " (? - справка)" << std::endl;
  }
  return true;
}

void TextDialogFrontEnd::Run(TfrmPrmCalcReeIB& dialog) {
  // The hooks are in place before Show, so the model can call back from its first step.
  dialog.hooks.editExcept = [this](TfrmReeHdItmExceptEdt& editor) { return EditExcept(editor); };
  dialog.hooks.refresh = [this, &dialog] { Progress(dialog); };
  dialog.hooks.pumpEvents = [this, &dialog] { Pump(dialog); };
  dialog.hooks.copyToClipboard = [this](const std::string& text) {
    out_ << "--- журнал ---\n" << text << "\n--------------" << std::endl;
  };
  dialog.Show();
  auto show = [&] {
    if (options_.script) return;
    for (const auto& line : RenderCalcDialog(dialog)) out_ << line << "\n";
    out_.flush();
  };
  show();
  std::string line;
  // The model's Result is tested before each read, so a command that closes the dialog by itself
  // also ends the loop.
  while (dialog.Result == TfrmPrmCalcReeIB::ModalResult::None) {
    if (!ReadLine(line)) {
      dialog.Close();  // the end of the input closes the dialog
      break;
    }
    if (!Command(dialog, line)) break;
    show();
  }
  // The hooks capture this front end and the dialog by reference; clearing them keeps the model
  // from calling a front end that may be gone.
  dialog.hooks = {};
}

// The front end until another is installed --------------------------------------------------

std::unique_ptr<CalcDialogFrontEnd> CalcDialogFrontEnd::terminal() {
  // Whether this becomes a script or a person's session depends on whether standard input is a
  // terminal.
  return std::make_unique<TextDialogFrontEnd>(ui::standardTerminal());
}

}  // namespace dialogs
