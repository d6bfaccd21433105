// The registry's fixed vocabularies, the value holders that lines of lists carry, and the
// module's own number and date format.
//
//   int row = ReeFmt.GetIndex(8);               // 1: "Д.2 ОМС высокие технологии"
//   std::string name = ReeAccTp.NameByCode(2);  // "Дополнительный"
//   list.add("Стандартный", std::make_unique<TObjVar>(1));
//
// Both vocabularies are built when the module is loaded and live until it is unloaded; they are
// read-only.
#pragma once

#include <string>

#include "data/string_list.h"
#include "platform/variant/variant.h"

// One value behind a line of a list.
class TObjVar : public ListObject {
 public:
  TObjVar() = default;
  explicit TObjVar(var::Variant value) : Value(std::move(value)) {}
  var::Variant Value;
};

// The identifier of an item and a short code (at most 9 characters; the module leaves it empty).
class TCdVar : public ListObject {
 public:
  TCdVar() = default;
  explicit TCdVar(var::Variant value, std::string code = {})
      : Value(std::move(value)), Code(std::move(code)) {}
  var::Variant Value;
  std::string Code;
};

// The holder class that the check-list routines of the calculation dialog test a line for.
class TChLstBxItm : public ListObject {};

// The registry output formats: the codes of REEACCOUNT.REEACC_FMTOUT_ID with their names, in
// the order the format choosers show them.
class TReeFmt {
 public:
  TReeFmt();
  // The position in Lst of the format with this code; -1 when there is none. A line whose value
  // is Null is skipped.
  int GetIndex(int code) const;
  StringList Lst;  // names, each with a TObjVar holding the code
};

// The account types (primary, corrective, additional, reserve).
class TReeAccTp {
 public:
  TReeAccTp();
  // The name of the account type with this code; empty when there is none.
  std::string NameByCode(int code) const;
  StringList Lst;  // names, each with a TObjVar holding the code
};

extern const TReeFmt ReeFmt;
extern const TReeAccTp ReeAccTp;

// The module's format record. Numbers and dates written into files and SQL text use it
// explicitly, whatever the process locale says: decimal point ".", thousands separator ",",
// dates "dd.mm.yyyy" (var::Date::text), times "hh:nn" and "hh:nn:ss" (var::Time::text),
// currency without a symbol and with two decimals.
struct TFormatSettings {
  std::string CurrencyString;
  int CurrencyFormat = 1;
  int NegCurrFormat = 5;
  int CurrencyDecimals = 2;
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  char DateSeparator = '.';
  std::string ShortDateFormat = "dd.MM.yyyy";
  std::string ShortTimeFormat = "HH:nn";
  std::string LongTimeFormat = "HH:nn:ss";
};

extern const TFormatSettings AppFormatSettings;
