// The frame of the host's substitution requests (registry types, prices, account types,
// rounding): they re-run single steps on the existing rows of a list of calculation kinds, all
// kinds in one write transaction, with the modeless progress window.
//
//   bool ok = RunKindSubstitution(engine, "12, 15", "Подстановка вида счета...", 1,
//                                 [&](TReeHdItmParam& kind, TfrmIndic& indic) {
//                                   if (!Work(kind)) throw std::runtime_error(error);
//                                   indic.StepIt();
//                                 });
//
// The list is read whole first: an item that is not an integer refuses the request before the
// window opens or any kind is touched. A write transaction that the caller left active is
// refused too, and stays the caller's. The kinds run in list order; each is loaded by the engine
// ("Вид расчета с Id = %d не найден" for an id without a kind, "-1" included) and handed to
// `steps`, which throws on a failure. All kinds succeed and are committed together, or the first
// failure rolls every kind of the list back, goes to the application's exception handler and
// gives false. Never throws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class KindEngine;
class TReeHdItmParam;
class TfrmIndic;

// The id of one item of a kind list, as the host's StrToInt reads it ("+12" too); anything else
// throws std::invalid_argument naming it.
std::int32_t KindIdOf(const std::string& item);
// The ids of a comma list of kinds ("12, 15"), in list order; an item that is not an integer
// throws std::invalid_argument naming it.
std::vector<std::int32_t> KindIdList(const std::string& kindList);

// Runs the steps of every kind of the list as described above; the window shows `status`
// and has `stepsPerKind` × the number of kinds steps.
bool RunKindSubstitution(KindEngine& engine, const std::string& kindList, const std::string& status,
                         int stepsPerKind,
                         const std::function<void(TReeHdItmParam& kind, TfrmIndic& indic)>& steps);
