/*
 * Holds the rules that front ends share about buttons, scaling and line breaks. answersOf() is the
 * single table of what a box offers; the question test and the default and escape answers are all
 * derived from it, so a new button set starts there.
 */
#include "platform/ui/service.h"

#include <algorithm>
#include <stdexcept>

#include "platform/ui/terminal_front_end.h"

namespace ui {

std::unique_ptr<FrontEnd> FrontEnd::terminal() {
  return std::make_unique<TerminalFrontEnd>(standardTerminal());
}

FrontEnd& frontEnd() {
  return FrontEnds<FrontEnd>::current();
}

FormScale& formScale() {
  // One instance made on first use; callers change the scale through the returned reference.
  static FormScale ratio;
  return ratio;
}

int scaled(int value) {
  const FormScale& ratio = formScale();
  if (ratio.d == 0) throw std::domain_error("Division by zero");
  // Truncates toward zero: 15 at 125 / 100 gives 18, and -15 gives -18.
  return static_cast<int>(static_cast<std::int64_t>(value) * ratio.m / ratio.d);
}

std::vector<Answer> answersOf(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
      return {Answer::Ok};
    case Buttons::OkCancel:
      return {Answer::Ok, Answer::Cancel};
    case Buttons::YesNo:
      return {Answer::Yes, Answer::No};
    case Buttons::YesNoCancel:
      return {Answer::Yes, Answer::No, Answer::Cancel};
  }
  // An unknown value counts as an OK box, so the list is never empty and front() in
  // defaultAnswerOf() is valid.
  return {Answer::Ok};
}

bool isQuestion(Buttons buttons) {
  return answersOf(buttons).size() > 1;
}

Answer defaultAnswerOf(const Message& message) {
  const auto offered = answersOf(message.buttons);
  if (std::find(offered.begin(), offered.end(), message.defaultAnswer) != offered.end()) {
    return message.defaultAnswer;
  }
  return offered.front();
}

Answer escapeAnswerOf(Buttons buttons) {
  const auto offered = answersOf(buttons);
  // Order matters: YesNoCancel must yield Cancel, not No.
  for (Answer answer : {Answer::Cancel, Answer::No}) {
    if (std::find(offered.begin(), offered.end(), answer) != offered.end()) return answer;
  }
  return Answer::Ok;
}

std::string_view buttonText(Answer answer) {
  switch (answer) {
    case Answer::Ok:
      return "ОК";
    case Answer::Cancel:
      return "Отмена";
    case Answer::Yes:
      return "Да";
    case Answer::No:
      return "Нет";
    case Answer::None:
      break;
  }
  return "";
}

std::string unifyLineBreaks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      result += text[i];
    } else {
      result += '\n';
      // Skips the "\n" of a pair, so "a\r\n\rb" becomes "a\n\nb".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return result;
}

}  // namespace ui
