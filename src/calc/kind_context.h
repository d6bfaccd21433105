// What the engine keeps for the length of one kind: the per-row statements, prepared once in the
// kind's write transaction, and the answers of look-ups the calculation never changes. Private
// to the engine's sources.
#pragma once

#include <memory>

#include "calc/dm_ree_ib.h"
#include "calc/md_hlp_tp.h"
#include "calc/prs_dsp.h"
#include "calc/prs_lookups.h"
#include "calc/ree_rec_insert.h"
#include "data/glbvar.h"
#include "platform/db/statement.h"

// The settings the calculation reads: the module's, or their defaults before any are loaded.
const TGlbVarSettings& CalcSettings();

struct TDtMdReeIB::KindContext {
  explicit KindContext(TDtMdObj& dtMdObj);

  const TGlbVarSettings& settings;
  TReeRecInsert insert;
  TPrsLookups lookups;
  TMdHlpTpFinder helpTypes;
  TPrsDspMap dispensary;
};
