// The dispensary-observation status of a patient's diagnosis at a visit:
//   1 under observation already, 2 taken under observation at this visit, 4 observation ended
//   with closing code 1, 6 ended otherwise, -1 no observation of this diagnosis (or of one
//   similar to it, DSSMLR, in either direction).
//
//   TPrsDspMap map{readTx};        // one per calculated kind
//   TPrsDsp dsp; dsp.PrsCd = 17;
//   std::string err;
//   if (!map.GetStatus(dsp, "I10", err, visitDate, visitDate)) fail(err);
//
// It reads committed rows only (the read transaction): the calculation never writes them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/variant/variant.h"

namespace db {
class Statement;
class Transaction;
}  // namespace db

struct TPrsDsp {
  std::int32_t PrsCd = 0;
  std::int16_t Status = -1;
};

class TPrsDspMap {
 public:
  explicit TPrsDspMap(db::Transaction& readTx);
  ~TPrsDspMap();
  TPrsDspMap(const TPrsDspMap&) = delete;
  TPrsDspMap& operator=(const TPrsDspMap&) = delete;

  // Sets dsp.Status from the newest observation (by the date of the visit that opened it, on or
  // before `date`); an opening visit from `dateFrom` to `date` counts as taken at this visit.
  // False with the failure's message in `err`.
  bool GetStatus(TPrsDsp& dsp, const std::string& dsunCd, std::string& err, var::Date date,
                 var::Date dateFrom);

 private:
  // One observation of the patient being looked at: how it ended and the visit and diagnosis
  // that opened it.
  struct Observation {
    var::Variant endVisit;
    var::Variant closingCode;
    var::Date opened;
    std::string dsunCd;
  };
  void Load();
  bool Similar(const std::string& a, const std::string& b) const;

  db::Transaction& tx_;
  // Read once, each by one statement: the observations of every patient (for a patient without
  // any the answer is "no status") and the pairs of similar diagnoses.
  std::map<std::int32_t, std::vector<Observation>> observations_;
  std::set<std::pair<std::string, std::string>> similar_;
  bool loaded_ = false;
};
