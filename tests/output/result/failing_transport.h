// A result module whose second transport sum (code "3") fails, as a broken query would.
#pragma once

#include <stdexcept>
#include <string>

#include "output/result/dm_ree_rslt.h"

class FailingTransport : public TDtMdReeRslt {
 public:
  using TDtMdReeRslt::TDtMdReeRslt;
  var::Decimal GetTransportSum(TDtQuery& query, const std::string& idList, int& count,
                               const std::string& code) override {
    if (code == "3") throw std::runtime_error("Сумма транспорта не получена");
    return TDtMdReeRslt::GetTransportSum(query, idList, count, code);
  }
};
