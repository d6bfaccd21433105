// The interface object's workbook and identification requests.
//
//   MakeExcelRequest(rslt, prm, false);   // the registry workbook of prm.ReeAccIDList in OutDir
//
// A failure is told once. The workbooks: a failed load of the accounts in an error box, a
// failed writer through the exception handler (an exception with the result module's
// LastError); the XML request reports its own failure; the workbook request shows LastError in
// an error box. An empty LastError shows nothing. What a front end throws reaches the caller.
#pragma once

#include "reestr/prm.h"

class TDtMdReeRslt;

namespace reestr {

// The registry workbook (`services` false) or the services workbook of the accounts: true and
// "Файл <OutDir>/<file name>.xlsx успешно сформирован." when the file is written.
bool MakeExcelRequest(TDtMdReeRslt& rslt, const TReestrPrm& prm, bool services);
// The identification request of Period as XML files; the result text, cut to 255 characters,
// into ResultText. The payment types are those of the settings TPP_CD_OMS and TPP_CD_BUDGET.
bool MakePrsIdentXMLRequest(TDtMdReeRslt& rslt, TReestrPrm& prm, int tppOms, int tppBudget);
// The identification request of Period as workbooks, at PrsIdentDate.
bool MakePrsIdentXlsRequest(TDtMdReeRslt& rslt, const TReestrPrm& prm);

}  // namespace reestr
