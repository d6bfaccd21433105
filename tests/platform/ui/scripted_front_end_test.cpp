/*
 * Checks the front end that answers message boxes from a prepared queue instead of a user, and the
 * service through which code reaches the current front end. A test queues its answers first, then
 * shows boxes or opens progress windows, then reads back what the script recorded. A question
 * takes its answer from the queue, a box with a single button takes none, and a mismatch both
 * throws and stays recorded until verifyDone. Tests of the service swap the front end it holds, so
 * they must leave a terminal behind for whatever runs after them.
 */
#include "platform/ui/scripted_front_end.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/terminal_front_end.h"

namespace {

using testing::HasSubstr;
using ui::Answer;
using ui::Buttons;
using ui::MessageKind;
using ui::ProgressEvent;
using ui::ProgressEventKind;

TEST(ScriptedFrontEnd, RecordsBoxesAndAnswersQuestionsInOrder) {
  ui::ScriptedFrontEnd script;
  // The second argument is a piece of text the question must contain: "Удалить" is found in
  // "Удалить счет?" below. The next answer names no text and fits the question that comes after.
  script.answer(Answer::No, "Удалить");
  script.answer(Answer::Cancel);
  // An OK box is no question, so it answers Ok by itself and leaves both queued answers for the
  // two questions that follow.
  EXPECT_EQ(script.showMessage({MessageKind::Error, "Реестр", "Сбой", Buttons::Ok}), Answer::Ok);
  EXPECT_EQ(script.showMessage({MessageKind::Warning, "Реестр", "Удалить счет?", Buttons::YesNo}),
            Answer::No);
  // The default here is Ok but the script says Cancel, which shows that a queued answer wins over
  // the box's default.
  EXPECT_EQ(script.showMessage(
                {MessageKind::Confirmation, "Р", "Дальше?", Buttons::OkCancel, Answer::Ok}),
            Answer::Cancel);
  // Passes because both answers were used and no question failed.
  EXPECT_NO_THROW(script.verifyDone());

  ASSERT_EQ(script.messages().size(), 3u);
  const auto& third = script.messages()[2];
  EXPECT_EQ(third.message.kind, MessageKind::Confirmation);
  EXPECT_EQ(third.message.caption, "Р");
  EXPECT_EQ(third.message.buttons, Buttons::OkCancel);
  EXPECT_EQ(third.message.defaultAnswer, Answer::Ok);
  EXPECT_EQ(third.answer, Answer::Cancel);
  EXPECT_EQ(script.messages()[0].answer, Answer::Ok);
  EXPECT_EQ(script.texts(), (std::vector<std::string>{"Сбой", "Удалить счет?", "Дальше?"}));
}

// Every way a question can surprise the script fails at once and stays on record, even when the
// code under test swallows the exception.
TEST(ScriptedFrontEnd, RefusesQuestionsTheScriptDidNotExpect) {
  struct Case {
    const char* name;
    std::vector<Answer> queued;
    const char* expectedText;
    Buttons buttons;
    const char* complaint;
  };
  // In each row one thing is wrong with the box shown below: the queue is empty, the box's text
  // "Сохранить?" lacks "Удалить", or Yes is queued for a box that has only OK and Cancel.
  const Case cases[] = {
      {"NothingQueued", {}, "", Buttons::YesNo, "no answer scripted for the question"},
      {"OtherText", {Answer::Yes}, "Удалить", Buttons::YesNo, "where one with \"Удалить\""},
      {"AnswerNotOffered", {Answer::Yes}, "", Buttons::OkCancel, "is not a button"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ScriptedFrontEnd script;
    for (Answer answer : c.queued) script.answer(answer, c.expectedText);
    try {
      script.showMessage({MessageKind::Confirmation, "Реестр", "Сохранить?", c.buttons});
      // Without this line a showMessage that returns normally would slip past the catch block, and
      // with it the checks of the complaint.
      ADD_FAILURE() << "no ScriptError";
    } catch (const ui::ScriptError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.complaint));
      EXPECT_THAT(error.what(), HasSubstr("Сохранить?"));
    }
    ASSERT_EQ(script.scriptErrors().size(), 1u);
    EXPECT_THAT(script.scriptErrors()[0], HasSubstr(c.complaint));
    ASSERT_EQ(script.messages().size(), 1u);  // the box that surprised is on record
    EXPECT_EQ(script.messages()[0].answer, Answer::None);
    // With nothing queued there is no unused answer to complain of, so in that row the throw can
    // come only from the recorded error.
    EXPECT_THROW(script.verifyDone(), ui::ScriptError);
  }
}

TEST(ScriptedFrontEnd, VerifyDoneNamesUnusedAnswers) {
  ui::ScriptedFrontEnd script;
  script.answer(Answer::Yes, "Заменить");
  try {
    script.verifyDone();
    ADD_FAILURE() << "no ScriptError";
  } catch (const ui::ScriptError& error) {
    // The complaint gives the answer by its button text, "Да" for Yes, along with the text it was
    // waiting for, so the unused line of a script can be found.
    EXPECT_THAT(error.what(), HasSubstr("unused answer Да for \"Заменить\""));
  }
}

TEST(ScriptedFrontEnd, RecordsProgressAndCancelsAtTheScriptedPosition) {
  ui::ScriptedFrontEnd script;
  // The arguments are the position and the window's number counted from 0, and the script has to
  // know them before the window gets there.
  script.cancelAt(2, 1);  // the second window stops at 2
  {
    // Both windows live in this block, so they are destroyed in reverse order at its end: the
    // second one closes before the first, as the last two expected events show.
    auto first = script.openProgress("Загрузка", false);
    first->setMax(3);
    first->setPosition(3);
    // Position 3 is already past 2, but this is window 0 and the cancel is meant for window 1.
    EXPECT_FALSE(first->cancelRequested());
    auto second = script.openProgress("Расчёт", true);
    second->setText("вид 1");
    second->setPosition(1);
    EXPECT_FALSE(second->cancelRequested());
    second->setPosition(2);
    EXPECT_TRUE(second->cancelRequested());
    second->setPosition(0);
    EXPECT_TRUE(second->cancelRequested());  // asked once, asked for good
    second->setCaption("Отмена...");
  }
  // Each event holds the window number, the kind, a text and a number. For Open the number tells
  // whether the window can be cancelled, 0 or 1. Asking cancelRequested leaves no event.
  const std::vector<ProgressEvent> expected = {
      {0, ProgressEventKind::Open, "Загрузка", 0},
      {0, ProgressEventKind::Max, "", 3},
      {0, ProgressEventKind::Position, "", 3},
      {1, ProgressEventKind::Open, "Расчёт", 1},
      {1, ProgressEventKind::Text, "вид 1", 0},
      {1, ProgressEventKind::Position, "", 1},
      {1, ProgressEventKind::Position, "", 2},
      {1, ProgressEventKind::Position, "", 0},
      {1, ProgressEventKind::Caption, "Отмена...", 0},
      {1, ProgressEventKind::Close, "", 0},
      {0, ProgressEventKind::Close, "", 0},
  };
  EXPECT_EQ(script.progressEvents(), expected);
  // Counts windows ever opened, so closing both does not lower it.
  EXPECT_EQ(script.windowsOpened(), 2u);
}

TEST(BusyCursor, BalancedOnEveryPathAndNested) {
  // BusyCursor takes no front end as argument, so the script has to be installed before the first
  // cursor is made.
  ui::ScriptScope script;
  try {
    ui::BusyCursor outer;
    {
      ui::BusyCursor inner;
      EXPECT_EQ(script->busyDepth(), 2);
    }
    EXPECT_EQ(script->busyDepth(), 1);
    // Thrown while outer is still alive: its destructor must lower the depth from 1 to 0 during
    // unwinding.
    throw std::runtime_error("statement failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(script->busyDepth(), 0);
  // Two cursors, each with one call on entry and one on exit, make four.
  EXPECT_EQ(script->busyCalls(), 4);
}

TEST(Service, TerminalUntilAnotherIsInstalledAndScopesRestore) {
  // The address is kept to prove later that the very same object comes back, not just another
  // terminal.
  ui::FrontEnd* before = &ui::frontEnd();
  EXPECT_NE(dynamic_cast<ui::TerminalFrontEnd*>(before), nullptr);
  {
    ui::ScriptScope script;
    EXPECT_EQ(&ui::frontEnd(), &*script);
    script->setActiveForm("frmPrmCalcReeIB", "btnCalc");
    EXPECT_EQ(ui::frontEnd().activeFormName(), "frmPrmCalcReeIB");
    EXPECT_EQ(ui::frontEnd().activeControlName(), "btnCalc");
    ui::frontEnd().processEvents();
    EXPECT_EQ(script->processEventsCalls(), 1);
  }
  EXPECT_EQ(&ui::frontEnd(), before);

  // install hands back the front end it replaces. Holding it in previous keeps the object alive,
  // so the address in before stays valid for the comparison.
  auto previous = ui::FrontEnds<ui::FrontEnd>::install(std::make_unique<ui::ScriptedFrontEnd>());
  EXPECT_EQ(previous.get(), before);
  // Passing null takes the script out and puts a terminal in its place, so the service is never
  // left empty.
  auto scripted = ui::FrontEnds<ui::FrontEnd>::install(nullptr);  // back to a terminal
  EXPECT_NE(dynamic_cast<ui::ScriptedFrontEnd*>(scripted.get()), nullptr);
  EXPECT_NE(dynamic_cast<ui::TerminalFrontEnd*>(&ui::frontEnd()), nullptr);
  EXPECT_EQ(ui::frontEnd().activeFormName(), "");
  EXPECT_EQ(ui::frontEnd().parentWindow(), nullptr);
}

TEST(Service, ButtonRules) {
  struct Case {
    Buttons buttons;
    std::vector<Answer> offered;
    Answer escape;
  };
  // The first answer offered is also the default when the message names none. Escape means Cancel
  // where there is one, else No, else Ok.
  const Case cases[] = {
      {Buttons::Ok, {Answer::Ok}, Answer::Ok},
      {Buttons::OkCancel, {Answer::Ok, Answer::Cancel}, Answer::Cancel},
      {Buttons::YesNo, {Answer::Yes, Answer::No}, Answer::No},
      {Buttons::YesNoCancel, {Answer::Yes, Answer::No, Answer::Cancel}, Answer::Cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.buttons));
    EXPECT_EQ(ui::answersOf(c.buttons), c.offered);
    EXPECT_EQ(ui::isQuestion(c.buttons), c.offered.size() > 1);
    EXPECT_EQ(ui::escapeAnswerOf(c.buttons), c.escape);
    EXPECT_EQ(ui::defaultAnswerOf({MessageKind::Confirmation, "", "", c.buttons}), c.offered[0]);
    // A default that the box does offer is kept, whatever its place among the buttons.
    for (Answer chosen : c.offered) {
      EXPECT_EQ(ui::defaultAnswerOf({MessageKind::Confirmation, "", "", c.buttons, chosen}),
                chosen);
    }
  }
  EXPECT_EQ(ui::buttonText(Answer::Yes), "Да");
  EXPECT_EQ(ui::buttonText(Answer::No), "Нет");
  EXPECT_EQ(ui::buttonText(Answer::Ok), "ОК");
  EXPECT_EQ(ui::buttonText(Answer::Cancel), "Отмена");
  // A lone carriage return, a CR LF pair and a plain line feed each become one line feed. In the
  // next check the first CR stands alone and the second pairs with the LF, so three characters
  // give two breaks.
  EXPECT_EQ(ui::unifyLineBreaks("а\rб\r\nв\nг\r"), "а\nб\nв\nг\n");
  EXPECT_EQ(ui::unifyLineBreaks("\r\r\n"), "\n\n");
}

}  // namespace
