// The patient (table PERSON, key PRS_CD): its row with documents, addresses and flags, the name
// record valid at a date, the age at that date, and the lists of its policies, social statuses,
// cards, referrals and attachments.
//
//   TPerson person{&dtMdObj};
//   person.SetID(prsCd);
//   if (!person.LoadAtDate(visitDate)) throw std::runtime_error(person.ErrorMsg());
//   std::string line;
//   person.GetDescription(false, line);   // "7, Иванов Иван Петрович, М, 01.02.1980"
//
// LoadAtDate resets the patient first and loads no lists; a patient without a name record at
// the date loads with empty names. A caller that reads many patients in one statement of its own
// (joining PERSON and GET_PERSHIST) fills the patient from each row through AssignAtDate, which
// reads what LoadAtDate reads from whatever of those columns the row has.
//
// Save writes the patient (insert or update by the duplicate check below), its name record and
// its lists, each in the caller's write transaction or one of its own. The duplicate check finds
// a patient of the same name, sex and birth date in any of its name records; a new patient
// (state 3) with another SNILS than the namesake is not a duplicate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/obj_model.h"
#include "model/pers_hist.h"
#include "model/pers_records.h"
#include "platform/variant/variant.h"

class TDtMdAddr;

class TPerson : public TObjModel {
 public:
  explicit TPerson(TDtMdObj* dtMdObj);
  ~TPerson() override;

  // The patient's and its name record's state.
  TObjModel* SetDataSetState(std::uint8_t state) override;
  int GetNewID() override;
  // CR, then "Пациент: " and the description without age.
  void GetLogText(std::string& text) override;
  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  void Init() override;
  // Personal accounts (PERSACCOUNT) are the one dependent table checked.
  bool CheckDependents() override;
  void ExecExists(const std::string& sql, TCheckResult& result) override;
  void GetSQLExistsInsert(std::string& sql) override;
  void GetSQLExistsEdit(std::string& sql) override;
  // Both resolve the address codes and split the house keys first; a failing look-up throws.
  void GetSQLInsert(std::string& sql) override;
  void GetSQLUpdate(std::string& sql) override;
  bool LoadFromXML(xmlNode* node) override;
  bool Save(StringList* log) override;
  bool SaveToXML(xmlNode* parentNode) override;
  bool SetReplaceCodeText(const std::string& text) override;

  // The patient of ID with its name record and social status valid at `date`; False with
  // "Пациент с кодом: %d не найден!" when there is no such patient.
  bool LoadAtDate(var::Date date);
  // Fills the patient from a row that has some of LoadAtDate's columns (PRS_DT_BITH, the name
  // record's PRS_SURNAME ... PRS_DT_UPDATE, the documents and flags, JOB_NAME_JOIN), the name
  // through the name record's setters, and the age at `date`. Throws on a value of a wrong type.
  void AssignAtDate(const ds::DataSet& row, var::Date date);
  // "%d, %s %s %s, %s, %s" (code, surname, name, patronymic, sex, birth date), with the age
  // ("Возраст: 25 лет"; under five years "Возраст: 3.07 года.мес") when asked and loaded.
  void GetDescription(bool withAge, std::string& text) const;

  // The address module that turns the address columns into text (lent by the interface object);
  // without one the patient makes its own when it first needs it.
  void SetDtMdAddr(TDtMdAddr* addr) { FDtMdAddr = addr; }

  std::unique_ptr<TPrsHist> PrsHist;
  var::Date DtBith;  // day 0 after Init
  var::Variant Snils;
  std::string JobName;
  double AgeYm = 0.0;
  std::int16_t AgeYears = -1;  // -1: not loaded
  bool Anonim = false, Immature = false;
  var::Variant PhoneHome, PhoneWork;
  var::Variant DcmPrsID;
  std::string DcmPrsCdFns;
  var::Variant PaspSer, PaspNmb, PaspDescr, PaspDt;
  var::Variant KladrCdReg, StrtCdReg, AddrReg, HsKeyReg, KvReg;
  var::Variant KladrCdPlc, StrtCdPlc, AddrPlc, HsKeyPlc, KvPlc;
  var::Variant IdTfoms, IdntErrCd;
  var::Variant EMail, Inn, Notes;

  std::unique_ptr<TPrsHistLst> HistLst;
  std::unique_ptr<TPrsInsLst> InsLst;
  std::unique_ptr<TPrsScStLst> ScStLst;
  std::unique_ptr<TPrsCrdLst> CrdLst;
  std::unique_ptr<TPrsDirLst> DirLst;
  std::unique_ptr<TPrsLPULst> LPULst;

 private:
  // The columns of INSERT and UPDATE after the birth date and SNILS, as "COL = value" pairs.
  std::vector<std::pair<std::string, std::string>> WrittenColumns(bool insert);
  // The conditions on the name record and the birth date shared by both exists statements.
  std::string DuplicateConditions() const;
  TDtMdAddr& Addr();

  TDtMdAddr* FDtMdAddr = nullptr;
  std::unique_ptr<TDtMdAddr> FOwnAddr;
};
