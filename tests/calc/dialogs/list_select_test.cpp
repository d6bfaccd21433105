// Selecting and ticking list items by value, and the check list's search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/dialogs/frame_ch_lst_box.h"
#include "calc/dialogs/list_select.h"
#include "data/vocabularies.h"

namespace {

// Runs the list helpers on small hand-made lists. Kinds() returns a fresh box of four items whose
// objects carry 12, 15, the text "7" and, for the last, no object at all, so every case starts
// without ticks from an earlier one. The check list tests turn a text of values into ticks and
// read it back. The frame test searches the same list after adding a fifth item, while the combo
// test builds its own.
TCheckListBox Kinds() {
  TCheckListBox box;
  box.add("1, ОМС (01.03.2024 - 31.03.2024)", std::make_unique<TCdVar>(12));
  box.add("2, Бюджет (01.03.2024 - 31.03.2024)", std::make_unique<TCdVar>(15));
  box.add("Услуги по договору", std::make_unique<TObjVar>(var::Variant{"7"}));
  box.add("без значения");
  return box;
}

TEST(CheckListRoutines, TickByValuesAndReadBack) {
  struct Case {
    std::string values;
    std::vector<bool> ticks;
    std::string explicitList, shortList;
  };
  const std::vector<Case> cases{
      {"", {false, false, false, false}, "", ""},
      {"15", {false, true, false, false}, "15", "15"},
      {" 12 ,7,", {true, false, true, false}, "12, 7", "12, 7"},
      {"1", {false, false, false, false}, "", ""},  // never a part of an id
      {"-1", {true, true, true, true}, "12, 15, 7", "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    TCheckListBox box = Kinds();
    // For " 12 ,7," the blanks and the trailing comma drop out: items 0 and 2 are ticked and read
    // back as "12, 7".
    CheckListByValues(box, c.values);
    EXPECT_EQ(box.Checked, c.ticks);
    std::string text;
    GetCheckedValues(box, true, text);
    EXPECT_EQ(text, c.explicitList);
    // With false a fully ticked list shrinks to "-1". The explicit form names only three values
    // for four ticks, as the last item has none.
    GetCheckedValues(box, false, text);
    EXPECT_EQ(text, c.shortList);
  }
  TCheckListBox box = Kinds();
  box.setChecked(1, true);
  // Item 1 keeps its earlier tick, so a caller who wants exactly the given values has to untick
  // first.
  CheckListByValues(box, "12");
  EXPECT_EQ(box.Checked, (std::vector<bool>{true, true, false, false})) << "only ticks";
  TCheckListBox empty;
  std::string text = "x";
  // An empty box gives an empty text, not "-1", and the old "x" is overwritten.
  GetCheckedValues(empty, false, text);
  EXPECT_EQ(text, "");
}

TEST(CheckListRoutines, ANullCodeIsCollectedAsNull) {
  TCheckListBox box;
  box.add("a", std::make_unique<TCdVar>(var::Variant{}));
  box.add("b", std::make_unique<TDrugGrp>(4));
  CheckListByValues(box, "-1");
  std::vector<std::string> values;
  CollectCheckedValues(box, values);
  EXPECT_EQ(values, (std::vector<std::string>{"NULL", "4"}));
}

TEST(ComboRoutines, SelectByValue) {
  TComboBox combo;
  SelectComboByValue(combo, 1);
  EXPECT_EQ(combo.ItemIndex, -1);
  combo.Items.add("", std::make_unique<TObjVar>(-1));
  combo.Items.add("1, Территориальные", std::make_unique<TObjVar>(1));
  combo.Items.add("текст");
  combo.Items.add("2, Межтерриториальные", std::make_unique<TCdVar>(2));
  struct Case {
    var::Variant value;
    int index;
  };
  // Null and the unknown 9 both fall back to item 0. "текст" is found by its caption, since that
  // item has no object, and 2 is found at index 3 behind it.
  for (const Case& c : std::vector<Case>{{{}, 0}, {1, 1}, {2, 3}, {"текст", 2}, {9, 0}}) {
    combo.ItemIndex = -1;
    SelectComboByValue(combo, c.value);
    EXPECT_EQ(combo.ItemIndex, c.index) << c.value.stringOr("Null");
  }
}

TEST(CheckListFrame, SearchSelectsAndFindNextMovesOnWithoutWrapping) {
  TframeChLstBox frame;
  frame.chLstBox = Kinds();
  frame.chLstBox.add("3, ОМС доп. (01.03.2024 - 31.03.2024)", std::make_unique<TCdVar>(16));
  int selections = 0;
  frame.OnSelect = [&] { ++selections; };
  EXPECT_FALSE(frame.FindNextEnabled());
  frame.SetSearchVisible(true);
  EXPECT_TRUE(frame.FindNextEnabled());
  frame.SetSearchText("омс");
  EXPECT_EQ(frame.chLstBox.ItemIndex, 0);
  frame.FindNext();
  EXPECT_EQ(frame.chLstBox.ItemIndex, 4);
  frame.FindNext();
  EXPECT_EQ(frame.chLstBox.ItemIndex, 4);
  // A failed search keeps the selection and raises no OnSelect; neither does a FindNext at the
  // last match. The two selections counted are items 0 and 4.
  frame.SetSearchText("нет такого");
  EXPECT_EQ(frame.chLstBox.ItemIndex, 4);
  EXPECT_EQ(selections, 2);
  frame.CheckAll();
  EXPECT_EQ(frame.CheckedCount(), 5);
  frame.UncheckAll();
  EXPECT_EQ(frame.CheckedCount(), 0);
}

}  // namespace
