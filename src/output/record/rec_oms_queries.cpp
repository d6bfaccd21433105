/*
 * Sets up the SQL that completed-case records look their data up with. The constructor ties each
 * query to the database object's read transaction and gives it its text, partly put together from
 * shared fragments for validity dates, staff, visit services and drugs. Parameters are positional,
 * so a caller has to pass them in the order of the question marks, repeating a value where the
 * text asks for it twice. FirstValue serves the look-ups that need one column of one row and
 * closes the query afterwards.
 */
#include "output/record/rec_oms_queries.h"

#include <fmt/format.h>

#include "data/dtmdobj.h"

namespace {

// A date of the validity of a row: between its two dates, or from its begin when it has no end.
std::string validAt(const char* prefix) {
  // Takes the same date twice, once per question mark. With an open end BETWEEN yields unknown,
  // not true, so the second half is what lets such a row through. The prefix may carry a table
  // alias: "PrsScSt.PRSSCST" becomes PrsScSt.PRSSCST_DT_BEG.
  return fmt::format(
      "((CAST(? AS DATE) BETWEEN {0}_DT_BEG AND {0}_DT_END) OR (({0}_DT_BEG <= CAST(? AS DATE)) "
      "AND ({0}_DT_END IS NULL)))",
      prefix);
}

// The placeholder is the alias of the table that holds MDPRSSET_ID. The joins are inner, so a
// member of the set without a doctor or a specialty drops out.
const char* const kStaffJoin =
    " INNER JOIN MEDPERSSETITM MdPrsSetItm ON (MdPrsSetItm.MDPRSSET_ID = {0}.MDPRSSET_ID)"
    " INNER JOIN DOCTSPEC DoctSpc ON (DoctSpc.DOCTSPC_ID = MdPrsSetItm.DOCTSPC_ID)"
    " INNER JOIN MEDSPEC MdSpc ON (MdSpc.MDSPC_ID = DoctSpc.MDSPC_ID)"
    " INNER JOIN DOCT D ON (D.DOCT_ID = DoctSpc.DOCT_ID)";

std::string staff(const char* from, const char* owner, const char* where) {
  // Specialty first, doctor code second: LoadStaff takes its columns by position, so this order
  // matters. DISTINCT lists a doctor who is in the set twice with one specialty once. The join
  // text goes through fmt::runtime because it is a pointer variable and not a literal.
  return fmt::format("SELECT DISTINCT MdSpc.MDSPC_CD_V021, D.DOCT_CD FROM {}{} WHERE {}", from,
                     fmt::format(fmt::runtime(kStaffJoin), owner), where);
}

std::string oncSuspEnd(const char* visUsl, const char* sl, const char* cs) {
  // The arguments are conditions, not values: one is "= ?" and the other two are "IS NULL", so the
  // statement takes a single parameter and finds a record that belongs to that kind of owner
  // alone.
  return fmt::format(
      "SELECT FIRST 1 PRSSLONC_ID FROM PERSSLONC WHERE (VISUSL_ONCSUSP_END_ID {}) AND "
      "(PRSSL_ONCSUSP_END_ID {}) AND (PRSCS_ONCSUSP_END_ID {})",
      visUsl, sl, cs);
}

std::string occurrence(const char* flag) {
  // The flag is a column name set into the text; the two parameters left are the date of validAt,
  // passed twice.
  return fmt::format("SELECT FIRST 1 SPCOCCUR_CD FROM SPCOCCURENCE WHERE ({} = 1) AND {}", flag,
                     validAt("SPCOCCUR"));
}

// Shared by caseServices and visitService. The FROM part of a statement that uses it has to supply
// the aliases VisMd, VisUsl and VisDS; the remaining ones come from kVisitServiceJoins.
// VisitServiceRow reads columns by these names, so renaming one here means changing it there.
const char* const kVisitServiceColumns =
    "VisMd.VIS_DT, VisMd.PRFMD_ID, VisUsl.VISUSL_CNT, VisUsl.VISUSL_QTY, VisUsl.VISUSL_UET_CNT, "
    "VisUsl.VISUSL_UET_QTTY, VisUsl.VISUSL_TOOTH_NMB, VisUsl.VISUSL_BIOPSY, "
    "UUID_TO_CHAR(VisUsl.VISUSL_UUID) AS VISUSL_UUID, GetMdPrsSetMain.DOCT_CD, "
    "GetMdPrsSetMain.MDSPC_CD_V021, VisDS.DSUN_CD, Op.OPER_CD, Pdr.PODR_LIC_CD, "
    "Pdr.PODR_ID_F033, PrfMd.PRFMDM_ID";
// Outer joins, so that a service without main staff, operation, department or profile keeps its
// row and merely has Null in those columns.
const char* const kVisitServiceJoins =
    " LEFT OUTER JOIN GET_MEDPERS_MAIN(VisMd.MDPRSSET_ID) GetMdPrsSetMain ON "
    "(GetMdPrsSetMain.MDPRSSET_ID_OUT = VisMd.MDPRSSET_ID)"
    " LEFT OUTER JOIN OPERATION Op ON (Op.OPER_ID = VisUsl.OPER_ID)"
    " LEFT OUTER JOIN PODR Pdr ON (Pdr.PODR_ID = VisMd.PODR_ID)"
    " LEFT OUTER JOIN PRFMED PrfMd ON (PrfMd.PRFMD_ID = VisMd.PRFMD_ID)";

// The placeholder takes the condition on the owner, a visit or a course. The date order puts the
// injections in the sequence they were given.
const char* const kDrugs =
    "SELECT DrgGrpSch.DGRSVRT_CD, DrgGrpSch.SCH_CD, DrgGrpSch.DRGGRP_ID, DrgCVD.MDPREP_ID, "
    "DrgCVD.SIZE_ID, DrgCVD.MTHINJ_ID, DrgCVD.DRGCVD_DOSE, DrgCVD.DRGCVD_DT_INJ, "
    "DrgCVD.DRGCVD_CNT_INJ FROM DRUGCOVID DrgCVD INNER JOIN DRUGGRPSCH DrgGrpSch ON "
    "(DrgGrpSch.DRGGRPSCH_ID = DrgCVD.DRGGRPSCH_ID) WHERE {} ORDER BY DrgCVD.DRGCVD_DT_INJ";

}  // namespace

// A new statement needs four matching places: the member in the header, the initializer here with
// the read transaction, its SetSQL below, and its address in all().
RecOmsQueries::RecOmsQueries(TDtMdObj& dtMdObj)
    : caseDates(dtMdObj.ReadTransaction(), true),
      visitDays(dtMdObj.ReadTransaction(), true),
      vbp(dtMdObj.ReadTransaction(), true),
      caseResult(dtMdObj.ReadTransaction(), true),
      newbornWeights(dtMdObj.ReadTransaction(), true),
      ds0(dtMdObj.ReadTransaction(), true),
      crit(dtMdObj.ReadTransaction(), true),
      slKoef(dtMdObj.ReadTransaction(), true),
      representative(dtMdObj.ReadTransaction(), true),
      kindEmploy(dtMdObj.ReadTransaction(), true),
      visitWeight(dtMdObj.ReadTransaction(), true),
      caseWeight(dtMdObj.ReadTransaction(), true),
      caseDrugVisits(dtMdObj.ReadTransaction(), true),
      hasMse(dtMdObj.ReadTransaction(), true),
      inv(dtMdObj.ReadTransaction(), true),
      ds1pr(dtMdObj.ReadTransaction(), true),
      ds2n(dtMdObj.ReadTransaction(), true),
      nazList(dtMdObj.ReadTransaction(), true),
      naprList(dtMdObj.ReadTransaction(), true),
      cons(dtMdObj.ReadTransaction(), true),
      bProt(dtMdObj.ReadTransaction(), true),
      bDiag(dtMdObj.ReadTransaction(), true),
      oncSuspEndVisUsl(dtMdObj.ReadTransaction(), true),
      oncSuspEndCase(dtMdObj.ReadTransaction(), true),
      oncSuspEndCourse(dtMdObj.ReadTransaction(), true),
      podushOccur(dtMdObj.ReadTransaction(), true),
      oncSuspEndOccur(dtMdObj.ReadTransaction(), true),
      childCount(dtMdObj.ReadTransaction(), true),
      accountKind(dtMdObj.ReadTransaction(), true),
      courseOpers(dtMdObj.ReadTransaction(), true),
      caseServices(dtMdObj.ReadTransaction(), true),
      visitService(dtMdObj.ReadTransaction(), true),
      visitChildren(dtMdObj.ReadTransaction(), true),
      courseStaff(dtMdObj.ReadTransaction(), true),
      operStaff(dtMdObj.ReadTransaction(), true),
      visitStaff(dtMdObj.ReadTransaction(), true),
      operCodeOwn(dtMdObj.ReadTransaction(), true),
      operCodeChildren(dtMdObj.ReadTransaction(), true),
      implants(dtMdObj.ReadTransaction(), true),
      visitDrugs(dtMdObj.ReadTransaction(), true),
      courseDrugs(dtMdObj.ReadTransaction(), true),
      drugGrp(dtMdObj.ReadTransaction(), true),
      medPrep(dtMdObj.ReadTransaction(), true),
      sizeQtty(dtMdObj.ReadTransaction(), true),
      methInj(dtMdObj.ReadTransaction(), true) {
  // The course itself and the courses under it, within one REEHD_ID; the course id is passed
  // twice. For courses of 1 to 5 and 6 to 9 March it gives 1 and 9 March. An aggregate without
  // grouping yields one row even if nothing matches, so the reader must test for Null and not for
  // the end of the rows.
  caseDates.SetSQL(
      "SELECT MIN(DT_BEG) AS PRSCS_DT_BEG, MAX(DT_END) AS PRSCS_DT_END FROM REESTR WHERE "
      "((PRSCS_CD = ?) OR (PRSCS_ID_PAR = ?)) AND (REEHD_ID = ?)");
  // Counts days, not visits: three rows on two dates give 2. Rows with a Null date do not count,
  // and without rows the answer is 0.
  visitDays.SetSQL(
      "SELECT COUNT(DISTINCT VIS_DT) FROM REESTR WHERE (PRSCS_CD = ?) OR (PRSCS_ID_PAR = ?)");
  // The courses of the case, then the first one admitted as planned under the paying method 33.
  vbp.SetSQL(
      "SELECT FIRST 1 1 FROM PERSCURS PrsCs LEFT OUTER JOIN USL U ON (U.USL_CD = PrsCs.USL_ID) "
      "WHERE (PrsCs.PRSCS_CD IN (SELECT Ree.PRSCS_CD FROM REESTR Ree WHERE (Ree.PRSCS_CD = ?) OR "
      "(Ree.PRSCS_ID_PAR = ?))) AND (PrsCs.PRSCSINPTP_ID = 4) AND (U.PYMETH_ID = 33)");
  // Takes the account, then the case number. Only closed courses are looked at, and DISTINCT folds
  // courses with the same outcome into one row; differing outcomes give several rows.
  caseResult.SetSQL(
      "SELECT DISTINCT PrsCs.RSLTOBR_ID, PrsCs.ISHDZAB_ID FROM REESTR Ree INNER JOIN PERSCURS "
      "PrsCs ON (PrsCs.PRSCS_CD = Ree.PRSCS_CD) WHERE (Ree.REEACC_ID = ?) AND (Ree.REE_CASE_ID "
      "= ?) AND (PrsCs.PRSCS_CLOSED = 1)");
  // Starts from the parent's course and goes through PERSPAR to the children, keeping those with a
  // course of their own that ended between the two dates. A child counts if its weight is under
  // the limit kept in GLBVAR or if it is flagged immature. Without that GLBVAR row the comparison
  // is unknown and the flag alone decides. DISTINCT keeps a child with several courses from being
  // listed repeatedly.
  newbornWeights.SetSQL(
      "SELECT DISTINCT Prs.PRS_CD, Prs.PRS_WEIGHT_BITH FROM PERSON Prs INNER JOIN PERSPAR PrsPar "
      "ON (PrsPar.PRS_CD = Prs.PRS_CD) INNER JOIN PERSCURS PrsCsPar ON (PrsCsPar.PRS_CD = "
      "PrsPar.PRS_CD_PAR) INNER JOIN PERSCURS PrsCs ON (PrsCs.PRS_CD = Prs.PRS_CD) WHERE "
      "(PrsCsPar.PRSCS_CD = ?) AND (PrsCs.PRSCS_DT_END BETWEEN ? AND ?) AND "
      "((Prs.PRS_WEIGHT_BITH < (SELECT FIRST 1 CAST(G.GLBV_VALUE AS INTEGER) FROM GLBVAR G WHERE "
      "(G.GLBV_CD = 'WEIGHT_BITH_MIN_NORM') AND (G.LPU_ID = -1))) OR (Prs.PRS_IMMATURE = 1)) "
      "ORDER BY Prs.PRS_CD");
  ds0.SetSQL("SELECT DSUN_CD FROM GET_PRSCS_DGNS(?, 0, 1)");
  // No row, rather than a Null, for a course without a scheme, because the join is inner.
  crit.SetSQL(
      "SELECT MdThrSch.MDTHRSCH_CD FROM PERSCURS PrsCs INNER JOIN MEDTHRSCH MdThrSch ON "
      "(MdThrSch.MDTHRSCH_ID = PrsCs.MDTHRSCH_ID) WHERE (PrsCs.PRSCS_CD = ?)");
  slKoef.SetSQL(
      "SELECT CfDfTr2.CFDFTR2_NMB, CfDfTr2.CFDFTR2_VAL FROM PERSCURSCFDFTR2 PrsCsCf INNER JOIN "
      "COEFFDIFFTREAT2 CfDfTr2 ON (CfDfTr2.CFDFTR2_ID = PrsCsCf.CFDFTR2_ID) WHERE "
      "(PrsCsCf.PRSCS_ID = ?) ORDER BY CfDfTr2.CFDFTR2_NMB");
  // The name and sex are those in force when the course began, taken from the person's history;
  // the birth date comes from PERSON. The history is joined outer, so a representative without a
  // matching entry still yields a row, with Null names.
  representative.SetSQL(
      "SELECT DISTINCT GetPrsHist.PRS_SURNAME, GetPrsHist.PRS_NAME, GetPrsHist.PRS_SEX, "
      "Prs.PRS_DT_BITH FROM PERSCURS PrsCs INNER JOIN PERSON Prs ON (Prs.PRS_CD = "
      "PrsCs.PRS_ID_PAR) LEFT OUTER JOIN GET_PERSHIST(PrsCs.PRS_ID_PAR, PrsCs.PRSCS_DT_BEG) "
      "GetPrsHist ON (GetPrsHist.PRS_ID_OUT = PrsCs.PRS_ID_PAR) WHERE (PrsCs.PRSCS_CD = ?) AND "
      "(PrsCs.PRS_ID_PAR IS NOT NULL)");
  // Three parameters: the person, then the date twice for validAt. If periods overlap, the one
  // begun last comes first, so a reader of the first row gets the latest.
  kindEmploy.SetSQL(fmt::format(
      "SELECT KndEmpl.KNDEMPL_CD FROM PERSSOCST PrsScSt INNER JOIN SOCST ScSt ON (ScSt.SCST_ID = "
      "PrsScSt.SCST_ID) INNER JOIN KINDEMPLOY KndEmpl ON (KndEmpl.KNDEMPL_ID = ScSt.KNDEMPL_ID) "
      "WHERE (PrsScSt.PRS_CD = ?) AND {} ORDER BY PrsScSt.PRSSCST_DT_BEG DESC",
      validAt("PrsScSt.PRSSCST")));
  visitWeight.SetSQL("SELECT VISMD_WEIGHT FROM VISITMED WHERE (VISMD_CD = ?)");
  // Heaviest visit first. NULLS LAST matters to a reader of the first row: a weight is found there
  // as long as one visit of the case has it.
  caseWeight.SetSQL(
      "SELECT VisMd.VISMD_WEIGHT FROM VISITUSL VisUsl INNER JOIN VISITMED VisMd ON "
      "(VisMd.VISMD_CD = VisUsl.VISMD_CD) WHERE (VisUsl.PRSSL_ID = ?) ORDER BY VisMd.VISMD_WEIGHT "
      "DESC NULLS LAST");
  // EXISTS rather than a join, so that a visit with several injections does not come back once per
  // injection.
  caseDrugVisits.SetSQL(
      "SELECT VisUsl.VISMD_CD FROM VISITUSL VisUsl WHERE (VisUsl.PRSSL_ID = ?) AND EXISTS "
      "(SELECT 1 FROM DRUGCOVID DrgCVD WHERE DrgCVD.VISMD_ID = VisUsl.VISMD_CD) ORDER BY "
      "VisUsl.VISUSL_ID");
  hasMse.SetSQL(
      "SELECT PRSDIR_MSE FROM PERSDIR WHERE (PRS_CD = ?) AND (PRSDIR_DT BETWEEN ? AND ?)");
  // The latest in the period first. The parameters are the person and both ends of the period,
  // which BETWEEN includes.
  inv.SetSQL(
      "SELECT INV_ID FROM PERSINV WHERE (PRS_CD = ?) AND (PRSINV_DT_BEG BETWEEN ? AND ?) ORDER "
      "BY PRSINV_DT_BEG DESC");
  // PRSSL_CLOSED = 1 limits this to the closing visit, the one that ReadCaseServices also takes
  // the case's price from.
  ds1pr.SetSQL(
      "SELECT VisDS.DSCH_CD FROM VISITUSL VisUsl INNER JOIN VISITDS VisDS ON (VisDS.VISUSL_ID = "
      "VisUsl.VISUSL_ID) WHERE (VisUsl.PRSSL_ID = ?) AND (VisDS.DSTP_CD = 1) AND (VisDS.DSCH_CD "
      "IN (1, 2)) AND (VisUsl.PRSSL_CLOSED = 1)");
  // DISTINCT because several visits of a case may record the same diagnosis; the same DSUN_CD with
  // a different DSCH_CD stays a row of its own.
  ds2n.SetSQL(
      "SELECT DISTINCT VisDS.DSUN_CD, VisDS.DSCH_CD, PrsSl.PRSSL_DT_BEG, PrsSl.PRSSL_DT_END FROM "
      "PERSSLUCH PrsSl INNER JOIN VISITUSL VisUsl ON (VisUsl.PRSSL_ID = PrsSl.PRSSL_ID) INNER "
      "JOIN VISITDS VisDS ON (VisDS.VISUSL_ID = VisUsl.VISUSL_ID) WHERE (PrsSl.PRSSL_ID = ?) AND "
      "(VisDS.DSTP_CD = 2)");
  // Two specialties are read here: the one prescribed, and that of the main staff member, renamed
  // with _INP so that the two can be told apart by column name. The outer joins keep a
  // prescription that has no referral, operation or staff.
  nazList.SetSQL(
      "SELECT PrsSlDir.NZN_ID, MdSpc.MDSPC_CD_V021, PrsDir.PRSDIR_DT, PrsDir.PRSDIR_NMB, "
      "Lpu.LPU_CD, PrsSlDir.MTHDGNSTD_ID, Op.OPER_CD, PrsSlDir.PRFMD_ID, PrsSlDir.PRFBD_ID, "
      "GetMdPrsSetMain.DOCT_CD, GetMdPrsSetMain.MDSPC_CD_V021 AS MDSPC_CD_V021_INP FROM "
      "PERSSLDIR PrsSlDir LEFT OUTER JOIN PERSDIR PrsDir ON (PrsDir.PRSDIR_CD = "
      "PrsSlDir.PRSDIR_ID) LEFT OUTER JOIN OPERATION Op ON (Op.OPER_ID = PrsSlDir.OPER_ID) LEFT "
      "OUTER JOIN LPU Lpu ON (Lpu.LPU_ID = PrsDir.LPU_ID_TO) LEFT OUTER JOIN MEDSPEC MdSpc ON "
      "(MdSpc.MDSPC_ID = PrsSlDir.MDSPC_ID) LEFT OUTER JOIN GET_MEDPERS_MAIN(PrsSlDir.MDPRSSET_ID) "
      "GetMdPrsSetMain ON (GetMdPrsSetMain.MDPRSSET_ID_OUT = PrsSlDir.MDPRSSET_ID) WHERE "
      "(PrsSlDir.PRSSL_ID = ?)");
  // PRSDIR_CD settles the order of referrals made on one day, so repeated builds list them alike.
  naprList.SetSQL(
      "SELECT PrsDir.PRSDIR_DT, PrsDir.PRSDIR_NMB, Lpu.LPU_CD, PrsDir.DIRKND_ID, "
      "PrsDir.MTHDGNSTD_ID, Op.OPER_CD FROM PERSDIR PrsDir LEFT OUTER JOIN LPU Lpu ON (Lpu.LPU_ID "
      "= PrsDir.LPU_ID_TO) LEFT OUTER JOIN OPERATION Op ON (Op.OPER_ID = PrsDir.OPER_ID) WHERE "
      "(PrsDir.PRSSLONC_ID = ?) ORDER BY PrsDir.PRSDIR_DT, PrsDir.PRSDIR_CD");
  // Like the two statements after it, keyed by the oncology record and sorted by date; entries of
  // one day have no fixed order among themselves.
  cons.SetSQL(
      "SELECT ONCCNSL_ID, PRSSLONCCNSL_DT FROM PERSSLONCCONSIL WHERE (PRSSLONC_ID = ?) ORDER BY "
      "PRSSLONCCNSL_DT");
  bProt.SetSQL(
      "SELECT ONCCNTR_ID, PRSSLONCCNTR_DT FROM PERSSLONCCNTR WHERE (PRSSLONC_ID = ?) ORDER BY "
      "PRSSLONCCNTR_DT");
  bDiag.SetSQL(
      "SELECT PRSSLONCDGNST_DT, DGNSTINDTP_ID, ONCHIST_ID, ONCHISTRSLT_ID, ONCMARK_ID, "
      "ONCMARKRSLT_ID, PRSSLONCDGNST_EXISTS FROM PERSSLONCDIAGNST WHERE (PRSSLONC_ID = ?) ORDER "
      "BY PRSSLONCDGNST_DT");
  // Three statements instead of one, because the owner may be a visit service, a case or a course,
  // and a record counts for its own owner if the other two links are empty.
  oncSuspEndVisUsl.SetSQL(oncSuspEnd("= ?", "IS NULL", "IS NULL"));
  oncSuspEndCase.SetSQL(oncSuspEnd("IS NULL", "= ?", "IS NULL"));
  oncSuspEndCourse.SetSQL(oncSuspEnd("IS NULL", "IS NULL", "= ?"));
  podushOccur.SetSQL(occurrence("SPCOCCUR_PODUSH"));
  oncSuspEndOccur.SetSQL(occurrence("SPCOCCUR_ONCSUSP_END"));
  // Takes the period, then the parent. Comparing PRS_CD with PRS_CD_PAR leaves out the parent's
  // own rows, and DISTINCT counts a child with several rows once: two children with three rows
  // give 2.
  childCount.SetSQL(
      "SELECT COUNT(DISTINCT PRS_CD) AS PRS_CD_CNT FROM REESTR WHERE (REEHD_ID = ?) AND (PRS_CD "
      "<> PRS_CD_PAR) AND (PRS_CD_PAR = ?)");
  accountKind.SetSQL("SELECT REEHDITM_ID FROM REEACCOUNT WHERE (REEACC_ID = ?)");

  // The main operation has to come first, since ReadCourseServices gives the first one the dates,
  // tariff and sum of the course. PRSCSOP_ID makes the order of the others repeatable.
  courseOpers.SetSQL(
      "SELECT Op.OPER_CD, PrsCsOp.PRSCSOP_DT_BEG, PrsCsOp.PRSCSOP_DT_END, PrsCsOp.PRSCSOP_CNT, "
      "PrsCsOp.PRSCSOP_ID, UUID_TO_CHAR(PrsCsOp.PRSCSOP_UUID) AS PRSCSOP_UUID, PrfMd.PRFMDM_ID "
      "FROM PERSCURS PrsCs INNER JOIN PERSCURSOPER PrsCsOp ON (PrsCsOp.PRSCS_ID = "
      "PrsCs.PRSCS_CD) INNER JOIN OPERATION Op ON (Op.OPER_ID = PrsCsOp.OPER_ID) LEFT OUTER JOIN "
      "PRFMED PrfMd ON (PrfMd.PRFMD_ID = PrsCs.PRFMD_ID) WHERE (PrsCs.PRSCS_CD = ?) ORDER BY "
      "PrsCsOp.PRSCSOP_MAIN DESC, PrsCsOp.PRSCSOP_ID");
  // A visit service's price comes from its registry row of the record's own kind; a service
  // billed in two kinds would otherwise be listed once per kind.
  caseServices.SetSQL(fmt::format(
      "SELECT DISTINCT VisUsl.VISUSL_ID, VisUsl.PRSSL_CLOSED, Ree.USLPR_PRICE, U.USL_CD_EXT, "
      "{} FROM VISITUSL VisUsl INNER JOIN VISITDS VisDS "
      "ON (VisDS.VISUSL_ID = VisUsl.VISUSL_ID) INNER JOIN VISITMED VisMd ON (VisMd.VISMD_CD = "
      "VisUsl.VISMD_CD) LEFT OUTER JOIN REESTR Ree ON (Ree.VISMD_CD = VisMd.VISMD_CD) AND "
      "(Ree.USL_ID_REE = VisUsl.USL_CD) AND (Ree.REEHDITM_ID = ?){} "
      "LEFT OUTER JOIN USL U ON (U.USL_CD = VisUsl.USL_CD) WHERE (VisUsl.PRSSL_ID = ?) AND "
      "(VisDS.DSTP_CD = 1) AND (VisUsl.VISUSL_IN_REE = 1) ORDER BY VisMd.VIS_DT, VisUsl.VISUSL_ID",
      kVisitServiceColumns, kVisitServiceJoins));
  // PRSSL_ID IS NULL confines this to services outside a case; those inside one are read through
  // caseServices. Without it a service could be billed both alone and within its case.
  visitService.SetSQL(fmt::format(
      "SELECT VisUsl.USL_CD, {} FROM VISITMED VisMd INNER JOIN VISITUSL VisUsl ON "
      "(VisUsl.VISMD_CD = VisMd.VISMD_CD) INNER JOIN VISITDS VisDS ON (VisDS.VISUSL_ID = "
      "VisUsl.VISUSL_ID){} WHERE (VisUsl.VISUSL_ID = ?) AND (VisUsl.PRSSL_ID IS NULL) AND "
      "(VisDS.DSTP_CD = 1)",
      kVisitServiceColumns, kVisitServiceJoins));
  // The services attached to one parent service, which is the parameter. The operation code
  // decides their order.
  visitChildren.SetSQL(
      "SELECT DISTINCT VisUsl.VISUSL_UET_CNT, VisUsl.VISUSL_UET_QTTY, VisUsl.VISUSL_TOOTH_NMB, "
      "UUID_TO_CHAR(VisUsl.VISUSL_UUID) AS VISUSL_UUID, Op.OPER_CD FROM VISITUSL VisUsl LEFT "
      "OUTER JOIN OPERATION Op ON (Op.OPER_ID = VisUsl.OPER_ID) WHERE (VisUsl.VISUSL_ID_PAR = ?) "
      "ORDER BY Op.OPER_CD");
  // The three staff statements differ in where the staff set hangs: on the course, on the
  // operation, or on the visit that the service belongs to. The second argument must be the alias
  // of that table in the first.
  courseStaff.SetSQL(staff("PERSCURS PrsCs", "PrsCs", "(PrsCs.PRSCS_CD = ?)"));
  operStaff.SetSQL(staff("PERSCURSOPER PrsCsOp", "PrsCsOp", "(PrsCsOp.PRSCSOP_ID = ?)"));
  visitStaff.SetSQL(
      staff("VISITUSL VisUsl INNER JOIN VISITMED VisMd ON (VisMd.VISMD_CD = VisUsl.VISMD_CD)",
            "VisMd", "(VisUsl.VISUSL_ID = ?)"));
  // The service's own operation and those of its children are read apart, so that the own code can
  // be put ahead of the others.
  operCodeOwn.SetSQL(
      "SELECT Op.OPER_CD FROM VISITUSL VisUsl INNER JOIN OPERATION Op ON (Op.OPER_ID = "
      "VisUsl.OPER_ID) WHERE (VisUsl.VISUSL_ID = ?)");
  operCodeChildren.SetSQL(
      "SELECT DISTINCT Op.OPER_CD FROM VISITUSL VisUsl INNER JOIN OPERATION Op ON (Op.OPER_ID = "
      "VisUsl.OPER_ID) WHERE (VisUsl.VISUSL_ID_PAR = ?)");
  // Implants without an IMPLANT entry are left out by the inner join; the others come in date
  // order.
  implants.SetSQL(
      "SELECT PrsCsOpImpl.IMPL_ID, PrsCsOpImpl.PRSCSOPIMPL_DT, PrsCsOpImpl.PRSCSOPIMPL_NMB, "
      "Impl.IMPL_CD FROM PERSCURSOPERIMPL PrsCsOpImpl INNER JOIN IMPLANT Impl ON (Impl.IMPL_ID = "
      "PrsCsOpImpl.IMPL_ID) WHERE PrsCsOpImpl.PRSCSOP_ID = ? ORDER BY PrsCsOpImpl.PRSCSOPIMPL_DT");
  // A visit's drugs are those without a course, a course's those without a visit.
  visitDrugs.SetSQL(
      fmt::format(fmt::runtime(kDrugs), "(DrgCVD.VISMD_ID = ?) AND (DrgCVD.PRSCS_ID IS NULL)"));
  courseDrugs.SetSQL(
      fmt::format(fmt::runtime(kDrugs), "(DrgCVD.VISMD_ID IS NULL) AND (DrgCVD.PRSCS_ID = ?)"));
  // This and the next three turn ids into codes, one row per id at the most if the id is a key. An
  // unknown id gives no row, which FirstValue reports as Null. This one has two columns, so its
  // second needs the column argument.
  drugGrp.SetSQL("SELECT DRGGRP_CD, DRGGRP_MNN_REQ FROM DRUGGRP WHERE DRGGRP_ID = ?");
  medPrep.SetSQL("SELECT MDPREP_CD FROM MEDPREP WHERE MDPREP_ID = ?");
  sizeQtty.SetSQL("SELECT SIZE_CD FROM SIZEQTTY WHERE SIZE_ID = ?");
  methInj.SetSQL("SELECT MTHINJ_CD FROM METHINJ WHERE MTHINJ_ID = ?");
}

std::vector<TDtQuery*> RecOmsQueries::all() {
  // Kept in step by hand: a statement missing from this list still works, but a check that runs
  // over the list passes it by.
  return {&caseDates,
          &visitDays,
          &vbp,
          &caseResult,
          &newbornWeights,
          &ds0,
          &crit,
          &slKoef,
          &representative,
          &kindEmploy,
          &visitWeight,
          &caseWeight,
          &caseDrugVisits,
          &hasMse,
          &inv,
          &ds1pr,
          &ds2n,
          &nazList,
          &naprList,
          &cons,
          &bProt,
          &bDiag,
          &oncSuspEndVisUsl,
          &oncSuspEndCase,
          &oncSuspEndCourse,
          &podushOccur,
          &oncSuspEndOccur,
          &childCount,
          &accountKind,
          &courseOpers,
          &caseServices,
          &visitService,
          &visitChildren,
          &courseStaff,
          &operStaff,
          &visitStaff,
          &operCodeOwn,
          &operCodeChildren,
          &implants,
          &visitDrugs,
          &courseDrugs,
          &drugGrp,
          &medPrep,
          &sizeQtty,
          &methInj};
}

var::Variant FirstValue(TDtQuery& q, std::initializer_list<var::Variant> params, int column) {
  // Declared before Open, so the query is closed on a failure in Open or in value as well. The
  // result is built before the destructor runs. A Null result may mean no row or a Null column; a
  // caller who must know which has to read the query itself.
  Closing closing{q};
  q.Open(params);
  return q.eof() ? var::Variant{} : q.value(column);
}
