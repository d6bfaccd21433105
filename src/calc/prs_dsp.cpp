/*
 * Finds the observation status of a patient for a diagnosis code as of a date, through the
 * caller's read transaction. The first lookup loads the ids of all patients in PERSDISP and
 * prepares one statement; later lookups reuse both. Patients outside that set are answered without
 * a query.
 */
#include "calc/prs_dsp.h"

#include <exception>

#include "platform/db/statement.h"
#include "platform/db/transaction.h"

TPrsDspMap::TPrsDspMap(db::Transaction& readTx) : tx_(readTx) {}

TPrsDspMap::~TPrsDspMap() = default;

void TPrsDspMap::LoadObservedPatients() {
  tx_.ensureStarted();
  db::Statement patients{tx_, "SELECT DISTINCT PRS_CD FROM PERSDISP WHERE PRS_CD IS NOT NULL"};
  patients.execute(tx_);
  while (patients.fetch()) observed_.insert(static_cast<std::int32_t>(patients.value(0).asInt()));
  // The similarity table is joined in both directions, so a pair stored either way round matches.
  status_ = std::make_unique<db::Statement>(
      tx_,
      "SELECT DISTINCT PrsDsp.VISMD_ID_END, PrsDsp.DSPCS_CD, VisMd.VIS_DT "
      "FROM VISITUSL VisUsl "
      "JOIN VISITMED VisMd ON VisMd.VISMD_CD = VisUsl.VISMD_CD "
      "JOIN VISITDS VisDs ON VisDs.VISUSL_ID = VisUsl.VISUSL_ID "
      "JOIN PERSDISP PrsDsp ON PrsDsp.VISDS_ID_BEG = VisDs.VISDS_ID "
      "LEFT JOIN DSSMLR DsSmlr1 ON (DsSmlr1.DSUN_CD = ?) AND (DsSmlr1.DSUN_CD_SMLR = "
      "VisDs.DSUN_CD) "
      "LEFT JOIN DSSMLR DsSmlr2 ON (DsSmlr2.DSUN_CD = VisDs.DSUN_CD) AND (DsSmlr2.DSUN_CD_SMLR = "
      "?) "
      "WHERE (VisMd.VIS_DT <= ?) AND (PrsDsp.PRS_CD = ?) "
      "AND ((VisDs.DSUN_CD = ?) OR (DsSmlr1.DSUN_CD IS NOT NULL) OR (DsSmlr2.DSUN_CD IS NOT NULL)) "
      "ORDER BY VisMd.VIS_DT DESC");
  // Set last, so a load that throws is repeated by the next call.
  observedLoaded_ = true;
}

bool TPrsDspMap::GetStatus(TPrsDsp& dsp, const std::string& dsunCd, std::string& err,
                           var::Date date, var::Date dateFrom) {
  dsp.Status = -1;
  try {
    if (!observedLoaded_) LoadObservedPatients();
    // True with Status -1 means nothing found, not a failure.
    if (!observed_.contains(dsp.PrsCd)) return true;
    tx_.ensureStarted();
    status_->execute(tx_, {var::Variant{dsunCd}, var::Variant{dsunCd}, var::Variant{date},
                           var::Variant{dsp.PrsCd}, var::Variant{dsunCd}});
    // Only the first row counts: the latest matching visit not after `date`.
    if (status_->fetch()) {
      const bool ended = !status_->value(0).isNull();
      if (!ended) {
        const var::Date opened = status_->value(2).asDate();
        // For 1 to 31 March, an opening visit on 10 March gives 2, on 20 February 1.
        dsp.Status = (dateFrom <= opened && opened <= date) ? 2 : 1;
      } else {
        dsp.Status = status_->value(1).intOr(0) == 1 ? 4 : 6;
      }
    }
    status_->close();
    return true;
  } catch (const std::exception& e) {
    // Still null when the load failed before preparing it.
    if (status_) status_->close();
    err = e.what();
    return false;
  }
}
