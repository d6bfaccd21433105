/*
 * Builds the printed staff line of one set: the constructor fixes the SQL on a query in the
 * database object's read transaction, and each GetStaffNames call opens it with the current id and
 * joins the rows.
 */
#include "output/register/med_pers_set.h"

#include <fmt/format.h>

#include <exception>

#include "common/errors/boxes.h"
#include "data/dtmdobj.h"
#include "platform/text/encoding.h"

TMedPersSet::TMedPersSet(TDtMdQry& dtMdQry, std::int32_t lpuId, TDtMdObj& dtMdObj)
    : dtMdQry_(dtMdQry), lpuId_(lpuId), query_(dtMdObj.ReadTransaction(), true) {
  query_.SetSQL(
      "SELECT D.DOCT_SURNAME, D.DOCT_NAME, D.DOCT_PATRONYMIC FROM MEDPERSSETITM I "
      "INNER JOIN DOCTSPEC S ON (S.DOCTSPC_ID = I.DOCTSPC_ID) "
      "INNER JOIN DOCT D ON (D.DOCT_ID = S.DOCT_ID) "
      "WHERE I.MDPRSSET_ID = ? ORDER BY I.DOCTSPC_MAIN DESC");
}

void TMedPersSet::GetStaffNames(std::string& text) {
  text.clear();
  if (id_.isNull()) return;
  try {
    ++statements_;
    query_.Open({id_});
    for (; !query_.eof(); query_.next()) {
      text += fmt::format("{} {}. {}.; ", query_.value(0).stringOr(""),
                          text::left(query_.value(1).stringOr(""), 1),
                          text::left(query_.value(2).stringOr(""), 1));
    }
    query_.close();
    // Every member ends in "; ", so the last two characters go; a set without members leaves the
    // text empty and uncut.
    if (text.size() >= 2) text.erase(text.size() - 2);
  } catch (const std::exception& e) {
    query_.close();
    ShowError(e.what());
  }
}
