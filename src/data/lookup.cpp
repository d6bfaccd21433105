/*
 * Fills three in-memory tables with fixed pairs of identifier and name, and finds the name for a
 * code by scanning a table from its first row. Both getters share that scan, which moves the
 * cursor of the public table itself, so a lookup disturbs a caller who is in the middle of walking
 * the same table.
 */
#include "data/lookup.h"

TDtMdLookup* DtMdLookup = nullptr;

namespace {

using ds::FieldType;

// The name in column 1 of the row whose column 0 equals the code; the table is left on its
// first row again.
std::string nameOf(ds::MemDataSet& rows, const var::Variant& code) {
  // A Null code returns before the scan, so here the cursor stays where it was.
  if (code.isNull()) return {};
  std::string name;
  for (rows.first(); !rows.eof(); rows.next()) {
    // Code 3 in clDSUslTp passes rows 1 and 2 and stops at the third.
    if (rows.value(0) == code) {
      name = rows.value(1).text();
      break;
    }
  }
  rows.first();
  return name;
}

}  // namespace

TDtMdLookup::TDtMdLookup()
    : clDSProgramTp({{"PRGTP_ID", FieldType::SmallInt}, {"PRGTP_NAME", FieldType::String, 64}}),
      clDSRgnTp({{"RGNTP_ID", FieldType::SmallInt}, {"RGNTP_NAME", FieldType::String, 32}}),
      clDSUslTp({{"USLTP_ID", FieldType::Integer}, {"USLTP_NAME", FieldType::String, 24}}) {
  clDSProgramTp.appendRecord({1, "Медицинская помощь оказана в рамках базовой программы ОМС"});
  clDSProgramTp.appendRecord({2, "Медицинская помощь оказана сверх базовой программы ОМС"});
  clDSRgnTp.appendRecord({1, "Территориальный ФОМС"});
  clDSRgnTp.appendRecord({2, "Межтерриториальные расчеты"});
  clDSUslTp.appendRecord({1, "Стандартный"});
  clDSUslTp.appendRecord({2, "Высокотехнологичный"});
  clDSUslTp.appendRecord({3, "Дорогостоящий"});
  clDSUslTp.appendRecord({4, "Диспансеризация"});
  clDSUslTp.appendRecord({5, "\"Сотрудничество\""});
  for (ds::MemDataSet* table : {&clDSProgramTp, &clDSRgnTp, &clDSUslTp}) table->first();
}

std::string TDtMdLookup::GetProgramTypeName(const var::Variant& code) {
  return nameOf(clDSProgramTp, code);
}

std::string TDtMdLookup::GetServiceTypeName(const var::Variant& code) {
  return nameOf(clDSUslTp, code);
}
