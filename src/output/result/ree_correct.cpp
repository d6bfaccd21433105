/*
 * Corrects the loaded registry dataset row by row and adds up the corrected sums. A pass finds the
 * field indexes, reads the visit rows of the loaded headers into memory with one statement, and
 * then takes each row through its lookups and writes. Visit dates are matched in memory under
 * SQL's Null rules; the other lookups use prepared queries, many with their answers kept by key.
 * The public helpers return false with the reason in LastError, the row steps turn that into an
 * exception, and CorrectReeData catches it, cancels the open row and returns false.
 */
#include "output/result/ree_correct.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>

#include "common/indic.h"
#include "common/texts.h"
#include "data/app_proc.h"
#include "data/dm_addr.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "model/clin_stat_grp_coeff.h"
#include "output/datasets/ree_datasets.h"
#include "output/result/dm_ree_rslt.h"
#include "platform/text/encoding.h"

namespace {

using OInt = std::optional<std::int32_t>;
using OText = std::optional<std::string>;
using ODate = std::optional<std::int32_t>;  // days

// Null stays apart from 0 here, which the comparisons below depend on.
OInt IntOf(const var::Variant& v) {
  if (v.isNull()) return std::nullopt;
  return static_cast<std::int32_t>(v.asInt());
}
OText TextOf(const var::Variant& v) {
  if (v.isNull()) return std::nullopt;
  return v.text();
}
// Dates are held as day numbers, so comparing and sorting them is plain integer work.
ODate DateOf(const var::Variant& v) {
  if (v.isNull()) return std::nullopt;
  return v.asDate().days;
}
// The way back from DateOf: no date becomes a Null value, not day 0.
var::Variant DateValue(const ODate& d) {
  return d ? var::Variant{var::Date{*d}} : var::Variant{};
}

// "=" of SQL: a Null on either side matches nothing.
template <typename T>
bool Eq(const std::optional<T>& a, const std::optional<T>& b) {
  return a && b && *a == *b;
}
// The null-safe form: "= value" for a value, "IS NULL" for a Null.
template <typename T>
bool Same(const std::optional<T>& a, const std::optional<T>& b) {
  // std::optional's own comparison does this: two empty values are equal, while an empty one and 5
  // are not.
  return a == b;
}
bool Between(const ODate& d, const ODate& beg, const ODate& end) {
  // Both ends count as inside, as with BETWEEN in SQL, and a missing date or bound gives false
  // instead of an open range.
  return d && beg && end && *beg <= *d && *d <= *end;
}

// The parameters are the person and the day; the four columns fill TPersonHistName in this order.
const char* const kHistName =
    "SELECT PRS_SURNAME, PRS_NAME, PRS_PATRONYMIC, PRS_SEX FROM GET_PERSHIST(?, ?)";
// The same day is bound twice, against the begin and against the end of the entry; an entry
// without an end is still running. The outer joins keep an entry that has just a job or just a
// profession.
const char* const kJobPrfs =
    "SELECT J.JOB_NAME_JOIN, P.PRFS_NAME FROM PERSSOCST S LEFT JOIN JOB J ON (J.JOB_ID = "
    "S.JOB_ID) LEFT JOIN PROFESS P ON (P.PRFS_ID = S.PRFS_ID) WHERE (S.PRS_CD = ?) AND "
    "(S.PRSSCST_DT_BEG <= ?) AND ((S.PRSSCST_DT_END >= ?) OR (S.PRSSCST_DT_END IS NULL))";
const char* const kContractTpp = "SELECT TPP_ID FROM CONTRACT WHERE (CNTRCT_ID = ?)";
const char* const kDspTp =
    "SELECT MdExmTp.DSPTP_ID FROM PERSSLUCHMDEXMTP PrsSlMdExmTp INNER JOIN MEDEXMTP MdExmTp ON "
    "(MdExmTp.MDEXMTP_ID = PrsSlMdExmTp.MDEXMTP_ID) WHERE (PrsSlMdExmTp.PRSSL_ID = ?)";
// The diagnoses come from the visits behind the matching registry rows, not from the rows
// themselves. The service id is bound twice, for USL_ID_REE and for USL_CD.
const char* const kDiagByTpp =
    "SELECT DISTINCT VisDS.DSUN_CD FROM REESTR Ree INNER JOIN VISITUSL VisUsl ON "
    "(VisUsl.VISMD_CD = Ree.VISMD_CD) INNER JOIN VISITDS VisDS ON (VisDS.VISUSL_ID = "
    "VisUsl.VISUSL_ID) WHERE (Ree.REEHD_ID = ?) AND (Ree.PRS_CD = ?) AND (Ree.USL_ID_REE = ?) "
    "AND (Ree.TPP_CD = ?) AND (Ree.DSUN_CD = ?) AND (VisUsl.USL_CD = ?) AND (Ree.VIS_DT BETWEEN "
    "? AND ?) ORDER BY VisDS.DSUN_CD";
// Differs from kDiagByTpp in one condition, the contract in place of the payment type. The
// parameters keep the same positions, so one Open call in GetCaseDiagnoses serves both.
const char* const kDiagByCntrct =
    "SELECT DISTINCT VisDS.DSUN_CD FROM REESTR Ree INNER JOIN VISITUSL VisUsl ON "
    "(VisUsl.VISMD_CD = Ree.VISMD_CD) INNER JOIN VISITDS VisDS ON (VisDS.VISUSL_ID = "
    "VisUsl.VISUSL_ID) WHERE (Ree.REEHD_ID = ?) AND (Ree.PRS_CD = ?) AND (Ree.USL_ID_REE = ?) "
    "AND (Ree.CNTRCT_ID = ?) AND (Ree.DSUN_CD = ?) AND (VisUsl.USL_CD = ?) AND (Ree.VIS_DT "
    "BETWEEN ? AND ?) ORDER BY VisDS.DSUN_CD";
const char* const kWarrByCourse =
    "SELECT PrsInsW.PRSINSW_NMB, PrsInsW.PRSINSW_DT_BEG FROM PERSCURS PrsCs INNER JOIN "
    "PERSINSWARR PrsInsW ON (PrsInsW.PRSINSW_ID = PrsCs.PRSINSW_ID) WHERE PrsCs.PRSCS_CD = ?";
const char* const kWarrByVisit =
    "SELECT PrsInsW.PRSINSW_NMB, PrsInsW.PRSINSW_DT_BEG FROM VISITUSL VisUsl INNER JOIN "
    "PERSINSWARR PrsInsW ON (PrsInsW.PRSINSW_ID = VisUsl.PRSINSW_ID) WHERE VisUsl.VISUSL_ID = ?";
// The fixed order makes the joined text the same at each run, also where it is cut to the field's
// size.
const char* const kOperations =
    "SELECT Oper.OPER_CD FROM USLOPERATION UslOper INNER JOIN OPERATION Oper ON (Oper.OPER_ID = "
    "UslOper.OPER_ID) WHERE (UslOper.USL_ID = ?) ORDER BY Oper.OPER_CD";
// The registry rows of the loaded lines' headers that the visit dates and ranges compare with.
const char* const kVisitRows =
    "SELECT R.PRS_CD, R.REEHD_ID, R.USL_ID_REE, R.DSUN_CD, R.VIS_DT, R.TPP_CD, R.REETP_CD, "
    "R.REEACC_ID, R.SPCOCCUR_CD_SET, R.PRSINS_ID, R.PRSCRD_NMB_EXT, R.PRFMD_ID, R.PRSCS_NMB, "
    "R.MDPRSSET_ID, R.RSLTOBR_ID, R.ISHDZAB_ID, R.PRSSL_ID, R.PRSSL_CLOSED, R.CNTRCT_ID, "
    "R.PODR_ID, R.REEACCTP_ID, R.PRSCSOP_ID, R.DT_BEG, R.DT_END, Op.PRSCSOP_ID AS OP_PRSCSOP_ID, "
    "Op.PRSCSOP_DT_BEG, Op.PRSCSOP_DT_END FROM REESTR R LEFT JOIN PERSCURSOPER Op ON "
    "(Op.PRSCSOP_ID = R.PRSCSOP_ID) WHERE R.REEHD_ID IN ({})";

// The towns whose district and settlement names the address parts replace.
struct TownNames {
  // Compared with an upper-cased, trimmed name, so an entry must be in capitals to be found.
  const char* town;
  const char* district;
  const char* settlement;
};
const TownNames kTowns[] = {
    {"ИШИМ", "Ишимский", "Ишим"},
    {"ТОБОЛЬСК", "Тобольский", "Тобольск"},
    {"ТЮМЕНЬ", "Тюменский", "Тюмень"},
    {"ЯЛУТОРОВСК", "Ялуторовский", "Ялуторовск"},
};

// Runs a helper's work: true, or false with the reason in `lastError`.
template <typename Work>
bool Reported(std::string& lastError, Work&& work) {
  try {
    work();
    // Success leaves the previous text in lastError, so callers must go by the returned value and
    // not by an empty text.
    return true;
  } catch (const std::exception& e) {
    lastError = e.what();
    return false;
  }
}

std::string Cut(const std::string& s, std::size_t n) {
  return text::left(s, n);
}

}  // namespace

// One registry row reduced to what the visit rules compare. The patient is not a member because
// the rows are stored by patient. The fields are optional so that a Null can be told from a value;
// just the header id reads a Null as 0.
struct TReeCorrector::VisitRow {
  std::int32_t reeHd = 0;
  OInt usl, tpp, reeTp, reeAcc, prsIns, prfmd, prscsNmb, mdPrsSet, rsltObr, ishdZab, prssl,
      prsslClosed, cntrct, podr, reeAccTp, prscsop;
  OText dsun, spcOccur, prsCrdExt;
  ODate visDt, dtBeg, dtEnd, opBeg, opEnd;
  // Tells whether the row's operation was found at all, which is not the same as an operation
  // whose dates are Null.
  bool opFound = false;
};

// The dataset's field indexes, found once per pass.
struct TReeCorrector::Fields {
  explicit Fields(const ds::MemDataSet& d) {
    auto at = [&](const char* name) {
      const int i = d.fieldIndex(name);
      // A field missing from the layout fails the pass here, before a row has been changed.
      if (i < 0) throw ds::DataSetError(fmt::format("Field '{}' not found", name));
      return i;
    };
// The member's name doubles as the field's name in the dataset, so the two must be spelled alike.
#define REE_FIELD(name) name = at(#name)
    REE_FIELD(PRS_CD);
    REE_FIELD(PRS_CD_PAR);
    REE_FIELD(PRSSL_ID);
    REE_FIELD(PRSCS_CD);
    REE_FIELD(VIS_DT);
    REE_FIELD(PRSSL_DT_BEG);
    REE_FIELD(PRSCS_DT_BEG);
    REE_FIELD(CNTRCT_ID);
    REE_FIELD(TPP_CD);
    REE_FIELD(DSUN_CD);
    REE_FIELD(REEHD_ID);
    REE_FIELD(USL_ID_REE);
    REE_FIELD(USLTP_ID);
    REE_FIELD(USLGRP_CD);
    REE_FIELD(RGN_CD);
    REE_FIELD(SPCOCCUR_CD_SET);
    REE_FIELD(USL_SM);
    REE_FIELD(PRSINS_POLICY_SER);
    REE_FIELD(PRSINS_POLICY_NMB);
    REE_FIELD(CLCR_CD);
    REE_FIELD(USLPR_PRICE);
    REE_FIELD(PRSCS_PRICE);
    REE_FIELD(DCMPRS_ID);
    REE_FIELD(DCMPRS_NAME);
    REE_FIELD(PRS_PASP_SER);
    REE_FIELD(PRS_PASP_NMB);
    REE_FIELD(RSLTSLDSP_ID);
    REE_FIELD(RSLTOBR_ID);
    REE_FIELD(ISHDZAB_ID);
    REE_FIELD(CSG_ID);
    REE_FIELD(VISUSL_ID);
    REE_FIELD(USL_CD_NOM);
    REE_FIELD(PRS_SURNAME);
    REE_FIELD(PRS_NAME);
    REE_FIELD(PRS_PATRONYMIC);
    REE_FIELD(PRS_SEX);
    REE_FIELD(PRS_SURNAME_PAR);
    REE_FIELD(PRS_NAME_PAR);
    REE_FIELD(PRS_PATRONYMIC_PAR);
    REE_FIELD(PRS_SEX_PAR);
    REE_FIELD(FMTOUT_ID);
    REE_FIELD(C_DSUN_CD);
    REE_FIELD(DSUN_CD_SET);
    REE_FIELD(DT_BEG);
    REE_FIELD(DT_END);
    REE_FIELD(JOB_NAME_JOIN);
    REE_FIELD(PRFS_NAME);
    REE_FIELD(VIS_DT_SET);
    REE_FIELD(VIS_DT_SET_FULL);
    REE_FIELD(C_USL_SM_TRANSP);
    REE_FIELD(C_USL_SM_MED);
    REE_FIELD(C_USL_PRICE);
    REE_FIELD(C_DCMPRS_DESCR);
    REE_FIELD(C_FIO);
    REE_FIELD(DSPTP_ID);
    REE_FIELD(VER_KSG);
    REE_FIELD(KSG_PG);
    REE_FIELD(KOEF_Z);
    REE_FIELD(BZTSZ);
    REE_FIELD(KOEF_UP);
    REE_FIELD(KOEF_D);
    REE_FIELD(KOEF_U);
    REE_FIELD(SL_K);
    REE_FIELD(PRSINSW_NMB);
    REE_FIELD(PRSINSW_DT_BEG);
#undef REE_FIELD
    // The declared sizes limit the joined texts written later. These lines need the indexes, so
    // they stay below the lookups.
    dsunSetSize = static_cast<std::size_t>(d.fieldDef(DSUN_CD_SET).size);
    fullDatesSize = static_cast<std::size_t>(d.fieldDef(VIS_DT_SET_FULL).size);
    nomSize = static_cast<std::size_t>(d.fieldDef(USL_CD_NOM).size);
  }
  // These members have no initial value: a new one also needs its REE_FIELD line above, or reading
  // a field through it is undefined.
  int PRS_CD, PRS_CD_PAR, PRSSL_ID, PRSCS_CD, VIS_DT, PRSSL_DT_BEG, PRSCS_DT_BEG, CNTRCT_ID, TPP_CD,
      DSUN_CD, REEHD_ID, USL_ID_REE, USLTP_ID, USLGRP_CD, RGN_CD, SPCOCCUR_CD_SET, USL_SM,
      PRSINS_POLICY_SER, PRSINS_POLICY_NMB, CLCR_CD, USLPR_PRICE, PRSCS_PRICE, DCMPRS_ID,
      DCMPRS_NAME, PRS_PASP_SER, PRS_PASP_NMB, RSLTSLDSP_ID, RSLTOBR_ID, ISHDZAB_ID, CSG_ID,
      VISUSL_ID, USL_CD_NOM, PRS_SURNAME, PRS_NAME, PRS_PATRONYMIC, PRS_SEX, PRS_SURNAME_PAR,
      PRS_NAME_PAR, PRS_PATRONYMIC_PAR, PRS_SEX_PAR, FMTOUT_ID, C_DSUN_CD, DSUN_CD_SET, DT_BEG,
      DT_END, JOB_NAME_JOIN, PRFS_NAME, VIS_DT_SET, VIS_DT_SET_FULL, C_USL_SM_TRANSP, C_USL_SM_MED,
      C_USL_PRICE, C_DCMPRS_DESCR, C_FIO, DSPTP_ID, VER_KSG, KSG_PG, KOEF_Z, BZTSZ, KOEF_UP, KOEF_D,
      KOEF_U, SL_K, PRSINSW_NMB, PRSINSW_DT_BEG;
  std::size_t dsunSetSize, fullDatesSize, nomSize;
};

namespace {

// Where the values of a visit row stand in a dataset: the registry rows' statement or a line of
// the registry dataset (which lacks the closing mark and the operation's dates: they read Null).
struct VisitColumns {
  explicit VisitColumns(const ds::DataSet& d) {
    // A name the dataset lacks leaves a negative index, which is no error here: ReadVisitRow then
    // gives Null.
    for (std::size_t i = 0; i < kNames.size(); ++i) at[i] = d.fieldIndex(kNames[i]);
  }
  // ReadVisitRow addresses these names by position, for example 4 for VIS_DT and 24 for
  // OP_PRSCSOP_ID. A new name belongs at the end, with the array sizes raised; inserting one
  // earlier would shift the fields that follow.
  static constexpr std::array<const char*, 27> kNames = {
      "PRS_CD",         "REEHD_ID",      "USL_ID_REE",   "DSUN_CD",         "VIS_DT",
      "TPP_CD",         "REETP_CD",      "REEACC_ID",    "SPCOCCUR_CD_SET", "PRSINS_ID",
      "PRSCRD_NMB_EXT", "PRFMD_ID",      "PRSCS_NMB",    "MDPRSSET_ID",     "RSLTOBR_ID",
      "ISHDZAB_ID",     "PRSSL_ID",      "PRSSL_CLOSED", "CNTRCT_ID",       "PODR_ID",
      "REEACCTP_ID",    "PRSCSOP_ID",    "DT_BEG",       "DT_END",          "OP_PRSCSOP_ID",
      "PRSCSOP_DT_BEG", "PRSCSOP_DT_END"};
  std::array<int, 27> at{};
};

TReeCorrector::VisitRow ReadVisitRow(const ds::DataSet& d, const VisitColumns& c) {
  // The argument is a position in kNames, not a field index of the dataset.
  auto v = [&](int i) {
    return c.at[static_cast<std::size_t>(i)] < 0 ? var::Variant{}
                                                 : d.value(c.at[static_cast<std::size_t>(i)]);
  };
  TReeCorrector::VisitRow r;
  r.reeHd = static_cast<std::int32_t>(v(1).intOr(0));
  r.usl = IntOf(v(2));
  r.dsun = TextOf(v(3));
  r.visDt = DateOf(v(4));
  r.tpp = IntOf(v(5));
  r.reeTp = IntOf(v(6));
  r.reeAcc = IntOf(v(7));
  r.spcOccur = TextOf(v(8));
  r.prsIns = IntOf(v(9));
  r.prsCrdExt = TextOf(v(10));
  r.prfmd = IntOf(v(11));
  r.prscsNmb = IntOf(v(12));
  r.mdPrsSet = IntOf(v(13));
  r.rsltObr = IntOf(v(14));
  r.ishdZab = IntOf(v(15));
  r.prssl = IntOf(v(16));
  r.prsslClosed = IntOf(v(17));
  r.cntrct = IntOf(v(18));
  r.podr = IntOf(v(19));
  r.reeAccTp = IntOf(v(20));
  r.prscsop = IntOf(v(21));
  r.dtBeg = DateOf(v(22));
  r.dtEnd = DateOf(v(23));
  // OP_PRSCSOP_ID comes from the joined operation table, so it is Null when the join found
  // nothing, even if the registry row itself carries an operation id.
  r.opFound = !v(24).isNull();
  r.opBeg = DateOf(v(25));
  r.opEnd = DateOf(v(26));
  return r;
}

// The registry line as the visit statements compare it: its own values under the same names.
TReeCorrector::VisitRow LineOf(const ds::DataSet& row) {
  // The columns are looked up by name again at each call, so this is meant for one line and not
  // for a loop over the visit rows.
  return ReadVisitRow(row, VisitColumns{row});
}

}  // namespace

TReeCorrector::TReeCorrector(TDtMdReeRslt& rslt)
    : rslt_(rslt),
      coeff_(std::make_unique<TClinStatGrpCoeff>(&rslt.DtMdObj)),
      hist_(rslt.DtMdObj.ReadTransaction(), true),
      jobPrfs_(rslt.DtMdObj.ReadTransaction(), true),
      contract_(rslt.DtMdObj.ReadTransaction(), true),
      dspTp_(rslt.DtMdObj.ReadTransaction(), true),
      diagByTpp_(rslt.DtMdObj.ReadTransaction(), true),
      diagByCntrct_(rslt.DtMdObj.ReadTransaction(), true),
      warrByCourse_(rslt.DtMdObj.ReadTransaction(), true),
      warrByVisit_(rslt.DtMdObj.ReadTransaction(), true),
      operations_(rslt.DtMdObj.ReadTransaction(), true) {}

// Defined here because Fields is complete only in this file, and the unique_ptr that holds it
// needs the full type to delete it.
TReeCorrector::~TReeCorrector() = default;

TDtQuery& TReeCorrector::Prepared(TDtQuery& query, const char* sql) {
  // The text is set only when it differs, so a query used row after row keeps its statement.
  // Giving each lookup its own query object is what makes this work when the lookups alternate.
  if (query.SQL() != sql) query.SetSQL(sql);
  // Leaves the text of the last lookup in the result module, also when that lookup then fails.
  rslt_.SQLText = sql;
  return query;
}

const var::Variant& TReeCorrector::FirstValue(TDtQuery& query, const char* sql,
                                              std::unordered_map<std::int32_t, var::Variant>& read,
                                              std::int32_t id) {
  auto it = read.find(id);
  if (it == read.end()) {
    TDtQuery& q = Prepared(query, sql);
    q.Open({var::Variant{id}});
    // An id without a row is stored as Null too, so it is not asked for again. The value is taken
    // before the query is closed.
    it = read.emplace(id, q.eof() ? var::Variant{} : q.value(0)).first;
    q.close();
  }
  // The reference stays valid when further ids are added, since an unordered_map does not move its
  // elements on rehashing.
  return it->second;
}

void TReeCorrector::AppendDayMonth(std::string& text, var::Date date) {
  // The 5th of March gives "05.03;". The semicolon also follows the last date, and the year is
  // left out.
  text += fmt::format("{:02}.{:02};", date.day(), date.month());
}

bool TReeCorrector::GetPersonHistName(std::int32_t prsCd, std::int32_t prsCdPar, var::Date date,
                                      TPersonHistName& patient, TPersonHistName& representative) {
  return Reported(rslt_.LastError, [&] {
    auto read = [&](std::int32_t id) -> const TPersonHistName& {
      // The key holds the day as well as the person, because one person can have different names
      // in different rows. A day without a history entry is kept as empty names.
      const auto key = std::make_pair(id, date.days);
      auto it = names_.find(key);
      if (it != names_.end()) return it->second;
      TDtQuery& q = Prepared(hist_, kHistName);
      q.Open({var::Variant{id}, var::Variant{date}});
      TPersonHistName n;
      if (!q.eof()) n = {q.value(0), q.value(1), q.value(2), q.value(3)};
      q.close();
      return names_.emplace(key, std::move(n)).first->second;
    };
    patient = read(prsCd);
    // A patient who is their own representative needs no second lookup.
    representative = prsCdPar == prsCd ? patient : read(prsCdPar);
  });
}

// Reads the visit rows once per pass, so that the date rules need no statement for each line. It
// walks the dataset to its end, so the caller must go back to the first row before correcting.
void TReeCorrector::LoadVisitRows(ds::MemDataSet& dataSet) {
  visits_.clear();
  // Sets, because many lines share a header and a patient; each id then stands once in the
  // statement.
  std::set<std::int32_t> headers;
  std::set<std::int32_t> patients;
  const int hd = dataSet.fieldIndex("REEHD_ID"), prs = dataSet.fieldIndex("PRS_CD");
  for (dataSet.first(); !dataSet.eof(); dataSet.next()) {
    if (!dataSet.value(hd).isNull())
      headers.insert(static_cast<std::int32_t>(dataSet.value(hd).asInt()));
    if (!dataSet.value(prs).isNull())
      patients.insert(static_cast<std::int32_t>(dataSet.value(prs).asInt()));
  }
  // Without a header the statement would end in "IN ()". The visit rows are already cleared, so
  // each patient then has none.
  if (headers.empty()) return;
  std::string ids;
  for (std::int32_t h : headers) ids += (ids.empty() ? "" : ", ") + std::to_string(h);
  TDtQuery q{rslt_.DtMdObj.ReadTransaction(), true};
  rslt_.SQLText = fmt::format(fmt::runtime(kVisitRows), ids);
  q.SetSQL(rslt_.SQLText);
  q.Open();
  const VisitColumns columns{q};
  for (; !q.eof(); q.next()) {
    const OInt prsCd = IntOf(q.value(0));
    // The statement selects by header alone, so it also returns patients who are not in the
    // dataset; they are dropped here to save memory.
    if (!prsCd || !patients.count(*prsCd)) continue;
    visits_[*prsCd].push_back(ReadVisitRow(q, columns));
  }
  q.close();
  // The visit statements list their dates in date order.
  for (auto& [id, rows] : visits_)
    std::stable_sort(rows.begin(), rows.end(),
                     [](const VisitRow& a, const VisitRow& b) { return a.visDt < b.visDt; });
}

const std::vector<TReeCorrector::VisitRow>& TReeCorrector::RowsOf(std::int32_t prsCd) const {
  // A patient without rows gets this shared empty list, so callers can loop without a test. The
  // reference holds until LoadVisitRows runs again.
  static const std::vector<VisitRow> none;
  auto it = visits_.find(prsCd);
  return it == visits_.end() ? none : it->second;
}

namespace {

// The smallest and the largest visit date of the rows that satisfy `match`; a range without a
// row or without a date keeps the line's own dates.
template <typename Match>
void VisitRange(const std::vector<TReeCorrector::VisitRow>& rows, Match match, var::Variant& dtBeg,
                var::Variant& dtEnd) {
  ODate lo, hi;
  for (const auto& r : rows) {
    // Rows without a visit date can't widen the range. Visits on the 3rd, 10th and 7th give the
    // 3rd to the 10th.
    if (!r.visDt || !match(r)) continue;
    if (!lo || *r.visDt < *lo) lo = r.visDt;
    if (!hi || *r.visDt > *hi) hi = r.visDt;
  }
  if (lo && hi) {
    dtBeg = DateValue(lo);
    dtEnd = DateValue(hi);
  }
}

// The first row's two dates; none, or a Null among them, keeps the line's own dates.
template <typename Match, typename Pick>
void FirstRange(const std::vector<TReeCorrector::VisitRow>& rows, Match match, Pick pick,
                var::Variant& dtBeg, var::Variant& dtEnd) {
  // The rows come sorted by visit date, undated ones first, so the first match is not simply the
  // first row the query returned.
  for (const auto& r : rows) {
    if (!match(r)) continue;
    const auto [beg, end] = pick(r);
    if (beg && end) {
      dtBeg = DateValue(beg);
      dtEnd = DateValue(end);
    }
    // The search ends at the first match even when its dates were Null; a later match with both
    // dates is not tried.
    return;
  }
}

}  // namespace

// Gives the days and the range of a compulsory line. The line's own values act as the search
// pattern over the patient's visit rows; which of them must agree depends on whether the line
// belongs to a case, a course or neither.
bool TReeCorrector::GetCaseVisitDates(const ds::DataSet& row, std::int32_t format,
                                      var::Variant& dtBeg, var::Variant& dtEnd,
                                      std::string& visitDays) {
  return Reported(rslt_.LastError, [&] {
    visitDays.clear();
    const VisitRow line = LineOf(row);
    const OInt prsCd = IntOf(row.value("PRS_CD"));
    dtBeg = row.value("DT_BEG");
    dtEnd = row.value("DT_END");
    // A line with neither a case nor a course is a single visit: its own day is the list and both
    // ends of the range. Without a visit date the list is empty and both ends are Null.
    if (!line.prssl && !IntOf(row.value("PRSCS_CD"))) {
      if (line.visDt) AppendDayMonth(visitDays, var::Date{*line.visDt});
      dtBeg = dtEnd = DateValue(line.visDt);
      return;
    }
    // INT32_MIN stands for a line without a patient and leads to the empty list.
    const std::vector<VisitRow>& rows = prsCd ? RowsOf(*prsCd) : RowsOf(INT32_MIN);
    // A line that has a case counts as a case even when it also has a course id.
    const bool course = !line.prssl;
    const OInt selr = IntOf(row.value("SELR_CD"));
    // The optional parts of a course; a completed case has none.
    auto optional = [&](const VisitRow& r) {
      if (!course) return true;
      // The staff set must agree, with Null matching Null, unless SELR_CD is 3. A Null SELR_CD
      // differs from 3, so the comparison applies there as well.
      if (selr != 3 && !Same(r.mdPrsSet, line.mdPrsSet)) return false;
      // The result and the outcome restrict the rows only when the line has them; a line without a
      // result accepts rows with any result.
      if (line.rsltObr && !Eq(r.rsltObr, line.rsltObr)) return false;
      if (line.ishdZab && !Eq(r.ishdZab, line.ishdZab)) return false;
      return true;
    };
    auto courseRow = [&](const VisitRow& r) {
      // Eq stands where a Null on the line must match nothing, Same where lines without a value
      // form a group of their own. Swapping one for the other changes which visits are listed.
      return r.reeHd == line.reeHd && Eq(r.usl, line.usl) && Eq(r.dsun, line.dsun) &&
             Between(r.visDt, line.dtBeg, line.dtEnd) && Eq(r.tpp, line.tpp) &&
             Same(r.reeTp, line.reeTp) && Eq(r.reeAcc, line.reeAcc) &&
             Same(r.spcOccur, line.spcOccur) && Same(r.prsIns, line.prsIns) &&
             Same(r.prsCrdExt, line.prsCrdExt);
    };
    // A case takes the dated rows with its id under the header. A course needs its full pattern,
    // where format 4 leaves PRFMD_ID out of the comparison. Two visits on one day list that day
    // twice.
    for (const auto& r : rows) {
      bool listed;
      if (course)
        listed = courseRow(r) && (format == 4 || Same(r.prfmd, line.prfmd)) &&
                 Same(r.prscsNmb, line.prscsNmb) && optional(r);
      else
        listed = r.reeHd == line.reeHd && Eq(r.prssl, line.prssl) && r.visDt.has_value();
      if (listed && r.visDt) AppendDayMonth(visitDays, var::Date{*r.visDt});
    }
    // Only with both codes at 1 does the range shrink or grow to the visits found; otherwise the
    // line keeps DT_BEG and DT_END. The range uses the course pattern without PRFMD_ID and
    // PRSCS_NMB, so it can cover more rows than the list.
    if (selr == 1 && IntOf(row.value("RGNTP_CD")) == 1)
      VisitRange(
          rows, [&](const VisitRow& r) { return courseRow(r) && optional(r); }, dtBeg, dtEnd);
  });
}

// The counterpart of GetCaseVisitDates for lines that are not compulsory. It first lists the days,
// then for some service groups replaces the range, and the two steps do not use the same
// conditions.
bool TReeCorrector::GetVisitDateSet(const ds::DataSet& row, var::Variant& dtBeg,
                                    var::Variant& dtEnd, std::string& visitDays,
                                    std::string& fullDates) {
  return Reported(rslt_.LastError, [&] {
    visitDays.clear();
    fullDates.clear();
    dtBeg = row.value("DT_BEG");
    dtEnd = row.value("DT_END");
    const VisitRow line = LineOf(row);
    const OInt prsCd = IntOf(row.value("PRS_CD"));
    const std::vector<VisitRow>& rows = prsCd ? RowsOf(*prsCd) : RowsOf(INT32_MIN);
    auto same = [&](const VisitRow& r) {
      return r.reeHd == line.reeHd && Eq(r.usl, line.usl) && Eq(r.dsun, line.dsun);
    };
    // For lines without a payment type, where the contract takes its place.
    auto withoutPayment = [&](const VisitRow& r) {
      return same(r) && Between(r.visDt, line.dtBeg, line.dtEnd) && Eq(r.cntrct, line.cntrct);
    };
    auto ofPayment = [&](const VisitRow& r) {
      // A row with REEACCTP_ID 1 is accepted even outside the line's period; the other conditions
      // still hold for it.
      return same(r) && (Between(r.visDt, line.dtBeg, line.dtEnd) || r.reeAccTp == OInt{1}) &&
             Eq(r.tpp, line.tpp) && Same(r.podr, line.podr);
    };
    for (const auto& r : rows) {
      // Three patterns: no payment type goes by contract, staff set and PODR_ID; a payment type
      // without a case goes by payment type and staff set; a case goes by its id and needs
      // PRSSL_CLOSED to be 0, so a Null there does not match.
      bool listed;
      if (!line.tpp)
        listed = withoutPayment(r) && Same(r.mdPrsSet, line.mdPrsSet) && Same(r.podr, line.podr);
      else if (!line.prssl)
        listed = ofPayment(r) && Same(r.mdPrsSet, line.mdPrsSet);
      else
        listed = r.reeHd == line.reeHd && Eq(r.prssl, line.prssl) && r.prsslClosed == OInt{0};
      if (!listed || !r.visDt) continue;
      AppendDayMonth(visitDays, var::Date{*r.visDt});
      fullDates += var::Date{*r.visDt}.text() + ";";
    }
    // The full list loses its last semicolon, while the day and month list keeps its own.
    if (!fullDates.empty()) fullDates.pop_back();

    const OInt group = IntOf(row.value("USLGRP_CD"));
    // Other groups keep the line's own dates. Group 1 goes on only when the line has an operation,
    // group 3 with or without one.
    if (!(group == 3 || (group == 1 && line.prscsop))) return;
    // The staff set compared as an integer: a Null one is 0.
    const OInt staffAsInt = line.mdPrsSet ? line.mdPrsSet : OInt{0};
    // Four sources for the range: the visit dates of the contract's rows, the operation's dates,
    // the visit dates of the payment type's rows, or DT_BEG and DT_END of the first matching row
    // of the case.
    if (!line.tpp && !line.prscsop) {
      VisitRange(rows, withoutPayment, dtBeg, dtEnd);
    } else if (!line.tpp) {
      FirstRange(
          rows, [&](const VisitRow& r) { return r.opFound && withoutPayment(r); },
          [](const VisitRow& r) { return std::make_pair(r.opBeg, r.opEnd); }, dtBeg, dtEnd);
    } else if (!line.prssl) {
      VisitRange(
          rows, [&](const VisitRow& r) { return ofPayment(r) && Eq(r.mdPrsSet, staffAsInt); },
          dtBeg, dtEnd);
    } else {
      FirstRange(
          rows,
          [&](const VisitRow& r) {
            return same(r) && Eq(r.prssl, line.prssl) && Eq(r.tpp, line.tpp) &&
                   Eq(r.mdPrsSet, staffAsInt) && Same(r.podr, line.podr);
          },
          [](const VisitRow& r) { return std::make_pair(r.dtBeg, r.dtEnd); }, dtBeg, dtEnd);
    }
  });
}

bool TReeCorrector::GetCaseDiagnoses(std::int32_t reeHdId, std::int32_t prsCd,
                                     std::int32_t uslIdRee, const var::Variant& tppCd,
                                     const var::Variant& cntrctId, const var::Variant& dsunCd,
                                     const var::Variant& dtBeg, const var::Variant& dtEnd,
                                     std::string& list) {
  list.clear();
  return Reported(rslt_.LastError, [&] {
    // With neither a payment type nor a contract there is nothing to select by. The empty list is
    // a success, and WritePersonAndDates then falls back to the line's own diagnosis.
    if (tppCd.isNull() && cntrctId.isNull()) return;
    // The payment type goes first; the contract counts only when there is none. The value bound in
    // fourth place below must follow the same choice.
    TDtQuery& q =
        tppCd.isNull() ? Prepared(diagByCntrct_, kDiagByCntrct) : Prepared(diagByTpp_, kDiagByTpp);
    // A Null bound is passed on as Null. BETWEEN then matches no row and the list stays empty.
    const var::Variant beg = dtBeg.isNull() ? var::Variant{} : var::Variant{dtBeg.asDate()};
    const var::Variant end = dtEnd.isNull() ? var::Variant{} : var::Variant{dtEnd.asDate()};
    std::vector<std::string> codes;
    for (q.Open({var::Variant{reeHdId}, var::Variant{prsCd}, var::Variant{uslIdRee},
                 tppCd.isNull() ? cntrctId : tppCd, dsunCd, var::Variant{uslIdRee}, beg, end});
         !q.eof(); q.next())
      codes.push_back(FormatPolicySeries(q.value(0).stringOr("")));
    q.close();
    list = JoinList(codes, ",");
  });
}

// Works on the open row and writes what the address format asks for: 1 and 2 one text per address,
// 4 the separate parts, other formats nothing.
bool TReeCorrector::FillAddresses(ds::MemDataSet& row, std::int32_t addressFormat) {
  return Reported(rslt_.LastError, [&] {
    for (const char* suffix : {"_REG", "_PLC"}) {
      const std::string s = suffix;
      // The two formats share the target ADDR_DESCR_REG or ADDR_DESCR_PLC and differ in the flag
      // given to GetAddressText.
      if (addressFormat == 1 || addressFormat == 2) {
        if (!rslt_.DtMdAddr)
          throw std::runtime_error("Модуль адресов не передан модулю результатов");
        std::string text;
        rslt_.DtMdAddr->GetAddressText(row, s, text, addressFormat == 1);
        row.setValue("ADDR_DESCR" + s, text);
      } else if (addressFormat == 4) {
        const var::Variant addrId = row.value("ADDR_ID" + s);
        TAddressParts parts;
        // Without an address id the parts are split out of the free text, which needs no address
        // module; with an id the module must have been set, or the line fails.
        if (addrId.isNull()) {
          parts = TDtMdAddr::SplitAddressParts(row.value("PRS_ADDR" + s).stringOr(""));
        } else {
          if (!rslt_.DtMdAddr)
            throw std::runtime_error("Модуль адресов не передан модулю результатов");
          parts = rslt_.DtMdAddr->UnpackKladr(addrId, row.value("STRT_ID" + s)).Parts;
        }
        // The town is compared trimmed and in capitals, so "Тюмень" finds its entry and gets the
        // district "Тюменский" and the settlement "Тюмень".
        const std::string town = text::upper(text::trim(parts.TownName));
        for (const TownNames& t : kTowns)
          if (town == t.town) {
            parts.DistrName = t.district;
            parts.NaspnName = t.settlement;
          }
        auto col = [&](const char* name) { return row.value(name + s).stringOr(""); };
        // These part fields have no suffix, so both passes write the same ones and the _PLC pass,
        // which runs second, decides what remains. The order of the two suffixes matters. The word
        // for the district is added after the cut, so the field must hold more than 20 characters.
        row.setValue("DISTR_NAME", Cut(parts.DistrName, 20) + " район");
        row.setValue("NASPN_NAME", Cut(parts.NaspnName, 20));
        row.setValue("STRT_NAME", Cut(parts.StrtName, 30));
        // House, block and building with their letters are joined and then cut to 6: house 125,
        // block 2, building 1 gives "125 2 1", of which "125 2 " is kept.
        row.setValue("HS_NMB",
                     Cut(fmt::format("{}{} {}{} {}{}", col("PRS_HS_NMB"), col("PRS_HS_LIT"),
                                     col("PRS_CRPS_NMB"), col("PRS_CRPS_LIT"), col("PRS_STRN_NMB"),
                                     col("PRS_STRN_LIT")),
                         6));
        row.setValue("KV_NMB", Cut(col("PRS_KV"), 6));
      }
    }
  });
}

bool TReeCorrector::GetInsWarrant(bool byCourse, std::int32_t id, std::string& number,
                                  var::Date& date) {
  number.clear();
  // Today stands in for a warrant without a begin date. It is also what remains when no warrant is
  // found, so callers have to test the number and not the date.
  date = var::Date::today();
  return Reported(rslt_.LastError, [&] {
    TDtQuery& q =
        byCourse ? Prepared(warrByCourse_, kWarrByCourse) : Prepared(warrByVisit_, kWarrByVisit);
    q.Open({var::Variant{id}});
    if (!q.eof()) {
      number = q.value(0).stringOr("");
      if (!q.value(1).isNull()) date = q.value(1).asDate();
    }
    q.close();
  });
}

bool TReeCorrector::GetServiceOperations(std::int32_t uslId, std::string& text) {
  text.clear();
  return Reported(rslt_.LastError, [&] {
    // Stored per service, including the empty text of a service without operations.
    auto it = operationsOf_.find(uslId);
    if (it == operationsOf_.end()) {
      TDtQuery& q = Prepared(operations_, kOperations);
      std::vector<std::string> codes;
      for (q.Open({var::Variant{uslId}}); !q.eof(); q.next())
        codes.push_back(q.value(0).stringOr(""));
      q.close();
      it = operationsOf_.emplace(uslId, JoinList(codes, ",")).first;
    }
    text = it->second;
  });
}

void TReeCorrector::ReadRowNames(const ds::MemDataSet& d, TPersonHistName& patient,
                                 TPersonHistName& representative) {
  const Fields& f = *f_;
  auto v = [&](int field) { return d.value(field); };
  // The names as they were on the day of the row: its visit, its case's or its course's begin.
  const var::Variant prssl = v(f.PRSSL_ID), prscs = v(f.PRSCS_CD);
  // With just a case or just a course its begin date is used, with neither the visit date. A row
  // that has both takes the names of today.
  var::Variant nameDate;
  if (prssl.isNull() && prscs.isNull())
    nameDate = v(f.VIS_DT);
  else if (prscs.isNull())
    nameDate = v(f.PRSSL_DT_BEG);
  else if (prssl.isNull())
    nameDate = v(f.PRSCS_DT_BEG);
  else
    nameDate = var::Date::today();
  const auto prsCd = static_cast<std::int32_t>(v(f.PRS_CD).intOr(0));
  const auto prsCdPar = static_cast<std::int32_t>(v(f.PRS_CD_PAR).intOr(0));
  // Without a day no lookup is made and the names stay as the caller passed them, which is empty
  // in CorrectRow.
  if (!nameDate.isNull() &&
      !GetPersonHistName(prsCd, prsCdPar, nameDate.asDate(), patient, representative))
    throw std::runtime_error(rslt_.LastError);
}

// Decides which of the two date rules ReadRowDates applies. The row's payment type may be either
// of two, while the type of its contract counts only for TPP_CD_OMS.
bool TReeCorrector::IsCompulsory(const ds::MemDataSet& d) {
  const Fields& f = *f_;
  var::Variant contractTpp;
  if (!d.value(f.CNTRCT_ID).isNull()) {
    contractTpp = FirstValue(contract_, kContractTpp, contractTpp_,
                             static_cast<std::int32_t>(d.value(f.CNTRCT_ID).asInt()));
  }
  const var::Variant tpp = d.value(f.TPP_CD);
  // Without the global settings both ids are -1, which keeps the comparisons below free of a null
  // pointer.
  const std::int64_t tppOms = GlbVar ? GlbVar->TPP_CD_OMS : -1;
  const std::int64_t tppBudget = GlbVar ? GlbVar->TPP_CD_BUDGET : -1;
  return (!tpp.isNull() && (tpp.asInt() == tppOms || tpp.asInt() == tppBudget)) ||
         (!contractTpp.isNull() && contractTpp.asInt() == tppOms);
}

// Collects what depends on the row's dates before the row is opened for writing. The order is
// fixed: the job and the diagnoses are looked up with the range that the date rule has just found.
TReeCorrector::RowDates TReeCorrector::ReadRowDates(ds::MemDataSet& d, bool compulsory) {
  const Fields& f = *f_;
  auto v = [&](int field) { return d.value(field); };
  auto fail = [&]() { throw std::runtime_error(rslt_.LastError); };
  RowDates dates;
  if (compulsory) {
    // A compulsory row ends here: its job, profession, diagnoses and full dates stay as RowDates
    // starts them.
    if (!GetCaseVisitDates(d, rslt_.AccSetParams.FmtOutID, dates.begin, dates.end, dates.visitDays))
      fail();
    return dates;
  }
  if (!GetVisitDateSet(d, dates.begin, dates.end, dates.visitDays, dates.fullDates)) fail();
  const auto prsCd = static_cast<std::int32_t>(v(f.PRS_CD).intOr(0));
  if (!dates.begin.isNull()) {
    // The job is the one held on the first day of the range, so the day is part of the key.
    // Without a begin date the lookup is left out.
    const auto key = std::make_pair(prsCd, dates.begin.asDate().days);
    auto it = jobs_.find(key);
    if (it == jobs_.end()) {
      TDtQuery& q = Prepared(jobPrfs_, kJobPrfs);
      const var::Variant date{dates.begin.asDate()};
      q.Open({var::Variant{prsCd}, date, date});
      // A patient without an entry for that day is stored as two Nulls, so the query does not run
      // again for the next row.
      it = jobs_
               .emplace(key, q.eof() ? std::make_pair(var::Variant{}, var::Variant{})
                                     : std::make_pair(q.value(0), q.value(1)))
               .first;
      q.close();
    }
    dates.job = it->second.first;
    dates.profession = it->second.second;
  }
  // Runs last because the range limits the visits whose diagnoses are collected.
  if (!GetCaseDiagnoses(static_cast<std::int32_t>(v(f.REEHD_ID).intOr(0)), prsCd,
                        static_cast<std::int32_t>(v(f.USL_ID_REE).intOr(0)), v(f.TPP_CD),
                        v(f.CNTRCT_ID), v(f.DSUN_CD), dates.begin, dates.end, dates.diagnoses))
    fail();
  return dates;
}

void TReeCorrector::WritePersonAndDates(ds::MemDataSet& d, const TPersonHistName& patient,
                                        const TPersonHistName& representative,
                                        const RowDates& dates) {
  const Fields& f = *f_;
  d.setValue(f.PRS_SURNAME, patient.Surname);
  d.setValue(f.PRS_NAME, patient.Name);
  d.setValue(f.PRS_PATRONYMIC, patient.Patronymic);
  d.setValue(f.PRS_SEX, patient.Sex);
  d.setValue(f.PRS_SURNAME_PAR, representative.Surname);
  d.setValue(f.PRS_NAME_PAR, representative.Name);
  d.setValue(f.PRS_PATRONYMIC_PAR, representative.Patronymic);
  d.setValue(f.PRS_SEX_PAR, representative.Sex);
  d.setValue(f.FMTOUT_ID, rslt_.AccSetParams.FmtOutID);
  const std::string dotted = FormatPolicySeries(d.value(f.DSUN_CD).stringOr(""));
  d.setValue(f.C_DSUN_CD, dotted);
  // Without collected diagnoses the row's own code stands in, so compulsory rows also get this
  // field. The joined list is cut to the declared field size.
  d.setValue(f.DSUN_CD_SET, dates.diagnoses.empty() ? dotted : Cut(dates.diagnoses, f.dsunSetSize));
  d.setValue(f.DT_BEG, dates.begin);
  d.setValue(f.DT_END, dates.end);
  d.setValue(f.JOB_NAME_JOIN, dates.job);
  d.setValue(f.PRFS_NAME, dates.profession);
}

void TReeCorrector::WriteSumsAndPrice(ds::MemDataSet& d, const RowDates& dates) {
  const Fields& f = *f_;
  const TReeAccSetParams& p = rslt_.AccSetParams;
  auto v = [&](int field) { return d.value(field); };
  // -1 stands for a missing service type and matches none of the three transport types.
  const std::int64_t uslTp = v(f.USLTP_ID).intOr(-1);
  const bool transportType = uslTp == 2 || uslTp == 3 || uslTp == 5;
  const std::string region = v(f.RGN_CD).stringOr("");
  // Must come before the special occurrence is read again below. A transport row of region 86 with
  // an empty set becomes "1", which is neither "2" nor "3", so its sum goes to the medical column.
  if (v(f.SPCOCCUR_CD_SET).stringOr("").empty() && transportType &&
      (region == "86" || region == "89"))
    d.setValue(f.SPCOCCUR_CD_SET, "1");
  d.setValue(f.VIS_DT_SET, dates.visitDays);
  d.setValue(f.VIS_DT_SET_FULL, Cut(dates.fullDates, f.fullDatesSize));

  if (!FillAddresses(d, p.AddrFmtID)) throw std::runtime_error(rslt_.LastError);

  const std::string special = text::trim(v(f.SPCOCCUR_CD_SET).stringOr(""));
  // The sum goes into just one of the two columns. This happens before the account price may
  // replace USL_SM, so the column keeps the sum as loaded.
  if (transportType && (special == "2" || special == "3"))
    d.setValue(f.C_USL_SM_TRANSP, v(f.USL_SM));
  else
    d.setValue(f.C_USL_SM_MED, v(f.USL_SM));

  auto given = [&](int field) { return !v(field).stringOr("").empty(); };
  // For format 0, a row without policy series and number takes the account's price, if there is
  // one, as both price and sum. The new sum is also what CorrectRow adds to the total.
  if (p.FmtOutID == 0 && !given(f.PRSINS_POLICY_SER) && !given(f.PRSINS_POLICY_NMB) &&
      !p.ReeAccPrice.isNull()) {
    d.setValue(f.C_USL_PRICE, p.ReeAccPrice);
    d.setValue(f.USL_SM, p.ReeAccPrice);
  } else {
    // CLCR_CD chooses the price: 1 or Null the service's price, 2 the course's price, another
    // value the sum itself.
    const std::int64_t how = v(f.CLCR_CD).intOr(1);
    d.setValue(f.C_USL_PRICE, how == 1   ? v(f.USLPR_PRICE)
                              : how == 2 ? v(f.PRSCS_PRICE)
                                         : v(f.USL_SM));
  }
}

void TReeCorrector::WriteDocumentAndFullName(ds::MemDataSet& d, const TPersonHistName& patient,
                                             const TPersonHistName& representative) {
  const Fields& f = *f_;
  auto v = [&](int field) { return d.value(field); };
  auto given = [&](int field) { return !v(field).stringOr("").empty(); };
  // A document type alone gives no description; a series or a number must be there too.
  if (!v(f.DCMPRS_ID).isNull() && (given(f.PRS_PASP_SER) || given(f.PRS_PASP_NMB)))
    d.setValue(f.C_DCMPRS_DESCR,
               fmt::format("{} {} №{}", v(f.DCMPRS_NAME).stringOr(""),
                           v(f.PRS_PASP_SER).stringOr(""), v(f.PRS_PASP_NMB).stringOr("")));
  // The representative follows after a slash only when it is another person: "A B C / D E F". Two
  // Null ids both read as 0 and count as the same person.
  const std::string parPart =
      v(f.PRS_CD).intOr(0) == v(f.PRS_CD_PAR).intOr(0)
          ? std::string{}
          : fmt::format(" / {} {} {}", representative.Surname.stringOr(""),
                        representative.Name.stringOr(""), representative.Patronymic.stringOr(""));
  d.setValue(f.C_FIO,
             fmt::format("{} {} {}{}", patient.Surname.stringOr(""), patient.Name.stringOr(""),
                         patient.Patronymic.stringOr(""), parPart));
}

void TReeCorrector::WriteResults(ds::MemDataSet& d) {
  const Fields& f = *f_;
  auto v = [&](int field) { return d.value(field); };
  const var::Variant prssl = v(f.PRSSL_ID);
  // The examination type is looked up only for a row that has both the examination result and a
  // case; a case without such a type gets Null.
  if (!v(f.RSLTSLDSP_ID).isNull() && !prssl.isNull()) {
    d.setValue(f.DSPTP_ID,
               FirstValue(dspTp_, kDspTp, dspTpOf_, static_cast<std::int32_t>(prssl.asInt())));
  }
  // A hospital stay of a patient from another region under format 0: its result and outcome
  // take the codes of the other region's list.
  if (v(f.USLTP_ID).intOr(-1) == 1 && rslt_.AccSetParams.FmtOutID == 0 && GlbVar &&
      v(f.RGN_CD).stringOr("") != GlbVar->RGN_CD_MAIN) {
    if (v(f.RSLTOBR_ID).intOr(0) == 300) d.setValue(f.RSLTOBR_ID, 301);
    // Read once before the changes, so at most one replacement applies. Outcomes other than 105,
    // 205 and 307 stay as they are.
    const std::int64_t outcome = v(f.ISHDZAB_ID).intOr(0);
    if (outcome == 105)
      d.setValue(f.ISHDZAB_ID, 104);
    else if (outcome == 205)
      d.setValue(f.ISHDZAB_ID, 204);
    else if (outcome == 307)
      d.setValue(f.ISHDZAB_ID, 305);
  }
}

void TReeCorrector::WriteCsgCoefficients(ds::MemDataSet& d) {
  const Fields& f = *f_;
  auto v = [&](int field) { return d.value(field); };
  const std::int64_t group = v(f.USLGRP_CD).intOr(0);
  // The coefficients belong to service groups 1 and 2 with a CSG_ID; on other rows the eight
  // fields are not touched.
  if ((group != 1 && group != 2) || v(f.CSG_ID).isNull()) return;
  const auto course = static_cast<std::int32_t>(v(f.PRSCS_CD).intOr(0));
  // Many rows share a course, so its end date is asked for once. A failed lookup throws before
  // anything is stored.
  auto end = courseEnd_.find(course);
  if (end == courseEnd_.end()) {
    var::Date date;
    if (!rslt_.AppProcObj->GetCourseEndDate(course, date))
      throw std::runtime_error(rslt_.AppProcObj->LastError);
    end = courseEnd_.emplace(course, date).first;
  }
  const auto csg = static_cast<std::int32_t>(v(f.CSG_ID).asInt());
  const auto usl = static_cast<std::int32_t>(v(f.USL_ID_REE).intOr(0));
  // The end date is part of the key because LoadCoeff reads the coefficients for that day; the
  // same group and service can have other values for another course.
  const auto key = std::make_tuple(csg, usl, end->second.days);
  auto c = coeffs_.find(key);
  if (c == coeffs_.end()) {
    // The shared loader has to be pointed at the group before LoadCoeff. Its values are copied out
    // at once, as the next key overwrites them.
    coeff_->SetParentID(csg);
    if (!coeff_->LoadCoeff(usl, end->second)) throw std::runtime_error(coeff_->LoadError);
    const TClinStatGrpCoeff& k = *coeff_;
    c = coeffs_
            .emplace(key, std::vector<var::Variant>{int{k.VerKsg}, int{k.KsgPg}, k.KoefZ, k.Bztsz,
                                                    k.KoefUp, k.KoefD, k.KoefU, int{k.SlK}})
            .first;
  }
  // Positions 0 to 7 follow the list stored above; a value added there needs its line here.
  const std::vector<var::Variant>& k = c->second;
  d.setValue(f.VER_KSG, k[0]);
  d.setValue(f.KSG_PG, k[1]);
  d.setValue(f.KOEF_Z, k[2]);
  d.setValue(f.BZTSZ, k[3]);
  d.setValue(f.KOEF_UP, k[4]);
  d.setValue(f.KOEF_D, k[5]);
  d.setValue(f.KOEF_U, k[6]);
  d.setValue(f.SL_K, k[7]);
}

void TReeCorrector::WriteVoluntaryInsurance(ds::MemDataSet& d) {
  const Fields& f = *f_;
  auto v = [&](int field) { return d.value(field); };
  auto fail = [&]() { throw std::runtime_error(rslt_.LastError); };
  const var::Variant tpp = v(f.TPP_CD), prscs = v(f.PRSCS_CD);
  // Applies to one payment type; without the global settings the step does nothing.
  if (tpp.isNull() || !GlbVar || tpp.asInt() != GlbVar->TPP_CD_DMS) return;
  std::string number;
  var::Date date;
  bool asked = false;
  // The visit decides before the course: a row with a visit id whose visit has no warrant does not
  // go on to the course's warrant.
  if (!v(f.VISUSL_ID).isNull()) {
    asked = true;
    if (!GetInsWarrant(false, static_cast<std::int32_t>(v(f.VISUSL_ID).asInt()), number, date))
      fail();
  } else if (!prscs.isNull()) {
    asked = true;
    if (!GetInsWarrant(true, static_cast<std::int32_t>(prscs.asInt()), number, date)) fail();
  }
  if (asked && !number.empty()) {
    d.setValue(f.PRSINSW_NMB, number);
    d.setValue(f.PRSINSW_DT_BEG, date);
  }
  // A code that is already there is kept; otherwise the service's operation codes are joined with
  // commas and cut to the field's size.
  if (v(f.USL_CD_NOM).stringOr("").empty()) {
    std::string operations;
    if (!GetServiceOperations(static_cast<std::int32_t>(v(f.USL_ID_REE).intOr(0)), operations))
      fail();
    d.setValue(f.USL_CD_NOM, Cut(operations, f.nomSize));
  }
}

// Names, dates and diagnoses are read first, so a failure among them leaves the row unopened. The
// write steps make lookups too, and a failure there leaves the row open for CorrectReeData to
// cancel.
void TReeCorrector::CorrectRow(ds::MemDataSet& d, var::Decimal& total) {
  const Fields& f = *f_;
  TPersonHistName patient, representative;
  ReadRowNames(d, patient, representative);
  const RowDates dates = ReadRowDates(d, IsCompulsory(d));

  d.edit();
  WritePersonAndDates(d, patient, representative, dates);
  WriteSumsAndPrice(d, dates);
  WriteDocumentAndFullName(d, patient, representative);
  WriteResults(d);
  WriteCsgCoefficients(d);
  WriteVoluntaryInsurance(d);
  d.post();
  // Added after the post, because WriteSumsAndPrice may have replaced the sum. The units are
  // hundredths: 150.25 adds 15025. A Null sum adds nothing.
  if (!d.value(f.USL_SM).isNull()) total.units += d.value(f.USL_SM).asDecimal(2).units;
}

// Visit rows and field indexes are read anew for each pass, while the stored names, jobs,
// operations and coefficients stay with the object and serve the next pass too.
bool TReeCorrector::CorrectReeData(ds::MemDataSet& dataSet, var::Decimal& total) {
  total = var::Decimal{0, 2};
  rslt_.LastError.clear();
  GlobalIndic indic;
  try {
    // Stands first because the row steps reach the fields through this object, and because a wrong
    // layout should fail before any query is run.
    f_ = std::make_unique<Fields>(dataSet);
    coeff_->Init();
    LoadVisitRows(dataSet);
    indic->SetPrefix("Корректировка НД...");
    indic->SetMax(dataSet.recordCount());
    indic->Show();
    for (dataSet.first(); !dataSet.eof(); dataSet.next()) {
      CorrectRow(dataSet, total);
      indic->StepIt();
    }
    // The sort order is set after the last row: the pass changes the names the dataset is sorted
    // by, and sorting earlier could move rows under the running loop.
    dataSet.setIndexFields(kReeSortIndexFields);
    dataSet.first();
    return true;
  } catch (const std::exception& e) {
    // Drops the half-written row, if one is open. Rows posted before it stay corrected, so after
    // false the dataset is a mix and has to be loaded again.
    if (dataSet.active() && dataSet.state() != ds::MemDataSet::State::Browse) dataSet.cancel();
    rslt_.LastError = e.what();
    return false;
  }
}
