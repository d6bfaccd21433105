// What the host handed to the factory and the whole module reads: its exception and help
// handlers, the title (caption of every message box), the help file and its window. One per
// process, like the interface object it belongs to.
//
//   app::Application::instance().handleException(e);   // to the host, or our own handler
#pragma once

#include <exception>
#include <string>

#include "reestr/reestr.h"

namespace app {

class Application {
 public:
  static Application& instance();

  void setExceptionHandler(ReeExceptionHandler handler, void* context);
  void setHelpHandler(ReeHelpHandler handler, void* context);
  void setTitle(std::string utf8Title) { title_ = std::move(utf8Title); }
  void setHelpFile(std::string utf8HelpFile) { helpFile_ = std::move(utf8HelpFile); }
  void setWindow(void* window) { window_ = window; }

  const std::string& title() const { return title_; }
  const std::string& helpFile() const { return helpFile_; }
  void* window() const { return window_; }
  bool hasHostExceptionHandler() const { return onException_ != nullptr; }

  // Hands a failure to the host's exception handler (sender empty, the exception's class name
  // and message). Without a host handler the module's own `HandleAppException` shows and logs it.
  // Never throws.
  void handleException(const std::exception& error) noexcept;
  void handleException(std::exception_ptr error) noexcept;
  // Asks the host's help handler for help on a context number; false when there is none.
  bool showHelp(int context) noexcept;

  // Back to the state before any factory call (tests, and the interface object's destruction).
  void reset();

 private:
  ReeExceptionHandler onException_ = nullptr;
  void* exceptionContext_ = nullptr;
  ReeHelpHandler onHelp_ = nullptr;
  void* helpContext_ = nullptr;
  std::string title_;
  std::string helpFile_;
  void* window_ = nullptr;
};

// Hands a failure to the given handler as Application::handleException does with the host's
// (the module's own `HandleAppException` when `handler` is null). Never throws.
void reportTo(ReeExceptionHandler handler, void* context, const std::exception& error) noexcept;

// The class name a failure reports to the host: "EUserException", "EAbort", "EIBError" for a
// database error, "Exception" otherwise.
std::string exceptionClassName(const std::exception& error);

}  // namespace app
