// The visit loader: the clinic's billable visit services of the kind's period become registry
// rows, one per visit service, with the patient's policy, privilege and card number, and for OMS
// and budget rows the dispensary status and the type of medical help.
//
//   VisitLoader loader;
//   loader.Run(run);       // rows of run.kind, cases numbered on from run.caseNo
//
// A failure throws an error whose text ends with the code of the patient whose row failed; the
// failure itself (a db::Error with its SQL) is nested in it.
#pragma once

#include "calc/kind/kind_run.h"

class VisitLoader : public KindStep {
 public:
  void Run(KindRun& run) override;
};
