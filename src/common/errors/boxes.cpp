/*
 * Turns each kind of message box into one call of the installed front end, differing in icon,
 * buttons and the answer that counts as consent. The caption is read from the application object
 * at every call, so a title set later shows in the next box.
 */
#include "common/errors/boxes.h"

#include <dlfcn.h>

#include "common/errors/application.h"
#include "platform/ui/service.h"
#include "reestr/host_notices.h"

namespace {

ui::Answer show(ui::MessageKind kind, const std::string& text, ui::Buttons buttons) {
  return ui::frontEnd().showMessage({kind, app::Application::instance().title(), text, buttons});
}

}  // namespace

void ShowError(const std::string& text) {
  // A host that runs unattended learns of the failure the box tells, as of the handler's.
  static const auto notice = reinterpret_cast<reestr::ErrorBoxNotice>(
      ::dlsym(RTLD_DEFAULT, reestr::kErrorBoxNoticeSymbol));
  // The symbol is looked up once, on the first error, and is null when the process does not export
  // it. The notice goes out before the box, which may wait for a user.
  if (notice) notice(text.c_str());
  show(ui::MessageKind::Error, text, ui::Buttons::Ok);
}

void ShowInfo(const std::string& text) {
  show(ui::MessageKind::Information, text, ui::Buttons::Ok);
}

void ShowWarning(const std::string& text) {
  show(ui::MessageKind::Warning, text, ui::Buttons::Ok);
}

bool AskYesNo(const std::string& text) {
  return show(ui::MessageKind::Warning, text, ui::Buttons::YesNo) == ui::Answer::Yes;
}

bool AskOkCancel(const std::string& text) {
  return show(ui::MessageKind::Confirmation, text, ui::Buttons::OkCancel) == ui::Answer::Ok;
}
