/*
 * Reads in bulk what the registry rows need from the database and answers later questions from
 * memory. The constructor walks the rows once and gathers the ids of six columns; a statement
 * names one of them by an "@COLUMN@" marker, which Keyed turns into a join with those ids. Load
 * runs such a statement on first use and groups its rows by their first column, Find picks the
 * group of one id, and the public methods shape it into a value, a flag or a text. Lists searched
 * in other ways, and the four oncology tables, have members of their own as cache.
 */
#include "output/record/kvr_lookups.h"

#include <fmt/format.h>

#include "common/texts.h"
#include "data/dtmdobj.h"
#include "data/query_keyed.h"
#include "model/pers_sl_onc.h"
#include "model/pers_sl_onc_usl.h"
#include "model/pers_sl_onc_usl_med.h"
#include "model/pers_sl_onc_usl_med_inj.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace kvr {
namespace {

using var::Variant;

// A date of the validity of a row: between its two dates, or from its begin without an end.
bool ValidAt(const Variant& beg, const Variant& end, var::Date at) {
  // A row without a begin date is valid at no date, even when it has an end. Both bounds belong to
  // the period: a row from 1 to 31 March is valid on the 1st and on the 31st.
  if (beg.isNull()) return false;
  if (end.isNull()) return beg.asDate() <= at;
  return beg.asDate() <= at && at <= end.asDate();
}

// Writes the first two columns after the key as "a/b" pairs parted by ", ": the rows (1, d1) and
// (2, d2) become "1/d1, 2/d2". No rows give Null and not an empty text, so the record's column
// stays Null.
Variant JoinedPairs(const Rows* rows) {
  if (rows == nullptr) return {};
  std::string text;
  for (const Row& r : *rows) text += fmt::format("{}/{}, ", r[0].text(), r[1].text());
  if (text.empty()) return {};
  // Cuts the ", " left after the last pair; the test above makes sure that there are two
  // characters to cut.
  text.resize(text.size() - 2);
  return Variant{text};
}

}  // namespace

// The id sets are filled here and nowhere else, so a look-up for an id that the registry rows did
// not name finds nothing. The cursor of `rows` is left at the end; a caller that goes on reading
// them must position it again.
KvrLookups::KvrLookups(TDtMdObj& dtMdObj, ds::DataSet& rows, var::Date dtBeg, var::Date dtEnd)
    : db_(dtMdObj), dtBeg_(dtBeg), dtEnd_(dtEnd) {
  const char* const columns[] = {"PRSCS_CD", "PRSSL_ID",   "VISUSL_ID",
                                 "PRS_CD",   "PRS_CD_PAR", "PRSSLONC_ID"};
  std::vector<int> at;
  for (const char* c : columns) {
    // Makes an empty set even for a column that the dataset lacks, because Keyed reads the sets
    // with at(), which throws for an unknown name.
    ids_[c];
    // A missing column gives a negative index, which the loop below passes over.
    at.push_back(rows.fieldIndex(c));
  }
  for (rows.first(); !rows.eof(); rows.next())
    for (std::size_t i = 0; i < at.size(); ++i)
      if (at[i] >= 0) {
        const Variant v = rows.value(at[i]);
        // The set folds repeats: a patient with five registry rows adds one id to PRS_CD.
        if (!v.isNull()) ids_[columns[i]].insert(v.asInt());
      }
}

// The marker that Keyed looks for. The column must be one of those named in the constructor, and
// it is the registry's column, which may differ from the one compared with it:
// PERSCURSOPER.PRSCS_ID is matched with the ids of PRSCS_CD.
std::string KvrLookups::Scope(const char* column) const {
  return fmt::format("@{}@", column);
}

// "... FROM T t ... WHERE (t.X IN @C@)" becomes "... FROM ID_LIST(?) K, T t ... WHERE (t.X =
// K.ID)" with the registry rows' ids of C as the first parameter: the ids are read once and the
// rows of each joined by its key.
std::string KvrLookups::Keyed(const std::string& sql, std::vector<Variant>& params) const {
  // A text without a marker, such as the coefficient or occurrence list, is run as it is and its
  // parameters stay untouched. Only the first marker is replaced, so a statement can be tied to
  // one column's ids.
  const auto open = sql.find('@');
  if (open == std::string::npos) return sql;
  const auto close = sql.find('@', open + 1);
  const std::string column = sql.substr(open + 1, close - open - 1);
  std::string out = sql.substr(0, open) + "K.ID" + sql.substr(close + 1);
  // The search runs backwards from the place of the marker, so an earlier IN of the statement is
  // not taken. " IN " has to stand directly before the marker: for "t.X IN @C@" the eight
  // characters " IN K.ID" become " = K.ID"; without it the position is npos and replace throws.
  const auto in = out.rfind(" IN K.ID", open);
  out.replace(in, 8, " = K.ID");
  // Finds the FROM of the outer statement by counting brackets. In the statement of Ds0 a
  // bracketed SELECT with its own FROM comes first; its depth is 1, so it is passed over and the
  // id list is joined to PERSCURS.
  int depth = 0;
  for (std::size_t i = 0; i + 6 <= out.size(); ++i) {
    if (out[i] == '(') ++depth;
    if (out[i] == ')') --depth;
    if (depth == 0 && out.compare(i, 6, " FROM ") == 0) {
      out.insert(i + 6, "ID_LIST(?) K, ");
      break;
    }
  }
  // Parameters are bound by position and ID_LIST(?) stands before the question marks of the WHERE
  // clause, so the id list goes to the front: the two dates of HasMse become (ids, begin, end). A
  // question mark in the select list would break this order.
  params.insert(params.begin(), Variant{IdListText(ids_.at(column))});
  return out;
}

// Returns the rows with all their columns, the first included; it is Load that takes the key off.
// The result is not cached here, so each call costs one statement and the callers keep what they
// get.
Rows KvrLookups::LoadAll(const std::string& text, std::vector<Variant> params) {
  // Has to come before execute, since it also adds the id list to `params`.
  const std::string sql = Keyed(text, params);
  db::Transaction& tx = db_.ReadTransaction();
  tx.ensureStarted();
  db::Statement q{tx, sql};
  Rows rows;
  // Counted before the run, so a statement that fails is counted too.
  ++statements_;
  q.execute(tx, params);
  while (q.fetch()) rows.push_back(q.row());
  return rows;
}

// `key` alone decides whether the table is already there: a second call with the same key returns
// the first result, whatever `sql` and `params` it brings. Each statement therefore needs its own
// key, and values that change from call to call have to be tested on the rows, as Inv does with
// its dates.
KvrLookups::Table& KvrLookups::Load(const char* key, const std::string& sql,
                                    std::vector<Variant> params) {
  auto found = tables_.find(key);
  if (found != tables_.end()) return found->second;
  Table table;
  for (Row& r : LoadAll(sql, std::move(params))) {
    // A row without a key belongs to no id and is dropped.
    if (r[0].isNull()) continue;
    const std::int64_t id = r[0].asInt();
    // From here on the column numbers are one less than in the SELECT: OPER_CD, second in the
    // statement of CourseOpers, is r[0] for its users.
    r.erase(r.begin());
    table[id].push_back(std::move(r));
  }
  // Stored only after the whole result is read, so a failed statement leaves no half-filled table
  // and the next call runs it again. Map nodes do not move when others are added, so pointers to
  // the rows stay good while further tables are loaded.
  return tables_.emplace(key, std::move(table)).first->second;
}

// A group comes into being with its first row, so a result other than nullptr holds at least one
// row. Ds0, Crit and Ds1pr rely on this when they read (*rows)[0].
const Rows* KvrLookups::Find(Table& t, std::int64_t id) {
  auto found = t.find(id);
  return found == t.end() ? nullptr : &found->second;
}

// OPER_CD, PRSCSOP_DT_BEG, PRSCSOP_DT_END, PRSCSOP_CNT, PRSCSOP_UUID
const Rows* KvrLookups::CourseOpers(std::int64_t course) {
  return Find(
      Load("courseOpers",
           "SELECT PrsCsOp.PRSCS_ID, Op.OPER_CD, PrsCsOp.PRSCSOP_DT_BEG, PrsCsOp.PRSCSOP_DT_END, "
           "PrsCsOp.PRSCSOP_CNT, UUID_TO_CHAR(PrsCsOp.PRSCSOP_UUID) AS PRSCSOP_UUID FROM "
           "PERSCURSOPER PrsCsOp INNER JOIN OPERATION Op ON (Op.OPER_ID = PrsCsOp.OPER_ID) WHERE "
           "PrsCsOp.PRSCS_ID IN " +
               Scope("PRSCS_CD") + " ORDER BY PrsCsOp.PRSCS_ID, PrsCsOp.PRSCSOP_ID"),
      course);
}

namespace {
// The visit-service columns shared by the three service statements, after the key:
// 0 VIS_DT, 1 PRFMD_ID, 2 VISUSL_CNT, 3 VISUSL_QTY, 4 VISUSL_UUID, 5 DOCT_CD, 6 MDSPC_CD_V021,
// 7 OPER_CD, 8 PODR_LIC_CD, then per statement: USL_CD, DSUN_CD (single visit); PRSSL_CLOSED,
// DSUN_CD (case).
const char* const kVisitCols =
    "VisMd.VIS_DT, VisMd.PRFMD_ID, VisUsl.VISUSL_CNT, VisUsl.VISUSL_QTY, "
    "UUID_TO_CHAR(VisUsl.VISUSL_UUID) AS VISUSL_UUID, GetMdPrsSetMain.DOCT_CD, "
    "GetMdPrsSetMain.MDSPC_CD_V021, Op.OPER_CD, Pdr.PODR_LIC_CD";
// Joined through VisMd, so it has to follow VISITMED in the FROM clause. The leading space parts
// it from the bracket it is appended to. Being outer joins, they keep a visit without staff or
// department, with Null in those columns.
const char* const kStaffPodr =
    " LEFT OUTER JOIN GET_MEDPERS_MAIN(VisMd.MDPRSSET_ID) GetMdPrsSetMain ON "
    "(GetMdPrsSetMain.MDPRSSET_ID_OUT = VisMd.MDPRSSET_ID) LEFT OUTER JOIN PODR Pdr ON "
    "(Pdr.PODR_ID = VisMd.PODR_ID)";
}  // namespace

// Takes only services that belong to no case (PRSSL_ID is Null) and their diagnosis of DSTP_CD 1.
// The operation is an outer join, so a service without one is still found.
const Rows* KvrLookups::VisitService(std::int64_t visUsl) {
  return Find(
      Load("visitService",
           fmt::format(
               "SELECT VisUsl.VISUSL_ID, {}, VisUsl.USL_CD, VisDS.DSUN_CD FROM VISITMED VisMd "
               "INNER JOIN VISITUSL VisUsl ON (VisUsl.VISMD_CD = VisMd.VISMD_CD) INNER JOIN "
               "VISITDS VisDS ON (VisDS.VISUSL_ID = VisUsl.VISUSL_ID){} LEFT OUTER JOIN OPERATION "
               "Op ON (Op.OPER_ID = VisUsl.OPER_ID) WHERE (VisUsl.VISUSL_ID IN {}) AND "
               "(VisUsl.PRSSL_ID IS NULL) AND (VisDS.DSTP_CD = 1) ORDER BY VisUsl.VISUSL_ID",
               kVisitCols, kStaffPodr, Scope("VISUSL_ID"))),
      visUsl);
}

// The inner join with OPERATION leaves out services without an operation. The rows end at column
// 8: this statement selects no diagnosis and no closing mark, so columns 9 and 10 must not be read
// from them.
const Rows* KvrLookups::CaseServicesByWork(std::int64_t prsSl) {
  return Find(
      Load("caseByWork",
           fmt::format(
               "SELECT VisUsl.PRSSL_ID, {} FROM VISITUSL VisUsl INNER JOIN VISITMED VisMd ON "
               "(VisMd.VISMD_CD = VisUsl.VISMD_CD) INNER JOIN OPERATION Op ON (Op.OPER_ID = "
               "VisUsl.OPER_ID){} WHERE (VisUsl.PRSSL_ID IN {}) AND (VisUsl.VISUSL_IN_REE = 1) "
               "ORDER BY VisUsl.PRSSL_ID, VisMd.VIS_DT, VisUsl.VISUSL_ID",
               kVisitCols, kStaffPodr, Scope("PRSSL_ID"))),
      prsSl);
}

// Column 9 is the closing mark and column 10 the diagnosis. The rows come in order of visit date
// and then of service id, and the user of the table walks them twice, first for the closing
// service and then for the open ones.
const Rows* KvrLookups::CaseServices(std::int64_t prsSl) {
  return Find(
      Load(
          "caseServices",
          fmt::format(
              "SELECT VisUsl.PRSSL_ID, {}, VisUsl.PRSSL_CLOSED, VisDS.DSUN_CD FROM PERSSLUCH PrsSl "
              "INNER JOIN VISITUSL VisUsl ON (VisUsl.PRSSL_ID = PrsSl.PRSSL_ID) INNER JOIN VISITDS "
              "VisDS ON (VisDS.VISUSL_ID = VisUsl.VISUSL_ID) INNER JOIN VISITMED VisMd ON "
              "(VisMd.VISMD_CD = VisUsl.VISMD_CD){} LEFT OUTER JOIN OPERATION Op ON (Op.OPER_ID = "
              "VisUsl.OPER_ID) WHERE (VisUsl.PRSSL_ID IN {}) AND (VisDS.DSTP_CD = 1) AND "
              "(VisUsl.VISUSL_IN_REE = 1) ORDER BY VisUsl.PRSSL_ID, VisMd.VIS_DT, VisUsl.VISUSL_ID",
              kVisitCols, kStaffPodr, Scope("PRSSL_ID"))),
      prsSl);
}

// NZN_ID, MDSPC_CD_V021, MTHDGNSTD_ID, PRFMD_ID, PRFBD_ID, PRSDIR_DT, OPER_CD, LPU_CD
const Rows* KvrLookups::NazList(std::int64_t prsSl) {
  return Find(
      Load("nazList",
           "SELECT PrsSlDir.PRSSL_ID, PrsSlDir.NZN_ID, MdSpc.MDSPC_CD_V021, PrsSlDir.MTHDGNSTD_ID, "
           "PrsSlDir.PRFMD_ID, PrsSlDir.PRFBD_ID, PrsDir.PRSDIR_DT, Op.OPER_CD, L.LPU_CD FROM "
           "PERSSLDIR PrsSlDir LEFT OUTER JOIN PERSDIR PrsDir ON (PrsDir.PRSDIR_CD = "
           "PrsSlDir.PRSDIR_ID) LEFT OUTER JOIN OPERATION Op ON (Op.OPER_ID = PrsDir.OPER_ID) LEFT "
           "OUTER JOIN LPU L ON (L.LPU_ID = PrsDir.LPU_ID_TO) LEFT OUTER JOIN MEDSPEC MdSpc ON "
           "(MdSpc.MDSPC_ID = PrsSlDir.MDSPC_ID) WHERE PrsSlDir.PRSSL_ID IN " +
               Scope("PRSSL_ID") + " ORDER BY 1"),
      prsSl);
}

// DSUN_CD, DSCH_CD, PRSSL_DT_BEG, PRSSL_DT_END of the accompanying diagnoses
const Rows* KvrLookups::Ds2n(std::int64_t prsSl) {
  return Find(Load("ds2n",
                   "SELECT DISTINCT PrsSl.PRSSL_ID, VisDS.DSUN_CD, VisDS.DSCH_CD, "
                   "PrsSl.PRSSL_DT_BEG, PrsSl.PRSSL_DT_END FROM PERSSLUCH PrsSl INNER JOIN "
                   "VISITUSL VisUsl ON (VisUsl.PRSSL_ID = PrsSl.PRSSL_ID) INNER JOIN VISITDS VisDS "
                   "ON (VisDS.VISUSL_ID = VisUsl.VISUSL_ID) WHERE (PrsSl.PRSSL_ID IN " +
                       Scope("PRSSL_ID") + ") AND (VisDS.DSTP_CD = 2) ORDER BY 1, 2"),
              prsSl);
}

// DSUN_CD, PRSSL_DT_BEG, PRSSL_DT_END
const Rows* KvrLookups::CaseRow(std::int64_t prsSl) {
  return Find(Load("caseRow",
                   "SELECT PrsSl.PRSSL_ID, PrsSl.DSUN_CD, PrsSl.PRSSL_DT_BEG, PrsSl.PRSSL_DT_END "
                   "FROM PERSSLUCH PrsSl WHERE PrsSl.PRSSL_ID IN " +
                       Scope("PRSSL_ID")),
              prsSl);
}

// PRSDIR_DT, LPU_CD, DIRKND_ID, MTHDGNSTD_ID, OPER_CD
const Rows* KvrLookups::NaprList(std::int64_t oncId) {
  return Find(Load("naprList",
                   "SELECT PrsDir.PRSSLONC_ID, PrsDir.PRSDIR_DT, Lpu.LPU_CD, PrsDir.DIRKND_ID, "
                   "PrsDir.MTHDGNSTD_ID, Op.OPER_CD FROM PERSDIR PrsDir LEFT OUTER JOIN LPU Lpu ON "
                   "(Lpu.LPU_ID = PrsDir.LPU_ID_TO) LEFT OUTER JOIN OPERATION Op ON (Op.OPER_ID = "
                   "PrsDir.OPER_ID) WHERE PrsDir.PRSSLONC_ID IN " +
                       Scope("PRSSLONC_ID") +
                       " ORDER BY PrsDir.PRSSLONC_ID, PrsDir.PRSDIR_DT, PrsDir.PRSDIR_CD"),
              oncId);
}

// The weights of the children of the course's patient, for children with a course of their own
// that ends in the accounts' period and a weight below the norm or the mark of immaturity. The
// child's id is selected so that DISTINCT does not fold twins: two children of 2100 g give two
// entries.
std::vector<std::string> KvrLookups::NewbornWeights(std::int64_t course) {
  const Rows* rows =
      Find(Load("newborn",
                "SELECT DISTINCT PrsCsPar.PRSCS_CD, Prs.PRS_CD, Prs.PRS_WEIGHT_BITH FROM PERSON "
                "Prs INNER JOIN PERSPAR PrsPar ON (PrsPar.PRS_CD = Prs.PRS_CD) INNER JOIN PERSCURS "
                "PrsCsPar ON (PrsCsPar.PRS_CD = PrsPar.PRS_CD_PAR) INNER JOIN PERSCURS PrsCs ON "
                "(PrsCs.PRS_CD = Prs.PRS_CD) WHERE (PrsCsPar.PRSCS_CD IN " +
                    Scope("PRSCS_CD") +
                    ") AND (PrsCs.PRSCS_DT_END BETWEEN ? AND ?) AND ((Prs.PRS_WEIGHT_BITH < "
                    "(SELECT FIRST 1 CAST(G.GLBV_VALUE AS INTEGER) FROM GLBVAR G WHERE (G.GLBV_CD "
                    "= 'WEIGHT_BITH_MIN_NORM') AND (G.LPU_ID = -1))) OR (Prs.PRS_IMMATURE = 1)) "
                    "ORDER BY 1, 2",
                {Variant{dtBeg_}, Variant{dtEnd_}}),
           course);
  std::vector<std::string> weights;
  if (rows)
    for (const Row& r : *rows) weights.push_back(r[1].text());
  return weights;
}

// The diagnosis comes from a subquery in the select list, so a course without one still has its
// row and the value is Null, the same as for an unknown course.
Variant KvrLookups::Ds0(std::int64_t course) {
  const Rows* rows = Find(
      Load("ds0",
           "SELECT PrsCs.PRSCS_CD, (SELECT FIRST 1 G.DSUN_CD FROM GET_PRSCS_DGNS(PrsCs.PRSCS_CD, "
           "0, 1) G) FROM PERSCURS PrsCs WHERE PrsCs.PRSCS_CD IN " +
               Scope("PRSCS_CD")),
      course);
  return rows ? (*rows)[0][0] : Variant{};
}

// The inner join leaves out a course without a scheme, which then reads as Null.
Variant KvrLookups::Crit(std::int64_t course) {
  const Rows* rows = Find(
      Load("crit",
           "SELECT PrsCs.PRSCS_CD, MdThrSch.MDTHRSCH_CD FROM PERSCURS PrsCs INNER JOIN MEDTHRSCH "
           "MdThrSch ON (MdThrSch.MDTHRSCH_ID = PrsCs.MDTHRSCH_ID) WHERE PrsCs.PRSCS_CD IN " +
               Scope("PRSCS_CD")),
      course);
  return rows ? (*rows)[0][0] : Variant{};
}

// The dates are those of the accounts' period given to the constructor and not those of the
// patient's case. One direction with PRSDIR_MSE = 1 among the patient's rows is enough.
bool KvrLookups::HasMse(std::int64_t prsCd) {
  const Rows* rows = Find(Load("mse",
                               "SELECT PRS_CD, PRSDIR_MSE FROM PERSDIR WHERE (PRS_CD IN " +
                                   Scope("PRS_CD") + ") AND (PRSDIR_DT BETWEEN ? AND ?)",
                               {Variant{dtBeg_}, Variant{dtEnd_}}),
                          prsCd);
  if (rows)
    for (const Row& r : *rows)
      if (!r[0].isNull() && r[0].asInt() == 1) return true;
  return false;
}

// The table holds the patient's rows of all dates, as each call brings its own period. They are
// sorted by begin date, latest first, so the first one that begins inside the period wins: with
// begins of 10 and 5 March, a case of 1 to 7 March gets the row of the 5th.
Variant KvrLookups::Inv(std::int64_t prsCd, var::Date from, var::Date to) {
  const Rows* rows =
      Find(Load("inv", "SELECT PRS_CD, INV_ID, PRSINV_DT_BEG FROM PERSINV WHERE PRS_CD IN " +
                           Scope("PRS_CD") + " ORDER BY PRS_CD, PRSINV_DT_BEG DESC"),
           prsCd);
  if (rows)
    for (const Row& r : *rows)
      if (!r[1].isNull() && from <= r[1].asDate() && r[1].asDate() <= to) return r[0];
  return {};
}

// The first row whose diagnosis fits `ds` decides, and since the rows run from the latest visit
// back, older records of the same diagnosis have no say. Column 3 is PRSDSP_ID, which is not read;
// the ending visit is r[4], DSPCS_CD r[5] and the visit date r[6].
std::int16_t KvrLookups::DispState(std::int64_t prsCd, const std::string& ds, var::Date from,
                                   var::Date to) {
  // DSUN_CD, its similar codes both ways, VISMD_ID_END, DSPCS_CD, VIS_DT; latest first.
  const Rows* rows = Find(
      Load("disp",
           "SELECT DISTINCT PrsDsp.PRS_CD, VisDS.DSUN_CD, DSSmLeft.DSUN_CD_SMLR, DSSmRght.DSUN_CD "
           "AS DSUN_CD_R, PrsDsp.PRSDSP_ID, PrsDsp.VISMD_ID_END, PrsDsp.DSPCS_CD, VisMd.VIS_DT "
           "FROM VISITUSL VisUsl INNER JOIN VISITDS VisDS ON (VisDS.VISUSL_ID = VisUsl.VISUSL_ID) "
           "INNER JOIN PERSDISP PrsDsp ON (PrsDsp.VISDS_ID_BEG = VisDS.VISDS_ID) LEFT OUTER JOIN "
           "VISITMED VisMd ON (VisMd.VISMD_CD = VisUsl.VISMD_CD) LEFT OUTER JOIN DSSMLR DSSmLeft "
           "ON (DSSmLeft.DSUN_CD = VisDS.DSUN_CD) LEFT OUTER JOIN DSSMLR DSSmRght ON "
           "(DSSmRght.DSUN_CD_SMLR = VisDS.DSUN_CD) WHERE PrsDsp.PRS_CD IN " +
               Scope("PRS_CD") + " ORDER BY PrsDsp.PRS_CD, VisMd.VIS_DT DESC"),
      prsCd);
  if (!rows) return -1;
  for (const Row& r : *rows) {
    // A row fits by its own code or by a similar code in either direction. Null is read as "\x01"
    // so that an absent similar code does not equal an empty `ds`.
    if (r[0].stringOr("\x01") != ds && r[1].stringOr("\x01") != ds && r[2].stringOr("\x01") != ds)
      continue;
    // No ending visit means that the record is open. It gives 2 when the visit lies within the two
    // dates, ends included, and 1 when it lies outside or has no date.
    if (r[4].isNull()) {
      if (r[6].isNull()) return 1;
      const var::Date seen = r[6].asDate();
      return from <= seen && seen <= to ? 2 : 1;
    }
    // An ended record gives 4 for DSPCS_CD 1 and 6 for the other values, Null among them.
    return !r[5].isNull() && r[5].asInt() == 1 ? 4 : 6;
  }
  return -1;
}

// Only the diagnosis of the closing service counts, and only with DSCH_CD 1 or 2; otherwise the
// result is Null.
Variant KvrLookups::Ds1pr(std::int64_t prsSl) {
  const Rows* rows =
      Find(Load("ds1pr",
                "SELECT VisUsl.PRSSL_ID, VisDS.DSCH_CD FROM VISITUSL VisUsl INNER JOIN VISITDS "
                "VisDS ON (VisDS.VISUSL_ID = VisUsl.VISUSL_ID) WHERE (VisUsl.PRSSL_ID IN " +
                    Scope("PRSSL_ID") +
                    ") AND (VisDS.DSTP_CD = 1) AND (VisDS.DSCH_CD IN (1, 2)) AND "
                    "(VisUsl.PRSSL_CLOSED = 1)"),
           prsSl);
  return rows ? (*rows)[0][0] : Variant{};
}

// Looks for the coefficients of a group number and USLGRP_ID. The list is read whole on the first
// call and has no id marker, because it is searched by number, level and service together.
std::optional<KsgCoeff> KvrLookups::Ksg(const std::string& nmb, std::int64_t uslOk,
                                        std::int64_t uslId) {
  // The optional tells "not read yet" from "read and empty", so an empty list is not asked for
  // again with each record.
  if (!ksg_) {
    // CSG_NMB, USLGRP_ID, USL_ID, then the eight values; valid at the period's end.
    ksg_ = LoadAll(
        "SELECT CSG.CSG_NMB, CSG.USLGRP_ID, CSGCf.USL_ID, CSGCf.CSGCF_VER_KSG, CSGCf.CSGCF_KSG_PG, "
        "CSGCf.CSGCF_KOEF_Z, CSGCf.CSGCF_BZTSZ, CSGCf.CSGCF_KOEF_UP, CSGCf.CSGCF_KOEF_D, "
        "CSGCf.CSGCF_KOEF_U, CSGCf.CSGCF_SL_K FROM CLINSTATGRPCOEFF CSGCf INNER JOIN CLINSTATGRP "
        "CSG ON (CSG.CSG_ID = CSGCf.CSG_ID) WHERE ((CAST(? AS DATE) BETWEEN CSGCf.CSGCF_DT_BEG AND "
        "CSGCf.CSGCF_DT_END) OR ((CAST(? AS DATE) >= CSGCf.CSGCF_DT_BEG) AND (CSGCf.CSGCF_DT_END "
        "IS NULL))) ORDER BY CSGCf.CSGCF_DT_BEG",
        {Variant{dtEnd_}, Variant{dtEnd_}});
  }
  // The fallback: the first row with the right number and level, whatever service it names.
  const Row* any = nullptr;
  for (const Row& r : *ksg_) {
    if (r[0].stringOr("") != nmb || r[1].intOr(-1) != uslOk) continue;
    if (!any) any = &r;
    if (!r[2].isNull() && r[2].asInt() == uslId) {
      any = &r;
      break;
    }
  }
  // The service's own coefficients first; without them those of the group.
  const Row* chosen = nullptr;
  for (const Row& r : *ksg_)
    if (r[0].stringOr("") == nmb && r[1].intOr(-1) == uslOk && !r[2].isNull() &&
        r[2].asInt() == uslId) {
      chosen = &r;
      break;
    }
  // With rows for services 10 and 20, a call for 20 gets its own row, while a call for 30 gets the
  // first row of the group. Among equals the earliest begin date wins, by the order of the
  // statement.
  if (!chosen) chosen = any;
  if (!chosen) return std::nullopt;
  const Row& r = *chosen;
  // The values go by position, so the SELECT list and the members of KsgCoeff have to keep the
  // same order.
  return KsgCoeff{r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10]};
}

namespace {
// `flag` is the number of the column that has to be 1, either 1 or 2. These rows come from LoadAll
// and still have their first column, so the code is r[0] and the validity dates are r[3] and r[4].
// The first valid row wins, which is the lowest code.
Variant Occurrence(const Rows& rows, int flag, var::Date at) {
  for (const Row& r : rows)
    if (!r[flag].isNull() && r[flag].asInt() == 1 && ValidAt(r[3], r[4], at)) return r[0];
  return {};
}
}  // namespace

Variant KvrLookups::PodushOccurCode(var::Date at) {
  if (!occurrences_)
    occurrences_ = LoadAll(
        "SELECT SPCOCCUR_CD, SPCOCCUR_PODUSH, SPCOCCUR_ONCSUSP_END, SPCOCCUR_DT_BEG, "
        "SPCOCCUR_DT_END FROM SPCOCCURENCE WHERE (SPCOCCUR_PODUSH = 1) OR (SPCOCCUR_ONCSUSP_END = "
        "1) ORDER BY SPCOCCUR_CD");
  return Occurrence(*occurrences_, 1, at);
}

Variant KvrLookups::OncSuspEndOccurCode(var::Date at) {
  // Called for its side effect alone: it fills occurrences_, which the next line dereferences.
  // Both codes share that one list.
  PodushOccurCode(at);
  return Occurrence(*occurrences_, 2, at);
}

// Uses three statements, one for each kind of owner, whose rows are gathered in one list. A record
// found by more than one of them is there more than once, which does no harm to a yes-or-no
// answer.
bool KvrLookups::HasOncSuspEnd(const Variant& visUsl, const Variant& prsSl, const Variant& course) {
  if (!oncSuspEnd_)
    oncSuspEnd_ = LoadAll(
        "SELECT VISUSL_ONCSUSP_END_ID, PRSSL_ONCSUSP_END_ID, PRSCS_ONCSUSP_END_ID FROM PERSSLONC "
        "WHERE (VISUSL_ONCSUSP_END_ID IN " +
        Scope("VISUSL_ID") + ")");
  if (!suspEndsRead_) {
    suspEndsRead_ = true;
    for (const auto& [column, owner] : {std::pair{"PRSSL_ONCSUSP_END_ID", "PRSSL_ID"},
                                        std::pair{"PRSCS_ONCSUSP_END_ID", "PRSCS_CD"}})
      for (Row& r : LoadAll(fmt::format("SELECT VISUSL_ONCSUSP_END_ID, PRSSL_ONCSUSP_END_ID, "
                                        "PRSCS_ONCSUSP_END_ID FROM PERSSLONC WHERE ({} IN {})",
                                        column, Scope(owner))))
        oncSuspEnd_->push_back(std::move(r));
  }
  // Only the most exact id given is looked for. With a visit service present, the case and the
  // course are not tried, even when the service has no match.
  int column = -1;
  Variant id;
  if (!visUsl.isNull()) {
    column = 0;
    id = visUsl;
  } else if (!prsSl.isNull()) {
    column = 1;
    id = prsSl;
  } else if (!course.isNull()) {
    column = 2;
    id = course;
  }
  if (column < 0) return false;
  for (const Row& r : *oncSuspEnd_) {
    // The record must name this owner and no other: for visit service 5 the row (5, Null, Null)
    // fits, while (5, 7, Null) does not.
    bool others = true;
    for (int c = 0; c < 3; ++c)
      if (c != column && !r[c].isNull()) others = false;
    if (others && !r[column].isNull() && r[column].asInt() == id.asInt()) return true;
  }
  return false;
}

// The number of different persons other than the parent whom registry `reeHd` holds under
// `parent`. A child with several registry rows counts once, and a pair that is not in the list
// gives 0.
std::int64_t KvrLookups::ChildCount(std::int64_t reeHd, std::int64_t parent) {
  if (!childCounts_)
    childCounts_ = LoadAll(
        "SELECT REEHD_ID, PRS_CD_PAR, COUNT(DISTINCT PRS_CD) FROM REESTR WHERE (PRS_CD <> "
        "PRS_CD_PAR) AND (PRS_CD_PAR IN " +
        Scope("PRS_CD_PAR") + ") GROUP BY REEHD_ID, PRS_CD_PAR");
  for (const Row& r : *childCounts_)
    if (r[0].intOr(-1) == reeHd && r[1].intOr(-1) == parent) return r[2].intOr(0);
  return 0;
}

Variant KvrLookups::Cons(std::int64_t oncId) {
  return JoinedPairs(Find(Load("cons",
                               "SELECT PRSSLONC_ID, ONCCNSL_ID, PRSSLONCCNSL_DT FROM "
                               "PERSSLONCCONSIL WHERE PRSSLONC_ID IN " +
                                   Scope("PRSSLONC_ID") + " ORDER BY 1, PRSSLONCCNSL_DT"),
                          oncId));
}

Variant KvrLookups::BProt(std::int64_t oncId) {
  return JoinedPairs(Find(Load("bprot",
                               "SELECT PRSSLONC_ID, ONCCNTR_ID, PRSSLONCCNTR_DT FROM PERSSLONCCNTR "
                               "WHERE PRSSLONC_ID IN " +
                                   Scope("PRSSLONC_ID") + " ORDER BY 1, PRSSLONCCNTR_DT"),
                          oncId));
}

// One entry for each diagnostic row, "date/kind/code/result/flag", parted by ", ".
Variant KvrLookups::BDiag(std::int64_t oncId) {
  const Rows* rows = Find(Load("bdiag",
                               "SELECT PRSSLONC_ID, PRSSLONCDGNST_DT, DGNSTINDTP_ID, ONCHIST_ID, "
                               "ONCHISTRSLT_ID, ONCMARK_ID, ONCMARKRSLT_ID, PRSSLONCDGNST_EXISTS "
                               "FROM PERSSLONCDIAGNST WHERE PRSSLONC_ID IN " +
                                   Scope("PRSSLONC_ID") + " ORDER BY 1, PRSSLONCDGNST_DT"),
                          oncId);
  if (!rows) return {};
  std::string text;
  for (const Row& r : *rows) {
    const std::int64_t kind = r[1].intOr(0);
    if (kind != 1 && kind != 2) continue;
    // Kind 1 takes the histology pair from columns 2 and 3, kind 2 the marker pair from columns 4
    // and 5; rows of other kinds are passed over. A row of kind 2 with marker 4, result 7 and a
    // Null flag gives "date/2/4/7/0".
    const int first = kind == 1 ? 2 : 4;
    text += fmt::format("{}/{}/{}/{}/{}, ", r[0].text(), kind, r[first].text(), r[first + 1].text(),
                        r[6].intOr(0));
  }
  if (text.empty()) return {};
  return Variant{text.substr(0, text.size() - 2)};
}

// Builds the tree of one case from four flat tables: services are found by the case's id, drugs by
// the id of the service, injections by the id of the drug.
TOncCase KvrLookups::OncCase(std::int64_t oncId) {
  if (!oncRead_) {
    db::Transaction& tx = db_.ReadTransaction();
    tx.ensureStarted();
    const Variant ids{IdListText(ids_.at("PRSSLONC_ID"))};
    oncCases_.Load(tx, TPrsSlOnc::SetSQL(), {ids});
    oncServices_.Load(tx, TPrsSlOncUslLst::SetSQL(), {ids});
    oncDrugs_.Load(tx, TPrsSlOncUslMedLst::SetSQL(), {ids});
    oncInjections_.Load(tx, TPrsSlOncUslMedInjLst::SetSQL(), {ids});
    // These loads do not go through LoadAll, so they are counted by hand.
    statements_ += 4;
    // Set last: when one of the loads throws, the next call reads all four again.
    oncRead_ = true;
  }
  TOncCase out;
  if (const auto row = oncCases_.Of({Variant{oncId}}); !row.eof()) {
    TPrsSlOnc onc{nullptr};
    onc.ReadRow(row);
    out.Susp = onc.Susp;
    out.MtssRmt = onc.MtssRmt;
    out.OncRsnID = onc.OncRsnID;
    out.OncStgID = onc.OncStgID;
    out.OncTmrID = onc.OncTmrID;
    out.OncNdID = onc.OncNdID;
    out.OncMtsID = onc.OncMtsID;
    out.Dose = onc.Dose;
    out.FracCnt = onc.FracCnt;
    out.Weight = onc.Weight;
    out.Height = onc.Height;
    out.Bsa = onc.Bsa;
  }
  for (auto s = oncServices_.Of({Variant{oncId}}); !s.eof(); s.next()) {
    TPrsSlOncUsl usl{nullptr};
    usl.ReadRow(s);
    TOncService service{usl.UslTpID, usl.UslHTpID, usl.LnMdThrID, usl.ClMdThrID, usl.RdThrTpID, {}};
    for (auto m = oncDrugs_.Of({Variant{usl.ID()}}); !m.eof(); m.next()) {
      TPrsSlOncUslMed med{nullptr};
      med.ReadRow(m);
      TOncDrug drug{med.MdPrepCd, med.MdPrepSchCdExt, med.MdThrSchCd, {}};
      for (auto j = oncInjections_.Of({Variant{med.ID()}}); !j.eof(); j.next()) {
        TPrsSlOncUslMedInj inj{nullptr};
        inj.ReadRow(j);
        // The territorial rows write the injections' dates alone.
        TOncInjection injection;
        injection.InjDt = inj.InjDt;
        injection.Price = inj.Price;
        injection.Red = inj.Red;
        drug.Injections.push_back(injection);
      }
      service.Drugs.push_back(std::move(drug));
    }
    out.Services.push_back(std::move(service));
  }
  return out;
}

}  // namespace kvr
