/*
 * Moves a patient between the object, the PERSON table with its name record, and XML. Loading
 * opens one statement for a date, hands its row to AssignAtDate and then builds the address texts
 * while that row is still open. Saving goes from the patient row to the name record and then to
 * the lists, because the later steps need the patient's FID as their parent key. The look-ups run
 * on Query() and close it when they have read their value. Loading, saving and checking catch
 * exceptions, leave the text in FErrorMsg and return false, while the SQL builders let exceptions
 * through to their caller.
 */
#include "model/person.h"

#include <fmt/format.h>

#include <stdexcept>

#include "common/periods.h"
#include "common/texts.h"
#include "data/dm_addr.h"
#include "data/dtmdobj.h"
#include "data/sql_text.h"
#include "data/vocabularies.h"
#include "model/entity_query.h"
#include "model/xml_form.h"
#include "platform/text/encoding.h"

namespace {

// The patient at a date: its row, the name record and the job of the social status valid then.
const char* const kLoadAtDate =
    "SELECT Prs.PRS_ANONIM, Prs.PRS_IMMATURE, Prs.PRS_DT_BITH, Prs.PRS_SNILS, Prs.PRS_INN, "
    "Prs.DCMPRS_ID, Prs.PRS_PASP_SER, Prs.PRS_PASP_NMB, Prs.PRS_PASP_DESCR, Prs.PRS_PASP_DT, "
    "GetPrsHist.PRS_SURNAME, GetPrsHist.PRS_NAME, GetPrsHist.PRS_PATRONYMIC, GetPrsHist.PRS_SEX, "
    "GetPrsHist.PRS_DT_UPDATE, Prs.ADDR_ID_REG, Prs.STRT_ID_REG, Prs.PRS_ADDR_REG, "
    "Prs.PRS_HS_NMB_REG, Prs.PRS_HS_LIT_REG, Prs.PRS_CRPS_NMB_REG, Prs.PRS_CRPS_LIT_REG, "
    "Prs.PRS_STRN_NMB_REG, Prs.PRS_STRN_LIT_REG, Prs.PRS_KV_REG, Prs.ADDR_ID_PLC, "
    "Prs.STRT_ID_PLC, Prs.PRS_ADDR_PLC, Prs.PRS_HS_NMB_PLC, Prs.PRS_HS_LIT_PLC, "
    "Prs.PRS_CRPS_NMB_PLC, Prs.PRS_CRPS_LIT_PLC, Prs.PRS_STRN_NMB_PLC, Prs.PRS_STRN_LIT_PLC, "
    "Prs.PRS_KV_PLC, Prs.PRS_E_MAIL, Prs.PRS_NOTES, J.JOB_NAME_JOIN, DcmPrs.DCMPRS_CD_FNS FROM "
    "PERSON Prs LEFT OUTER JOIN GET_PERSHIST(Prs.PRS_CD, ?) GetPrsHist ON (GetPrsHist.PRS_ID_OUT "
    "= Prs.PRS_CD) LEFT OUTER JOIN GET_PRSSCST_ID(Prs.PRS_CD, ?) GetPrsScStId ON "
    "(GetPrsScStId.PRS_ID_OUT = Prs.PRS_CD) LEFT OUTER JOIN JOB J ON (J.JOB_ID = "
    "GetPrsScStId.JOB_ID) LEFT OUTER JOIN DOCUMPERS DcmPrs ON (DcmPrs.DCMPRS_ID = Prs.DCMPRS_ID) "
    "WHERE Prs.PRS_CD = ?";

// A Null date becomes day 0, the same value Init gives DtBith, so a caller needs just one test for
// a date that is not there.
var::Date DateOrZero(const var::Variant& value) {
  return value.isNull() ? var::Date{} : value.asDate();
}

// The look-up of an address code: the id of the row with the code, Null when there is none.
var::Variant CodeId(TDtQuery* query, const std::string& noDatabase, const char* sql,
                    const var::Variant& code) {
  // Without a code nothing is asked of the database, and the Null goes on to the id column of the
  // PERSON statement. An unknown code ends the same way, so the two cases can't be told apart
  // afterwards.
  if (code.isNull()) return {};
  TDtQuery& q = model::OpenEntityQuery(query, noDatabase,
                                       fmt::format(fmt::runtime(sql), QuoteSQL(code.text())));
  // The id is taken out before close, as the row can't be read after it.
  var::Variant id = q.eof() ? var::Variant{} : q.value(0);
  q.close();
  return id;
}

// The six parts of a house key in the order of the PERSON columns, numbers as numbers and
// letters quoted.
std::vector<std::string> HouseParts(const var::Variant& key) {
  // SplitHouseKey fills the six variables through its reference parameters. The vector that
  // follows must keep the order of kHouseColumns, because WrittenColumns pairs the two by index.
  var::Variant hs, hsLit, crps, crpsLit, strn, strnLit;
  SplitHouseKey(key, hs, hsLit, crps, crpsLit, strn, strnLit);
  return {VarToSQL(hs),         VarToSQLStr(hsLit), VarToSQL(crps),
          VarToSQLStr(crpsLit), VarToSQL(strn),     VarToSQLStr(strnLit)};
}

// The owned lists as plain list pointers, in the order given.
template <typename... Lists>
std::vector<TObjModelLst*> ListsOf(const std::unique_ptr<Lists>&... lists) {
  // The casts bring lists of different types under their common base, so one loop can walk them.
  // The pointers stay owned by the patient, and an empty owner gives a null entry.
  return {static_cast<TObjModelLst*>(lists.get())...};
}

// Column names without their suffix: entry 0 with "REG" becomes PRS_HS_NMB_REG. Adding or moving
// an entry means doing the same in HouseParts.
const char* const kHouseColumns[] = {"PRS_HS_NMB",   "PRS_HS_LIT",   "PRS_CRPS_NMB",
                                     "PRS_CRPS_LIT", "PRS_STRN_NMB", "PRS_STRN_LIT"};

}  // namespace

// The name record and the lists are built in the initializer list, before Init runs, since Init
// resets them too. The qualified call shows that this class's Init is meant: a virtual call inside
// a constructor doesn't reach a derived class.
TPerson::TPerson(TDtMdObj* dtMdObj)
    : TObjModel(dtMdObj),
      PrsHist(std::make_unique<TPrsHist>(dtMdObj)),
      HistLst(std::make_unique<TPrsHistLst>(dtMdObj)),
      InsLst(std::make_unique<TPrsInsLst>(dtMdObj)),
      ScStLst(std::make_unique<TPrsScStLst>(dtMdObj)),
      CrdLst(std::make_unique<TPrsCrdLst>(dtMdObj)),
      DirLst(std::make_unique<TPrsDirLst>(dtMdObj)),
      LPULst(std::make_unique<TPrsLPULst>(dtMdObj)) {
  TPerson::Init();
}

// Attachments first, the name history last, then the name record.
TPerson::~TPerson() {
  // Explicit resets keep this order even if the members are declared in another order later.
  LPULst.reset();
  DirLst.reset();
  CrdLst.reset();
  ScStLst.reset();
  InsLst.reset();
  HistLst.reset();
  PrsHist.reset();
}

// The name record takes the same state because Save looks at it to decide whether the record needs
// the patient's key. The items of the lists keep their own states.
TObjModel* TPerson::SetDataSetState(std::uint8_t state) {
  TObjModel::SetDataSetState(state);
  if (PrsHist) PrsHist->SetDataSetState(state);
  return this;
}

// The number comes from a Firebird generator, which works outside transactions: a number drawn for
// an insert that is rolled back isn't handed out again, so gaps in PRS_CD are normal.
int TPerson::GetNewID() {
  return NextGeneratorValue(Query(), "SELECT GEN_ID(GEN_PRS_CD, 1) FROM RDB$DATABASE");
}

void TPerson::GetLogText(std::string& text) {
  std::string description;
  GetDescription(false, description);
  text = "\rПациент: " + description;
}

std::unique_ptr<TObjModel> TPerson::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TPerson>(dtMdObj);
}

// Brings every part back to its starting value, the name record and all six lists included. The
// address module, lent or own, stays, so a patient object can be used for one load after another
// without making it again.
void TPerson::Init() {
  TObjModel::Init();
  if (PrsHist) PrsHist->Init();
  for (TObjModelLst* list : ListsOf(HistLst, InsLst, ScStLst, CrdLst, DirLst, LPULst))
    if (list) list->Clear();
  DtBith = var::Date{};
  Snils = {};
  JobName.clear();
  AgeYm = 0.0;
  // A negative age marks it as not loaded, and GetDescription then leaves the age out. Zero would
  // not do, as it is the real age of an infant.
  AgeYears = -1;
  Anonim = Immature = false;
  PhoneHome = PhoneWork = {};
  DcmPrsID = {};
  DcmPrsCdFns.clear();
  PaspSer = PaspNmb = PaspDescr = PaspDt = {};
  KladrCdReg = StrtCdReg = AddrReg = HsKeyReg = KvReg = {};
  KladrCdPlc = StrtCdPlc = AddrPlc = HsKeyPlc = KvPlc = {};
  IdTfoms = IdntErrCd = {};
  EMail = Inn = Notes = {};
}

// The return value tells whether the check could run, not what it found: true with FHasDependents
// set means that accounts exist. False means that the query failed, and FErrorMsg then holds the
// error instead of the list of dependents.
bool TPerson::CheckDependents() {
  FHasDependents = false;
  FErrorMsg.clear();
  try {
    for (int code = 0; code < kObjDependentCount; ++code) {
      // The loop walks the whole enumeration, but the other kinds are passed over without a query.
      // A further kind would need its own branch and SQL here.
      if (static_cast<TObjDependent>(code) != odPersAccount) continue;
      TDtQuery& q = model::OpenEntityQuery(
          Query(), NoDtMdObjText(),
          fmt::format("SELECT 1 FROM RDB$DATABASE WHERE EXISTS (SELECT PRS_ID FROM PERSACCOUNT "
                      "WHERE (PRS_ID = {}))",
                      FID));
      // The EXISTS form yields one row holding 1 or no row at all, so the number of accounts
      // doesn't matter.
      const bool exists = !q.eof() && !q.value(0).isNull();
      q.close();
      if (exists) {
        FHasDependents = true;
        FErrorMsg =
            "Существуют зависимые объекты в таблице \"Лицевой счет пациента\" (PERSACCOUNT)";
      }
    }
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// Every row is a candidate; only the row judged a duplicate gives its identifiers, so that a new
// patient who merely shares a namesake's name keeps no identifier of the namesake.
void TPerson::ExecExists(const std::string& sql, TCheckResult& result) {
  // Runs an exists statement and puts one of three codes in the result: NotFound, Exists or Error.
  // Exceptions don't leave the method; their text goes to result.Msg.
  result.Code = TCheckResult::NotFound;
  // Kept because the loop overwrites FID with the key of the duplicate, and both the normal end
  // and the error path need the former value.
  const int idBefore = FID;
  try {
    if (!DtMdQry()) throw std::runtime_error(NoDtMdObjText());
    std::string error;
    TDtQuery* query = OpenSQL(DtMdQry()->QryWr1(), sql, error);
    if (!query) throw std::runtime_error(error);
    for (; !query->eof(); query->next()) {
      const var::Variant prsCd = query->value("PRS_CD");
      if (prsCd.isNull()) continue;
      bool duplicate = true;
      // State 3 is a new patient, for whom the SNILS can rule a namesake out. With no SNILS of its
      // own the patient matches on the name alone. With one, the row must hold the same text, so a
      // namesake whose SNILS is Null compares as "" and is passed over. In other states the first
      // row with a key counts.
      if (FDataSetState == 3) {
        // The statement of GetSQLExistsEdit selects PRS_CD alone, so this column and PRSHIST_ID
        // below are tested for before they are read.
        const var::Variant rowSnils =
            DataSetHasField(*query, "PRS_SNILS") ? query->value("PRS_SNILS") : var::Variant{};
        duplicate = Snils.isNull() || Snils.text() == rowSnils.stringOr("");
      }
      if (!duplicate) continue;
      FID = static_cast<int>(prsCd.asInt());
      // The name record is tied to the patient found, and with PRSHIST_ID to the very record that
      // matched.
      PrsHist->SetParentID(FID);
      if (DataSetHasField(*query, "PRSHIST_ID") && !query->value("PRSHIST_ID").isNull())
        PrsHist->SetID(static_cast<int>(query->value("PRSHIST_ID").asInt()));
      result.Code = TCheckResult::Exists;
      break;
    }
    query->close();
    // A patient that came with a key gets it back. One that came with -1 keeps the key found: if
    // the duplicate is 7, FID leaves here as 7.
    if (idBefore != -1) FID = idBefore;
  } catch (const std::exception& e) {
    FID = idBefore;
    result.Code = TCheckResult::Error;
    result.Msg = e.what();
  }
}

// Both sides of the name comparison are in upper case, so "Иванов" meets "ИВАНОВ". The text values
// pass through QuoteSQL, as an apostrophe in a surname would otherwise end the literal.
std::string TPerson::DuplicateConditions() const {
  const var::Variant& patronymic = PrsHist->Patronymic();
  // Just a string can be put in upper case, so a Null patronymic goes on as it is. VarToSQLCondStr
  // supplies the comparison operator along with the value, which is why the format has no "="
  // before that placeholder.
  const var::Variant upperPatronymic =
      patronymic.isString() ? var::Variant{text::upper(patronymic.asString())} : patronymic;
  return fmt::format(
      "(UPPER(Trim(PrsHist.PRS_SURNAME)) = '{}') AND (UPPER(Trim(PrsHist.PRS_NAME)) = '{}') AND "
      "(UPPER(Trim(PrsHist.PRS_PATRONYMIC)) {}) AND (PrsHist.PRS_SEX = '{}') AND "
      "(Prs.PRS_DT_BITH = '{}')",
      QuoteSQL(text::upper(PrsHist->Surname())), QuoteSQL(text::upper(PrsHist->Name())),
      VarToSQLCondStr(upperPatronymic), QuoteSQL(text::upper(PrsHist->Sex())), DtBith.text());
}

// PRS_SNILS and PRSHIST_ID are selected for ExecExists, which uses the first to tell namesakes
// apart and the second to take over the matching name record. The join covers all name records of
// a patient, so one patient can give several rows.
void TPerson::GetSQLExistsInsert(std::string& sql) {
  sql =
      "SELECT Prs.PRS_CD, Prs.PRS_SNILS, PrsHist.PRSHIST_ID FROM PERSON Prs INNER JOIN PERSHIST "
      "PrsHist ON (PrsHist.PRS_ID = Prs.PRS_CD) WHERE " +
      DuplicateConditions();
}

// The patient's own row always meets its own conditions once saved, so its key is excluded;
// without that an unchanged patient could be reported as its own duplicate.
void TPerson::GetSQLExistsEdit(std::string& sql) {
  sql = fmt::format(
      "SELECT Prs.PRS_CD FROM PERSON Prs INNER JOIN PERSHIST PrsHist ON (PrsHist.PRS_ID = "
      "Prs.PRS_CD) WHERE {} AND (Prs.PRS_CD <> {})",
      DuplicateConditions(), FID);
}

// Gives the column and value pairs shared by INSERT and UPDATE, with each value already in SQL
// form. The four look-ups come first, so a failing one throws before any statement text exists.
std::vector<std::pair<std::string, std::string>> TPerson::WrittenColumns(bool insert) {
  const std::string noDatabase = NoDtMdObjText();
  const var::Variant addrReg =
      CodeId(Query(), noDatabase, "SELECT ADDR_ID FROM KLADR WHERE CODE = '{}'", KladrCdReg);
  const var::Variant addrPlc =
      CodeId(Query(), noDatabase, "SELECT ADDR_ID FROM KLADR WHERE CODE = '{}'", KladrCdPlc);
  const var::Variant strtReg =
      CodeId(Query(), noDatabase, "SELECT STRT_ID FROM STRT WHERE CODE = '{}'", StrtCdReg);
  const var::Variant strtPlc =
      CodeId(Query(), noDatabase, "SELECT STRT_ID FROM STRT WHERE CODE = '{}'", StrtCdPlc);
  const std::vector<std::string> houseReg = HouseParts(HsKeyReg);
  const std::vector<std::string> housePlc = HouseParts(HsKeyPlc);

  std::vector<std::pair<std::string, std::string>> columns;
  // Adds nine columns for one address: text, key, flat and the six house parts. The house key is
  // stored whole as well as split, and both forms come from the same Variant, so they agree in the
  // row written.
  auto address = [&](const char* suffix, const var::Variant& addr, const var::Variant& key,
                     const var::Variant& flat, const std::vector<std::string>& house) {
    columns.emplace_back(fmt::format("PRS_ADDR_{}", suffix), VarToSQLStr(addr));
    columns.emplace_back(fmt::format("PRS_HS_KEY_{}", suffix), VarToSQLStr(key));
    columns.emplace_back(fmt::format("PRS_KV_{}", suffix), VarToSQLStr(flat));
    for (std::size_t i = 0; i < house.size(); ++i)
      columns.emplace_back(fmt::format("{}_{}", kHouseColumns[i], suffix), house[i]);
  };
  address("REG", AddrReg, HsKeyReg, KvReg, houseReg);
  address("PLC", AddrPlc, HsKeyPlc, KvPlc, housePlc);
  // These ids come from the KLADR and STRT look-ups, not from the object, so changing an address
  // means setting its code fields.
  columns.emplace_back("ADDR_ID_REG", VarToSQL(addrReg));
  columns.emplace_back("ADDR_ID_PLC", VarToSQL(addrPlc));
  columns.emplace_back("STRT_ID_REG", VarToSQL(strtReg));
  columns.emplace_back("STRT_ID_PLC", VarToSQL(strtPlc));
  columns.emplace_back("PRS_ID_TFOMS", VarToSQLStr(IdTfoms));
  columns.emplace_back("PRS_IDNT_ERR_CD", VarToSQL(IdntErrCd));
  columns.emplace_back("DCMPRS_ID", VarToSQL(DcmPrsID));
  columns.emplace_back("PRS_PASP_SER", VarToSQLStr(PaspSer));
  columns.emplace_back("PRS_PASP_NMB", VarToSQLStr(PaspNmb));
  columns.emplace_back("PRS_PASP_DESCR", VarToSQLStr(PaspDescr));
  columns.emplace_back("PRS_PASP_DT", VarToSQLStr(PaspDt));
  columns.emplace_back("PRS_PHONE_WORK", VarToSQLStr(PhoneWork));
  columns.emplace_back("PRS_PHONE_HOME", VarToSQLStr(PhoneHome));
  // An insert marks the row 'A' and takes the time from the database server. An update marks it
  // 'U' and writes today's date as text.
  columns.emplace_back("REC_STATUS", insert ? "'A'" : "'U'");
  columns.emplace_back("REC_DT_CHANGE", insert ? std::string{"CURRENT_TIMESTAMP"}
                                               : fmt::format("'{}'", var::Date::today().text()));
  columns.emplace_back("PRS_ANONIM", std::to_string(BoolToInt(Anonim)));
  columns.emplace_back("PRS_IMMATURE", std::to_string(BoolToInt(Immature)));
  columns.emplace_back("PRS_NOTES", VarToSQLStr(Notes));
  return columns;
}

// FID must already hold the new key, as it is written into PRS_CD. Names and values grow in the
// same loop step, which keeps the two lists in line.
void TPerson::GetSQLInsert(std::string& sql) {
  std::string names = "PRS_CD, PRS_DT_BITH, PRS_SNILS";
  std::string values = fmt::format("{}, '{}', {}", FID, DtBith.text(), VarToSQLStr(Snils));
  for (const auto& [column, value] : WrittenColumns(true)) {
    names += ", " + column;
    values += ", " + value;
  }
  sql = fmt::format("INSERT INTO PERSON ({}) VALUES ({})", names, values);
}

// PRS_CD appears in the WHERE clause alone, so an update never moves a row to another key. All the
// shared columns are written whether they changed or not, so a patient should be filled completely
// before it is saved.
void TPerson::GetSQLUpdate(std::string& sql) {
  sql = fmt::format("UPDATE PERSON SET PRS_DT_BITH = '{}', PRS_SNILS = {}", DtBith.text(),
                    VarToSQLStr(Snils));
  for (const auto& [column, value] : WrittenColumns(false))
    sql += fmt::format(", {} = {}", column, value);
  sql += fmt::format(" WHERE PRS_CD = {}", FID);
}

// A lent module wins over an own one. The own module is made on first need and kept for later
// calls; making it needs the data module, so a patient without one throws here.
TDtMdAddr& TPerson::Addr() {
  if (FDtMdAddr) return *FDtMdAddr;
  if (!FOwnAddr) {
    if (!DtMdObj()) throw std::runtime_error(NoDtMdObjText());
    FOwnAddr = std::make_unique<TDtMdAddr>(*DtMdObj());
  }
  return *FOwnAddr;
}

// The parameters are bound by position: the date for the name record, the date again for the
// social status, then the key. FID must be set before the call.
bool TPerson::LoadAtDate(var::Date date) {
  TObjModel::Load();
  try {
    if (!Query()) throw std::runtime_error(NoDtMdObjText());
    std::string error;
    TDtQuery* query = OpenWithParams(
        *Query(), kLoadAtDate, {var::Variant{date}, var::Variant{date}, var::Variant{FID}}, error);
    if (!query) throw std::runtime_error(error);
    // The other tables are outer-joined, so a missing name record or job still leaves a row. No
    // row therefore means that PERSON has no such key.
    if (query->eof()) {
      query->close();
      throw std::runtime_error(fmt::format("Пациент с кодом: {} не найден!", FID));
    }
    AssignAtDate(*query, date);
    std::string text;
    // GetAddressText reads the columns with the given suffix from the open row, so both calls have
    // to come before close.
    Addr().GetAddressText(*query, "_REG", text, true);
    AddrReg = text;
    Addr().GetAddressText(*query, "_PLC", text, true);
    AddrPlc = text;
    query->close();
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// Copies what the row has and leaves most fields alone when their column is absent, so a caller
// who reuses one object for many rows should call Init between them if the columns differ.
void TPerson::AssignAtDate(const ds::DataSet& row, var::Date date) {
  auto has = [&](std::string_view column) { return row.hasField(column); };
  auto value = [&](std::string_view column) {
    return has(column) ? row.value(column) : var::Variant{};
  };
  // The sex read with the name record wins over the one its patronymic suggests.
  if (has("PRS_SURNAME")) PrsHist->SetSurname(row.value("PRS_SURNAME").stringOr(""));
  if (has("PRS_NAME")) PrsHist->SetName(row.value("PRS_NAME").stringOr(""));
  if (has("PRS_PATRONYMIC")) PrsHist->SetPatronymic(row.value("PRS_PATRONYMIC"));
  if (has("PRS_SEX")) PrsHist->SetSex(row.value("PRS_SEX").stringOr(""));
  if (has("PRS_DT_BITH")) DtBith = DateOrZero(row.value("PRS_DT_BITH"));
  if (has("PRS_DT_UPDATE")) PrsHist->SetDtUpdate(DateOrZero(row.value("PRS_DT_UPDATE")));
  if (has("PRS_SNILS")) Snils = row.value("PRS_SNILS");
  if (has("JOB_NAME_JOIN")) JobName = row.value("JOB_NAME_JOIN").stringOr("");
  // Both ages are counted from DtBith, so they must follow its assignment above. Without a birth
  // date column they use the date the object already holds.
  AgeYears = static_cast<std::int16_t>(FullYearsBetween(DtBith, date));
  AgeYm = AgeYearMonth(DtBith, date);
  // The two flags differ from the fields around them: a missing column sets them to false instead
  // of keeping the old value.
  Anonim = IntToBool(value("PRS_ANONIM").intOr(0));
  Immature = IntToBool(value("PRS_IMMATURE").intOr(0));
  if (has("PRS_E_MAIL")) EMail = row.value("PRS_E_MAIL");
  if (has("PRS_NOTES")) Notes = row.value("PRS_NOTES");
  // A value of nothing but blanks is turned into Null, so a later isNull test is enough to tell
  // that there is no number. A Null column leaves Inn as it was.
  const var::Variant inn = value("PRS_INN");
  if (!inn.isNull())
    Inn = text::trim(inn.text()).empty() ? var::Variant{} : var::Variant{inn.text()};
  if (has("PRS_PASP_SER")) PaspSer = row.value("PRS_PASP_SER");
  if (has("PRS_PASP_NMB")) PaspNmb = row.value("PRS_PASP_NMB");
  if (has("PRS_PASP_DESCR")) PaspDescr = row.value("PRS_PASP_DESCR");
  if (has("PRS_PASP_DT")) PaspDt = row.value("PRS_PASP_DT");
  if (has("DCMPRS_ID")) DcmPrsID = row.value("DCMPRS_ID");
  const var::Variant fns = value("DCMPRS_CD_FNS");
  if (!fns.isNull()) {
    // Zeros are put in front up to two characters: 7 becomes "07", while 21 stays as it is.
    DcmPrsCdFns = fns.text();
    while (text::length(DcmPrsCdFns) < 2) DcmPrsCdFns = "0" + DcmPrsCdFns;
  }
}

// The text without age is built first and is the whole result when no age is wanted or none was
// loaded.
void TPerson::GetDescription(bool withAge, std::string& text) const {
  text = fmt::format("{}, {} {} {}, {}, {}", FID, PrsHist->Surname(), PrsHist->Name(),
                     PrsHist->PatronymicText(), PrsHist->Sex(), DtBith.text());
  if (!withAge || AgeYears < 0) return;
  // The word follows the last digit alone.
  const int last = AgeYears % 10;
  const char* word = last == 1 ? "год" : (last >= 2 && last <= 4) ? "года" : "лет";
  std::string number = std::to_string(AgeYears);
  std::string suffix;
  // Young children get years and months in one number, so 3 years and 7 months show as 3.07. Two
  // decimals are needed to keep month 1 (3.01) apart from month 10 (3.10).
  if (AgeYears < 5 && AgeYm > -1) {
    number = fmt::format("{:.2f}", AgeYm);
    // The format call writes a point whatever the settings, so it is swapped for the application's
    // separator here; with a comma 3.07 reads 3,07.
    for (char& c : number)
      if (c == '.') c = AppFormatSettings.DecimalSeparator;
    suffix = ".мес";
  }
  text = fmt::format("{}, Возраст: {} {}{}", text, number, word, suffix);
}

// Stops at the first part that fails and hands its message up through FErrorMsg. Parts written
// before that are not undone here; undoing them is up to the transaction.
bool TPerson::Save(StringList* log) {
  FErrorMsg.clear();
  try {
    if (!TObjModel::Save(log)) return false;
    // A new name record can learn its parent only now, after the base class has saved the patient
    // and FID is known.
    if (PrsHist->DataSetState() == 3) PrsHist->SetParentID(FID);
    if (!PrsHist->Save(log)) {
      FErrorMsg = PrsHist->ErrorMsg();
      return false;
    }
    // Without a patient key the list items would have no parent, so they are left out and the save
    // still counts as done.
    if (FID == -1) return true;
    // The name history is not saved.
    for (TObjModelLst* list : ListsOf(InsLst, ScStLst, CrdLst, DirLst, LPULst)) {
      if (list->Count() == 0) continue;
      // Items may have been added before the patient had a key, so each gets the present one just
      // before it is written.
      for (int i = 0; i < list->Count(); ++i) list->GetItem(i)->SetParentID(FID);
      if (!list->SaveAll(log)) {
        FErrorMsg = list->ErrorMsg();
        return false;
      }
    }
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// Writes the identifying fields and two of the lists, policies and social statuses. Documents and
// addresses are not written, although LoadFromXML can read several of them.
bool TPerson::SaveToXML(xmlNode* parentNode) {
  FErrorMsg.clear();
  try {
    xmlNode* node = xml::addElement(parentNode, XMLTag());
    xml::addValue(node, "PRS_ID", FID);
    xml::addValue(node, "PRS_SURNAME", PrsHist->Surname());
    xml::addValue(node, "PRS_NAME", PrsHist->Name());
    xml::addValue(node, "PRS_PATRONYMIC", PrsHist->Patronymic());
    // The sex is written after the patronymic, and LoadFromXML takes the elements in document
    // order, so the stored sex replaces the one that the patronymic suggests.
    xml::addValue(node, "PRS_SEX", PrsHist->Sex());
    xml::addValue(node, "PRS_DT_BITH", DtBith);
    for (TObjModelLst* list : ListsOf(InsLst, ScStLst)) {
      // An empty list leaves no element behind, so a reader must take a missing element as no
      // items.
      if (list->Count() == 0) continue;
      if (!list->SaveToXML(xml::addElement(node, list->ListXMLTag()))) {
        FErrorMsg = list->ErrorMsg();
        return false;
      }
    }
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// Goes through the child elements in their order and sends each to its field by name. Nothing is
// reset first: a field without an element keeps its value, and after a failure the fields read so
// far stay filled.
bool TPerson::LoadFromXML(xmlNode* node) {
  FErrorMsg.clear();
  try {
    struct TextField {
      const char* name;
      var::Variant TPerson::*field;
    };
    // Elements whose text goes unchanged into a Variant field are listed here; a new one of that
    // kind needs just a new entry. Those that need a conversion or a setter have their own branch
    // below.
    static constexpr TextField kTexts[] = {
        {"PRS_PASP_SER", &TPerson::PaspSer},     {"PRS_PASP_NMB", &TPerson::PaspNmb},
        {"PRS_PASP_DESCR", &TPerson::PaspDescr}, {"PRS_ADDR_REG", &TPerson::AddrReg},
        {"PRS_HS_KEY_REG", &TPerson::HsKeyReg},  {"PRS_KV_REG", &TPerson::KvReg},
        {"PRS_ADDR_PLC", &TPerson::AddrPlc},     {"PRS_HS_KEY_PLC", &TPerson::HsKeyPlc},
        {"PRS_KV_PLC", &TPerson::KvPlc},         {"PRS_NOTES", &TPerson::Notes},
    };
    for (xmlNode* child : xml::elements(node)) {
      const std::string name = xml::nodeName(child), value = xml::nodeText(child);
      if (name == "PRS_ID") {
        SetID(static_cast<int>(var::Variant(value).asInt()));
      } else if (name == "PRS_SURNAME") {
        PrsHist->SetSurname(value);
      } else if (name == "PRS_NAME") {
        PrsHist->SetName(value);
      } else if (name == "PRS_PATRONYMIC") {
        // A blank element is skipped, so a patronymic that is Null stays Null rather than becoming
        // an empty string, which DuplicateConditions would treat as another value.
        if (!text::trim(value).empty()) PrsHist->SetPatronymic(value);
      } else if (name == "PRS_SEX") {
        PrsHist->SetSex(value);
      } else if (name == "PRS_DT_BITH") {
        DtBith = var::Variant(value).asDate();
      } else if (name == "PRS_PASP_DT") {
        PaspDt = var::Variant(value).asDate();
      } else if (name == InsLst->ListXMLTag() || name == ScStLst->ListXMLTag()) {
        // Both lists load alike through their common base, so the tag just picks the one that
        // reads this element.
        TObjModelLst& list = name == InsLst->ListXMLTag() ? static_cast<TObjModelLst&>(*InsLst)
                                                          : static_cast<TObjModelLst&>(*ScStLst);
        if (!list.LoadFromXML(child)) {
          FErrorMsg = list.ErrorMsg();
          return false;
        }
      } else {
        // A name that matches no entry is ignored, so extra elements in the document do no harm.
        for (const TextField& field : kTexts)
          if (name == field.name) this->*field.field = value;
      }
    }
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// Accepts a replacement code only when PERSON has a patient with it. FReplaceCode is set at the
// very end, so a refused text leaves the former code in place.
bool TPerson::SetReplaceCodeText(const std::string& text) {
  FErrorMsg.clear();
  try {
    // Converting to a number first means that the statement below contains an integer and not the
    // text as typed.
    const std::int64_t code = var::Variant(text).asInt();
    var::Variant found;
    if (!Query()) throw std::runtime_error(NoDtMdObjText());
    SelectValue(*Query(), fmt::format("SELECT PRS_CD FROM PERSON WHERE (PRS_CD = {})", code), 0,
                found);
    if (found.isNull())
      throw std::runtime_error(fmt::format("Указанный код замены: '{}' не найден", text));
    FReplaceCode = static_cast<int>(found.asInt());
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}
