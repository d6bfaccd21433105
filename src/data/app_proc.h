// Queries that several parts of the module share: diagnosis names, the lists of the
// calculation dialog, the end date of a treatment course, the clinic of a patient's attachment,
// the patients of a set of accounts and the labour units of a visit service. Every query runs
// in the read transaction of the database object and is prepared once, on first use.
//
//   TAppProcObj app{dtMdObj};
//   var::Date end;
//   if (!app.GetCourseEndDate(courseId, end)) throw std::runtime_error(app.LastError);
//
// Nothing here throws. The list fillers and GetDiagnosisName hand a failure to the host's
// exception handler; the other queries leave it in LastError and return false.
#pragma once

#include <cstdint>
#include <string>

#include "data/query.h"
#include "data/string_list.h"
#include "platform/variant/variant.h"

class TDtMdObj;

class TAppProcObj {
 public:
  explicit TAppProcObj(TDtMdObj& dtMdObj);
  TAppProcObj(const TAppProcObj&) = delete;
  TAppProcObj& operator=(const TAppProcObj&) = delete;

  // DS_NAME_JOIN of the diagnosis (DSUN_CD, stored without the point); empty for Null, for a
  // code without a row and after a failure.
  std::string GetDiagnosisName(const var::Variant& code);

  // The program, region or service types of the lookup module as "%d, %s" (identifier, name)
  // lines with a TObjVar of the identifier, in identifier order; with `addEmpty` first an empty
  // line with a TObjVar of -1.
  bool FillProgramTypes(bool addEmpty, StringList& list);
  bool FillRegionTypes(bool addEmpty, StringList& list);
  bool FillServiceTypes(bool addEmpty, StringList& list);

  // The open calculation kinds of a clinic's month (`period` = year × 100 + month), ordered by
  // payment type, each with a TCdVar of its REEHDITM_ID: "%d, %s (%s - %s)" (payment type, its
  // name, the kind's dates), and for the kind of services by contract (no payment type)
  // "Услуги по договору (%s - %s)" with the reporting dates of the clinic's first day of a
  // month (`day`) and its mode.
  bool FillCalcKinds(std::int32_t lpuId, std::int32_t period, int day, int mode, StringList& list);

  // The latest end date of the course, its child courses and its parent course; ends that are
  // not set count for nothing, and without any the date stays today.
  bool GetCourseEndDate(std::int32_t courseId, var::Date& endDate);

  // The code of the clinic the patient is attached to at the date; when there is none but the
  // patient has a district row at the date, the own clinic's code (GlbVar); else Null.
  bool GetAttachLPUCode(std::int32_t patientId, var::Variant& lpuCode, var::Date date);

  // The number of distinct patients of the billable rows (PRSSL_CLOSED = 1) of the accounts of
  // a comma-separated list of integer account ids.
  bool CountClosedPersons(const std::string& accountIds, std::int32_t& count);

  // The sum of RoundHalfUp(2, VISUSL_UET_CNT × VISUSL_UET_QTTY) over the child services of a
  // visit service.
  bool GetVisitUslUet(std::int32_t visitUslId, double& uet);

  // The text of the last failure of the queries that report through it.
  std::string LastError;

 private:
  TDtQuery diagnosis_;
  TDtQuery calcKinds_;
  TDtQuery courseEnd_;
  TDtQuery attachment_;
  TDtQuery district_;
  TDtQuery closedPersons_;
  TDtQuery visitUet_;
};
