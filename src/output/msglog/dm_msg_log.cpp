/*
 * Shows a list of messages as a report: the constructor connects the dataset and the value event
 * once, and ShowLog then sets the title and lines that the event supplies while the report is
 * prepared.
 */
#include "output/msglog/dm_msg_log.h"

#include <exception>

#include "platform/ui/service.h"

TDtMdMsgLog::TDtMdMsgLog() {
  frxReport_.addDataset("frxUserDataSet", frxUserDataSet_);
  frxReport_.setValueEvent(
      [this](const std::string& name, var::Variant& value) { frxReportGetValue(name, value); });
}

void TDtMdMsgLog::frxReportGetValue(const std::string& varName, var::Variant& value) const {
  if (varName == "RepTitle") {
    value = title_;
  } else if (varName == "Str" && lines_ != nullptr) {
    const auto row = static_cast<std::size_t>(frxUserDataSet_.recNo());
    if (row < lines_->size()) value = lines_->text(row);
  }
}

bool TDtMdMsgLog::ShowLog(const std::filesystem::path& reportFile, const std::string& title,
                          const StringList& lines) {
  title_ = title;
  // Held by pointer, not copied, so the caller's list must outlive the preparation of the report.
  lines_ = &lines;
  lastError_.clear();
  shownFile_.clear();
  bool loaded = true;
  try {
    frxReport_.loadFromFile(reportFile);
  } catch (const std::exception& e) {
    // As a report that does not load: shown empty, the reason kept for the caller.
    frxReport_.unload();
    // A failed load does not end the call: the report is still shown and the result is false. A
    // later failure replaces this message.
    lastError_ = e.what();
    loaded = false;
  }
  // The range must match the current list, as it sets how many rows the band prints.
  frxUserDataSet_.setRangeEndCount(static_cast<int>(lines.size()));
  if (report::Template* t = frxReport_.templ()) {
    if (report::BandSpec* band = t->findBand("Page", "MasterData"))
      band->dataset = "frxUserDataSet";
  }
  frxReport_.setTitle(title);
  try {
    report::GuiScope gui;
    const std::unique_ptr<report::Document> doc = frxReport_.prepare();
    shownFile_ = ui::frontEnd().showReport(*doc);
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return false;
  }
  return loaded;
}
