/*
 * Holds the grouping list and its ticks, and releases the ticked values only after Ok.
 */
#include "output/reports/prm_rep_grp.h"

#include <exception>

#include "common/errors/boxes.h"
#include "common/form_scale.h"

TfrmPrmRepGrp::TfrmPrmRepGrp() {
  SetItems({{"СМО", 0}, {"Группа услуг", 1}, {"Вид реестра", 2}});
  try {
    // Both values are computed before either is stored, so a failure at the second cannot leave a
    // scaled width beside the designed height.
    const int width = ScaleFormValue(kDesignedWidth);
    const int height = ScaleFormValue(kDesignedHeight);
    clientWidth_ = width;
    clientHeight_ = height;
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void TfrmPrmRepGrp::SetItems(const std::vector<std::pair<std::string, int>>& items) {
  items_.clear();
  for (const auto& [text, value] : items) items_.push_back({text, value, false});
}

bool TfrmPrmRepGrp::SetChecked(int index, bool checked) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  items_[static_cast<std::size_t>(index)].checked = checked;
  return true;
}

std::vector<int> TfrmPrmRepGrp::CheckedValues() const {
  std::vector<int> values;
  // Ticks survive a cancel in items_, so this test is what hides them.
  if (Result != ModalResult::Ok) return values;
  for (const Item& i : items_)
    if (i.checked) values.push_back(i.value);
  return values;
}
