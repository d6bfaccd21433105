// The module's only export. The interface object lives in the shell library; this file only
// gives the factory its C name and visibility.
#include "reestr/reestr.h"
#include "shell/factory.h"

extern "C" __attribute__((visibility("default"))) void CREATEREEINTF(
    IReeIntf** out, void* window, ReeExceptionHandler on_exception, void* exception_context,
    ReeHelpHandler on_help, void* help_context, void* icon, const char* title,
    const char* help_file, uint8_t* prm, ReeHostVariant host_data) {
  reestr::CreateReeIntf(out, window, on_exception, exception_context, on_help, help_context, icon,
                        title, help_file, prm, host_data);
}
