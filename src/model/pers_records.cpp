/*
 * Maps five kinds of patient record to their tables: each builds its own existence check and
 * INSERT from its fields, with FParentID as the patient. Policies and social statuses can also be
 * loaded by key and exchanged as XML, while the other three are only written. An existence check
 * decides whether a record counts as new, and its key differs from kind to kind, so changing one
 * changes what gets inserted. Linked objects such as the insurer, department, clinic and service
 * supply their ID to the statements and must be resolved before these are built. The lists at the
 * end tie each kind to its factory.
 */
#include "model/pers_records.h"

#include <fmt/format.h>

#include "common/exceptions.h"
#include "data/dtmdobj.h"
#include "data/sql_text.h"
#include "model/xml_form.h"
#include "platform/text/encoding.h"

namespace {

// INSCOMP is joined with LEFT OUTER so that a policy whose insurer has no row there still loads.
// The insurer comes back as region and code, not as the key INSC_CD.
const char* const kInsLoad =
    "SELECT DISTINCT PrsIns.TPP_CD, PrsIns.PRSINS_DT_BEG, PrsIns.PRSINS_DT_END, PrsIns.PLCYTP_ID, "
    "PrsIns.PRSINS_POLICY_SER, PrsIns.PRSINS_POLICY_NMB, InsCmp.RGN_CD, InsCmp.INSC_CDE FROM "
    "PERSINS PrsIns LEFT OUTER JOIN INSCOMP InsCmp ON (InsCmp.INSC_CD = PrsIns.INSC_CD) WHERE "
    "PrsIns.PRSINS_ID = ?";
const char* const kScStLoad =
    "SELECT PRSSCST_DT_BEG, PRSSCST_DT_END, SCST_ID, JOB_ID, PRFS_ID FROM PERSSOCST WHERE "
    "PRSSCST_ID = ?";

// A text that is not blank, else Null.
var::Variant NonBlank(const std::string& value) {
  // Trimming only decides whether the text is blank; a text that is kept keeps its outer spaces.
  return text::trim(value).empty() ? var::Variant{} : var::Variant{value};
}

std::string TextOrEmpty(const var::Variant& value) {
  return value.isNull() ? std::string{} : value.text();
}

}  // namespace

// --- TPrsIns ------------------------------------------------------------------------------------

TPrsIns::TPrsIns(TDtMdObj* dtMdObj)
    : TObjModel(dtMdObj), InsCmp(std::make_unique<TInsCmp>(dtMdObj)) {
  TPrsIns::Init();
}

int TPrsIns::GetNewID() {
  // Firebird generators work outside transactions, so a number taken for a policy that is then not
  // saved leaves a gap.
  return NextGeneratorValue(Query(), "SELECT GEN_ID(GEN_PRSINS_ID, 1) FROM RDB$DATABASE");
}

std::unique_ptr<TObjModel> TPrsIns::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TPrsIns>(dtMdObj);
}

void TPrsIns::Init() {
  TObjModel::Init();
  DtBeg = var::Date::today();
  DtEnd = {};
  TppCd = -1;
  PlcyTpID = {};
  PolicySer = PolicyNmb = {};
  // Init also empties the insurer, so its code and region have to be set again before the policy
  // can be saved.
  if (InsCmp) InsCmp->Init();
}

void TPrsIns::GetLogText(std::string& text) {
  text = fmt::format(
      "  Полис: Вид опл: {}; Вид полиса: {}; Серия: {} №: {}; Дата нач: {}; Дата кон: {}", TppCd,
      TextOrEmpty(PlcyTpID), TextOrEmpty(PolicySer), TextOrEmpty(PolicyNmb), DtBeg.text(),
      TextOrEmpty(DtEnd));
}

// The key is patient, payment type and begin date. Number, series and insurer are not compared, so
// a second policy of the same type beginning the same day counts as the existing one even if its
// number differs.
void TPrsIns::GetSQLExistsInsert(std::string& sql) {
  sql = fmt::format(
      "SELECT PRSINS_ID FROM PERSINS WHERE (PRS_CD = {}) AND (TPP_CD = {}) AND (PRSINS_DT_BEG = "
      "'{}')",
      FParentID, TppCd, DtBeg.text());
}

// InsCmp->ID() is the insurer's database key, which Save obtains by code just before this
// statement is needed. Series, number and end date go through VarToSQLStr as texts, the policy
// type through VarToSQL as a number; the template adds no quotes to any of them.
void TPrsIns::GetSQLInsert(std::string& sql) {
  sql = fmt::format(
      "INSERT INTO PERSINS (PRSINS_ID, PRS_CD, TPP_CD, INSC_CD, PRSINS_POLICY_SER, "
      "PRSINS_POLICY_NMB, PRSINS_DT_BEG, PRSINS_DT_END, PLCYTP_ID) VALUES({}, {}, {}, {}, {}, {}, "
      "'{}', {}, {})",
      FID, FParentID, TppCd, InsCmp->ID(), VarToSQLStr(PolicySer), VarToSQLStr(PolicyNmb),
      DtBeg.text(), VarToSQLStr(DtEnd), VarToSQL(PlcyTpID));
}

// The patient is not among the columns read, so FParentID stays as the caller set it. A NULL begin
// date keeps the date already held, and a NULL payment type becomes -1.
bool TPrsIns::Load() {
  auto read = [this](const ds::DataSet& row) {
    TppCd = static_cast<std::int16_t>(row.value("TPP_CD").intOr(-1));
    if (!row.value("PRSINS_DT_BEG").isNull()) DtBeg = row.value("PRSINS_DT_BEG").asDate();
    DtEnd = row.value("PRSINS_DT_END");
    PlcyTpID = row.value("PLCYTP_ID");
    PolicySer = row.value("PRSINS_POLICY_SER");
    PolicyNmb = row.value("PRSINS_POLICY_NMB");
    // Only code and region are filled in here. The insurer's ID is not read from the row, so code
    // that needs it must call FindByCode first, as Save does.
    InsCmp->SetInscCde(row.value("INSC_CDE").stringOr(""));
    InsCmp->SetRgnCd(row.value("RGN_CD"));
  };
  FErrorMsg.clear();
  return LoadByKey(*this, kInsLoad, read, FErrorMsg);
}

bool TPrsIns::Save(StringList* log) {
  FErrorMsg.clear();
  try {
    // This has to precede the framework's save, because GetSQLInsert writes the ID that the lookup
    // finds.
    if (!InsCmp->FindByCode()) {
      FErrorMsg = InsCmp->ErrorMsg();
      return false;
    }
    return TObjModel::Save(log);
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

bool TPrsIns::SaveToXML(xmlNode* parentNode) {
  FErrorMsg.clear();
  try {
    // The element is attached to the parent before its values are added, so a failure further on
    // leaves a partly filled element in the document.
    xmlNode* node = xml::addElement(parentNode, XMLTag());
    if (!InsCmp->RgnCd.isNull()) xml::addValue(node, "RGN_CD", InsCmp->RgnCd.text());
    // The element INSC_CD carries the insurer's code InscCde, not the database key that the column
    // of the same name holds. LoadFromXML reads it back the same way.
    xml::addValue(node, "INSC_CD", InsCmp->InscCde);
    xml::addValue(node, "TPP_CD", TppCd);
    xml::addValue(node, "PLCYTP_ID", PlcyTpID);
    xml::addValue(node, "PRSINS_POLICY_SER", PolicySer);
    xml::addValue(node, "PRSINS_POLICY_NMB", PolicyNmb);
    xml::addValue(node, "PRSINS_DT_BEG", DtBeg);
    xml::addValue(node, "PRSINS_DT_END", DtEnd);
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = fmt::format("PrsInsId = {}; {}", FID, e.what());
    return false;
  }
}

bool TPrsIns::LoadFromXML(xmlNode* node) {
  FErrorMsg.clear();
  try {
    // Elements may come in any order and unknown names are skipped. There is no Init here, so a
    // field whose element is absent keeps its value, and if a conversion throws, the fields read
    // before it stay changed. A blank PRSINS_DT_END matches no branch and leaves DtEnd as it was.
    for (xmlNode* child : xml::elements(node)) {
      const std::string name = xml::nodeName(child), value = xml::nodeText(child);
      if (name == "RGN_CD")
        InsCmp->SetRgnCd(value);
      else if (name == "INSC_CD")
        InsCmp->SetInscCde(value);
      else if (name == "TPP_CD")
        TppCd = static_cast<std::int16_t>(var::Variant(value).asInt());
      else if (name == "PLCYTP_ID")
        PlcyTpID = var::Variant(value).asInt();
      else if (name == "PRSINS_POLICY_SER")
        PolicySer = NonBlank(value);
      else if (name == "PRSINS_POLICY_NMB")
        PolicyNmb = NonBlank(value);
      else if (name == "PRSINS_DT_BEG")
        DtBeg = var::Variant(value).asDate();
      else if (name == "PRSINS_DT_END" && !text::trim(value).empty())
        DtEnd = var::Variant(value).asDate();
    }
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = fmt::format("PrsInsId = {}; {}", FID, e.what());
    return false;
  }
}

// --- TPrsScSt -----------------------------------------------------------------------------------

TPrsScSt::TPrsScSt(TDtMdObj* dtMdObj) : TObjModel(dtMdObj) {
  TPrsScSt::Init();
}

int TPrsScSt::GetNewID() {
  return NextGeneratorValue(Query(), "SELECT GEN_ID(GEN_PRSSCST_ID, 1) FROM RDB$DATABASE");
}

std::unique_ptr<TObjModel> TPrsScSt::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TPrsScSt>(dtMdObj);
}

void TPrsScSt::Init() {
  TObjModel::Init();
  DtBeg = var::Date::today();
  // The assignment runs from right to left, so all four become Null.
  DtEnd = ScStID = JobID = PrfsID = {};
}

void TPrsScSt::GetLogText(std::string& text) {
  text = fmt::format("  Код: {}, Соц стат: {}; Дата нач: '{}'; Дата кон: {}", FParentID,
                     TextOrEmpty(ScStID), DtBeg.text(), TextOrEmpty(DtEnd));
}

// Example: with a status begun on 01.02 in the table, one beginning on 01.03 finds it and counts
// as existing, while one beginning on 15.01 does not. Neither the kind of status nor the end date
// is compared.
void TPrsScSt::GetSQLExistsInsert(std::string& sql) {
  sql = fmt::format(
      "SELECT PRSSCST_ID FROM PERSSOCST WHERE (PRS_CD = {}) AND (PRSSCST_DT_BEG <= '{}')",
      FParentID, DtBeg.text());
}

// PrfsID is left out, so a value loaded into it is not carried into a new row.
void TPrsScSt::GetSQLInsert(std::string& sql) {
  sql = fmt::format(
      "INSERT INTO PERSSOCST (PRSSCST_ID, PRS_CD, SCST_ID, JOB_ID, PRSSCST_DT_BEG, "
      "PRSSCST_DT_END) VALUES({}, {}, {}, {}, '{}', {})",
      FID, FParentID, VarToSQL(ScStID), VarToSQL(JobID), DtBeg.text(), VarToSQLStr(DtEnd));
}

void TPrsScSt::GetSQLUpdate(std::string& sql) {
  // A Null DtEnd is written as NULL, which opens the period again. Changes to the begin date,
  // status or job stay in memory only.
  sql = fmt::format("UPDATE PERSSOCST SET PRSSCST_DT_END = {} WHERE (PRSSCST_ID = {})",
                    VarToSQLStr(DtEnd), FID);
}

bool TPrsScSt::Load() {
  // As with policies, the row does not give the patient, so FParentID must come from the caller.
  auto read = [this](const ds::DataSet& row) {
    if (!row.value("PRSSCST_DT_BEG").isNull()) DtBeg = row.value("PRSSCST_DT_BEG").asDate();
    DtEnd = row.value("PRSSCST_DT_END");
    ScStID = row.value("SCST_ID");
    JobID = row.value("JOB_ID");
    PrfsID = row.value("PRFS_ID");
  };
  FErrorMsg.clear();
  return LoadByKey(*this, kScStLoad, read, FErrorMsg);
}

bool TPrsScSt::LoadFromXML(xmlNode* node) {
  FErrorMsg.clear();
  try {
    // Only the elements present are applied, over whatever the object holds. Use a fresh or
    // initialised object to avoid mixing two statuses.
    for (xmlNode* child : xml::elements(node)) {
      const std::string name = xml::nodeName(child), value = xml::nodeText(child);
      if (name == "SCST_ID")
        ScStID = var::Variant(value).asInt();
      else if (name == "JOB_ID")
        JobID = var::Variant(value).asInt();
      else if (name == "PRSSCST_DT_BEG")
        DtBeg = var::Variant(value).asDate();
      else if (name == "PRSSCST_DT_END")
        DtEnd = var::Variant(value).asDate();
    }
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// The status is written with what LoadFromXML reads back, so that a patient written to XML and
// read again keeps its statuses.
bool TPrsScSt::SaveToXML(xmlNode* parentNode) {
  FErrorMsg.clear();
  try {
    xmlNode* node = xml::addElement(parentNode, XMLTag());
    xml::addValue(node, "SCST_ID", ScStID);
    xml::addValue(node, "JOB_ID", JobID);
    xml::addValue(node, "PRSSCST_DT_BEG", DtBeg);
    xml::addValue(node, "PRSSCST_DT_END", DtEnd);
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// --- TPrsCrd ------------------------------------------------------------------------------------

TPrsCrd::TPrsCrd(TDtMdObj* dtMdObj) : TObjModel(dtMdObj), Podr(std::make_unique<TPodr>(dtMdObj)) {
  TPrsCrd::Init();
}

// GetNewID is not overridden for cards: the INSERT writes no id of its own, and the existence
// check returns the patient's code.
std::unique_ptr<TObjModel> TPrsCrd::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TPrsCrd>(dtMdObj);
}

void TPrsCrd::Init() {
  TObjModel::Init();
  if (Podr) Podr->Init();
  CrdNmb.clear();
  DtBeg = var::Date::today();
  SuffCd.clear();
  InArchive = false;
}

void TPrsCrd::GetSQLExistsInsert(std::string& sql) {
  // The operator is part of the text because "= NULL" is never true in SQL: an empty suffix gives
  // "IS NULL", a suffix "A" gives "= 'A'".
  const std::string suffix =
      SuffCd.empty() ? std::string{"IS NULL"} : fmt::format("= '{}'", QuoteSQL(SuffCd));
  // Two separate clashes are looked for: the number with this suffix is already used in the
  // department, by whichever patient, or this patient already has a card with this suffix there
  // under another number. Podr must hold the department's ID by now.
  sql = fmt::format(
      "SELECT PRS_CD FROM PERSCRD WHERE ((PODR_ID = {}) AND (PRSCRD_NMB = '{}') AND "
      "(PRSCRD_SUFF_CD {})) OR ((PRS_CD = {}) AND (PODR_ID = {}) AND (PRSCRD_SUFF_CD {}))",
      Podr->ID(), QuoteSQL(CrdNmb), suffix, FParentID, Podr->ID(), suffix);
}

void TPrsCrd::GetSQLInsert(std::string& sql) {
  // In a VALUES list NULL is an ordinary value, so unlike the existence check no operator is
  // needed here.
  const std::string suffix =
      SuffCd.empty() ? std::string{"NULL"} : fmt::format("'{}'", QuoteSQL(SuffCd));
  sql = fmt::format(
      "INSERT INTO PERSCRD (PRS_CD, PODR_ID, PRSCRD_NMB, PRSCRD_SUFF_CD, PRSCRD_DT_BEG, "
      "PRSCRD_IN_ARCHIVE) VALUES ({}, {}, '{}', {}, '{}', {})",
      FParentID, Podr->ID(), QuoteSQL(CrdNmb), suffix, DtBeg.text(), BoolToInt(InArchive));
}

// --- TPrsDir ------------------------------------------------------------------------------------

TPrsDir::TPrsDir(TDtMdObj* dtMdObj)
    : TObjModel(dtMdObj),
      Lpu(std::make_unique<TLPU>(dtMdObj)),
      Oper(std::make_unique<TOper>(dtMdObj)) {
  TPrsDir::Init();
}

int TPrsDir::GetNewID() {
  return NextGeneratorValue(Query(), "SELECT GEN_ID(GEN_PRSDIR_CD, 1) FROM RDB$DATABASE");
}

std::unique_ptr<TObjModel> TPrsDir::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TPrsDir>(dtMdObj);
}

void TPrsDir::Init() {
  TObjModel::Init();
  DirDt = var::Date::today();
  PrsSlOncID = -1;
  MthDgnstdID = -1;
  DirKndID = -1;
  DirNmb.clear();
  // The clinic and the service are reset with the referral; otherwise a reused object would carry
  // them over to the next one.
  if (Lpu) Lpu->Init();
  if (Oper) Oper->Init();
}

// The key is patient, clinic and day, so a second referral to the same clinic on one day counts as
// existing even for another service.
void TPrsDir::GetSQLExistsInsert(std::string& sql) {
  sql = fmt::format(
      "SELECT PRSDIR_CD FROM PERSDIR WHERE (PRS_CD = {}) AND (LPU_ID = {}) AND (PRSDIR_DT = '{}')",
      FParentID, Lpu->ID(), DirDt.text());
}

void TPrsDir::GetSQLInsert(std::string& sql) {
  // The parameter is 64 bits wide so that the 16-bit and 32-bit fields and the service's ID all
  // fit. A value of 7 gives "7", while -1 gives "NULL" and so writes no reference.
  auto orNull = [](std::int64_t value) {
    return value == -1 ? std::string{"NULL"} : std::to_string(value);
  };
  const std::string number =
      DirNmb.empty() ? std::string{"NULL"} : fmt::format("'{}'", QuoteSQL(DirNmb));
  // PRSDIR_MSE has no field in the class and is written as 0 for each referral.
  sql = fmt::format(
      "INSERT INTO PERSDIR (PRSDIR_CD, PRS_CD, LPU_ID, PRSDIR_DT, PRSDIR_NMB, DIRKND_ID, "
      "MTHDGNSTD_ID, OPER_ID, PRSSLONC_ID, PRSDIR_MSE) VALUES({}, {}, {}, '{}', {}, {}, {}, {}, "
      "{}, {})",
      FID, FParentID, Lpu->ID(), DirDt.text(), number, orNull(DirKndID), orNull(MthDgnstdID),
      orNull(Oper->ID()), orNull(PrsSlOncID), 0);
}

// --- TPrsLPU ------------------------------------------------------------------------------------

TPrsLPU::TPrsLPU(TDtMdObj* dtMdObj) : TObjModel(dtMdObj) {
  TPrsLPU::Init();
}

int TPrsLPU::GetNewID() {
  return NextGeneratorValue(Query(), "SELECT GEN_ID(GEN_PRSLPU_ID, 1) FROM RDB$DATABASE");
}

std::unique_ptr<TObjModel> TPrsLPU::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TPrsLPU>(dtMdObj);
}

void TPrsLPU::Init() {
  TObjModel::Init();
  // A Null end means the attachment is open, which is the state the existence check looks for.
  DtEnd = {};
  DtBeg = var::Date::today();
  LpuID = -1;
}

void TPrsLPU::GetSQLExistsInsert(std::string& sql) {
  sql = fmt::format(
      "SELECT PRSLPU_ID FROM PERSLPU WHERE (PRS_ID = {}) AND (PRSLPU_DT_BEG <= '{}') AND "
      "(PRSLPU_DT_END IS NULL)",
      FParentID, DtBeg.text());
}

// With DtEnd Null the row is stored open and will be found by later existence checks.
void TPrsLPU::GetSQLInsert(std::string& sql) {
  sql = fmt::format(
      "INSERT INTO PERSLPU (PRSLPU_ID, PRS_ID, LPU_ID, PRSLPU_DT_BEG, PRSLPU_DT_END) VALUES({}, "
      "{}, {}, '{}', {})",
      FID, FParentID, LpuID, DtBeg.text(), VarToSQLStr(DtEnd));
}

// --- Lists --------------------------------------------------------------------------------------

TPrsInsLst::TPrsInsLst(TDtMdObj* dtMdObj)
    : OncTreeList(CreateObjModel<TPrsIns>, dtMdObj, "PrsInsLst", "PrsInsObj") {}

// Clearing first keeps a repeated call from adding the policies twice. The order is that of the
// key, not of the begin date, so the last item need not be the policy that began last.
bool TPrsInsLst::FillList() {
  Clear();
  return FillByParent("SELECT PRSINS_ID FROM PERSINS WHERE PRS_CD = ? ORDER BY PRSINS_ID");
}

TPrsScStLst::TPrsScStLst(TDtMdObj* dtMdObj)
    : OncTreeList(CreateObjModel<TPrsScSt>, dtMdObj, "PrsScStLst", "PrsScStObj") {}

// Statuses too come in key order; look at DtBeg and DtEnd to find the one in force on a given day.
bool TPrsScStLst::FillList() {
  Clear();
  return FillByParent("SELECT PRSSCST_ID FROM PERSSOCST WHERE PRS_CD = ? ORDER BY PRSSCST_ID");
}

// This list and the two after it pass on only a factory and their names and define no query, so
// their items have to be added by the caller.
TPrsCrdLst::TPrsCrdLst(TDtMdObj* dtMdObj)
    : OncTreeList(CreateObjModel<TPrsCrd>, dtMdObj, "PrsCrdLst", "PrsCrdObj") {}

TPrsDirLst::TPrsDirLst(TDtMdObj* dtMdObj)
    : OncTreeList(CreateObjModel<TPrsDir>, dtMdObj, "PrsDirLst", "PrsDirObj") {}

TPrsLPULst::TPrsLPULst(TDtMdObj* dtMdObj)
    : OncTreeList(CreateObjModel<TPrsLPU>, dtMdObj, "PrsLPULst", "PrsLPUObj") {}
