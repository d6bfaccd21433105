// The steps of a kind's calculation, in the order the engine runs them (TDtMdReeIB::RunPipeline).
// The engine composes them once (TDtMdReeIB's constructor); a step that this build does not have
// is left empty and fails the kind with "Шаг расчета не подключен: <name>", so a build without a
// step never commits a half-calculated kind.
//
//   engine.Pipeline().courses = std::make_unique<CourseLoader>();   // a loader added later
#pragma once

#include <memory>

#include "calc/kind/kind_run.h"

struct CalcPipeline {
  // Source data, by the selection codes of the services: 1 visits, 2 and 5 treatment courses
  // (KindRun::selrCd says which), 3 completed cases (each header written with its totals),
  // 4 psychiatric courses. Every loader numbers its cases on from KindRun::caseNo.
  std::unique_ptr<KindStep> visits;        // LoadVisits
  std::unique_ptr<KindStep> courses;       // LoadPrsCs
  std::unique_ptr<KindStep> cases;         // LoadPrsSl
  std::unique_ptr<KindStep> psychCourses;  // LoadPrsCsPsych
  // Prices and sums; missing prices go to the error list.
  std::unique_ptr<KindStep> prices;  // SetPrices
  // The prices the rows can carry when they are written (the visits', the courses' with their
  // sums), for the price step.
  std::unique_ptr<KindRowRule> rowPrices;
  // Registry types of both passes (territorial, then inter-territorial) on rows cleared of them,
  // left in KindRun::registryTypes: the binding writes them with the accounts, the engine those
  // left after it.
  std::unique_ptr<KindStep> registryTypes;  // SetReeTypes
  // The list of source data left out of the registry. It reads the source tables only: the
  // binding after it takes the kind's rows as the types step took them (KindRun::kindRows: the
  // rows the loaders wrote, or the kind read again when the dates step rewrote some).
  std::unique_ptr<KindStep> leftOut;  // FindNotIncluded
  // Binds the new rows to the accounts of KindRun::accountGroups, group by group in order.
  std::unique_ptr<KindStep> accountBinding;  // AssignRegistryAccounts
  // Totals the accounts of the kind.
  std::unique_ptr<KindStep> accountSums;  // UpdateRegistryAccountSums
};
