// The name record of a patient (table PERSHIST, key PRSHIST_ID; the owner is the patient PRS_ID):
// surname, name, patronymic, sex and the day the change took effect, with the user who made it,
// and the list of a patient's name records.
//
//   TPrsHist hist{&dtMdObj};
//   hist.SetName("иван");               // stored "Иван"; Flag() becomes 1
//   hist.SetPatronymic("петрович");     // "Петрович", and the sex "М" from its ending
//
// The setters are the only way to change the fields: each capitalises as the patient card does,
// does nothing for the value already stored, and otherwise marks the record changed (Flag 1).
// Load and LoadFromDataSet store the values as read, past the setters.
#pragma once

#include <memory>
#include <string>

#include "model/obj_model.h"
#include "model/onc_tree.h"
#include "model/ref_entities.h"
#include "platform/variant/variant.h"

class TPrsHist : public TObjModel {
 public:
  explicit TPrsHist(TDtMdObj* dtMdObj);

  int GetNewID() override;
  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  // Empty names, Null patronymic, sex "Ж", the change dated today, no user.
  void Init() override;
  void GetSQLExistsInsert(std::string& sql) override;
  void GetSQLExistsEdit(std::string& sql) override;
  void GetSQLInsert(std::string& sql) override;
  void GetSQLUpdate(std::string& sql) override;
  void GetSQLDelete(std::string& sql) override;
  // By ID; a missing row keeps the fields; a user id loads the user.
  bool Load() override;
  // Init, then the columns the row has and that are not Null.
  bool LoadFromDataSet(ds::DataSet& dataSet) override;

  // The first character upper-cased, the rest as typed.
  void SetSurname(const std::string& value);
  void SetName(const std::string& value);
  // A text is capitalised and gives the sex by its ending (ИЧ, ОГЛЫ: "М"; НА, КЫЗЫ: "Ж"; any
  // other ending keeps it); Null is stored as it is.
  void SetPatronymic(const var::Variant& value);
  void SetSex(const std::string& value);
  void SetDtUpdate(var::Date value);

  const std::string& Surname() const { return FSurname; }
  const std::string& Name() const { return FName; }
  const var::Variant& Patronymic() const { return FPatronymic; }
  // The patronymic's text, empty when it is not a text.
  std::string PatronymicText() const;
  const std::string& Sex() const { return FSex; }
  var::Date DtUpdate() const { return FDtUpdate; }

  std::unique_ptr<TUsGrant> User;  // who made the change; ID -1: none

 private:
  // The surname, name, patronymic and sex conditions of both exists statements.
  std::string NameConditions() const;

  std::string FSurname, FName;
  var::Variant FPatronymic;
  std::string FSex;
  var::Date FDtUpdate;
};

// The name records of the patient ParentID: FillList oldest first, the list dataset (with the
// patient's birth date, SNILS and the user's name) newest first.
class TPrsHistLst : public OncTreeList {
 public:
  explicit TPrsHistLst(TDtMdObj* dtMdObj);
  bool FillList() override;
  ds::DataSet* GetDataSet() override;
  TPrsHist* Item(int index) const { return static_cast<TPrsHist*>(GetItem(index)); }
};

// The first character of a UTF-8 text upper-cased, the rest unchanged.
std::string UpperFirst(const std::string& value);
