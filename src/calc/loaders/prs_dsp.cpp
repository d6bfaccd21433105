/*
 * Finds the state of a patient's observation for one diagnosis at a date. GetStatus drives the
 * rest: the first call reads the reference tables and prepares the observation statement, and a
 * change of patient replaces the single cached list. The choice itself is made in memory, so
 * asking patient by patient keeps the queries few.
 */
#include "calc/loaders/prs_dsp.h"

#include <exception>
#include <tuple>

#include "platform/db/statement.h"
#include "platform/db/transaction.h"

TPrsDspMap::TPrsDspMap(db::Transaction& readTx) : tx_(readTx) {}

TPrsDspMap::~TPrsDspMap() = default;

void TPrsDspMap::LoadReference() {
  tx_.ensureStarted();
  db::Statement patients{tx_, "SELECT DISTINCT PRS_CD FROM PERSDISP WHERE PRS_CD IS NOT NULL"};
  patients.execute(tx_);
  while (patients.fetch()) observed_.insert(static_cast<std::int32_t>(patients.value(0).asInt()));
  db::Statement pairs{tx_, "SELECT DSUN_CD, DSUN_CD_SMLR FROM DSSMLR"};
  pairs.execute(tx_);
  while (pairs.fetch()) similar_.emplace(pairs.value(0).stringOr(""), pairs.value(1).stringOr(""));
  observations_ = std::make_unique<db::Statement>(
      tx_,
      "SELECT DISTINCT PrsDsp.VISMD_ID_END, PrsDsp.DSPCS_CD, VisMd.VIS_DT, VisDs.DSUN_CD "
      "FROM VISITUSL VisUsl "
      "JOIN VISITMED VisMd ON VisMd.VISMD_CD = VisUsl.VISMD_CD "
      "JOIN VISITDS VisDs ON VisDs.VISUSL_ID = VisUsl.VISUSL_ID "
      "JOIN PERSDISP PrsDsp ON PrsDsp.VISDS_ID_BEG = VisDs.VISDS_ID "
      "WHERE PrsDsp.PRS_CD = ?");
  referenceLoaded_ = true;
}

// The flag stays down while the list is rebuilt, so a failure halfway cannot leave a partial list
// to be taken for the patient's.
void TPrsDspMap::LoadPatient(std::int32_t prsCd) {
  patientObservations_.clear();
  patientLoaded_ = false;
  tx_.ensureStarted();
  observations_->execute(tx_, {var::Variant{prsCd}});
  while (observations_->fetch()) {
    const var::Variant opened = observations_->value(2);
    if (opened.isNull()) continue;  // no visit date: never on or before a date
    patientObservations_.push_back({observations_->value(0), observations_->value(1),
                                    opened.asDate(), observations_->value(3).stringOr("")});
  }
  observations_->close();
  patient_ = prsCd;
  patientLoaded_ = true;
}

bool TPrsDspMap::Similar(const std::string& a, const std::string& b) const {
  return similar_.contains({a, b}) || similar_.contains({b, a});
}

bool TPrsDspMap::GetStatus(TPrsDsp& dsp, const std::string& dsunCd, std::string& err,
                           var::Date date, var::Date dateFrom) {
  dsp.Status = -1;
  try {
    if (!referenceLoaded_) LoadReference();
    // Status is already -1 here, so a patient without observations gets a successful "none"
    // without a query.
    if (!observed_.contains(dsp.PrsCd)) return true;
    if (!patientLoaded_ || patient_ != dsp.PrsCd) LoadPatient(dsp.PrsCd);
    // The newest observation of this diagnosis or a similar one opened on or before the date;
    // among several opened the same day the one not ended comes first.
    const Observation* newest = nullptr;
    // Past the day and the open end, the negated numbers prefer the lower end visit, then the
    // lower closing code: of end visits 50 and 70, -50 beats -70. A full tie keeps the row read
    // first.
    auto rank = [](const Observation& o) {
      return std::make_tuple(o.opened.days, o.endVisit.isNull(), -o.endVisit.intOr(0),
                             -o.closingCode.intOr(0));
    };
    for (const Observation& o : patientObservations_) {
      if (date < o.opened) continue;
      if (o.dsunCd != dsunCd && !Similar(dsunCd, o.dsunCd)) continue;
      if (!newest || rank(*newest) < rank(o)) newest = &o;
    }
    if (!newest) return true;
    // With dateFrom 1 March and date 31 March, an open observation begun on 10 March gives 2 and
    // one begun on 10 February gives 1. An ended one gives 4 for closing code 1 and 6 for any
    // other, Null included.
    if (newest->endVisit.isNull())
      dsp.Status = (dateFrom <= newest->opened && newest->opened <= date) ? 2 : 1;
    else
      dsp.Status = newest->closingCode.intOr(0) == 1 ? 4 : 6;
    return true;
  } catch (const std::exception& e) {
    // The statement does not exist yet when LoadReference itself failed.
    if (observations_) observations_->close();
    patientLoaded_ = false;
    err = e.what();
    return false;
  }
}
