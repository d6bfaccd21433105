// The check list with search that the calculation dialog lists its kinds in: a heading, the
// list, "Выделить все элементы" and "Отменить выбор для всех элементов", and a search panel
// ("Включить поиск записи", the search edit and "Найти далее").
//
//   TframeChLstBox frame;
//   frame.OnSelect = [&] { reloadExceptions(); };   // every change of the selected item
//   frame.SetSearchVisible(true);
//   frame.SetSearchText("омс");                     // selects the first item containing it
#pragma once

#include <functional>
#include <string>

#include "calc/dialogs/list_select.h"

class TframeChLstBox {
 public:
  // The number of ticked items.
  int CheckedCount() const { return chLstBox.checkedCount(); }

  void CheckAll();
  void UncheckAll();
  // Shows or hides the search panel; shown, the search text is empty and "Найти далее" enabled.
  void SetSearchVisible(bool visible);
  bool SearchVisible() const { return searchVisible_; }
  bool FindNextEnabled() const { return searchVisible_; }
  const std::string& SearchText() const { return searchText_; }
  // Selects the first item whose text contains the text, case ignored; no match leaves the
  // selection.
  void SetSearchText(std::string text);
  // From the item after the selected one to the end, the first match; it does not wrap.
  void FindNext();
  // Selects an item (-1: none); OnSelect runs when the selection changed.
  void Select(int index);
  void SetChecked(int index, bool state) { chLstBox.setChecked(index, state); }

  std::string Heading;
  TCheckListBox chLstBox;
  std::function<void()> OnCheckAll;  // after "Выделить все элементы"
  std::function<void()> OnUncheckAll;  // after "Отменить выбор для всех элементов"
  std::function<void()> OnSelect;  // after the selected item changed, whatever changed it

 private:
  int FindFrom(int start) const;

  bool searchVisible_ = false;
  std::string searchText_;
};
