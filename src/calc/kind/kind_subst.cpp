/*
 * Runs a caller's steps over a comma list of kinds as one all-or-nothing write. The list is parsed
 * before the progress window and the transaction are opened, then each kind is loaded and handed
 * to the steps in turn, and the commit comes after the last one. A failure travels as an exception
 * to a single handler, which reports it and returns false.
 */
#include "calc/kind/kind_subst.h"

#include <charconv>
#include <exception>
#include <stdexcept>

#include <fmt/format.h>

#include "calc/kind/kind_engine.h"
#include "calc/kind/kind_run.h"
#include "common/errors/application.h"
#include "common/indic.h"
#include "common/texts.h"
#include "data/dtmdobj.h"
#include "platform/db/transaction.h"

std::int32_t KindIdOf(const std::string& item) {
  std::int32_t value = 0;
  const char* first = item.data();
  const char* last = first + item.size();
  // from_chars accepts a minus but no plus, so the plus is skipped by hand.
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  // Rejects an empty item, a lone plus, trailing characters as in "12a", and values beyond 32 bits
  // such as 2147483648.
  if (first == last || ec != std::errc{} || end != last)
    throw std::invalid_argument(fmt::format("'{}' is not a valid integer value", item));
  return value;
}

std::vector<std::int32_t> KindIdList(const std::string& kindList) {
  std::vector<std::string> items;
  SplitToList(kindList, items, ",");
  std::vector<std::int32_t> ids;
  for (const std::string& item : items) ids.push_back(KindIdOf(item));
  return ids;
}

bool RunKindSubstitution(KindEngine& engine, const std::string& kindList, const std::string& status,
                         int stepsPerKind,
                         const std::function<void(TReeHdItmParam& kind, TfrmIndic& indic)>& steps) {
  try {
    const std::vector<std::int32_t> ids = KindIdList(kindList);
    GlobalIndic indic;
    indic->SetStatus(status);
    // With stepsPerKind 1 the list "12,15" gives a maximum of 2; moving the bar is left to the
    // steps.
    indic->SetMax(stepsPerKind * static_cast<int>(ids.size()));
    indic->Show();
    indic->Repaint();
    // An exception unwinds this scope before the handler below runs, so the rollback is done by
    // the time the error is reported.
    db::WriteScope scope{engine.DtMdObj().WriteTransaction()};
    for (const std::int32_t id : ids) {
      TReeHdItmParam kind;
      if (!engine.LoadReeHdItmParam(id, kind)) throw std::runtime_error(engine.LastError());
      steps(kind, *indic);
    }
    scope.commit();
    return true;
  } catch (const std::exception& e) {
    app::Application::instance().handleException(e);
    return false;
  }
}
