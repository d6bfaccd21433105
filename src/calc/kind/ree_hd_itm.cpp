/*
 * Stores, changes and removes exceptions of a calculation kind in REEHDITM, and works out the
 * widest dates covered by a parameter together with its exceptions. Insert, Update and Delete pass
 * their SQL to InOwnTransaction, so each is committed or rolled back by itself and failures
 * derived from std::exception come back as false after being reported. These three need a
 * TDtMdObj; the date methods work in memory only.
 */
#include "calc/kind/ree_hd_itm.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "common/errors/application.h"
#include "data/dtmdobj.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

TReeHdItmExcept::TReeHdItmExcept() {
  Clear();
}

TReeHdItmExcept::TReeHdItmExcept(TDtMdObj& dtMdObj) : DtMdObj_(&dtMdObj) {
  Clear();
}

// Resets the values but keeps the link to DtMdObj_, so a cleared object can be filled and saved
// again. Both dates become today, a period of one day.
void TReeHdItmExcept::Clear() {
  ReeHdItmID = -1;
  ReeHdItmIDPar = -1;
  RgnTpID = var::Variant{};
  UslTpID = var::Variant{};
  PrgTpID = var::Variant{};
  DtBeg = var::Date::today();
  DtEnd = DtBeg;
}

namespace {

// Runs `work` in a write transaction of its own: committed when it returns, rolled back and
// reported to the host when it throws.
template <typename Work>
bool InOwnTransaction(TDtMdObj* dtMdObj, Work work) {
  // Without a database object `work` is not run at all, and the caller gets the same false as for
  // a failed statement.
  if (!dtMdObj) {
    app::Application::instance().handleException(
        std::logic_error("Исключение вида расчета не связано с базой данных"));
    return false;
  }
  try {
    db::WriteScope scope{dtMdObj->WriteTransaction()};
    work(scope.transaction());
    scope.commit();
    return true;
  } catch (const std::exception& e) {
    app::Application::instance().handleException(e);
    return false;
  }
}

}  // namespace

// The new row takes REEHD_ID and TPP_CD from its parent row, so ReeHdItmIDPar must name an
// existing row; otherwise both subqueries give NULL.
bool TReeHdItmExcept::Insert(std::int32_t lpuID) {
  return InOwnTransaction(DtMdObj_, [&](db::Transaction& tx) {
    db::Statement next{tx, "SELECT GEN_ID(GEN_REEHDITM_ID, 1) FROM RDB$DATABASE"};
    auto id = next.optional(tx);
    if (!id || (*id)[0].isNull())
      throw std::runtime_error("Запрос на добавление исключения не сформирован!");
    db::Statement insert{
        tx,
        "INSERT INTO REEHDITM(REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_ID_PAR, USLTP_ID, PRGTP_ID, RGNTP_ID, REEHDITM_LEV) VALUES (?, "
        "(SELECT REEHD_ID FROM REEHDITM WHERE REEHDITM_ID = ?), ?, "
        "(SELECT TPP_CD FROM REEHDITM WHERE REEHDITM_ID = ?), ?, ?, ?, ?, ?, ?, 1)"};
    // The values follow the order of the question marks, so the parent id appears three times: for
    // the two subqueries and for REEHDITM_ID_PAR.
    insert.exec(tx, {(*id)[0], var::Variant{ReeHdItmIDPar}, var::Variant{lpuID},
                     var::Variant{ReeHdItmIDPar}, var::Variant{DtBeg}, var::Variant{DtEnd},
                     var::Variant{ReeHdItmIDPar}, UslTpID, PrgTpID, RgnTpID});
  });
}

// Writes only the three types and the dates; the parent, LPU_ID and TPP_CD of the row stay as
// inserted.
bool TReeHdItmExcept::Update() {
  return InOwnTransaction(DtMdObj_, [&](db::Transaction& tx) {
    db::Statement update{tx,
                         "UPDATE REEHDITM SET RGNTP_ID = ?, USLTP_ID = ?, PRGTP_ID = ?, "
                         "REEHDITM_DT_BEG = ?, REEHDITM_DT_END = ? WHERE (REEHDITM_ID = ?)"};
    update.exec(tx, {RgnTpID, UslTpID, PrgTpID, var::Variant{DtBeg}, var::Variant{DtEnd},
                     var::Variant{ReeHdItmID}});
  });
}

bool TReeHdItmExcept::Delete() {
  return InOwnTransaction(DtMdObj_, [&](db::Transaction& tx) {
    db::Statement remove{tx, "DELETE FROM REEHDITM WHERE REEHDITM_ID = ?"};
    remove.exec(tx, {var::Variant{ReeHdItmID}});
  });
}

// DtEnd copies DtBeg, so DtBeg has to be declared before it in the class: members are initialised
// in declaration order.
TReeHdItmParam::TReeHdItmParam() : DtBeg(var::Date::today()), DtEnd(DtBeg) {}

// A parameter from 1 March with an exception from 25 February gives 25 February; without
// exceptions the own begin is returned. Entries of Excepts must not be null.
var::Date TReeHdItmParam::GetDtBegMin() const {
  var::Date result = DtBeg;
  for (const auto& e : Excepts) result = std::min(result, e->DtBeg);
  return result;
}

// The counterpart for the end: an own end of 31 March and an exception up to 5 April give 5 April.
var::Date TReeHdItmParam::GetDtEndMax() const {
  var::Date result = DtEnd;
  for (const auto& e : Excepts) result = std::max(result, e->DtEnd);
  return result;
}
