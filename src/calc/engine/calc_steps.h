// The steps of a kind's calculation that live outside the engine: the loaders of treatment
// courses, completed cases and psychiatric courses, prices, registry types, the left-out source
// data and the account binding. The engine calls them through these slots; a slot left empty
// fails the kind with a message naming the step, so a build without a step never commits a
// half-calculated kind.
//
//   engine.Steps().SetPrices = [&](TReeHdItmParam& kind, StringList& errors) { ... };
//
// Each step returns false with its message given to TDtMdReeIB::SetLastError, as the engine's
// own operations do; it runs in the kind's write transaction (TDtMdReeIB::WriteTransaction).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/variant/variant.h"

class StringList;
class TReeHdItmParam;

// One account group of a kind's previous rows: the accounts to which those rows were bound,
// remembered before they are deleted so that the new rows can be bound to the same accounts.
struct TReeItmAccGroup {
  var::Variant TPP_CD;
  std::int32_t REEACCTP_ID = 0;
  var::Variant USLGRP_CD;
  std::string USLTP_ID;  // as text
  var::Variant RGN_CD;
  var::Variant INSC_CD;
  var::Variant REETP_CD;
  var::Variant PRGTP_ID;
  var::Variant REEACC_ID;
  var::Variant CNTRCT_ID;
  std::int32_t PRSSLONC_EXISTS = 0;
};

struct TCalcSteps {
  // Treatment courses of selection code 2 or 5.
  std::function<bool(TReeHdItmParam& kind, std::int16_t selrCd, StringList& errList,
                     std::int32_t& caseNo)>
      LoadPrsCs;
  // Completed cases, then the correction of their header rows.
  std::function<bool(TReeHdItmParam& kind, std::int32_t& caseNo, StringList& errList)> LoadPrsSl;
  std::function<bool(std::int32_t reeHdItmID)> CorrectPrsSlHeaders;
  // Psychiatric courses.
  std::function<bool(TReeHdItmParam& kind, std::int32_t& caseNo, StringList& errList)>
      LoadPrsCsPsych;
  // Prices and sums; missing prices go to errList.
  std::function<bool(TReeHdItmParam& kind, StringList& errList)> SetPrices;
  // Registry types: pass 1 territorial, pass 2 inter-territorial.
  std::function<bool(TReeHdItmParam& kind, int rgnTpPass)> SetReeTypes;
  // The list of source data left out of the registry.
  std::function<bool(TReeHdItmParam& kind, StringList& errList)> FindNotIncluded;
  // Binds the kind's new rows to the accounts of the remembered groups, group by group in order.
  std::function<bool(std::int32_t reeHdItmID, const std::vector<TReeItmAccGroup>& groups)>
      AssignRegistryAccounts;
  // Totals the accounts of the kind.
  std::function<bool(std::int32_t reeHdItmID)> UpdateRegistryAccountSums;
};
