/*
 * Fixes the columns of the five in-memory tables and binds the query set and the list fillers to
 * one shared data object. No rows are loaded here, so the tables start with a structure only.
 */
#include "calc/dialogs/dm_ree_ib_ext.h"

namespace {

using ds::FieldType;

ds::FieldDef Int(const char* name) {
  return {name, FieldType::Integer, 0};
}
// The size is the column's declared length, 7 for DSUN_CD for example; the integer and date
// helpers pass 0 because their types need none.
ds::FieldDef Text(const char* name, int size) {
  return {name, FieldType::String, size};
}
ds::FieldDef Day(const char* name) {
  return {name, FieldType::Date, 0};
}

}  // namespace

TDtMdReeIBExt::TDtMdReeIBExt(TDtMdObj& dtMdObj)
    : clDSMedHlpTp({Int("MDHLPTP_ID"), Int("PODR_ID"), Int("USLGRP_ID"), Int("MDSPC_USE"),
                    Int("USL_USE"), Int("MDSPC_ID"), Int("USL_ID")}),
      clDSPersCrd({Int("PRS_ID"), Int("PODR_ID"), Text("PRSCRD_NMB", 40),
                   Text("PRSCRD_NMB_EXT", 40), Text("PODRCRD_PREF", 10), Int("PRSCRD_SUFF_CD")}),
      clDSPersDisp({Int("PRS_ID"), Int("VISMD_ID_END"), Int("DSPCS_CD"), Day("VIS_DT"),
                    Text("DSUN_CD", 7), Text("DSUN_CD_SMLR_LEFT", 7),
                    Text("DSUN_CD_SMLR_RIGHT", 7)}),
      clDSPersIns({Int("PRSINS_ID"), Int("PRS_ID"), Int("TPP_ID"), Day("PRSINS_DT_BEG"),
                   Day("PRSINS_DT_END"), Int("INSCMP_ID"), Day("INSCMP_DT_BEG"),
                   Day("INSCMP_DT_END"), Text("RGN_CD", 3), Int("RGNTP_ID"), Int("INSCMP_DLG_ID"),
                   Day("INSCMP_DLG_DT_BEG"), Day("INSCMP_DLG_DT_END")}),
      clDSPersPrvlg(
          {Int("PRSPRVLG_ID"), Int("PRS_ID"), Day("PRSPRVLG_DT_BEG"), Day("PRSPRVLG_DT_END")}),
      qry_(dtMdObj),
      AppProcObj_(dtMdObj) {}

// The body runs before the members are destroyed, so qry_ is still alive when its three read
// queries are closed.
TDtMdReeIBExt::~TDtMdReeIBExt() {
  qry_.QryRd1().close();
  qry_.QryRd2().close();
  qry_.QryRd3().close();
}
