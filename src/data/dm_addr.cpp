/*
 * Turns the address columns of a patient row into one line of text. GetAddressText gets the parts
 * from UnpackKladr when the row has an ADDR_ID and from SplitAddressParts when it has only text;
 * both give the same TAddressParts, so one joining path serves both. UnpackKladr calls share one
 * query, which is closed after its first row is read. Errors travel as exceptions up to
 * GetAddressText, which ends them.
 */
#include "data/dm_addr.h"

#include <fmt/format.h>

#include <exception>

#include "common/errors/error_log.h"
#include "data/dtmdobj.h"
#include "platform/text/encoding.h"

namespace {

// The casts fix both parameters as INTEGER, whatever types the procedure declares.
const char* const kUnpack =
    "SELECT * FROM ADDR_UNPACK_KLADR(CAST(? AS INTEGER), CAST(? AS INTEGER))";

// A column of the row as text; Null is empty. A column the dataset lacks throws.
std::string Column(const ds::DataSet& row, const std::string& name) {
  return row.value(name).stringOr("");
}

// Region and district: "name abbreviation., ".
std::string NameFirst(const std::string& name, const std::string& socr) {
  // The level brings its own trailing separator, so levels can be appended one after another and
  // an empty one leaves no stray comma.
  return name.empty() ? std::string{} : fmt::format("{} {}., ", name, socr);
}

// Town and settlement: "abbreviation. name, ", or "name, " without an abbreviation.
std::string SocrFirst(const std::string& name, const std::string& socr) {
  if (name.empty()) return {};
  return socr.empty() ? fmt::format("{}, ", name) : fmt::format("{}. {}, ", socr, name);
}

// Callers pass number and letter joined, so a label is printed when either of them has text.
bool Blank(const std::string& s) {
  return text::trim(s).empty();
}

}  // namespace

// The query takes the read transaction current at construction; a later SetReadTransaction on the
// database object does not reach it.
TDtMdAddr::TDtMdAddr(TDtMdObj& dtMdObj) : IBQry(dtMdObj.ReadTransaction(), true) {}

TKladrAddress TDtMdAddr::UnpackKladr(const var::Variant& addrId, const var::Variant& strtId) {
  // Only numbers reach the procedure (an id given as other text is refused here).
  auto id = [](const var::Variant& v) {
    return v.isNull() ? var::Variant{} : var::Variant{v.asInt()};
  };
  // Setting the same text again is avoided so that the statement prepared by the first call is
  // reused.
  if (IBQry.SQL() != kUnpack) IBQry.SetSQL(kUnpack);
  TKladrAddress a;
  IBQry.Open({id(addrId), id(strtId)});
  if (!IBQry.eof()) {
    auto v = [&](const char* name) { return Column(IBQry, name); };
    a.RgnCd = v("RGN_CD");
    a.DistrCd = v("DISTR_CD");
    a.TownCd = v("TOWN_CD");
    a.NaspnCd = v("NASPN_CD");
    a.StrtCd = v("STRT_CD");
    a.Parts = {v("RGN_NAME"),  v("RGN_SOCR"),   v("DISTR_NAME"), v("DISTR_SOCR"), v("TOWN_NAME"),
               v("TOWN_SOCR"), v("NASPN_NAME"), v("NASPN_SOCR"), v("STRT_NAME"),  v("STRT_SOCR")};
  }
  IBQry.close();
  return a;
}

TAddressParts TDtMdAddr::SplitAddressParts(std::string_view text) {
  TAddressParts p;
  // The order of the pointers is the order of the values in the stored text; changing it moves
  // values to other levels.
  std::string* parts[] = {&p.RgnName,  &p.RgnSocr,   &p.DistrName, &p.DistrSocr, &p.TownName,
                          &p.TownSocr, &p.NaspnName, &p.NaspnSocr, &p.StrtName,  &p.StrtSocr};
  std::size_t index = 0;
  while (index < std::size(parts)) {
    const std::size_t comma = text.find(',');
    *parts[index++] = std::string{text.substr(0, comma)};
    // Without a comma the whole rest was just stored: "A,B,C" fills RgnName, RgnSocr and
    // DistrName, and the other seven stay empty.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return p;
}

void TDtMdAddr::GetAddressText(const ds::DataSet& dataSet, const std::string& suffix,
                               std::string& text, bool withRegion) {
  text.clear();
  try {
    auto col = [&](const char* name) { return Column(dataSet, name + suffix); };
    // Read directly and not through Column, because Null must stay distinct from an empty text: it
    // selects the split of PRS_ADDR.
    const var::Variant addrId = dataSet.value("ADDR_ID" + suffix);
    const TAddressParts p = addrId.isNull()
                                ? SplitAddressParts(col("PRS_ADDR"))
                                : UnpackKladr(addrId, dataSet.value("STRT_ID" + suffix)).Parts;

    // Unlike the levels above, the street ends without a comma; the labels that follow bring
    // theirs.
    const std::string street =
        p.StrtName.empty()
            ? std::string{}
            : (p.StrtSocr.empty() ? p.StrtName : fmt::format("{}. {}", p.StrtSocr, p.StrtName));
    const std::string houseNmb = col("PRS_HS_NMB"), houseLit = col("PRS_HS_LIT");
    const std::string crpsNmb = col("PRS_CRPS_NMB"), crpsLit = col("PRS_CRPS_LIT");
    const std::string strnNmb = col("PRS_STRN_NMB"), strnLit = col("PRS_STRN_LIT");
    const std::string flat = col("PRS_KV");

    std::string house;
    if (!Blank(houseNmb + houseLit)) house = street.empty() ? " д." : ", д.";

    std::string out;
    if (withRegion) out += NameFirst(p.RgnName, p.RgnSocr);
    out += NameFirst(p.DistrName, p.DistrSocr);
    out += SocrFirst(p.TownName, p.TownSocr);
    out += SocrFirst(p.NaspnName, p.NaspnSocr);
    out += street;
    // Number and letter are trimmed separately, so "5 " and "а" join as "5а".
    out += house + text::trim(houseNmb) + text::trim(houseLit);
    if (!Blank(crpsNmb + crpsLit)) out += ", корп.";
    out += text::trim(crpsNmb) + text::trim(crpsLit);
    if (!Blank(strnNmb + strnLit)) out += ", строен.";
    out += text::trim(strnNmb) + text::trim(strnLit);
    if (!flat.empty()) out += ", кв." + flat;
    text = text::trim(out);
  } catch (const std::exception& e) {
    text.clear();
    WriteLocalLog(fmt::format("Адрес ({}) не получен: {}", suffix, e.what()));
  }
}
