// The account items request: the only write of the output. The items of one account are
// rebuilt from the billable rows of the loaded accounts, grouped by service, unit and price, and
// the account's transport sums are stored, all in one write transaction: any failure rolls it
// back, so the account keeps its previous items and sums.
#include <fmt/format.h>

#include <stdexcept>
#include <vector>

#include "data/dtmdobj.h"
#include "data/query.h"
#include "output/result/dm_ree_rslt.h"
#include "platform/db/transaction.h"

namespace {

// Per group of billable rows: the counts that the units of measure can ask for.
const char* const kGroups =
    "SELECT U.PRGTP_ID, U.USLGRP_CD, U.USL_CD_EXT, U.USL_ACCFI_NAME, U.SIZE_ID_MAIN, "
    "U.SIZE_ID_ADD, Ree.USLPR_PRICE, Ree.PRSCS_PRICE, SzMain.PROCSZ_ID AS PROCSZ_ID_MAIN, "
    "SzAdd.PROCSZ_ID AS PROCSZ_ID_ADD, U.USLTP_ID, U.USL_CD AS USL_ID, "
    "COUNT(DISTINCT Ree.PRS_CD) AS PRS_CNT, SUM(Ree.VISUSL_QTY) AS USL_QTTY, "
    "COUNT(DISTINCT Ree.PRSCS_CD) AS PRSCS_CNT, COUNT(DISTINCT Ree.PRSSL_ID) AS PRSSL_CNT, "
    "CAST(SUM(Ree.VISMD_CNT) AS INTEGER) AS VISMD_CNT, SUM(Ree.USL_SM) AS USL_SM "
    "FROM REESTR Ree LEFT OUTER JOIN USL U ON (U.USL_CD = Ree.USL_ID_REE) "
    "LEFT OUTER JOIN SIZEQTTY SzMain ON (SzMain.SIZE_ID = U.SIZE_ID_MAIN) "
    "LEFT OUTER JOIN SIZEQTTY SzAdd ON (SzAdd.SIZE_ID = U.SIZE_ID_ADD) "
    "WHERE (Ree.PRSSL_CLOSED = 1) AND ({}) "
    "GROUP BY U.PRGTP_ID, U.USLGRP_CD, U.USL_CD_EXT, U.USL_ACCFI_NAME, U.SIZE_ID_MAIN, "
    "U.SIZE_ID_ADD, Ree.USLPR_PRICE, Ree.PRSCS_PRICE, SzMain.PROCSZ_ID, SzAdd.PROCSZ_ID, "
    "U.USLTP_ID, U.USL_CD "
    "ORDER BY U.USL_CD, Ree.USLPR_PRICE, Ree.PRSCS_PRICE, U.PRGTP_ID, U.USLGRP_CD, U.USLTP_ID, "
    "U.USL_CD_EXT, U.USL_ACCFI_NAME, U.SIZE_ID_MAIN, U.SIZE_ID_ADD";

// The children's part of a group in the account itself: patients of at most 17 at the row's
// begin date. Null group values match Null.
const char* const kChildren =
    "SELECT SUM(Ree.USL_SM) FROM REESTR Ree "
    "LEFT OUTER JOIN USL U ON (U.USL_CD = Ree.USL_ID_REE) "
    "INNER JOIN PERSON Prs ON (Prs.PRS_CD = Ree.PRS_CD) "
    "WHERE (Ree.REEACC_ID = ?) AND (Ree.PRSSL_CLOSED = 1) "
    "AND (U.USL_CD IS NOT DISTINCT FROM CAST(? AS INTEGER)) "
    "AND (U.PRGTP_ID IS NOT DISTINCT FROM CAST(? AS SMALLINT)) "
    "AND (U.USLGRP_CD IS NOT DISTINCT FROM CAST(? AS SMALLINT)) "
    "AND (U.USLTP_ID IS NOT DISTINCT FROM CAST(? AS INTEGER)) "
    "AND (CALCVISAGE(Prs.PRS_DT_BITH, Ree.DT_BEG) <= 17)";

const char* const kInsert =
    "INSERT INTO REEACCOUNTFITM (REEACC_ID, REEACCFI_N_REC, REEACCFI_NAME, REEACCFI_QTTY_MAIN, "
    "REEACCFI_QTTY_ADD, REEACCFI_PRICE, REEACCFI_SM, REEACCFI_SM_CHLD, USL_ID) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

var::Decimal Money(const var::Variant& v) {
  return v.isNull() ? var::Decimal{0, 2} : v.asDecimal(2);
}

var::Decimal Quantity(const var::Variant& v) {
  return v.isNull() ? var::Decimal{0, 3} : v.asDecimal(3);
}

// The quantity a unit counts (PROCSZ_ID): 1 patients, 2 quantity, 3 courses, 4 cases, 5 visits.
var::Variant CountOf(const TDtQuery& group, const var::Variant& procSize) {
  if (procSize.isNull()) return {};
  switch (procSize.asInt()) {
    case 1:
      return group.value("PRS_CNT");
    case 2:
      return group.value("USL_QTTY");
    case 3:
      return group.value("PRSCS_CNT");
    case 4:
      return group.value("PRSSL_CNT");
    case 5:
      return group.value("VISMD_CNT");
    default:
      return {};
  }
}

// The price of the main unit: none for patients, the unit price for quantities and visits, the
// course price for courses and cases.
var::Variant PriceOf(const TDtQuery& group, const var::Variant& procSize) {
  if (procSize.isNull()) return {};
  switch (procSize.asInt()) {
    case 2:
    case 5:
      return group.value("USLPR_PRICE");
    case 3:
    case 4:
      return group.value("PRSCS_PRICE");
    default:
      return {};
  }
}

struct GroupItem {
  var::Variant name, qttyMain, qttyAdd, price, sum, uslId, prgTp, uslGrp, uslTp;
};

}  // namespace

var::Decimal TDtMdReeRslt::GetTransportSum(TDtQuery& query, const std::string& idList, int& count,
                                           const std::string& code) {
  std::string condition;
  const std::string saved = AccSetParams.ReeAccIDList;
  AccSetParams.ReeAccIDList = idList;
  try {
    MakeIdCondition("Ree.REEACC_ID", count, condition);
  } catch (...) {
    AccSetParams.ReeAccIDList = saved;
    throw;
  }
  AccSetParams.ReeAccIDList = saved;
  query.SetSQL(
      fmt::format("SELECT SUM(Ree.PRSCS_PRICE) AS REE_SM_TRANSP FROM REESTR Ree "
                  "INNER JOIN USL U ON (U.USL_CD = Ree.USL_ID_REE) "
                  "INNER JOIN REEACCOUNT ReeAcc ON (ReeAcc.REEACC_ID = Ree.REEACC_ID) "
                  "WHERE ({}) AND (Ree.PRSSL_CLOSED = 1) AND (U.USLTP_ID + 0 IN (2, 3, 5)) "
                  "AND (Ree.SPCOCCUR_CD_SET = ?)",
                  condition));
  query.Open({var::Variant{code}});
  const var::Decimal sum = Money(query.value(0));
  query.close();
  return sum;
}

bool TDtMdReeRslt::FillAccountItems() {
  LastError.clear();
  try {
    int count = 0;
    std::string condition;
    MakeIdCondition("Ree.REEACC_ID", count, condition);
    // A caller's active write transaction is refused untouched: the items are committed here.
    db::WriteScope scope{DtMdObj.WriteTransaction()};
    const var::Variant account{AccSetParams.ReeAccID};

    TDtQuery& write = DtMdObj.WriteSQL();
    write.SetSQL("DELETE FROM REEACCOUNTFITM WHERE REEACC_ID = ?");
    write.ExecSQL({account});

    // The groups are read to the end before anything is inserted, so that the two reads of the
    // write transaction never interleave with the inserts.
    std::vector<GroupItem> items;
    TDtQuery groups{DtMdObj.WriteTransaction()};
    SQLText = fmt::format(fmt::runtime(kGroups), condition);
    groups.SetSQL(SQLText);
    for (groups.Open(); !groups.eof(); groups.next()) {
      const var::Variant procMain = groups.value("PROCSZ_ID_MAIN");
      const var::Variant procAdd = groups.value("PROCSZ_ID_ADD");
      items.push_back({groups.value("USL_ACCFI_NAME"), CountOf(groups, procMain),
                       CountOf(groups, procAdd), PriceOf(groups, procMain), groups.value("USL_SM"),
                       groups.value("USL_ID"), groups.value("PRGTP_ID"), groups.value("USLGRP_CD"),
                       groups.value("USLTP_ID")});
    }
    groups.close();

    TDtQuery children{DtMdObj.WriteTransaction()};
    children.SetSQL(kChildren);
    write.SetSQL(kInsert);
    std::int32_t number = 0;
    for (const GroupItem& item : items) {
      var::Decimal childrenSum{0, 2};
      if (AccSetParams.FmtOutID == 8) {
        children.Open({account, item.uslId, item.prgTp, item.uslGrp, item.uslTp});
        childrenSum = Money(children.value(0));
        children.close();
      }
      write.ExecSQL({account, var::Variant{++number}, item.name, Quantity(item.qttyMain),
                     Quantity(item.qttyAdd), Money(item.price), Money(item.sum), childrenSum,
                     item.uslId});
    }

    int transportCount = 0;
    TDtQuery transportSum{DtMdObj.WriteTransaction()};
    const var::Decimal byPatients =
        GetTransportSum(transportSum, AccSetParams.ReeAccIDList, transportCount, "2");
    const var::Decimal byAccount =
        GetTransportSum(transportSum, AccSetParams.ReeAccIDList, transportCount, "3");
    write.SetSQL(
        "UPDATE REEACCOUNT SET REEACC_SM_TRANSP_PRS = ?, REEACC_SM_TRANSP_ACC = ? "
        "WHERE REEACC_ID = ?");
    write.ExecSQL({byPatients, byAccount, account});

    scope.commit();
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}
