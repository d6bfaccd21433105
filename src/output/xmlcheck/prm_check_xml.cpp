/*
 * Holds the dialog's state apart from its drawing. FormShow copies ReeKind and CheckDupPrs into a
 * working selection and tick, SelectItem and SetDupChecked change that copy, and btnOkClick writes
 * it back, while Cancel leaves both settings alone. FormShow therefore has to run before the
 * person's actions.
 */
#include "output/xmlcheck/prm_check_xml.h"

#include <exception>

#include "common/errors/boxes.h"
#include "common/form_scale.h"

const std::vector<TfrmPrmCheckXML::Item>& TfrmPrmCheckXML::Items() {
  static const std::vector<Item> items = {{0, "A.1 Основной"},
                                          {8, "A.2 Высокие технологии"},
                                          {4, "A.3 Диспансеризация"},
                                          {5, "A.4 ЗНО"}};
  return items;
}

int TfrmPrmCheckXML::ItemOfKind(int reeKind) {
  const auto& items = Items();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].reeKind == reeKind) return static_cast<int>(i);
  return 0;
}

TfrmPrmCheckXML::TfrmPrmCheckXML() {
  try {
    // Both sizes are computed before either is stored, so a failure in the second leaves the
    // designed pair intact.
    const int width = ScaleFormValue(kDesignedWidth);
    const int height = ScaleFormValue(kDesignedHeight);
    clientWidth_ = width;
    clientHeight_ = height;
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void TfrmPrmCheckXML::SetDupCheckEnabled(bool enabled) {
  if (dupEnabled_ == enabled) return;
  dupEnabled_ = enabled;
  Changed();
}

void TfrmPrmCheckXML::FormShow() {
  const int item = ItemOfKind(ReeKind);
  const bool changed = item != itemIndex_ || dupChecked_ != CheckDupPrs;
  itemIndex_ = item;
  dupChecked_ = CheckDupPrs;
  // Called after both fields are set, so OnChange sees the finished state.
  if (changed) Changed();
}

bool TfrmPrmCheckXML::SelectItem(int index) {
  if (index < -1 || index >= static_cast<int>(Items().size())) return false;
  if (index != itemIndex_) {
    itemIndex_ = index;
    Changed();
  }
  return true;
}

bool TfrmPrmCheckXML::SetDupChecked(bool checked) {
  if (!dupEnabled_) return false;
  if (checked != dupChecked_) {
    dupChecked_ = checked;
    Changed();
  }
  return true;
}

void TfrmPrmCheckXML::btnOkClick() {
  // A kind without an item is settled here: ReeKind -1 shows item 0, so Ok without another choice
  // stores 0, while index -1 keeps ReeKind.
  if (itemIndex_ >= 0) ReeKind = Items()[static_cast<std::size_t>(itemIndex_)].reeKind;
  CheckDupPrs = dupChecked_;
  Result = ModalResult::Ok;
  Changed();
}

void TfrmPrmCheckXML::btnCancelClick() {
  Result = ModalResult::Cancel;
  Changed();
}

void TfrmPrmCheckXML::Changed() {
  if (OnChange) OnChange();
}
