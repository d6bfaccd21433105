// Types shared by every entity: the codes of the tables that depend on an entity or are loaded
// with it, and the result record of the key and validity checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Tables and kinds of records that can depend on an entity or be loaded with it. The numbers
// are fixed (one byte each); the values that no entity of this module ties to a table are kept
// for the wider clinic database.
enum TObjDependent : std::uint8_t {
  odClinStatGrpAttr,  // 0
  odCoeffDiffTreat2,
  odContract,
  odContractAnnx,
  odContractItm,
  odEPMR,  // 5
  odEPMRTpOptVal,
  odEPMRTpFixField,
  odEPMRTpItm,
  odEPMRTpItmVal,
  odEPMRTpItmValTxt,  // 10
  odJob,
  odMedExmTp,
  odMedSpec,
  odMedSpecOper,
  odOperationImplant,  // 15
  odOperationUET,
  odOperationCombined,
  odPerson,
  odPersAccount,
  odPersCrd,  // 20
  odPersCursDt,
  odPersCursOper,
  odPersCursDiagnsEnd,
  odPersDir,
  odPersHist,  // 25
  odPersIns,
  odPersInsWarr,
  odPersSluch,
  odPersSocSt,
  odPersSluchMdExmTp,  // 30
  odPersSluchUsl,
  odPodr,
  odPrsSlOncUsl,
  odPrsSlOncUslMed,
  odPrsSlOncUslMedInj,  // 35
  odReeTpPrm,
  odRequest,
  odRequestPodr,
  odTmplMedExm,
  odTmplMedExmAge,  // 40
  odUsl,
  odUslOperation,
  odUslPodr,
  odUslPrice,
  odUslVisGoal,  // 45
  odVisitMed,
  odVisitUsl,
  odVisitUslOperAdd,
  odVisitUslSpcOccur,
  odVisitDS,  // 50
  odWorkEnvUsl,
};
inline constexpr int kObjDependentCount = 52;

using TArrObjDependent = std::vector<TObjDependent>;

// The outcome of a key or validity check.
struct TCheckResult {
  enum : std::uint8_t {
    Exists = 1,    // a record with the key exists
    NotFound = 2,  // no such record; from Validate: a rejection the user can mend
    Error = 3,
    Valid = 4,
  };
  std::uint8_t Code = 0;
  std::string Msg;
};

// Code 2 raises EUserException with `msg`; code 0 does so when `raiseOnZero` is set; code 3
// raises a general error (std::runtime_error) with `msg`; any other code returns.
void RaiseCheckResult(std::uint8_t code, bool raiseOnZero, const std::string& msg);
