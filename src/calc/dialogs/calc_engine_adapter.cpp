/*
 * Forwards progress, cancel and calculation calls to the engine, and preparation of kinds to a
 * helper built on the engine's own data object; the engine is held by reference and must outlive
 * the adapter.
 */
#include "calc/dialogs/calc_engine_adapter.h"

#include "calc/dm_ree_ib.h"

CalcEngineAdapter::CalcEngineAdapter(TDtMdReeIB& engine)
    : engine_(engine), preparation_(engine.DtMdObj()) {}

void CalcEngineAdapter::SetProgressSink(ProgressSink* sink) {
  engine_.SetProgressSink(sink);
}

void CalcEngineAdapter::SetCancel(bool value) {
  engine_.SetCancel(value);
}

bool CalcEngineAdapter::CalcRee(const std::string& kindList, StringList& errList) {
  return engine_.CalcRee(kindList, true, errList);
}

bool CalcEngineAdapter::PrepareCalcKinds(std::int32_t lpuID, std::int32_t period,
                                         std::string& message) {
  return preparation_.PrepareCalcKinds(lpuID, period, message);
}
