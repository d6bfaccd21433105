// The loaders of the sources beside visits, steps of a kind's loading: treatment courses
// (selection codes 2 and 5), completed cases with the correction of their header rows (3) and
// psychiatric courses (4). Each reads its source with one statement per kind, writes its rows
// through the engine's prepared registry-row insert in the kind's write transaction, and counts
// its cases on the counter the kind's loaders share.
//
//   InstallSourceLoaders(engine);       // the engine's step slots call the functions below
//
// Each returns false with its message in the engine's LastError; it throws nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calc/loaders/source_rules.h"

class StringList;
class TDtMdReeIB;
class TReeHdItmParam;

bool LoadPrsCs(TDtMdReeIB& engine, TReeHdItmParam& kind, std::int16_t selrCd, StringList& errList,
               std::int32_t& caseNo);
bool LoadPrsSl(TDtMdReeIB& engine, TReeHdItmParam& kind, std::int32_t& caseNo, StringList& errList);
// Gives each case header of the kind the totals of its detail rows.
bool CorrectPrsSlHeaders(TDtMdReeIB& engine, std::int32_t reeHdItmID);
bool LoadPrsCsPsych(TDtMdReeIB& engine, TReeHdItmParam& kind, std::int32_t& caseNo,
                    StringList& errList);

// The months (level-0 kinds of the clinic) of a payment type, Null for services by contract, that
// begin on or after `dtBeg`, by REEHD_ID: where the segments of a psychiatric course are billed.
std::vector<TReeHdItmRec> FindReeHdByTpp(const std::vector<TReeHdItmRec>& clinicKinds,
                                         const std::vector<var::Variant>& kindTpps,
                                         const var::Variant& tppCd, var::Date dtBeg);

void InstallSourceLoaders(TDtMdReeIB& engine);
