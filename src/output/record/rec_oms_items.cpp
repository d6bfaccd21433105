/*
 * Builds the composed texts of the value records by padding and joining their codes.
 */
#include "output/record/rec_oms_items.h"

#include <fmt/format.h>

#include "platform/text/encoding.h"

std::string FormatPrefixedCode(const std::string& prefix, const std::string& code) {
  // "12345" gets three zeros. The comparison keeps the unsigned subtraction from wrapping on
  // longer codes.
  const std::size_t length = text::length(code);
  return fmt::format("{} {}{}", prefix, std::string(length < 8 ? 8 - length : 0, '0'), code);
}

std::string GetStaffText(const TUsl& usl) {
  std::string text;
  int n = 0;
  for (const TMdPrs& staff : usl.Staff)
    text += fmt::format("{}/{}/{}, ", ++n, staff.SpecialtyCd, staff.Ident);
  // Drops the last ", ".
  if (!text.empty()) text.resize(text.size() - 2);
  return text;
}

std::string GetDrugSchemeCode(const TDrugCOVID& drug) {
  return fmt::format("{}-{}-{}", drug.SeverityCd, drug.SchemeCd, drug.DrugGrpCd);
}
