/*
 * Reads the drugs of an oncology service together with the codes of preparation and scheme, and
 * continues from each drug to its injections. The codes and the date come from joined tables and
 * are for reading only: the insert and update write just the ids. Load and LoadFromDataSet both
 * pass through ReadRow and then load InjLst under the drug's ID. For the list, GetDataSet supplies
 * rows already joined and filtered, while FillList supplies bare ids.
 */
#include "model/pers_sl_onc_usl_med.h"

#include <fmt/format.h>

#include "data/dtmdobj.h"

namespace {

// MDPREP_CD and MDTHRSCH_CD also serve the ORDER BY of the DISTINCT queries, which may sort only
// by selected columns, so they cannot be dropped from here alone.
const char* const kColumns =
    "PrsSlOncUslMd.PRSSLONCUSL_ID, PrsSlOncUslMd.MDPREP_ID, PrsSlOncUslMd.MDTHRSCH_ID, "
    "MdPrep.MDPREP_CD, MdThrSch.MDTHRSCH_CD, MdPrepSch.MDPREPSCH_CD_EXT, PrsSlOnc.PRSSLONC_DT";
// The scheme pair is joined by the scheme's code; a pair without an extended code hides the drug.
const char* const kFrom =
    " FROM PERSSLONCUSLMED PrsSlOncUslMd INNER JOIN PERSSLONCUSL PrsSlOncUsl ON "
    "(PrsSlOncUsl.PRSSLONCUSL_ID = PrsSlOncUslMd.PRSSLONCUSL_ID) INNER JOIN PERSSLONC PrsSlOnc ON "
    "(PrsSlOnc.PRSSLONC_ID = PrsSlOncUsl.PRSSLONC_ID) INNER JOIN MEDPREP MdPrep ON "
    "(MdPrep.MDPREP_ID = PrsSlOncUslMd.MDPREP_ID) INNER JOIN MEDTHRSCH MdThrSch ON "
    "(MdThrSch.MDTHRSCH_ID = PrsSlOncUslMd.MDTHRSCH_ID) INNER JOIN MEDPREPSCH MdPrepSch ON "
    "(MdPrepSch.MDPREP_ID = PrsSlOncUslMd.MDPREP_ID) AND (MdPrepSch.MDTHRSCH_CD = "
    "MdThrSch.MDTHRSCH_CD)";
// A drug whose pair has no extended code gives no row here, so its fields stay as they were before
// the load.
const std::string kLoad = std::string{"SELECT "} + kColumns + kFrom +
                          " WHERE (PrsSlOncUslMd.PRSSLONCUSLMD_ID = ?) AND "
                          "(MdPrepSch.MDPREPSCH_CD_EXT IS NOT NULL)";
// The join to MEDPREPSCH can match several rows for one drug, and DISTINCT folds those that agree
// in all the selected columns. Two pair rows with the same extended code give one row for the
// drug; two rows with different codes still give two.
const std::string kList = std::string{"SELECT DISTINCT PrsSlOncUslMd.PRSSLONCUSLMD_ID, "} +
                          kColumns + kFrom +
                          " WHERE (PrsSlOncUslMd.PRSSLONCUSL_ID = ?) AND "
                          "(MdPrepSch.MDPREPSCH_CD_EXT IS NOT NULL) "
                          "ORDER BY MdPrep.MDPREP_CD, MdThrSch.MDTHRSCH_CD";
// Reads the drug table alone: the ids come in key order, not code order, and the extended code
// plays no part in the choice.
const std::string kFill =
    "SELECT DISTINCT PRSSLONCUSLMD_ID FROM PERSSLONCUSLMED WHERE PRSSLONCUSL_ID = ? "
    "ORDER BY PRSSLONCUSLMD_ID";

}  // namespace

TPrsSlOncUslMed::TPrsSlOncUslMed(TDtMdObj* dtMdObj)
    : TObjModel(dtMdObj), InjLst(std::make_unique<TPrsSlOncUslMedInjLst>(dtMdObj)) {
  TPrsSlOncUslMed::Init();
}

int TPrsSlOncUslMed::GetNewID() {
  return NextGeneratorValue(Query(), "SELECT GEN_ID(GEN_PRSSLONCUSLMD_ID, 1) FROM RDB$DATABASE");
}

std::unique_ptr<TObjModel> TPrsSlOncUslMed::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TPrsSlOncUslMed>(dtMdObj);
}

// The codes are cleared together with the ids, so a reused object cannot show the codes of the
// previous drug when the next key has no row. The child code is added after the base Init.
void TPrsSlOncUslMed::Init() {
  TObjModel::Init();
  MdPrepID = -1;
  MdPrepCd.clear();
  MdPrepSchCdExt.clear();
  MdThrSchID = -1;
  MdThrSchCd.clear();
  OncDt = var::Date::today();
  AddLoadWith(odPrsSlOncUslMedInj);
  if (InjLst) InjLst->Clear();
}

// Service, scheme and preparation together identify a drug, so the same preparation may stand in
// one service under two schemes.
void TPrsSlOncUslMed::GetSQLExistsInsert(std::string& sql) {
  sql = fmt::format(
      "SELECT PRSSLONCUSLMD_ID FROM PERSSLONCUSLMED WHERE (PRSSLONCUSL_ID = {}) AND "
      "(MDTHRSCH_ID = {}) AND (MDPREP_ID = {})",
      FParentID, MdThrSchID, MdPrepID);
}

void TPrsSlOncUslMed::GetSQLInsert(std::string& sql) {
  sql = fmt::format(
      "INSERT INTO PERSSLONCUSLMED (PRSSLONCUSLMD_ID, PRSSLONCUSL_ID, MDTHRSCH_ID, MDPREP_ID) "
      "VALUES ({}, {}, {}, {})",
      FID, FParentID, MdThrSchID, MdPrepID);
}

// FParentID is among the values set, so it has to hold the service's id even when just the scheme
// or preparation changes.
void TPrsSlOncUslMed::GetSQLUpdate(std::string& sql) {
  sql = fmt::format(
      "UPDATE PERSSLONCUSLMED SET PRSSLONCUSL_ID = {}, MDTHRSCH_ID = {}, MDPREP_ID = {} WHERE "
      "(PRSSLONCUSLMD_ID = {})",
      FParentID, MdThrSchID, MdPrepID, FID);
}

void TPrsSlOncUslMed::GetSQLDelete(std::string& sql) {
  sql = fmt::format("DELETE FROM PERSSLONCUSLMED WHERE (PRSSLONCUSLMD_ID = {})", FID);
}

// Columns the row lacks are skipped; a Null preparation or scheme id becomes -1. The key is
// present in list rows but not in those of kLoad, where the ID given by the caller remains in
// force.
void TPrsSlOncUslMed::ReadRow(const ds::DataSet& row) {
  auto has = [&row](const char* name) { return DataSetHasField(row, name); };
  if (has("PRSSLONCUSLMD_ID")) SetID(static_cast<int>(row.value("PRSSLONCUSLMD_ID").asInt()));
  if (has("PRSSLONCUSL_ID")) SetParentID(static_cast<int>(row.value("PRSSLONCUSL_ID").asInt()));
  if (has("MDPREP_ID")) MdPrepID = static_cast<int>(row.value("MDPREP_ID").intOr(-1));
  if (has("MDTHRSCH_ID")) MdThrSchID = static_cast<int>(row.value("MDTHRSCH_ID").intOr(-1));
  if (has("MDPREP_CD")) MdPrepCd = row.value("MDPREP_CD").text();
  if (has("MDTHRSCH_CD")) MdThrSchCd = row.value("MDTHRSCH_CD").text();
  if (has("MDPREPSCH_CD_EXT")) MdPrepSchCdExt = row.value("MDPREPSCH_CD_EXT").text();
  if (has("PRSSLONC_DT")) {
    var::Variant date = row.value("PRSSLONC_DT");
    // Skipping the Null leaves the date from Init or from an earlier row in place.
    if (!date.isNull()) OncDt = date.asDate();
  }
}

// The injections are looked up by ID and not through the row, so they are read even when the
// filter of kLoad hides the drug.
bool TPrsSlOncUslMed::Load() {
  return LoadParentByKey(
      *this, kLoad, [this](const ds::DataSet& row) { ReadRow(row); }, *InjLst, odPrsSlOncUslMedInj,
      FErrorMsg);
}

// ReadRow has to set the ID first, since the injections are then sought under it.
bool TPrsSlOncUslMed::LoadFromDataSet(ds::DataSet& dataSet) {
  return LoadParentFromDataSet(
      *this, dataSet, [this](const ds::DataSet& row) { ReadRow(row); }, *InjLst,
      odPrsSlOncUslMedInj, FErrorMsg);
}

// ---------------------------------------------------------------------------------------------

TPrsSlOncUslMedLst::TPrsSlOncUslMedLst(TDtMdObj* dtMdObj)
    : OncTreeList(CreateObjModel<TPrsSlOncUslMed>, dtMdObj, "PrsSlOncUslMedLst",
                  "PrsSlOncUslMedObj") {}

bool TPrsSlOncUslMedLst::FillList() {
  return FillByParent(kFill);
}

// The id list holds records, but OWNER_ID is the service one level below. For record 7 with
// services 12 and 31, passing 7 returns the drugs of 12 and then those of 31, each group sorted by
// preparation code and scheme code. The join can use PrsSlOncUsl because kFrom already brings it
// in.
std::string TPrsSlOncUslMedLst::SetSQL() {
  return std::string{
             "SELECT DISTINCT PrsSlOncUslMd.PRSSLONCUSL_ID AS OWNER_ID, "
             "PrsSlOncUslMd.PRSSLONCUSLMD_ID, "} +
         kColumns + kFrom +
         " INNER JOIN ID_LIST(?) K ON (K.ID = PrsSlOncUsl.PRSSLONC_ID) WHERE "
         "(MdPrepSch.MDPREPSCH_CD_EXT IS NOT NULL) ORDER BY 1, MdPrep.MDPREP_CD, "
         "MdThrSch.MDTHRSCH_CD";
}

// Lists under one tree share its Drugs query, so the statement text has to be the same for all of
// them, with the service as its one parameter.
ds::DataSet* TPrsSlOncUslMedLst::GetDataSet() {
  return OpenLevel(FTree ? &FTree->Drugs : nullptr, kList);
}
