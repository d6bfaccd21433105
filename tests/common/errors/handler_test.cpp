/*
 * Checks how HandleAppException treats each sort of failure: an abort is silent, a user error
 * gives only a warning box, and other errors give an error box and one line in the error log. When
 * that log cannot be written, the line goes to a per-user log instead, and a failing box or log
 * must not raise. Boxes are read back from the scripted front end, and logs as raw Windows-1251
 * bytes from a temporary root that ErrorEnv prepares. Time stamps are checked against a moment
 * taken before the call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/errors/error_handler.h"
#include "common/errors/error_log.h"
#include "common/exceptions.h"
#include "error_env.h"
#include "platform/db/error.h"

namespace {

using errtest::ErrorEnv;
using ::testing::HasSubstr;

// The place text when the front end names no form or control and the caller passes an empty
// sender.
const std::string kNoPlace = "[Form: Unknown | Control: Unknown | Sender: Unknown]";

class HandleAppExceptionTest : public ErrorEnv {
 protected:
  std::string errorLogBytes() const { return mailtest::readFile(errorLog()); }
  // Looks for the folders, not the files: the fixture creates only host/bin under the root, so
  // either folder appearing means that a log write was at least begun.
  bool logsUntouched() const {
    return !std::filesystem::exists(root() / "Log") && !std::filesystem::exists(root() / "data");
  }
};

// Covers an abort with its default text and one with its own; neither the sender nor the extra
// text makes it visible.
TEST_F(HandleAppExceptionTest, AnAbortShowsAndWritesNothing) {
  EAbort abort;
  HandleAppException("TDtMdReeRslt", &abort, "ignored");
  EAbort withText("Отменено пользователем");
  HandleAppException({}, &withText, {});
  EXPECT_TRUE(script_->messages().empty());
  EXPECT_TRUE(logsUntouched());
}

TEST_F(HandleAppExceptionTest, AUserErrorIsAWarningAndNeitherLoggedNorMailed) {
  struct Case {
    const char* message;
    std::string box;
  } const cases[] = {
      {"Выберите счет", "Ошибка:  Выберите счет"},
      {"<TReeAcc> Выберите счет", "Ошибка: <TReeAcc>  Выберите счет"},
      // With a hint the warning shows the hint alone, without the engine's words.
      {"attempt to store duplicate value",
       "Ошибка:  Конфликт первичного или уникального ключа\r"
       "(Возможно есть повторяющиеся значения ключевых полей)"},
  };
  for (const auto& c : cases) {
    EUserException error(c.message);
    HandleAppException("TDtMdReeRslt", &error, {});
  }
  // The boxes of all cases are collected first and then compared by index, so their number also
  // proves that each error showed exactly one.
  ASSERT_EQ(script_->messages().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const ui::Message& shown = script_->messages()[i].message;
    EXPECT_EQ(shown.kind, ui::MessageKind::Warning);
    EXPECT_EQ(shown.buttons, ui::Buttons::Ok);
    EXPECT_EQ(shown.caption, errtest::kTitle);
    EXPECT_EQ(shown.text, cases[i].box);
  }
  EXPECT_TRUE(logsUntouched());
}

struct ErrorCase {
  const char* name;
  // Selects how the message reaches the handler: inside a std::runtime_error, inside a db::Error,
  // or as the plain text argument with a null exception.
  enum { Runtime, Database, TextOnly } kind;
  const char* sender;
  const char* message;
  // The box and the log differ on purpose: a "<...>" prefix and a hint appear only in the box, the
  // version only in the log, while the place and the message are in both.
  std::string box;     // the error box
  std::string logged;  // the error log's text after the computer name
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

// Must stay above kErrors, whose strings are built from it: objects of one source file are
// initialized in the order of their definitions.
const std::string kV = "(Версия: 3.0.1.17) ";

// In PrefixThenText, "<TReeAcc> Счет не найден" is cut after the ">". The box puts the prefix
// before the place and the log drops it. The rest keeps its leading space, which is why two spaces
// follow the place in both.
const ErrorCase kErrors[] = {
    {"Plain", ErrorCase::Runtime, "TDtMdReeRslt", "Деление на ноль",
     "Ошибка:  [Form: Unknown | Control: Unknown | Sender: TDtMdReeRslt] Деление на ноль",
     kV + "[Form: Unknown | Control: Unknown | Sender: TDtMdReeRslt] Деление на ноль"},
    {"DatabaseErrorWithHint", ErrorCase::Database, "",
     "violation of FOREIGN KEY constraint \"FK_REESTR_1\" on table \"REESTR\"",
     "Ошибка:  Нарушение защиты вторичного ключа\r"
     "(Возможно есть зависимые записи в этой или других таблицах)\r(" +
         kNoPlace + " violation of FOREIGN KEY constraint \"FK_REESTR_1\" on table \"REESTR\")",
     kV + kNoPlace + " violation of FOREIGN KEY constraint \"FK_REESTR_1\" on table \"REESTR\""},
    {"PrefixThenText", ErrorCase::Runtime, "", "<TReeAcc> Счет не найден",
     "Ошибка: <TReeAcc> " + kNoPlace + "  Счет не найден", kV + kNoPlace + "  Счет не найден"},
    {"TextBeforeThePrefixIsLost", ErrorCase::Runtime, "", "Сбой в <Kind>шаге 3",
     "Ошибка: <Kind> " + kNoPlace + " шаге 3", kV + kNoPlace + " шаге 3"},
    {"PrefixWithHint", ErrorCase::Database, "TDtMdObj",
     "<TDtMdObj> lock conflict on no wait transaction",
     "Ошибка: <TDtMdObj> В данный момент запись изменяется другим пользователем! Повторите "
     "обновление позже.\r([Form: Unknown | Control: Unknown | Sender: TDtMdObj]  lock conflict on "
     "no wait transaction)",
     kV + "[Form: Unknown | Control: Unknown | Sender: TDtMdObj]  lock conflict on no wait "
          "transaction"},
    // A ">" before the first "<" opens no prefix: the message stays whole.
    {"CloseBeforeOpenKeepsTheMessage", ErrorCase::Runtime, "", "a > b < c",
     "Ошибка:  " + kNoPlace + " a > b < c", kV + kNoPlace + " a > b < c"},
    {"OnlyAnOpeningBracket", ErrorCase::Runtime, "", "x < y", "Ошибка:  " + kNoPlace + " x < y",
     kV + kNoPlace + " x < y"},
    {"TextWithoutException", ErrorCase::TextOnly, "TfrmCalc", "Файл не найден",
     "Ошибка:  [Form: Unknown | Control: Unknown | Sender: TfrmCalc] Файл не найден",
     kV + "[Form: Unknown | Control: Unknown | Sender: TfrmCalc] Файл не найден"},
};

// A fixture of its own carries the parameter, so the plain TEST_F tests can go on using the base
// fixture without one.
class HandleAppExceptionErrors : public HandleAppExceptionTest,
                                 public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(HandleAppExceptionErrors, ShowsAnErrorBoxAndLogsOneLine) {
  const ErrorCase& c = GetParam();
  const std::time_t before = std::time(nullptr);
  if (c.kind == ErrorCase::Runtime) {
    std::runtime_error error(c.message);
    // The third argument is a decoy: when there is an exception, its own message is used.
    HandleAppException(c.sender, &error, "not this text");
  } else if (c.kind == ErrorCase::Database) {
    // The statement text is given only here; since the box and the log line are compared whole, it
    // would fail the test if it appeared in either.
    db::Error error(c.message, "SELECT 1 FROM RDB$DATABASE");
    HandleAppException(c.sender, &error, {});
  } else {
    HandleAppException(c.sender, nullptr, c.message);
  }

  ASSERT_EQ(script_->messages().size(), 1u);
  const ui::Message& shown = script_->messages()[0].message;
  EXPECT_EQ(shown.kind, ui::MessageKind::Error);
  EXPECT_EQ(shown.buttons, ui::Buttons::Ok);
  EXPECT_EQ(shown.caption, errtest::kTitle);
  EXPECT_EQ(shown.text, c.box);

  auto logged = errtest::lines(errorLogBytes());
  // A hint spreads the box over several lines, but the log still gets a single line.
  ASSERT_EQ(logged.size(), 1u);
  errtest::expectErrorLine(logged[0], c.logged, before);
  // The per-user log is a fallback, not a second copy, so it must not exist when the error log was
  // written.
  EXPECT_FALSE(std::filesystem::exists(localLog()));
}

// The case names become parts of test names, so they must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HandleAppExceptionErrors, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandleAppExceptionTest, TheLogLineIsWindows1251WithCrlf) {
  std::runtime_error error("Ёж");
  HandleAppException("T", &error, {});
  const std::string bytes = errorLogBytes();
  // Independent of the converter: "(Версия: " and "Ёж" in Windows-1251, then CR LF.
  EXPECT_THAT(bytes, HasSubstr(" | (\xC2\xE5\xF0\xF1\xE8\xFF: 3.0.1.17) [Form: "));
  // Checks the end of the line byte by byte: A8 E6 is "Ёж", followed by the line end. The next
  // check finds the first line feed at the last position, so the file holds just one line.
  EXPECT_TRUE(bytes.ends_with("] \xA8\xE6\r\n")) << bytes;
  EXPECT_EQ(bytes.find('\n'), bytes.size() - 1);
}

TEST_F(HandleAppExceptionTest, TheFrontEndNamesTheActiveFormAndControl) {
  std::runtime_error error("Сбой");
  script_->setActiveForm("frmCalcRee", "btnStart");
  HandleAppException("TDtMdReeIB", &error, {});
  // An empty control name is shown as Unknown while the form keeps its name.
  script_->setActiveForm("frmCalcRee", "");
  HandleAppException("TDtMdReeIB", &error, {});
  // Without a form there is no control either.
  script_->setActiveForm("", "btnStart");
  HandleAppException("TDtMdReeIB", &error, {});
  EXPECT_EQ(script_->texts(),
            (std::vector<std::string>{
                "Ошибка:  [Form: frmCalcRee | Control: btnStart | Sender: TDtMdReeIB] Сбой",
                "Ошибка:  [Form: frmCalcRee | Control: Unknown | Sender: TDtMdReeIB] Сбой",
                "Ошибка:  [Form: Unknown | Control: Unknown | Sender: TDtMdReeIB] Сбой"}));
}

TEST_F(HandleAppExceptionTest, ErrorsAreAppendedToTheLog) {
  const std::time_t before = std::time(nullptr);
  std::runtime_error first("первая"), second("вторая");
  HandleAppException({}, &first, {});
  HandleAppException({}, &second, {});
  auto logged = errtest::lines(errorLogBytes());
  // The second error must add to the file, not replace it, and must come after the first.
  ASSERT_EQ(logged.size(), 2u);
  errtest::expectErrorLine(logged[0], kV + kNoPlace + " первая", before);
  errtest::expectErrorLine(logged[1], kV + kNoPlace + " вторая", before);
}

// The per-user log takes the error log's line behind its own stamp, which is the only one.
void expectLocalLine(const std::string& line, const std::string& text, std::time_t before) {
  // The text is matched with [\s\S] because a dot does not match line breaks in this regex
  // grammar. A second stamp would land in this group and fail the comparison with the computer
  // name and text.
  static const std::regex kLine(R"(^(\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}:\d{2}): ([\s\S]*)\r\n$)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, kLine)) << line;
  std::time_t at = errtest::stampTime(m[1], "%d.%m.%Y %H:%M:%S");
  EXPECT_GE(at, before - 1);
  EXPECT_LE(at, std::time(nullptr) + 1);
  EXPECT_EQ(std::string(m[2]), text::toCp1251(errtest::kComputer + " | " + text));
}

TEST_F(HandleAppExceptionTest, ALogFolderThatCannotBeMadeSendsTheLineToThePerUserLog) {
  struct Case {
    const char* name;
    // Runs after the loop has set both environment variables, so a case may override the host
    // folder, as ParentMissing does.
    std::function<void(const std::filesystem::path& root)> arrange;
  } const cases[] = {
      {"FolderIsAFile",
       [](const auto& root) { mailtest::writeFile(root / "Log", "not a folder"); }},
      // Only one level is made: a missing parent is not where the log belongs.
      {"ParentMissing",
       [](const auto& root) {
         ::setenv("REESTR_HOST_DIR", (root / "gone" / "host" / "bin").c_str(), 1);
       }},
      // Five attempts fail when the file cannot be opened.
      {"FileIsAFolder",
       [](const auto& root) {
         // A folder already has the log file's name, so opening that path for writing fails.
         std::filesystem::create_directories(root / "Log" / "ErrorLog.txt");
       }},
      // Only a regular file is appended to: a link in the log's place is never followed, and
      // a dangling one does not create its target.
      {"DanglingLink",
       [](const auto& root) {
         std::filesystem::create_directories(root / "Log");
         std::filesystem::create_symlink(root / "gone", root / "Log" / "ErrorLog.txt");
       }},
      {"LinkToAnotherFile",
       [](const auto& root) {
         std::filesystem::create_directories(root / "Log");
         mailtest::writeFile(root / "victim", "theirs");
         std::filesystem::create_symlink(root / "victim", root / "Log" / "ErrorLog.txt");
       }},
      {"HardLinkToAnotherFile",
       [](const auto& root) {
         std::filesystem::create_directories(root / "Log");
         mailtest::writeFile(root / "victim", "theirs");
         // A hard link looks like any regular file by its type; only its link count, here 2, shows
         // that the content is shared with another name.
         std::filesystem::create_hard_link(root / "victim", root / "Log" / "ErrorLog.txt");
       }},
      {"Fifo",
       [](const auto& root) {
         std::filesystem::create_directories(root / "Log");
         // Opening a FIFO for writing blocks while nobody reads it, unless the open is
         // non-blocking, so a careless open would hang this test instead of failing it.
         ASSERT_EQ(::mkfifo((root / "Log" / "ErrorLog.txt").c_str(), 0600), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh root, so an obstacle or a log line from an earlier case cannot affect
    // the count of one line below.
    mailtest::TempDir root;
    mailtest::ScopedEnv host("REESTR_HOST_DIR", (root.path() / "host" / "bin").string());
    mailtest::ScopedEnv data("XDG_DATA_HOME", (root.path() / "data").string());
    c.arrange(root.path());
    const std::time_t before = std::time(nullptr);
    std::runtime_error error("Сбой записи");
    HandleAppException({}, &error, {});

    EXPECT_EQ(script_->texts().back(), "Ошибка:  " + kNoPlace + " Сбой записи");
    const auto local = root.path() / "data" / "Ornalt" / "test_common_errors.log";
    auto logged = errtest::lines(mailtest::readFile(local));
    ASSERT_EQ(logged.size(), 1u);
    expectLocalLine(logged[0], kV + kNoPlace + " Сбой записи", before);
    const auto log = root.path() / "Log" / "ErrorLog.txt";
    // The obstacle must still be in place: symlink_status does not follow a link, and the hard
    // link is known by its count above 1. A newly written log would be a regular file with one
    // link and fail both parts. For a missing path the first part is true, so the count is not
    // asked for.
    EXPECT_TRUE(!std::filesystem::is_regular_file(std::filesystem::symlink_status(log)) ||
                std::filesystem::hard_link_count(log) > 1);
    // Covers two cases at once: the target of the dangling link and the missing parent folder must
    // both remain uncreated.
    EXPECT_FALSE(std::filesystem::exists(root.path() / "gone"));
    if (std::filesystem::exists(root.path() / "victim")) {
      EXPECT_EQ(mailtest::readFile(root.path() / "victim"), "theirs");
    }
  }
}

TEST_F(HandleAppExceptionTest, ThePerUserLogIsNotFollowedThroughALinkEither) {
  // The folder is made beforehand so that the link is the only thing in the way of the write.
  std::filesystem::create_directories(localLog().parent_path());
  std::filesystem::create_symlink(root() / "elsewhere", localLog());
  EXPECT_FALSE(WriteLocalLog("Запись"));
  EXPECT_FALSE(std::filesystem::exists(root() / "elsewhere"));
}

TEST_F(HandleAppExceptionTest, WriteLocalLogStampsAndEndsTheLine) {
  const std::time_t before = std::time(nullptr);
  ASSERT_TRUE(WriteLocalLog("Запись"));
  const std::string bytes = mailtest::readFile(localLog());
  // The group takes in the line end as well, so the bytes compared below prove both the conversion
  // and the closing CR LF.
  static const std::regex kLine(R"(^\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}:\d{2}: ([\s\S]*)$)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(bytes, m, kLine)) << bytes;
  EXPECT_EQ(std::string(m[1]), "\xC7\xE0\xEF\xE8\xF1\xFC\r\n");
  // The stamp takes 19 characters: 10 for the date, one space and 8 for the time.
  EXPECT_GE(errtest::stampTime(bytes.substr(0, 19), "%d.%m.%Y %H:%M:%S"), before - 1);
}

// A front end that cannot show anything.
class BrokenFrontEnd : public ui::FrontEnd {
 public:
  ui::Answer showMessage(const ui::Message&) override { throw std::runtime_error("нет окна"); }
  std::unique_ptr<ui::ProgressView> openProgress(const std::string&, bool) override {
    throw std::runtime_error("нет окна");
  }
  void processEvents() override {}
  void setBusy(bool) override {}
  void* parentWindow() const override { return nullptr; }
  // Finding the active form fails too, so the place has to fall back to Unknown before the box is
  // even tried.
  std::string activeFormName() const override { throw std::runtime_error("нет окна"); }
};

TEST_F(HandleAppExceptionTest, ABoxThatFailsIsStillLogged) {
  const std::time_t before = std::time(nullptr);
  std::runtime_error error("Сбой");
  {
    ui::FrontEndScope<ui::FrontEnd> broken{std::make_unique<BrokenFrontEnd>()};
    EXPECT_NO_THROW(HandleAppException("T", &error, {}));
  }
  auto logged = errtest::lines(errorLogBytes());
  // The failed box is logged first, with its own reason, and then the original error, so neither
  // is lost.
  ASSERT_EQ(logged.size(), 2u);
  errtest::expectErrorLine(logged[0], "Сообщение об ошибке не показано: нет окна", before);
  errtest::expectErrorLine(logged[1], kV + "[Form: Unknown | Control: Unknown | Sender: T] Сбой",
                           before);
}

TEST_F(HandleAppExceptionTest, NeverRaises) {
  // Neither log can be written: the error log's folder and the per-user folder are files.
  mailtest::writeFile(root() / "Log", "");
  // A file stands where each folder is needed, which closes both the error log and its fallback.
  mailtest::writeFile(root() / "data", "");
  std::runtime_error error("Сбой");
  EXPECT_NO_THROW(HandleAppException("T", &error, {}));
  EXPECT_EQ(script_->messages().size(), 1u);  // the box is shown all the same
  EXPECT_FALSE(WriteErrorLog("строка"));
  EXPECT_FALSE(WriteLocalLog("строка"));

  // Now the box fails as well, leaving no way at all to report the error, and the call must still
  // return normally.
  ui::FrontEndScope<ui::FrontEnd> broken{std::make_unique<BrokenFrontEnd>()};
  EXPECT_NO_THROW(HandleAppException("T", &error, {}));
}

}  // namespace
