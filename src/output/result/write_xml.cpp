// The XML road after the registry dataset is loaded: the block dataset is defined and filled,
// and the XML module writes the account's file pair from it, the progress window following
// first the record builder's counts and then the writer's.
#include <chrono>
#include <stdexcept>

#include "common/host_cancel.h"
#include "common/indic.h"
#include "output/record/rec_oms_build.h"
#include "output/result/dm_ree_rslt.h"
#include "output/xml/dm_xml.h"

namespace {

// Points the result module at the XML module for the time of one write, and the timer off after.
class CurrentXmlModule {
 public:
  CurrentXmlModule(TDtMdReeRslt& rslt, TDtMdXML& xml) : rslt_(rslt) { rslt_.DtMdXML = &xml; }
  ~CurrentXmlModule() {
    rslt_.DtMdXML = nullptr;
    rslt_.Timer.Enabled = false;
    if (rslt_.clDSDBF_FOMS.active()) rslt_.clDSDBF_FOMS.close();
  }
  CurrentXmlModule(const CurrentXmlModule&) = delete;
  CurrentXmlModule& operator=(const CurrentXmlModule&) = delete;

 private:
  TDtMdReeRslt& rslt_;
};

}  // namespace

bool TDtMdReeRslt::WriteXML(const std::string& folder) {
  TDtMdXML xml;
  CurrentXmlModule current{*this, xml};
  xml.SetReeKind(static_cast<std::int16_t>(AccSetParams.FmtOutID));
  const XmlPairPaths paths = XmlFilePaths(folder, AccSetParams.FileName, AccSetParams.FileNamePref);
  auto stage = [this](const char* text) {
    if (!Indic) return;
    Indic->SetPrefix(text);
    Indic->Repaint();
  };

  if (!xml.PrepareBlockDataSet(clDSDBF_FOMS)) throw std::runtime_error(xml.LastError);
  Timer.OnTimer = &TDtMdReeRslt::TimerTimerRslt;
  Timer.Enabled = true;
  stage("Загрузка НД...");
  if (!BuildRecOMSBlocks(clDSReestr, clDSDBF_FOMS, AccSetParams))
    throw std::runtime_error(LastError);

  Timer.OnTimer = &TDtMdReeRslt::TimerTimer;
  stage("Проверка НД...");
  StringList messages;
  bool errorsFound = false;
  // A person who declines to write despite the missing fields ends the road: no error.
  if (!CheckBlocksBeforeXML(xml, messages, errorsFound)) return false;

  stage("Подготовка XML...");
  // The writer reports after every case; the bar moves once per timer interval.
  auto last = std::chrono::steady_clock::now();
  xml.ProcessMessages = [this, &last] {
    // A host asked to stop (a signal): the pair is dropped, the previous one stays.
    if (HostCancelRequested())
      throw std::runtime_error("Запись файлов прервана по запросу программы");
    auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(Timer.Interval)) return;
    last = now;
    Tick();
  };
  const var::Decimal total = var::Variant{AccSetParams.UslSmTotal}.asDecimal(4);
  if (!xml.SaveReeXml(clDSDBF_FOMS, paths.h, paths.l, total, AccSetParams.ReeAccDt))
    throw std::runtime_error(xml.LastError);
  if (errorsFound) ShowFileErrors(messages);
  return true;
}

bool TDtMdReeRslt::BuildRecOMSBlocks(ds::MemDataSet& reeDataSet, ds::MemDataSet& blockDataSet,
                                     const TReeAccSetParams& params) {
  return ::BuildRecOMSBlocks(*this, reeDataSet, blockDataSet, params);
}

bool BuildRecOMSBlocks(TDtMdReeRslt& rslt, ds::MemDataSet& reestr, ds::MemDataSet& blocks,
                       const TReeAccSetParams& params) {
  // The progress window follows the cases through RowTotal and RowCount.
  class Progress final : public RecOmsBuildProgress {
   public:
    explicit Progress(TDtMdReeRslt& rslt) : rslt_(rslt) {}
    void Started(std::int32_t cases) override {
      rslt_.RowTotal = cases;
      rslt_.RowCount = 0;
      rslt_.Tick();
    }
    void CaseDone() override {
      ++rslt_.RowCount;
      rslt_.Tick();
    }

   private:
    TDtMdReeRslt& rslt_;
  };
  Progress progress{rslt};
  return BuildRecOMSBlocks(rslt.DtMdObj, reestr, blocks, params, progress, rslt.LastError);
}
