// The territorial build: one record object over every row of the registry dataset.
#include <fmt/format.h>

#include <stdexcept>

#include "output/record/rec_foms_kvr.h"

bool BuildFOMSKVRRecords(TDtMdObj& dtMdObj, ds::MemDataSet& reestr, ds::MemDataSet& blocks,
                         const TReeAccSetParams& params, std::string& lastError) {
  lastError.clear();
  // Declared outside the try so the handler can name the row; a failure while the look-ups are
  // built reports PrsId = -1.
  std::int64_t prsCd = -1;
  try {
    kvr::KvrLookups lookups{dtMdObj, reestr, params.DtBeg, params.DtEnd};
    TRecFOMSKVR rec{dtMdObj, lookups};
    for (reestr.first(); !reestr.eof(); reestr.next()) {
      prsCd = reestr.value("PRS_CD").intOr(-1);
      // The one record serves every row, so the previous row's values must go before Read.
      rec.Clear();
      if (!rec.Read(reestr, params)) throw std::runtime_error(rec.ErrorText);
      // Block rows appended for earlier records stay in blocks when a later one fails.
      if (!rec.Write(blocks, params)) throw std::runtime_error(rec.ErrorText);
    }
    return true;
  } catch (const std::exception& e) {
    lastError = fmt::format("PrsId = {}, {}", prsCd, e.what());
    return false;
  }
}

std::vector<ds::FieldDef> TfomsBlockFields(const ds::MemDataSet& blocks) {
  std::vector<ds::FieldDef> fields;
  for (int i = 0; i < blocks.fieldCount(); ++i) fields.push_back(blocks.fieldDef(i));
  // Added last, so existing fields keep their indexes, and only if absent, so the name never
  // appears twice.
  if (blocks.fieldIndex(kDateInjText) < 0)
    fields.push_back({kDateInjText, ds::FieldType::String, 254});
  return fields;
}
