/*
 * Asks a function the host may export; without one the answer is false.
 */
#include "common/host_cancel.h"

#include <dlfcn.h>

#include "reestr/host_notices.h"

bool HostCancelRequested() {
  static const auto notice =
      reinterpret_cast<reestr::CancelNotice>(::dlsym(RTLD_DEFAULT, reestr::kCancelNoticeSymbol));
  return notice && notice();
}
