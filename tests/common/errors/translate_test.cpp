/*
 * Checks TranslateDBError, which turns an English message of the database engine into a Russian
 * hint for the user. Each row of a table pairs a message with the exact hint expected, and a
 * single parameterised test runs once per row. The rows pin down which rules heed letter case,
 * which rule wins when several match, and that a message without a matching rule comes back
 * unchanged.
 */
#include <gtest/gtest.h>

#include "common/errors/error_handler.h"

namespace {

struct HintCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest demands.
  const char* name;
  const char* message;
  // A std::string rather than a literal, because many rows build it by appending kAdmin.
  std::string hint;  // the expected result; the message itself when no rule matches
};

// GoogleTest finds this function through the namespace of HintCase, so the two must stay together.
// Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const HintCase& c, std::ostream* os) {
  *os << c.name;
}

// The advice that ends many hints, set off by a lone "\r" with no "\n"; the comparison is exact,
// so that character counts. It must stay above the table, since objects in one file are
// initialised in the order of their definition and the rows copy this text.
const std::string kAdmin = "\r(Обратитесь к администратору базы данных)";

// One row per rule; "exact" rules are shown failing on other case, "any" rules matching it.
// The texts of the exact rules are synthetic: the server words its messages differently.
const HintCase kHints[] = {
    // 1 and 19: only the correctly spelled engine text reaches rule 1; 19 needs its own typo.
    {"Rule1AnyCase",
     "an error occurred while attempting to initialize the borland database engine (error $2501)",
     "Обнаружена ошибка при попытке инициализации библиотек Borland Database Engine (BDE)\r"
     "(Обратитесь к системному администратору)"},
    {"Rule19OnlyWithItsTypo",
     "An error iccurred while attempting to initialize the Borland Database Engine",
     "Ошибка при попытке инициализации BDE\r(На Вашем компьютере не установлена библиотека BDE, "
     "обратитесь к администратору базы данных)"},

    {"Rule2Exact", "index PERSPAR_IND1 rejects the row",
     "Попытка записать двух представителей с одинаковыми родственными отношениями\r"
     "(Измените родственное отношение)"},
    {"Rule2OtherCase", "index perspar_ind1 rejects the row", "index perspar_ind1 rejects the row"},

    {"Rule4Exact", "violation of FOREIGN KEY constraint \"FK_REESTR_1\" on table \"REESTR\"",
     "Нарушение защиты вторичного ключа\r"
     "(Возможно есть зависимые записи в этой или других таблицах)"},
    {"Rule4OtherCase", "VIOLATION OF FOREIGN KEY constraint",
     "VIOLATION OF FOREIGN KEY constraint"},

    {"Rule6Exact", "Your user name and password are not defined. Ask your database administrator",
     "Ваше имя и пароль не определены" + kAdmin},
    {"Rule6OtherCase", "your user name and password are not defined",
     "your user name and password are not defined"},

    {"Rule7Exact", "no permission for read/select access to TABLE PERSON",
     "У Вас нет необходимого доступа на чтение данных" + kAdmin},
    {"Rule7OtherCase", "No permission for read/select access",
     "No permission for read/select access"},

    {"Rule8AnyCase", "NO PERMISSION FOR DELETE/WRITE access to TABLE REESTR",
     "У Вас нет необходимого доступа на удаление/запись данных" + kAdmin},
    {"Rule9AnyCase", "No Permission For Insert/Write access",
     "У Вас нет необходимого доступа на добавление/запись данных" + kAdmin},
    {"Rule10AnyCase", "no permission for UPDATE/WRITE",
     "У Вас нет необходимого доступа на изменение/запись данных" + kAdmin},
    {"Rule14RepeatsRule10", "no permission for update/write access to TABLE REESTR",
     "У Вас нет необходимого доступа на изменение/запись данных" + kAdmin},

    // 12: what follows the pattern names the object, wherever the pattern stands.
    {"Rule12AtTheStart", "no permission for execute access to PROCEDURE GET_PERSHIST",
     "У Вас нет необходимого доступа к PROCEDURE GET_PERSHIST" + kAdmin},
    {"Rule12InsideTheMessage",
     "unsuccessful metadata update\nno permission for execute access to PROCEDURE DROUND",
     "У Вас нет необходимого доступа к PROCEDURE DROUND" + kAdmin},
    {"Rule12OtherCase", "NO PERMISSION FOR EXECUTE ACCESS TO PROCEDURE X",
     "NO PERMISSION FOR EXECUTE ACCESS TO PROCEDURE X"},

    // 13 replaces 3 and 5 for each of their patterns.
    {"Rule13OverRule3", "attempt to store duplicate value (visible to active transactions)",
     "Конфликт первичного или уникального ключа\r"
     "(Возможно есть повторяющиеся значения ключевых полей)"},
    {"Rule13OverRule5Primary", "violation of PRIMARY or UNIQUE KEY constraint \"PK_REESTR\"",
     "Конфликт первичного или уникального ключа\r"
     "(Возможно есть повторяющиеся значения ключевых полей)"},
    {"Rule13OverRule5KeyViolation", "Key violation.",
     "Конфликт первичного или уникального ключа\r"
     "(Возможно есть повторяющиеся значения ключевых полей)"},
    {"Rule13OtherCase", "KEY VIOLATION", "KEY VIOLATION"},

    {"Rule15AnyCase", "Database name is missing", "Ошибочное имя базы данных"},
    {"Rule16AnyCase", "Invalid argument to date encode",
     "Ошибочный аргумент для функции кодировки даты"},
    {"Rule18AnyCase", "Press the Escape key to cancel",
     "Некорректное входное значение. Используйте клавишу [Esc] для отмены изменений"},
    {"Rule20AnyCase", "OPERATION ABORTED", "Операция отклонена"},

    // 21 replaces 11, 22 replaces 17.
    {"Rule21OverRule11", "Lock Conflict On No Wait Transaction",
     "В данный момент запись изменяется другим пользователем! Повторите обновление позже."},
    {"Rule22OverRule17", "'31.02.2025' is not a valid date", "Некорректная дата!"},

    // Several rules: the last in the table wins.
    {"LaterRuleWinsOverEarlier", "violation of FOREIGN KEY; lock conflict on no wait transaction",
     "В данный момент запись изменяется другим пользователем! Повторите обновление позже."},
    {"Rule15WinsOverRule12", "no permission for execute access to X; database name is missing",
     "Ошибочное имя базы данных"},
    {"Rule22WinsOverRule13", "Key violation: '1.1' is not a valid date", "Некорректная дата!"},

    // No rule.
    {"NoRule", "Деление на ноль", "Деление на ноль"},
    {"Empty", "", ""},
};

// Carries one row into the test through GetParam(). A new rule needs only new rows: one that
// matches, one in other letter case, and one for each earlier rule whose messages it also catches.
class TranslateDBErrorTable : public ::testing::TestWithParam<HintCase> {};

// Worked example: "Key violation: '1.1' is not a valid date" matches rules 13 and 22, and the
// later one gives "Некорректная дата!". Rule 12 builds its hint from the message: of "unsuccessful
// metadata update\nno permission for execute access to PROCEDURE DROUND" it keeps only "PROCEDURE
// DROUND", puts it after the Russian text and adds kAdmin. Reordering the rules can therefore
// change the hint even if no pattern changes.
TEST_P(TranslateDBErrorTable, GivesTheHintOfTheLastMatchingRule) {
  EXPECT_EQ(TranslateDBError(GetParam().message), GetParam().hint);
}

// The lambda names each test after its row, as in
// Rules/TranslateDBErrorTable.GivesTheHintOfTheLastMatchingRule/Rule2Exact. Without it the tests
// would be numbered, and a new row would shift the numbers after it.
INSTANTIATE_TEST_SUITE_P(Rules, TranslateDBErrorTable, ::testing::ValuesIn(kHints),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
