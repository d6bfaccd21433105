// What the calculation dialog asks of the calculation engine, in one place: the dialog calls only
// these, so that the engine's entry points can move without the dialog changing.
//
//   CalcEngineAdapter engine{dtMdReeIB};
//   engine.SetProgressSink(&dialog);
//   engine.CalcRee("12, 15", errList);    // registry types always assigned
#pragma once

#include <cstdint>
#include <string>

#include "calc/prepare/prepare_kinds.h"

class ProgressSink;
class StringList;
class TDtMdReeIB;

class CalcEngineAdapter {
 public:
  explicit CalcEngineAdapter(TDtMdReeIB& engine);

  void SetProgressSink(ProgressSink* sink);
  // Asks the running calculation to stop at its next test of the flag.
  void SetCancel(bool value);
  // Calculates the kinds of the comma list with registry types assigned; false when a kind
  // failed (the engine has reported it).
  bool CalcRee(const std::string& kindList, StringList& errList);
  // Finds or creates the month's kinds; false after a failure it has shown.
  bool PrepareCalcKinds(std::int32_t lpuID, std::int32_t period, std::string& message);

  TDtMdReeIB& Engine() { return engine_; }

 private:
  TDtMdReeIB& engine_;
  TReeKindsPreparation preparation_;
};
