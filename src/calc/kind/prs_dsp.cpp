/*
 * Works out a patient's observation status from two tables held in memory. The first GetStatus
 * call runs Load, which groups the observations by patient and keeps the pairs of similar
 * diagnoses; later calls only search these containers. A call filters one patient's observations
 * by date and diagnosis, ranks the rest and derives the status from the winner. If Load fails,
 * both containers are emptied and the next call reads again.
 */
#include "calc/kind/prs_dsp.h"

#include <exception>
#include <tuple>

#include "platform/db/statement.h"
#include "platform/db/transaction.h"

TPrsDspMap::TPrsDspMap(db::Transaction& readTx) : tx_(readTx) {}

TPrsDspMap::~TPrsDspMap() = default;

void TPrsDspMap::Load() {
  tx_.ensureStarted();
  db::Statement observations{
      tx_,
      "SELECT DISTINCT PrsDsp.PRS_CD, PrsDsp.VISMD_ID_END, PrsDsp.DSPCS_CD, VisMd.VIS_DT, "
      "VisDs.DSUN_CD FROM PERSDISP PrsDsp "
      "JOIN VISITDS VisDs ON VisDs.VISDS_ID = PrsDsp.VISDS_ID_BEG "
      "JOIN VISITUSL VisUsl ON VisUsl.VISUSL_ID = VisDs.VISUSL_ID "
      "JOIN VISITMED VisMd ON VisMd.VISMD_CD = VisUsl.VISMD_CD "
      "WHERE PrsDsp.PRS_CD IS NOT NULL"};
  observations.execute(tx_);
  while (observations.fetch()) {
    const var::Variant opened = observations.value(3);
    if (opened.isNull()) continue;  // no visit date: never on or before a date
    observations_[static_cast<std::int32_t>(observations.getInt(0))].push_back(
        {observations.value(1), observations.value(2), opened.asDate(),
         observations.value(4).stringOr("")});
  }
  db::Statement pairs{tx_, "SELECT DSUN_CD, DSUN_CD_SMLR FROM DSSMLR"};
  pairs.execute(tx_);
  while (pairs.fetch()) similar_.emplace(pairs.value(0).stringOr(""), pairs.value(1).stringOr(""));
  loaded_ = true;
}

bool TPrsDspMap::Similar(const std::string& a, const std::string& b) const {
  return similar_.contains({a, b}) || similar_.contains({b, a});
}

bool TPrsDspMap::GetStatus(TPrsDsp& dsp, const std::string& dsunCd, std::string& err,
                           var::Date date, var::Date dateFrom) {
  // This value stays for an unknown patient, for no matching observation and for a failure; only
  // the failure returns false.
  dsp.Status = -1;
  try {
    if (!loaded_) Load();
    auto patient = observations_.find(dsp.PrsCd);
    if (patient == observations_.end()) return true;
    // The newest observation of this diagnosis or a similar one opened on or before the date;
    // among several opened the same day the one not ended comes first.
    const Observation* newest = nullptr;
    // Tuples compare field by field and the greatest wins. The negated numbers prefer the lower
    // end visit, then the lower closing code: of two opened on one day and ended at visits 50 and
    // 70, -50 beats -70.
    auto rank = [](const Observation& o) {
      return std::make_tuple(o.opened.days, o.endVisit.isNull(), -o.endVisit.intOr(0),
                             -o.closingCode.intOr(0));
    };
    for (const Observation& o : patient->second) {
      if (date < o.opened) continue;
      if (o.dsunCd != dsunCd && !Similar(dsunCd, o.dsunCd)) continue;
      if (!newest || rank(*newest) < rank(o)) newest = &o;
    }
    if (!newest) return true;
    // With dateFrom 10 March and date 12 March, an open observation from 11 March gives 2 and one
    // from 5 March gives 1.
    if (newest->endVisit.isNull())
      dsp.Status = (dateFrom <= newest->opened && newest->opened <= date) ? 2 : 1;
    else
      dsp.Status = newest->closingCode.intOr(0) == 1 ? 4 : 6;
    return true;
  } catch (const std::exception& e) {
    // When Load fails midway loaded_ is still false, so rows kept from it would be appended a
    // second time by the next call.
    observations_.clear();
    similar_.clear();
    err = e.what();
    return false;
  }
}
