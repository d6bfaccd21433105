/*
 * Resets a reused registry row and tests its date against a kind, where a matching exception
 * replaces the kind's dates altogether.
 */
#include "calc/kind/ree_rec.h"

#include <stdexcept>

#include <fmt/format.h>

#include "calc/kind/ree_hd_itm.h"

void ClearReeRec(TReeRec& rec) {
  const std::int32_t caseId = rec.REE_CASE_ID;
  // The fresh value zeroes REE_CASE_ID, hence the copy taken first.
  rec = TReeRec{};
  rec.REE_CASE_ID = caseId;
}

namespace {

// A filter of an exception: Null admits any value; a set filter admits only an equal value, never
// a Null one.
bool FilterMatches(const var::Variant& filter, const var::Variant& value) {
  if (filter.isNull()) return true;
  if (value.isNull()) return false;
  return filter == value;
}

var::Date RowDate(const TReeRec& rec) {
  const bool byPeriodEnd = rec.SELR_CD >= 2 && rec.SELR_CD <= 5;
  if (byPeriodEnd) return rec.DT_END;
  if (rec.VIS_DT.isNull())
    throw std::runtime_error(
        fmt::format("Не задана дата посещения строки реестра пациента с кодом: {}", rec.PRS_CD));
  return rec.VIS_DT.asDate();
}

}  // namespace

bool ReeRecInPeriod(const TReeRec& rec, const TReeHdItmParam& kind) {
  // Leaving before RowDate lets a row with Null VIS_DT through instead of throwing.
  if (kind.Excepts.empty()) return true;
  const var::Date date = RowDate(rec);
  // Order matters: the first match settles the answer, so a row outside its dates is refused even
  // if a later exception, the kind's dates or REEACCTP_ID 1 would admit it.
  for (const auto& exc : kind.Excepts) {
    if (FilterMatches(exc->RgnTpID, rec.RGNTP_CD) && FilterMatches(exc->UslTpID, rec.USLTP_ID) &&
        FilterMatches(exc->PrgTpID, rec.PRGTP_ID))
      return exc->DtBeg <= date && date <= exc->DtEnd;
  }
  if (kind.DtBeg <= date && date <= kind.DtEnd) return true;
  return rec.REEHD_ID == kind.ReeHdID && rec.REEACCTP_ID == 1;
}
