// Whether the host asked the module to stop what it does (reestr/host_notices.h): a host ended
// by a signal. Long work asks between its steps and stops as its own cancel would.
#pragma once

bool HostCancelRequested();
