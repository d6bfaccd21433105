// The lookup module: small read-only tables of identifiers and names that the calculation's
// exception filters and the lists of the calculation dialog show (program types, region types,
// service types). One instance per interface object, which stores it in `DtMdLookup`.
//
//   TDtMdLookup lookup;
//   lookup.GetServiceTypeName(std::int64_t{2});   // "Высокотехнологичный"
//   lookup.GetProgramTypeName({});                // "" for Null
//
// The tables hold their rows in identifier order; the first row is current after creation.
#pragma once

#include <string>

#include "platform/dataset/memory_dataset.h"
#include "platform/variant/variant.h"

class TDtMdLookup {
 public:
  TDtMdLookup();
  TDtMdLookup(const TDtMdLookup&) = delete;
  TDtMdLookup& operator=(const TDtMdLookup&) = delete;

  // The name of the row whose identifier equals the code; empty for Null or an unknown code.
  // The table is on its first row afterwards.
  std::string GetProgramTypeName(const var::Variant& code);
  std::string GetServiceTypeName(const var::Variant& code);

  ds::MemDataSet clDSProgramTp;  // PRGTP_ID, PRGTP_NAME
  ds::MemDataSet clDSRgnTp;      // RGNTP_ID, RGNTP_NAME
  ds::MemDataSet clDSUslTp;      // USLTP_ID, USLTP_NAME
};

// The lookup module of the live interface object; null when there is none.
extern TDtMdLookup* DtMdLookup;
