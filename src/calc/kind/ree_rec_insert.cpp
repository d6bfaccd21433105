#include "calc/kind/ree_rec_insert.h"

#include <stdexcept>

#include <fmt/format.h>

#include "calc/kind/ree_rec.h"
#include "data/sql_text.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/text/encoding.h"

namespace {

constexpr const char* kColumns =
    "REEHD_ID, REEHDITM_ID, PRS_CD, PRS_CD_PAR, USL_ID, USL_ID_REE, DSUN_CD, DSCH_CD, VIS_DT, "
    "SPCOCCUR_CD_SET, VISUSL_QTY, DT_BEG, DT_END, TPP_CD, INSC_CD, RGN_CD, RGNTP_CD, VISMD_CD, "
    "MDPRSSET_ID, PRSCS_CD, PRSCS_ID_PAR, PRSSL_ID, PRSSL_CLOSED, SELR_CD, MDHLPFRM_ID, "
    "REEACCTP_ID, VISMD_CNT, LPU_ID_DIR, PRSCS_NMB, PRSDIR_CD, PRSPRVLG_ID, USLPR_PRICE, "
    "PRSCS_PRICE, PRSINS_ID, CNTRCT_ID, CNTRCTANNX_ID, MDPRSSET_ID_DIR, RSLTOBR_ID, ISHDZAB_ID, "
    "PRFMD_ID, CLCR_CD, PRSCSOP_ID, DSUN_CD_SET_SOP, DSUN_CD_SET_OSL, VISGL_ID, REE_SL_UUID, "
    "REE_USL_UUID, REE_REHAB, REE_NPL, REE_PAY_CF, REE_UET_CF, REE_UET_QTTY, VISUSL_ID, "
    "PRSSLONC_ID, PODR_ID, PRSCRD_NMB_EXT, REE_CASE_ID, PRSDSP_STATE, MDHLPTP_ID, CFDFTR_VAL, "
    "PLCVIS_ID, USL_SM";

// How each value is written, in column order.
enum class As {
  Int,    // a plain integer field
  Value,  // a nullable value, as it is
  Text,   // a nullable text
  Date,   // a nullable date
  Uuid,   // a nullable UUID text through CHAR_TO_UUID
  Cf2,    // a coefficient with two decimals
  Cf5,    // a coefficient with five decimals
};

// One value of the row with the way it is written.
struct Cell {
  As as;
  var::Variant value;
};

var::Variant CardNumber(const var::Variant& v) {
  if (v.isNull()) return v;
  return var::Variant{text::left(v.text(), kPrsCrdNmbExtMax)};
}

// The 62 values of the row in the order of kColumns, each handed to `visit` with the way it is
// written; a row is written by visiting it, without a list of its values.
template <typename Visit>
void ForEachCell(const TReeRec& r, Visit&& visit) {
  using V = var::Variant;
  visit(As::Int, V{r.REEHD_ID});
  visit(As::Int, V{r.REEHDITM_ID});
  visit(As::Int, V{r.PRS_CD});
  visit(As::Int, V{r.PRS_CD_PAR});
  visit(As::Value, r.USL_ID);
  visit(As::Value, r.USL_ID_REE);
  visit(As::Text, r.DSUN_CD);
  visit(As::Value, r.DSCH_CD);
  visit(As::Date, r.VIS_DT);
  visit(As::Text, r.SPCOCCUR_CD_SET);
  visit(As::Value, r.VISUSL_QTY);
  visit(As::Date, V{r.DT_BEG});
  visit(As::Date, V{r.DT_END});
  visit(As::Value, r.TPP_CD);
  visit(As::Value, r.INSC_CD);
  visit(As::Text, r.RGN_CD);
  visit(As::Value, r.RGNTP_CD);
  visit(As::Value, r.VISMD_CD);
  visit(As::Value, r.MDPRSSET_ID);
  visit(As::Value, r.PRSCS_CD);
  visit(As::Value, r.PRSCS_ID_PAR);
  visit(As::Value, r.PRSSL_ID);
  visit(As::Int, V{r.PRSSL_CLOSED});
  visit(As::Int, V{static_cast<int>(r.SELR_CD)});
  visit(As::Value, r.MDHLPFRM_ID);
  visit(As::Int, V{static_cast<int>(r.REEACCTP_ID)});
  visit(As::Value, r.VISMD_CNT);
  visit(As::Value, r.LPU_ID_DIR);
  visit(As::Value, r.PRSCS_NMB);
  visit(As::Value, r.PRSDIR_CD);
  visit(As::Value, r.PRSPRVLG_ID);
  visit(As::Value, r.USLPR_PRICE);
  visit(As::Value, r.PRSCS_PRICE);  // 0.0 until a rule prices the row
  visit(As::Value, r.PRSINS_ID);
  visit(As::Value, r.CNTRCT_ID);
  visit(As::Value, r.CNTRCTANNX_ID);
  visit(As::Value, r.MDPRSSET_ID_DIR);
  visit(As::Value, r.RSLTOBR_ID);
  visit(As::Value, r.ISHDZAB_ID);
  visit(As::Value, r.PRFMD_ID);
  visit(As::Value, r.CLCR_CD);
  visit(As::Value, r.PRSCSOP_ID);
  visit(As::Text, r.DSUN_CD_SET_SOP);
  visit(As::Text, r.DSUN_CD_SET_OSL);
  visit(As::Value, r.VISGL_ID);
  visit(As::Uuid, r.REE_SL_UUID);
  visit(As::Uuid, r.REE_USL_UUID);
  visit(As::Int, V{r.REE_REHAB ? 1 : 0});
  visit(As::Value, r.REE_NPL);
  visit(As::Cf2, V{r.REE_PAY_CF});
  visit(As::Cf2, V{r.REE_UET_CF});
  visit(As::Cf2, V{r.REE_UET_QTTY});
  visit(As::Value, r.VISUSL_ID);
  visit(As::Value, r.PRSSLONC_ID);
  visit(As::Value, r.PODR_ID);
  visit(As::Text, CardNumber(r.PRSCRD_NMB_EXT));
  visit(As::Int, V{r.REE_CASE_ID});
  visit(As::Value, r.PRSDSP_STATE);
  visit(As::Value, r.MDHLPTP_ID);
  visit(As::Cf5, V{r.CFDFTR_VAL});
  visit(As::Value, r.PLCVIS_ID);
  visit(As::Value, r.USL_SM);
}

std::vector<Cell> Cells(const TReeRec& r) {
  std::vector<Cell> cells;
  ForEachCell(r, [&](As as, const var::Variant& value) { cells.push_back({as, value}); });
  return cells;
}

// The parameter marker of each way of writing.
const char* Marker(As as) {
  switch (as) {
    case As::Uuid:
      return "CHAR_TO_UUID(?)";
    default:
      return "?";
  }
}

std::string InsertSql() {
  std::string values;
  for (const Cell& cell : Cells(TReeRec{})) {
    if (!values.empty()) values += ", ";
    values += Marker(cell.as);
  }
  // The row's key comes back with the write, for the steps that take the kind's rows from the
  // loaders instead of reading them again.
  return fmt::format("INSERT INTO REESTR ({}) VALUES ({}) RETURNING RDB$DB_KEY", kColumns, values);
}

// The value bound for a cell (none for the literal).
var::Variant Bound(As as, const var::Variant& v) {
  switch (as) {
    case As::Text:
    case As::Uuid:
      return v.isNull() ? v : var::Variant{v.text()};
    case As::Date:
      return v.isNull() ? v : var::Variant{v.asDate()};
    case As::Cf2:
      return v.asDecimal(2);
    case As::Cf5:
      return v.asDecimal(5);
    default:
      return v;
  }
}

// The literal a cell stands for in the statement's text.
std::string Literal(const Cell& cell) {
  const var::Variant& v = cell.value;
  switch (cell.as) {
    case As::Int:
      return v.text();
    case As::Text:
      return VarToSQLStr(v);
    case As::Date:
      return VarToSQLStr(v.isNull() ? v : var::Variant{v.asDate()});
    case As::Uuid:
      return v.isNull() ? std::string{"NULL"}
                        : fmt::format("CHAR_TO_UUID('{}')", QuoteSQL(v.text()));
    case As::Cf2:
    case As::Cf5:
      return Bound(cell.as, cell.value).text();
    case As::Value:
      break;
  }
  // The value's own text; a text that is no number is quoted so that it stays a value.
  if (v.isNull() || v.isNumeric()) return v.isNull() ? std::string{"NULL"} : v.text();
  return VarToSQLStr(v);
}

void CheckLength(const var::Variant& set, std::size_t limit, const char* what, std::int32_t prsCd) {
  if (set.isNull()) return;
  const std::string value = set.text();
  if (text::length(value) > limit)
    throw std::runtime_error(
        fmt::format("{}: {} для пациента: {} превышает {} символов!", what, value, prsCd, limit));
}

}  // namespace

void CheckReeRecLengths(const TReeRec& rec) {
  CheckLength(rec.SPCOCCUR_CD_SET, kSpcOccurCdSetMax, "Набор кодов особых случаев", rec.PRS_CD);
  CheckLength(rec.DSUN_CD_SET_SOP, kDsunCdSetMax, "Набор кодов сопутствующих заболеваний",
              rec.PRS_CD);
  CheckLength(rec.DSUN_CD_SET_OSL, kDsunCdSetMax, "Набор кодов осложняющих заболеваний",
              rec.PRS_CD);
}

std::string ReeRecInsertText(const TReeRec& rec) {
  std::string values;
  for (const Cell& cell : Cells(rec)) {
    if (!values.empty()) values += ", ";
    values += Literal(cell);
  }
  return fmt::format("INSERT INTO REESTR ({}) VALUES ({})", kColumns, values);
}

TReeRecInsert::TReeRecInsert(db::Transaction& tx)
    : insert_(std::make_unique<db::Statement>(tx, InsertSql())) {
  params_.reserve(64);
}

TReeRecInsert::~TReeRecInsert() = default;

std::string TReeRecInsert::Run(db::Transaction& tx, const TReeRec& rec) {
  CheckReeRecLengths(rec);
  // The values go into the slots of the previous row, whose texts keep their room.
  std::size_t i = 0;
  ForEachCell(rec, [&](As as, const var::Variant& value) {
    if (i == params_.size()) params_.emplace_back();
    // A value written as it is is copied into the slot, reusing its room.
    if (as == As::Int || as == As::Value)
      params_[i++] = value;
    else
      params_[i++] = Bound(as, value);
  });
  insert_->execute(tx, params_);
  insert_->fetch();
  return insert_->value(0).asString();
}
