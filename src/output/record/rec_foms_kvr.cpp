/*
 * Builds one territorial record from a registry row and writes it as a group of blocks into a
 * memory dataset. Read copies the row's columns, adds what the look-ups know and prices the
 * services; which parts are filled depends on the output format kept in fmt_. Write then puts out
 * one "S" block with the patient, the case and the first service, followed by "U" blocks for the
 * other services and the direction and oncology blocks. Write works from the fields that Read
 * left, fmt_ included. Read appends to its lists and does not call Clear, so the fields have to be
 * reset between two rows.
 */
#include "output/record/rec_foms_kvr.h"

#include <fmt/format.h>

#include <exception>
#include <stdexcept>

#include "common/errors/application.h"
#include "common/periods.h"
#include "common/texts.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "output/record/rec_oms.h"
#include "output/record/record_values.h"
#include "platform/sys/sys.h"
#include "platform/text/encoding.h"

namespace {

using recvalues::exact;
using recvalues::isOne;
using recvalues::sexCode;
using recvalues::upperOrNull;
using var::Decimal;
using var::Variant;

// A look-up whose failure the record can live without: the host's handler shows it.
template <typename F>
void handled(F&& lookup) {
  // What the look-up had assigned before it threw stays, and the field otherwise keeps the value
  // it had, so a default has to be in place before the call.
  try {
    lookup();
  } catch (const std::exception& error) {
    app::Application::instance().handleException(error);
  }
}

std::string dotted(const Variant& ds) {
  return FormatPolicySeries(ds.stringOr(""));
}

// A date the row may lack: the record's default stands for it.
var::Date dateOr(const Variant& v, var::Date fallback) {
  return v.isNull() ? fallback : v.asDate();
}

std::string newGuidText() {
  // Drops the first character and keeps the 36 after it, the length of a GUID's text without its
  // braces.
  return sys::newGuid().substr(1, 36);
}

}  // namespace

TRecFOMSKVR::TRecFOMSKVR(TDtMdObj& dtMdObj, kvr::KvrLookups& lookups)
    : db_(dtMdObj), look_(lookups) {
  Clear();
}

// Puts back the defaults of all fields held in the base structure by assigning a new one over it,
// so a field added there is reset without a change here.
void TRecFOMSKVR::Clear() {
  static_cast<TRecFOMSKVRFields&>(*this) = TRecFOMSKVRFields{};
}

// Gives 1 for a patient under 18 whose profile is absent or in the list, otherwise 0: at 17 full
// years profile 68 gives 1 and profile 97 gives 0, and at 18 both give 0. It reads DR, which has
// to be set before.
std::int16_t TRecFOMSKVR::IsChildCase(const Variant& profile, var::Date at) const {
  if (FullYearsBetween(DR, at) > 17) return 0;
  if (profile.isNull()) return 1;
  switch (profile.asInt()) {
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 55:
    case 68:
    case 86:
      return 1;
    default:
      return 0;
  }
}

// Fills the patient's identity in one of three ways: as the patient's own, as a child older than
// 29 days under its own name, or as a newborn described by NOVOR. The last two add the parent's
// data. PRS_CD, DR and W have to be set already, and DATE_1 stands in for a missing begin date.
void TRecFOMSKVR::ReadPatient(const ds::DataSet& row) {
  const Variant parent = row.value("PRS_CD_PAR");
  const std::string patronymic = text::trim(row.value("PRS_PATRONYMIC").stringOr(""));
  // A person without a parent, or entered as their own parent, goes by their own data and leaves
  // the method inside this branch.
  if (parent.isNull() || parent.asInt() == PRS_CD) {
    ID_PAC = row.value("PRSINS_UUID_CH").stringOr("");
    FAM = Variant{text::upper(row.value("PRS_SURNAME").stringOr(""))};
    IM = Variant{text::upper(row.value("PRS_NAME").stringOr(""))};
    if (!patronymic.empty()) {
      OT = Variant{text::upper(patronymic)};
    } else {
      // An absent patronymic is reported by two marks in place of OT. A patronymic of blanks
      // counts as absent, since it was trimmed above.
      DOST = Variant{"1"};
      OS_SLUCH = Variant{"2"};
    }
    // The document is taken only when type, series and number are all there, so that no partial
    // one gets into the record.
    if (!row.value("DCMPRS_ID").isNull() && !row.value("PRS_PASP_SER").isNull() &&
        !row.value("PRS_PASP_NMB").isNull()) {
      DOCTYPE = row.value("DCMPRS_ID");
      DOCSER = row.value("PRS_PASP_SER");
      DOCNUM = row.value("PRS_PASP_NMB");
      DOCDATE = row.value("PRS_PASP_DT");
      DOCORG = row.value("PRS_PASP_DESCR");
    }
    return;
  }
  const var::Date begin = dateOr(row.value("DT_BEG"), DATE_1);
  // A child under a parent gets a new identifier at each Read, so reading the same row twice gives
  // two values of ID_PAC.
  ID_PAC = newGuidText();
  // Counts days from birth to the start of treatment. For a child born on 1 March, a start on 30
  // March is 29 days and makes a newborn record, while 31 March is 30 days and uses the child's
  // own name.
  if (begin.days - DR.days > 29) {
    FAM = Variant{text::upper(row.value("PRS_SURNAME").stringOr(""))};
    std::string name = text::upper(row.value("PRS_NAME").stringOr(""));
    // The name of a child may carry a digit, from which the other branch takes the birth order; it
    // must not get into the written name.
    for (const char* digit : {"1", "2", "3"}) name = RemoveAll(name, digit);
    IM = Variant{name};
    if (!patronymic.empty()) {
      OT = Variant{text::upper(patronymic)};
    } else {
      DOST = Variant{"1"};
      OS_SLUCH = Variant{"2"};
    }
  } else {
    // Sex, then day, month, two-digit year and birth order in two places each. Sex 1, born on 5
    // March 2024, second in order gives "105032402". FAM and IM are not filled for a newborn.
    NOVOR = fmt::format("{}{:02}{:02}{:02}{:02}", W, DR.day(), DR.month(), DR.year() % 100,
                        GetBirthOrder(row.value("PRS_NAME").stringOr("")));
    const Variant weight = row.value("PRS_WEIGHT_BITH");
    // The weight is given only for a child marked immature and below the norm. The norm comes from
    // GlbVar, so without it the weight is left out.
    if (!weight.isNull() && GlbVar && weight.asInt() < GlbVar->WEIGHT_BITH_MIN_NORM &&
        isOne(row.value("PRS_IMMATURE")))
      VNOV_D = weight;
    DOST = Variant{"1, 2, 3"};
    // Stays -1 when the look-up fails, which then counts as no multiple birth.
    std::int64_t children = -1;
    handled([&] { children = look_.ChildCount(row.value("REEHD_ID").intOr(-1), parent.asInt()); });
    // Each mark is added with ", " behind it and the last two characters are cut at the end: more
    // than one child and no patronymic of the parent give "1, 2". With neither mark the field is
    // not touched.
    if (children > 1) OS_SLUCH = Variant{"1, "};
    if (text::trim(row.value("PRS_PATRONYMIC_PAR").stringOr("")).empty())
      OS_SLUCH = Variant{OS_SLUCH.stringOr("") + "2, "};
    if (!OS_SLUCH.isNull()) {
      const std::string s = OS_SLUCH.text();
      OS_SLUCH = Variant{s.substr(0, s.size() - 2)};
    }
  }
  // From here on both kinds of child get the parent's data; the patient's own branch has returned
  // already.
  if (!row.value("PRS_SURNAME_PAR").isNull()) FAM_P = upperOrNull(row.value("PRS_SURNAME_PAR"));
  if (!row.value("PRS_NAME_PAR").isNull()) IM_P = upperOrNull(row.value("PRS_NAME_PAR"));
  if (row.value("PRS_PATRONYMIC_PAR").isNull())
    DOST_P = Variant{"1"};
  else
    OT_P = upperOrNull(row.value("PRS_PATRONYMIC_PAR"));
  if (!row.value("PRS_SEX_PAR").isNull()) W_P = Variant{sexCode(row.value("PRS_SEX_PAR"))};
  if (!row.value("PRS_DT_BITH_PAR").isNull()) DR_P = Variant{row.value("PRS_DT_BITH_PAR").asDate()};
  // For a child the identity document is the parent's, again only when complete. DOCDATE and
  // DOCORG are not filled on this path.
  if (!row.value("DCMPRS_ID_PAR").isNull() && !row.value("PRS_PASP_SER_PAR").isNull() &&
      !row.value("PRS_PASP_NMB_PAR").isNull()) {
    DOCTYPE = row.value("DCMPRS_ID_PAR");
    DOCSER = row.value("PRS_PASP_SER_PAR");
    DOCNUM = row.value("PRS_PASP_NMB_PAR");
  }
}

void TRecFOMSKVR::ReadPolicy(const ds::DataSet& row, const TReeAccSetParams& params) {
  // Only when type, series and number are all Null; one of them is enough to take the row's own
  // values below. The other formats write the Nulls as they are.
  if ((fmt_ == 0 || fmt_ == 5) && row.value("PLCYTP_ID").isNull() &&
      row.value("PRSINS_POLICY_SER").isNull() && row.value("PRSINS_POLICY_NMB").isNull()) {
    // The fund's placeholders for a patient without a policy.
    VPOLIS = Variant{1};
    SPOLIS = Variant{"0000"};
    NPOLIS = Variant{"0000"};
    SMO = Variant{"72"};
    SMO_OGRN = Variant{};
    SMO_OK = Variant{params.RgnOkato};
    return;
  }
  VPOLIS = row.value("PLCYTP_ID");
  SPOLIS = row.value("PRSINS_POLICY_SER");
  NPOLIS = row.value("PRSINS_POLICY_NMB");
  // The first five characters of the insurer's code. Without a code SMO keeps the value it had.
  if (!row.value("INSC_CDE").isNull()) SMO = Variant{text::left(row.value("INSC_CDE").text(), 5)};
  SMO_NAM = Variant{text::left(row.value("INSC_NAME").stringOr(""), 100)};
  SMO_OGRN = row.value("INSC_OGRN");
  SMO_OK = row.value("RGN_OKATO");
}

// Adds a code to the comma-separated set in OS_T002: "3" and then " 7 " give "3,7". Null adds
// nothing, so the callers can pass on a look-up's result unchecked.
void TRecFOMSKVR::AppendOccurrence(const Variant& code) {
  if (code.isNull()) return;
  const std::string trimmed = text::trim(code.text());
  if (OS_T002.isNull()) {
    OS_T002 = Variant{trimmed};
    return;
  }
  const std::string held = OS_T002.text();
  OS_T002 = Variant{held.empty() ? trimmed : held + "," + trimmed};
}

// The order of the steps matters: identity, dates and sex come before ReadPatient, while DS1,
// PODR_LIC_CD and VBR come before ReadServices. Look-ups inside handled() may fail and the record
// goes on; an exception elsewhere ends the reading with false, the reason in ErrorText and the
// fields filled up to that point.
bool TRecFOMSKVR::Read(const ds::DataSet& row, TReeAccSetParams params) {
  ErrorText.clear();
  try {
    // The oncology data belong to this row alone and are filled only in formats 5 and 8; without
    // the reset a former row's case could be written.
    onc_ = {};
    hasOnc_ = false;
    fmt_ = static_cast<std::int16_t>(params.FmtOutID);
    IDCASE = row.value("REC_NMB").intOr(-1);
    CODE_MO = Variant{GlbVar ? GlbVar->LPU_CD : std::string{}};
    PRS_CD = row.value("PRS_CD").intOr(-1);
    USL_OK = static_cast<std::int32_t>(row.value("USLGRP_CD").intOr(-1));
    // A missing date keeps the field's own value, so DATE_1, DATE_2 and DR always hold a date for
    // the arithmetic below.
    DATE_1 = dateOr(row.value("DT_BEG"), DATE_1);
    DATE_2 = dateOr(row.value("DT_END"), DATE_2);
    W = sexCode(row.value("PRS_SEX"));
    DR = dateOr(row.value("PRS_DT_BITH"), DR);
    ReadPatient(row);
    SNILS = row.value("PRS_SNILS");
    ReadPolicy(row, params);

    DS1 = row.value("C_DSUN_CD").stringOr("");
    C_ZAB = row.value("DSCH_CD");
    if (USL_OK == 1 || USL_OK == 2) PODR = row.value("PODR_OTD_CD");
    PODR_LIC_CD = row.value("PODR_LIC_CD");
    SL_ID = row.value("REE_SL_UUID_CH");
    PROFIL = row.value("PRFMD_ID");

    const Variant course = row.value("PRSCS_CD");
    // These values hang on the course, so a row without one keeps their defaults.
    if (!course.isNull()) {
      const std::vector<std::string> weights = look_.NewbornWeights(course.asInt());
      if (!weights.empty()) VNOV_M = Variant{JoinList(weights, ",")};
      // DS0 is asked for only when USL_OK is 1 and the result code 105.
      if (USL_OK == 1 && row.value("RSLTOBR_ID").intOr(0) == 105) {
        const Variant ds0 = look_.Ds0(course.asInt());
        if (!ds0.isNull()) DS0 = Variant{dotted(ds0)};
      }
      handled([&] { CRIT = look_.Crit(course.asInt()); });
    }
    if (fmt_ == 0 || fmt_ == 5 || fmt_ == 8) handled([&] { MSE = look_.HasMse(PRS_CD); });
    if (fmt_ == 0 || fmt_ == 5) {
      handled([&] { INV = look_.Inv(PRS_CD, DATE_1, DATE_2); });
      handled([&] {
        const Variant visDt = row.value("VIS_DT");
        // Without a visit date no open record can lie within it.
        const var::Date at = visDt.isNull() ? var::Date{} : visDt.asDate();
        // The same day is passed as both ends of the period, so an open record gives 2 only when
        // its visit fell on the day of this visit, otherwise 1.
        DN = look_.DispState(PRS_CD, row.value("DSUN_CD").stringOr(""), at, at);
      });
      // When no dispensary record was found, the course's own mark still reports the patient as
      // registered.
      if (DN == -1 && !course.isNull() && isOne(row.value("PRSCS_DSP_EXISTS"))) DN = 1;
    }
    const Variant prsSl = row.value("PRSSL_ID");
    // The blocks from here to the mobile-team mark serve format 4 and need a case.
    if (fmt_ == 4 && !prsSl.isNull()) {
      const std::int64_t sl = prsSl.asInt();
      handled([&] {
        if (const kvr::Rows* rows = look_.NazList(sl))
          for (const kvr::Row& r : *rows) {
            TPrsSlDir dir;
            dir.NznID = static_cast<std::int16_t>(r[0].intOr(-1));
            dir.MdSpcCdV021 = r[1];
            dir.MthDgnstdID = r[2];
            dir.PrfMdID = r[3];
            dir.PrfBdID = r[4];
            dir.PrsDirDt = r[5];
            dir.OperCd = r[6];
            dir.LpuCd = r[7];
            Prescriptions.push_back(dir);
          }
      });
      handled([&] { DS1_PR = look_.Ds1pr(sl); });
      handled([&] {
        // The pointer is kept while DispState below may load a table of its own; the rows do not
        // move when that happens.
        const kvr::Rows* rows = look_.Ds2n(sl);
        if (!rows) return;
        std::vector<std::string> items;
        for (const kvr::Row& r : *rows) {
          const std::string code = dotted(r[0]);
          const Variant character = r[1];
          // The second part is left empty for a character that is absent or 3, and is 1 for the
          // others.
          std::string item = character.isNull() || character.asInt() == 3
                                 ? fmt::format("{}//", code)
                                 : fmt::format("{}/1/", code);
          const std::int16_t state = look_.DispState(
              PRS_CD, r[0].stringOr(""), dateOr(r[2], var::Date{}), dateOr(r[3], var::Date{}));
          // The last part is the dispensary state, with all but 1 and 2 written as 3. A code X
          // with character 1 and state 2 gives "X/1/2"; with character 3 and no record it gives
          // "X//3".
          items.push_back(fmt::format("{}{}", item, state == 1 || state == 2 ? state : 3));
        }
        if (!items.empty()) DS2_N = Variant{JoinList(items, ",")};
      });
      if (const kvr::Rows* caseRow = look_.CaseRow(sl)) {
        const kvr::Row& r = (*caseRow)[0];
        // The state for the case's own diagnosis, with the case's dates as the period. It replaces
        // the value DN had.
        DN = look_.DispState(PRS_CD, r[0].stringOr(""), dateOr(r[1], var::Date{}),
                             dateOr(r[2], var::Date{}));
      }
      const std::string phone = text::trim(row.value("PRS_PHONE_WORK").stringOr(""));
      if (!phone.empty()) TEL = Variant{text::left(phone, 100)};
      DISP = row.value("DSPTP_ID");
      RSLT_D = row.value("RSLTSLDSP_ID");
      const Variant mobile = row.value("PRSSL_MOBILE");
      // Has to be set before ReadServices, which raises the price of the main service when VBR is
      // 1. It is read in format 4 alone, so the other formats do not add that surcharge.
      VBR = mobile.isNull() ? Variant{} : Variant{mobile.asInt()};
    }
    if (fmt_ == 5 || fmt_ == 8) {
      PRSSLONC_ID = row.value("PRSSLONC_ID");
      if (!PRSSLONC_ID.isNull()) {
        const std::int64_t oncId = PRSSLONC_ID.asInt();
        onc_ = look_.OncCase(oncId);
        // Set by the row's id and not by what was found: an id without a stored case still counts
        // as oncology and is written with default values.
        hasOnc_ = true;
        handled([&] {
          if (const kvr::Rows* rows = look_.NaprList(oncId))
            for (const kvr::Row& r : *rows) {
              TPrsDirRec dir;
              dir.Dt = dateOr(r[0], dir.Dt);
              dir.LpuCd = r[1].stringOr("");
              dir.DirKndID = static_cast<std::int32_t>(r[2].intOr(-1));
              dir.MthDgnstdID = r[3];
              dir.OperCd = r[4];
              Referrals.push_back(dir);
            }
        });
        handled([&] { CONS = look_.Cons(oncId); });
        handled([&] { B_PROT = look_.BProt(oncId); });
        handled([&] { B_DIAG = look_.BDiag(oncId); });
      }
    }
    if ((fmt_ == 0 || fmt_ == 5) && !row.value("CSG_NMB").isNull()) {
      N_KSG = row.value("CSG_NMB");
      const std::string nmb = N_KSG.text();
      const std::int64_t uslId = row.value("USL_ID_REE").intOr(-1);
      const std::int32_t uslOk = USL_OK;
      handled([&] {
        // Zeros go in first, so a group without coefficients, or a failed look-up, is written with
        // 0 and not with Null.
        VER_KSG = KSG_PG = SL_K = Variant{0};
        KOEF_Z = KOEF_UP = KOEF_D = KOEF_U = Variant{Decimal{0, 5}};
        BZTSZ = Variant{Decimal{0, 2}};
        // The search uses the registry row's USL_ID_REE and falls back on the coefficients of the
        // group when that service has none.
        if (auto k = look_.Ksg(nmb, uslOk, uslId)) {
          VER_KSG = k->verKsg;
          KSG_PG = k->ksgPg;
          KOEF_Z = k->koefZ;
          BZTSZ = k->bztsz;
          KOEF_UP = k->koefUp;
          KOEF_D = k->koefD;
          KOEF_U = k->koefU;
          SL_K = k->slK;
        }
      });
    }
    if (USL_OK == 1 || USL_OK == 2) {
      // Levels 1 and 2 count the quantity as days; level 3 counts the visits, one for each entry
      // of VIS_DT_SET, so three dates parted by ";" give 3.
      KD = Variant{row.value("USL_QTY").intOr(0)};
    } else if (USL_OK == 3) {
      std::vector<std::string> days;
      SplitToList(row.value("VIS_DT_SET").stringOr(""), days, ";");
      KP = Variant{static_cast<std::int64_t>(days.size())};
    }
    VIDPOM = row.value("MDHLPTP_ID");
    if (fmt_ == 8 && row.value("PRGTP_ID").intOr(0) == 2 && !row.value("ADDR_DESCR_REG").isNull())
      MR = Variant{text::left(row.value("ADDR_DESCR_REG").text(), 100)};
    // A nonzero AddrTpID chooses the address in ADDR_DESCR_PLC, zero the one in ADDR_DESCR_REG.
    // The text is cut to the column's width only when it is written.
    ADRES = (params.AddrTpID != 0 ? row.value("ADDR_DESCR_PLC") : row.value("ADDR_DESCR_REG"))
                .stringOr("");
    if (USL_OK == 1 || USL_OK == 2) {
      const Variant inp = row.value("PRSCSINPTP_ID");
      if (!inp.isNull()) {
        const std::int64_t v = inp.asInt();
        // Recodes the way of arrival: 0 and 2 become 1, 1 becomes 2, other values stay as they
        // are. The test on the next line looks at the recoded value.
        P_PER = Variant{v == 0 || v == 2 ? 1 : v == 1 ? 2 : v};
        if (P_PER.asInt() == 4 && !row.value("CSG_NMB").isNull()) VB_P = Variant{1};
      }
    }
    PROFIL_K = row.value("PRFBD_ID");
    PR_NOV = static_cast<std::int16_t>(row.value("REEACCTP_ID").intOr(0));
    IDSERV = row.value("REE_USL_UUID_CH").stringOr("");
    PRSCSDTBEG = row.value("PRSCS_DT_BEG");
    if (fmt_ == 0 || fmt_ == 5 || fmt_ == 8) {
      DS2 = row.value("DSUN_CD_SET_SOP");
      DS3 = row.value("DSUN_CD_SET_OSL");
    }
    if (fmt_ == 0 || fmt_ == 5) {
      if (isOne(row.value("REE_REHAB"))) REAB = Variant{1};
      if (USL_OK == 3) P_CEL = row.value("VISGL_CD_V025");
    }
    IDSP = static_cast<std::int16_t>(row.value("PYMETH_ID").intOr(-1));
    FOR_POM = row.value("MDHLPFRM_ID");
    VID_HMP = row.value("HTV_ID");
    METOD_HMP = row.value("HTM_ID");
    TAL_D = row.value("PRSDIR_TAL_DT");
    TAL_P = row.value("PRSDIR_PRSCS_DT");
    TAL_NUM = row.value("PRSDIR_TAL_NMB");
    if (!row.value("LPU_CD_DIR").isNull()) NPR_MO = row.value("LPU_CD_DIR");
    if (!row.value("PRSDIR_DT").isNull()) NPR_DATE = row.value("PRSDIR_DT");
    const Variant card = row.value("PRSCRD_NMB_EXT");
    // Without a card number the patient's id stands in for it. Blanks inside the number are
    // removed only in Write.
    NHISTORY = card.isNull() ? std::to_string(PRS_CD) : text::left(card.text(), 50);
    RSLT = row.value("RSLTOBR_ID");
    ISHOD = row.value("ISHDZAB_ID");
    // The row's own set comes first, because the two steps below append their codes to it.
    OS_T002 = row.value("SPCOCCUR_CD_SET");
    if (isOne(row.value("USL_IS_PODUSH")))
      handled([&] { AppendOccurrence(look_.PodushOccurCode(DATE_1)); });
    handled([&] {
      // The owner is the visit service, the case or the course, in that order of preference; the
      // code added is the one valid on DATE_1.
      if (look_.HasOncSuspEnd(row.value("VISUSL_ID"), prsSl, course))
        AppendOccurrence(look_.OncSuspEndOccurCode(DATE_1));
    });
    const Totals totals = ReadServices(row);
    // A case priced by work reports the quantity summed over its services; the others report 1.00,
    // whatever the service's own quantity is.
    ED_COL =
        isOne(row.value("USL_CALC_FOR_WORK")) ? Variant{totals.quantity} : Variant{Decimal{100, 2}};
    SUM_M = totals.sum;
    return true;
  } catch (const std::exception& e) {
    ErrorText = fmt::format("Proc: TRecFOMS.Read ({}, {})", PRS_CD, e.what());
    return false;
  }
}

// The service as the registry row itself prices it, used for the courses of levels 1 and 2. It
// sets DS1 from the record, while DET and LPU_1 are set by the caller.
TUslKVR TRecFOMSKVR::UslFromRow(const ds::DataSet& row, Totals& totals) const {
  TUslKVR usl;
  usl.IDSERV = row.value("REE_USL_UUID_CH").stringOr("");
  usl.DS1 = DS1;
  usl.DATE_IN = dateOr(row.value("DT_BEG"), usl.DATE_IN);
  usl.DATE_OUT = dateOr(row.value("DT_END"), usl.DATE_OUT);
  if (!row.value("PRFMD_ID").isNull())
    usl.PROFIL = static_cast<std::int32_t>(row.value("PRFMD_ID").asInt());
  usl.PRVS = static_cast<std::int32_t>(row.value("MDSPC_CD_V021").intOr(-1));
  usl.DOCT_CD = row.value("DOCT_CD").stringOr("");
  usl.USL_CD_EXT = row.value("USL_CD_EXT");
  usl.USL_CD_MIAC = row.value("USL_CD_MIAC");
  usl.TARIF = row.value("C_USL_PRICE").isNull() ? Variant{}
                                                : Variant{row.value("C_USL_PRICE").asDecimal(2)};
  // The row's quantity counts only when CLCR_CD is 1; otherwise the price is for the whole service
  // and the quantity is 1.00.
  usl.KOL_USL = isOne(row.value("CLCR_CD")) ? exact(row.value("USL_QTY"), 2) : Decimal{100, 2};
  const Decimal tarif = exact(usl.TARIF, 2);
  if (row.value("REE_NPL").isNull()) {
    usl.SUMV = (tarif * usl.KOL_USL).rounded(2);
  } else {
    usl.NPL = static_cast<std::int32_t>(row.value("REE_NPL").asInt());
    usl.NPL_CF = exact(row.value("REE_PAY_CF"), 2);
    // The sum is rounded once, after all factors: a tariff of 1000.00, a quantity of 1.00 and a
    // share of 0.50 give 500.00. Without REE_NPL there is no share in the product and NPL keeps
    // its default.
    usl.SUMV = (tarif * usl.KOL_USL * usl.NPL_CF).rounded(2);
  }
  // Assigned, not added: this service carries the whole price of the record.
  totals.sum = usl.SUMV;
  totals.quantity = Decimal{100, 2};
  return usl;
}

// A visit service from a row of the visit-service statements (columns in kvr_lookups.cpp).
TUslKVR TRecFOMSKVR::VisitUsl(const kvr::Row& r, const ds::DataSet& row, bool withCodes) const {
  TUslKVR usl;
  usl.IDSERV = r[4].stringOr("");
  usl.DATE_IN = usl.DATE_OUT = dateOr(r[0], usl.DATE_IN);
  if (!r[1].isNull()) usl.PROFIL = static_cast<std::int32_t>(r[1].asInt());
  usl.PRVS = static_cast<std::int32_t>(r[6].intOr(-1));
  usl.DOCT_CD = r[5].stringOr("");
  usl.VID_VME = r[7];
  usl.DET = IsChildCase(r[1], DATE_1);
  usl.LPU_1 = r[8];
  // Without codes the service gets no tariff, and its quantity and sum keep their defaults.
  if (withCodes) {
    usl.USL_CD_EXT = row.value("USL_CD_EXT");
    usl.USL_CD_MIAC = row.value("USL_CD_MIAC");
    // The quantity is the amount of one service times their count: 2.00 by 3 gives 6.00, and a
    // tariff of 150.00 then makes 900.00. The tariff is the registry row's, the same for each
    // visit.
    usl.KOL_USL = (exact(r[3], 2) * exact(r[2], 2)).rounded(2);
    usl.TARIF = row.value("C_USL_PRICE").isNull() ? Variant{}
                                                  : Variant{row.value("C_USL_PRICE").asDecimal(2)};
    usl.SUMV = (exact(usl.TARIF, 2) * usl.KOL_USL).rounded(2);
  }
  return usl;
}

// Fills Services and returns the record's quantity and sum. Whatever is pushed first becomes part
// of the "S" block, so each path puts the priced or main service at index 0 where it has one.
TRecFOMSKVR::Totals TRecFOMSKVR::ReadServices(const ds::DataSet& row) {
  Totals totals;
  if (USL_OK == 1 || USL_OK == 2) {
    const Variant course = row.value("PRSCS_CD");
    // Levels 1 and 2: a course without operations gives one service, a course with three gives
    // three.
    const kvr::Rows* ops = course.isNull() ? nullptr : look_.CourseOpers(course.asInt());
    if (!ops || ops->empty()) {
      Services.push_back(UslFromRow(row, totals));
    } else {
      for (std::size_t i = 0; i < ops->size(); ++i) {
        const kvr::Row& op = (*ops)[i];
        if (i == 0) {
          // The first operation goes onto the priced service and does not add one of its own.
          TUslKVR usl = UslFromRow(row, totals);
          usl.VID_VME = op[0];
          Services.push_back(usl);
          continue;
        }
        // Further operations are listed with their own date, code and count but without a tariff,
        // and they do not touch the totals, so the price is not counted twice.
        TUslKVR usl;
        usl.IDSERV = op[4].stringOr("");
        usl.USL_CD_EXT = row.value("USL_CD_EXT");
        usl.USL_CD_MIAC = row.value("USL_CD_MIAC");
        usl.VID_VME = op[0];
        usl.DATE_IN = usl.DATE_OUT = dateOr(op[1], usl.DATE_IN);
        if (!row.value("PRFMD_ID").isNull())
          usl.PROFIL = static_cast<std::int32_t>(row.value("PRFMD_ID").asInt());
        usl.PRVS = static_cast<std::int32_t>(row.value("MDSPC_CD_V021").intOr(-1));
        usl.DOCT_CD = row.value("DOCT_CD").stringOr("");
        usl.DS1 = DS1;
        usl.KOL_USL = exact(op[3], 2);
        Services.push_back(usl);
      }
    }
    // One age mark and one department for the whole course, taken from the registry row, unlike
    // the visits below, which bring their own.
    const std::int16_t det = IsChildCase(row.value("PRFMD_ID"), DATE_1);
    for (TUslKVR& usl : Services) {
      usl.DET = det;
      usl.LPU_1 = PODR_LIC_CD;
    }
    return totals;
  }
  // Other levels have no services: the record is then written without service columns and with the
  // initial totals.
  if (USL_OK != 3 && USL_OK != 4) return totals;
  const Variant prsSl = row.value("PRSSL_ID");
  if (prsSl.isNull()) {
    const Variant visUsl = row.value("VISUSL_ID");
    // Neither a case nor a visit service leaves nothing to look up.
    if (visUsl.isNull()) return totals;
    const kvr::Rows* rows = look_.VisitService(visUsl.asInt());
    if (!rows) return totals;
    const kvr::Row& r = rows->front();
    // Column 9 is the service code of the visit here. Without it the service is still listed, with
    // its diagnosis and doctor, but has no price and adds nothing to the totals.
    const bool coded = !r[9].isNull();
    TUslKVR usl = VisitUsl(r, row, coded);
    usl.DS1 = dotted(r[10]);
    if (coded) {
      totals.quantity = totals.quantity + usl.KOL_USL;
      totals.sum = totals.sum + usl.SUMV;
    }
    Services.push_back(usl);
    return totals;
  }
  // Priced by work: each service of the case has its price and the totals add up, so services of
  // 500.00 and 700.00 give a record of 1200.00. The diagnosis is the record's, because this table
  // brings none.
  if (isOne(row.value("USL_CALC_FOR_WORK"))) {
    if (const kvr::Rows* rows = look_.CaseServicesByWork(prsSl.asInt()))
      for (const kvr::Row& r : *rows) {
        TUslKVR usl = VisitUsl(r, row, true);
        usl.DS1 = DS1;
        totals.quantity = totals.quantity + usl.KOL_USL;
        totals.sum = totals.sum + usl.SUMV;
        Services.push_back(usl);
      }
    return totals;
  }
  const kvr::Rows* rows = look_.CaseServices(prsSl.asInt());
  if (!rows) return totals;
  // First pass: the closing service alone carries the price and goes to index 0. The loop stops at
  // the first one, so a further closing row is neither priced nor listed.
  for (const kvr::Row& r : *rows) {
    if (!isOne(r[9])) continue;
    TUslKVR usl = VisitUsl(r, row, true);
    usl.DS1 = dotted(r[10]);
    if (isOne(VBR)) {
      // The mobile team's surcharge on the main service.
      usl.NPL_CF = Decimal{105, 2};
      // Applied to the rounded sum and rounded again: 1000.00 becomes 1050.00. The total below is
      // taken after this step and so includes it.
      usl.SUMV = (usl.SUMV * usl.NPL_CF).rounded(2);
    }
    totals.quantity = usl.KOL_USL;
    totals.sum = usl.SUMV;
    Services.push_back(usl);
    break;
  }
  // Second pass: the open services follow for information, without a tariff and with the sum 0.00.
  // A row whose closing mark is Null falls into neither pass.
  for (const kvr::Row& r : *rows) {
    if (r[9].isNull() || r[9].asInt() != 0) continue;
    TUslKVR usl = VisitUsl(r, row, true);
    usl.DS1 = dotted(r[10]);
    usl.TARIF = Variant{};
    usl.SUMV = Decimal{0, 2};
    Services.push_back(usl);
  }
  return totals;
}

namespace {

void set(ds::MemDataSet& b, const char* name, const Variant& v) {
  b.setValue(name, v);
}

// The text cut to the width of the block column, when it is a text column with a width.
Variant cutTo(const ds::MemDataSet& b, const char* name, const std::string& value) {
  // A column that is absent or has no width leaves the text whole.
  const int i = b.fieldIndex(name);
  const int size = i < 0 ? 0 : b.fieldDef(i).size;
  return Variant{size > 0 ? text::left(value, static_cast<std::size_t>(size)) : value};
}

}  // namespace

// Writes one service into the record that the caller has appended and will post. Index 0 goes into
// the "S" block, which has the patient's data already; later services open a "U" block and repeat
// them.
void TRecFOMSKVR::WriteUsl(std::size_t index, ds::MemDataSet& b) const {
  const TUslKVR& usl = Services[index];
  if (index >= 1) {
    set(b, "BLOCK_CD", Variant{"U"});
    set(b, "FAM", FAM);
    set(b, "IM", IM);
    set(b, "OT", OT);
    set(b, "W", Variant{W});
    set(b, "DR", Variant{DR});
    set(b, "SMO", SMO);
    set(b, "SMO_OGRN", SMO_OGRN);
    set(b, "SMO_OK", SMO_OK);
    set(b, "SMO_NAM", SMO_NAM);
    set(b, "ADRES", cutTo(b, "ADRES", ADRES));
    set(b, "VPOLIS", VPOLIS);
    set(b, "SPOLIS", SPOLIS);
    set(b, "NPOLIS", NPOLIS);
  }
  set(b, "SL_ID", SL_ID);
  set(b, "CODE_MO", CODE_MO);
  set(b, "LPU_1", usl.LPU_1);
  set(b, "PODR", PODR);
  set(b, "DET", Variant{usl.DET});
  set(b, "DS1", Variant{usl.DS1});
  const std::string code = CODE_MO.stringOr("");
  // The doctor's code is padded to eight places: "12345" becomes "00012345", and a longer code is
  // left as it is. The comparison comes first because the unsigned subtraction would wrap around
  // for longer codes.
  const std::string zeros(usl.DOCT_CD.size() < 8 ? 8 - usl.DOCT_CD.size() : 0, '0');
  set(b, "IDDOKT", Variant{fmt::format("{} {}{}", code, zeros, usl.DOCT_CD)});
  set(b, "PRVS", Variant{usl.PRVS});
  set(b, "P_OTK", Variant{0});
  // -1 means that no incomplete payment was set; the columns then stay Null.
  if (usl.NPL != -1) {
    set(b, "NPL", Variant{usl.NPL});
    set(b, "NPL_CF", Variant{usl.NPL_CF});
  }
  // The mobile team's factor is written for priced services only; the open ones have had their
  // tariff taken away.
  if (isOne(VBR) && !usl.TARIF.isNull()) set(b, "NPL_CF", Variant{usl.NPL_CF});
  set(b, "IDSERV", Variant{usl.IDSERV});
  set(b, "PROFIL", Variant{usl.PROFIL});
  set(b, "CODE_USL", usl.USL_CD_MIAC.isNull() ? usl.USL_CD_EXT : usl.USL_CD_MIAC);
  set(b, "VID_VME", usl.VID_VME);
  set(b, "TARIF", usl.TARIF);
  set(b, "KOL_USL", Variant{usl.KOL_USL});
  set(b, "SUMV", Variant{usl.SUMV});
  // Not every block layout has the two date columns, so they are looked for first.
  if (b.hasField("DATE_IN")) set(b, "DATE_IN", Variant{usl.DATE_IN});
  if (b.hasField("DATE_OUT")) set(b, "DATE_OUT", Variant{usl.DATE_OUT});
}

void TRecFOMSKVR::WriteBlocksU(ds::MemDataSet& b) const {
  // Starts at 1, since service 0 is part of the "S" block.
  for (std::size_t i = 1; i < Services.size(); ++i) {
    b.append();
    WriteUsl(i, b);
    b.post();
  }
}

void TRecFOMSKVR::WriteBlocksNapr(ds::MemDataSet& b) const {
  for (const TPrsDirRec& dir : Referrals) {
    b.append();
    set(b, "BLOCK_CD", Variant{"N"});
    set(b, "SL_ID", SL_ID);
    set(b, "NAPR_DATE", Variant{dir.Dt});
    set(b, "NAPR_MO", Variant{dir.LpuCd});
    set(b, "NAPR_V", Variant{dir.DirKndID});
    set(b, "NAZ_V", dir.MthDgnstdID);
    set(b, "NAPR_USL", dir.OperCd);
    b.post();
  }
}

// Uses the same block code "N" as the directions above, with further columns. Write calls one of
// the two by format, so they do not meet in one record.
void TRecFOMSKVR::WriteBlocksNaz(ds::MemDataSet& b) const {
  for (const TPrsSlDir& dir : Prescriptions) {
    b.append();
    set(b, "BLOCK_CD", Variant{"N"});
    set(b, "SL_ID", SL_ID);
    set(b, "NAZ_R", Variant{dir.NznID});
    set(b, "NAZ_SP", dir.MdSpcCdV021);
    set(b, "NAZ_V", dir.MthDgnstdID);
    set(b, "NAPR_USL", dir.OperCd);
    set(b, "NAPR_DATE", dir.PrsDirDt);
    set(b, "NAPR_MO", dir.LpuCd);
    set(b, "NAZ_PMP", dir.PrfMdID);
    set(b, "NAZ_PK", dir.PrfBdID);
    b.post();
  }
}

// Writes an "O" block for each service and, right after it, an "L" block for each of its drugs.
// ONKUSL_ID, counted from 1 within the record, is the number that ties a drug to its service.
void TRecFOMSKVR::WriteBlocksO(ds::MemDataSet& b) const {
  if (!hasOnc_) return;
  // Depends on the layout and not on the row, so it is asked once.
  const bool textDates = b.hasField(kDateInjText);
  for (std::size_t i = 0; i < onc_.Services.size(); ++i) {
    const TOncService& usl = onc_.Services[i];
    b.append();
    set(b, "BLOCK_CD", Variant{"O"});
    set(b, "SL_ID", SL_ID);
    set(b, "ONKUSL_ID", Variant{static_cast<int>(i) + 1});
    set(b, "USL_TIP", Variant{usl.UslTpID});
    set(b, "HIR_TIP", usl.UslHTpID);
    set(b, "LEK_TIP_L", usl.LnMdThrID);
    set(b, "LEK_TIP_V", usl.ClMdThrID);
    set(b, "LUCH_TIP", usl.RdThrTpID);
    b.post();
    for (const TOncDrug& med : usl.Drugs) {
      b.append();
      set(b, "BLOCK_CD", Variant{"L"});
      set(b, "SL_ID", SL_ID);
      set(b, "ONKUSL_ID", Variant{static_cast<int>(i) + 1});
      set(b, "REGNUM", Variant{med.MdPrepCd});
      set(b, "CODE_SH", Variant{med.MdThrSchCd});
      // A drug without injections leaves the dates Null. The test also guards the cut below, which
      // needs two characters at the end.
      if (!med.Injections.empty()) {
        std::string dates;
        for (const TOncInjection& inj : med.Injections) dates += inj.InjDt.text() + ", ";
        dates.resize(dates.size() - 2);
        // Several dates do not fit a date column: the text column carries them to the file.
        set(b, textDates ? kDateInjText : "DATE_INJ", Variant{dates});
      }
      b.post();
    }
  }
}

// Puts out the blocks of one record in a fixed order: "S", then "U", then "N", then "O" with "L".
// The "S" record is posted before the others, because each of them appends a record of its own.
bool TRecFOMSKVR::Write(ds::MemDataSet& b, TReeAccSetParams params) {
  ErrorText.clear();
  try {
    b.append();
    set(b, "BLOCK_CD", Variant{"S"});
    set(b, "SNILS", SNILS);
    set(b, "ID_PAC", Variant{ID_PAC});
    set(b, "FAM", FAM);
    set(b, "IM", IM);
    set(b, "OT", OT);
    set(b, "W", Variant{W});
    set(b, "DR", Variant{DR});
    set(b, "DOST", DOST);
    set(b, "FAM_P", FAM_P);
    set(b, "IM_P", IM_P);
    set(b, "OT_P", OT_P);
    set(b, "DOST_P", DOST_P);
    set(b, "W_P", W_P);
    set(b, "DR_P", DR_P);
    set(b, "DOCTYPE", DOCTYPE);
    set(b, "DOCSER", DOCSER);
    set(b, "DOCNUM", DOCNUM);
    set(b, "ADRES", cutTo(b, "ADRES", ADRES));
    set(b, "DOCDATE", DOCDATE);
    set(b, "DOCORG", DOCORG);
    set(b, "VPOLIS", VPOLIS);
    set(b, "SPOLIS", SPOLIS);
    set(b, "NPOLIS", NPOLIS);
    set(b, "NOVOR", Variant{NOVOR});
    set(b, "VNOV_D", VNOV_D);
    set(b, "SMO", SMO);
    set(b, "SMO_OGRN", SMO_OGRN);
    set(b, "SMO_OK", SMO_OK);
    set(b, "SMO_NAM", SMO_NAM);
    set(b, "DATE_1", Variant{DATE_1});
    set(b, "DATE_2", Variant{DATE_2});
    set(b, "ED_COL", ED_COL);
    set(b, "SUM_M", Variant{SUM_M});
    set(b, "KD", KD);
    // Level 3 reports its visits in both columns; the other levels leave them unset.
    if (USL_OK == 3) {
      set(b, "KP", KP);
      set(b, "KD_Z", KP);
    }
    set(b, "USL_OK", Variant{USL_OK});
    set(b, "VIDPOM", VIDPOM);
    set(b, "MR", MR);
    set(b, "P_PER", P_PER);
    set(b, "VB_P", VB_P);
    set(b, "PROFIL", PROFIL);
    set(b, "PROFIL_K", PROFIL_K);
    set(b, "DS0", DS0);
    set(b, "DS2", DS2);
    set(b, "DS3", DS3);
    set(b, "IDCASE", Variant{IDCASE});
    set(b, "IDSP", Variant{IDSP});
    set(b, "FOR_POM", FOR_POM);
    set(b, "VID_HMP", VID_HMP);
    set(b, "METOD_HMP", METOD_HMP);
    set(b, "TAL_D", TAL_D);
    set(b, "TAL_P", TAL_P);
    set(b, "TAL_NUM", TAL_NUM);
    set(b, "NPR_MO", NPR_MO);
    set(b, "NPR_DATE", NPR_DATE);
    set(b, "NHISTORY", Variant{RemoveAll(NHISTORY, " ")});
    set(b, "RSLT", RSLT);
    set(b, "ISHOD", ISHOD);
    set(b, "OS_SLUCH", OS_SLUCH);
    set(b, "OS_T002", OS_T002);
    set(b, "VNOV_M", VNOV_M);
    set(b, "N_KSG", N_KSG);
    // The coefficients and the criterion go only with a group number, so a criterion found for a
    // course without a group is not written.
    if (!N_KSG.isNull()) {
      set(b, "VER_KSG", VER_KSG);
      set(b, "KSG_PG", KSG_PG);
      set(b, "KOEF_Z", KOEF_Z);
      set(b, "KOEF_UP", KOEF_UP);
      set(b, "BZTSZ", BZTSZ);
      set(b, "KOEF_D", KOEF_D);
      set(b, "KOEF_U", KOEF_U);
      set(b, "SL_K", SL_K);
      set(b, "CRIT", CRIT);
    }
    // The period is year × 100 + month.
    set(b, "YEAR", Variant{params.ReeHdIDBeg / 100});
    set(b, "MONTH", Variant{params.ReeHdIDBeg % 100});
    set(b, "NSCHET", cutTo(b, "NSCHET", params.ReeAccNmb));
    set(b, "DSCHET", Variant{params.ReeAccDt});
    // Without a payer code the insurer stands in. It is read back from the column SMO of the same
    // record, so SMO has to be written before this.
    if (params.PlatReq)
      set(b, "PLAT",
          cutTo(b, "PLAT",
                params.PayerCode.isNull() ? b.value("SMO").stringOr("") : params.PayerCode.text()));
    set(b, "PR_NOV", Variant{PR_NOV});
    set(b, "IDSERV", Variant{IDSERV});
    set(b, "PRSCSDTBEG", PRSCSDTBEG);
    set(b, "INV", INV);
    if (MSE) set(b, "MSE", Variant{1});
    set(b, "CODE_MES2", DS2);
    set(b, "REAB", REAB);
    set(b, "P_CEL", P_CEL);
    // -1 stands for "no dispensary record" and is not written; PR_D_N in format 4 shows that case
    // as 3.
    if (DN != -1) set(b, "DN", Variant{DN});
    if (fmt_ == 4) {
      set(b, "TEL", TEL);
      set(b, "DISP", DISP);
      set(b, "RSLT_D", RSLT_D);
      set(b, "VBR", VBR);
      set(b, "P_OTK", Variant{0});
      set(b, "DS1_PR", DS1_PR);
      set(b, "DS2_N", DS2_N);
      set(b, "PR_D_N", Variant{DN == 1 || DN == 2 ? DN : std::int16_t{3}});
    }
    set(b, "C_ZAB", C_ZAB);
    set(b, "ONK_SL", Variant{hasOnc_ ? 1 : 0});
    set(b, "DS_ONK", Variant{hasOnc_ && onc_.Susp ? 1 : 0});
    if (hasOnc_) {
      set(b, "CONS", CONS);
      set(b, "DS1_T", onc_.OncRsnID);
      set(b, "STAD", onc_.OncStgID);
      set(b, "ONK_T", onc_.OncTmrID);
      set(b, "ONK_N", onc_.OncNdID);
      set(b, "ONK_M", onc_.OncMtsID);
      // These values are written only when they are there, so that absent ones stay Null and do
      // not show as 0.
      if (onc_.MtssRmt) set(b, "MTSTZ", Variant{1});
      if (!onc_.Dose.isNull()) set(b, "SOD", onc_.Dose);
      if (!onc_.FracCnt.isNull()) set(b, "K_FR", onc_.FracCnt);
      if (!onc_.Weight.isNull()) set(b, "WEI", onc_.Weight);
      if (!onc_.Height.isNull()) set(b, "HEI", onc_.Height);
      if (!onc_.Bsa.isNull()) set(b, "BSA", onc_.Bsa);
      set(b, "B_DIAG", B_DIAG);
      set(b, "B_PROT", B_PROT);
    }
    if (!Services.empty()) {
      // Has to run while the "S" record is still open, since it fills the same record.
      WriteUsl(0, b);
      // Replaces the quantity that WriteUsl has just set by the number of visits, so it has to
      // come after that call.
      if (USL_OK == 3) set(b, "KOL_USL", KP);
    }
    b.post();
    WriteBlocksU(b);
    // By the format that Read kept: the prescriptions are filled in format 4 alone, the referrals
    // only in 5 and 8. An empty list writes no block.
    if (fmt_ == 4)
      WriteBlocksNaz(b);
    else
      WriteBlocksNapr(b);
    if (fmt_ == 5 || fmt_ == 8) WriteBlocksO(b);
    return true;
  } catch (const std::exception& e) {
    // Drops the record that was being filled, so that the dataset does not stay in an unfinished
    // edit. Blocks posted before the error remain in it.
    if (b.state() != ds::MemDataSet::State::Browse) b.cancel();
    ErrorText = fmt::format("Proc: TRecFOMS.Write ({}, {})", PRS_CD, e.what());
    return false;
  }
}
