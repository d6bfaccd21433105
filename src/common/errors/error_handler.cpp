#include "common/errors/error_handler.h"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "common/errors/boxes.h"
#include "common/errors/email.h"
#include "common/errors/error_log.h"
#include "common/exceptions.h"
#include "platform/sys/sys.h"
#include "platform/text/encoding.h"
#include "platform/ui/service.h"

namespace {

constexpr std::string_view kUnknown = "Unknown";
constexpr std::string_view kAskDbAdmin = "(Обратитесь к администратору базы данных)";
constexpr std::string_view kNoUpdate = "У Вас нет необходимого доступа на изменение/запись данных";

enum class Case { Exact, Any };

// One row of the hint table: the message matches when it holds one of the patterns.
struct Rule {
  std::vector<std::string_view> patterns;
  Case match;
  std::string_view hint;
  std::string_view advice;  // after a carriage return; empty: the hint alone
  bool objectName = false;  // the hint is followed by what comes after the pattern
};

// Tested in this order; every rule that matches replaces the result, so the last one wins.
const std::vector<Rule>& rules() {
  static const std::vector<Rule> kRules = {
      {{"An error occurred while attempting to initialize the Borland Database Engine"},
       Case::Any,
       "Обнаружена ошибка при попытке инициализации библиотек Borland Database Engine (BDE)",
       "(Обратитесь к системному администратору)"},
      {{"PERSPAR_IND1"},
       Case::Exact,
       "Попытка записать двух представителей с одинаковыми родственными отношениями",
       "(Измените родственное отношение)"},
      {{"attempt to store duplicate value"},
       Case::Exact,
       "Попытка записать дублируемое значение",
       "(Возможно такая запись уже существует)"},
      {{"violation of FOREIGN KEY"},
       Case::Exact,
       "Нарушение защиты вторичного ключа",
       "(Возможно есть зависимые записи в этой или других таблицах)"},
      {{"violation of PRIMARY or UNIQUE KEY", "Key violation"},
       Case::Exact,
       "Нарушение защиты первичного или уникального ключа",
       "(Возможно есть записи с таким же ключем в этой таблице)"},
      {{"Your user name and password are not defined"},
       Case::Exact,
       "Ваше имя и пароль не определены",
       kAskDbAdmin},
      {{"no permission for read/select"},
       Case::Exact,
       "У Вас нет необходимого доступа на чтение данных",
       kAskDbAdmin},
      {{"no permission for delete/write"},
       Case::Any,
       "У Вас нет необходимого доступа на удаление/запись данных",
       kAskDbAdmin},
      {{"no permission for insert/write"},
       Case::Any,
       "У Вас нет необходимого доступа на добавление/запись данных",
       kAskDbAdmin},
      {{"no permission for update/write"}, Case::Any, kNoUpdate, kAskDbAdmin},
      {{"lock conflict on no wait transaction"},
       Case::Any,
       "Конфликт блокировок на транзакции без ожидания",
       "(Повторите процедуру через некоторое время)"},
      {{"no permission for execute access to"},
       Case::Exact,
       "У Вас нет необходимого доступа к",
       kAskDbAdmin,
       true},
      {{"violation of PRIMARY or UNIQUE KEY", "attempt to store duplicate value", "Key violation"},
       Case::Exact,
       "Конфликт первичного или уникального ключа",
       "(Возможно есть повторяющиеся значения ключевых полей)"},
      {{"no permission for update/write access"}, Case::Any, kNoUpdate, kAskDbAdmin},
      {{"database name is missing"}, Case::Any, "Ошибочное имя базы данных", {}},
      {{"invalid argument to date encode"},
       Case::Any,
       "Ошибочный аргумент для функции кодировки даты",
       {}},
      {{"is not a valid date"}, Case::Any, "Некорректное значение даты", {}},
      {{"escape key"},
       Case::Any,
       "Некорректное входное значение. Используйте клавишу [Esc] для отмены изменений",
       {}},
      // "iccurred" as the engine never wrote it: this rule cannot fire, rule 1 covers the text.
      {{"An error iccurred while attempting to initialize the Borland Database Engine"},
       Case::Any,
       "Ошибка при попытке инициализации BDE",
       "(На Вашем компьютере не установлена библиотека BDE, обратитесь к администратору базы "
       "данных)"},
      {{"Operation aborted"}, Case::Any, "Операция отклонена", {}},
      {{"lock conflict on no wait transaction"},
       Case::Any,
       "В данный момент запись изменяется другим пользователем! Повторите обновление позже.",
       {}},
      {{"is not a valid date"}, Case::Any, "Некорректная дата!", {}},
  };
  return kRules;
}

// The position just after the first pattern of the rule found in the text, or npos.
std::size_t matchEnd(const Rule& rule, std::string_view text, const std::string& upperText) {
  for (std::string_view pattern : rule.patterns) {
    std::size_t pos =
        rule.match == Case::Exact ? text.find(pattern) : upperText.find(text::upper(pattern));
    if (pos != std::string::npos) return pos + pattern.size();
  }
  return std::string::npos;
}

struct Split {
  std::string prefix;   // "<...>" or empty
  std::string message;  // what follows the prefix
};

// A leading "<word>" is shown before the hint. Only a "<" that comes before the first ">" opens a
// prefix; otherwise the message stays whole.
Split splitPrefix(std::string_view message) {
  std::size_t open = message.find('<');
  std::size_t close = message.find('>');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return {{}, std::string(message)};
  }
  return {std::string(message.substr(open, close - open + 1)),
          std::string(message.substr(close + 1))};
}

// A name the front end reports, or empty when it has none or fails to tell.
std::string nameOr(std::string (ui::FrontEnd::*name)() const) {
  try {
    return (ui::frontEnd().*name)();
  } catch (...) {
    return {};
  }
}

}  // namespace

std::string TranslateDBError(std::string_view text) {
  std::string result(text);
  const std::string upperText = text::upper(text);
  for (const Rule& rule : rules()) {
    std::size_t end = matchEnd(rule, text, upperText);
    if (end == std::string::npos) continue;
    result = std::string(rule.hint);
    if (rule.objectName) result += text.substr(end);
    if (!rule.advice.empty()) {
      result += '\r';
      result += rule.advice;
    }
  }
  return result;
}

std::string GetFileVersionText(const std::filesystem::path& file) {
  try {
    return sys::fileVersion(file);
  } catch (...) {
    return {};
  }
}

bool IsWine() {
  return sys::isWine();
}

void HandleAppException(std::string_view senderClass, const std::exception* error,
                        std::string_view text) noexcept {
  try {
    if (dynamic_cast<const EAbort*>(error) != nullptr) return;
    const bool userError = dynamic_cast<const EUserException*>(error) != nullptr;

    std::string form = nameOr(&ui::FrontEnd::activeFormName);
    std::string control = form.empty() ? std::string() : nameOr(&ui::FrontEnd::activeControlName);
    if (form.empty()) form = kUnknown;
    if (control.empty()) control = kUnknown;
    const std::string_view sender = senderClass.empty() ? kUnknown : senderClass;

    const Split split = splitPrefix(error != nullptr ? std::string_view(error->what()) : text);
    const std::string hint = TranslateDBError(split.message);
    const bool hinted = hint != split.message;
    const std::string where = fmt::format("[Form: {} | Control: {} | Sender: {}] {}", form, control,
                                          sender, split.message);

    try {
      if (userError) {
        ShowWarning(fmt::format("Ошибка: {} {}", split.prefix, hinted ? hint : split.message));
      } else if (hinted) {
        ShowError(fmt::format("Ошибка: {} {}\r({})", split.prefix, hint, where));
      } else {
        ShowError(fmt::format("Ошибка: {} {}", split.prefix, where));
      }
    } catch (const std::exception& e) {
      // A box that cannot be shown must not stop the record of the error.
      WriteErrorLog(fmt::format("Сообщение об ошибке не показано: {}", e.what()));
    }

    if (userError || IsWine()) return;
    std::string version;
    try {
      version = GetFileVersionText(sys::hostExecutablePath());
    } catch (...) {
    }
    const std::string record = fmt::format("(Версия: {}) {}", version, where);
    WriteErrorLog(record);
    if (TEMail::Configured()) {
      TEMail mail;
      if (!mail.Send(record)) WriteErrorLog(mail.LastError);
    }
  } catch (...) {
    // The handler is the last stop of an error: nothing leaves it.
  }
}
