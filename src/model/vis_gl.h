// The visit goal (table VISGOAL, key VISGL_CD). The dependency machinery of the framework at
// work: five tables refer to a goal, and deleting one either finds none of them using it or
// re-points them all to a replacement goal first.
//
//   TVisGl goal{&dtMdObj};
//   goal.SetID(3);
//   if (!goal.DeleteWithReplace("4")) ShowError(goal.ErrorMsg());   // VISITMED ... now say 4
//
// The module itself neither loads nor saves goals; the calculation dialog's lists carry them and
// read their ID.
#pragma once

#include <string>

#include "model/obj_model.h"
#include "platform/variant/variant.h"

class TVisGl : public TObjModel {
 public:
  explicit TVisGl(TDtMdObj* dtMdObj);

  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  void Init() override;
  void GetDependentSQL(TObjDependent dependent, std::string& sql, std::string& caption) override;
  bool ReplaceInDependent(TObjDependent dependent) override;
  void GetSQLDelete(std::string& sql) override;
  bool SetReplaceCodeText(const std::string& text) override;

  std::string VisGlName;    // empty after Init
  std::string VisGlCdV025;  // empty after Init
  var::Date DtBeg;          // today after Init
  var::Variant DtEnd;       // Null after Init
};
