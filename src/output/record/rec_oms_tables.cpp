/*
 * Fills a set of in-memory tables with the database data that belongs to a batch of registry rows,
 * so that later lookups need no query per row. Load walks the rows once to collect distinct ids,
 * then runs one query per table, or one per kind for the case services, with the ids passed as
 * lists. Two steps depend on earlier results: the services found for the cases widen the list used
 * for staff and operation codes, and the visits with drugs widen the visit list. The three const
 * lookups at the end read the loaded tables, so Load has to run before them.
 */
#include "output/record/rec_oms_tables.h"

#include <fmt/format.h>

#include <set>
#include <stdexcept>
#include <string>

#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "model/pers_sl_onc.h"
#include "model/pers_sl_onc_usl.h"
#include "model/pers_sl_onc_usl_med.h"
#include "model/pers_sl_onc_usl_med_inj.h"
#include "platform/db/transaction.h"

namespace {

using var::Variant;

// The joins that give a staff set's members, their V021 specialties and doctor codes.
const char* const kStaffJoin =
    " INNER JOIN MEDPERSSETITM MdPrsSetItm ON (MdPrsSetItm.MDPRSSET_ID = {0}.MDPRSSET_ID)"
    " INNER JOIN DOCTSPEC DoctSpc ON (DoctSpc.DOCTSPC_ID = MdPrsSetItm.DOCTSPC_ID)"
    " INNER JOIN MEDSPEC MdSpc ON (MdSpc.MDSPC_ID = DoctSpc.MDSPC_ID)"
    " INNER JOIN DOCT D ON (D.DOCT_ID = DoctSpc.DOCT_ID)";

// Builds the staff query for one kind of owner: `key` becomes the first column, `from` joins the
// owner to the id list, and `owner` is the alias whose MDPRSSET_ID names the staff set. DISTINCT
// lists a doctor once per specialty code even if the set holds the pair twice. The inner format
// needs fmt::runtime because its pattern is a pointer and not a literal, so a wrong placeholder
// shows up as an exception at run time.
std::string staff(const char* key, const char* from, const char* owner) {
  return fmt::format(
      "SELECT DISTINCT {}, MdSpc.MDSPC_CD_V021, D.DOCT_CD FROM ID_LIST(?) K {}{} ORDER BY 1, 2, "
      "3",
      key, from, fmt::format(fmt::runtime(kStaffJoin), owner));
}

// The registry rows of a course: its own and those of its child courses.
const char* const kCourseRows =
    "ID_LIST(?) K INNER JOIN REESTR Ree ON ((Ree.PRSCS_CD = K.ID) OR (Ree.PRSCS_ID_PAR = K.ID))";

// Shared by the case services and the visit services, which put their own leading columns in
// front. The query using this list must itself define the aliases VisUsl, VisMd and VisDS; the
// other aliases come from kVisitServiceJoins, so the two constants have to change together.
const char* const kVisitServiceColumns =
    "VisMd.VIS_DT, VisMd.PRFMD_ID, VisUsl.VISUSL_CNT, VisUsl.VISUSL_QTY, VisUsl.VISUSL_UET_CNT, "
    "VisUsl.VISUSL_UET_QTTY, VisUsl.VISUSL_TOOTH_NMB, VisUsl.VISUSL_BIOPSY, "
    "UUID_TO_CHAR(VisUsl.VISUSL_UUID) AS VISUSL_UUID, GetMdPrsSetMain.DOCT_CD, "
    "GetMdPrsSetMain.MDSPC_CD_V021, VisDS.DSUN_CD, Op.OPER_CD, Pdr.PODR_LIC_CD, "
    "Pdr.PODR_ID_F033, PrfMd.PRFMDM_ID";
// Outer joins, so a service without an operation, department or profile keeps its row with nulls
// in those columns. The text begins with a space because it is appended directly to the preceding
// join.
const char* const kVisitServiceJoins =
    " LEFT OUTER JOIN GET_MEDPERS_MAIN(VisMd.MDPRSSET_ID) GetMdPrsSetMain ON "
    "(GetMdPrsSetMain.MDPRSSET_ID_OUT = VisMd.MDPRSSET_ID)"
    " LEFT OUTER JOIN OPERATION Op ON (Op.OPER_ID = VisUsl.OPER_ID)"
    " LEFT OUTER JOIN PODR Pdr ON (Pdr.PODR_ID = VisMd.PODR_ID)"
    " LEFT OUTER JOIN PRFMED PrfMd ON (PrfMd.PRFMD_ID = VisMd.PRFMD_ID)";

// A drug injection with the codes of its dictionaries; a visit's drugs are those without a
// course, a course's those without a visit.
const char* const kDrugs =
    "SELECT DrgCVD.{0}, DrgGrpSch.DGRSVRT_CD, DrgGrpSch.SCH_CD, DrgGrpSch.DRGGRP_ID, "
    "DrgCVD.MDPREP_ID, DrgCVD.SIZE_ID, DrgCVD.MTHINJ_ID, DrgCVD.DRGCVD_DOSE, "
    "DrgCVD.DRGCVD_DT_INJ, DrgCVD.DRGCVD_CNT_INJ, DrgGrp.DRGGRP_CD, DrgGrp.DRGGRP_MNN_REQ, "
    "MdPrep.MDPREP_CD, SzQtty.SIZE_CD, MthInj.MTHINJ_CD FROM ID_LIST(?) K INNER JOIN DRUGCOVID "
    "DrgCVD ON (DrgCVD.{0} = K.ID) INNER JOIN DRUGGRPSCH DrgGrpSch ON (DrgGrpSch.DRGGRPSCH_ID = "
    "DrgCVD.DRGGRPSCH_ID) LEFT OUTER JOIN DRUGGRP DrgGrp ON (DrgGrp.DRGGRP_ID = "
    "DrgGrpSch.DRGGRP_ID) LEFT OUTER JOIN MEDPREP MdPrep ON (MdPrep.MDPREP_ID = DrgCVD.MDPREP_ID) "
    "LEFT OUTER JOIN SIZEQTTY SzQtty ON (SzQtty.SIZE_ID = DrgCVD.SIZE_ID) LEFT OUTER JOIN METHINJ "
    "MthInj ON (MthInj.MTHINJ_ID = COALESCE(DrgCVD.MTHINJ_ID, 0)) WHERE (DrgCVD.{1} IS NULL) "
    "ORDER BY 1, DrgCVD.DRGCVD_DT_INJ";

// Selects the ids from the list that appear in column `own` of PERSSLONC while both other end
// columns are null. The id is the sole column, so the presence of a row is the whole answer. A row
// with two of the three ends filled matches none of the three variants.
std::string suspicionEnds(const char* own, const char* other1, const char* other2) {
  return fmt::format(
      "SELECT DISTINCT PrsSlOnc.{0} FROM ID_LIST(?) K INNER JOIN PERSSLONC PrsSlOnc ON "
      "(PrsSlOnc.{0} = K.ID) WHERE (PrsSlOnc.{1} IS NULL) AND (PrsSlOnc.{2} IS NULL)",
      own, other1, other2);
}

// A row valid on `date`: between its two dates, or from its begin when it has no end.
bool validOn(const Variant& begin, const Variant& end, const var::Date& date) {
  // A missing begin date makes the row invalid, whereas a missing end leaves it open.
  if (begin.isNull() || begin.asDate() > date) return false;
  // Both limits are inclusive: a row from 1 March to 31 March is valid on 31 March but not on 1
  // April.
  return end.isNull() || date <= end.asDate();
}

// The distinct ids met in the registry rows. Sets are used because many rows may share a course,
// person or account, and each id should go into its list once.
struct Keys {
  std::set<std::int64_t> courses, cases, visitServices, visits, oncology, persons, parents,
      accounts, kinds;
};

// Null ids are dropped here, so callers can pass optional columns without checking them.
void add(std::set<std::int64_t>& to, const Variant& id) {
  if (!id.isNull()) to.insert(id.asInt());
}

}  // namespace

// Loads everything for `rows` in one go. `kindOf` maps an account id to its kind, which decides
// the registry rows that case service prices are taken from; `params` supplies the period for the
// newborn and referral queries.
void RecOmsTables::Load(TDtMdObj& dtMdObj, ds::DataSet& rows, const TReeAccSetParams& params,
                        const std::function<Variant(const Variant&)>& kindOf) {
  Keys k;
  // The walk leaves `rows` positioned past its last row, so a caller that goes on reading must
  // reposition it.
  for (rows.first(); !rows.eof(); rows.next()) {
    add(k.courses, rows.value("PRSCS_CD"));
    add(k.cases, rows.value("PRSSL_ID"));
    add(k.visitServices, rows.value("VISUSL_ID"));
    // A row with a treated case does not contribute its visit here. Such visits enter later
    // through caseDrugVisits, and then only if they have drugs.
    if (rows.value("PRSSL_ID").isNull()) add(k.visits, rows.value("VISMD_CD"));
    add(k.oncology, rows.value("PRSSLONC_ID"));
    add(k.persons, rows.value("PRS_CD"));
    add(k.parents, rows.value("PRS_CD_PAR"));
    add(k.accounts, rows.value("REEACC_ID"));
    // An account without a kind is stored as -1, because the set holds plain integers. The case
    // service query turns -1 back into a null parameter.
    k.kinds.insert(kindOf(rows.value("REEACC_ID")).intOr(-1));
  }
  db::Transaction& tx = dtMdObj.ReadTransaction();
  // The queries below share this transaction, so it must be running before the first of them.
  tx.ensureStarted();
  // Each id set travels as one text parameter that ID_LIST(?) turns into rows K, which keeps the
  // SQL the same for one id or for thousands. rowServices covers just the services named by the
  // registry rows; the wider allServices can be built only after the case services are loaded.
  const Variant courses{IdListText(k.courses)}, cases{IdListText(k.cases)},
      oncology{IdListText(k.oncology)}, persons{IdListText(k.persons)},
      rowServices{IdListText(k.visitServices)};

  // The courses.
  caseDates.Load(tx,
                 fmt::format("SELECT K.ID, Ree.REEHD_ID, MIN(Ree.DT_BEG) AS PRSCS_DT_BEG, "
                             "MAX(Ree.DT_END) AS PRSCS_DT_END FROM {} GROUP BY K.ID, Ree.REEHD_ID",
                             kCourseRows),
                 {courses}, 2);
  // Counts different visit dates over the course and its child courses: rows dated 3, 3 and 5 May
  // give 2. Unlike the dates above, the count is not split by REEHD_ID.
  visitDays.Load(
      tx, fmt::format("SELECT K.ID, COUNT(DISTINCT Ree.VIS_DT) FROM {} GROUP BY K.ID", kCourseRows),
      {courses});
  // The courses of which one course of the case was admitted as planned under paying method 33.
  plannedCourses.Load(
      tx,
      fmt::format("SELECT DISTINCT K.ID FROM {} INNER JOIN PERSCURS PrsCs ON (PrsCs.PRSCS_CD = "
                  "Ree.PRSCS_CD) LEFT OUTER JOIN USL U ON (U.USL_CD = PrsCs.USL_ID) WHERE "
                  "(PrsCs.PRSCSINPTP_ID = 4) AND (U.PYMETH_ID = 33)",
                  kCourseRows),
      {courses});
  // Finds the children of the course's patient who have a course of their own ending within the
  // period, limits included, and who are either below the weight setting or marked immature. If
  // the weight or the setting is null, the comparison is not true and the immature mark alone
  // decides. DISTINCT keeps a child with several such courses to one row. The three parameters
  // follow the order of the question marks.
  newbornWeights.Load(
      tx,
      "SELECT DISTINCT PrsCsPar.PRSCS_CD AS PRSCS_CD_PAR, Prs.PRS_CD, Prs.PRS_WEIGHT_BITH FROM "
      "ID_LIST(?) K INNER JOIN PERSCURS PrsCsPar ON (PrsCsPar.PRSCS_CD = K.ID) INNER JOIN PERSPAR "
      "PrsPar ON (PrsPar.PRS_CD_PAR = PrsCsPar.PRS_CD) INNER JOIN PERSON Prs ON (Prs.PRS_CD = "
      "PrsPar.PRS_CD) INNER JOIN PERSCURS PrsCs ON (PrsCs.PRS_CD = Prs.PRS_CD) WHERE "
      "(PrsCs.PRSCS_DT_END BETWEEN ? AND ?) AND ((Prs.PRS_WEIGHT_BITH < (SELECT FIRST 1 "
      "CAST(G.GLBV_VALUE AS INTEGER) FROM GLBVAR G WHERE (G.GLBV_CD = 'WEIGHT_BITH_MIN_NORM') AND "
      "(G.LPU_ID = -1))) OR (Prs.PRS_IMMATURE = 1)) ORDER BY 1, 2",
      {courses, Variant{params.DtBeg}, Variant{params.DtEnd}});
  // The procedure already receives the course id, so the join condition is simply true. The outer
  // join keeps a course without a diagnosis, with a null code.
  firstDiagnoses.Load(tx,
                      "SELECT K.ID, GetPrsCsDgns.DSUN_CD FROM ID_LIST(?) K LEFT OUTER JOIN "
                      "GET_PRSCS_DGNS(K.ID, 0, 1) GetPrsCsDgns ON (1 = 1)",
                      {courses});
  // The inner join leaves out courses with no MDTHRSCH_ID, so a missing row means that the course
  // has no criterion.
  criteria.Load(tx,
                "SELECT PrsCs.PRSCS_CD, MdThrSch.MDTHRSCH_CD FROM ID_LIST(?) K INNER JOIN PERSCURS "
                "PrsCs ON (PrsCs.PRSCS_CD = K.ID) INNER JOIN MEDTHRSCH MdThrSch ON "
                "(MdThrSch.MDTHRSCH_ID = PrsCs.MDTHRSCH_ID)",
                {courses});
  // A course can have several coefficients; they come in order of their number.
  coefficients.Load(
      tx,
      "SELECT PrsCsCf.PRSCS_ID, CfDfTr2.CFDFTR2_NMB, CfDfTr2.CFDFTR2_VAL FROM ID_LIST(?) K INNER "
      "JOIN PERSCURSCFDFTR2 PrsCsCf ON (PrsCsCf.PRSCS_ID = K.ID) INNER JOIN COEFFDIFFTREAT2 "
      "CfDfTr2 ON (CfDfTr2.CFDFTR2_ID = PrsCsCf.CFDFTR2_ID) ORDER BY 1, 2",
      {courses});
  // Names and sex are taken from the person's history as of the course's begin date, so a later
  // change of surname does not affect an earlier course. The birth date comes from PERSON itself.
  // Without a history entry the row remains, with null names.
  representatives.Load(
      tx,
      "SELECT DISTINCT PrsCs.PRSCS_CD, GetPrsHist.PRS_SURNAME, GetPrsHist.PRS_NAME, "
      "GetPrsHist.PRS_SEX, Prs.PRS_DT_BITH FROM ID_LIST(?) K INNER JOIN PERSCURS PrsCs ON "
      "(PrsCs.PRSCS_CD = K.ID) INNER JOIN PERSON Prs ON (Prs.PRS_CD = PrsCs.PRS_ID_PAR) LEFT OUTER "
      "JOIN GET_PERSHIST(PrsCs.PRS_ID_PAR, PrsCs.PRSCS_DT_BEG) GetPrsHist ON "
      "(GetPrsHist.PRS_ID_OUT = PrsCs.PRS_ID_PAR) WHERE (PrsCs.PRS_ID_PAR IS NOT NULL) ORDER BY 1, "
      "2, 3, 4, 5",
      {courses});
  // Sorting by PRSCSOP_MAIN descending puts the operation flagged as main first, and PRSCSOP_ID
  // fixes the order of the rest. PRFMDM_ID comes from the profile of the course, not from the
  // operation.
  courseOpers.Load(
      tx,
      "SELECT PrsCs.PRSCS_CD, Op.OPER_CD, PrsCsOp.PRSCSOP_DT_BEG, PrsCsOp.PRSCSOP_DT_END, "
      "PrsCsOp.PRSCSOP_CNT, PrsCsOp.PRSCSOP_ID, UUID_TO_CHAR(PrsCsOp.PRSCSOP_UUID) AS "
      "PRSCSOP_UUID, PrfMd.PRFMDM_ID FROM ID_LIST(?) K INNER JOIN PERSCURS PrsCs ON "
      "(PrsCs.PRSCS_CD = K.ID) INNER JOIN PERSCURSOPER PrsCsOp ON (PrsCsOp.PRSCS_ID = "
      "PrsCs.PRSCS_CD) INNER JOIN OPERATION Op ON (Op.OPER_ID = PrsCsOp.OPER_ID) LEFT OUTER JOIN "
      "PRFMED PrfMd ON (PrfMd.PRFMD_ID = PrsCs.PRFMD_ID) ORDER BY 1, PrsCsOp.PRSCSOP_MAIN DESC, "
      "PrsCsOp.PRSCSOP_ID",
      {courses});
  courseStaff.Load(
      tx, staff("PrsCs.PRSCS_CD", "INNER JOIN PERSCURS PrsCs ON (PrsCs.PRSCS_CD = K.ID)", "PrsCs"),
      {courses});
  // The list holds course ids, but the key is PRSCSOP_ID, so this table is looked up by operation.
  operStaff.Load(tx,
                 staff("PrsCsOp.PRSCSOP_ID",
                       "INNER JOIN PERSCURSOPER PrsCsOp ON (PrsCsOp.PRSCS_ID = K.ID)", "PrsCsOp"),
                 {courses});
  // Also keyed by operation although filtered by course; the implants of an operation come in date
  // order.
  implants.Load(
      tx,
      "SELECT PrsCsOpImpl.PRSCSOP_ID, PrsCsOpImpl.IMPL_ID, PrsCsOpImpl.PRSCSOPIMPL_DT, "
      "PrsCsOpImpl.PRSCSOPIMPL_NMB, Impl.IMPL_CD FROM ID_LIST(?) K INNER JOIN PERSCURSOPER PrsCsOp "
      "ON (PrsCsOp.PRSCS_ID = K.ID) INNER JOIN PERSCURSOPERIMPL PrsCsOpImpl ON "
      "(PrsCsOpImpl.PRSCSOP_ID = PrsCsOp.PRSCSOP_ID) INNER JOIN IMPLANT Impl ON (Impl.IMPL_ID = "
      "PrsCsOpImpl.IMPL_ID) ORDER BY 1, PrsCsOpImpl.PRSCSOPIMPL_DT",
      {courses});
  // The first name is the owner column matched against the ids, the second the column that must be
  // null. The visit drugs further down pass the same two names in reverse, so an injection linked
  // to both owners is in neither table.
  courseDrugs.Load(tx, fmt::format(fmt::runtime(kDrugs), "PRSCS_ID", "VISMD_ID"), {courses});

  // The results of the cases: with several accounts loaded there is no single one to ask.
  caseResults.Load(
      tx,
      "SELECT DISTINCT Ree.REEACC_ID, Ree.REE_CASE_ID, PrsCs.RSLTOBR_ID, PrsCs.ISHDZAB_ID FROM "
      "ID_LIST(?) K INNER JOIN REESTR Ree ON (Ree.REEACC_ID = K.ID) INNER JOIN PERSCURS PrsCs ON "
      "(PrsCs.PRSCS_CD = Ree.PRSCS_CD) WHERE (PrsCs.PRSCS_CLOSED = 1) ORDER BY 1, 2, 3, 4",
      {Variant{IdListText(k.accounts)}}, 2);

  // The treated cases.
  caseWeights.Load(tx,
                   "SELECT VisUsl.PRSSL_ID, VisMd.VISMD_WEIGHT FROM ID_LIST(?) K INNER JOIN "
                   "VISITUSL VisUsl ON (VisUsl.PRSSL_ID = K.ID) INNER JOIN VISITMED VisMd ON "
                   "(VisMd.VISMD_CD = VisUsl.VISMD_CD) ORDER BY 1, 2 DESC NULLS LAST",
                   {cases});
  // A visit with two services in the same case is listed twice, once per service. The set that
  // later collects the visit ids absorbs the repetition.
  caseDrugVisits.Load(
      tx,
      "SELECT VisUsl.PRSSL_ID, VisUsl.VISMD_CD FROM ID_LIST(?) K INNER JOIN VISITUSL VisUsl ON "
      "(VisUsl.PRSSL_ID = K.ID) WHERE EXISTS (SELECT 1 FROM DRUGCOVID DrgCVD WHERE "
      "DrgCVD.VISMD_ID = VisUsl.VISMD_CD) ORDER BY 1, VisUsl.VISUSL_ID",
      {cases});
  // Looks at diagnoses of type 1 on services that carry the closing flag. A case whose character
  // is neither 1 nor 2 has no row here.
  mainCharacters.Load(
      tx,
      "SELECT VisUsl.PRSSL_ID, VisDS.DSCH_CD FROM ID_LIST(?) K INNER JOIN VISITUSL VisUsl ON "
      "(VisUsl.PRSSL_ID = K.ID) INNER JOIN VISITDS VisDS ON (VisDS.VISUSL_ID = VisUsl.VISUSL_ID) "
      "WHERE (VisDS.DSTP_CD = 1) AND (VisDS.DSCH_CD IN (1, 2)) AND (VisUsl.PRSSL_CLOSED = 1)",
      {cases});
  // The same diagnosis is often repeated on several services of a case, and DISTINCT merges these:
  // three services with one code and one character give one row, while the same code with two
  // characters gives two.
  secondDiagnoses.Load(
      tx,
      "SELECT DISTINCT PrsSl.PRSSL_ID, VisDS.DSUN_CD, VisDS.DSCH_CD, PrsSl.PRSSL_DT_BEG, "
      "PrsSl.PRSSL_DT_END FROM ID_LIST(?) K INNER JOIN PERSSLUCH PrsSl ON (PrsSl.PRSSL_ID = K.ID) "
      "INNER JOIN VISITUSL VisUsl ON (VisUsl.PRSSL_ID = PrsSl.PRSSL_ID) INNER JOIN VISITDS VisDS "
      "ON (VisDS.VISUSL_ID = VisUsl.VISUSL_ID) WHERE (VisDS.DSTP_CD = 2) ORDER BY 1, 2, 3, 4, 5",
      {cases});
  // Two specialties are returned: the one named by the prescription, and that of the main member
  // of its staff set, which is renamed with _INP to keep the column names distinct. Outer joins
  // keep prescriptions that have no referral, operation or staff set.
  prescriptions.Load(
      tx,
      "SELECT PrsSlDir.PRSSL_ID, PrsSlDir.NZN_ID, MdSpc.MDSPC_CD_V021, PrsDir.PRSDIR_DT, "
      "PrsDir.PRSDIR_NMB, Lpu.LPU_CD, PrsSlDir.MTHDGNSTD_ID, Op.OPER_CD, PrsSlDir.PRFMD_ID, "
      "PrsSlDir.PRFBD_ID, GetMdPrsSetMain.DOCT_CD, GetMdPrsSetMain.MDSPC_CD_V021 AS "
      "MDSPC_CD_V021_INP FROM ID_LIST(?) K INNER JOIN PERSSLDIR PrsSlDir ON (PrsSlDir.PRSSL_ID = "
      "K.ID) LEFT OUTER JOIN PERSDIR PrsDir ON (PrsDir.PRSDIR_CD = PrsSlDir.PRSDIR_ID) LEFT OUTER "
      "JOIN OPERATION Op ON (Op.OPER_ID = PrsSlDir.OPER_ID) LEFT OUTER JOIN LPU Lpu ON (Lpu.LPU_ID "
      "= PrsDir.LPU_ID_TO) LEFT OUTER JOIN MEDSPEC MdSpc ON (MdSpc.MDSPC_ID = PrsSlDir.MDSPC_ID) "
      "LEFT OUTER JOIN GET_MEDPERS_MAIN(PrsSlDir.MDPRSSET_ID) GetMdPrsSetMain ON "
      "(GetMdPrsSetMain.MDPRSSET_ID_OUT = PrsSlDir.MDPRSSET_ID)",
      {cases});
  // A visit service's price comes from its registry row of the record's own kind; a service
  // billed in two kinds would otherwise be listed once per kind.
  std::set<std::int64_t> serviceKeys = k.visitServices;
  // The map is filled per kind, so tables of kinds from an earlier load would stay behind without
  // this.
  caseServices.clear();
  for (std::int64_t kind : k.kinds) {
    KeyedRows& services = caseServices[kind];
    // The kind is tested in the join condition and not in WHERE, so a service with no registry row
    // of that kind stays listed with a null price. A service billed at 100 in kind 1 and at 80 in
    // kind 2 gives 100 in the first table and 80 in the second. For -1 the parameter is null, the
    // equality is never true and the prices are null. The case list must be the first parameter,
    // as its question mark comes first.
    services.Load(
        tx,
        fmt::format(
            "SELECT DISTINCT VisUsl.PRSSL_ID AS PRSSL_ID_KEY, VisUsl.VISUSL_ID, "
            "VisUsl.PRSSL_CLOSED, Ree.USLPR_PRICE, U.USL_CD_EXT, {} FROM ID_LIST(?) K INNER JOIN "
            "VISITUSL VisUsl ON (VisUsl.PRSSL_ID = K.ID) INNER JOIN VISITDS VisDS ON "
            "(VisDS.VISUSL_ID = VisUsl.VISUSL_ID) INNER JOIN VISITMED VisMd ON (VisMd.VISMD_CD = "
            "VisUsl.VISMD_CD) LEFT OUTER JOIN REESTR Ree ON (Ree.VISMD_CD = VisMd.VISMD_CD) AND "
            "(Ree.USL_ID_REE = VisUsl.USL_CD) AND (Ree.REEHDITM_ID = ?){} LEFT OUTER JOIN USL U "
            "ON (U.USL_CD = VisUsl.USL_CD) WHERE (VisDS.DSTP_CD = 1) AND (VisUsl.VISUSL_IN_REE = "
            "1) ORDER BY 1, VisMd.VIS_DT, VisUsl.VISUSL_ID",
            kVisitServiceColumns, kVisitServiceJoins),
        {cases, kind == -1 ? Variant{} : Variant{kind}});
    // The case services must join the keys before the list below is built, or their staff and
    // operation codes would not be loaded. A service found under several kinds is added once.
    for (auto r = services.All(); !r.eof(); r.next()) add(serviceKeys, r.value("VISUSL_ID"));
  }

  // The visit services: those of the registry rows and those of the treated cases.
  const Variant allServices{IdListText(serviceKeys)};
  // Services belonging to a treated case are excluded, since caseServices holds those. A service
  // needs a diagnosis of type 1 to appear. The service id is selected under its own alias as the
  // key.
  visitServices.Load(
      tx,
      fmt::format("SELECT VisUsl.VISUSL_ID AS VISUSL_ID_KEY, VisUsl.USL_CD, {} FROM ID_LIST(?) K "
                  "INNER JOIN VISITUSL VisUsl ON (VisUsl.VISUSL_ID = K.ID) INNER JOIN VISITMED "
                  "VisMd ON (VisMd.VISMD_CD = VisUsl.VISMD_CD) INNER JOIN VISITDS VisDS ON "
                  "(VisDS.VISUSL_ID = VisUsl.VISUSL_ID){} WHERE (VisUsl.PRSSL_ID IS NULL) AND "
                  "(VisDS.DSTP_CD = 1)",
                  kVisitServiceColumns, kVisitServiceJoins),
      {rowServices});
  // Keyed by the parent service. The UUID is among the distinct columns, so children with equal
  // amounts but different UUIDs stay separate.
  visitChildren.Load(
      tx,
      "SELECT DISTINCT VisUsl.VISUSL_ID_PAR, VisUsl.VISUSL_UET_CNT, VisUsl.VISUSL_UET_QTTY, "
      "VisUsl.VISUSL_TOOTH_NMB, UUID_TO_CHAR(VisUsl.VISUSL_UUID) AS VISUSL_UUID, Op.OPER_CD FROM "
      "ID_LIST(?) K INNER JOIN VISITUSL VisUsl ON (VisUsl.VISUSL_ID_PAR = K.ID) LEFT OUTER JOIN "
      "OPERATION Op ON (Op.OPER_ID = VisUsl.OPER_ID) ORDER BY 1, Op.OPER_CD",
      {rowServices});
  // The staff set belongs to the visit while the key is the service, so services of one visit get
  // the same staff.
  visitStaff.Load(tx,
                  staff("VisUsl.VISUSL_ID",
                        "INNER JOIN VISITUSL VisUsl ON (VisUsl.VISUSL_ID = K.ID) INNER JOIN "
                        "VISITMED VisMd ON (VisMd.VISMD_CD = VisUsl.VISMD_CD)",
                        "VisMd"),
                  {allServices});
  ownOperCodes.Load(tx,
                    "SELECT VisUsl.VISUSL_ID, Op.OPER_CD FROM ID_LIST(?) K INNER JOIN VISITUSL "
                    "VisUsl ON (VisUsl.VISUSL_ID = K.ID) INNER JOIN OPERATION Op ON (Op.OPER_ID = "
                    "VisUsl.OPER_ID)",
                    {allServices});
  // The codes of a service's children, listed once each in code order; ownOperCodes holds the code
  // of the service itself. Services without an operation have no row in either table.
  childOperCodes.Load(tx,
                      "SELECT DISTINCT VisUsl.VISUSL_ID_PAR, Op.OPER_CD FROM ID_LIST(?) K INNER "
                      "JOIN VISITUSL VisUsl ON (VisUsl.VISUSL_ID_PAR = K.ID) INNER JOIN OPERATION "
                      "Op ON (Op.OPER_ID = VisUsl.OPER_ID) ORDER BY 1, 2",
                      {allServices});
  // No DISTINCT here, because ChildUnits adds the rows up: two children of 1 x 0.5 must count as
  // 1.00, and merging equal rows would give 0.50.
  childUnits.Load(tx,
                  "SELECT VisUsl.VISUSL_ID_PAR, VisUsl.VISUSL_UET_CNT, VisUsl.VISUSL_UET_QTTY FROM "
                  "ID_LIST(?) K INNER JOIN VISITUSL VisUsl ON (VisUsl.VISUSL_ID_PAR = K.ID)",
                  {allServices});

  // The visits: those of the registry rows without a case and those with drugs of the cases.
  std::set<std::int64_t> visitKeys = k.visits;
  // Value positions start after the key column, so value(0) is VISMD_CD and not the case id.
  for (auto r = caseDrugVisits.All(); !r.eof(); r.next()) add(visitKeys, r.value(0));
  const Variant visits{IdListText(visitKeys)};
  visitWeights.Load(tx,
                    "SELECT VisMd.VISMD_CD, VisMd.VISMD_WEIGHT FROM ID_LIST(?) K INNER JOIN "
                    "VISITMED VisMd ON (VisMd.VISMD_CD = K.ID)",
                    {visits});
  visitDrugs.Load(tx, fmt::format(fmt::runtime(kDrugs), "VISMD_ID", "PRSCS_ID"), {visits});

  // The persons.
  employments.Load(
      tx,
      "SELECT PrsScSt.PRS_CD, KndEmpl.KNDEMPL_CD, PrsScSt.PRSSCST_DT_BEG, PrsScSt.PRSSCST_DT_END "
      "FROM ID_LIST(?) K INNER JOIN PERSSOCST PrsScSt ON (PrsScSt.PRS_CD = K.ID) INNER JOIN SOCST "
      "ScSt ON (ScSt.SCST_ID = PrsScSt.SCST_ID) INNER JOIN KINDEMPLOY KndEmpl ON "
      "(KndEmpl.KNDEMPL_ID = ScSt.KNDEMPL_ID) ORDER BY 1, PrsScSt.PRSSCST_DT_BEG DESC",
      {persons});
  // Limited to referrals dated within the period, both limits included.
  mseReferrals.Load(tx,
                    "SELECT PrsDir.PRS_CD, PrsDir.PRSDIR_MSE FROM ID_LIST(?) K INNER JOIN PERSDIR "
                    "PrsDir ON (PrsDir.PRS_CD = K.ID) WHERE (PrsDir.PRSDIR_DT BETWEEN ? AND ?)",
                    {persons, Variant{params.DtBeg}, Variant{params.DtEnd}});
  // The latest disability of a person comes first.
  disabilities.Load(tx,
                    "SELECT PrsInv.PRS_CD, PrsInv.INV_ID, PrsInv.PRSINV_DT_BEG FROM ID_LIST(?) K "
                    "INNER JOIN PERSINV PrsInv ON (PrsInv.PRS_CD = K.ID) ORDER BY 1, 3 DESC",
                    {persons});
  // Loaded with the dates and no date filter, because AttachmentCode is asked about a different
  // date for different records.
  attachments.Load(tx,
                   "SELECT PL.PRS_ID, L.LPU_CD, PL.PRSLPU_DT_BEG, PL.PRSLPU_DT_END FROM ID_LIST(?) "
                   "K INNER JOIN PERSLPU PL ON (PL.PRS_ID = K.ID) JOIN LPU L ON (L.LPU_ID = "
                   "PL.LPU_ID)",
                   {persons});
  // Only the dates are needed: a valid district leads to the code from the settings, not to one
  // stored in the row.
  districts.Load(tx,
                 "SELECT PrsUch.PRS_CD, PrsUch.PRSUCH_DT_BEG, PrsUch.PRSUCH_DT_END FROM ID_LIST(?) "
                 "K INNER JOIN PERSUCH PrsUch ON (PrsUch.PRS_CD = K.ID)",
                 {persons});
  // Counts different children per REEHD_ID and parent, the two key columns announced by the
  // trailing 2. Rows in which a person is their own parent are left out. If parent 10 has three
  // rows for child 11 and one for child 12, the count is 2.
  childCounts.Load(tx,
                   "SELECT Ree.REEHD_ID, Ree.PRS_CD_PAR, COUNT(DISTINCT Ree.PRS_CD) AS PRS_CD_CNT "
                   "FROM ID_LIST(?) K INNER JOIN REESTR Ree ON (Ree.PRS_CD_PAR = K.ID) WHERE "
                   "(Ree.PRS_CD <> Ree.PRS_CD_PAR) GROUP BY 1, 2",
                   {Variant{IdListText(k.parents)}}, 2);

  // The oncology cases.
  referrals.Load(
      tx,
      "SELECT PrsDir.PRSSLONC_ID, PrsDir.PRSDIR_DT, PrsDir.PRSDIR_NMB, Lpu.LPU_CD, "
      "PrsDir.DIRKND_ID, PrsDir.MTHDGNSTD_ID, Op.OPER_CD FROM ID_LIST(?) K INNER JOIN PERSDIR "
      "PrsDir ON (PrsDir.PRSSLONC_ID = K.ID) LEFT OUTER JOIN LPU Lpu ON (Lpu.LPU_ID = "
      "PrsDir.LPU_ID_TO) LEFT OUTER JOIN OPERATION Op ON (Op.OPER_ID = PrsDir.OPER_ID) ORDER BY 1, "
      "PrsDir.PRSDIR_DT, PrsDir.PRSDIR_CD",
      {oncology});
  // Sorted by date within each oncology case, as are the protocols and diagnostics that follow.
  consiliums.Load(tx,
                  "SELECT C.PRSSLONC_ID, C.ONCCNSL_ID, C.PRSSLONCCNSL_DT FROM ID_LIST(?) K INNER "
                  "JOIN PERSSLONCCONSIL C ON (C.PRSSLONC_ID = K.ID) ORDER BY 1, 3",
                  {oncology});
  protocols.Load(tx,
                 "SELECT C.PRSSLONC_ID, C.ONCCNTR_ID, C.PRSSLONCCNTR_DT FROM ID_LIST(?) K INNER "
                 "JOIN PERSSLONCCNTR C ON (C.PRSSLONC_ID = K.ID) ORDER BY 1, 3",
                 {oncology});
  diagnostics.Load(tx,
                   "SELECT D.PRSSLONC_ID, D.PRSSLONCDGNST_DT, D.DGNSTINDTP_ID, D.ONCHIST_ID, "
                   "D.ONCHISTRSLT_ID, D.ONCMARK_ID, D.ONCMARKRSLT_ID, D.PRSSLONCDGNST_EXISTS FROM "
                   "ID_LIST(?) K INNER JOIN PERSSLONCDIAGNST D ON (D.PRSSLONC_ID = K.ID) ORDER BY "
                   "1, 2",
                   {oncology});
  // These four take their SQL from the model classes, so those texts must keep accepting the list
  // of oncology case ids as their one parameter.
  oncCases.Load(tx, TPrsSlOnc::SetSQL(), {oncology});
  oncServices.Load(tx, TPrsSlOncUslLst::SetSQL(), {oncology});
  oncDrugs.Load(tx, TPrsSlOncUslMedLst::SetSQL(), {oncology});
  oncInjections.Load(tx, TPrsSlOncUslMedInjLst::SetSQL(), {oncology});
  // The three tables differ in the level at which the suspicion ended: visit service, case or
  // course. Each call names its own column first and must be given ids of that same level.
  suspicionEndsVisUsl.Load(
      tx, suspicionEnds("VISUSL_ONCSUSP_END_ID", "PRSSL_ONCSUSP_END_ID", "PRSCS_ONCSUSP_END_ID"),
      {rowServices});
  suspicionEndsCase.Load(
      tx, suspicionEnds("PRSSL_ONCSUSP_END_ID", "VISUSL_ONCSUSP_END_ID", "PRSCS_ONCSUSP_END_ID"),
      {cases});
  suspicionEndsCourse.Load(
      tx, suspicionEnds("PRSCS_ONCSUSP_END_ID", "VISUSL_ONCSUSP_END_ID", "PRSSL_ONCSUSP_END_ID"),
      {courses});
  // The whole table is loaded, with zero key columns, so value positions begin at the first
  // selected column. OccurrenceCode reads the code at 0 and the dates at 3 and 4, which ties it to
  // this column order.
  occurrences.Load(tx,
                   "SELECT SPCOCCUR_CD, SPCOCCUR_PODUSH, SPCOCCUR_ONCSUSP_END, SPCOCCUR_DT_BEG, "
                   "SPCOCCUR_DT_END FROM SPCOCCURENCE",
                   {}, 0);
}

// Returns the code of the organisation the person is attached to on `date`. The first attachment
// valid on that date decides if it has a code; otherwise a valid district yields the code from the
// settings. With neither, the result is null.
Variant RecOmsTables::AttachmentCode(std::int64_t person, const var::Date& date) const {
  for (auto r = attachments.Of({Variant{person}}); !r.eof(); r.next()) {
    if (!validOn(r.value(1), r.value(2), date)) continue;
    if (!r.value(0).isNull()) return r.value(0);
    break;  // the first attachment of the date has no code: the districts decide
  }
  for (auto r = districts.Of({Variant{person}}); !r.eof(); r.next()) {
    if (!validOn(r.value(0), r.value(1), date)) continue;
    // The settings are needed on this path alone, so a person whose attachment has a code is
    // resolved without them.
    if (GlbVar == nullptr) throw std::runtime_error("Настройки (GlbVar) не загружены");
    return Variant{GlbVar->LPU_CD};
  }
  return {};
}

// `flag` is the name of one of the loaded columns, such as SPCOCCUR_PODUSH. The first row with
// that flag equal to 1 and valid on the date gives the code; a null flag counts as 0, and no match
// gives null.
Variant RecOmsTables::OccurrenceCode(const char* flag, const var::Date& date) const {
  for (auto r = occurrences.All(); !r.eof(); r.next())
    if (r.value(flag).intOr(0) == 1 && validOn(r.value(3), r.value(4), date)) return r.value(0);
  return {};
}

// Sums count times quantity over the child services of `visUsl`; a service without children gives
// zero.
var::Decimal RecOmsTables::ChildUnits(std::int64_t visUsl) const {
  var::Decimal units{0, 2};
  for (auto r = childUnits.Of({Variant{visUsl}}); !r.eof(); r.next()) {
    const Variant count = r.value(0), quantity = r.value(1);
    // A child lacking either factor adds nothing, and the rest are still summed.
    if (count.isNull() || quantity.isNull()) continue;
    // Each product is rounded to two decimals before it is added, which can differ from rounding
    // the total: three children of 1 x 0.333 give 0.33 each and 0.99 together, whereas the
    // unrounded sum 0.999 would round to 1.00.
    units = units + (count.asDecimal(0) * quantity.asDecimal(3)).rounded(2);
  }
  return units;
}
