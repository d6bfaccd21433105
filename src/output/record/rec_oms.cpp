/*
 * Builds one completed-case record from a registry row and from the tables that RecOmsContext has
 * loaded for the whole build. Read drives the work: it takes the keys and dates first, branches on
 * USL_OK into ReadHospital or ReadOther, then fills patient, policy, diagnoses, case kind and
 * payment. Later steps lean on fields set by earlier ones, so their order is part of the logic.
 * The helpers walk keyed tables with a cursor from Of and either take the first fitting row or
 * append every row to a list or a joined text. Exceptions from the helpers end in Read, which
 * turns them into ErrorText and a false result.
 */
#include "output/record/rec_oms.h"

#include <fmt/format.h>

#include <exception>
#include <set>
#include <stdexcept>

#include "common/periods.h"
#include "common/rounding.h"
#include "common/texts.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "model/pers_sl_onc_usl.h"
#include "model/pers_sl_onc_usl_med.h"
#include "model/pers_sl_onc_usl_med_inj.h"
#include "output/record/record_values.h"
#include "platform/sys/sys.h"
#include "platform/text/encoding.h"

namespace {

using recvalues::exact;
using recvalues::isOne;
using recvalues::sexCode;
using recvalues::upperOrNull;
using var::Variant;

// Keeps Null distinct from an empty text: a Null stays Null instead of becoming "".
Variant textOrNull(const Variant& v) {
  return v.isNull() ? Variant{} : Variant{v.text()};
}

// "n/date, " items, the last separator cut, Null when there is none.
Variant joinedPairs(const KeyedRows& table, std::int64_t oncId) {
  std::string text;
  for (auto q = table.Of({Variant{oncId}}); !q.eof(); q.next())
    text += fmt::format("{}/{}, ", q.value(0).text(), q.value(1).text());
  // This check must come before the cut: with no rows the text is empty and size() - 2 would wrap
  // around to a huge length.
  if (text.empty()) return {};
  text.resize(text.size() - 2);
  return Variant{text};
}

}  // namespace

// The account statement is prepared once here and reopened with a new id by AccountKind. The data
// object is held by reference, so it has to outlive the context.
RecOmsContext::RecOmsContext(TDtMdObj& dtMdObj)
    : DtMdObj(dtMdObj), Onc(&dtMdObj), accountKind_(dtMdObj.ReadTransaction(), true) {
  accountKind_.SetSQL("SELECT REEHDITM_ID FROM REEACCOUNT WHERE (REEACC_ID = ?)");
}

void RecOmsContext::LoadTables(ds::DataSet& rows, const TReeAccSetParams& params) {
  // The callback sends account look-ups through AccountKind, so the tables and later callers share
  // one cache.
  Tables.Load(DtMdObj, rows, params,
              [this](const Variant& account) { return AccountKind(account); });
}

const std::string& RecOmsContext::PersonID(std::int64_t prsCd) {
  // The returned reference stays valid while further persons are added, because inserting into a
  // std::map does not move its existing elements.
  auto found = personIds_.find(prsCd);
  if (found == personIds_.end()) {
    const std::string guid = sys::newGuid();  // "{...}": the identifier is what lies between
    // A GUID in braces is 38 characters long; taking 36 from position 1 drops both braces.
    found = personIds_.emplace(prsCd, guid.substr(1, 36)).first;
  }
  return found->second;
}

// An account that has no row is cached as Null too, so it is queried once and not on every call.
// The statement is closed before the result is stored, which leaves it ready for the next id.
Variant RecOmsContext::AccountKind(const Variant& reeAccId) {
  if (reeAccId.isNull()) return {};
  const std::int64_t id = reeAccId.asInt();
  auto found = accountKinds_.find(id);
  if (found == accountKinds_.end()) {
    accountKind_.Open({id});
    const Variant kind = accountKind_.eof() ? Variant{} : accountKind_.value(0);
    accountKind_.close();
    found = accountKinds_.emplace(id, kind).first;
  }
  return found->second;
}

TRecOMS::TRecOMS(RecOmsContext& context) : ctx_(context) {}

// Returns 1 for a patient under 18 on DT_BEG whose profile is either absent or in the list below.
// At 17 full years, profile 68 gives 1 and profile 30 gives 0; from 18 on the profile no longer
// matters. DR and DT_BEG must already be read.
std::int16_t TRecOMS::IsChildCase(const Variant& profil) const {
  if (FullYearsBetween(DR, DT_BEG) >= 18) return 0;
  if (profil.isNull()) return 1;
  switch (profil.asInt()) {
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 55:
    case 68:
    case 83:
    case 86:
      return 1;
    default:
      return 0;
  }
}

// The code is trimmed before comparison, so " 503 " still gives "035". A Null code and an unlisted
// one both end as "000".
std::string GetSocCode(const Variant& prvlgCd) {
  const std::string code = text::trim(prvlgCd.stringOr(""));
  if (code == "500" || code == "501" || code == "503" || code == "505" || code == "508")
    return "035";
  if (code == "511" || code == "512") return "065";
  if (code == "083") return "083";
  return "000";
}

// The test for "2" comes first, so a name holding both digits gives 2. ReadPatient puts the result
// at the end of NOVOR.
std::int16_t GetBirthOrder(const std::string& name) {
  if (name.find('2') != std::string::npos) return 2;
  if (name.find('3') != std::string::npos) return 3;
  return 1;
}

// Needs a freshly built record. Only ErrorText is cleared here, while many fields are set just
// when their column has a value and the lists are appended to, so a second row read into the same
// object would mix with the first.
bool TRecOMS::Read(const ds::DataSet& row, TReeAccSetParams params, std::int64_t caseNumber) {
  ErrorText.clear();
  try {
    // Set before any helper runs, since the helpers choose what to read by this format number.
    fmt_ = params.FmtOutID;
    IDCASE = caseNumber;
    CODE_MO = Variant{GlbVar ? GlbVar->LPU_CD : std::string{}};
    PRS_CD = row.value("PRS_CD").asInt();
    // A missing group becomes -1 and so takes the ReadOther branch below.
    USL_OK = static_cast<std::int32_t>(row.value("USLGRP_CD").intOr(-1));
    // A Null date leaves the member's initial value, which is today's date.
    if (!row.value("DT_BEG").isNull()) DT_BEG = row.value("DT_BEG").asDate();
    if (!row.value("DT_END").isNull()) DT_END = row.value("DT_END").asDate();

    // Attachment is looked up for the person at the start date, so both must be known by now.
    MO_PR = ctx_.Tables.AttachmentCode(PRS_CD, DT_BEG);

    // The patient first: the rules of the case (a child's profile) need the birth date.
    if (!row.value("PRS_DT_BITH").isNull()) DR = row.value("PRS_DT_BITH").asDate();
    if (USL_OK == 1 || USL_OK == 2)
      ReadHospital(row);
    else
      ReadOther(row);
    // Runs after ReadHospital, so a parent's data in the row replaces a representative found
    // through the course. It also has to precede ReadPolicy, which may clear the document date and
    // issuer filled in here.
    ReadPatient(row, params);
    ReadPolicy(row, params);

    DS1 = row.value("C_DSUN_CD").stringOr("");
    C_ZAB = row.value("DSCH_CD");
    LPU_1 = row.value("PODR_ID_F033");
    SL_ID = row.value("REE_SL_UUID_CH");
    PROFIL = row.value("PRFMD_ID");
    // Relies on DR, DT_BEG and PROFIL, all assigned above.
    DET = IsChildCase(PROFIL);

    ReadDisability(row);
    const Variant prsSl = row.value("PRSSL_ID");
    if (fmt_ == 4 && !prsSl.isNull()) ReadDispensary(row, prsSl);
    if (fmt_ == 4 || fmt_ == 5 || fmt_ == 8) {
      OncID = row.value("PRSSLONC_ID");
      // Without an oncology id hasOnc_ stays false and onc_ keeps its initial values.
      if (!OncID.isNull()) ReadOncology(OncID.asInt());
    }
    ReadCaseKind(row);
    ReadSpecialOccurrence(row);
    ReadPayment(row);
    return true;
  } catch (const std::exception& error) {
    // Fields filled before the failure keep their values, so the record is only partly read when
    // false is returned. PrsId shows -1 if the failure came before PRS_CD was set.
    ErrorText = fmt::format("Proc: TRecOMS.Read (PrsId = {}, {})", PRS_CD, error.what());
    return false;
  }
}

void TRecOMS::ReadDisability(const ds::DataSet& row) {
  const RecOmsTables& tables = ctx_.Tables;
  if (fmt_ == 0 || fmt_ == 5 || fmt_ == 8)
    for (auto q = tables.mseReferrals.Of({Variant{PRS_CD}}); !q.eof(); q.next())
      if (isOne(q.value(0))) MSE = 1;
  if (fmt_ == 0 || fmt_ == 5) {
    // The latest disability that began within the row's dates.
    for (auto q = tables.disabilities.Of({Variant{PRS_CD}}); !q.eof(); q.next()) {
      const Variant begin = q.value(1);
      // Both ends are inclusive: a disability that begins on DT_BEG or on DT_END counts. A row
      // without a begin date is skipped. The first match ends the loop, so the result depends on
      // the order of the table's rows.
      if (begin.isNull() || begin.asDate() < DT_BEG || begin.asDate() > DT_END) continue;
      INV = q.value(0);
      break;
    }
    DN = row.value("PRSDSP_STATE");
  }
}

void TRecOMS::ReadDispensary(const ds::DataSet& row, const Variant& prsSl) {
  const RecOmsTables& tables = ctx_.Tables;
  LoadNazList(prsSl.asInt());
  DS1_PR = tables.mainCharacters.Of({prsSl}).firstOr(0);
  DN = row.value("PRSDSP_STATE");
  {
    // A Null state becomes 0, which the item text below turns into 3.
    const std::int64_t dn = DN.intOr(0);
    std::vector<std::string> items;
    for (auto q = tables.secondDiagnoses.Of({prsSl}); !q.eof(); q.next()) {
      const std::string code = FormatPolicySeries(q.value("DSUN_CD").stringOr(""));
      const Variant character = q.value("DSCH_CD");
      // Builds "code/flag/state". With code X, character 3 or Null and state 1 the item is "X//1";
      // with character 1 and a Null state it is "X/1/3". States other than 1 and 2 are written as
      // 3.
      const std::string item = character.isNull() || character.asInt() == 3
                                   ? fmt::format("{}//", code)
                                   : fmt::format("{}/1/", code);
      items.push_back(fmt::format("{}{}", item, dn == 1 || dn == 2 ? dn : 3));
    }
    if (!items.empty()) DS2_N = Variant{JoinList(items, ",")};
  }
  const std::string phone = text::trim(row.value("PRS_PHONE_WORK").stringOr(""));
  if (!phone.empty()) TEL = Variant{text::left(phone, 100)};
  DISP = row.value("DSPTP_ID");
  RSLT_D = row.value("RSLTSLDSP_ID");
  VBR = row.value("PRSSL_MOBILE").isNull() ? Variant{} : Variant{row.value("PRSSL_MOBILE").asInt()};
}

void TRecOMS::ReadCaseKind(const ds::DataSet& row) {
  VIDPOM = row.value("MDHLPTP_ID");
  PROFIL_K = row.value("PRFBD_ID");
  PR_NOV = static_cast<std::int16_t>(row.value("REEACCTP_ID").intOr(0));
  IDSERV = row.value("REE_USL_UUID_CH").stringOr("");
  // In these formats a missing set of diagnoses gives an empty text, not Null; in the others DS2
  // and DS3 stay Null.
  if (fmt_ == 0 || fmt_ == 5 || fmt_ == 8) {
    DS2 = Variant{row.value("DSUN_CD_SET_SOP").stringOr("")};
    DS3 = Variant{row.value("DSUN_CD_SET_OSL").stringOr("")};
  }
  if (fmt_ == 0 || fmt_ == 5) {
    if (isOne(row.value("REE_REHAB"))) REAB = Variant{1};
    // The visit goal is filled only for group 3, the same group for which ReadOther counts visits.
    if (USL_OK == 3) P_CEL = textOrNull(row.value("VISGL_CD_V025"));
  }

  IDSP = static_cast<std::int16_t>(row.value("PYMETH_ID").intOr(-1));
  FOR_POM = row.value("MDHLPFRM_ID");
  VID_HMP = row.value("HTV_ID");
  METOD_HMP = row.value("HTM_ID");
  TAL_D = row.value("PRSDIR_TAL_DT");
  TAL_P = row.value("PRSDIR_PRSCS_DT");
  TAL_NUM = row.value("PRSDIR_TAL_NMB");
  NPR_MO = row.value("LPU_CD_DIR");
  NPR_DATE = row.value("PRSDIR_DT");
  NPR_NUM = row.value("PRSDIR_NMB");
  const Variant card = row.value("PRSCRD_NMB_EXT");
  // Without a card number the person's id stands in, so NHISTORY is not left empty for lack of a
  // card. A given number is cut to 50 characters.
  NHISTORY = card.isNull() ? std::to_string(PRS_CD) : text::left(card.text(), 50);
}

void TRecOMS::ReadPayment(const ds::DataSet& row) {
  TELEMED = isOne(row.value("USL_IS_TELE"));
  CalcForWork = isOne(row.value("USL_CALC_FOR_WORK"));
  // Decimal takes the unscaled number and the scale, so {100, 2} is 1.00: a missing factor leaves
  // amounts unchanged when multiplied.
  UET_CF = row.value("REE_UET_CF").isNull() ? var::Decimal{100, 2}
                                            : row.value("REE_UET_CF").asDecimal(2);
  KOL_UET = exact(row.value("REE_UET_QTTY"), 2);
  SOC = GetSocCode(row.value("PRVLG_CD"));

  const Totals totals = ReadServices(row);
  // The summed quantity counts only when the row is calculated by work done; otherwise the case is
  // one unit, however many services it has. The sum is taken in both cases.
  ED_COL = CalcForWork ? Variant{totals.quantity} : Variant{var::Decimal{1, 0}};
  SUM_M = totals.sum;
}

void TRecOMS::ReadHospital(const ds::DataSet& row) {
  const RecOmsTables& q = ctx_.Tables;
  KD_S = Variant{row.value("USL_QTY").intOr(0)};
  const Variant course = row.value("PRSCS_CD");
  {
    const auto dates = q.caseDates.Of({course, row.value("REEHD_ID")});
    const Variant low = dates.firstOr(0), high = dates.firstOr(1);
    // Without registry rows of the month the row's own dates stand.
    DATE_1 = low.isNull() ? DT_BEG : low.asDate();
    DATE_2 = high.isNull() ? (low.isNull() ? DT_END : DATE_1) : high.asDate();
  }
  // The exception leaves through Read, which puts this text into ErrorText and rejects the row.
  if (DATE_1 > DATE_2) throw std::runtime_error("Дата начальная больше даты конечной!");
  std::int64_t days = 0;
  // Group 1 counts the nights between the dates, with a stay inside one day counted as 1: the 5th
  // to the 8th gives 3, the 5th to the 5th gives 1. Group 2 takes the number of days stored for
  // the course, or 0 when there is none.
  if (USL_OK == 1) {
    days = DATE_2.days - DATE_1.days;
    if (days == 0) days = 1;
  } else {
    days = q.visitDays.Of({course}).firstOr(0).intOr(0);
  }
  KD_Z = Variant{days};
  // 999 itself is accepted; 1000 rejects the row.
  if (days > 999) throw std::runtime_error("Количество койко-дней больше чем 999!");

  if (q.plannedCourses.Contains({course})) VB_P = Variant{1};
  {
    // The case's own account: with several accounts loaded there is no single one to ask.
    const auto result = q.caseResults.Of({row.value("REEACC_ID"), row.value("REC_NMB")});
    RSLT = result.firstOr(0);
    ISHOD = result.firstOr(1);
  }
  const Variant inputType = row.value("PRSCSINPTP_ID");
  if (!inputType.isNull()) {
    const std::int64_t t = inputType.asInt();
    // Maps 0 and 2 to 1, and 1 to 2; other values pass unchanged, so 3 stays 3.
    P_PER = Variant{t == 0 || t == 2 ? 1 : t == 1 ? 2 : t};
  }
  PODR = row.value("PODR_OTD_CD");
  {
    std::vector<std::string> weights;
    for (auto w = q.newbornWeights.Of({course}); !w.eof(); w.next())
      weights.push_back(w.value(1).text());
    if (!weights.empty()) VNOV_M = Variant{JoinList(weights, ",")};
  }
  // Depends on RSLT read above: the first diagnosis is filled only for group 1 with result 105.
  if (USL_OK == 1 && !RSLT.isNull() && RSLT.asInt() == 105) {
    const Variant ds0 = q.firstDiagnoses.Of({course}).firstOr(0);
    if (!ds0.isNull()) DS0 = Variant{FormatPolicySeries(ds0.text())};
  }
  CRIT = q.criteria.Of({course}).firstOr(0);
  // Outside formats 0 and 5, or without a group number, the whole block is skipped and the members
  // keep their initial values: zero factors, and 1.00 for KOEF_PR.
  if ((fmt_ == 0 || fmt_ == 5) && !row.value("CSG_NMB").isNull()) {
    N_KSG = Variant{row.value("CSG_NMB").text()};
    VER_KSG = static_cast<std::int16_t>(row.value("VER_KSG").intOr(0));
    KSG_PG = static_cast<std::int16_t>(row.value("KSG_PG").intOr(0));
    BZTSZ = exact(row.value("BZTSZ"), 2);
    KOEF_D = exact(row.value("KOEF_D"), 5);
    KOEF_U = exact(row.value("KOEF_U"), 5);
    KOEF_UP = exact(row.value("KOEF_UP"), 5);
    KOEF_Z = exact(row.value("KOEF_Z"), 5);
    IT_SL = exact(row.value("CFDFTR_VAL"), 2);
    bool accompanied = false;
    {
      std::vector<std::string> items;
      for (auto c = q.coefficients.Of({course}); !c.eof(); c.next()) {
        const std::string number = text::trim(c.value(0).stringOr(""));
        // One of these two codes among the coefficients is enough to make the block below look for
        // a representative.
        if (number == "sl001" || number == "sl002") accompanied = true;
        // Five decimals are always written, so a coefficient of 1.2 for sl001 becomes
        // "sl001/1.20000".
        items.push_back(fmt::format("{}/{:.5f}", number, c.value(1).doubleOr(0)));
      }
      if (!items.empty()) SL_KOEF = Variant{JoinList(items, ",")};
    }
    // Takes the first representative of the course only. For a row with a parent link ReadPatient
    // runs later and overwrites those of these fields for which the row has a value.
    if (accompanied) {
      const auto rep = q.representatives.Of({course});
      if (!rep.eof()) {
        FAM_P = upperOrNull(rep.value(0));
        IM_P = upperOrNull(rep.value(1));
        if (!rep.value(2).isNull()) W_P = Variant{sexCode(rep.value(2))};
        if (!rep.value(3).isNull()) DR_P = Variant{rep.value(3).asDate()};
      }
    }
    // A flag that follows from SL_KOEF, so it must be set after the list has been joined.
    SL_K = SL_KOEF.isNull() ? 0 : 1;
    PR_PR = static_cast<std::int16_t>(row.value("RSINTRCS_CD").intOr(0));
    KOEF_PR = row.value("RSINTRCS_CF").isNull() ? var::Decimal{100, 2}
                                                : row.value("RSINTRCS_CF").asDecimal(2);
  }
  // The check keeps asInt away from a Null course.
  if (!course.isNull()) LoadDrugs(q.courseDrugs, course.asInt());
  WEI = row.value("PRSCS_WEIGHT");
  PRSCSDTBEG = row.value("PRSCS_DT_BEG");
}

void TRecOMS::ReadOther(const ds::DataSet& row) {
  const RecOmsTables& q = ctx_.Tables;
  DATE_1 = DT_BEG;
  DATE_2 = DT_END;
  RSLT = row.value("RSLTOBR_ID");
  ISHOD = row.value("ISHDZAB_ID");
  const Variant prsSl = row.value("PRSSL_ID");
  // A row without a case id takes the drugs of its single visit; with one, it takes the drugs of
  // every visit of the case. In both branches the weight is looked up only if some drug was found.
  if (prsSl.isNull()) {
    const Variant visit = row.value("VISMD_CD");
    if (!visit.isNull()) {
      LoadDrugs(q.visitDrugs, visit.asInt());
      if (!Drugs.empty()) WEI = q.visitWeights.Of({visit}).firstOr(0);
    }
  } else {
    LoadCaseDrugs(prsSl.asInt());
    if (!Drugs.empty()) WEI = q.caseWeights.Of({prsSl}).firstOr(0);
    NEXT_D = row.value("PRSSL_MONTH_NEXT_DSP");
  }
  if (USL_OK == 3) {
    std::vector<std::string> dates;
    // The column holds visit dates separated by semicolons; just their number is kept, as KP.
    SplitToList(row.value("VIS_DT_SET").stringOr(""), dates, ";");
    KP = Variant{static_cast<std::int64_t>(dates.size())};
    MOP = row.value("PLCVIS_CD");
    // The employment of the latest social status valid on the row's first day.
    for (auto e = q.employments.Of({Variant{PRS_CD}}); !e.eof(); e.next()) {
      const Variant begin = e.value(1), end = e.value(2);
      // A status fits if it began on or before DT_BEG and has no end or ends on DT_BEG or later.
      // The first fitting row wins, so the table has to deliver the latest status first.
      if (begin.isNull() || begin.asDate() > DT_BEG) continue;
      if (!end.isNull() && end.asDate() < DT_BEG) continue;
      VZ = e.value(0);
      break;
    }
  }
}

void TRecOMS::ReadPatient(const ds::DataSet& row, const TReeAccSetParams& params) {
  W = sexCode(row.value("PRS_SEX"));
  const Variant parent = row.value("PRS_CD_PAR");
  const std::string patronymic = text::trim(row.value("PRS_PATRONYMIC").stringOr(""));
  // A row without a parent link is the patient's own.
  if (parent.isNull() || parent.asInt() == PRS_CD) {
    ID_PAC = row.value("PRSINS_UUID_CH").stringOr("");
    FAM = text::upper(row.value("PRS_SURNAME").stringOr(""));
    IM = text::upper(row.value("PRS_NAME").stringOr(""));
    if (!patronymic.empty()) {
      OT = Variant{text::upper(patronymic)};
    } else {
      // A missing patronymic is reported through two codes, and OT stays Null.
      DOST = Variant{"1"};
      OS_SLUCH = Variant{"2"};
    }
    ReadDocument(row, "");
  } else {
    // One identifier per person for the whole build, so that every row of the person agrees.
    ID_PAC = ctx_.PersonID(PRS_CD);
    // From the 30th day after birth, counted at DT_BEG, the child is written under its own name.
    // Up to 29 days FAM and IM stay empty and NOVOR identifies the newborn instead.
    if (DT_BEG.days - DR.days > 29) {
      FAM = text::upper(row.value("PRS_SURNAME").stringOr(""));
      IM = text::upper(row.value("PRS_NAME").stringOr(""));
      // In such rows the name can carry the digit that GetBirthOrder reads, and it must not reach
      // the written name.
      for (const char* digit : {"1", "2", "3"}) IM = RemoveAll(IM, digit);
      if (!patronymic.empty()) {
        OT = Variant{text::upper(patronymic)};
      } else {
        DOST = Variant{"1"};
        OS_SLUCH = Variant{"2"};
      }
    } else {
      // Sex, then day, month, year and birth order with two digits each. A child with W = 2, born
      // on 5 March 2024, whose name holds "2" gives "205032402". W and DR must be set by now.
      NOVOR = fmt::format("{}{:02}{:02}{:02}{:02}", W, DR.day(), DR.month(), DR.year() % 100,
                          GetBirthOrder(row.value("PRS_NAME").stringOr("")));
      const Variant weight = row.value("PRS_WEIGHT_BITH");
      // All conditions are needed: a known weight, settings to compare with, a weight strictly
      // below the norm and the immaturity mark. Otherwise VNOV_D stays Null.
      if (!weight.isNull() && GlbVar && weight.asInt() < GlbVar->WEIGHT_BITH_MIN_NORM &&
          isOne(row.value("PRS_IMMATURE")))
        VNOV_D = weight;
      DOST = Variant{"1, 2, 3"};
      std::string occasion;
      bool set = false;
      std::int64_t children = -1;
      // Counts the children of the same parent within the same registry header; no row means 0.
      children = ctx_.Tables.childCounts.Of({row.value("REEHD_ID"), parent}).firstOr(0).intOr(0);
      if (children > 1) {
        occasion = "1, ";
        set = true;
      }
      if (text::trim(row.value("PRS_PATRONYMIC_PAR").stringOr("")).empty()) {
        occasion += "2, ";
        set = true;
      }
      // Each part ends in ", ", and the last two characters are cut. Two children and a parent
      // without a patronymic give "1, 2, " and then "1, 2". The flag keeps the cut away from an
      // empty text.
      if (set) OS_SLUCH = Variant{occasion.substr(0, occasion.size() - 2)};
    }
    if (!row.value("PRS_SURNAME_PAR").isNull())
      FAM_P = Variant{text::upper(row.value("PRS_SURNAME_PAR").text())};
    if (!row.value("PRS_NAME_PAR").isNull())
      IM_P = Variant{text::upper(row.value("PRS_NAME_PAR").text())};
    if (row.value("PRS_PATRONYMIC_PAR").isNull())
      DOST_P = Variant{"1"};
    else
      OT_P = Variant{text::upper(row.value("PRS_PATRONYMIC_PAR").text())};
    if (!row.value("PRS_SEX_PAR").isNull()) W_P = Variant{sexCode(row.value("PRS_SEX_PAR"))};
    if (!row.value("PRS_DT_BITH_PAR").isNull())
      DR_P = Variant{row.value("PRS_DT_BITH_PAR").asDate()};
    // The document columns of the parent are read, so the DOC fields here describe the
    // representative and not the child.
    ReadDocument(row, "_PAR");
  }
  const Variant registered = row.value("ADDR_DESCR_REG");
  // MR is filled only for format 8 with program type 2 and a known registration address.
  if (params.FmtOutID == 8 && row.value("PRGTP_ID").intOr(0) == 2 && !registered.isNull())
    MR = Variant{text::left(registered.text(), 100)};
  // A nonzero AddrTpID selects the other address column; zero takes the registration address.
  ADRES = params.AddrTpID != 0 ? row.value("ADDR_DESCR_PLC") : registered;
  SNILS = row.value("PRS_SNILS");
}

void TRecOMS::ReadDocument(const ds::DataSet& row, const std::string& suffix) {
  // The suffix picks the column set: "DCMPRS_ID" with "_PAR" reads DCMPRS_ID_PAR.
  auto col = [&](const char* name) { return row.value(name + suffix); };
  if (col("DCMPRS_ID").isNull() || col("PRS_PASP_SER").isNull() || col("PRS_PASP_NMB").isNull())
    return;
  DOCTYPE = col("DCMPRS_ID");
  DOCSER = col("PRS_PASP_SER");
  DOCNUM = col("PRS_PASP_NMB");
  DOCDATE = col("PRS_PASP_DT");
  DOCORG = col("PRS_PASP_DESCR");
}

void TRecOMS::ReadPolicy(const ds::DataSet& row, const TReeAccSetParams& params) {
  const Variant type = row.value("PLCYTP_ID");
  const Variant series = row.value("PRSINS_POLICY_SER");
  const Variant number = row.value("PRSINS_POLICY_NMB");
  // Only when type, series and number are all missing do formats 0 and 5 use the fixed values
  // below. The region then comes from the account parameters and not from the row, and the early
  // return leaves SMO_NAM Null.
  if ((params.FmtOutID == 0 || params.FmtOutID == 5) && type.isNull() && series.isNull() &&
      number.isNull()) {
    VPOLIS = Variant{1};
    SPOLIS = Variant{"0000"};
    NPOLIS = Variant{"0000"};
    SMO = Variant{"72"};
    SMO_OGRN = Variant{};
    SMO_OK = Variant{params.RgnOkato};
    CN = row.value("RCCW_CD_SMB_3");
    return;
  }
  VPOLIS = type;
  if (!type.isNull() && type.asInt() == 3) {
    // Policy type 3 drops the date and issuer that ReadDocument stored; type, series and number of
    // the document stay.
    DOCDATE = Variant{};
    DOCORG = Variant{};
  }
  SPOLIS = series;
  NPOLIS = number;
  const Variant code = row.value("INSC_CDE"), ogrn = row.value("INSC_OGRN");
  // The insurer's name is a last resort, used when both code and OGRN are missing. With an OGRN
  // alone, SMO and SMO_NAM both stay Null and SMO_OGRN carries the identity.
  if (code.isNull() && ogrn.isNull())
    SMO_NAM = Variant{text::left(row.value("INSC_NAME").stringOr(""), 100)};
  else if (!code.isNull())
    SMO = Variant{text::left(code.text(), 5)};
  SMO_OGRN = ogrn;
  SMO_OK = row.value("RGN_OKATO");
}

void TRecOMS::ReadOncology(std::int64_t oncId) {
  const RecOmsTables& tables = ctx_.Tables;
  // The entities read their own rows; the record keeps what it writes. A record id without a
  // row keeps the first values, and its services are still read.
  TPrsSlOnc& onc = ctx_.Onc;
  // The entity is shared by all records of the build, so it is reset first; otherwise a record
  // without a row would inherit the previous patient's values.
  onc.Init();
  if (const auto row = tables.oncCases.Of({Variant{oncId}}); !row.eof()) onc.ReadRow(row);
  hasOnc_ = true;
  onc_ = {};
  // The values are copied because the next record that reads oncology data resets the shared
  // entity.
  onc_.Susp = onc.Susp;
  onc_.MtssRmt = onc.MtssRmt;
  onc_.OncRsnID = onc.OncRsnID;
  onc_.OncStgID = onc.OncStgID;
  onc_.OncTmrID = onc.OncTmrID;
  onc_.OncNdID = onc.OncNdID;
  onc_.OncMtsID = onc.OncMtsID;
  onc_.Dose = onc.Dose;
  onc_.FracCnt = onc.FracCnt;
  onc_.Weight = onc.Weight;
  onc_.Height = onc.Height;
  onc_.Bsa = onc.Bsa;
  for (auto s = tables.oncServices.Of({Variant{oncId}}); !s.eof(); s.next()) {
    TPrsSlOncUsl usl{nullptr};
    // The row must be read before ID() is used as the key for the drugs; the same holds for each
    // drug and its injections. This gives a tree of services, drugs and injections.
    usl.ReadRow(s);
    TOncService service{usl.UslTpID, usl.UslHTpID, usl.LnMdThrID, usl.ClMdThrID, usl.RdThrTpID, {}};
    for (auto m = tables.oncDrugs.Of({Variant{usl.ID()}}); !m.eof(); m.next()) {
      TPrsSlOncUslMed med{nullptr};
      med.ReadRow(m);
      TOncDrug drug{med.MdPrepCd, med.MdPrepSchCdExt, med.MdThrSchCd, {}};
      for (auto j = tables.oncInjections.Of({Variant{med.ID()}}); !j.eof(); j.next()) {
        TPrsSlOncUslMedInj inj{nullptr};
        inj.ReadRow(j);
        // The quantities as the database holds them: the sums of the injections are exact.
        drug.Injections.push_back({inj.InjDt, exact(j.value("PRSSLONCUSLMDINJ_INP_QTTY"), 3),
                                   exact(j.value("PRSSLONCUSLMDINJ_ALL_QTTY"), 3), inj.Price,
                                   inj.Red});
      }
      // Moved in only after all its injections are attached, since the local drug must not be used
      // afterwards.
      service.Drugs.push_back(std::move(drug));
    }
    onc_.Services.push_back(std::move(service));
  }
  LoadNaprList(oncId);
  CONS = joinedPairs(ctx_.Tables.consiliums, oncId);
  B_PROT = joinedPairs(ctx_.Tables.protocols, oncId);
  {
    std::string text;
    for (auto q = ctx_.Tables.diagnostics.Of({Variant{oncId}}); !q.eof(); q.next()) {
      const std::int64_t kind = q.value(1).intOr(0);
      if (kind != 1 && kind != 2) continue;
      // Kind 1 has its pair of values in columns 2 and 3, kind 2 in columns 4 and 5; rows of
      // another kind are skipped. An item reads "column 0/kind/first/second/column 6", with 0 for
      // a Null in column 6.
      const int first = kind == 1 ? 2 : 4;
      text += fmt::format("{}/{}/{}/{}/{}, ", q.value(0).text(), kind, q.value(first).text(),
                          q.value(first + 1).text(), q.value(6).intOr(0));
    }
    if (!text.empty()) B_DIAG = Variant{text.substr(0, text.size() - 2)};
  }
}

void TRecOMS::ReadSpecialOccurrence(const ds::DataSet& row) {
  OS_T002 = row.value("SPCOCCUR_CD_SET");
  // Adds a code to the comma-separated set: "3" and then "5" gives "3,5". A Null code changes
  // nothing, and an empty set takes the code without a leading comma.
  auto append = [&](const Variant& code) {
    if (code.isNull()) return;
    const std::string trimmed = text::trim(code.text());
    if (OS_T002.isNull()) {
      OS_T002 = Variant{trimmed};
      return;
    }
    const std::string held = OS_T002.text();
    OS_T002 = Variant{held.empty() ? trimmed : held + "," + trimmed};
  };
  const RecOmsTables& tables = ctx_.Tables;
  if (isOne(row.value("USL_IS_PODUSH"))) append(tables.OccurrenceCode("SPCOCCUR_PODUSH", DT_BEG));
  const Variant visUsl = row.value("VISUSL_ID"), prsSl = row.value("PRSSL_ID"),
                course = row.value("PRSCS_CD");
  // The most specific id present decides the table: visit service, then case, then course.
  const KeyedRows* ends = !visUsl.isNull()   ? &tables.suspicionEndsVisUsl
                          : !prsSl.isNull()  ? &tables.suspicionEndsCase
                          : !course.isNull() ? &tables.suspicionEndsCourse
                                             : nullptr;
  if (ends == nullptr) return;
  // Must follow the same precedence as the choice of table above, or an id would be looked up in a
  // table keyed by another kind of id.
  const Variant id = !visUsl.isNull() ? visUsl : !prsSl.isNull() ? prsSl : course;
  if (ends->Contains({id})) append(tables.OccurrenceCode("SPCOCCUR_ONCSUSP_END", DT_BEG));
}

void TRecOMS::LoadNazList(std::int64_t prsSl) {
  {
    for (auto q = ctx_.Tables.prescriptions.Of({Variant{prsSl}}); !q.eof(); q.next()) {
      TPrsSlDir dir;
      // A missing number becomes -1, while the optional columns below keep their Null.
      dir.NznID = static_cast<std::int16_t>(q.value("NZN_ID").intOr(-1));
      dir.MdSpcCdV021 = q.value("MDSPC_CD_V021");
      dir.PrsDirDt = q.value("PRSDIR_DT");
      dir.PrsDirNmb = q.value("PRSDIR_NMB");
      dir.LpuCd = q.value("LPU_CD");
      dir.MthDgnstdID = q.value("MTHDGNSTD_ID");
      dir.OperCd = q.value("OPER_CD");
      dir.PrfMdID = q.value("PRFMD_ID");
      dir.PrfBdID = q.value("PRFBD_ID");
      dir.DoctCd = q.value("DOCT_CD");
      dir.MdSpcCdV021Inp = q.value("MDSPC_CD_V021_INP");
      Prescriptions.push_back(std::move(dir));
    }
  }
}

void TRecOMS::LoadNaprList(std::int64_t oncId) {
  {
    for (auto q = ctx_.Tables.referrals.Of({Variant{oncId}}); !q.eof(); q.next()) {
      TPrsDirRec dir;
      // A Null date leaves the initial value of the struct's member.
      if (!q.value(0).isNull()) dir.Dt = q.value(0).asDate();
      dir.Nmb = q.value(1);
      dir.LpuCd = q.value(2).stringOr("");
      dir.DirKndID = static_cast<std::int32_t>(q.value(3).intOr(-1));
      dir.MthDgnstdID = q.value(4);
      dir.OperCd = q.value(5);
      Referrals.push_back(std::move(dir));
    }
  }
}

// Appends to Drugs without clearing it, which lets LoadCaseDrugs call it once per visit.
void TRecOMS::LoadDrugs(const KeyedRows& drugs, std::int64_t id) {
  for (auto q = drugs.Of({Variant{id}}); !q.eof(); q.next()) {
    TDrugCOVID drug;
    if (!q.value("DRGCVD_DT_INJ").isNull()) drug.InjDt = q.value("DRGCVD_DT_INJ").asDate();
    drug.SeverityCd = static_cast<std::int16_t>(q.value("DGRSVRT_CD").intOr(-1));
    drug.SchemeCd = static_cast<std::int16_t>(q.value("SCH_CD").intOr(-1));
    drug.DrugGrpID = static_cast<std::int32_t>(q.value("DRGGRP_ID").intOr(-1));
    // The fallback is the member's own initial value, so a Null column leaves it as it was.
    drug.DrugGrpCd = static_cast<std::int16_t>(q.value("DRGGRP_CD").intOr(drug.DrugGrpCd));
    drug.MnnReq = isOne(q.value("DRGGRP_MNN_REQ"));
    // Preparation, size, dose and method are read only for a group that requires them; otherwise
    // they keep their initial values even if the row holds data.
    if (drug.MnnReq) {
      drug.MedPrepID = static_cast<std::int32_t>(q.value("MDPREP_ID").intOr(-1));
      drug.MedPrepCd = q.value("MDPREP_CD").stringOr("");
      drug.SizeID = static_cast<std::int32_t>(q.value("SIZE_ID").intOr(-1));
      drug.SizeCd = q.value("SIZE_CD").stringOr("");
      drug.Dose = q.value("DRGCVD_DOSE").doubleOr(0);
      drug.MethInjID = static_cast<std::int32_t>(q.value("MTHINJ_ID").intOr(0));
      drug.MethInjCd = q.value("MTHINJ_CD").stringOr("");
      drug.InjCnt = static_cast<std::int32_t>(q.value("DRGCVD_CNT_INJ").intOr(0));
    }
    Drugs.push_back(std::move(drug));
  }
}

void TRecOMS::LoadCaseDrugs(std::int64_t prsSl) {
  // Each visit once, in the order first met, however many services it has.
  std::vector<std::int64_t> visits;
  // The set only detects repeats, while the vector keeps the order, which a set would change to
  // ascending ids. Visits 9, 7, 9 give 9, 7; without the check, the drugs of visit 9 would be
  // appended twice.
  std::set<std::int64_t> seen;
  for (auto q = ctx_.Tables.caseDrugVisits.Of({Variant{prsSl}}); !q.eof(); q.next()) {
    const std::int64_t visit = q.value(0).asInt();
    if (seen.insert(visit).second) visits.push_back(visit);
  }
  for (std::int64_t visit : visits) LoadDrugs(ctx_.Tables.visitDrugs, visit);
}
