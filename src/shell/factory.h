// The factory behind CREATEREEINTF, and what loading the module sets up.
//
// CreateReeIntf adopts the host's handlers, title, help file and window into app::Application
// (texts from Windows-1251 to UTF-8), installs the Qt front end when the host gave a window,
// and returns a new TReeIntfObj with one reference. A failure of the construction reaches the
// exception handler and the partly built object is still returned; nothing throws. While
// another interface object lives, the host gets a refused object (TReeIntfObj::Refused) and the
// refusal reaches the handler it passed; nothing of the live object changes.
#pragma once

#include <cstdint>

#include "reestr/prm.h"
#include "reestr/reestr.h"

namespace reestr {

void CreateReeIntf(IReeIntf** out, void* window, ReeExceptionHandler on_exception,
                   void* exception_context, ReeHelpHandler on_help, void* help_context, void* icon,
                   const char* title, const char* help_file, std::uint8_t* prm,
                   ReeHostVariant host_data) noexcept;

// The module's own parameter block, created with the defaults when the module is loaded. No
// request reads it (every request uses the host's block); it is kept as the host expects.
TReestrPrm ModulePrm();

}  // namespace reestr
