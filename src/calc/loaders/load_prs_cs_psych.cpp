// The psychiatric-course loader: a course of more than 45 days is billed in 30-day segments, each
// in the month it is due in, so that every month's calculation bills the segments of its own
// month; the closing segment carries the course's result, the full ones result 109.
#include <exception>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "calc/kind/ree_rec.h"
#include "calc/loaders/loader_filters.h"
#include "calc/loaders/source_loaders.h"
#include "calc/loaders/source_lookups.h"
#include "calc/loaders/source_rules.h"
#include "data/string_list.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

using loaders::Int32;
using loaders::Is;

namespace {

// A long course is billed under several months, so a course already billed in another month is
// selected again; DISTINCT keeps a course with several operations to one row. A course ending on
// the period's first day is selected: its closing segment may be due in this month.
const char* const kPsychSource =
    "SELECT DISTINCT PrsCs.PRS_CD, PrsCs.USL_ID, PrsCs.USL_ID_DAY, PrsCs.TPP_CD, "
    "PrsCs.PRSCS_DT_BEG, PrsCs.PRSCS_DT_END, PrsCs.PRSCS_CD, PrsCs.MDPRSSET_ID, "
    "PrsCs.MDHLPFRM_ID, PrsCs.REEACCTP_ID, U.USLTP_ID, U.PRGTP_ID, PrsCs.RGNSELTP_ID, "
    "PrsCs.PRSCS_NMB, PrsCs.PRSDIR_CD, PrsCs.RSLTOBR_ID, PrsCs.ISHDZAB_ID, PrsCs.PRFMD_ID, "
    "PrsCs.CNTRCTANNX_ID, PrsCs.PRS_ID_PAR, PrsCs.PODR_ID, PrsCs.PRSCS_HIST_NMB, "
    "UUID_TO_CHAR(PrsCs.PRSCS_UUID) AS PRSCS_UUID, PrsDir.LPU_ID AS LPU_ID_PRSDIR, "
    "PrsDir.RGN_CD AS RGN_CD_PRSDIR, U.SELR_CD, U.USL_ID_REE, U2.USL_ID_REE AS USL_ID_REE_DAY, "
    "Tpp.TPP_POLICY_REQ, CntrctAnnx.CNTRCT_ID, Cntrct.CNTRCT_POLICY_OMS_REQ, "
    "PrsCs.PRSCS_DSP_EXISTS, U.USLGRP_CD, PrsCs.REEHD_ID, U2.SELR_CD AS SELR_CD_DAY ";
// These joins and conditions are kept apart from the select list because Run uses them twice, in
// the source statement and in the Courses sub-query of the look-ups, so both see the same courses.
// {0} and {1} are the period's bounds, {2} the kind, {3} the clinic and {4} the kind's filters. A
// course enters when it overlaps the period and its REEACCTP_ID is not 1, or when it already
// belongs to the kind with 0 or 1. A NULL REEACCTP_ID satisfies neither arm.
const char* const kPsychCourses =
    "FROM PERSCURS PrsCs "
    "LEFT JOIN PERSDIR PrsDir ON PrsDir.PRSDIR_CD = PrsCs.PRSDIR_CD "
    "LEFT JOIN TYPEPAY Tpp ON Tpp.TPP_CD = PrsCs.TPP_CD "
    "LEFT JOIN CONTRACTANNX CntrctAnnx ON CntrctAnnx.CNTRCTANNX_ID = PrsCs.CNTRCTANNX_ID "
    "LEFT JOIN CONTRACT Cntrct ON Cntrct.CNTRCT_ID = CntrctAnnx.CNTRCT_ID "
    "LEFT JOIN GET_USL_ID_REE(PrsCs.USL_ID) U ON U.USL_ID_OUT = PrsCs.USL_ID "
    "LEFT JOIN GET_USL_ID_REE(PrsCs.USL_ID_DAY) U2 ON U2.USL_ID_OUT = PrsCs.USL_ID_DAY "
    "LEFT JOIN PERSCURSOPER PrsCsOp ON PrsCsOp.PRSCS_ID = PrsCs.PRSCS_CD "
    "LEFT JOIN GET_USL_ID_REE(PrsCsOp.USL_ID) U3 ON U3.USL_ID_OUT = PrsCsOp.USL_ID "
    "WHERE (((((PrsCs.PRSCS_DT_END >= '{0}') AND (PrsCs.PRSCS_DT_END <= '{1}')) OR "
    "(PrsCs.PRSCS_DT_END IS NULL) OR (PrsCs.PRSCS_DT_END > '{1}')) AND ((PrsCs.PRSCS_DT_BEG "
    "BETWEEN '{0}' AND '{1}') OR (PrsCs.PRSCS_DT_BEG < '{0}')) AND (PrsCs.REEACCTP_ID <> 1)) OR "
    "((PrsCs.REEHD_ID = {2}) AND (PrsCs.REEACCTP_ID IN (0, 1)))) AND (PrsCs.LPU_ID = {3}) AND "
    "((U.SELR_CD = 4) OR (U2.SELR_CD = 4) OR (U3.SELR_CD = 4)){4} ";

// The enumerators are the zero-based positions of the columns in kPsychSource and are used as
// indexes into the fetched row. A column added to or moved in the select list needs the same
// change here, or the columns after it are read under the wrong names.
enum Col {
  PRS_CD,
  USL_ID,
  USL_ID_DAY,
  TPP_CD,
  PRSCS_DT_BEG,
  PRSCS_DT_END,
  PRSCS_CD,
  MDPRSSET_ID,
  MDHLPFRM_ID,
  REEACCTP_ID,
  USLTP_ID,
  PRGTP_ID,
  RGNSELTP_ID,
  PRSCS_NMB,
  PRSDIR_CD,
  RSLTOBR_ID,
  ISHDZAB_ID,
  PRFMD_ID,
  CNTRCTANNX_ID,
  PRS_ID_PAR,
  PODR_ID,
  PRSCS_HIST_NMB,
  PRSCS_UUID,
  LPU_ID_PRSDIR,
  RGN_CD_PRSDIR,
  SELR_CD,
  USL_ID_REE,
  USL_ID_REE_DAY,
  TPP_POLICY_REQ,
  CNTRCT_ID,
  CNTRCT_POLICY_OMS_REQ,
  PRSCS_DSP_EXISTS,
  USLGRP_CD,
  REEHD_ID,
  SELR_CD_DAY,
};

// The level-0 kinds of the clinic, every month and payment type, by REEHD_ID.
void ReadClinicKinds(db::Transaction& tx, std::int32_t lpuID, std::vector<TReeHdItmRec>& kinds,
                     std::vector<var::Variant>& tpps) {
  // REEHDITM_ID settles the order of rows that share a REEHD_ID, so the kinds come in the same
  // order on every run.
  db::Statement list{tx,
                     "SELECT REEHD_ID, REEHDITM_DT_BEG, REEHDITM_DT_END, TPP_CD FROM REEHDITM "
                     "WHERE (REEHDITM_LEV = 0) AND (LPU_ID = ?) ORDER BY REEHD_ID, REEHDITM_ID"};
  list.execute(tx, {lpuID});
  while (list.fetch()) {
    // The test comes before both push_back calls, so a skipped row leaves the two vectors the same
    // length. FindReeHdByTpp pairs them by index.
    if (list.value(0).isNull() || list.value(1).isNull() || list.value(2).isNull()) continue;
    kinds.push_back({Int32(list.value(0)), list.value(1).asDate(), list.value(2).asDate()});
    // A NULL payment type is stored too, since it is what a course without a payment type is
    // matched with.
    tpps.push_back(list.value(3));
  }
  list.close();
}

}  // namespace

// Keeps the order of clinicKinds and returns those of the same payment type that start on or after
// dtBeg. For a course begun on 20 January, the kind starting 1 January is left out and the one
// starting 1 February is returned. kindTpps must hold an entry for each kind, as the index is not
// checked.
std::vector<TReeHdItmRec> FindReeHdByTpp(const std::vector<TReeHdItmRec>& clinicKinds,
                                         const std::vector<var::Variant>& kindTpps,
                                         const var::Variant& tppCd, var::Date dtBeg) {
  std::vector<TReeHdItmRec> list;
  for (std::size_t i = 0; i < clinicKinds.size(); ++i) {
    const var::Variant& tpp = kindTpps[i];
    // NULL equals only NULL here, and asInt is reached only when both sides have a value.
    const bool sameTpp =
        tppCd.isNull() ? tpp.isNull() : !tpp.isNull() && tpp.asInt() == tppCd.asInt();
    if (sameTpp && clinicKinds[i].DtBeg >= dtBeg) list.push_back(clinicKinds[i]);
  }
  return list;
}

// Cuts each selected course into segments and writes rows only for the segments that fall to this
// kind: one for each day, then a header. Operations follow under the same case number, chosen by
// their own dates and not by segment. run.caseNo is taken by reference, so the numbering continues
// from the value it had on entry.
void PsychCourseLoader::Run(KindRun& run) {
  try {
    const TReeHdItmParam& kind = run.kind;
    StringList& errList = run.errList;
    std::int32_t& caseNo = run.caseNo;
    const TGlbVarSettings& settings = run.statements.settings;
    db::Transaction& tx = run.tx;
    const var::Date min = kind.GetDtBegMin();
    const var::Date max = kind.GetDtEndMax();

    // The clinic's kinds are read once, before the loop, because they are the same for every
    // course; only the payment type and start date narrow them down.
    std::vector<TReeHdItmRec> clinicKinds;
    std::vector<var::Variant> kindTpps;
    ReadClinicKinds(tx, kind.LpuID, clinicKinds, kindTpps);

    const std::string courses =
        fmt::format(fmt::runtime(kPsychCourses), min.text(), max.text(), kind.ReeHdID, kind.LpuID,
                    loaders::KindFilters(kind, "PrsCs", "PRSCS_EDIT_CLOSED"));
    // The text is stored before the statement is created, so run.lastSQL already holds it if
    // creating or executing the statement throws.
    run.lastSQL = std::string{kPsychSource} + courses + "ORDER BY PrsCs.PRSCS_CD";
    db::Statement source{tx, run.lastSQL};
    source.execute(tx);

    // The look-ups read by the courses the source selects.
    TSourceLookups lookups{tx, "WITH Courses AS (SELECT DISTINCT PrsCs.PRSCS_CD " + courses + ") "};
    run.courses = lookups.CourseSet();
    TReeRec rec;
    while (source.fetch()) {
      auto col = [&source](Col c) { return source.value(static_cast<int>(c)); };
      // All rows of one course share this number. A course that yields no row still uses one up,
      // so gaps can occur.
      ++caseNo;
      const std::int32_t patient = Int32(col(PRS_CD));
      const std::int32_t courseCd = Int32(col(PRSCS_CD));
      const var::Date beg = col(PRSCS_DT_BEG).asDate();
      const var::Variant courseEnd = col(PRSCS_DT_END);
      // An empty value stands for a course that is still open. The code below tests for it before
      // comparing dates.
      const std::optional<var::Date> end =
          courseEnd.isNull() ? std::nullopt : std::optional<var::Date>{courseEnd.asDate()};

      // The diagnosis and the sets are first read with the flag true for every course; the block
      // after the policy look-up reads them again with false when the course goes on beyond this
      // kind.
      var::Variant dsunCd = lookups.CourseMainDiagnosis(courseCd, true);
      const var::Variant special = lookups.CourseSpecialCases(courseCd);
      var::Variant setSop, setOsl;
      lookups.CourseDiagnosisSets(courseCd, true, setSop, setOsl);

      // This repeats the second arm of the source's WHERE: the course was selected because it
      // already belongs to this kind, whatever its dates. Is gives false for NULL, so a course
      // with no REEHD_ID is not pinned.
      const bool pinned =
          Is(col(REEHD_ID), kind.ReeHdID) && (Is(col(REEACCTP_ID), 0) || Is(col(REEACCTP_ID), 1));
      // The segments returned may belong to other kinds as well, so each use below compares
      // ReeHdID with the current kind.
      const std::vector<TPrsCsSegm> segments =
          PsychSegments({beg, end, col(RSLTOBR_ID)}, {kind.ReeHdID, kind.DtEnd, min, max, pinned},
                        FindReeHdByTpp(clinicKinds, kindTpps, col(TPP_CD), beg));

      // Under a contract the rows carry no payment type, and the policy is looked up with the OMS
      // type only if the contract requires such a policy. The look-up date then stays the course's
      // first day.
      const bool contract = !col(CNTRCTANNX_ID).isNull();
      var::Variant tppCd = col(TPP_CD);
      var::Variant policyTpp = tppCd;
      var::Date policyDate = beg;
      if (contract) {
        tppCd = var::Variant{};
        policyTpp = Is(col(CNTRCT_POLICY_OMS_REQ), 1)
                        ? var::Variant{static_cast<int>(settings.TPP_CD_OMS)}
                        : var::Variant{};
      } else {
        // Without a contract the policy is the one at the end of the segment billed here; if
        // several segments match, the last one decides. With no matching segment the date remains
        // the course's first day.
        for (const TPrsCsSegm& s : segments)
          if (s.ReeHdID == kind.ReeHdID) policyDate = s.SegEnd;
      }
      const TPrsPolicy policy = run.statements.lookups.GetPrsPolicy(patient, policyTpp, policyDate,
                                                                    col(PRS_ID_PAR), errList);

      bool billsSegment = false;
      for (const TPrsCsSegm& s : segments) billsSegment |= s.ReeHdID == kind.ReeHdID;
      // The course outlasts the kind, so the segment is billed with the values read under false.
      // With a kind ending 31 March, a course ending 10 April or still open comes here, while one
      // ending 31 March keeps the values read first.
      if (billsSegment && (!end || *end > kind.DtEnd)) {
        const var::Variant current = lookups.CourseMainDiagnosis(courseCd, false);
        // A missing diagnosis does not erase the one read before; the sets on the next line are
        // passed in again without such a test.
        if (!current.isNull()) dsunCd = current;
        lookups.CourseDiagnosisSets(courseCd, false, setSop, setOsl);
      }

      // The segment's result replaces the course's in its day and header rows.
      const TCourseRowSource fields{
          col(RGNSELTP_ID), col(RGN_CD_PRSDIR), col(PRSCS_CD),      {},
          col(PRSDIR_CD),   col(MDHLPFRM_ID),   col(REEACCTP_ID),   col(LPU_ID_PRSDIR),
          col(PRSCS_NMB),   col(RSLTOBR_ID),    col(ISHDZAB_ID),    col(PRFMD_ID),
          col(CNTRCT_ID),   col(CNTRCTANNX_ID), col(PRGTP_ID),      col(USLTP_ID),
          col(PRSCS_UUID),  col(PODR_ID),       col(PRSCS_HIST_NMB)};
      // The lambda reads the source's current row and the policy chosen above, so it can be called
      // only before the next fetch. Fields that differ between rows must be set after it, or it
      // may overwrite them.
      auto common = [&](TReeRec& r) {
        FillCourseRow(r, kind.ReeHdID, kind.ReeHdItmID, caseNo, patient, tppCd, policy, fields,
                      lookups);
        r.MDPRSSET_ID = col(MDPRSSET_ID);
      };
      // Rows that ReeRecInPeriod rejects are dropped silently, day rows and headers alike.
      auto insert = [&](const TReeRec& r) {
        if (ReeRecInPeriod(r, kind)) run.Insert(r);
      };

      // A day service, where there is one, is billed in place of the course's own service,
      // although the selection code below still prefers the own service's code.
      const bool hasDayService = !col(USL_ID_DAY).isNull();
      // tppCd was emptied for a contract, so this is false there and the contract and OMS branches
      // below exclude each other.
      const bool oms = Is(tppCd, settings.TPP_CD_OMS);
      // A course without a service of its own takes its selection code from its day service.
      const std::int16_t detailSelr = static_cast<std::int16_t>(
          col(SELR_CD).isNull() ? col(SELR_CD_DAY).intOr(4) : col(SELR_CD).asInt());
      // A course with neither service may still have been selected for an operation; it gets no
      // day rows or header, only its operations.
      if (hasDayService || !col(USL_ID).isNull()) {
        for (const TPrsCsSegm& s : segments) {
          if (s.ReeHdID != kind.ReeHdID) continue;
          const std::vector<var::Date> days = SegmentDays(s);
          const TCourseDayRow dayRow{hasDayService ? col(USL_ID_DAY) : col(USL_ID),
                                     hasDayService ? col(USL_ID_REE_DAY) : col(USL_ID_REE),
                                     detailSelr,
                                     Int32(policy.PrsCd),
                                     dsunCd,
                                     setSop,
                                     setOsl,
                                     special,
                                     s.SegBeg,
                                     s.SegEnd};
          for (const var::Date& day : days) {
            common(rec);
            FillCourseDayRow(rec, dayRow, day);
            // common has just filled in the course's result, so the segment's own must be assigned
            // after it and before the insert.
            rec.RSLTOBR_ID = s.RsltObrID;
            insert(rec);
          }
          // common is not called again, so the header starts from the last day's record and keeps
          // whatever this call leaves alone.
          CloseCourseDays(rec, days.size(), 4);
          if (contract) rec.CLCR_CD = std::int64_t{hasDayService ? 1 : 2};
          if (oms)
            AddCourseHelpType(rec, Is(col(PRSCS_DSP_EXISTS), 1), col(USLGRP_CD),
                              run.statements.helpTypes);
          insert(rec);
        }
      }

      // Operations are billed once, in the month of their date, however many months bill the
      // course.
      for (const TCourseOperation& op : lookups.Operations(courseCd)) {
        // Both values are tested before the date is read; an operation lacking its service or its
        // date is not billed in any month.
        if (op.UslID.isNull() || op.DtBeg.isNull()) continue;
        if (op.DtBeg.asDate() < min || op.DtBeg.asDate() > max) continue;
        const TBilledService& billed = lookups.Billed(op.UslID);
        common(rec);
        // These values go on top of what common has filled in. An operation row carries the dates
        // of the whole course and not of a segment, and for an open course the period's last day
        // stands as the end.
        rec.PRS_CD_PAR = patient;
        rec.CLCR_CD = std::int64_t{1};
        rec.USL_ID = op.UslID;
        rec.USL_ID_REE = billed.UslIDRee;
        rec.SELR_CD = static_cast<std::int16_t>(billed.SelrCd.intOr(4));
        rec.VIS_DT = op.DtBeg;
        rec.PRSSL_CLOSED = 1;
        rec.DSUN_CD = dsunCd;
        rec.VISUSL_QTY = op.Cnt;
        rec.DT_BEG = beg;
        rec.DT_END = end.value_or(max);
        rec.REE_USL_UUID = op.Uuid;
        insert(rec);
      }
    }
    source.close();
  } catch (const std::exception& e) {
    // The failing statement or row says what failed; no patient is named, as the source's
    // other loaders do.
    throw;
  }
}
