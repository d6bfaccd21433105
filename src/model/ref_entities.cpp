/*
 * Loads reference records (insurer, user, department and clinic) by key, code or dataset row, and
 * checks whether other tables still use a clinic. Each constructor runs Init, and the loaders then
 * put column values over those defaults. The key must be in FID before a Load, and the insurer's
 * code in InscCde before FindByCode. A Load that meets no row still returns true and leaves the
 * fields alone, so its result tells of errors, not of existence. Exceptions end in FErrorMsg with
 * a false result.
 */
#include "model/ref_entities.h"

#include <fmt/format.h>

#include <stdexcept>
#include <vector>

#include "data/dtmdobj.h"
#include "data/query.h"
#include "data/sql_text.h"
#include "model/entity_query.h"
#include "platform/dataset/dataset.h"

namespace {

using model::OpenEntityQuery;

// A row whose first column is Null counts as no row, so callers put a column there that is filled
// in every real row: a key or the constant 1.
bool HasRow(const TDtQuery& query) {
  return !query.eof() && !query.value(0).isNull();
}

// Null and an empty text both come out as "", so fields filled through this can't tell the two
// apart.
std::string Text(const ds::DataSet& row, std::string_view name) {
  return row.value(name).stringOr("");
}

}  // namespace

// --- TInsCmp ------------------------------------------------------------------------------------

TInsCmp::TInsCmp(TDtMdObj* dtMdObj) : TObjModel(dtMdObj) {
  TInsCmp::Init();
}

// Gives a blank object of the same class on the given data module; no field values are carried
// over. The other Create methods here do the same.
std::unique_ptr<TObjModel> TInsCmp::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TInsCmp>(dtMdObj);
}

void TInsCmp::Init() {
  TObjModel::Init();
  InscName.clear();
  InscCde.clear();
  // Starts as a string Variant and not as Null, but FindByCode later stores the column as it
  // comes, so a reader has to expect Null as well.
  RgnCd = var::Variant{std::string{}};
}

// Looks the insurer up by InscCde and fills the key, name and region. True means found; false
// covers both an unknown code and a failed query, which only FErrorMsg tells apart.
bool TInsCmp::FindByCode() {
  FErrorMsg.clear();
  try {
    if (!DtMdQry()) throw std::runtime_error(NoDtMdObjText());
    // While a write transaction is open the look-up goes through its query, because an insurer
    // added in that transaction and not yet committed can be seen only from inside it.
    TDtQuery* query =
        DtMdObj()->WriteTransaction().active() ? &DtMdQry()->QryWr1() : &DtMdQry()->QryRd1();
    TDtQuery& q =
        OpenEntityQuery(query, NoDtMdObjText(),
                        fmt::format("SELECT INSC_CD, INSC_NAME, RGN_CD FROM INSCOMP WHERE "
                                    "(INSC_CDE = '{}')",
                                    QuoteSQL(InscCde)));
    const bool found = HasRow(q);
    if (found) {
      FID = static_cast<int>(q.value(0).asInt());
      InscName = Text(q, "INSC_NAME");
      RgnCd = q.value(2);
    }
    q.close();
    if (found) return true;
    // An unknown code clears the key, so an earlier insurer's key can't be saved by mistake. The
    // name and region keep their former values, and after an exception the key is kept as well.
    FID = -1;
    FErrorMsg = fmt::format("Значение поля '{}' не найдено в справочнике '{}'", "СМО", "СМО");
    return false;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// --- TUsGrant -----------------------------------------------------------------------------------

TUsGrant::TUsGrant(TDtMdObj* dtMdObj) : TObjModel(dtMdObj) {
  TUsGrant::Init();
}

std::unique_ptr<TObjModel> TUsGrant::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TUsGrant>(dtMdObj);
}

// All four permissions start as false, so a user whose row isn't found has none of them. The begin
// date starts as today and the end date as Null.
void TUsGrant::Init() {
  TObjModel::Init();
  UserDescr.clear();
  RoleName.clear();
  UserName.clear();
  DtEnd = var::Variant{};
  DtBeg = var::Date::today();
  ReestrEnabled = ReferenceEnabled = ReportEnabled = AnonimEnabled = false;
  UserInn.clear();
  LpuRepresFtr.clear();
  Surname.clear();
  Patronymic.clear();
  Name.clear();
}

bool TUsGrant::Load() {
  FErrorMsg.clear();
  try {
    TDtQuery& q = OpenEntityQuery(
        Query(), NoDtMdObjText(),
        fmt::format("SELECT USER_NAME, USER_DESCR, REESTR_ENABLED, REPORT_ENABLED, "
                    "REFERENCE_ENABLED, ANONIM_ENABLED, USGR_DT_BEG, USGR_DT_END, USER_INN, "
                    "LPU_REPRES_FTR, USGR_SURNAME, USGR_NAME, USGR_PATRONYMIC FROM USGRANT "
                    "WHERE (USER_ID = {})",
                    FID));
    // With no row the method ends before the role is looked up, as there is no user name to look
    // it up by.
    if (q.eof()) {
      q.close();
      return true;
    }
    // A Null flag reads as 0 and so as false: a permission has to be given expressly.
    auto flag = [&](std::string_view column) { return IntToBool(q.value(column).intOr(0)); };
    UserName = Text(q, "USER_NAME");
    UserDescr = Text(q, "USER_DESCR");
    ReestrEnabled = flag("REESTR_ENABLED");
    ReportEnabled = flag("REPORT_ENABLED");
    ReferenceEnabled = flag("REFERENCE_ENABLED");
    AnonimEnabled = flag("ANONIM_ENABLED");
    // A Null begin date leaves DtBeg as it was, today after Init. DtEnd is copied with its Null,
    // since it is a Variant and can hold the absence of an end.
    if (!q.value("USGR_DT_BEG").isNull()) DtBeg = q.value("USGR_DT_BEG").asDate();
    DtEnd = q.value("USGR_DT_END");
    UserInn = Text(q, "USER_INN");
    LpuRepresFtr = Text(q, "LPU_REPRES_FTR");
    Surname = Text(q, "USGR_SURNAME");
    Name = Text(q, "USGR_NAME");
    Patronymic = Text(q, "USGR_PATRONYMIC");
    // GetRoleName opens its statement on Query() too, so all columns must be read and this result
    // closed before the call.
    q.close();
    const std::string role = GetRoleName(UserName);
    // A user without a role gives an empty text, and RoleName then keeps its value.
    if (role.find_first_not_of(' ') != std::string::npos) RoleName = role;
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// In Firebird's table of privileges the type 'M' stands for membership, and the relation name then
// holds the role. Only the first row is used, so a user with several roles gets one of them, in no
// set order.
std::string TUsGrant::GetRoleName(const std::string& userName) {
  TDtQuery& q =
      OpenEntityQuery(Query(), NoDtMdObjText(),
                      fmt::format("SELECT RDB$RELATION_NAME AS ROLE_NAME FROM RDB$USER_PRIVILEGES "
                                  "WHERE (RDB$USER = '{}') AND (RDB$PRIVILEGE = 'M')",
                                  QuoteSQL(userName)));
  std::string role = q.eof() ? std::string{} : q.value(0).stringOr("");
  q.close();
  // The system table's CHAR column comes padded.
  while (!role.empty() && role.back() == ' ') role.pop_back();
  return role;
}

// --- TPodr --------------------------------------------------------------------------------------

TPodr::TPodr(TDtMdObj* dtMdObj) : TObjModel(dtMdObj) {
  TPodr::Init();
}

std::unique_ptr<TObjModel> TPodr::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TPodr>(dtMdObj);
}

// The clinic key starts at -1, meaning none, which is also what Load stores for a Null LPU_ID.
void TPodr::Init() {
  TObjModel::Init();
  PodrName.clear();
  PodrNameJoin.clear();
  LpuID = -1;
  PodrCd.clear();
  PodrCdJoin.clear();
}

bool TPodr::Load() {
  FErrorMsg.clear();
  try {
    TDtQuery& q =
        OpenEntityQuery(Query(), NoDtMdObjText(),
                        fmt::format("SELECT PODR_CD, PODR_NAME, PODR_CD_JOIN, PODR_NAME_JOIN, "
                                    "LPU_ID FROM PODR WHERE PODR_ID = {}",
                                    FID));
    // The texts are overwritten even by Null columns, which become "", so after a row is found
    // nothing of an earlier department remains in the fields read here.
    if (!q.eof()) {
      PodrCd = Text(q, "PODR_CD");
      PodrName = Text(q, "PODR_NAME");
      PodrCdJoin = Text(q, "PODR_CD_JOIN");
      PodrNameJoin = Text(q, "PODR_NAME_JOIN");
      LpuID = static_cast<std::int32_t>(q.value("LPU_ID").intOr(-1));
    }
    q.close();
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// --- TLPU ---------------------------------------------------------------------------------------

namespace {

// One table to be checked: "column", and "orColumn" where a row can name two clinics, are compared
// with the clinic's key. "key" is just the column that the subquery selects and has no part in the
// comparison.
struct LpuDependent {
  const char* table;
  const char* key;
  const char* column;
  const char* orColumn;  // null: one column
  const char* title;
};

// The tables whose rows name a clinic, in the order the check lists them.
constexpr LpuDependent kLpuDependents[] = {
    {"CONTRACT", "CNTRCT_ID", "LPU_ID", "LPU_ID_CUST", "Договор"},
    {"CONTRACTPRINTFORM", "LPU_ID", "LPU_ID", nullptr, "Печатная форма договора для ЛПУ"},
    {"EPMR", "LPU_ID", "LPU_ID", nullptr, "ЭПМЗ"},
    {"EXTRANOTIF", "EXNTF_ID", "LPU_ID_FIND", "LPU_ID_CONF", "Экстренные извещения"},
    {"HOSPSHEET", "HSPSH_ID", "LPU_ID_END", nullptr, "Больничный лист"},
    {"HOSPSHEETITM", "HSPSH_ID", "LPU_ID", nullptr, "Больничный лист (состав)"},
    {"LPULICENSE", "LPU_ID", "LPU_ID", nullptr, "Лицензия ЛПУ"},
    {"MEDPERSSET", "MDPRSSET_ID", "LPU_ID", nullptr, "Набор медперсонала"},
    {"MEDPERSSETITM", "MDPRSSET_ID", "LPU_ID", nullptr, "Набор медперсонала (состав)"},
    {"PERSCERTIFPAY", "PRSCRTFP_ID", "LPU_ID", nullptr, "Справка об оплате медицинских услуг"},
    {"PERSCURS", "PRSCS_CD", "LPU_ID", "LPU_ID_OUT", "Курс лечения"},
    {"PERSDIR", "PRSDIR_CD", "LPU_ID", "LPU_ID_TO", "Направление"},
    {"PERSSLUCH", "PRSSL_ID", "LPU_ID", nullptr, "ЗС лечения"},
    {"PODR", "PODR_ID", "LPU_ID", nullptr, "Подразделение ЛПУ"},
    {"REQUEST", "RQST_ID", "LPU_ID", nullptr, "Заявка на профосмотр"},
    {"TIMETRACK", "TMTR_ID", "LPU_ID", nullptr, "Запись на прием"},
    {"USLPRICE", "USLPR_ID", "LPU_ID", nullptr, "Стоимость услуги"},
    {"VISITMED", "VISMD_CD", "LPU_ID", nullptr, "Посещение"},
};

}  // namespace

TLPU::TLPU(TDtMdObj* dtMdObj) : TObjModel(dtMdObj) {
  TLPU::Init();
}

std::unique_ptr<TObjModel> TLPU::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TLPU>(dtMdObj);
}

// The texts are cleared through a list of pointers, so a new text field has to be added here, in
// kLpuTexts and in the SELECT of Load.
void TLPU::Init() {
  TObjModel::Init();
  for (std::string* text :
       {&LpuCd, &LpuName, &LpuNameSh, &LpuInn, &LpuKpp, &LpuTitleHead, &LpuHeadSurname,
        &LpuHeadName, &LpuHeadPatronymic, &LpuAddr, &LpuPhone, &LpuOid, &LpuOgrn})
    text->clear();
  LpuUr = 0.0;
  // Starts at 1 rather than 0, and Load keeps that value when the column is Null.
  LpuKoefD = 1.0;
}

// Asks one EXISTS query per entry of kLpuDependents and doesn't stop at the first hit, so the user
// sees all the tables that hold the clinic at once. True means that the check ran, even when
// dependents were found; FHasDependents gives the answer.
bool TLPU::CheckDependents() {
  FErrorMsg.clear();
  FHasDependents = false;
  try {
    std::string lines;
    for (const LpuDependent& d : kLpuDependents) {
      // For clinic 5 the CONTRACT entry gives ((LPU_ID = 5) OR (LPU_ID_CUST = 5)), and PODR, with
      // its one column, gives (LPU_ID = 5).
      const std::string condition =
          d.orColumn ? fmt::format("(({} = {}) OR ({} = {}))", d.column, FID, d.orColumn, FID)
                     : fmt::format("({} = {})", d.column, FID);
      TDtQuery& q =
          OpenEntityQuery(Query(), NoDtMdObjText(),
                          fmt::format("SELECT 1 FROM RDB$DATABASE WHERE EXISTS (SELECT {} FROM {} "
                                      "WHERE {})",
                                      d.key, d.table, condition));
      // The answer is kept in a variable so that the query can be closed before the next table
      // opens it again.
      const bool exists = HasRow(q);
      q.close();
      if (exists)
        lines += fmt::format("Существуют зависимые объекты в таблице: \"{}\" ({})\r\n", d.title,
                             d.table);
    }
    // Set after the loop, so a query that fails halfway leaves the flag false and the error text
    // in place of a partial list.
    FHasDependents = !lines.empty();
    if (FHasDependents) FErrorMsg = lines;
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

namespace {

// The columns of the clinic's load, each with the text field it fills.
struct LpuText {
  const char* column;
  std::string TLPU::*field;
};
// Shared by both loaders. Load reads these columns without testing for them, so each one must also
// stand in its SELECT; LoadFromDataSet tests first and can take a dataset with fewer.
constexpr LpuText kLpuTexts[] = {
    {"LPU_CD", &TLPU::LpuCd},
    {"LPU_NAME", &TLPU::LpuName},
    {"LPU_NAME_SH", &TLPU::LpuNameSh},
    {"LPU_INN", &TLPU::LpuInn},
    {"LPU_KPP", &TLPU::LpuKpp},
    {"LPU_TITLE_HEAD", &TLPU::LpuTitleHead},
    {"LPU_HEAD_SURNAME", &TLPU::LpuHeadSurname},
    {"LPU_HEAD_NAME", &TLPU::LpuHeadName},
    {"LPU_HEAD_PATRONYMIC", &TLPU::LpuHeadPatronymic},
    {"LPU_ADDR", &TLPU::LpuAddr},
    {"LPU_PHONE", &TLPU::LpuPhone},
    {"LPU_OGRN", &TLPU::LpuOgrn},
    {"LPU_OID", &TLPU::LpuOid},
};

}  // namespace

// Reads the clinic whose key is in FID. The texts go through kLpuTexts, while the two numbers are
// handled apart because their Null leaves the present value standing.
bool TLPU::Load() {
  FErrorMsg.clear();
  try {
    TDtQuery& q =
        OpenEntityQuery(Query(), NoDtMdObjText(),
                        fmt::format("SELECT LPU_CD, LPU_NAME, LPU_NAME_SH, LPU_UR, LPU_KOEF_D, "
                                    "LPU_INN, LPU_KPP, LPU_TITLE_HEAD, LPU_HEAD_SURNAME, "
                                    "LPU_HEAD_NAME, LPU_HEAD_PATRONYMIC, LPU_ADDR, LPU_PHONE, "
                                    "LPU_OGRN, LPU_OID FROM LPU WHERE LPU_ID = {}",
                                    FID));
    if (!q.eof()) {
      for (const LpuText& t : kLpuTexts) this->*t.field = Text(q, t.column);
      if (!q.value("LPU_UR").isNull()) LpuUr = q.value("LPU_UR").asDouble();
      if (!q.value("LPU_KOEF_D").isNull()) LpuKoefD = q.value("LPU_KOEF_D").asDouble();
    }
    q.close();
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// Fills the clinic from the current row of a dataset that someone else opened; the row is neither
// moved nor closed, so a caller can step through many clinics.
bool TLPU::LoadFromDataSet(ds::DataSet& dataSet) {
  FErrorMsg.clear();
  try {
    // Resetting first keeps values of the previous row out of this one: a column that the dataset
    // lacks ends up with its starting value.
    Init();
    // A Null key becomes -1, the value that stands for no key.
    if (DataSetHasField(dataSet, "LPU_ID"))
      FID = static_cast<int>(dataSet.value("LPU_ID").intOr(-1));
    for (const LpuText& t : kLpuTexts)
      if (DataSetHasField(dataSet, t.column)) this->*t.field = Text(dataSet, t.column);
    if (DataSetHasField(dataSet, "LPU_UR")) LpuUr = dataSet.value("LPU_UR").doubleOr(0.0);
    if (DataSetHasField(dataSet, "LPU_KOEF_D"))
      LpuKoefD = dataSet.value("LPU_KOEF_D").doubleOr(0.0);
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}
