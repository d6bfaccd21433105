/*
 * Passes the host's workbook and identification requests to the result module and turns its
 * outcome into a box, an exception or a result text.
 */
#include "shell/sheet_requests.h"

#include <fmt/format.h>

#include <stdexcept>
#include <string>

#include "common/errors/boxes.h"
#include "output/result/dm_ree_rslt.h"
#include "platform/text/encoding.h"

namespace reestr {

// The load must come first: the writers receive only the directory, so the choice of accounts and
// services reaches them through rslt.
bool MakeExcelRequest(TDtMdReeRslt& rslt, const TReestrPrm& prm, bool services) {
  if (!rslt.LoadAccountParams(prm.ReeAccIDList(), prm.UslIDList())) {
    if (!rslt.LastError.empty()) ShowError(rslt.LastError);
    return false;
  }
  const std::string outDir = prm.OutDir();
  const bool written = services ? rslt.MakeExcel2(outDir) : rslt.MakeExcel(outDir);
  if (!written) {
    // To the exception handler, once; an empty text has been told already.
    if (!rslt.LastError.empty()) throw std::runtime_error(rslt.LastError);
    return false;
  }
  // The file's real name: the workbooks are Office Open XML.
  ShowInfo(fmt::format("Файл {}/{}.xlsx успешно сформирован.", outDir, rslt.AccSetParams.FileName));
  return true;
}

bool MakePrsIdentXMLRequest(TDtMdReeRslt& rslt, TReestrPrm& prm, int tppOms, int tppBudget) {
  std::string resultText;
  // The two payment types travel as one list in text form: 1 and 2 become "1, 2".
  const bool ok = rslt.MakePrsIdentXML(prm.OutDir(), prm.FileName(), prm.Period(), prm.RgnCdList(),
                                       fmt::format("{}, {}", tppOms, tppBudget), resultText);
  // Set on failure as well, so the host can read the text whatever the result.
  prm.setResultText(text::left(resultText, 255));
  return ok;
}

bool MakePrsIdentXlsRequest(TDtMdReeRslt& rslt, const TReestrPrm& prm) {
  // Only the date part is kept; a time of day in PrsIdentDate is dropped.
  const var::Date identDate = var::Timestamp::fromDateTime(prm.PrsIdentDate()).date;
  const bool ok = rslt.MakePrsIdentXls(prm.OutDir(), prm.FileName(), prm.Period(), identDate);
  if (!ok && !rslt.LastError.empty()) ShowError(rslt.LastError);
  return ok;
}

}  // namespace reestr
