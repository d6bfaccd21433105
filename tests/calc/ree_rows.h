// Registry rows written straight into REESTR for the tests of the steps that work on existing
// rows (registry types, account binding, account types, rounding): a row with the fixture's
// defaults, changed by designated initializers.
//
//   InsertRow({.prs = 2, .selr = 2, .prscs = 40});   // a course row of patient 2
#pragma once

#include <string>

#include "calc_fixture.h"

namespace calctest {

struct ReeRow {
  int kind = kOmsKind;
  int prs = 1;
  var::Variant prsPar = 1;
  var::Variant usl = kVisitUsl;
  int selr = 1;
  int closed = 1;
  var::Variant visDt = D(15);
  var::Date dtBeg = D(1);
  var::Date dtEnd = D(31);
  var::Variant prscs{};
  var::Variant prssl{};
  var::Variant vismd{};
  var::Variant dsun{};
  var::Variant prsins{};
  var::Variant tpp = 1;
  var::Variant insc = 101;
  var::Variant rgn = "47";
  int rgntp = 1;
  var::Variant reetp{};
  var::Variant acc{};
  int acctp = 0;
  var::Variant cntrct{};
  var::Variant onc{};
  var::Variant qty = 1.0;
  var::Variant price{};
  var::Variant sm{};
};

// The fixture with row helpers. Rows are numbered in REE_CASE_ID from 1 in insertion order.
class ReeRowsDb : public CalcDb {
 protected:
  void InsertRow(const ReeRow& r) {
    ++rowNo_;
    Sql("INSERT INTO REESTR (REEHDITM_ID, REEHD_ID, PRS_CD, PRS_CD_PAR, USL_ID, USL_ID_REE, "
        "SELR_CD, PRSSL_CLOSED, VIS_DT, DT_BEG, DT_END, PRSCS_CD, PRSSL_ID, VISMD_CD, DSUN_CD, "
        "PRSINS_ID, TPP_CD, INSC_CD, RGN_CD, RGNTP_CD, REETP_CD, REEACC_ID, REEACCTP_ID, "
        "CNTRCT_ID, PRSSLONC_ID, VISUSL_QTY, USLPR_PRICE, USL_SM, REE_CASE_ID) VALUES (?, 202403, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {r.kind,  r.prs,   r.prsPar, r.usl,  r.usl,    r.selr,  r.closed, r.visDt, r.dtBeg, r.dtEnd,
         r.prscs, r.prssl, r.vismd,  r.dsun, r.prsins, r.tpp,   r.insc,   r.rgn,   r.rgntp, r.reetp,
         r.acc,   r.acctp, r.cntrct, r.onc,  r.qty,    r.price, r.sm,     rowNo_});
  }
  // One integer column of the kind's rows in insertion order (Null as -1).
  std::vector<std::int64_t> Column(const std::string& column, int kind = kOmsKind) {
    std::vector<std::int64_t> values;
    for (const auto& row :
         Select("SELECT " + column + " FROM REESTR WHERE REEHDITM_ID = ? ORDER BY REE_CASE_ID",
                {kind}))
      values.push_back(row[0].intOr(-1));
    return values;
  }

 private:
  int rowNo_ = 0;
};

}  // namespace calctest
