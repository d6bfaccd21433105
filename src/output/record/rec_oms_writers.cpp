// The block rows of one completed-case record: the Z row of the case, and the S row of a
// treated case followed by its D, U, I, N and O, L, J rows.
#include <fmt/format.h>

#include <exception>

#include "common/rounding.h"
#include "common/texts.h"
#include "output/record/rec_oms.h"

namespace {

using var::Variant;

// Both answers are written out, 1 or 0, so a false condition puts a 0 in the column and not Null.
Variant flag(bool on) {
  return Variant{on ? 1 : 0};
}

}  // namespace

void TRecOMS::WritePatient(ds::MemDataSet& b) const {
  b.setValue("ID_PAC", Variant{ID_PAC});
  b.setValue("FAM", Variant{FAM});
  b.setValue("IM", Variant{IM});
  b.setValue("OT", OT);
  b.setValue("W", Variant{W});
  b.setValue("DR", Variant{DR});
  b.setValue("DOST", DOST);
  b.setValue("FAM_P", FAM_P);
  b.setValue("IM_P", IM_P);
  b.setValue("OT_P", OT_P);
  b.setValue("DOST_P", DOST_P);
  b.setValue("W_P", W_P);
  b.setValue("DR_P", DR_P);
  b.setValue("DOCTYPE", DOCTYPE);
  b.setValue("DOCSER", DOCSER);
  b.setValue("DOCNUM", DOCNUM);
  b.setValue("DOCDATE", DOCDATE);
  b.setValue("DOCORG", DOCORG);
  b.setValue("MR", MR);
  b.setValue("SNILS", SNILS);
  b.setValue("ADRES", ADRES);
  b.setValue("CN", CN);
}

// Appends and posts the one row of the whole case. No exception derived from std::exception leaves
// it: the caller gets false and finds the reason in ErrorText, which is cleared at the start so
// that an earlier message can't pass for this one.
bool TRecOMS::WriteBlockZ(ds::MemDataSet& b, const TReeAccSetParams& params) {
  ErrorText.clear();
  try {
    b.append();
    b.setValue("BLOCK_CD", Variant{"Z"});
    // The period is year × 100 + month, so 202403 gives YEAR 2024 here and MONTH 3 below. With
    // several accounts loaded this is the smallest of their periods.
    b.setValue("YEAR", Variant{params.ReeHdIDBeg / 100});
    b.setValue("MONTH", Variant{params.ReeHdIDBeg % 100});
    b.setValue("NSCHET", Variant{params.ReeAccNmb});
    b.setValue("DSCHET", Variant{params.ReeAccDt});
    // PLAT is filled only when the account asks for it. The payer code of the account's customer
    // goes first, and the record's own SMO stands in when that code is Null.
    if (params.PlatReq)
      b.setValue("PLAT", params.PayerCode.isNull() ? SMO : Variant{params.PayerCode.text()});
    b.setValue("CODE_MO", CODE_MO);
    b.setValue("PR_NOV", Variant{PR_NOV});
    WritePatient(b);
    b.setValue("INV", INV);
    b.setValue("SOC", Variant{SOC});
    b.setValue("NEXT_D", NEXT_D);
    b.setValue("MO_PR", MO_PR);
    b.setValue("VZ", VZ);
    b.setValue("VPOLIS", VPOLIS);
    b.setValue("SPOLIS", SPOLIS);
    b.setValue("NPOLIS", NPOLIS);
    b.setValue("NOVOR", Variant{NOVOR});
    b.setValue("VNOV_D", VNOV_D);
    b.setValue("VNOV_M", VNOV_M);
    b.setValue("SMO", SMO);
    b.setValue("SMO_OGRN", SMO_OGRN);
    b.setValue("SMO_OK", SMO_OK);
    b.setValue("SMO_NAM", SMO_NAM);
    // The disability examination belongs to the patient of the case, so the case row has it
    // too, not only the treated cases' rows.
    if (MSE != 0) b.setValue("MSE", Variant{1});
    b.setValue("DATE_1", Variant{DATE_1});
    b.setValue("DATE_2", Variant{DATE_2});
    // The Z row takes the day count of the whole case and the S row takes KD_S; both land in the
    // same KD column, told apart by BLOCK_CD.
    b.setValue("KD", KD_Z);
    b.setValue("USL_OK", Variant{USL_OK});
    b.setValue("VIDPOM", VIDPOM);
    b.setValue("IDCASE", Variant{IDCASE});
    b.setValue("OS_SLUCH", OS_SLUCH);
    b.setValue("IDSP", Variant{IDSP});
    b.setValue("FOR_POM", FOR_POM);
    b.setValue("RSLT", RSLT);
    b.setValue("ISHOD", ISHOD);
    // These columns are touched for output format 4 only. P_OTK is a constant 0 here, as it is in
    // the U rows.
    if (fmt_ == 4) {
      b.setValue("TEL", TEL);
      b.setValue("DISP", DISP);
      b.setValue("RSLT_D", RSLT_D);
      b.setValue("VBR", VBR);
      b.setValue("P_OTK", Variant{0});
    }
    b.setValue("NPR_MO", NPR_MO);
    b.setValue("NPR_DATE", NPR_DATE);
    // Unlike the two referral columns above, the number is not set at all when it is Null.
    if (!NPR_NUM.isNull()) b.setValue("NPR_NUM", NPR_NUM);
    b.setValue("VB_P", VB_P);
    b.post();
    return true;
  } catch (const std::exception& error) {
    // The exception can come while the new row is still being filled. Cancelling drops that row
    // and takes the dataset out of its edit state; when it is already in Browse there is nothing
    // to cancel.
    if (b.state() != ds::MemDataSet::State::Browse) b.cancel();
    ErrorText = fmt::format("Proc: TRecOMS.WriteBlockZ ({}, {})", PRS_CD, error.what());
    return false;
  }
}

// Writes the S row and then all rows that hang on it. The S row has to be posted before the first
// child writer runs, because each of them appends rows of its own to the same dataset. Those
// writers catch nothing, so a failure in any of them ends up in the handler here.
bool TRecOMS::WriteBlockS(ds::MemDataSet& b, const TReeAccSetParams&) {
  ErrorText.clear();
  try {
    b.append();
    b.setValue("BLOCK_CD", Variant{"S"});
    b.setValue("SL_ID", SL_ID);
    b.setValue("LPU_1", LPU_1);
    b.setValue("PODR", PODR);
    WritePatient(b);
    // The S row carries the dates of the treated case, while the Z row puts the dates of the
    // completed case in the same two columns.
    b.setValue("DATE_1", Variant{DT_BEG});
    b.setValue("DATE_2", Variant{DT_END});
    b.setValue("ED_COL", ED_COL);
    b.setValue("SUM_M", Variant{SUM_M});
    b.setValue("KD", KD_S);
    // This weight may be replaced further down: WriteOncologyColumns sets WEI again when the
    // oncology case has a weight of its own, so the order of the two writes decides which one
    // stays.
    if (!WEI.isNull()) b.setValue("WEI", WEI);
    b.setValue("KP", KP);
    b.setValue("P_PER", P_PER);
    b.setValue("PROFIL", PROFIL);
    b.setValue("PROFIL_K", PROFIL_K);
    b.setValue("DS1", Variant{DS1});
    b.setValue("DS0", DS0);
    b.setValue("DS2", DS2);
    b.setValue("DS3", DS3);
    b.setValue("IDCASE", Variant{IDCASE});
    // The case's kind of care, form and result, which rules on the treated case's elements
    // (the diagnosis at admission, the dispensary state) depend on.
    b.setValue("USL_OK", Variant{USL_OK});
    b.setValue("FOR_POM", FOR_POM);
    b.setValue("RSLT", RSLT);
    b.setValue("VID_HMP", VID_HMP);
    b.setValue("METOD_HMP", METOD_HMP);
    b.setValue("TAL_D", TAL_D);
    b.setValue("TAL_P", TAL_P);
    b.setValue("TAL_NUM", TAL_NUM);
    b.setValue("NHISTORY", Variant{RemoveAll(NHISTORY, " ")});
    b.setValue("OS_T002", OS_T002);
    b.setValue("TELEMED", flag(TELEMED));
    b.setValue("UET_CF", Variant{UET_CF});
    WriteCsgColumns(b);
    b.setValue("PRSCSDTBEG", PRSCSDTBEG);
    if (MSE != 0) b.setValue("MSE", Variant{1});
    b.setValue("CODE_MES2", DS2);
    b.setValue("REAB", REAB);
    b.setValue("P_CEL", P_CEL);
    b.setValue("MOP", MOP);
    b.setValue("DN", DN);
    if (fmt_ == 4) {
      b.setValue("DS1_PR", DS1_PR);
      b.setValue("DS2_N", DS2_N);
      const std::int64_t dn = DN.intOr(0);
      // Only 1 and 2 pass through unchanged; everything else becomes 3. DN 2 gives 2, DN 4 gives
      // 3, and a Null DN is read as 0 and gives 3 too.
      b.setValue("PR_D_N", Variant{dn == 1 || dn == 2 ? dn : 3});
    }
    WriteOncologyColumns(b);
    WriteFirstServiceColumns(b);
    b.post();

    // The order of the calls is the order of the rows in the dataset: drugs, services each with
    // its implants, then referrals or prescriptions, then oncology.
    WriteBlocksD(b);
    WriteServiceBlocks(b);
    // Both branches write rows marked N, but from different lists: format 4 takes the
    // prescriptions and the other formats take the referrals, so one case never has both kinds.
    if (fmt_ == 4)
      WriteBlocksNaz(b);
    else
      WriteBlocksNapr(b);
    // The oncology services with their drugs and injections go out in formats 5 and 8 only, though
    // the oncology columns of the S row are written in every format.
    if (fmt_ == 5 || fmt_ == 8) WriteBlocksO(b);
    return true;
  } catch (const std::exception& error) {
    // Only the row being filled is dropped. If a child writer fails, the S row and the children
    // posted before it stay in the dataset, so a caller that gets false must reckon with a partly
    // written case.
    if (b.state() != ds::MemDataSet::State::Browse) b.cancel();
    ErrorText = fmt::format("Proc: TRecOMS.WriteBlockS (PrsId = {}, {})", PRS_CD, error.what());
    return false;
  }
}

// The CSG of a hospital case: its version, coefficients and criteria.
void TRecOMS::WriteCsgColumns(ds::MemDataSet& b) const {
  // N_KSG is set even when Null; the coefficients and criteria follow only when there is a group,
  // so a case without one doesn't show their default numbers.
  b.setValue("N_KSG", N_KSG);
  if (!N_KSG.isNull()) {
    b.setValue("VER_KSG", Variant{VER_KSG});
    b.setValue("KSG_PG", Variant{KSG_PG});
    b.setValue("KOEF_Z", Variant{KOEF_Z});
    b.setValue("KOEF_UP", Variant{KOEF_UP});
    b.setValue("BZTSZ", Variant{BZTSZ});
    b.setValue("KOEF_D", Variant{KOEF_D});
    b.setValue("KOEF_U", Variant{KOEF_U});
    b.setValue("SL_K", Variant{SL_K});
    b.setValue("CRIT", CRIT);
    b.setValue("IT_SL", Variant{IT_SL});
    b.setValue("SL_KOEF", SL_KOEF);
    b.setValue("PR_PR", Variant{PR_PR});
    b.setValue("KOEF_PR", Variant{KOEF_PR});
  }
}

// The oncology values of the treated case.
void TRecOMS::WriteOncologyColumns(ds::MemDataSet& b) const {
  b.setValue("C_ZAB", C_ZAB);
  b.setValue("ONK_SL", flag(!OncID.isNull()));
  // onc_ is read only behind hasOnc_. This flag doesn't depend on OncID, which governs ONK_SL and
  // the block below.
  b.setValue("DS_ONK", flag(hasOnc_ && onc_.Susp));
  if (!OncID.isNull()) {
    const TOncCase& onc = onc_;
    b.setValue("CONS", CONS);
    b.setValue("DS1_T", onc.OncRsnID);
    b.setValue("STAD", onc.OncStgID);
    b.setValue("ONK_T", onc.OncTmrID);
    b.setValue("ONK_N", onc.OncNdID);
    b.setValue("ONK_M", onc.OncMtsID);
    // MTSTZ is either 1 or not set; a 0 is never written, in contrast to the columns that go
    // through flag().
    if (onc.MtssRmt) b.setValue("MTSTZ", Variant{1});
    if (!onc.Dose.isNull()) b.setValue("SOD", onc.Dose);
    if (!onc.FracCnt.isNull()) b.setValue("K_FR", onc.FracCnt);
    // Overrides the WEI that WriteBlockS has set from the record, but only when the oncology case
    // has a weight.
    if (!onc.Weight.isNull()) b.setValue("WEI", onc.Weight);
    if (!onc.Height.isNull()) b.setValue("HEI", onc.Height);
    if (!onc.Bsa.isNull()) b.setValue("BSA", onc.Bsa);
    b.setValue("B_DIAG", B_DIAG);
    b.setValue("B_PROT", B_PROT);
  }
}

// The doctor, specialty and tariff of the case's first service; the work units of the row.
void TRecOMS::WriteFirstServiceColumns(ds::MemDataSet& b) const {
  // A case without services leaves the doctor, specialty and tariff columns unset; the work units
  // below don't depend on the list.
  if (!Services.empty()) {
    const TUsl& first = Services.front();
    b.setValue("DET", Variant{first.DET});
    b.setValue("IDDOKT", Variant{FormatPrefixedCode(CODE_MO.text(), first.DoctCd)});
    b.setValue("PRVS", Variant{first.PRVS});
    // The row shows either the tariff or the work units, never both. At scale 2 the units field
    // counts hundredths: 0.004 rounds to 0.00, which is 0 units, so TARIF is written; 2.50 is 250
    // units, so KOL_UET is written instead. The rounding serves the test only, and KOL_UET itself
    // goes out as it is.
    if (KOL_UET.rounded(2).units < 1) b.setValue("TARIF", first.TARIF);
  }
  if (KOL_UET.rounded(2).units >= 1) b.setValue("KOL_UET", Variant{KOL_UET});
}

// One D row for each drug. The scheme code is always given, and the preparation, dose and method
// are added only when the drug's MnnReq asks for them.
void TRecOMS::WriteBlocksD(ds::MemDataSet& b) const {
  for (const TDrugCOVID& drug : Drugs) {
    b.append();
    b.setValue("BLOCK_CD", Variant{"D"});
    WritePatient(b);
    b.setValue("SL_ID", SL_ID);
    b.setValue("DATA_INJ", Variant{drug.InjDt});
    b.setValue("CODE_SH", Variant{GetDrugSchemeCode(drug)});
    if (drug.MnnReq) {
      b.setValue("REGNUM", Variant{drug.MedPrepCd});
      b.setValue("ED_IZM", Variant{drug.SizeCd});
      b.setValue("DOSE_INJ", Variant{drug.Dose});
      b.setValue("METHOD_INJ", Variant{drug.MethInjCd});
      b.setValue("COL_INJ", Variant{drug.InjCnt});
    }
    b.post();
  }
}

void TRecOMS::WriteServiceBlocks(ds::MemDataSet& b) const {
  const bool hospital = USL_OK == 1 || USL_OK == 2;
  // The dates are written as a pair, so both columns must exist in the dataset that the caller has
  // built.
  const bool hasDates = b.hasField("DATE_IN") && b.hasField("DATE_OUT");
  const bool hasOperCodes = b.hasField("OPERCDSET");
  int n = 0;
  for (const TUsl& usl : Services) {
    b.append();
    b.setValue("BLOCK_CD", Variant{"U"});
    b.setValue("SL_ID", SL_ID);
    b.setValue("LPU_1", usl.LPU_1);
    b.setValue("PODR", PODR);
    WritePatient(b);
    b.setValue("DET", Variant{usl.DET});
    b.setValue("DS1", Variant{usl.DS1});
    b.setValue("IDDOKT", Variant{FormatPrefixedCode(CODE_MO.text(), usl.DoctCd)});
    if (hospital) {
      // In a hospital case -1 means that there is no NPL value. The coefficient then goes out
      // alone, and only if it differs from 1: NPL -1 with 0.8 writes NPL_CF, while NPL -1 with 1
      // writes neither column.
      if (usl.NPL != -1) {
        b.setValue("NPL", Variant{usl.NPL});
        b.setValue("NPL_CF", Variant{usl.NPL_CF});
      } else if (!(usl.NPL_CF == var::Decimal{1, 0})) {
        b.setValue("NPL_CF", Variant{usl.NPL_CF});
      }
    } else if ((VBR.intOr(0) == 1 && !usl.TARIF.isNull()) || TELEMED) {
      // Outside the hospital NPL is never written. The coefficient appears for a telemedicine
      // case, or when VBR is 1 and the service has a tariff.
      b.setValue("NPL_CF", Variant{usl.NPL_CF});
    }
    b.setValue("IDSERV", Variant{usl.IDSERV});
    if (usl.PROFIL != -1) b.setValue("PROFIL", Variant{usl.PROFIL});
    b.setValue("PRVS", Variant{usl.PRVS});
    b.setValue("CODE_USL", usl.CODE_USL);
    b.setValue("MR_USL_N", Variant{GetStaffText(usl)});
    b.setValue("VID_VME", usl.VID_VME);
    b.setValue("TARIF", usl.TARIF);
    b.setValue("KOL_USL", Variant{usl.KOL_USL});
    b.setValue("KOL_UET", Variant{usl.KOL_UET});
    b.setValue("SUMV", Variant{usl.SUMV});
    if (hasDates) {
      b.setValue("DATE_IN", Variant{usl.DATE_IN});
      b.setValue("DATE_OUT", Variant{usl.DATE_OUT});
    }
    b.setValue("P_OTK", Variant{0});
    if (hasOperCodes && !usl.OPERCDSET.empty()) b.setValue("OPERCDSET", Variant{usl.OPERCDSET});
    b.setValue("TOOTHNMB", usl.TOOTHNMB);
    b.setValue("BIOPSY", usl.BIOPSY);
    b.setValue("REC_NMB", Variant{++n});
    b.post();

    // The implants come after the post of their service, since each one opens a row of its own;
    // they directly follow the U row they belong to.
    for (const TPrsCsOperImpl& implant : usl.Implants) {
      b.append();
      b.setValue("BLOCK_CD", Variant{"I"});
      WritePatient(b);
      b.setValue("SL_ID", SL_ID);
      // Under the registry row's service: the main U row of the treated case.
      b.setValue("IDSERV", Variant{IDSERV});
      b.setValue("DATE_MED", Variant{implant.ImplDt});
      b.setValue("CODEMEDDEV", Variant{implant.ImplCd});
      b.setValue("NUMBER_SER", Variant{implant.SerialNmb});
      b.post();
    }
  }
}

// One N row for each referral. NAZ_V and NAPR_USL are filled from the same members as in
// WriteBlocksNaz, so a change to these two columns concerns both methods.
void TRecOMS::WriteBlocksNapr(ds::MemDataSet& b) const {
  for (const TPrsDirRec& dir : Referrals) {
    b.append();
    b.setValue("BLOCK_CD", Variant{"N"});
    b.setValue("SL_ID", SL_ID);
    b.setValue("NAPR_DATE", Variant{dir.Dt});
    b.setValue("NAPR_NUM", dir.Nmb);
    b.setValue("NAPR_MO", Variant{dir.LpuCd});
    b.setValue("NAPR_V", Variant{dir.DirKndID});
    b.setValue("NAZ_V", dir.MthDgnstdID);
    b.setValue("NAPR_USL", dir.OperCd);
    b.post();
  }
}

// The format 4 form of the N rows. The NAPR columns describe the referral that belongs to the
// prescription, and the NAZ columns the prescription itself.
void TRecOMS::WriteBlocksNaz(ds::MemDataSet& b) const {
  for (const TPrsSlDir& dir : Prescriptions) {
    b.append();
    b.setValue("BLOCK_CD", Variant{"N"});
    b.setValue("SL_ID", SL_ID);
    b.setValue("NAZ_R", Variant{dir.NznID});
    b.setValue("NAZ_IDDOKT", dir.MdSpcCdV021Inp);
    b.setValue("NAZ_V", dir.MthDgnstdID);
    b.setValue("NAPR_USL", dir.OperCd);
    b.setValue("NAPR_DATE", dir.PrsDirDt);
    b.setValue("NAPR_NUM", dir.PrsDirNmb);
    b.setValue("NAPR_MO", dir.LpuCd);
    b.setValue("NAZ_PMP", dir.PrfMdID);
    b.setValue("NAZ_PK", dir.PrfBdID);
    b.post();
  }
}

// Writes three nested levels: a service (O), its drugs (L) and their injections (J). Each row is
// posted before the next level appends, so parents precede their children.
void TRecOMS::WriteBlocksO(ds::MemDataSet& b) const {
  if (!hasOnc_) return;
  int n = 0;
  for (const TOncService& usl : onc_.Services) {
    ++n;
    b.append();
    b.setValue("BLOCK_CD", Variant{"O"});
    b.setValue("SL_ID", SL_ID);
    // The service's number is its place in the list, counted from 1 in each treated case. The L
    // and J rows repeat it, and a J row repeats the drug's REGNUM as well, which ties it to its
    // parents.
    b.setValue("ONKUSL_ID", Variant{n});
    b.setValue("USL_TIP", Variant{usl.UslTpID});
    b.setValue("HIR_TIP", usl.UslHTpID);
    b.setValue("LEK_TIP_L", usl.LnMdThrID);
    b.setValue("LEK_TIP_V", usl.ClMdThrID);
    b.setValue("LUCH_TIP", usl.RdThrTpID);
    b.post();
    for (const TOncDrug& med : usl.Drugs) {
      b.append();
      b.setValue("BLOCK_CD", Variant{"L"});
      b.setValue("SL_ID", SL_ID);
      b.setValue("ONKUSL_ID", Variant{n});
      b.setValue("REGNUM", Variant{med.MdPrepCd});
      b.setValue("REGNUM_DOP", Variant{med.MdPrepSchCdExt});
      b.setValue("CODE_SH", Variant{med.MdThrSchCd});
      b.post();
      for (const TOncInjection& inj : med.Injections) {
        b.append();
        b.setValue("BLOCK_CD", Variant{"J"});
        b.setValue("SL_ID", SL_ID);
        b.setValue("ONKUSL_ID", Variant{n});
        b.setValue("REGNUM", Variant{med.MdPrepCd});
        b.setValue("DATE_INJ", Variant{inj.InjDt});
        b.setValue("KV_INJ", Variant{inj.InpQtty});
        b.setValue("KIZ_INJ", Variant{inj.AllQtty});
        b.setValue("S_INJ", Variant{inj.Price});
        // The same price is multiplied by the two quantities: with price 100, InpQtty 1.5 and
        // AllQtty 2, SV_INJ is 150 and SIZ_INJ below is 200.
        b.setValue("SV_INJ", Variant{inj.Price * inj.InpQtty});
        b.setValue("SIZ_INJ", Variant{inj.Price * inj.AllQtty});
        b.setValue("RED_INJ", flag(inj.Red));
        b.post();
      }
    }
  }
}
