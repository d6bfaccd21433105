/*
 * Describes a registry item's exception as one line of text and runs the form that edits it. Show
 * copies the exception into the combos and dates, and Ok builds an edited copy from them, checks
 * it and stores it. The caller's exception changes only after the store succeeds.
 */
#include "calc/dialogs/except_edt.h"

#include <stdexcept>

#include <fmt/format.h>

#include "calc/kind/ree_hd_itm.h"
#include "common/errors/application.h"
#include "data/glbvar.h"
#include "data/lookup.h"

namespace {

// Null for no selection and for the empty item (value -1).
var::Variant Chosen(const TComboBox& combo) {
  // The empty item carries -1 rather than null, so both ways of choosing nothing become null here
  // and Ok can test them alike.
  var::Variant value = combo.SelectedValue();
  if (!value.isNull() && value.text() == "-1") return {};
  return value;
}

void Refuse(const char* text) {
  app::Application::instance().handleException(std::runtime_error(text));
}

}  // namespace

// Null criteria are left out, while the period is always written: with only RgnTpID = 1 the text
// is "Территориальные расчеты; Период: " and the two dates. Without DtMdLookup a label stays with
// an empty name.
std::string ExceptText(const TReeHdItmExcept& except) {
  std::string text;
  if (!except.RgnTpID.isNull()) {
    const std::string rgnTp = except.RgnTpID.text();
    if (rgnTp == "1") text += "Территориальные расчеты; ";
    if (rgnTp == "2") text += "Межтерриториальные расчеты; ";
  }
  if (!except.UslTpID.isNull())
    text += fmt::format("Вид услуги: {}; ",
                        DtMdLookup ? DtMdLookup->GetServiceTypeName(except.UslTpID) : "");
  if (!except.PrgTpID.isNull())
    text += fmt::format("Вид программы ОМС: {}; ",
                        DtMdLookup ? DtMdLookup->GetProgramTypeName(except.PrgTpID) : "");
  return text + fmt::format("Период: {} - {}", except.DtBeg.text(), except.DtEnd.text());
}

TfrmReeHdItmExceptEdt::TfrmReeHdItmExceptEdt(TDtMdObj& dtMdObj) : AppProcObj_(dtMdObj) {}

void TfrmReeHdItmExceptEdt::Show() {
  if (except_ == nullptr) throw std::logic_error("TfrmReeHdItmExceptEdt: нет исключения");
  cmbBxRgnTp.Items.clear();
  cmbBxUslTp.Items.clear();
  cmbBxPrgTp.Items.clear();
  AppProcObj_.FillRegionTypes(true, cmbBxRgnTp.Items);
  // Selection follows filling, since the value is looked up among the combo's items.
  SelectComboByValue(cmbBxRgnTp, except_->RgnTpID);
  AppProcObj_.FillServiceTypes(true, cmbBxUslTp.Items);
  SelectComboByValue(cmbBxUslTp, except_->UslTpID);
  AppProcObj_.FillProgramTypes(true, cmbBxPrgTp.Items);
  SelectComboByValue(cmbBxPrgTp, except_->PrgTpID);
  dtTmPckDtBeg = except_->DtBeg;
  dtTmPckDtEnd = except_->DtEnd;
}

// False leaves the exception as it was. except_ must be set, which Show checks and this method
// does not.
bool TfrmReeHdItmExceptEdt::Ok() {
  TReeHdItmExcept edited = *except_;
  edited.RgnTpID = Chosen(cmbBxRgnTp);
  edited.UslTpID = Chosen(cmbBxUslTp);
  edited.PrgTpID = Chosen(cmbBxPrgTp);
  edited.DtBeg = dtTmPckDtBeg;
  edited.DtEnd = dtTmPckDtEnd;
  if (edited.RgnTpID.isNull() && edited.UslTpID.isNull() && edited.PrgTpID.isNull()) {
    Refuse("Не выбрано ни одного параметра!");
    return false;
  }
  // An exception whose period is empty would keep every row it matches out of the registry.
  if (edited.DtEnd < edited.DtBeg) {
    // Equal dates pass, giving a one-day period.
    Refuse("Дата начала исключения позже даты его окончания!");
    return false;
  }
  // An ID of -1 marks an exception not stored yet, so it is inserted under the current LpuID; any
  // other ID updates the existing row.
  const bool stored = edited.ReeHdItmID == -1 ? edited.Insert(GlbVar->LpuID) : edited.Update();
  if (stored) *except_ = edited;
  return stored;
}
