// The dialog that asks, before the XML files are written, whether and how the source data are
// checked ("Параметры проверки XML"), without a toolkit: the kind of check (one registry kind
// per item of "Вид проверки"), the duplicate-patient box and "Ok" / "Отмена". A front end
// (check_dialog_front_end.h) draws the state below and calls the actions.
//
//   TfrmPrmCheckXML dialog;               // ReeKind -1, CheckDupPrs true, scaled
//   dialog.SetReeKind(0);  dialog.SetCheckDupPrs(false);  dialog.SetDupCheckEnabled(false);
//   dialog.FormShow();                    // item 0 selected, box unticked
//   dialog.SelectItem(3);  dialog.btnOkClick();   // ReeKind 5, Result Ok
//
// Setters say whether the value was taken and call OnChange only on a real change.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TfrmPrmCheckXML {
 public:
  enum class ModalResult { None, Ok, Cancel };

  struct Item {
    int reeKind;
    const char* caption;
  };
  // The items of "Вид проверки" in the order they stand, each with its registry kind.
  static const std::vector<Item>& Items();
  // The item of a registry kind; 0 for a kind that has none.
  static int ItemOfKind(int reeKind);

  // The designed client size at 96 dpi.
  static constexpr int kDesignedWidth = 411;
  static constexpr int kDesignedHeight = 246;

  // FormCreate: ReeKind -1, CheckDupPrs true, the form scaled (a scale that cannot be applied
  // is reported in an error box and the designed size kept).
  TfrmPrmCheckXML();

  void SetReeKind(int reeKind) { ReeKind = reeKind; }
  void SetCheckDupPrs(bool value) { CheckDupPrs = value; }
  void SetDupCheckEnabled(bool enabled);

  // FormShow: the item of ReeKind selected, the box ticked from CheckDupPrs.
  void FormShow();

  // The person's actions. SelectItem takes an item's index or -1 (no selection); the box is
  // refused while it is disabled.
  bool SelectItem(int index);
  bool SetDupChecked(bool checked);
  // "Ok": ReeKind := the kind of the selected item (kept without a selection), CheckDupPrs :=
  // the box; the dialog closes with Ok.
  void btnOkClick();
  // "Отмена" (also Escape and closing the window): closes with Cancel.
  void btnCancelClick();

  const std::string Caption = "Параметры проверки XML";
  const std::string lblText = "Выполнить проверку исходных данных со следующими параметрами?";
  const std::string rdGrpModeCheckCaption = "Вид проверки";
  const std::string chBxPrsIdDoubleCaption = "Проверка на дубликат кода пациента";
  const std::string btnOkCaption = "Ok";
  const std::string btnCancelCaption = "Отмена";

  int ItemIndex() const { return itemIndex_; }  // of rdGrpModeCheck; -1 none
  bool DupChecked() const { return dupChecked_; }
  bool DupCheckEnabled() const { return dupEnabled_; }
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }

  int ReeKind = -1;
  bool CheckDupPrs = true;
  ModalResult Result = ModalResult::None;
  std::function<void()> OnChange;

 private:
  void Changed();

  int itemIndex_ = 0;
  bool dupChecked_ = false;
  bool dupEnabled_ = true;
  int clientWidth_ = kDesignedWidth;
  int clientHeight_ = kDesignedHeight;
};
