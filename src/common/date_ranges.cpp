/*
 * Checks a list of periods by comparing each range with all the others, in both directions, so the
 * input needs no sorting but the work grows with the square of its length. A conflict ends only
 * the inner loop; the outer one goes on, and a later conflict overwrites the text.
 */
#include "common/date_ranges.h"

#include <fmt/format.h>

#include <exception>

bool CheckDateRanges(const std::vector<TDtBegDtEnd>& ranges, std::string& errorText) {
  bool result = true;
  errorText.clear();
  try {
    int open = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      const TDtBegDtEnd& a = ranges[i];
      if (a.DtEnd.isNull()) ++open;
      for (std::size_t j = 0; j < ranges.size(); ++j) {
        if (j == i) continue;
        const TDtBegDtEnd& b = ranges[j];
        if (b.DtBeg == a.DtBeg) {
          errorText = fmt::format("Дубликат начальной даты: {}", b.DtBeg.text());
          result = false;
          break;
        }
        // Both ends are inclusive: if b is 1 to 10 January and a begins on 10 January, they
        // conflict; a must begin on the 11th.
        if (!b.DtEnd.isNull() && b.DtBeg <= a.DtBeg && b.DtEnd.asDate() >= a.DtBeg) {
          errorText = fmt::format("Дата нач: {} пересекается с датами: {} - {}", a.DtBeg.text(),
                                  b.DtBeg.text(), b.DtEnd.text());
          result = false;
          break;
        }
        // A range that encloses another is not caught here but by the begin test, when the inner
        // one takes its turn as a.
        if (!a.DtEnd.isNull() && !b.DtEnd.isNull() && b.DtBeg <= a.DtEnd.asDate() &&
            b.DtEnd.asDate() >= a.DtEnd.asDate()) {
          errorText = fmt::format("Дата кон: {} пересекается с датами: {} - {}", a.DtEnd.text(),
                                  b.DtBeg.text(), b.DtEnd.text());
          result = false;
          break;
        }
      }
    }
    if (result && open > 1) {
      errorText = fmt::format("Количество открытых периодов равно: {}", open);
      result = false;
    }
  } catch (const std::exception& e) {
    errorText = e.what();
    result = false;
  }
  return result;
}
