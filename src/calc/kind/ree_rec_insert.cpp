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

// The 62 values of the row in the order of kColumns.
std::vector<Cell> Cells(const TReeRec& r) {
  using V = var::Variant;
  return {
      {As::Int, V{r.REEHD_ID}},
      {As::Int, V{r.REEHDITM_ID}},
      {As::Int, V{r.PRS_CD}},
      {As::Int, V{r.PRS_CD_PAR}},
      {As::Value, r.USL_ID},
      {As::Value, r.USL_ID_REE},
      {As::Text, r.DSUN_CD},
      {As::Value, r.DSCH_CD},
      {As::Date, r.VIS_DT},
      {As::Text, r.SPCOCCUR_CD_SET},
      {As::Value, r.VISUSL_QTY},
      {As::Date, V{r.DT_BEG}},
      {As::Date, V{r.DT_END}},
      {As::Value, r.TPP_CD},
      {As::Value, r.INSC_CD},
      {As::Text, r.RGN_CD},
      {As::Value, r.RGNTP_CD},
      {As::Value, r.VISMD_CD},
      {As::Value, r.MDPRSSET_ID},
      {As::Value, r.PRSCS_CD},
      {As::Value, r.PRSCS_ID_PAR},
      {As::Value, r.PRSSL_ID},
      {As::Int, V{r.PRSSL_CLOSED}},
      {As::Int, V{static_cast<int>(r.SELR_CD)}},
      {As::Value, r.MDHLPFRM_ID},
      {As::Int, V{static_cast<int>(r.REEACCTP_ID)}},
      {As::Value, r.VISMD_CNT},
      {As::Value, r.LPU_ID_DIR},
      {As::Value, r.PRSCS_NMB},
      {As::Value, r.PRSDIR_CD},
      {As::Value, r.PRSPRVLG_ID},
      {As::Value, r.USLPR_PRICE},
      {As::Value, r.PRSCS_PRICE},  // 0.0 until a rule prices the row
      {As::Value, r.PRSINS_ID},
      {As::Value, r.CNTRCT_ID},
      {As::Value, r.CNTRCTANNX_ID},
      {As::Value, r.MDPRSSET_ID_DIR},
      {As::Value, r.RSLTOBR_ID},
      {As::Value, r.ISHDZAB_ID},
      {As::Value, r.PRFMD_ID},
      {As::Value, r.CLCR_CD},
      {As::Value, r.PRSCSOP_ID},
      {As::Text, r.DSUN_CD_SET_SOP},
      {As::Text, r.DSUN_CD_SET_OSL},
      {As::Value, r.VISGL_ID},
      {As::Uuid, r.REE_SL_UUID},
      {As::Uuid, r.REE_USL_UUID},
      {As::Int, V{r.REE_REHAB ? 1 : 0}},
      {As::Value, r.REE_NPL},
      {As::Cf2, V{r.REE_PAY_CF}},
      {As::Cf2, V{r.REE_UET_CF}},
      {As::Cf2, V{r.REE_UET_QTTY}},
      {As::Value, r.VISUSL_ID},
      {As::Value, r.PRSSLONC_ID},
      {As::Value, r.PODR_ID},
      {As::Text, CardNumber(r.PRSCRD_NMB_EXT)},
      {As::Int, V{r.REE_CASE_ID}},
      {As::Value, r.PRSDSP_STATE},
      {As::Value, r.MDHLPTP_ID},
      {As::Cf5, V{r.CFDFTR_VAL}},
      {As::Value, r.PLCVIS_ID},
      {As::Value, r.USL_SM},
  };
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
  return fmt::format("INSERT INTO REESTR ({}) VALUES ({})", kColumns, values);
}

// The value bound for a cell (none for the literal).
var::Variant Bound(const Cell& cell) {
  const var::Variant& v = cell.value;
  switch (cell.as) {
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
      return Bound(cell).text();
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

void TReeRecInsert::Run(db::Transaction& tx, const TReeRec& rec) {
  CheckReeRecLengths(rec);
  params_.clear();
  for (const Cell& cell : Cells(rec)) params_.push_back(Bound(cell));
  insert_->execute(tx, params_);
}
