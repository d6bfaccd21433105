// The parameters of the accounts that the result module has loaded: their period range, the
// output format and file name of the (latest) account, its payer and the id lists as the host
// gave them. The interface object reads FileName; the record builders and writers read the rest.
#pragma once

#include <cstdint>
#include <string>

#include "platform/variant/variant.h"

struct TReeAccSetParams {
  std::int32_t ReeHdIDBeg = 0;  // period (year × 100 + month); the smallest of several accounts
  std::int32_t ReeHdIDEnd = 0;  // the largest of several accounts
  var::Date DtBeg;              // REEHDITM_DT_BEG of the kind; the smallest of several
  var::Date DtEnd;              // REEHDITM_DT_END; the largest of several
  var::Variant TppCd;           // the kind's payment type, as an integer (Null reads as 0)
  std::int32_t ReeAccID = -1;   // the single account; -1 when several are loaded
  std::int32_t FmtOutID = 0;    // output format: 0, 1, 2, 4, 5, 8
  std::uint8_t AddrFmtID = 0;   // address format of the account
  std::uint8_t AddrTpID = 0;    // address type of the account
  std::string RgnCd;
  std::string ReeAccNmb;
  var::Date ReeAccDt;
  std::string FileName;
  var::Variant FileNamePref;      // text or Null
  var::Decimal UslSmTotal{0, 2};  // the sum of the accounts' billable rows
  bool PlatReq = false;
  var::Variant CntrctTpID;
  var::Variant CntrctID;
  var::Variant PayerCode;  // INSC_CDE of the account's customer; Null without one
  bool CorrUslSmReq = false;
  var::Variant ReeAccPrice;  // the account's fixed price, or Null
  std::string RgnOkato;      // RGN_OKATO of the home region
  std::string ReeAccIDList;  // the comma list of account ids as the host gave it
  std::string UslIDList;     // the comma list of service ids; "-1": all services
};
