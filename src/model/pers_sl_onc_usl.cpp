/*
 * Reads the services of an oncology record, singly by key or as rows of a list, and continues from
 * each service to its drugs. The list opens one dataset for its parent through OpenLevel; a
 * service takes its fields from the current row in ReadRow and then loads MedLst under the ID it
 * has just read. ReadRow is shared by both ways of loading, so it accepts rows with differing
 * columns. Init has to come before a reused object is loaded, because absent columns and missing
 * rows leave the old values standing.
 */
#include "model/pers_sl_onc_usl.h"

#include <fmt/format.h>

#include "data/dtmdobj.h"
#include "data/sql_text.h"

namespace {

// The service's own key is left out because a load by key already knows it; the list queries add
// it themselves.
const char* const kColumns =
    "PrsSlOncUsl.PRSSLONC_ID, PrsSlOncUsl.ONCUSLTP_ID, PrsSlOncUsl.ONCUSLHTP_ID, "
    "PrsSlOncUsl.ONCLNMDTHR_ID, PrsSlOncUsl.ONCCLMDTHR_ID, PrsSlOncUsl.ONCRDTHRTP_ID, "
    "PrsSlOncUsl.PRSSLONCUSL_PPTR, PrsSlOnc.PRSSLONC_DT";
// The record is joined for its date alone. As an inner join it also means that a service without
// its record row is not found.
const char* const kFrom =
    " FROM PERSSLONCUSL PrsSlOncUsl INNER JOIN PERSSLONC PrsSlOnc ON (PrsSlOnc.PRSSLONC_ID = "
    "PrsSlOncUsl.PRSSLONC_ID)";
const std::string kLoad =
    std::string{"SELECT "} + kColumns + kFrom + " WHERE (PrsSlOncUsl.PRSSLONCUSL_ID = ?)";
// The key order keeps the numbering of the services the same from one load to the next.
const std::string kList =
    std::string{"SELECT "} + kColumns + ", PrsSlOncUsl.PRSSLONCUSL_ID" + kFrom +
    " WHERE (PrsSlOncUsl.PRSSLONC_ID = ?) ORDER BY PrsSlOncUsl.PRSSLONCUSL_ID";
// Gives the ids in the same key order as kList, so both ways of filling the list number the
// services alike.
const std::string kFill =
    "SELECT PRSSLONCUSL_ID FROM PERSSLONCUSL WHERE PRSSLONC_ID = ? ORDER BY PRSSLONCUSL_ID";

}  // namespace

TPrsSlOncUsl::TPrsSlOncUsl(TDtMdObj* dtMdObj)
    : TObjModel(dtMdObj), MedLst(std::make_unique<TPrsSlOncUslMedLst>(dtMdObj)) {
  TPrsSlOncUsl::Init();
}

int TPrsSlOncUsl::GetNewID() {
  return NextGeneratorValue(Query(), "SELECT GEN_ID(GEN_PRSSLONCUSL_ID, 1) FROM RDB$DATABASE");
}

std::unique_ptr<TObjModel> TPrsSlOncUsl::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TPrsSlOncUsl>(dtMdObj);
}

// The base Init runs first, so that the drugs' code is added to a freshly reset LoadWith. The
// value -1 stands for no kind of service, and ReadRow uses it for a Null too.
void TPrsSlOncUsl::Init() {
  TObjModel::Init();
  UslTpID = -1;
  UslHTpID = {};
  LnMdThrID = {};
  ClMdThrID = {};
  RdThrTpID = {};
  Pptr = false;
  OncDt = var::Date::today();
  AddLoadWith(odPrsSlOncUslMed);
  if (MedLst) MedLst->Clear();
}

// A service counts as present by record and kind alone. With FParentID 40 and UslTpID 2, a row for
// 40 and 2 matches whatever its other type columns hold.
void TPrsSlOncUsl::GetSQLExistsInsert(std::string& sql) {
  sql = fmt::format(
      "SELECT PRSSLONCUSL_ID FROM PERSSLONCUSL WHERE (PRSSLONC_ID = {}) AND (ONCUSLTP_ID = {})",
      FParentID, UslTpID);
}

void TPrsSlOncUsl::GetSQLInsert(std::string& sql) {
  sql = fmt::format(
      "INSERT INTO PERSSLONCUSL (PRSSLONCUSL_ID, PRSSLONC_ID, ONCUSLTP_ID, ONCUSLHTP_ID, "
      "ONCLNMDTHR_ID, ONCCLMDTHR_ID, ONCRDTHRTP_ID, PRSSLONCUSL_PPTR) VALUES ({}, {}, {}, {}, {}, "
      "{}, {}, {})",
      FID, FParentID, UslTpID, VarToSQL(UslHTpID), VarToSQL(LnMdThrID), VarToSQL(ClMdThrID),
      VarToSQL(RdThrTpID), BoolToInt(Pptr));
}

// The owner is written as well, so a changed FParentID moves the service to another record. OncDt
// is left out because that date belongs to PERSSLONC.
void TPrsSlOncUsl::GetSQLUpdate(std::string& sql) {
  sql = fmt::format(
      "UPDATE PERSSLONCUSL SET PRSSLONC_ID = {}, ONCUSLTP_ID = {}, ONCUSLHTP_ID = {}, "
      "ONCLNMDTHR_ID = {}, ONCCLMDTHR_ID = {}, ONCRDTHRTP_ID = {}, PRSSLONCUSL_PPTR = {} WHERE "
      "PRSSLONCUSL_ID = {}",
      FParentID, UslTpID, VarToSQL(UslHTpID), VarToSQL(LnMdThrID), VarToSQL(ClMdThrID),
      VarToSQL(RdThrTpID), BoolToInt(Pptr), FID);
}

void TPrsSlOncUsl::GetSQLDelete(std::string& sql) {
  sql = fmt::format("DELETE FROM PERSSLONCUSL WHERE (PRSSLONCUSL_ID = {})", FID);
}

// The presence checks let one reader serve kLoad, which lacks PRSSLONCUSL_ID, and the list
// queries, which have it. In the first case the ID set by the caller stays.
void TPrsSlOncUsl::ReadRow(const ds::DataSet& row) {
  auto has = [&row](const char* name) { return DataSetHasField(row, name); };
  if (has("PRSSLONCUSL_ID")) SetID(static_cast<int>(row.value("PRSSLONCUSL_ID").asInt()));
  if (has("PRSSLONC_ID")) SetParentID(static_cast<int>(row.value("PRSSLONC_ID").asInt()));
  if (has("ONCUSLTP_ID")) UslTpID = static_cast<int>(row.value("ONCUSLTP_ID").intOr(-1));
  if (has("ONCUSLHTP_ID")) UslHTpID = row.value("ONCUSLHTP_ID");
  if (has("ONCLNMDTHR_ID")) LnMdThrID = row.value("ONCLNMDTHR_ID");
  if (has("ONCCLMDTHR_ID")) ClMdThrID = row.value("ONCCLMDTHR_ID");
  if (has("ONCRDTHRTP_ID")) RdThrTpID = row.value("ONCRDTHRTP_ID");
  if (has("PRSSLONCUSL_PPTR")) Pptr = FlagOf(row.value("PRSSLONCUSL_PPTR"));
  if (has("PRSSLONC_DT")) {
    var::Variant date = row.value("PRSSLONC_DT");
    // A Null date keeps the value OncDt already had, which is today's date if Init was the last to
    // set it.
    if (!date.isNull()) OncDt = date.asDate();
  }
}

bool TPrsSlOncUsl::Load() {
  return LoadParentByKey(
      *this, kLoad, [this](const ds::DataSet& row) { ReadRow(row); }, *MedLst, odPrsSlOncUslMed,
      FErrorMsg);
}

// The row is read before the drugs because it supplies the ID by which they are found.
bool TPrsSlOncUsl::LoadFromDataSet(ds::DataSet& dataSet) {
  return LoadParentFromDataSet(
      *this, dataSet, [this](const ds::DataSet& row) { ReadRow(row); }, *MedLst, odPrsSlOncUslMed,
      FErrorMsg);
}

// ---------------------------------------------------------------------------------------------

TPrsSlOncUslLst::TPrsSlOncUslLst(TDtMdObj* dtMdObj)
    : OncTreeList(CreateObjModel<TPrsSlOncUsl>, dtMdObj, "PrsSlOncUslLst", "PrsSlOncUslObj") {}

bool TPrsSlOncUslLst::FillList() {
  return FillByParent(kFill);
}

// ORDER BY 1 refers to OWNER_ID by position, so that column has to stay first. If record 7 has
// services 31 and 12 and record 3 has service 20, the rows come as 3/20, 7/12, 7/31, and a reader
// can split them wherever the owner changes.
std::string TPrsSlOncUslLst::SetSQL() {
  return std::string{"SELECT PrsSlOncUsl.PRSSLONC_ID AS OWNER_ID, "} + kColumns +
         ", PrsSlOncUsl.PRSSLONCUSL_ID" + kFrom +
         " INNER JOIN ID_LIST(?) K ON (K.ID = PrsSlOncUsl.PRSSLONC_ID) ORDER BY 1, "
         "PrsSlOncUsl.PRSSLONCUSL_ID";
}

// Without a tree the level is passed as null; with one, the lists of services share its Services
// query.
ds::DataSet* TPrsSlOncUslLst::GetDataSet() {
  return OpenLevel(FTree ? &FTree->Services : nullptr, kList);
}
