/*
 * Loads the parameters of one or several accounts into AccSetParams, prepares the registry dataset
 * and drives the progress display. LoadAccountParams comes first: it stores the account id list,
 * from which MakeIdCondition builds the SQL filter, and fills the fields that format checks and
 * file writers read. PrepareReeDataSet then defines, loads and corrects the dataset in that order.
 * Most steps report failure by returning false with the text in LastError, while MakeIdCondition
 * throws. Long work calls Tick, which runs the chosen timer handler.
 */
#include "output/result/dm_ree_rslt.h"

#include <fmt/format.h>

#include <charconv>
#include <stdexcept>

#include "common/indic.h"
#include "data/app_proc.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "data/query.h"
#include "data/sql_text.h"
#include "model/ref_entities.h"
#include "output/datasets/ree_datasets.h"
#include "output/result/ree_correct.h"
#include "platform/text/encoding.h"

namespace {

// One id of a comma list, as the run time's StrToInt reads it.
std::int32_t IdOf(const std::string& piece) {
  std::int32_t value = 0;
  const char* first = piece.data();
  const char* last = first + piece.size();
  // from_chars does not accept a leading plus, so it is skipped by hand; a minus is read as usual.
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  // The whole piece must be a number in the 32-bit range: an empty piece, "12a" and 3000000000 all
  // throw.
  if (first == last || ec != std::errc{} || end != last)
    throw std::invalid_argument(fmt::format("'{}' is not a valid integer value", piece));
  return value;
}

// Both account queries select this list and ReadAccountRow reads it by name, so a column dropped
// here must go there too.
const char* const kAccountColumns =
    "ReeHdItm.TPP_CD, ReeAcc.REEACC_FMTOUT_ID, ReeAcc.ADDRFMT_ID, ReeAcc.ADDRTP_ID, "
    "ReeAcc.RGN_CD, ReeAcc.CNTRCTTP_ID, ReeAcc.REEACC_NMB, ReeAcc.REEACC_DT, "
    "ReeAcc.REEACC_FILENAME, ReeAcc.REEACC_FILENAME_PREF, ReeAcc.REEACC_PLAT_REQ, "
    "ReeAcc.CNTRCT_ID, ReeAcc.REEACC_CORR_USL_SM_REQ, ReeAcc.CUST_ID, ReeAcc.REEACC_PRICE";
// The join is inner: an account without its REEHDITM row yields no row at all.
const char* const kAccountJoin =
    " FROM REEACCOUNT ReeAcc INNER JOIN REEHDITM ReeHdItm ON (ReeHdItm.REEHDITM_ID = "
    "ReeAcc.REEHDITM_ID)";

// A column of an empty result reads as Null; these give the zero, empty or Null of each type.
std::int32_t Int(const var::Variant& v) {
  return static_cast<std::int32_t>(v.intOr(0));
}
var::Date DateOf(const var::Variant& v) {
  return v.isNull() ? var::Date{} : v.asDate();
}

}  // namespace

TDtMdReeRslt::TDtMdReeRslt(TDtMdObj& dtMdObj)
    : DtMdObj(dtMdObj),
      DtMdQry(std::make_unique<TDtMdQry>(dtMdObj)),
      AppProcObj(std::make_unique<TAppProcObj>(dtMdObj)),
      LPU(std::make_unique<TLPU>(&dtMdObj)) {}

// The two helpers are released before the datasets are closed; DtMdQry is not reset here and goes
// with the other members, after this body.
TDtMdReeRslt::~TDtMdReeRslt() {
  LPU.reset();
  AppProcObj.reset();
  clDSReestr.close();
  clDSSel.close();
  clDSDBF_FOMS.close();
}

// For the list "5, 7" and the column X this gives "(X = 5) OR (X = 7)" and a count of 2. There are
// no outer brackets, so a caller that adds AND must put them round the condition. Repeated ids are
// counted each time, and a trailing comma leaves an empty last piece, on which IdOf throws.
void TDtMdReeRslt::MakeIdCondition(const std::string& columnName, int& count,
                                   std::string& condition) const {
  condition.clear();
  count = 0;
  std::string rest = AccSetParams.ReeAccIDList;
  for (std::size_t comma = rest.find(','); comma != std::string::npos; comma = rest.find(',')) {
    condition += fmt::format("({} = {}) OR ", columnName, IdOf(text::trim(rest.substr(0, comma))));
    ++count;
    rest.erase(0, comma + 1);
  }
  condition += fmt::format("({} = {})", columnName, IdOf(text::trim(rest)));
  ++count;
}

bool TDtMdReeRslt::LoadLPU(std::int32_t lpuId) {
  LastError.clear();
  LPU->Init();
  LPU->SetID(lpuId);
  if (LPU->Load()) return true;
  LastError = LPU->ErrorMsg();
  return false;
}

// A Null format or an account that was not found loads as 0, so it also counts as XML.
bool TDtMdReeRslt::IsXMLFormat() const {
  const std::int32_t f = AccSetParams.FmtOutID;
  return f == 0 || f == 4 || f == 5 || f == 8;
}

// Expects an open query and closes it. Pass withIdAndDates only if the query also selects
// REEACC_ID, REEHD_ID and the two period dates.
void TDtMdReeRslt::ReadAccountRow(TDtQuery& q, bool withIdAndDates) {
  TReeAccSetParams& p = AccSetParams;
  // An account that is not there loads as a row of Nulls: zeros and empty texts.
  auto field = [&q](const char* name) { return q.eof() ? var::Variant{} : q.value(name); };
  // Null becomes 0 here, whereas the contract fields and the price below stay Null.
  p.TppCd = var::Variant{field("TPP_CD").intOr(0)};
  p.FmtOutID = Int(field("REEACC_FMTOUT_ID"));
  p.AddrFmtID = static_cast<std::uint8_t>(Int(field("ADDRFMT_ID")));
  p.AddrTpID = static_cast<std::uint8_t>(Int(field("ADDRTP_ID")));
  p.RgnCd = field("RGN_CD").stringOr("");
  p.CntrctTpID = field("CNTRCTTP_ID");
  p.ReeAccNmb = field("REEACC_NMB").stringOr("");
  p.ReeAccDt = DateOf(field("REEACC_DT"));
  p.FileName = field("REEACC_FILENAME").stringOr("");
  p.FileNamePref = field("REEACC_FILENAME_PREF");
  p.PlatReq = IntToBool(field("REEACC_PLAT_REQ").intOr(0));
  p.CntrctID = field("CNTRCT_ID");
  p.CorrUslSmReq = IntToBool(field("REEACC_CORR_USL_SM_REQ").intOr(0));
  p.ReeAccPrice = field("REEACC_PRICE");
  const var::Variant customer = field("CUST_ID");
  if (withIdAndDates) {
    p.ReeAccID = Int(field("REEACC_ID"));
    // A single account belongs to one period, so both ends of the range are the same.
    p.ReeHdIDBeg = p.ReeHdIDEnd = Int(field("REEHD_ID"));
    p.DtBeg = DateOf(field("REEHDITM_DT_BEG"));
    p.DtEnd = DateOf(field("REEHDITM_DT_END"));
  }
  q.close();
  // Cleared first, so that an account without a customer does not keep the payer of the previous
  // load.
  p.PayerCode = var::Variant{};
  if (!customer.isNull())
    SelectValue(DtMdQry->QryRd2(),
                fmt::format("SELECT INSC_CDE FROM INSCOMP WHERE INSC_CD = {}", customer.asInt()), 0,
                p.PayerCode);
}

// Fields are set step by step and not restored on failure, so AccSetParams is fit for use only
// after true is returned.
bool TDtMdReeRslt::LoadAccountParams(const std::string& reeAccIdList,
                                     const std::string& uslIdList) {
  LastError.clear();
  AccSetParams.ReeAccIDList = reeAccIdList;
  try {
    if (text::trim(reeAccIdList).empty()) throw std::runtime_error("Не определен список счетов");
    int count = 0;
    std::string condition;
    MakeIdCondition("ReeAcc.REEACC_ID", count, condition);
    TDtQuery& q = DtMdQry->QryRd1();
    auto open = [&](std::string sql) {
      SQLText = std::move(sql);
      q.SetSQL(SQLText);
      q.Open();
    };

    // The brackets round the condition keep its ORs together; otherwise the PRSSL_CLOSED test
    // would bind to the last id alone.
    open(
        fmt::format("SELECT SUM(Ree.USL_SM) FROM REESTR Ree INNER JOIN REEACCOUNT ReeAcc ON "
                    "(ReeAcc.REEACC_ID = Ree.REEACC_ID) WHERE ({}) AND (Ree.PRSSL_CLOSED = 1)",
                    condition));
    // An aggregate without GROUP BY returns one row even when nothing matches, so no eof test is
    // needed; the sum is then Null and is stored as 0.00.
    AccSetParams.UslSmTotal = q.value(0).isNull() ? var::Decimal{0, 2} : q.value(0).asDecimal(2);
    q.close();

    if (count == 1) {
      open(
          fmt::format("SELECT ReeHdItm.REEHD_ID, ReeAcc.REEACC_ID, ReeHdItm.REEHDITM_DT_BEG, "
                      "ReeHdItm.REEHDITM_DT_END, {}{} WHERE {}",
                      kAccountColumns, kAccountJoin, condition));
      ReadAccountRow(q, true);
    } else {
      // Several accounts may span periods: with REEHD_ID 202401 and 202403 the range becomes
      // 202401 to 202403, and only accounts of 202403 can supply the fields read next.
      open(
          fmt::format("SELECT MIN(ReeHdItm.REEHD_ID), MAX(ReeHdItm.REEHD_ID), "
                      "MIN(ReeHdItm.REEHDITM_DT_BEG), MAX(ReeHdItm.REEHDITM_DT_END){} WHERE {}",
                      kAccountJoin, condition));
      AccSetParams.ReeHdIDBeg = Int(q.value(0));
      AccSetParams.ReeHdIDEnd = Int(q.value(1));
      AccSetParams.DtBeg = DateOf(q.value(2));
      AccSetParams.DtEnd = DateOf(q.value(3));
      q.close();
      // The latest account of the last period gives the account fields.
      open(
          fmt::format("SELECT {}{} WHERE ({}) AND (ReeHdItm.REEHD_ID = {}) ORDER BY "
                      "ReeAcc.REEACC_DT DESC",
                      kAccountColumns, kAccountJoin, condition, AccSetParams.ReeHdIDEnd));
      // Only the first row is read, which is why the query sorts by date in descending order.
      ReadAccountRow(q, false);
      // Several accounts have no single id, so -1 replaces any id left from an earlier load.
      AccSetParams.ReeAccID = -1;
    }
    AccSetParams.UslIDList = uslIdList;

    // Without a main region code RgnOkato keeps its earlier value; a code not found in REGION
    // makes it empty.
    if (GlbVar && !GlbVar->RGN_CD_MAIN.empty()) {
      open(fmt::format("SELECT RGN_OKATO FROM REGION WHERE RGN_CD = '{}'",
                       QuoteSQL(GlbVar->RGN_CD_MAIN)));
      AccSetParams.RgnOkato = q.eof() ? std::string{} : q.value(0).stringOr("");
      q.close();
    }
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}

// The && chain stops at the first failure, so data is loaded only into defined fields and
// corrected only once loaded. The total stays 0.00 unless the correction is reached.
bool TDtMdReeRslt::PrepareReeDataSet(ds::MemDataSet& dataSet, var::Decimal& total) {
  total = var::Decimal{0, 2};
  return DefineReeFields(dataSet, LastError) && LoadReeData(dataSet) &&
         CorrectReeData(dataSet, total);
}

bool TDtMdReeRslt::CorrectReeData(ds::MemDataSet& dataSet, var::Decimal& total) {
  TReeCorrector corrector{*this};
  return corrector.CorrectReeData(dataSet, total);
}

// May be called repeatedly, as a closed dataset is left alone.
void TDtMdReeRslt::CloseReeDataSet() {
  if (clDSReestr.active()) clDSReestr.close();
}

// Takes its progress from the XML object, unlike TimerTimerRslt, which shows the row counters that
// WriteBlockDBF sets.
void TDtMdReeRslt::TimerTimer() {
  if (!DtMdXML || !Indic) return;
  Indic->SetMax(DtMdXML->TotalCount());
  Indic->SetPosition(DtMdXML->ProcessedCount());
  Indic->StepIt();
}

void TDtMdReeRslt::TimerTimerRslt() {
  if (!Indic) return;
  Indic->SetMax(RowTotal);
  Indic->SetPosition(RowCount);
  Indic->StepIt();
}

// The handler runs inside this call, so the display moves when the working code ticks. Once
// WriteBlockDBF ends, its TimerScope has cleared Enabled and a tick does nothing.
void TDtMdReeRslt::Tick() {
  if (Timer.Enabled && Timer.OnTimer) (this->*Timer.OnTimer)();
}
