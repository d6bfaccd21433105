/*
 * Translates between list rows and the values their holders carry. ListObjectValue is the one
 * place that knows the holder classes; the combo and check-list routines compare or collect what
 * it returns. A check list keeps its ticks in a vector parallel to its items, so both must change
 * together.
 */
#include "calc/dialogs/list_select.h"

#include "common/texts.h"
#include "data/vocabularies.h"
#include "platform/text/encoding.h"

var::Variant TComboBox::SelectedValue() const {
  if (ItemIndex < 0 || static_cast<std::size_t>(ItemIndex) >= Items.size()) return {};
  return ListObjectValue(Items.object(static_cast<std::size_t>(ItemIndex)));
}

void TCheckListBox::add(std::string text, std::unique_ptr<ListObject> object) {
  Items.add(std::move(text), std::move(object));
  Checked.push_back(false);
}

void TCheckListBox::clear() {
  Items.clear();
  Checked.clear();
  ItemIndex = -1;
}

int TCheckListBox::checkedCount() const {
  int count = 0;
  for (bool tick : Checked) count += tick ? 1 : 0;
  return count;
}

var::Variant ListObjectValue(const ListObject* object, bool* known) {
  if (known) *known = true;
  // dynamic_cast on a null pointer gives null, so a row without a holder falls through all three
  // tests and ends as unknown.
  if (auto* cd = dynamic_cast<const TCdVar*>(object)) return cd->Value;
  if (auto* ov = dynamic_cast<const TObjVar*>(object)) return ov->Value;
  if (auto* drug = dynamic_cast<const TDrugGrp*>(object)) return drug->ID;
  if (known) *known = false;
  return {};
}

void SelectComboByValue(TComboBox& combo, const var::Variant& value) {
  if (combo.Items.empty()) {
    combo.ItemIndex = -1;
    return;
  }
  combo.ItemIndex = 0;
  if (value.isNull()) return;
  for (std::size_t i = 0; i < combo.Items.size(); ++i) {
    const ListObject* object = combo.Items.object(i);
    const bool match =
        object == nullptr ? combo.Items.text(i) == value.text() : ListObjectValue(object) == value;
    if (match) {
      combo.ItemIndex = static_cast<int>(i);
      return;
    }
  }
}

void CheckListByValues(TCheckListBox& box, const std::string& values) {
  if (values.empty()) return;
  if (values == "-1") {
    CheckListBoxSetAll(box, true);
    return;
  }
  std::vector<std::string> entries;
  SplitToList(values, entries, ",");
  for (std::size_t i = 0; i < box.count(); ++i) {
    bool known = false;
    const var::Variant value = ListObjectValue(box.Items.object(i), &known);
    // A Null value has no text to compare, so the row is passed over. The "NULL" entry that
    // CollectCheckedValues writes is therefore not ticked back here.
    if (!known || value.isNull()) continue;
    const std::string text = text::trim(value.text());
    for (const std::string& entry : entries) {
      if (entry == text) box.setChecked(static_cast<int>(i), true);
    }
  }
}

void CollectCheckedValues(const TCheckListBox& box, std::vector<std::string>& values) {
  for (std::size_t i = 0; i < box.count(); ++i) {
    if (!box.checked(static_cast<int>(i))) continue;
    bool known = false;
    const var::Variant value = ListObjectValue(box.Items.object(i), &known);
    if (!known) continue;
    values.push_back(value.isNull() ? std::string{"NULL"} : value.text());
  }
}

void GetCheckedValues(const TCheckListBox& box, bool explicitList, std::string& values) {
  values.clear();
  if (box.count() == 0) return;
  // With two of three rows ticked, their two ids are returned; with all three ticked the result is
  // "-1", unless explicitList asks for the ids.
  if (!explicitList && box.checkedCount() == static_cast<int>(box.count())) {
    values = "-1";
    return;
  }
  std::vector<std::string> collected;
  // Ticked rows with an unknown holder add nothing, so the result can be empty although something
  // is ticked.
  CollectCheckedValues(box, collected);
  values = JoinList(collected, ",");
}
