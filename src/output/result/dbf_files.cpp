// The DBF roads after the registry dataset is loaded: the block dataset is filled by the record
// builder of the layout, copied column by column into a DBF table built in memory, and the
// table written under the account's file name only once it is whole, so that a failure on the
// way leaves the previous file as it was. The privileged file is built from the registry rows
// themselves.
#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "common/indic.h"
#include "common/paths.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "output/record/rec_foms_kvr.h"
#include "output/result/dbf_layouts.h"
#include "output/result/dm_ree_rslt.h"
#include "output/xml/dm_xml.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/dbf/dbf_table.h"

namespace {

using var::Variant;

// The account's file in the folder; the name comes from the database, so only a plain name is
// joined to the folder.
std::filesystem::path DbfFile(const std::string& folder, const std::string& fileName) {
  if (fileName.empty()) throw std::runtime_error("Для счета не указано имя файла");
  if (!IsPlainFileName(fileName))
    throw std::runtime_error(fmt::format("Недопустимое имя файла счета: '{}'", fileName));
  return PathFromText(folder) / (fileName + ".DBF");
}

// The block dataset's field of exactly the column's name, -1 without one.
int SameName(const ds::MemDataSet& blocks, const std::string& name) {
  const int i = blocks.fieldIndex(name);
  return i >= 0 && blocks.fieldName(i) == name ? i : -1;
}

// Stops the timer and empties the block dataset's cursor however the road ends.
class TimerScope {
 public:
  explicit TimerScope(TDtMdReeRslt& rslt) : rslt_(rslt) {}
  ~TimerScope() { rslt_.Timer.Enabled = false; }
  TimerScope(const TimerScope&) = delete;
  TimerScope& operator=(const TimerScope&) = delete;

 private:
  TDtMdReeRslt& rslt_;
};

}  // namespace

bool TDtMdReeRslt::WriteBlockDBF(const std::string& folder, bool) {
  TimerScope timer{*this};
  const std::filesystem::path file = DbfFile(folder, AccSetParams.FileName);
  auto stage = [this](const char* text) {
    if (!Indic) return;
    Indic->SetPrefix(text);
    Indic->Repaint();
  };
  const auto t0 = std::chrono::steady_clock::now();
  TDtMdXML xml;
  if (!xml.PrepareBlockDataSet(clDSDBF_FOMS)) throw std::runtime_error(xml.LastError);
  Timer.OnTimer = &TDtMdReeRslt::TimerTimerRslt;
  Timer.Enabled = true;
  stage("Загрузка НД...");
  if (!BuildRecOMSBlocks(clDSReestr, clDSDBF_FOMS, AccSetParams))
    throw std::runtime_error(LastError);
  const auto t1 = std::chrono::steady_clock::now();

  RowTotal = clDSDBF_FOMS.recordCount();
  RowCount = 0;
  stage("Подготовка DBF...");
  const dbf::Table table = BlockDbfTable(clDSDBF_FOMS);
  RowCount = RowTotal;
  Tick();
  stage("Сжатие DBF...");
  dbf::writeTable(file, table);
  LastDbfTimes = {t1 - t0, std::chrono::steady_clock::now() - t1};
  return true;
}

bool TDtMdReeRslt::WriteTfomsDBF(const std::string& folder, bool bde) {
  const std::filesystem::path file = DbfFile(folder, AccSetParams.FileName);
  TDtMdXML xml;
  if (!xml.PrepareBlockDataSet(clDSDBF_FOMS)) throw std::runtime_error(xml.LastError);
  clDSDBF_FOMS.createDataSet(TfomsBlockFields(clDSDBF_FOMS));
  if (!BuildFOMSKVRRecords(DtMdObj, clDSReestr, clDSDBF_FOMS, AccSetParams, LastError))
    throw std::runtime_error(LastError);

  dbf::Table table{TfomsDbfLayout(bde)};
  const int codeMo = SameName(clDSDBF_FOMS, "CODE_MO");
  const int injText = SameName(clDSDBF_FOMS, kDateInjText);
  std::vector<int> source;
  for (const dbf::Column& c : table.columns())
    source.push_back(c.name == "LPU" ? codeMo : SameName(clDSDBF_FOMS, c.name));
  const int dateInj = table.columnIndex("DATE_INJ");
  std::vector<Variant> values(source.size());
  for (clDSDBF_FOMS.first(); !clDSDBF_FOMS.eof(); clDSDBF_FOMS.next()) {
    for (std::size_t i = 0; i < source.size(); ++i)
      values[i] = source[i] < 0 ? Variant{} : clDSDBF_FOMS.value(source[i]);
    if (dateInj >= 0 && injText >= 0 && !clDSDBF_FOMS.value(injText).isNull())
      values[dateInj] = clDSDBF_FOMS.value(injText);
    table.addRecord(values);
  }
  dbf::writeTable(file, table);
  return true;
}

bool TDtMdReeRslt::WritePrvlgDBF(const std::string& folder) {
  const std::filesystem::path file = DbfFile(folder, AccSetParams.FileName);
  Variant clinic;
  {
    db::Transaction& tx = DtMdObj.ReadTransaction();
    tx.ensureStarted();
    db::Statement q{tx, "SELECT LPU_CD FROM LPU WHERE LPU_ID = ?"};
    if (const auto row = q.optional(tx, {Variant{GlbVar ? GlbVar->LpuID : -1}})) clinic = (*row)[0];
  }
  const Variant ogrn = GlbVar ? GlbVar->LPU_OGRN : Variant{};
  dbf::Table table{PrvlgDbfLayout()};
  ds::MemDataSet& r = clDSReestr;
  std::int64_t n = 0;
  for (r.first(); !r.eof(); r.next()) {
    ++n;
    const Variant series = r.value("PRSPRVLG_SER"), number = r.value("PRSPRVLG_NMB");
    const Variant sex = r.value("PRS_SEX");
    const std::int64_t period = r.value("REEHD_ID").intOr(0);
    const Variant first = period > 0
                              ? Variant{var::Date::fromYmd(static_cast<int>(period / 100),
                                                           static_cast<int>(period % 100), 1)}
                              : Variant{};
    const std::vector<Variant> values{
        r.value("PRS_SNILS"),
        r.value("PRS_SURNAME"),
        r.value("PRS_NAME"),
        r.value("PRS_PATRONYMIC"),
        sex.isNull() ? Variant{} : Variant{sex.text()},
        r.value("PRS_DT_BITH"),
        r.value("INSC_CDE_PRVLG"),
        r.value("PRSINS_POLICY_SER"),
        r.value("PRSINS_POLICY_NMB"),
        r.value("DISTR_NAME"),
        r.value("NASPN_NAME"),
        r.value("STRT_NAME"),
        r.value("HS_NMB"),
        r.value("KV_NMB"),
        r.value("PRVLG_CD"),
        r.value("DCM_NAME"),
        series.isNull() ? number
                        : Variant{fmt::format("{} {}", series.text(), number.stringOr(""))},
        Variant{fmt::format("{} {}", ogrn.stringOr(""), r.value("DOCT_CD_PRVLG").stringOr(""))},
        r.value("VIS_DT"),
        r.value("USL_CDE"),
        r.value("USL_QTY"),
        r.value("C_USL_PRICE"),
        r.value("USL_SM"),
        Variant{n},
        r.value("REEACC_NMB"),
        r.value("REEACC_DT"),
        ogrn,
        first,
        Variant{"1"},
        clinic};
    table.addRecord(values);
  }
  dbf::writeTable(file, table);
  return true;
}
