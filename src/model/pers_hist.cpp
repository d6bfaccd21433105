/*
 * Keeps one dated version of a patient's surname, name, patronymic and sex and turns it into
 * statements for PERSHIST. Values come in through the setters, which raise FFlag on a real change,
 * or through Load and LoadFromDataSet, which fill the fields directly and then load User. The
 * statement builders read those fields, so FID and FParentID must be set before a statement that
 * names them is built. Both existence checks share NameConditions and therefore agree on what the
 * same name means. The list either fills itself with records or opens a joined dataset, and
 * empties its items first in both cases.
 */
#include "model/pers_hist.h"

#include <fmt/format.h>

#include "data/dtmdobj.h"
#include "data/sql_text.h"
#include "platform/text/encoding.h"

namespace {

const char* const kLoad =
    "SELECT PRS_ID, PRS_SURNAME, PRS_NAME, PRS_PATRONYMIC, PRS_SEX, PRS_DT_UPDATE, USER_ID FROM "
    "PERSHIST WHERE PRSHIST_ID = ?";
const char* const kFill = "SELECT PRSHIST_ID FROM PERSHIST WHERE PRS_ID = ? ORDER BY PRS_DT_UPDATE";
// The user is joined with LEFT OUTER because USER_ID may be NULL; an inner join would drop those
// changes from the list.
const char* const kList =
    "SELECT PrsHist.PRSHIST_ID, PrsHist.PRS_ID, PrsHist.PRS_SURNAME, PrsHist.PRS_NAME, "
    "PrsHist.PRS_PATRONYMIC, PrsHist.PRS_SEX, Prs.PRS_DT_BITH, Prs.PRS_SNILS, "
    "PrsHist.PRS_DT_UPDATE, PrsHist.USER_ID, UsGr.USER_NAME FROM PERSHIST PrsHist INNER JOIN "
    "PERSON Prs ON (Prs.PRS_CD = PrsHist.PRS_ID) LEFT OUTER JOIN USGRANT UsGr ON (UsGr.USER_ID = "
    "PrsHist.USER_ID) WHERE PrsHist.PRS_ID = ? ORDER BY PrsHist.PRS_DT_UPDATE DESC";

bool EndsWith(const std::string& text, std::string_view tail) {
  // The size test must come first: for a text shorter than the tail the unsigned subtraction would
  // wrap round.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string UpperFirst(const std::string& value) {
  // The cut is by character but first.size() counts bytes. For "иван" first is "и", two bytes in
  // UTF-8, so substr(2) gives "ван" and the result is "Иван". An empty text stays empty.
  const std::string first = text::left(value, 1);
  return text::upper(first) + value.substr(first.size());
}

TPrsHist::TPrsHist(TDtMdObj* dtMdObj)
    : TObjModel(dtMdObj), User(std::make_unique<TUsGrant>(dtMdObj)) {
  // The qualified name makes it plain that no derived Init runs from a constructor. User already
  // exists here, because the initialiser list has run.
  TPrsHist::Init();
}

int TPrsHist::GetNewID() {
  return NextGeneratorValue(Query(), "SELECT GEN_ID(GEN_PRSHIST_ID, 1) FROM RDB$DATABASE");
}

std::unique_ptr<TObjModel> TPrsHist::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TPrsHist>(dtMdObj);
}

void TPrsHist::Init() {
  // The fields below are assigned directly, not through the setters, so filling in the defaults
  // does not raise FFlag.
  TObjModel::Init();
  FSurname.clear();
  FName.clear();
  FPatronymic = {};
  FSex = "Ж";
  FDtUpdate = var::Date::today();
  if (User) User->Init();
}

std::string TPrsHist::PatronymicText() const {
  return FPatronymic.isString() ? FPatronymic.asString() : std::string{};
}

void TPrsHist::SetSurname(const std::string& value) {
  const std::string stored = UpperFirst(value);
  // The comparison uses the capitalised form, so typing "иван" over a stored "Иван" is not a
  // change.
  if (stored == FSurname) return;
  FSurname = stored;
  FFlag = 1;
}

void TPrsHist::SetName(const std::string& value) {
  const std::string stored = UpperFirst(value);
  if (stored == FName) return;
  FName = stored;
  FFlag = 1;
}

void TPrsHist::SetPatronymic(const var::Variant& value) {
  if (!value.isString()) {
    // Null over Null is no change. Any other value that is not a text is stored and marks the
    // record, and the sex is left alone.
    if (value.isNull() && FPatronymic.isNull()) return;
    FPatronymic = value;
    FFlag = 1;
    return;
  }
  const std::string stored = UpperFirst(value.asString());
  // Leaving here also skips the sex below, so setting the same patronymic again does not undo a
  // sex chosen with SetSex. A new patronymic can, so set the sex after it.
  if (FPatronymic.isString() && FPatronymic.asString() == stored) return;
  FPatronymic = stored;
  FFlag = 1;
  // Endings are compared in upper case, whatever case was typed: "Ивановна" becomes "ИВАНОВНА",
  // ends in "НА" and gives "Ж". FSex is written directly since FFlag is already raised.
  const std::string upper = text::upper(stored);
  if (EndsWith(upper, "ИЧ") || EndsWith(upper, "ОГЛЫ"))
    FSex = "М";
  else if (EndsWith(upper, "НА") || EndsWith(upper, "КЫЗЫ"))
    FSex = "Ж";
}

void TPrsHist::SetSex(const std::string& value) {
  if (value == FSex) return;
  FSex = value;
  FFlag = 1;
}

void TPrsHist::SetDtUpdate(var::Date value) {
  if (value == FDtUpdate) return;
  FDtUpdate = value;
  FFlag = 1;
}

// Names are upper-cased on both sides, so the match ignores case. The patronymic's placeholder has
// no operator before it: VarToSQLCondStr has to supply that too, as Null needs a different test
// from a text. The caller's statement must use the alias PrsHist.
std::string TPrsHist::NameConditions() const {
  const var::Variant patronymic =
      FPatronymic.isString() ? var::Variant{text::upper(FPatronymic.asString())} : FPatronymic;
  return fmt::format(
      "(UPPER(PrsHist.PRS_SURNAME) = '{}') AND (UPPER(PrsHist.PRS_NAME) = '{}') AND "
      "(UPPER(PrsHist.PRS_PATRONYMIC) {}) AND (PrsHist.PRS_SEX = '{}')",
      QuoteSQL(text::upper(FSurname)), QuoteSQL(text::upper(FName)), VarToSQLCondStr(patronymic),
      QuoteSQL(text::upper(FSex)));
}

// The date is not part of the condition, so a name the patient already had counts as existing
// whatever day it took effect.
void TPrsHist::GetSQLExistsInsert(std::string& sql) {
  sql = fmt::format(
      "SELECT PrsHist.PRSHIST_ID FROM PERSHIST PrsHist INNER JOIN PERSON Prs ON (Prs.PRS_CD = "
      "PrsHist.PRS_ID) WHERE {} AND (Prs.PRS_CD = {})",
      NameConditions(), FParentID);
}

// The record's own row is excluded by FID; otherwise saving an edit that leaves the name alone
// would find itself as a duplicate.
void TPrsHist::GetSQLExistsEdit(std::string& sql) {
  sql = fmt::format(
      "SELECT PrsHist.PRSHIST_ID FROM PERSHIST PrsHist INNER JOIN PERSON Prs ON (Prs.PRS_CD = "
      "PrsHist.PRS_ID) WHERE {} AND (PrsHist.PRSHIST_ID <> {}) AND (Prs.PRS_CD = {})",
      NameConditions(), FID, FParentID);
}

void TPrsHist::GetSQLInsert(std::string& sql) {
  // An ID of -1 stands for no user and must become NULL, not the number -1. The patronymic has no
  // quotes in the template because VarToSQLStr returns a complete SQL value.
  const std::string user = User && User->ID() != -1 ? std::to_string(User->ID()) : "NULL";
  sql = fmt::format(
      "INSERT INTO PERSHIST (PRSHIST_ID, PRS_ID, PRS_SURNAME, PRS_NAME, PRS_PATRONYMIC, PRS_SEX, "
      "PRS_DT_UPDATE, USER_ID) VALUES({}, {}, '{}', '{}', {}, '{}', '{}', {})",
      FID, FParentID, QuoteSQL(FSurname), QuoteSQL(FName), VarToSQLStr(FPatronymic), QuoteSQL(FSex),
      FDtUpdate.text(), user);
}

// PRS_ID is not among the columns written, so an edit cannot move the record to another patient.
void TPrsHist::GetSQLUpdate(std::string& sql) {
  const std::string user = User && User->ID() != -1 ? std::to_string(User->ID()) : "NULL";
  sql = fmt::format(
      "UPDATE PERSHIST SET PRS_SURNAME = '{}', PRS_NAME = '{}', PRS_PATRONYMIC = {}, PRS_SEX = "
      "'{}', PRS_DT_UPDATE = '{}', USER_ID = {} WHERE (PRSHIST_ID = {})",
      QuoteSQL(FSurname), QuoteSQL(FName), VarToSQLStr(FPatronymic), QuoteSQL(FSex),
      FDtUpdate.text(), user, FID);
}

void TPrsHist::GetSQLDelete(std::string& sql) {
  sql = fmt::format("DELETE FROM PERSHIST WHERE (PRSHIST_ID = {})", FID);
}

bool TPrsHist::Load() {
  FErrorMsg.clear();
  // The user id is carried out of the row reader so that User is loaded only after LoadByKey has
  // succeeded.
  var::Variant user;
  auto read = [&](const ds::DataSet& row) {
    FParentID = static_cast<int>(row.value("PRS_ID").intOr(-1));
    FSurname = row.value("PRS_SURNAME").stringOr("");
    FName = row.value("PRS_NAME").stringOr("");
    FPatronymic = row.value("PRS_PATRONYMIC");
    FSex = row.value("PRS_SEX").stringOr("");
    if (!row.value("PRS_DT_UPDATE").isNull()) FDtUpdate = row.value("PRS_DT_UPDATE").asDate();
    user = row.value("USER_ID");
    if (user.isNull()) User->SetID(-1);
  };
  if (!LoadByKey(*this, kLoad, read, FErrorMsg)) return false;
  if (user.isNull()) return true;
  User->SetID(static_cast<int>(user.asInt()));
  // The name fields are already replaced at this point, so a False from here leaves a filled
  // record without its user's details.
  if (!User->Load()) {
    FErrorMsg = User->ErrorMsg();
    return false;
  }
  return true;
}

bool TPrsHist::LoadFromDataSet(ds::DataSet& dataSet) {
  FErrorMsg.clear();
  try {
    Init();
    auto has = [&](std::string_view column) {
      // The column's presence is tested first, so value() is not asked for a column the dataset
      // lacks.
      return DataSetHasField(dataSet, column) && !dataSet.value(column).isNull();
    };
    if (has("PRSHIST_ID")) FID = static_cast<int>(dataSet.value("PRSHIST_ID").asInt());
    // PRS_ID wins when both are present. PRS_CD is the same patient key under PERSON's name for
    // it, which lets a row of that table fill the record too.
    if (has("PRS_ID"))
      FParentID = static_cast<int>(dataSet.value("PRS_ID").asInt());
    else if (has("PRS_CD"))
      FParentID = static_cast<int>(dataSet.value("PRS_CD").asInt());
    if (has("PRS_SURNAME")) FSurname = dataSet.value("PRS_SURNAME").text();
    if (has("PRS_NAME")) FName = dataSet.value("PRS_NAME").text();
    if (has("PRS_PATRONYMIC")) FPatronymic = dataSet.value("PRS_PATRONYMIC");
    if (has("PRS_SEX")) FSex = dataSet.value("PRS_SEX").text();
    if (has("PRS_DT_UPDATE")) FDtUpdate = dataSet.value("PRS_DT_UPDATE").asDate();
    if (has("USER_ID")) {
      User->SetID(static_cast<int>(dataSet.value("USER_ID").asInt()));
      if (!User->Load()) {
        FErrorMsg = User->ErrorMsg();
        return false;
      }
    }
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

TPrsHistLst::TPrsHistLst(TDtMdObj* dtMdObj)
    : OncTreeList(CreateObjModel<TPrsHist>, dtMdObj, "PrsHistLst", "PrsHistObj") {}

bool TPrsHistLst::FillList() {
  Clear();
  return FillByParent(kFill);
}

ds::DataSet* TPrsHistLst::GetDataSet() {
  // Opening the dataset drops the records loaded by FillList, so do not keep pointers obtained
  // from Item across this call.
  Clear();
  return OpenLevel(nullptr, kList);
}
