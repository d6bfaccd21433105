/*
 * Keeps a check list's ticks, selected row and search together and reports changes through
 * callbacks. Both search entry points look for a match with FindFrom and end in Select.
 */
#include "calc/dialogs/frame_ch_lst_box.h"

#include "common/texts.h"
#include "platform/text/encoding.h"

void TframeChLstBox::CheckAll() {
  CheckListBoxSetAll(chLstBox, true);
  if (OnCheckAll) OnCheckAll();
}

void TframeChLstBox::UncheckAll() {
  CheckListBoxSetAll(chLstBox, false);
  if (OnUncheckAll) OnUncheckAll();
}

void TframeChLstBox::SetSearchVisible(bool visible) {
  searchVisible_ = visible;
  if (visible) searchText_.clear();
}

int TframeChLstBox::FindFrom(int start) const {
  // An empty search text is found in any item, so SetSearchText("") selects item 0 of a filled
  // list.
  const std::string wanted = text::upper(searchText_);
  for (int i = start; i < static_cast<int>(chLstBox.count()); ++i) {
    if (text::upper(chLstBox.Items.text(static_cast<std::size_t>(i))).find(wanted) !=
        std::string::npos)
      return i;
  }
  return -1;
}

void TframeChLstBox::SetSearchText(std::string text) {
  searchText_ = std::move(text);
  const int found = FindFrom(0);
  if (found >= 0) Select(found);
}

void TframeChLstBox::FindNext() {
  if (chLstBox.ItemIndex < 0) return;
  const int found = FindFrom(chLstBox.ItemIndex + 1);
  if (found >= 0) Select(found);
}

void TframeChLstBox::Select(int index) {
  if (index < -1 || index >= static_cast<int>(chLstBox.count())) return;
  // Selecting the current row again runs no callback, so a caller that needs one must reset
  // ItemIndex first.
  if (index == chLstBox.ItemIndex) return;
  chLstBox.ItemIndex = index;
  if (OnSelect) OnSelect();
}
