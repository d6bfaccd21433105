// What the calculation tells the calculation dialog while it runs. The calls are synchronous and
// come from the calculating thread itself; the receiver has handled each one when it returns.
//
//   sink.logLine("Удаление предыдущего расчета...");  // a step begins
//   sink.logLine(": 00:00:02");                        // ...and ends: the dialog joins the two
//   sink.stepKind();                                   // the bar of the kind
//
// A kind's bar steps 9 times when registry types are assigned and 8 times otherwise; the overall
// bar steps once per kind of the list.
#pragma once

#include <chrono>
#include <string>

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // A line of the log: a step's text ending in "...", its elapsed time ": hh:nn:ss", the kind's
  // description, a warning or an empty line.
  virtual void logLine(const std::string& text) = 0;
  // The caption of the kind being calculated.
  virtual void kindCaption(const std::string& text) = 0;
  // One step of the kind's progress bar.
  virtual void stepKind() = 0;
  // One step of the overall bar (one per kind).
  virtual void stepOverall() = 0;
  // Lets the interface breathe before the cancel flag is tested, so that a pressed "Отмена"
  // reaches the engine; nothing by default.
  virtual void processEvents() {}
};

// The elapsed time of a step as the log shows it: ": hh:nn:ss".
std::string FormatStepTime(std::chrono::steady_clock::duration elapsed);
