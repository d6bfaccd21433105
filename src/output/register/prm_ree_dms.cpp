/*
 * Offers the register variants and the kinds of service code, and turns the chosen positions into
 * results. FormShow preselects the first entry of both lists, the Select methods move the
 * positions, and btnOkClick copies the codes behind them into the public results. ChosenKind gives
 * a variant only after OK.
 */
#include "output/register/prm_ree_dms.h"

#include <exception>

#include "common/errors/boxes.h"
#include "common/form_scale.h"

void FillServiceCodeKinds(std::vector<TCodeItem>& list) {
  list.push_back({"Номенклатурный", 0});
  list.push_back({"Внешний", 1});
  list.push_back({"Код СМО", 2});
}

const std::vector<TRegisterKind>& TfrmPrmReeDMS::OmsKinds() {
  static const std::vector<TRegisterKind> kinds = {
      {"Вариант ОМС", 0, "ReeFOMS.fr3", false},
      {"Вариант ДМС", 9, "ReeDMSSMOOMS.fr3", true},
  };
  return kinds;
}

const std::vector<TRegisterKind>& TfrmPrmReeDMS::DmsKinds() {
  // A code is not a position in the list: "СМО (медперсонал)" stands at index 10 with code 12, so
  // selection goes by index and RepKind by code.
  static const std::vector<TRegisterKind> kinds = {
      {"Версия 2005 г.", 0, "ReeDMS2005.fr3", false},
      {"Версия 2009 г.", 1, "ReeDMS2009.fr3", false},
      {"Версия 2010 г.", 2, "ReeDMS2010.fr3", false},
      {"Версия 2012 г.", 3, "ReeDMS2012.fr3", false},
      {"Стандартный", 4, "ReeDMSStandart.fr3", false},
      {"Для юридических лиц", 5, "ReeCntrct.fr3", true},
      {"СОГАЗ (АПП)", 6, "ReeDMSAPP.fr3", true},
      {"СОГАЗ (КС)", 7, "ReeDMSStac.fr3", true},
      {"ЛПУ", 8, "ReeDMSLPU.fr3", true},
      {"СМО", 9, "ReeDMSSMO.fr3", true},
      {"СМО (медперсонал)", 12, "ReeDMSSMOMdPrs.fr3", false},
      {"КДЛ", 10, "ReeDMSKDL.fr3", true},
      {"Военнослужащие", 11, "ReeDMSArmy.fr3", true},
  };
  return kinds;
}

TfrmPrmReeDMS::TfrmPrmReeDMS(const std::vector<TRegisterKind>& kinds) : kinds_(kinds) {
  FillServiceCodeKinds(uslCdKinds_);
  try {
    // Both sizes are computed before either is stored, so a failure leaves neither half changed.
    const int width = ScaleFormValue(kDesignedWidth);
    const int height = ScaleFormValue(kDesignedHeight);
    clientWidth_ = width;
    clientHeight_ = height;
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void TfrmPrmReeDMS::FormShow() {
  repIndex_ = kinds_.empty() ? -1 : 0;
  uslIndex_ = uslCdKinds_.empty() ? -1 : 0;
}

bool TfrmPrmReeDMS::SelectRepKind(int index) {
  // -1 is allowed and clears the selection; an index outside the list is refused and the old one
  // stays.
  if (index < -1 || index >= static_cast<int>(kinds_.size())) return false;
  repIndex_ = index;
  return true;
}

bool TfrmPrmReeDMS::SelectUslCdKind(int index) {
  if (index < -1 || index >= static_cast<int>(uslCdKinds_.size())) return false;
  uslIndex_ = index;
  return true;
}

void TfrmPrmReeDMS::btnOkClick() {
  RepKind = repIndex_ >= 0 ? kinds_[static_cast<std::size_t>(repIndex_)].code : -1;
  UslCdKind = uslIndex_ >= 0 ? uslCdKinds_[static_cast<std::size_t>(uslIndex_)].code : -1;
  Result = ModalResult::Ok;
}

void TfrmPrmReeDMS::btnCancelClick() {
  Result = ModalResult::Cancel;
}

const TRegisterKind* TfrmPrmReeDMS::ChosenKind() const {
  if (Result != ModalResult::Ok || repIndex_ < 0) return nullptr;
  // Points into kinds_, so read it while the dialog exists.
  return &kinds_[static_cast<std::size_t>(repIndex_)];
}
