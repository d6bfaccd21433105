// What the engine keeps for the length of one kind: the per-row statements, prepared once in the
// kind's write transaction, and the answers of look-ups the calculation never changes. Private
// to the engine's sources.
#pragma once

#include <memory>

#include "calc/engine/dm_ree_ib.h"
#include "calc/engine/ree_rec_insert.h"
#include "calc/loaders/md_hlp_tp.h"
#include "calc/loaders/prs_dsp.h"
#include "calc/loaders/prs_lookups.h"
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
