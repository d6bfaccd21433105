/*
 * Keeps the host's callbacks in one process-wide object and routes failures and help requests to
 * them. Each failure ends up in reportTo, which picks the host's handler or the module's own.
 * Exceptions are stopped at these entry points, because the callers are noexcept and the host must
 * not see them.
 */
#include "common/errors/application.h"

#include "common/errors/error_handler.h"
#include "common/exceptions.h"
#include "platform/db/error.h"

namespace app {
namespace {

// The host's help command for a help context number.
constexpr std::uint16_t kHelpContext = 0x0001;

}  // namespace

Application& Application::instance() {
  static Application application;
  return application;
}

void Application::setExceptionHandler(ReeExceptionHandler handler, void* context) {
  onException_ = handler;
  exceptionContext_ = context;
}

void Application::setHelpHandler(ReeHelpHandler handler, void* context) {
  onHelp_ = handler;
  helpContext_ = context;
}

void Application::handleException(const std::exception& error) noexcept {
  reportTo(onException_, exceptionContext_, error);
}

void reportTo(ReeExceptionHandler handler, void* context, const std::exception& error) noexcept {
  try {
    if (handler == nullptr) {
      HandleAppException({}, &error, {});
      return;
    }
    const std::string className = exceptionClassName(error);
    const std::string message = error.what();
    // The report only points into the two local strings, so its texts are valid just for the
    // duration of the handler call; a handler that keeps them must copy them.
    const ReeError report{className.c_str(), message.c_str()};
    handler(context, nullptr, &report);
  } catch (...) {
    // Nothing crosses back into the host.
  }
}

void Application::handleException(std::exception_ptr error) noexcept {
  // Rethrowing an empty exception_ptr is undefined behaviour, so it is dropped here without a
  // report.
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    handleException(e);
  } catch (...) {
    // Something thrown that is not a std::exception has no message to read, so it is reported
    // under the class name "Exception" with this fixed text.
    handleException(std::runtime_error("Неизвестная ошибка"));
  }
}

bool Application::showHelp(int context) noexcept {
  if (onHelp_ == nullptr) return false;
  try {
    bool callHelp = true;
    // A handler that throws gives the same false as a missing one.
    return onHelp_(helpContext_, kHelpContext, static_cast<intptr_t>(context), &callHelp);
  } catch (...) {
    return false;
  }
}

void Application::reset() {
  *this = Application();
}

std::string exceptionClassName(const std::exception& error) {
  // The first matching cast decides the name, so a class derived from one of these types is
  // reported under that base's name.
  if (dynamic_cast<const EUserException*>(&error) != nullptr) return "EUserException";
  if (dynamic_cast<const EAbort*>(&error) != nullptr) return "EAbort";
  if (dynamic_cast<const db::Error*>(&error) != nullptr) return "EIBError";
  return "Exception";
}

}  // namespace app
