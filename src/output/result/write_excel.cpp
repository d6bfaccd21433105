// The workbook writers of the result module: the registry dataset and the period of the loaded
// accounts handed to the two workbook exports. A failure reaches the gate as an exception, whose
// text becomes LastError; the export shows nothing of its own.
#include "output/excel/export_excel.h"
#include "output/result/dm_ree_rslt.h"

bool TDtMdReeRslt::WriteReeExcel(const std::string& file) {
  ExportReeDMSToExcel(clDSReestr, DtMdObj, file, AccSetParams.DtBeg, AccSetParams.DtEnd);
  return true;
}

bool TDtMdReeRslt::WriteUslExcel(const std::string& file) {
  ExportReeDMSServToExcel(clDSReestr, DtMdObj, file, AccSetParams.DtBeg, AccSetParams.DtEnd);
  return true;
}
