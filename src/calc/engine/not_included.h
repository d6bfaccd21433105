// The list of a kind's source data that did not get into the registry: the visit services, the
// treatment courses and the completed cases of the kind's own period (or pinned to its month by a
// corrective account) whose kind mark is still empty after the kind has been loaded. Each group
// that has rows goes to the error list under the kind's header, one numbered line per row, with
// the patient described as at the row's date.
//
//   run.progress.Log("Поиск данных не вошедших в реестр...");
//   NotIncludedStep{}.Run(run);          // three statements, whatever the number of rows
//
// Each group is read by one statement in the kind's write transaction (so the marks the loaders
// have just left count), joined with the patient and the patient's name record valid at the
// row's date: no statement runs per row. A row whose patient is missing fails the kind with
// "Пациент с кодом: %d не найден!"; the lines already added stay until the engine cuts the list
// back. The engine's LastSQL names the statement being read.
#pragma once

#include "calc/kind/kind_run.h"

class NotIncludedStep : public KindStep {
 public:
  void Run(KindRun& run) override;
};
