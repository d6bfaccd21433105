// What a host program may learn of the module besides the exception handler: a host that runs
// unattended (a script's host that must exit non-zero when a method failed) exports this C
// function from its executable, and the module calls it each time it shows an error box, with
// the box's text (UTF-8, valid for the duration of the call). A host without it is not told.
// A host that is asked to stop (a signal) exports ReeHostCancelRequested, which the module asks
// between the steps of its long work: true makes the work stop as its "Отмена" would.
//
//   extern "C" REESTR_HOST_NOTICE void ReeHostErrorBoxShown(const char* message) { ... }
//   // and the executable exports the one symbol: -Wl,--export-dynamic-symbol=ReeHostErrorBoxShown
#pragma once

#define REESTR_HOST_NOTICE [[gnu::visibility("default"), gnu::used]]

namespace reestr {

using ErrorBoxNotice = void (*)(const char* message);
inline constexpr const char kErrorBoxNoticeSymbol[] = "ReeHostErrorBoxShown";
using CancelNotice = bool (*)();
inline constexpr const char kCancelNoticeSymbol[] = "ReeHostCancelRequested";

}  // namespace reestr
