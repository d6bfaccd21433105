// The dialog of the printed register ("Параметры отчета") without a toolkit: the report kind
// ("Вид отчета:") and the kind of service code ("Вид кода услуги:"), each a drop-down list whose
// items carry a code, and "Ok" / "Отмена". A front end (output/reports/dialog_front_end.h)
// draws the state below and calls the actions.
//
//   TfrmPrmReeDMS dialog{TfrmPrmReeDMS::DmsKinds()};
//   dialog.FormShow();                       // the first item of each list selected
//   dialog.SelectRepKind(3);  dialog.btnOkClick();   // RepKind 3, UslCdKind 0, Result Ok
#pragma once

#include <string>
#include <vector>

// One item of a list: its text and its code (the item object).
struct TCodeItem {
  std::string text;
  int code = 0;
};

// The register variant of a report kind: the item, its code, its template and whether the
// contract of the accounts is read for it.
struct TRegisterKind {
  std::string text;
  int code = 0;
  std::string templateName;
  bool readsContract = false;
};

// "Номенклатурный" (0), "Внешний" (1), "Код СМО" (2), appended to `list`.
void FillServiceCodeKinds(std::vector<TCodeItem>& list);

class TfrmPrmReeDMS {
 public:
  enum class ModalResult { None, Ok, Cancel };

  // The kinds of the dialog of formats 0, 4, 5 and 8, and of format 1, in list order.
  static const std::vector<TRegisterKind>& OmsKinds();
  static const std::vector<TRegisterKind>& DmsKinds();

  static constexpr int kDesignedWidth = 297;
  static constexpr int kDesignedHeight = 153;

  // FormCreate: the report kinds given, the service code kinds filled, the form scaled (a scale
  // that cannot be applied is reported in an error box and the designed size kept).
  explicit TfrmPrmReeDMS(const std::vector<TRegisterKind>& kinds);

  // FormShow: the first item of each list selected.
  void FormShow();
  // The person's choices: an item's index, or -1 for none; false for an index out of range.
  bool SelectRepKind(int index);
  bool SelectUslCdKind(int index);
  // "Ok": RepKind and UslCdKind := the codes of the selected items (-1 where none is
  // selected); the dialog closes with Ok.
  void btnOkClick();
  // "Отмена" (also Escape and closing the window).
  void btnCancelClick();

  // The kind chosen on Ok; null otherwise.
  const TRegisterKind* ChosenKind() const;

  const std::string Caption = "Параметры отчета";
  const std::string lblRepTpCaption = "Вид отчета:";
  const std::string lblUslCdKindCaption = "Вид кода услуги:";
  const std::string btnOkCaption = "Ok";
  const std::string btnCancelCaption = "Отмена";

  const std::vector<TRegisterKind>& Kinds() const { return kinds_; }
  const std::vector<TCodeItem>& UslCdKinds() const { return uslCdKinds_; }
  int RepKindIndex() const { return repIndex_; }
  int UslCdKindIndex() const { return uslIndex_; }
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }

  int RepKind = -1;
  int UslCdKind = -1;
  ModalResult Result = ModalResult::None;

 private:
  std::vector<TRegisterKind> kinds_;
  std::vector<TCodeItem> uslCdKinds_;
  int repIndex_ = -1;
  int uslIndex_ = -1;
  int clientWidth_ = kDesignedWidth;
  int clientHeight_ = kDesignedHeight;
};

// The box that asks for the account's sum ("Сумма счета", "Подтвердите сумму счета:"): the text
// proposed, the text entered, and whether it was confirmed.
struct TSumBox {
  std::string Caption = "Сумма счета";
  std::string Prompt = "Подтвердите сумму счета:";
  std::string Value;
  bool Confirmed = false;
};
