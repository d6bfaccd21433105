/*
 * Reads one oncology record by its key and then hands over to its list of services, which brings
 * in the levels below. The constructor builds the list and the shared queries, links them and ends
 * in Init, the state from which a load starts. Load lets ReadRow fill the fields and then reads
 * the services under the same FID. SetSQL offers the same columns to readers of many records,
 * while the insert and its exists check are built as text from the current fields.
 */
#include "model/pers_sl_onc.h"

#include <fmt/format.h>

#include "data/dtmdobj.h"
#include "data/sql_text.h"

namespace {

// The text runs on through the FROM clause, so what is appended to it can be joins and conditions
// but not further columns.
const char* const kColumns =
    "PrsSlOnc.PRS_ID, PrsSlOnc.PRSSLONC_SUSP, PrsSlOnc.ONCRSN_ID, PrsSlOnc.ONCSTG_ID, "
    "PrsSlOnc.PRSSLONC_MTSS_RMT, PrsSlOnc.ONCTMR_ID, PrsSlOnc.ONCND_ID, PrsSlOnc.ONCMTS_ID, "
    "PrsSlOnc.PRSSLONC_DOSE, PrsSlOnc.PRSSLONC_FRAC_CNT, PrsSlOnc.PRSSLONC_WEIGHT, "
    "PrsSlOnc.PRSSLONC_HEIGHT, PrsSlOnc.PRSSLONC_BSA FROM PERSSLONC PrsSlOnc";
const std::string kLoad = std::string{"SELECT "} + kColumns + " WHERE (PrsSlOnc.PRSSLONC_ID = ?)";

}  // namespace

TPrsSlOnc::TPrsSlOnc(TDtMdObj* dtMdObj)
    : TObjModel(dtMdObj),
      UslLst(std::make_unique<TPrsSlOncUslLst>(dtMdObj)),
      FTreeQueries(dtMdObj ? std::make_unique<OncTreeQueries>(*dtMdObj) : nullptr) {
  // The list gets a bare pointer to queries owned here, so this waits until both members exist.
  UslLst->SetTree(FTreeQueries.get());
  TPrsSlOnc::Init();
}

// The services (whose drugs and injections may stand on the tree's queries) go before the
// queries.
TPrsSlOnc::~TPrsSlOnc() {
  // Members are destroyed in reverse order of declaration, which would free FTreeQueries before
  // UslLst; the explicit reset turns that round.
  UslLst.reset();
}

int TPrsSlOnc::GetNewID() {
  return NextGeneratorValue(Query(), "SELECT GEN_ID(GEN_PRSSLONC_ID, 1) FROM RDB$DATABASE");
}

std::unique_ptr<TObjModel> TPrsSlOnc::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TPrsSlOnc>(dtMdObj);
}

void TPrsSlOnc::Init() {
  TObjModel::Init();
  Susp = false;
  OncRsnID = OncStgID = OncTmrID = OncNdID = OncMtsID = {};
  MtssRmt = false;
  Dose = FracCnt = Weight = Height = Bsa = {};
  DsunCd = OncDt = PrsSlID = PrsCsID = VisUslID = {};
  AddLoadWith(odPrsSlOncUsl);
  if (UslLst) UslLst->Clear();
}

// The placeholders after the optional columns have no operator before them: the helpers supply the
// comparison together with the value.
void TPrsSlOnc::GetSQLExistsInsert(std::string& sql) {
  sql = fmt::format(
      "SELECT PRSSLONC_ID FROM PERSSLONC WHERE (PRS_ID = {}) AND (DSUN_CD {}) AND (PRSSLONC_DT "
      "{}) AND (VISUSL_ID {}) AND (PRSSL_ID {}) AND (PRSCS_ID {})",
      FParentID, VarToSQLCondStr(DsunCd), VarToSQLCondStr(OncDt), VarToSQLCond(VisUslID),
      VarToSQLCond(PrsSlID), VarToSQLCond(PrsCsID));
}

void TPrsSlOnc::GetSQLInsert(std::string& sql) {
  sql = fmt::format(
      "INSERT INTO PERSSLONC (PRSSLONC_ID, PRS_ID, DSUN_CD, PRSSLONC_DT, ONCRSN_ID, ONCSTG_ID, "
      "ONCTMR_ID, ONCND_ID, ONCMTS_ID, VISUSL_ID, PRSSL_ID, PRSCS_ID) VALUES({}, {}, {}, {}, {}, "
      "{}, {}, {}, {}, {}, {}, {})",
      FID, FParentID, VarToSQLStr(DsunCd), VarToSQLStr(OncDt), VarToSQL(OncRsnID),
      VarToSQL(OncStgID), VarToSQL(OncTmrID), VarToSQL(OncNdID), VarToSQL(OncMtsID),
      VarToSQL(VisUslID), VarToSQL(PrsSlID), VarToSQL(PrsCsID));
}

// Expects all the columns of kColumns, without a check for absent ones. A Null PRS_ID becomes -1.
// The record's own key is not set here, so a reader of SetSQL rows takes it from OWNER_ID.
void TPrsSlOnc::ReadRow(const ds::DataSet& row) {
  SetParentID(static_cast<int>(row.value("PRS_ID").intOr(-1)));
  Susp = FlagOf(row.value("PRSSLONC_SUSP"));
  OncRsnID = row.value("ONCRSN_ID");
  OncStgID = row.value("ONCSTG_ID");
  MtssRmt = FlagOf(row.value("PRSSLONC_MTSS_RMT"));
  OncTmrID = row.value("ONCTMR_ID");
  OncNdID = row.value("ONCND_ID");
  OncMtsID = row.value("ONCMTS_ID");
  Dose = row.value("PRSSLONC_DOSE");
  FracCnt = row.value("PRSSLONC_FRAC_CNT");
  Weight = row.value("PRSSLONC_WEIGHT");
  Height = row.value("PRSSLONC_HEIGHT");
  Bsa = row.value("PRSSLONC_BSA");
}

// There is no ORDER BY, so rows are to be matched by OWNER_ID and not by their place in the id
// list.
std::string TPrsSlOnc::SetSQL() {
  return std::string{"SELECT PrsSlOnc.PRSSLONC_ID AS OWNER_ID, "} + kColumns +
         " INNER JOIN ID_LIST(?) K ON (K.ID = PrsSlOnc.PRSSLONC_ID)";
}

bool TPrsSlOnc::Load() {
  auto read = [this](const ds::DataSet& row) { ReadRow(row); };
  if (!LoadByKey(*this, kLoad, read, FErrorMsg)) return false;
  // The services of the id are read also when the record itself has no row.
  return LoadChildList(*UslLst, FID, FLoadWith, odPrsSlOncUsl, FErrorMsg);
}
