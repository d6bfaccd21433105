/*
 * Ties the kind's row insert and look-ups to the write transaction, and the dispensary map to the
 * read transaction.
 */
#include "calc/engine/kind_context.h"

#include "data/dtmdobj.h"

const TGlbVarSettings& CalcSettings() {
  static const TGlbVarSettings defaults;
  return GlbVar ? static_cast<const TGlbVarSettings&>(*GlbVar) : defaults;
}

// settings is declared first in the struct, so lookups and helpTypes can already read it here.
TDtMdReeIB::KindContext::KindContext(TDtMdObj& dtMdObj)
    : settings(CalcSettings()),
      insert(dtMdObj.WriteTransaction()),
      lookups(dtMdObj.WriteTransaction(), settings.TPP_CD_OMS, settings.TPP_CD_BUDGET),
      helpTypes(dtMdObj.WriteTransaction(), settings.IS_LINK_PERSON,
                settings.IS_MDHLP_DAYSTAC_SPEC),
      dispensary(dtMdObj.ReadTransaction()) {}
