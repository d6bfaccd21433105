#include "shell/factory.h"

#include <array>
#include <memory>
#include <stdexcept>

#include "common/errors/application.h"
#include "platform/text/encoding.h"
#include "platform/ui/qt/qt_front_end.h"
#include "shell/calc_requests.h"
#include "shell/reeintfobj.h"

namespace reestr {
namespace {

// The module's own instance of the parameter block, built when the library is loaded (this
// file is always linked: it holds the factory).
struct ModuleBlock {
  std::array<std::uint8_t, kPrmSize> bytes{};
  ModuleBlock() { TReestrPrm{bytes.data()}.setDefaults(); }
};
ModuleBlock moduleBlock;

std::string hostText(const char* cp1251) {
  return cp1251 == nullptr ? std::string{} : text::fromCp1251(cp1251);
}

}  // namespace

TReestrPrm ModulePrm() {
  return TReestrPrm{moduleBlock.bytes.data()};
}

void CreateReeIntf(IReeIntf** out, void* window, ReeExceptionHandler on_exception,
                   void* exception_context, ReeHelpHandler on_help, void* help_context,
                   void* /*icon: the Linux windows take the host's icon from their parent*/,
                   const char* title, const char* help_file, std::uint8_t* prm,
                   ReeHostVariant host_data) noexcept {
  if (out != nullptr) *out = nullptr;
  // A second host in the process would take over the live object's handlers, settings and
  // lookups: it gets an object of its own that refuses every request, and the live one keeps
  // everything.
  if (TReeIntfObj::AnotherIsLive()) {
    auto refused = TReeIntfObj::Refused(on_exception, exception_context);
    if (out != nullptr) {
      refused->AddRef();
      *out = refused.release();
    }
    return;
  }
  auto& application = app::Application::instance();
  try {
    // Without a host handler the application falls back on the module's own.
    application.setExceptionHandler(on_exception, exception_context);
    application.setHelpHandler(on_help, help_context);
    application.setTitle(hostText(title));
    application.setHelpFile(hostText(help_file));
    application.setWindow(window);
    if (window != nullptr) ui::qt::install(static_cast<QWidget*>(window));
    InstallDialogFrontEnds(window);
  } catch (...) {
    application.handleException(std::current_exception());
  }
  if (out == nullptr) {
    application.handleException(
        std::invalid_argument("CREATEREEINTF: хост не передал адрес для интерфейса"));
    return;
  }
  try {
    auto object = std::make_unique<TReeIntfObj>(prm, host_data);
    object->AddRef();
    *out = object.release();  // owned by its reference count from here on
  } catch (...) {
    application.handleException(std::current_exception());
  }
}

}  // namespace reestr
