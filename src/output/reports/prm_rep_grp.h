// The grouping dialog of the grouped services report ("Группировка отчета") without a toolkit:
// a check list of groupings, each with its value, the arrows "Переместить вверх" and
// "Переместить вниз" (disabled: the order is fixed), and "Ok" / "Отмена".
//
//   TfrmPrmRepGrp dialog;
//   dialog.SetItems({{"СМО", 0}, {"Вид реестра", 1}});
//   dialog.SetChecked(1, true);  dialog.btnOkClick();
//   dialog.CheckedValues();                  // {1}
#pragma once

#include <string>
#include <vector>

class TfrmPrmRepGrp {
 public:
  enum class ModalResult { None, Ok, Cancel };
  struct Item {
    std::string text;
    int value = 0;
    bool checked = false;
  };

  // The client size the window is drawn for at 96 dpi.
  static constexpr int kDesignedWidth = 260;
  static constexpr int kDesignedHeight = 150;

  // FormCreate: the designed items "СМО", "Группа услуг", "Вид реестра", nothing ticked, the
  // form scaled (a scale that cannot be applied is reported in an error box and the designed
  // size kept).
  TfrmPrmRepGrp();

  // Replaces the items of the list (none ticked).
  void SetItems(const std::vector<std::pair<std::string, int>>& items);
  // Ticks or unticks an item; false for an index out of range.
  bool SetChecked(int index, bool checked);
  void btnOkClick() { Result = ModalResult::Ok; }
  void btnCancelClick() { Result = ModalResult::Cancel; }
  // The values of the ticked items in list order; empty unless the dialog closed with Ok.
  std::vector<int> CheckedValues() const;

  const std::vector<Item>& Items() const { return items_; }
  // The arrows stay disabled: nothing moves the items.
  bool ArrowsEnabled() const { return false; }

  const std::string Caption = "Группировка отчета";
  const std::string spBtnArrowUpHint = "Переместить вверх";
  const std::string spBtnArrowDnHint = "Переместить вниз";
  const std::string btnOkCaption = "Ok";
  const std::string btnCancelCaption = "Отмена";

  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }

  ModalResult Result = ModalResult::None;

 private:
  std::vector<Item> items_;
  int clientWidth_ = kDesignedWidth;
  int clientHeight_ = kDesignedHeight;
};
