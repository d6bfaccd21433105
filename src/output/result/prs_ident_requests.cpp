// The patient identification requests of a month: the persons read by the month in one
// statement, ordered, split into numbered files and written file by file. A file that fails is
// named in the error and does not stop the others; file k always holds the same persons.
#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/errors/application.h"
#include "common/indic.h"
#include "common/texts.h"
#include "data/dtmdobj.h"
#include "data/sql_text.h"
#include "output/ident/prs_ident.h"
#include "output/result/dm_ree_rslt.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/fs/atomic_file.h"
#include "platform/sheet/workbook.h"

namespace {

// The persons of the period with their policy, insurer and region; the names at the first
// service date of the patient and of the representative, and the representative's papers.
constexpr const char* kIdentPersonsSql =
    "SELECT P.PRS_CD, P.PRS_CD_PAR, P.PRS_DT_BITH, P.PRS_SNILS, P.DCMPRS_ID, P.PRS_PASP_SER, "
    "P.PRS_PASP_NMB, P.PLCYTP_ID, P.PRSINS_POLICY_SER, P.PRSINS_POLICY_NMB, P.INSC_CDE, "
    "P.INSC_OGRN, P.RGN_OKATO, P.DT_USL, H.PRS_SURNAME, H.PRS_NAME, H.PRS_PATRONYMIC, "
    "H.PRS_SEX, Par.PRS_CD, Par.PRS_DT_BITH, Par.PRS_SNILS, Par.DCMPRS_ID, Par.PRS_PASP_SER, "
    "Par.PRS_PASP_NMB, HP.PRS_SURNAME, HP.PRS_NAME, HP.PRS_PATRONYMIC, HP.PRS_SEX FROM ("
    "SELECT Ree.PRS_CD, Ree.PRS_CD_PAR, Prs.PRS_DT_BITH, Prs.PRS_SNILS, Prs.DCMPRS_ID, "
    "Prs.PRS_PASP_SER, Prs.PRS_PASP_NMB, PrsIns.PLCYTP_ID, PrsIns.PRSINS_POLICY_SER, "
    "PrsIns.PRSINS_POLICY_NMB, InsCmp.INSC_CDE, InsCmp.INSC_OGRN, Rgn.RGN_OKATO, "
    "MIN(Ree.VIS_DT) AS DT_USL FROM REESTR Ree INNER JOIN PERSON Prs ON (Prs.PRS_CD = "
    "Ree.PRS_CD) LEFT OUTER JOIN PERSINS PrsIns ON (PrsIns.PRSINS_ID = Ree.PRSINS_ID) LEFT "
    "OUTER JOIN INSCOMP InsCmp ON (InsCmp.INSC_CD = Ree.INSC_CD) LEFT OUTER JOIN REGION Rgn ON "
    "(Rgn.RGN_CD = Ree.RGN_CD) WHERE (Ree.REEHD_ID = ?) AND (Ree.TPP_CD IN ({})){} GROUP BY "
    "Ree.PRS_CD, Ree.PRS_CD_PAR, Prs.PRS_DT_BITH, Prs.PRS_SNILS, Prs.DCMPRS_ID, "
    "Prs.PRS_PASP_SER, Prs.PRS_PASP_NMB, PrsIns.PLCYTP_ID, PrsIns.PRSINS_POLICY_SER, "
    "PrsIns.PRSINS_POLICY_NMB, InsCmp.INSC_CDE, InsCmp.INSC_OGRN, Rgn.RGN_OKATO) P "
    "LEFT OUTER JOIN GET_PERSHIST(P.PRS_CD, P.DT_USL) H ON (H.PRS_ID_OUT = P.PRS_CD) "
    "LEFT OUTER JOIN PERSON Par ON (Par.PRS_CD = P.PRS_CD_PAR) "
    "LEFT OUTER JOIN GET_PERSHIST(P.PRS_CD_PAR, P.DT_USL) HP ON (HP.PRS_ID_OUT = P.PRS_CD_PAR)";

// DISTINCT folds a patient's many registry rows into one, but a patient with two policies in the
// period still gives two rows. The outer joins keep a patient without a name history or a policy,
// with Nulls in those columns. The ORDER BY decides who lands in which file, because the rows are
// split by position, and the eight columns must stay in the order in which LoadPrsIdentXlsData
// builds its record.
constexpr const char* kIdentXlsPersonsSql =
    "SELECT DISTINCT GetPrsHist.PRS_SURNAME, GetPrsHist.PRS_NAME, GetPrsHist.PRS_PATRONYMIC, "
    "Prs.PRS_DT_BITH, Prs.PRS_SNILS, PrsIns.PLCYTP_ID, PrsIns.PRSINS_POLICY_SER, "
    "PrsIns.PRSINS_POLICY_NMB FROM REESTR Ree INNER JOIN PERSON Prs ON (Prs.PRS_CD = "
    "Ree.PRS_CD) LEFT OUTER JOIN GET_PERSHIST(Ree.PRS_CD, CURRENT_DATE) GetPrsHist ON "
    "(GetPrsHist.PRS_ID_OUT = Ree.PRS_CD) LEFT OUTER JOIN PERSINS PrsIns ON (PrsIns.PRSINS_ID = "
    "Ree.PRSINS_ID) WHERE (Ree.REEHD_ID = ?) ORDER BY GetPrsHist.PRS_SURNAME, "
    "GetPrsHist.PRS_NAME, GetPrsHist.PRS_PATRONYMIC, Prs.PRS_DT_BITH";

// " AND ((Ree.RGN_CD = '45') OR (Ree.RGN_CD IS NULL))" for "45, NULL"; "" for "-1".
std::string RegionCondition(const std::string& regions) {
  // Just the exact text "-1" skips the condition; inside a longer list it would be compared as a
  // region code.
  if (regions == "-1") return {};
  std::vector<std::string> items;
  SplitToList(regions, items, ",");
  std::string condition;
  for (const std::string& item : items) {
    if (!condition.empty()) condition += " OR ";
    // NULL needs its own form because "=" matches no Null in SQL. The other items become part of
    // the statement text as literals, so each goes through QuoteSQL first.
    condition += item == "NULL" ? "(Ree.RGN_CD IS NULL)"
                                : fmt::format("(Ree.RGN_CD = '{}')", QuoteSQL(item));
  }
  // The outer brackets keep the OR terms together; without them an OR would bypass the period and
  // payment type conditions. An empty list adds nothing and so selects the same rows as "-1".
  return condition.empty() ? std::string{} : " AND (" + condition + ")";
}

// The payment types as integers only.
std::string IntegerList(const std::string& list) {
  // The list goes into the statement text, so each piece is parsed to a number and printed again
  // instead of being copied. For "1, 007" the result is "1, 7".
  std::vector<std::string> items;
  SplitToList(list, items, ",");
  std::string out;
  for (const std::string& item : items) {
    std::size_t used = 0;
    long long value = 0;
    try {
      value = std::stoll(item, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // std::stoll stops at the first character it can't read: "12a" gives 12 with used = 2 of 3
    // characters, and the length comparison turns it away. Leading blanks count in used, so " 12"
    // passes.
    if (used == 0 || used != item.size())
      throw std::invalid_argument(fmt::format("'{}' is not a valid integer value", item));
    out += (out.empty() ? "" : ", ") + std::to_string(value);
  }
  // An empty list would leave "IN ()" in the statement, so it is refused here with a readable
  // reason.
  if (out.empty()) throw std::invalid_argument("Не указаны виды оплаты запроса");
  return out;
}

// The failures of the files of one request, one line each.
class FileFailures {
 public:
  // Lines are joined with a line feed between them and none at the end, as the whole text becomes
  // one LastError.
  void add(const std::string& text) { text_ += (text_.empty() ? "" : "\n") + text; }
  bool any() const { return !text_.empty(); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

bool TDtMdReeRslt::BuildPrsIdentDataSets(std::int32_t period, const std::string& regions,
                                         std::vector<IdentPerson>& persons,
                                         const std::string& tppList) {
  LastError.clear();
  persons.clear();
  // Kept outside the try block so that the error text can name the row being read: the
  // representative's id, or -1 while no row has been read or the id is Null.
  var::Variant current = -1;
  try {
    // The first placeholder takes the payment types, the second the region condition. Both are
    // built inside the try block, so a payment type that is no integer ends in LastError like a
    // failed query.
    SQLText =
        fmt::format(fmt::runtime(kIdentPersonsSql), IntegerList(tppList), RegionCondition(regions));
    db::Transaction& tx = DtMdObj.ReadTransaction();
    tx.ensureStarted();
    db::Statement q{tx, SQLText};
    q.execute(tx, {var::Variant{period}});
    while (q.fetch()) {
      IdentPerson p;
      // The indexes follow the SELECT list: 0-13 the patient with policy, insurer, region and
      // first service date, 14-17 the patient's names and sex, 18-23 the representative's row,
      // 24-27 the representative's names and sex. A column added in the middle of the statement
      // shifts those after it.
      p.prsCd = q.value(0);
      p.prsCdPar = q.value(1);
      current = p.prsCdPar.isNull() ? var::Variant{-1} : p.prsCdPar;
      const bool self = !p.prsCd.isNull() && p.prsCd == p.prsCdPar;
      p.birthDate = q.value(2);
      p.snils = q.value(3);
      p.docType = q.value(4);
      p.docSeries = q.value(5);
      p.docNumber = q.value(6);
      p.policyType = q.value(7);
      p.policySeries = q.value(8);
      p.policyNumber = q.value(9);
      p.insurerCode = q.value(10);
      p.insurerOgrn = q.value(11);
      p.regionOkato = q.value(12);
      p.serviceDate = q.value(13);
      // For a patient who is their own representative only the names and sex remain to be filled.
      // Otherwise birth date, SNILS and document are overwritten as well, while policy, insurer,
      // region and service date stay the patient's.
      if (self) {
        p.surname = q.value(14);
        p.name = q.value(15);
        p.patronymic = q.value(16);
        p.sex = q.value(17);
      } else if (!q.value(18).isNull()) {
        // Billed on a representative: identified by the representative, under the own code.
        p.birthDate = q.value(19);
        p.snils = q.value(20);
        p.docType = q.value(21);
        p.docSeries = q.value(22);
        p.docNumber = q.value(23);
        p.surname = q.value(24);
        p.name = q.value(25);
        p.patronymic = q.value(26);
        p.sex = q.value(27);
      }
      persons.push_back(std::move(p));
    }
    // The statement has no ORDER BY, so this sort alone fixes the order by which the persons are
    // split into files.
    SortByName(persons);
    return true;
  } catch (const std::exception& e) {
    LastError = fmt::format("PrsId: {} ({})", current.text(), e.what());
    // A failure in the middle of the fetch must not leave a partial list that could be taken for
    // the whole month.
    persons.clear();
    return false;
  }
}

bool TDtMdReeRslt::LoadPrsIdentXlsData(std::int32_t period, std::vector<IdentXlsPerson>& persons) {
  LastError.clear();
  persons.clear();
  try {
    SQLText = kIdentXlsPersonsSql;
    db::Transaction& tx = DtMdObj.ReadTransaction();
    tx.ensureStarted();
    db::Statement q{tx, SQLText};
    q.execute(tx, {var::Variant{period}});
    // The record is filled by position from the statement's eight columns, and the order of the
    // rows is the statement's own.
    while (q.fetch())
      persons.push_back({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5),
                         q.value(6), q.value(7)});
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    persons.clear();
    return false;
  }
}

// The disk step stands apart from building the bytes and can be overridden. What it throws is
// caught per file in MakePrsIdentXML.
void TDtMdReeRslt::SavePrsIdentFile(const std::filesystem::path& file, const std::string& bytes) {
  files::writeFileAtomically(file, bytes);
}

void TDtMdReeRslt::SavePrsIdentWorkbook(const sheet::Workbook& book,
                                        const std::filesystem::path& file) {
  book.save(file);
}

bool TDtMdReeRslt::MakePrsIdentXML(const std::string& folder, const std::string& baseName,
                                   std::int32_t period, const std::string& regions,
                                   const std::string& tppList, std::string& resultText) {
  resultText.clear();
  LastError.clear();
  GlobalIndic indic;
  try {
    // The folder and the base name are checked before anything is read.
    PrepareOutFolder(folder);
    // The path is dropped: the call is made for the exception that an unusable base name raises,
    // before the query runs.
    IdentFilePath(folder, baseName, 0, ".XML");
    std::vector<IdentPerson> persons;
    if (!BuildPrsIdentDataSets(period, regions, persons, tppList))
      throw std::runtime_error(LastError);
    // Every person is checked before any file is written: the request is all or nothing on data.
    const std::vector<IdentChunk> chunks =
        SplitIntoChunks(static_cast<int>(persons.size()), IdentXmlPersons, true);
    for (const IdentPerson& p : persons) RequireIdentDates(p);
    indic->SetCaption("Подготовка запроса на идентификацию...");
    indic->SetMax(static_cast<int>(chunks.size()));
    indic->Show();
    FileFailures failures;
    int saved = 0;
    for (const IdentChunk& c : chunks) {
      const std::filesystem::path file = IdentFilePath(folder, baseName, c.index, ".XML");
      try {
        // Building stands inside the inner try block together with saving, so a person that can't
        // be put into XML costs one file and not the request.
        SavePrsIdentFile(file, BuildPrsIdentXml(persons, c));
        ++saved;
      } catch (const std::exception& e) {
        // c.first counts from 0 and the text from 1: with 2000 persons per file the second file
        // has first = 2000 and count = 2000, which reads "2001-4000".
        failures.add(fmt::format("Файл {} (пациенты {}-{}) не сформирован: {}", file.string(),
                                 c.first + 1, c.first + c.count, e.what()));
      }
      // Set anew after each file, so that it holds the number of saved files even when the request
      // then ends with false.
      resultText = fmt::format("{} файл(а) {}.XML успешно сформирован(ы) в папке {}", saved,
                               baseName, folder);
      indic->StepIt();
    }
    // One failed file makes the whole request false, though the files already saved stay in the
    // folder.
    if (failures.any()) throw std::runtime_error(failures.text());
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    // This request reports its failure itself, so a caller that also shows LastError would tell it
    // twice. MakePrsIdentXls leaves the showing to its caller.
    app::Application::instance().handleException(std::runtime_error(LastError));
    return false;
  }
}

bool TDtMdReeRslt::MakePrsIdentXls(const std::string& folder, const std::string& baseName,
                                   std::int32_t period, var::Date identDate) {
  LastError.clear();
  try {
    PrepareOutFolder(folder);
    IdentFilePath(folder, baseName, 0, ".xlsx");
    std::vector<IdentXlsPerson> persons;
    if (!LoadPrsIdentXlsData(period, persons)) throw std::runtime_error(LastError);
    // An empty month is an error for the workbook request and is refused before the progress
    // window is created.
    if (persons.empty())
      throw std::runtime_error(
          fmt::format("Нет пациентов для запроса на идентификацию за период {}", period));
    GlobalIndic indic;
    indic->SetCaption("Подготовка запроса на идентификацию...");
    // The progress is counted in persons here, not in files as in the XML request; the builder is
    // handed the step as a callback.
    indic->SetMax(static_cast<int>(persons.size()));
    indic->Show();
    FileFailures failures;
    for (const IdentChunk& c :
         SplitIntoChunks(static_cast<int>(persons.size()), IdentXlsPersons, false)) {
      const std::filesystem::path file = IdentFilePath(folder, baseName, c.index, ".xlsx");
      try {
        // A new workbook for each file, so that no rows of the previous part are carried into the
        // next one.
        sheet::Workbook book;
        BuildPrsIdentWorkbook(book, persons, c, identDate, [&indic] { indic->StepIt(); });
        SavePrsIdentWorkbook(book, file);
      } catch (const std::exception& e) {
        failures.add(fmt::format("Ошибка при записи файла: {} (пациенты {}-{}): {}", file.string(),
                                 c.first + 1, c.first + c.count, e.what()));
      }
    }
    if (failures.any()) throw std::runtime_error(failures.text());
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}
