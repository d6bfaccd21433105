// The two workbooks of a registry: the registry workbook (a 43-column layout under an account
// header block) and the services workbook (17 columns, the clinic and the insurer, the total in
// words and the signature lines), both from the prepared registry dataset of the accounts.
//
//   ExportReeDMSServToExcel(rslt.clDSReestr, dtMdObj, "/srv/out/R1.xlsx", first, last);
//
// A build reads the database by the set: the diagnosis names once per code and the staff
// (DOCT) once per build, never per row; a row without a doctor gets an empty cell. An export
// throws on failure (std::runtime_error, db::Error, sheet::SheetError, files::FileError) with
// the text to show, and shows nothing itself; the file is then not written and a previous file
// of that name is kept.
#pragma once

#include <filesystem>

#include "platform/dataset/dataset.h"
#include "platform/sheet/workbook.h"
#include "platform/variant/variant.h"

class TDtMdObj;

// The registry workbook, sheet "Реестр по ДМС".
void ExportReeDMSToExcel(ds::DataSet& reeDataSet, TDtMdObj& dtMdObj,
                         const std::filesystem::path& file, var::Date firstDay, var::Date lastDay);
// The services workbook, sheet "Реестр по ДМС", with the current clinic of the settings.
void ExportReeDMSServToExcel(ds::DataSet& reeDataSet, TDtMdObj& dtMdObj,
                             const std::filesystem::path& file, var::Date firstDay,
                             var::Date lastDay);

// The same workbooks laid out in memory, not saved.
void BuildReeDMSWorkbook(sheet::Workbook& book, ds::DataSet& reeDataSet, TDtMdObj& dtMdObj,
                         var::Date firstDay, var::Date lastDay);
void BuildReeDMSServWorkbook(sheet::Workbook& book, ds::DataSet& reeDataSet, TDtMdObj& dtMdObj,
                             var::Date firstDay, var::Date lastDay);

// Pieces of the layouts that the identification workbooks share.
namespace excel {
// A date or timestamp as the module writes one in text: "dd.mm.yyyy", with " hh:nn:ss" only
// when it has a time of day; "" for Null.
std::string DateText(const var::Variant& value);
// "%.2f" of sum / price when the price is at least 0.01, else "" (exact decimal arithmetic,
// half away from zero).
std::string QuantityText(const var::Variant& sum, const var::Variant& price);
}  // namespace excel
