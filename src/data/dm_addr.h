// The address texts of a patient row: a coded address is unpacked through the host database's
// procedure ADDR_UNPACK_KLADR, an address stored as text is split at its commas, and the levels
// are joined with house, building, structure and flat into one line.
//
//   TDtMdAddr addr{dtMdObj};
//   std::string text;
//   addr.GetAddressText(patientRow, "_REG", text, true);
//   // "Тюменская обл., Тобольский р-н., г. Тобольск, ул. Ленина, д.5, кв.12"
//
// GetAddressText never fails: any error (a failing procedure, a missing column) gives an empty
// text, and the error goes to the per-user log so that an emptied address leaves a trace.
// UnpackKladr throws db::Error on a failed call. The procedure's statement is prepared once, on
// the read transaction of the database object, and run with the two ids as parameters.
#pragma once

#include <string>
#include <string_view>

#include "data/query.h"
#include "platform/variant/variant.h"

class TDtMdObj;

// The names and abbreviations (type words) of the five levels of an address.
struct TAddressParts {
  std::string RgnName, RgnSocr;
  std::string DistrName, DistrSocr;
  std::string TownName, TownSocr;
  std::string NaspnName, NaspnSocr;  // settlement
  std::string StrtName, StrtSocr;
};

// A coded address as the procedure returns it: the codes of the five levels and their parts.
struct TKladrAddress {
  std::string RgnCd, DistrCd, TownCd, NaspnCd, StrtCd;
  TAddressParts Parts;
};

class TDtMdAddr {
 public:
  explicit TDtMdAddr(TDtMdObj& dtMdObj);
  TDtMdAddr(const TDtMdAddr&) = delete;
  TDtMdAddr& operator=(const TDtMdAddr&) = delete;

  // The first row of ADDR_UNPACK_KLADR(addrId, strtId) (either may be Null; numbers only).
  // Nulls and a missing row give empty texts.
  TKladrAddress UnpackKladr(const var::Variant& addrId, const var::Variant& strtId);

  // The ten comma-separated values of an address stored as text, in the order region name and
  // abbreviation, district, town, settlement, street; missing values stay empty, text after the
  // tenth comma is dropped, values are not trimmed.
  static TAddressParts SplitAddressParts(std::string_view text);

  // The address of the current row of a dataset that has the patient's address columns with the
  // suffix ("_REG" or "_PLC"); the region only with `withRegion`. Empty on any error.
  void GetAddressText(const ds::DataSet& dataSet, const std::string& suffix, std::string& text,
                      bool withRegion);

 private:
  TDtQuery IBQry;
};
