#include "platform/ui/terminal_front_end.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/text/encoding.h"
#include "platform/ui/scripted_front_end.h"  // readable answers in failures

namespace {

// The bar of a progress line drawn in place: 20 cells, one per 5 %.
std::string Bar(int percent) {
  return "[" + std::string(static_cast<std::size_t>(percent / 5), '#') +
         std::string(static_cast<std::size_t>(20 - percent / 5), '.') + "]";
}

using ui::Answer;
using ui::Buttons;
using ui::Message;
using ui::MessageKind;

struct QuestionCase {
  const char* name;
  Buttons buttons;
  Answer defaultAnswer;
  const char* input;
  Answer expected;
  int prompts;  // how often the question was put
};

void PrintTo(const QuestionCase& c, std::ostream* out) {
  *out << c.name;
}

const QuestionCase kQuestions[] = {
    // names of the buttons, in either language and any case, blanks around
    {"RussianYes", Buttons::YesNo, Answer::None, "да\n", Answer::Yes, 1},
    {"RussianNoCapitals", Buttons::YesNo, Answer::None, "НЕТ\n", Answer::No, 1},
    {"EnglishYes", Buttons::YesNo, Answer::None, "Yes\n", Answer::Yes, 1},
    {"EnglishNo", Buttons::YesNo, Answer::None, "no\n", Answer::No, 1},
    {"BlanksAround", Buttons::YesNo, Answer::None, "  да \r\n", Answer::Yes, 1},
    {"RussianOk", Buttons::OkCancel, Answer::None, "ок\n", Answer::Ok, 1},
    {"EnglishOk", Buttons::OkCancel, Answer::None, "OK\n", Answer::Ok, 1},
    {"RussianCancel", Buttons::OkCancel, Answer::None, "Отмена\n", Answer::Cancel, 1},
    {"EnglishCancel", Buttons::YesNoCancel, Answer::None, "cancel\n", Answer::Cancel, 1},

    // first letters
    {"LetterY", Buttons::YesNo, Answer::None, "y\n", Answer::Yes, 1},
    {"LetterN", Buttons::YesNoCancel, Answer::None, "n\n", Answer::No, 1},
    {"LetterDe", Buttons::YesNo, Answer::None, "д\n", Answer::Yes, 1},
    {"LetterEn", Buttons::YesNo, Answer::None, "Н\n", Answer::No, 1},
    {"LetterC", Buttons::OkCancel, Answer::None, "c\n", Answer::Cancel, 1},
    {"LatinO", Buttons::OkCancel, Answer::None, "o\n", Answer::Ok, 1},
    // rule: the Cyrillic "о" begins both "ОК" and "Отмена", so it names neither
    {"AmbiguousLetterAsksAgain", Buttons::OkCancel, Answer::None, "о\nок\n", Answer::Ok, 2},
    {"CyrillicOWithoutOk", Buttons::YesNoCancel, Answer::None, "о\n", Answer::Cancel, 1},

    // an empty line presses the default button
    {"EmptyIsFirstButton", Buttons::YesNo, Answer::None, "\n", Answer::Yes, 1},
    {"EmptyIsDefault", Buttons::YesNoCancel, Answer::No, "\n", Answer::No, 1},
    {"DefaultNotOffered", Buttons::OkCancel, Answer::Yes, "\n", Answer::Ok, 1},

    // what the box does not offer is asked again
    {"UnknownWordAsksAgain", Buttons::YesNo, Answer::None, "может быть\nнет\n", Answer::No, 2},
    {"AnswerNotOffered", Buttons::OkCancel, Answer::None, "да\nyes\nc\n", Answer::Cancel, 3},

    // the end of input closes the box: Cancel, else No; never a wait
    {"EndOfInputCancels", Buttons::YesNoCancel, Answer::Yes, "", Answer::Cancel, 1},
    {"EndOfInputSaysNo", Buttons::YesNo, Answer::Yes, "", Answer::No, 1},
    {"EndAfterNonsense", Buttons::OkCancel, Answer::None, "x\ny", Answer::Cancel, 3},
    {"LastLineWithoutBreak", Buttons::YesNo, Answer::None, "nonsense\nда", Answer::Yes, 2},
};

class TerminalQuestion : public testing::TestWithParam<QuestionCase> {};

TEST_P(TerminalQuestion, ReadsTheAnswer) {
  const QuestionCase& c = GetParam();
  std::istringstream in{c.input};
  std::ostringstream out;
  ui::TerminalFrontEnd terminal{in, out, {}};
  const Answer answer = terminal.showMessage(
      {MessageKind::Confirmation, "Реестр", "Продолжить?", c.buttons, c.defaultAnswer});
  EXPECT_EQ(answer, c.expected) << out.str();
  const std::string shown = out.str();
  int prompts = 0;
  for (auto at = shown.find("Ответ ("); at != std::string::npos;
       at = shown.find("Ответ (", at + 1)) {
    ++prompts;
  }
  EXPECT_EQ(prompts, c.prompts) << shown;
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalQuestion, testing::ValuesIn(kQuestions),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST(TerminalFrontEnd, QuestionsReadOneLineEachFromTheSameInput) {
  std::istringstream in{"нет\n\nда\n"};
  std::ostringstream out;
  ui::TerminalFrontEnd terminal{in, out, {}};
  const Message question{MessageKind::Warning, "Реестр", "Удалить?", Buttons::YesNo};
  EXPECT_EQ(terminal.showMessage(question), Answer::No);
  EXPECT_EQ(terminal.showMessage(question), Answer::Yes);  // the empty line: the default
  EXPECT_EQ(terminal.showMessage(question), Answer::Yes);
  EXPECT_EQ(terminal.showMessage(question), Answer::No);  // input ended
  EXPECT_EQ(terminal.showMessage(question), Answer::No);  // and stays ended
}

TEST(TerminalFrontEnd, BoxPrintsCaptionThenTextWithItsKindAndReadsNothing) {
  struct Case {
    MessageKind kind;
    const char* tag;
  };
  for (const Case& c :
       {Case{MessageKind::Information, "[Информация] "},
        Case{MessageKind::Warning, "[Предупреждение] "}, Case{MessageKind::Error, "[Ошибка] "}}) {
    SCOPED_TRACE(c.tag);
    std::istringstream in{"да\n"};
    std::ostringstream out;
    ui::TerminalFrontEnd terminal{in, out, {}};
    // the hints end their first line with a bare carriage return, which would overwrite it
    EXPECT_EQ(terminal.showMessage({c.kind, "Реестр", "Строка один\rстрока два\r\nтри"}),
              Answer::Ok);
    EXPECT_EQ(out.str(), std::string{"Реестр\n"} + c.tag + "Строка один\nстрока два\nтри\n");
    std::string left;
    std::getline(in, left);
    EXPECT_EQ(left, "да");  // an OK box is no question
  }
}

// A stored name quoted in a box, a progress line or a report's title never reaches the terminal
// with its control bytes; the box's own line breaks stay.
TEST(TerminalFrontEnd, WhatItPrintsIsEscaped) {
  const std::string name =
      "HM\x1B[2J\x1B]0;owned\x07\xE2\x80\xAE"
      "1";
  const std::string escaped = "HM\\x1B[2J\\x1B]0;owned\\x07\\u202E1";
  std::istringstream in;
  std::ostringstream out;
  ui::TerminalFrontEnd terminal{in, out, {}};
  terminal.showMessage({MessageKind::Error, "Реестр " + name, "Файл '" + name + "'\rдальше"});
  terminal.openProgress("Запись " + name, false)->setText(name);
  EXPECT_EQ(out.str(), "Реестр " + escaped + "\n[Ошибка] Файл '" + escaped + "'\nдальше\n" +
                           "Запись " + escaped + " 0%\nЗапись " + escaped + ": " + escaped +
                           " 0%\n");
}

TEST(TerminalFrontEnd, QuestionShowsTheChoicesAndTheDefault) {
  std::istringstream in{"что\nн\n"};
  std::ostringstream out;
  ui::TerminalFrontEnd terminal{in, out, {.inPlace = false, .echoInput = true}};
  EXPECT_EQ(terminal.showMessage(
                {MessageKind::Confirmation, "", "Сохранить?", Buttons::YesNoCancel, Answer::No}),
            Answer::No);
  EXPECT_EQ(out.str(),
            "[Вопрос] Сохранить?\n"
            "Ответ (Да/Нет/Отмена) [Нет]: что\n"
            "Не понят ответ \"что\": введите Да/Нет/Отмена.\n"
            "Ответ (Да/Нет/Отмена) [Нет]: н\n");
}

TEST(TerminalFrontEnd, EndOfInputIsSaid) {
  std::istringstream in{""};
  std::ostringstream out;
  ui::TerminalFrontEnd terminal{in, out, {}};
  EXPECT_EQ(terminal.showMessage({MessageKind::Confirmation, "", "Дальше?", Buttons::OkCancel}),
            Answer::Cancel);
  EXPECT_EQ(out.str(), "[Вопрос] Дальше?\nОтвет (ОК/Отмена) [ОК]: \n(конец ввода: Отмена)\n");
}

// Not a terminal: one line at the start, at each new tenth and at each change of text.
TEST(TerminalProgress, LogPrintsTenthsAndTextChanges) {
  std::istringstream in;
  std::ostringstream out;
  ui::TerminalFrontEnd terminal{in, out, {}};
  {
    auto progress = terminal.openProgress("Подстановка цен...", true);
    progress->setMax(40);
    for (int position = 0; position <= 40; ++position) progress->setPosition(position);
    progress->setText("Обработка... 100%");
    progress->setPosition(40);  // nothing new
    EXPECT_FALSE(progress->cancelRequested());
  }
  std::string expected = "Подстановка цен... 0%\n";
  for (int percent = 10; percent <= 100; percent += 10) {
    expected += "Подстановка цен... " + std::to_string(percent) + "%\n";
  }
  expected += "Подстановка цен...: Обработка... 100%\n";
  EXPECT_EQ(out.str(), expected);
}

// The progress window's steps write their percentage into the text ("Обработка... 38%", rounded
// as the host rounds): the line shows that one alone, and a step's new position before its new
// text draws nothing stale.
TEST(TerminalProgress, ATextWithItsOwnPercentageGetsNoSecond) {
  const char* const percents[] = {"12", "25", "38", "50", "62", "75", "88", "100"};
  for (const bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace ? "terminal" : "log");
    std::istringstream in;
    std::ostringstream out;
    ui::TerminalFrontEnd terminal{in, out, {.inPlace = inPlace}};
    std::string expected;
    {
      auto progress = terminal.openProgress("", false);
      progress->setMax(8);
      for (int position = 1; position <= 8; ++position) {
        progress->setPosition(position);  // as StepIt does: the bar, then the text
        const std::string text = std::string("Обработка... ") + percents[position - 1] + "%";
        progress->setText(text);
        expected += inPlace ? "\rОбработка... " + Bar(std::stoi(percents[position - 1])) + " " +
                                  percents[position - 1] + "%"
                            : text + "\n";
      }
    }
    if (inPlace) expected += "\n";
    EXPECT_EQ(out.str(), expected);
  }
}

TEST(TerminalProgress, PercentageAtTheBounds) {
  struct Case {
    const char* name;
    int max;
    int position;
    const char* line;
  };
  const Case cases[] = {
      {"NoMaximumYet", 0, 5, "Идёт [....................] 0%"},  // no division by zero
      {"NegativeMaximum", -3, 1, "Идёт [....................] 0%"},
      {"BeforeTheStart", 10, -2, "Идёт [....................] 0%"},
      {"JustBelowATenth", 10'000, 1'999, "Идёт [###.................] 19%"},
      {"PastTheEnd", 10, 25, "Идёт [####################] 100%"},
      {"LargeCounts", 2'000'000'000, 1'999'999'999,
       "Идёт [###################.] 99%"},  // no overflow of position*100
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in;
    std::ostringstream out;
    ui::TerminalFrontEnd terminal{in, out, {.inPlace = true}};
    auto progress = terminal.openProgress("", false);
    progress->setText("Идёт");
    progress->setMax(c.max);
    progress->setPosition(c.position);
    const std::string shown = out.str();
    const std::string last = shown.substr(shown.rfind('\r') + 1);
    EXPECT_EQ(text::trimRight(last), c.line) << shown;
  }
}

// A terminal: the line is redrawn in place, wiped where it got shorter, ended before a box and
// when the window closes.
TEST(TerminalProgress, TerminalRedrawsInPlace) {
  std::istringstream in{"да\n"};
  std::ostringstream out;
  ui::TerminalFrontEnd terminal{in, out, {.inPlace = true}};
  {
    auto progress = terminal.openProgress("Расчёт", false);
    progress->setMax(4);
    progress->setPosition(1);
    progress->setPosition(1);  // the same line again is not drawn
    progress->setText("вид 1");
    progress->setCaption("Р");
    EXPECT_EQ(terminal.showMessage({MessageKind::Confirmation, "", "Дальше?", Buttons::YesNo}),
              Answer::Yes);
    progress->setPosition(4);
  }
  EXPECT_EQ(
      out.str(),
      "\rРасчёт " + Bar(0) + " 0%" + "\rРасчёт " + Bar(25) + " 25%" + "\rРасчёт: вид 1 " + Bar(25) +
          " 25%" + "\rР: вид 1 " + Bar(25) + " 25%     " +  // five characters shorter, wiped
          "\n[Вопрос] Дальше?\nОтвет (Да/Нет) [Да]: " + "\rР: вид 1 " + Bar(100) + " 100%" + "\n");
}

TEST(TerminalProgress, TwoWindowsShareTheLine) {
  std::istringstream in;
  std::ostringstream out;
  ui::TerminalFrontEnd terminal{in, out, {.inPlace = true}};
  auto gate = terminal.openProgress("Выгрузка", false);
  {
    auto load = terminal.openProgress("Загрузка", false);
    gate->setText("шаг");
  }  // the line on screen is the gate's: closing the load leaves it
  const std::string lines =
      "\rВыгрузка " + Bar(0) + " 0%\rЗагрузка " + Bar(0) + " 0%\rВыгрузка: шаг " + Bar(0) + " 0%";
  EXPECT_EQ(out.str(), lines);
  gate.reset();
  EXPECT_EQ(out.str(), lines + "\n");
}

}  // namespace
