// The lists of the module's dialogs without a toolkit: a drop-down list and a check list, each a
// StringList whose lines may carry a value holder (TCdVar, TObjVar, TDrugGrp), and the routines
// that select and tick their items by value and read the ticked values back.
//
//   TCheckListBox kinds;
//   kinds.add("1, ОМС (01.03.2024 - 31.03.2024)", std::make_unique<TCdVar>(12));
//   CheckListByValues(kinds, "12, 15");                 // ticks the kinds 12 and 15
//   std::string ids; GetCheckedValues(kinds, true, ids);  // "12"
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/string_list.h"
#include "platform/variant/variant.h"

// A plain value object of a drug group list: only its id matters to the routines.
class TDrugGrp : public ListObject {
 public:
  explicit TDrugGrp(int id = 0) : ID(id) {}
  int ID = 0;
};

// A drop-down list: its items and the selected one (-1: none).
class TComboBox {
 public:
  StringList Items;
  int ItemIndex = -1;
  // The value of the selected item's holder; Null without a selection or a holder.
  var::Variant SelectedValue() const;
};

// A check list: its items, their ticks and the selected item (-1: none).
class TCheckListBox {
 public:
  std::size_t count() const { return Items.size(); }
  void add(std::string text, std::unique_ptr<ListObject> object = nullptr);
  void clear();
  bool checked(int index) const { return Checked.at(static_cast<std::size_t>(index)); }
  void setChecked(int index, bool state) { Checked.at(static_cast<std::size_t>(index)) = state; }
  int checkedCount() const;

  StringList Items;
  std::vector<bool> Checked;
  int ItemIndex = -1;
};

// The value a line's holder stands for: a TCdVar's or TObjVar's value, a TDrugGrp's id; Null for
// no holder or another class. `known` tells whether the holder is one of these classes.
var::Variant ListObjectValue(const ListObject* object, bool* known = nullptr);

// Selects the first item matching the value: an item without holder by its text, an item with
// one by its holder's value. A Null value, or no match, leaves the first item selected; an empty
// combo gets no selection.
void SelectComboByValue(TComboBox& combo, const var::Variant& value);
// Ticks the items whose holder's trimmed value is one of the comma list's entries; "-1" ticks
// every item, an empty text changes nothing. Items are only ticked, never unticked.
void CheckListByValues(TCheckListBox& box, const std::string& values);
// Adds the value of each ticked item's holder as text ("NULL" for a TCdVar without value); items
// of other classes add nothing.
void CollectCheckedValues(const TCheckListBox& box, std::vector<std::string>& values);
// The ticked values joined by ", "; without `explicitList` a list with every item ticked gives
// "-1". Empty for an empty list.
void GetCheckedValues(const TCheckListBox& box, bool explicitList, std::string& values);
