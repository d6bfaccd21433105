/*
 * Reads the injections of a drug with the price in force on the injection's date, and builds the
 * statements that store them. This is the lowest level of the tree, so loading ends with the row
 * itself and no child list follows. Load and LoadFromDataSet share ReadRow, which skips absent
 * columns and turns Null quantities and prices into zero. The price is looked up on every read and
 * is not part of the insert or update.
 */
#include "model/pers_sl_onc_usl_med_inj.h"

#include <fmt/format.h>

#include "data/dtmdobj.h"
#include "data/sql_text.h"

namespace {

// The columns of a load by key and of the list dataset; the price row is the one whose period
// holds the injection date.
const char* const kColumns =
    "PrsSlOncUslMdInj.PRSSLONCUSLMD_ID, PrsSlOncUslMdInj.PRSSLONCUSLMDINJ_DT, "
    "PrsSlOncUslMdInj.PRSSLONCUSLMDINJ_INP_QTTY, PrsSlOncUslMdInj.PRSSLONCUSLMDINJ_ALL_QTTY, "
    "PrsSlOncUslMdInj.PRSSLONCUSLMDINJ_RED, MdPrepPr.MDPREPPR_PRICE";
// The period test stands in the ON clause of an outer join, so an injection without a matching
// price is kept with a Null price; in WHERE it would vanish. Both ends of a period count. With one
// price for 1 January to 31 March and the next from 1 April without an end, an injection on 31
// March gets the first and one on 15 May the second. The OR branch is needed because BETWEEN with
// a Null end is not true.
const char* const kFrom =
    " FROM PERSSLONCUSLMEDINJ PrsSlOncUslMdInj INNER JOIN PERSSLONCUSLMED PrsSlOncUslMd ON "
    "(PrsSlOncUslMd.PRSSLONCUSLMD_ID = PrsSlOncUslMdInj.PRSSLONCUSLMD_ID) LEFT OUTER JOIN "
    "MEDPREPPRICE MdPrepPr ON (MdPrepPr.MDPREP_ID = PrsSlOncUslMd.MDPREP_ID) AND "
    "((PrsSlOncUslMdInj.PRSSLONCUSLMDINJ_DT BETWEEN MdPrepPr.MDPREPPR_DT_BEG AND "
    "MdPrepPr.MDPREPPR_DT_END) OR ((MdPrepPr.MDPREPPR_DT_BEG <= "
    "PrsSlOncUslMdInj.PRSSLONCUSLMDINJ_DT) AND (MdPrepPr.MDPREPPR_DT_END IS NULL)))";
// The price join can return more than one row for a key if price periods overlap, so the query
// relies on periods that do not.
const std::string kLoad =
    std::string{"SELECT "} + kColumns + kFrom + " WHERE PrsSlOncUslMdInj.PRSSLONCUSLMDINJ_ID = ?";
// The key order keeps the order of the injections the same from one load to the next.
const std::string kList = std::string{"SELECT DISTINCT PrsSlOncUslMdInj.PRSSLONCUSLMDINJ_ID, "} +
                          kColumns + kFrom +
                          " WHERE PrsSlOncUslMdInj.PRSSLONCUSLMD_ID = ?"
                          " ORDER BY PrsSlOncUslMdInj.PRSSLONCUSLMDINJ_ID";
// No price is needed to list the ids, so the joins are left out; the order matches that of kList.
const std::string kFill =
    "SELECT DISTINCT PRSSLONCUSLMDINJ_ID FROM PERSSLONCUSLMEDINJ WHERE PRSSLONCUSLMD_ID = ? "
    "ORDER BY PRSSLONCUSLMDINJ_ID";

}  // namespace

TPrsSlOncUslMedInj::TPrsSlOncUslMedInj(TDtMdObj* dtMdObj) : TObjModel(dtMdObj) {
  TPrsSlOncUslMedInj::Init();
}

int TPrsSlOncUslMedInj::GetNewID() {
  return NextGeneratorValue(Query(), "SELECT GEN_ID(GEN_PRSSLONCUSLMDINJ_ID, 1) FROM RDB$DATABASE");
}

std::unique_ptr<TObjModel> TPrsSlOncUslMedInj::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TPrsSlOncUslMedInj>(dtMdObj);
}

// No child code is added to LoadWith here, since nothing lies below an injection. The zero price
// is built with the same 4 that ReadRow passes to asDecimal, so a missing price and a read one
// have the same form.
void TPrsSlOncUslMedInj::Init() {
  TObjModel::Init();
  InjDt = var::Date::today();
  InpQtty = 0.0;
  AllQtty = 0.0;
  Price = var::Decimal{0, 4};
  Red = false;
}

// One drug has at most one injection per date by this check: a second one on the same day is found
// as existing, even if its quantities differ.
void TPrsSlOncUslMedInj::GetSQLExistsInsert(std::string& sql) {
  sql = fmt::format(
      "SELECT PRSSLONCUSLMDINJ_ID FROM PERSSLONCUSLMEDINJ WHERE (PRSSLONCUSLMD_ID = {}) AND "
      "(PRSSLONCUSLMDINJ_DT = {})",
      FParentID, VarToSQLStr(InjDt));
}

// Quantities are written with three decimals, so 1.23456 is stored as 1.235 and 0.0004 as 0.000.
// The fixed format also keeps exponents out of the SQL text.
void TPrsSlOncUslMedInj::GetSQLInsert(std::string& sql) {
  sql = fmt::format(
      "INSERT INTO PERSSLONCUSLMEDINJ (PRSSLONCUSLMDINJ_ID, PRSSLONCUSLMD_ID, "
      "PRSSLONCUSLMDINJ_DT, PRSSLONCUSLMDINJ_INP_QTTY, PRSSLONCUSLMDINJ_ALL_QTTY, "
      "PRSSLONCUSLMDINJ_RED) VALUES ({}, {}, {}, {:.3f}, {:.3f}, {})",
      FID, FParentID, VarToSQLStr(InjDt), InpQtty, AllQtty, BoolToInt(Red));
}

// Rounds the quantities just as the insert does, so saving an unchanged injection again does not
// alter them.
void TPrsSlOncUslMedInj::GetSQLUpdate(std::string& sql) {
  sql = fmt::format(
      "UPDATE PERSSLONCUSLMEDINJ SET PRSSLONCUSLMD_ID = {}, PRSSLONCUSLMDINJ_DT = {}, "
      "PRSSLONCUSLMDINJ_INP_QTTY = {:.3f}, PRSSLONCUSLMDINJ_ALL_QTTY = {:.3f}, "
      "PRSSLONCUSLMDINJ_RED = {} WHERE (PRSSLONCUSLMDINJ_ID = {})",
      FParentID, VarToSQLStr(InjDt), InpQtty, AllQtty, BoolToInt(Red), FID);
}

void TPrsSlOncUslMedInj::GetSQLDelete(std::string& sql) {
  sql = fmt::format("DELETE FROM PERSSLONCUSLMEDINJ WHERE (PRSSLONCUSLMDINJ_ID = {})", FID);
}

// The list rows bring the injection's key, while a row of kLoad does not and leaves the ID as the
// caller set it.
void TPrsSlOncUslMedInj::ReadRow(const ds::DataSet& row) {
  auto has = [&row](const char* name) { return DataSetHasField(row, name); };
  if (has("PRSSLONCUSLMDINJ_ID")) SetID(static_cast<int>(row.value("PRSSLONCUSLMDINJ_ID").asInt()));
  if (has("PRSSLONCUSLMD_ID")) SetParentID(static_cast<int>(row.value("PRSSLONCUSLMD_ID").asInt()));
  if (has("PRSSLONCUSLMDINJ_DT")) InjDt = row.value("PRSSLONCUSLMDINJ_DT").asDate();
  if (has("PRSSLONCUSLMDINJ_INP_QTTY"))
    InpQtty = row.value("PRSSLONCUSLMDINJ_INP_QTTY").doubleOr(0.0);
  if (has("PRSSLONCUSLMDINJ_ALL_QTTY"))
    AllQtty = row.value("PRSSLONCUSLMDINJ_ALL_QTTY").doubleOr(0.0);
  if (has("PRSSLONCUSLMDINJ_RED")) Red = FlagOf(row.value("PRSSLONCUSLMDINJ_RED"));
  if (has("MDPREPPR_PRICE")) {
    var::Variant price = row.value("MDPREPPR_PRICE");
    // A Null here means that no price period holds the date. It resets Price to zero instead of
    // keeping the old value, so a reused object does not carry over the price of an earlier
    // injection.
    Price = price.isNull() ? var::Decimal{0, 4} : price.asDecimal(4);
  }
}

bool TPrsSlOncUslMedInj::Load() {
  return LoadByKey(
      *this, kLoad, [this](const ds::DataSet& row) { ReadRow(row); }, FErrorMsg);
}

// Reads the current row of the list's dataset and runs no query of its own.
bool TPrsSlOncUslMedInj::LoadFromDataSet(ds::DataSet& dataSet) {
  return ReadRowInto(
      dataSet, [this](const ds::DataSet& row) { ReadRow(row); }, FErrorMsg);
}

// ---------------------------------------------------------------------------------------------

TPrsSlOncUslMedInjLst::TPrsSlOncUslMedInjLst(TDtMdObj* dtMdObj)
    : OncTreeList(CreateObjModel<TPrsSlOncUslMedInj>, dtMdObj, "PrsSlOncUslMedInjLst",
                  "PrsSlOncUslMedInjObj") {}

bool TPrsSlOncUslMedInjLst::FillList() {
  return FillByParent(kFill);
}

// kFrom reaches up to the drug, so the service is joined here to get at the record's id. ORDER BY
// 1, 2 means the drug and then the injection's key, so these two columns have to stay in front.
// Drug 15 with injections 90 and 88 comes out as 15/88, 15/90.
std::string TPrsSlOncUslMedInjLst::SetSQL() {
  return std::string{
             "SELECT DISTINCT PrsSlOncUslMdInj.PRSSLONCUSLMD_ID AS OWNER_ID, "
             "PrsSlOncUslMdInj.PRSSLONCUSLMDINJ_ID, "} +
         kColumns + kFrom +
         " INNER JOIN PERSSLONCUSL PrsSlOncUsl ON (PrsSlOncUsl.PRSSLONCUSL_ID = "
         "PrsSlOncUslMd.PRSSLONCUSL_ID) INNER JOIN ID_LIST(?) K ON (K.ID = "
         "PrsSlOncUsl.PRSSLONC_ID) ORDER BY 1, 2";
}

// The Injections query is shared by the lists of all drugs in the tree; without a tree, null is
// passed in its place.
ds::DataSet* TPrsSlOncUslMedInjLst::GetDataSet() {
  return OpenLevel(FTree ? &FTree->Injections : nullptr, kList);
}
