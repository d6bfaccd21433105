// The gates of the file requests: each checks the output format of the loaded accounts, prepares
// the registry dataset, refuses an empty one and hands it to its writer. No file is written
// unless every check has passed.
#include <fmt/format.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/indic.h"
#include "common/paths.h"
#include "output/result/dm_ree_rslt.h"
#include "output/result/output_folder.h"
#include "output/xml/dm_xml.h"

namespace {

bool OneOf(std::int32_t format, const std::vector<std::int32_t>& formats) {
  for (std::int32_t f : formats)
    if (f == format) return true;
  return false;
}

}  // namespace

struct TDtMdReeRslt::Gate {
  const char* caption;
  // The formats served, checked before anything is loaded (empty: every format).
  std::vector<std::int32_t> served;
  const char* refusal;
  const char* empty;
  bool stepAfterWriter;
  bool takesCorrectionTotal;  // the file's header sum is the sum of the corrected rows
  // Checks what depends on the loaded dataset too, then writes; the writer's result.
  bool (*write)(TDtMdReeRslt& self, const std::string& folder, const Gate& gate);
};

bool TDtMdReeRslt::RunGate(const Gate& gate, const std::string& folder,
                           const std::function<void()>& names) {
  LastError.clear();
  GlobalIndic indic;
  Indic = &*indic;
  bool result = false;
  try {
    indic->SetCaption(gate.caption);
    indic->SetMax(2);
    indic->Show();
    indic->Repaint();
    if (!gate.served.empty() && !OneOf(AccSetParams.FmtOutID, gate.served))
      throw std::runtime_error(gate.refusal);
    // What would fail the writer only after a long build is found first: the folder and the
    // file names.
    PrepareOutFolder(folder);
    if (names) names();
    CloseReeDataSet();
    var::Decimal total{0, 2};
    if (!PrepareReeDataSet(clDSReestr, total)) throw std::runtime_error(LastError);
    indic->StepIt();
    if (clDSReestr.recordCount() == 0) throw std::runtime_error(gate.empty);
    if (gate.takesCorrectionTotal) AccSetParams.UslSmTotal = total;
    result = gate.write(*this, folder, gate);
    if (gate.stepAfterWriter) indic->StepIt();
  } catch (const std::exception& e) {
    LastError = e.what();
    result = false;
  }
  CloseReeDataSet();
  Indic = nullptr;
  return result;
}

bool TDtMdReeRslt::MakeDBF(const std::string& folder) {
  static const Gate gate{"Подготовка файла DBF...",
                         {0, 2, 4, 5, 8},
                         "Для выбранного формата Файл не формируется.",
                         "Нет данных для подготовки файла.",
                         true,
                         false,
                         [](TDtMdReeRslt& self, const std::string& out, const Gate& g) {
                           if (self.AccSetParams.FmtOutID != 2)
                             return self.WriteBlockDBF(out, self.UseBDE);
                           // The privileged-persons file exists on the BDE road only.
                           if (!self.UseBDE) throw std::runtime_error(g.refusal);
                           return self.WritePrvlgDBF(out);
                         }};
  return RunGate(gate, folder);
}

bool TDtMdReeRslt::MakeDBF2(const std::string& folder) {
  static const Gate gate{"Подготовка файла DBF...",
                         {0, 4},
                         "Для указанного формата Файл не формируется.",
                         "Нет данных для подготовки файла.",
                         true,
                         false,
                         [](TDtMdReeRslt& self, const std::string& out, const Gate&) {
                           return self.WriteTfomsDBF(out, self.UseBDE);
                         }};
  return RunGate(gate, folder);
}

namespace {

// The workbook of the account in the output folder. The account's file name comes from the
// database: only a plain name is joined to the folder.
std::string WorkbookFile(const std::string& folder, const std::string& fileName) {
  if (fileName.empty()) throw std::runtime_error("Для счета не указано имя файла");
  if (!IsPlainFileName(fileName))
    throw std::runtime_error(fmt::format("Недопустимое имя файла счета: '{}'", fileName));
  return (PathFromText(folder) / (fileName + ".xlsx")).string();
}

}  // namespace

bool TDtMdReeRslt::MakeExcel(const std::string& folder) {
  static const Gate gate{"Подготовка файла Excel...",
                         {0, 1},
                         "Для указанного формата файл не формируется.",
                         "Нет данных для подготовки файла.",
                         false,
                         false,
                         [](TDtMdReeRslt& self, const std::string& out, const Gate&) {
                           return self.WriteReeExcel(WorkbookFile(out, self.AccSetParams.FileName));
                         }};
  return RunGate(gate, folder, [&] { WorkbookFile(folder, AccSetParams.FileName); });
}

bool TDtMdReeRslt::MakeExcel2(const std::string& folder) {
  static const Gate gate{"Подготовка файла Excel...",
                         {0, 1},
                         "Для указанного формата Файл не формируется!",
                         "Нет данных для подготовки файла!",
                         true,
                         false,
                         [](TDtMdReeRslt& self, const std::string& out, const Gate&) {
                           return self.WriteUslExcel(WorkbookFile(out, self.AccSetParams.FileName));
                         }};
  return RunGate(gate, folder, [&] { WorkbookFile(folder, AccSetParams.FileName); });
}

bool TDtMdReeRslt::MakeXML(const std::string& folder) {
  static const Gate gate{
      "Подготовка файла XML...",
      {},
      "",
      "Нет данных для подготовки файла.",
      true,
      true,
      [](TDtMdReeRslt& self, const std::string& out, const Gate&) { return self.WriteXML(out); }};
  return RunGate(gate, folder,
                 [&] { XmlFilePaths(folder, AccSetParams.FileName, AccSetParams.FileNamePref); });
}

void TDtMdReeRslt::PrepareOutFolder(const std::string& folder) {
  PrepareOutputFolder(folder);
}
