/*
 * Drives the process-wide Application object through exception handling, help, reset and the
 * message boxes. An exception goes to the host's handler when one is set, and Reported records
 * what arrived; otherwise the module's own handler shows a box through the scripted front end and
 * may write the error log. Because the object is shared by the whole process, ErrorEnv resets it
 * before and after each test, so no handler keeps a pointer to a finished test's locals.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/errors/application.h"
#include "common/errors/boxes.h"
#include "common/exceptions.h"
#include "error_env.h"
#include "platform/db/error.h"

namespace {

using errtest::ErrorEnv;

// The sender starts as a non-null dummy so that the later check for nullptr proves the handler
// received a null sender.
struct Reported {
  void* context = nullptr;
  void* sender = reinterpret_cast<void*>(1);
  std::string className;
  std::string message;
  int calls = 0;
};

// Copies both strings during the call, so the checks made afterwards do not depend on the ReeError
// still existing. The cast holds because the context is the Reported pointer given at
// registration.
void recordError(void* context, void* sender, const ReeError* error) {
  auto* r = static_cast<Reported*>(context);
  r->context = context;
  r->sender = sender;
  r->className = error->class_name;
  r->message = error->message;
  ++r->calls;
}

class ApplicationTest : public ErrorEnv {
 protected:
  app::Application& application = app::Application::instance();
};

TEST_F(ApplicationTest, TheHostHandlerGetsClassNameAndMessage) {
  Reported reported;
  application.setExceptionHandler(&recordError, &reported);
  // Standard exceptions of different types all arrive under the plain name "Exception", and a
  // thrown int, which carries no text, gets a general message. The SQL given to the database error
  // is not part of the reported message.
  struct Case {
    std::function<void()> raise;
    const char* className;
    const char* message;
  } const cases[] = {
      {[] { throw EUserException("Выберите счет"); }, "EUserException", "Выберите счет"},
      {[] { throw EAbort(); }, "EAbort", "Operation aborted"},
      {[] { throw db::Error("lock conflict on no wait transaction", "UPDATE REESTR"); }, "EIBError",
       "lock conflict on no wait transaction"},
      {[] { throw std::runtime_error("Деление на ноль"); }, "Exception", "Деление на ноль"},
      {[] { throw std::out_of_range("индекс"); }, "Exception", "индекс"},
      {[] { throw 42; }, "Exception", "Неизвестная ошибка"},
  };
  int calls = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    // Really throws and catches, because std::current_exception only yields an exception while it
    // is being handled; this also covers the int, which has no std::exception base.
    try {
      c.raise();
    } catch (...) {
      application.handleException(std::current_exception());
    }
    // One call for each exception, the abort included: a host handler is told of it although the
    // module's own handler stays silent.
    EXPECT_EQ(reported.calls, ++calls);
    EXPECT_EQ(reported.context, &reported);
    EXPECT_EQ(reported.sender, nullptr);
    EXPECT_EQ(reported.className, c.className);
    EXPECT_EQ(reported.message, c.message);
  }
  application.handleException(std::exception_ptr());  // nothing to report
  EXPECT_EQ(reported.calls, calls);
  // With a host handler set, the module neither shows a box nor writes the log itself.
  EXPECT_TRUE(script_->messages().empty());
  EXPECT_FALSE(std::filesystem::exists(errorLog()));
}

TEST_F(ApplicationTest, ExceptionClassNames) {
  EXPECT_EQ(app::exceptionClassName(EUserException("x")), "EUserException");
  EXPECT_EQ(app::exceptionClassName(EAbort()), "EAbort");
  EXPECT_EQ(app::exceptionClassName(db::Error("x")), "EIBError");
  EXPECT_EQ(app::exceptionClassName(std::logic_error("x")), "Exception");
}

TEST_F(ApplicationTest, WithoutAHostHandlerTheModulesOwnHandlerShowsAndLogs) {
  ASSERT_FALSE(application.hasHostExceptionHandler());
  application.handleException(std::runtime_error("Сбой"));
  application.handleException(EUserException("Выберите счет"));
  application.handleException(EAbort());
  // Three exceptions give two boxes, since the abort shows none. Of those two only the runtime
  // error reaches the log, hence the single line checked below.
  ASSERT_EQ(script_->messages().size(), 2u);
  EXPECT_EQ(script_->messages()[0].message.kind, ui::MessageKind::Error);
  EXPECT_EQ(script_->messages()[0].message.text,
            "Ошибка:  [Form: Unknown | Control: Unknown | Sender: Unknown] Сбой");
  EXPECT_EQ(script_->messages()[1].message.kind, ui::MessageKind::Warning);
  EXPECT_EQ(errtest::lines(mailtest::readFile(errorLog())).size(), 1u);
}

TEST_F(ApplicationTest, AHostHandlerThatThrowsDoesNotEscape) {
  // Throws an int, so a guard that caught only std::exception would let it through.
  application.setExceptionHandler([](void*, void*, const ReeError*) { throw 1; }, nullptr);
  EXPECT_NO_THROW(application.handleException(std::runtime_error("x")));
}

TEST_F(ApplicationTest, HelpGoesToTheHostsHelpHandler) {
  EXPECT_FALSE(application.showHelp(12));
  struct Asked {
    uint16_t command = 0;
    intptr_t data = 0;
    bool callHelp = false;
  } asked;
  application.setHelpHandler(
      [](void* context, uint16_t command, intptr_t data, bool* callHelp) {
        auto* a = static_cast<Asked*>(context);
        a->command = command;
        a->data = data;
        // Reads the flag as it was on entry; the test expects it to be true already before the
        // handler changes anything.
        a->callHelp = *callHelp;
        // The handler's result becomes the result of showHelp: 12 is accepted and 13 refused.
        return data == 12;
      },
      &asked);
  EXPECT_TRUE(application.showHelp(12));
  EXPECT_EQ(asked.command, 1);  // a help context
  EXPECT_EQ(asked.data, 12);
  EXPECT_TRUE(asked.callHelp);
  EXPECT_FALSE(application.showHelp(13));
}

TEST_F(ApplicationTest, ResetForgetsTheHost) {
  Reported reported;
  int window = 0;
  application.setExceptionHandler(&recordError, &reported);
  // This handler accepts every request, so a false from showHelp after the reset can only mean
  // that it is no longer called.
  application.setHelpHandler([](void*, uint16_t, intptr_t, bool*) { return true; }, nullptr);
  application.setHelpFile("reestr.hlp");
  application.setWindow(&window);
  application.reset();
  EXPECT_FALSE(application.hasHostExceptionHandler());
  EXPECT_FALSE(application.showHelp(1));
  // ErrorEnv set a title before the test began, so an empty one is also the work of the reset.
  EXPECT_EQ(application.title(), "");
  EXPECT_EQ(application.helpFile(), "");
  EXPECT_EQ(application.window(), nullptr);
}

TEST_F(ApplicationTest, TheFiveBoxesUseTheTitleAsCaption) {
  // The three telling functions are wrapped with a comma expression that yields false, so that
  // they fit the same signature as the asking ones.
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> show;
    ui::Answer answer;  // None: a box that only tells
    ui::MessageKind kind;
    ui::Buttons buttons;
    bool result;
  } const cases[] = {
      {"ShowError", [](auto& t) { return ShowError(t), false; }, ui::Answer::None,
       ui::MessageKind::Error, ui::Buttons::Ok, false},
      {"ShowInfo", [](auto& t) { return ShowInfo(t), false; }, ui::Answer::None,
       ui::MessageKind::Information, ui::Buttons::Ok, false},
      {"ShowWarning", [](auto& t) { return ShowWarning(t), false; }, ui::Answer::None,
       ui::MessageKind::Warning, ui::Buttons::Ok, false},
      {"AskYesNoYes", AskYesNo, ui::Answer::Yes, ui::MessageKind::Warning, ui::Buttons::YesNo,
       true},
      {"AskYesNoNo", AskYesNo, ui::Answer::No, ui::MessageKind::Warning, ui::Buttons::YesNo, false},
      {"AskOkCancelOk", AskOkCancel, ui::Answer::Ok, ui::MessageKind::Confirmation,
       ui::Buttons::OkCancel, true},
      {"AskOkCancelCancel", AskOkCancel, ui::Answer::Cancel, ui::MessageKind::Confirmation,
       ui::Buttons::OkCancel, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.answer != ui::Answer::None) script_->answer(c.answer);
    const std::string text = std::string(c.name) + "\rвторая строка";
    EXPECT_EQ(c.show(text), c.result);
    // Messages pile up over the cases, so the last one belongs to this case.
    const ui::Message& shown = script_->messages().back().message;
    EXPECT_EQ(shown.kind, c.kind);
    EXPECT_EQ(shown.buttons, c.buttons);
    EXPECT_EQ(shown.caption, errtest::kTitle);
    EXPECT_EQ(shown.text, text);
  }
  script_->verifyDone();
}

}  // namespace
