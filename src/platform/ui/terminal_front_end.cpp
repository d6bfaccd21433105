#include "platform/ui/terminal_front_end.h"

#include <algorithm>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/text/encoding.h"
#include "platform/text/printable.h"

namespace ui {

// What the front end and its progress lines share: the streams and the progress line now on
// screen, so that a box never starts in the middle of a line drawn in place.
struct TerminalFrontEnd::Console {
  std::istream& in;
  std::ostream& out;
  Options options;
  const void* lineOwner = nullptr;  // the progress view whose line is on screen (in place)
  std::size_t lineWidth = 0;        // its width in characters

  // Ends a progress line drawn in place, so that the next output starts on a line of its own.
  void endLine() {
    if (lineOwner == nullptr) return;
    out << '\n';
    out.flush();
    lineOwner = nullptr;
    lineWidth = 0;
  }

  void drawInPlace(const void* owner, const std::string& line) {
    const std::size_t width = text::length(line);
    out << '\r' << line;
    if (lineOwner != nullptr && lineWidth > width) out << std::string(lineWidth - width, ' ');
    out.flush();
    lineOwner = owner;
    lineWidth = width;
  }

  void printLine(const std::string& line) {
    endLine();
    out << line << '\n';
    out.flush();
  }
};

namespace {

// What a box, a line or a report says, as the terminal may show it: the texts quote names stored
// in the database, whose control bytes must not reach the terminal.
std::string printed(const std::string& text) {
  return text::printable(unifyLineBreaks(text), std::string_view::npos, true);
}

std::string_view kindTag(MessageKind kind) {
  switch (kind) {
    case MessageKind::Information:
      return "[Информация] ";
    case MessageKind::Warning:
      return "[Предупреждение] ";
    case MessageKind::Error:
      return "[Ошибка] ";
    case MessageKind::Confirmation:
      return "[Вопрос] ";
  }
  return "";
}

std::string_view englishName(Answer answer) {
  switch (answer) {
    case Answer::Ok:
      return "ok";
    case Answer::Cancel:
      return "cancel";
    case Answer::Yes:
      return "yes";
    case Answer::No:
      return "no";
    case Answer::None:
      break;
  }
  return "";
}

// The words a person may type for an answer: its two names and their first letters.
std::vector<std::string> spellings(Answer answer) {
  const std::string russian = text::lower(buttonText(answer));
  const std::string english{englishName(answer)};
  return {russian, english, text::left(russian, 1), text::left(english, 1)};
}

// The offered answer that the typed word names; None when it names none or several (the first
// letter "о" is both "ОК" and "Отмена").
Answer parseAnswer(const std::string& typed, const std::vector<Answer>& offered) {
  const std::string word = text::lower(text::trim(typed));
  Answer found = Answer::None;
  for (Answer answer : offered) {
    const auto names = spellings(answer);
    if (std::find(names.begin(), names.end(), word) == names.end()) continue;
    if (found != Answer::None) return Answer::None;
    found = answer;
  }
  return found;
}

std::string choiceList(const std::vector<Answer>& offered) {
  std::string list;
  for (Answer answer : offered) {
    if (!list.empty()) list += '/';
    list += buttonText(answer);
  }
  return list;
}

// The percentage that a text ends with (" 38%"), or -1. The progress window writes its own into
// its status line ("Обработка... 38%"); the line then shows that one, not a second beside it.
int trailingPercent(const std::string& text) {
  if (!text.ends_with('%')) return -1;
  const std::size_t end = text.size() - 1;
  std::size_t start = end;
  while (start > 0 && end - start < 3 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  if (start == end || (start > 0 && text[start - 1] != ' ')) return -1;
  return std::stoi(text.substr(start, end - start));
}

// A bar of 20 cells, one per 5 %.
std::string bar(int percent) {
  const int full = std::clamp(percent, 0, 100) / 5;
  return "[" + std::string(static_cast<std::size_t>(full), '#') +
         std::string(static_cast<std::size_t>(20 - full), '.') + "]";
}

class TerminalProgress : public ProgressView {
 public:
  TerminalProgress(std::shared_ptr<TerminalFrontEnd::Console> console, std::string caption)
      : console_(std::move(console)), caption_(std::move(caption)) {
    refresh();
  }
  ~TerminalProgress() override {
    if (console_->lineOwner == this) console_->endLine();
  }
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  void setCaption(const std::string& caption) override {
    caption_ = caption;
    refresh();
  }
  void setText(const std::string& text) override {
    text_ = text;
    refresh();
  }
  void setMax(int max) override {
    max_ = max;
    refresh();
  }
  void setPosition(int position) override {
    position_ = position;
    refresh();
  }
  void repaint() override {}  // every change is drawn as it is made
  bool cancelRequested() const override { return false; }

 private:
  int percent() const {
    if (max_ <= 0) return 0;
    const std::int64_t position = std::clamp(position_, 0, max_);
    return static_cast<int>(position * 100 / max_);
  }

  std::string words() const {
    std::string caption = printed(caption_);
    std::string text = printed(text_);
    std::replace(caption.begin(), caption.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    if (caption.empty()) return text;
    if (text.empty()) return caption;
    return caption + ": " + text;
  }

  // Draws the line when what it shows has changed: in place at every new percentage, else
  // only at a new tenth, so a log file gets a dozen lines for a long run.
  void refresh() {
    const std::string words = this->words();
    if (words.empty()) return;  // a bare percentage says nothing yet
    const int own = trailingPercent(words);
    const int percent = own >= 0 ? own : this->percent();
    const int shown = console_->options.inPlace ? percent : percent / 10;
    // A text's own percentage counts as the percentage, not as a change of text.
    const std::string key = own >= 0 ? words.substr(0, words.rfind(' ')) : words;
    if (drawn_ && key == words_ && shown == shown_) return;
    drawn_ = true;
    words_ = key;
    shown_ = shown;
    if (console_->options.inPlace) {
      // One line redrawn in place: the step, a bar and the percentage.
      console_->drawInPlace(this, key + " " + bar(percent) + " " + std::to_string(percent) + "%");
    } else {
      console_->printLine(own >= 0 ? words : words + " " + std::to_string(percent) + "%");
    }
  }

  std::shared_ptr<TerminalFrontEnd::Console> console_;
  std::string caption_;
  std::string text_;
  int max_ = 0;
  int position_ = 0;
  bool drawn_ = false;
  std::string words_;
  int shown_ = 0;
};

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(const Terminal& terminal)
    : TerminalFrontEnd(
          terminal.in, terminal.out,
          Options{.inPlace = terminal.outputIsTerminal, .echoInput = !terminal.inputIsTerminal}) {}

TerminalFrontEnd::TerminalFrontEnd(std::istream& in, std::ostream& out, Options options)
    : console_(std::make_shared<Console>(Console{in, out, options})) {}

TerminalFrontEnd::~TerminalFrontEnd() = default;

Answer TerminalFrontEnd::showMessage(const Message& message) {
  Console& console = *console_;
  console.endLine();
  if (!message.caption.empty()) console.out << printed(message.caption) << '\n';
  console.out << kindTag(message.kind) << printed(message.text) << '\n';
  console.out.flush();
  if (!isQuestion(message.buttons)) return answersOf(message.buttons).front();

  const std::vector<Answer> offered = answersOf(message.buttons);
  const Answer byDefault = defaultAnswerOf(message);
  const std::string prompt =
      "Ответ (" + choiceList(offered) + ") [" + std::string{buttonText(byDefault)} + "]: ";
  std::string line;
  for (;;) {
    console.out << prompt;
    console.out.flush();
    if (!std::getline(console.in, line)) {
      const Answer closed = escapeAnswerOf(message.buttons);
      console.out << "\n(конец ввода: " << buttonText(closed) << ")\n";
      console.out.flush();
      return closed;
    }
    if (console.options.echoInput) console.out << text::printable(line) << '\n';
    if (text::trim(line).empty()) return byDefault;
    const Answer answer = parseAnswer(line, offered);
    if (answer != Answer::None) return answer;
    console.out << "Не понят ответ \"" << text::printable(text::trim(line), 40) << "\": введите "
                << choiceList(offered) << ".\n";
  }
}

std::unique_ptr<ProgressView> TerminalFrontEnd::openProgress(const std::string& caption, bool) {
  return std::make_unique<TerminalProgress>(console_, caption);
}

std::filesystem::path TerminalFrontEnd::showReport(const ReportDocument& report) {
  const std::filesystem::path file = writeReportFile(report, effectiveReportFolder());
  Console& console = *console_;
  console.printLine("Отчет \"" + printed(report.title()) +
                    "\" (страниц: " + std::to_string(report.pageCount()) + ") записан в файл " +
                    text::printable(file.string()));
  return file;
}

}  // namespace ui
