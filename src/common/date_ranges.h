// Date ranges that must not overlap (the periods of a coefficient, of a price).
//
//   std::vector<TDtBegDtEnd> ranges{{d1, d2}, {d3, {}}};
//   std::string error;
//   if (!CheckDateRanges(ranges, error)) ...   // "Дата нач: ... пересекается с датами: ..."
#pragma once

#include <string>
#include <vector>

#include "platform/variant/variant.h"

struct TDtBegDtEnd {
  var::Date DtBeg = var::Date::today();
  var::Variant DtEnd;  // Null: the range is open
};

// True when no two ranges share a begin date or overlap and at most one range is open. Each
// conflict makes the result false and replaces `errorText`, so it names the last one found:
//   "Дубликат начальной даты: %s", "Дата нач: %s пересекается с датами: %s - %s",
//   "Дата кон: %s пересекается с датами: %s - %s", "Количество открытых периодов равно: %d".
// An open range is compared by its begin date only. Never throws.
bool CheckDateRanges(const std::vector<TDtBegDtEnd>& ranges, std::string& errorText);
