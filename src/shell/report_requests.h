// The interface object's print requests: the accounts register of the host's accounts and the
// six reports, each through the report module, with the boxes and failure channels the host
// expects.
//
//   PrintAccountsRegisterRequest(rslt, reports, prm);            // slot 6
//   HeaderReportRequest(reports, prm, &TReeReports::OpenReeHdData);  // slots 19-21, 23, 24
//
// What a front end throws reaches the caller.
#pragma once

#include <cstdint>

#include "reestr/prm.h"

class TDtMdReeRslt;
class TReeReports;
namespace ds {
class MemDataSet;
}

namespace reestr {

using ReportOpener = ds::MemDataSet* (TReeReports::*)(std::int32_t, std::int16_t);

// The register: the accounts loaded with all their services; a failure of the load or of the
// print in an error box with the module's last error.
void PrintAccountsRegisterRequest(TDtMdReeRslt& rslt, TReeReports& reports, const TReestrPrm& prm);
// A report of the calculation kind and account type: the dataset printed through ReportFile
// (shown when ShowReport), or the module's last error through the error handler. True when
// there was a dataset.
bool HeaderReportRequest(TDtMdReeRslt& rslt, TReeReports& reports, const TReestrPrm& prm,
                         ReportOpener open);
// The grouped services report: the grouping dialog first (Cancel prints it ungrouped).
bool AccountUslGroupedRequest(TDtMdReeRslt& rslt, TReeReports& reports, const TReestrPrm& prm);

}  // namespace reestr
