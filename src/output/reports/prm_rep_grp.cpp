#include "output/reports/prm_rep_grp.h"

TfrmPrmRepGrp::TfrmPrmRepGrp() {
  SetItems({{"СМО", 0}, {"Группа услуг", 1}, {"Вид реестра", 2}});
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
  if (Result != ModalResult::Ok) return values;
  for (const Item& i : items_)
    if (i.checked) values.push_back(i.value);
  return values;
}
