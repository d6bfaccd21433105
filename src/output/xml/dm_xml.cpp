/*
 * Turns the flat block dataset into a pair of XML documents, cases in the H file and persons in
 * the L file. SaveReeXml clears the state of the last save and hands the work to ReeXmlRun, which
 * turns exceptions no further than SaveReeXml's false result and LastError. Run checks the case
 * numbers, writes both headers, then goes case by case from the Z row down to its S rows and their
 * child rows. Each nested builder narrows its own clone of the dataset by the keys of the parent's
 * current row, so parents must stay positioned while children are written. The file kind decides
 * which elements appear, and statement order is element order.
 */
#include "output/xml/dm_xml.h"

#include <fmt/format.h>

#include <initializer_list>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/paths.h"
#include "common/system.h"
#include "output/datasets/ree_datasets.h"
#include "output/xml/block_fields.h"
#include "output/xml/xml_rules.h"
#include "platform/fs/atomic_file.h"
#include "platform/text/encoding.h"
#include "platform/xml/json.h"
#include "platform/xml/values.h"
#include "platform/xml/writer.h"

using reexml::BlockFields;
using reexml::Col;
using reexml::IntIs;
using reexml::IsBlank;
using reexml::IsEmptyValue;

namespace {

// A child of a composite column: its element name and whether its part is a date.
struct Part {
  const char* name;
  // When set, Composite parses the piece as a date and writes it through formatDate; otherwise the
  // piece is copied as it stands.
  bool date = false;
};

// A braced GUID has 38 characters, so cutting 36 from position 1 drops just the two braces. A
// string of another length is returned unchanged.
std::string NewId() {
  std::string guid = NewGUIDString();  // "{...}"
  return guid.size() == 38 ? guid.substr(1, 36) : guid;
}

// A file name without its folder and its last four characters (".XML").
std::string BaseName(const std::filesystem::path& file) {
  // The last four characters are cut without looking at them: "HM1.XML" gives "HM1". A name
  // shorter than four characters gives an empty string.
  std::string name = file.filename().string();
  return name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string{};
}

// Null counts as zero at two decimals. The result always has scale 2, which lets AddZSl add the
// raw units of several amounts.
var::Decimal Money(const var::Variant& value) {
  return value.isNull() ? var::Decimal{0, 2} : value.asDecimal(2);
}

}  // namespace

// One SaveReeXml: the clones of the block dataset, the two writers and the element builders.
class ReeXmlRun {
 public:
  // Each clone has its own index, range and cursor, so a loop over services can run inside a loop
  // over S rows without moving it. The field positions are resolved once on the source and used on
  // all the clones. currentCase is a reference because SaveReeXml reads it after this object has
  // been destroyed by an exception.
  ReeXmlRun(TDtMdXML& module, ds::MemDataSet& blocks, std::string& currentCase)
      : module_(module),
        fields_(blocks),
        kind_(module.ReeKind),
        currentCase_(currentCase),
        caseRows_(Clone(blocks, 'Z')),
        slRows_(Clone(blocks, 'S')),
        drugRows_(Clone(blocks, 'D')),
        serviceRows_(Clone(blocks, 'U')),
        implantRows_(Clone(blocks, 'I')),
        referralRows_(Clone(blocks, 'N')),
        oncServiceRows_(Clone(blocks, 'O')),
        oncDrugRows_(Clone(blocks, 'L')),
        injectionRows_(Clone(blocks, 'J')) {}

  void Run(const std::filesystem::path& hFile, const std::filesystem::path& lFile,
           const var::Decimal& total, const var::Date& lDate);

 private:
  // The block letter selects the index, and with it the order of the values that a key passed to
  // Range must have. Each key begins with that same letter.
  static ds::MemDataSet Clone(const ds::MemDataSet& blocks, char block) {
    ds::MemDataSet clone = blocks.clone();
    clone.setIndexFields(BlockIndexFields(block));
    return clone;
  }
  // With one key as both bounds, the range holds the rows equal to it in the leading index fields.
  // A shorter key therefore selects more: {"Z"} takes all cases, {"Z", id} only one.
  static void Range(ds::MemDataSet& rows, const std::vector<var::Variant>& key) {
    rows.setRange(key, key);
  }

  // The file kind (the account's output format) is one of `kinds`.
  bool IsKind(std::initializer_list<int> kinds) const {
    for (int k : kinds)
      if (k == kind_) return true;
    return false;
  }

  // Values of the current row of `r`.
  var::Variant Field(const ds::DataSet& r, Col c) const { return BlockFields::value(r, c); }

  // Element writers by the value rules of the files.
  void Put(xml::Writer& w, std::string_view name, std::string_view text) { w.element(name, text); }
  // Calls the writer whatever the value, Null and a missing column included. The TextIf variants
  // are for elements that must be left out instead.
  void Text(xml::Writer& w, const ds::DataSet& r, Col c) { TextAs(w, c.name, r, c); }
  // For elements named differently from their column, such as CODE, which is filled from NSCHET.
  void TextAs(xml::Writer& w, std::string_view name, const ds::DataSet& r, Col c) {
    w.element(name, Field(r, c).text());
  }
  // Only Null leaves the element out; an empty string that is not Null still reaches the writer.
  void TextIfNotNull(xml::Writer& w, const ds::DataSet& r, Col c) {
    var::Variant v = Field(r, c);
    if (!v.isNull()) w.element(c.name, v.text());
  }
  void TextIfNotBlank(xml::Writer& w, const ds::DataSet& r, Col c) {
    var::Variant v = Field(r, c);
    if (!IsBlank(v)) w.element(c.name, v.text());
  }
  void TextIfNotEmpty(xml::Writer& w, const ds::DataSet& r, Col c) {
    var::Variant v = Field(r, c);
    if (!IsEmptyValue(v)) w.element(c.name, v.text());
  }
  // A date that must be there: a missing one fails the file rather than write no date.
  void DateAs(xml::Writer& w, std::string_view name, const ds::DataSet& r, Col c) {
    var::Variant v = Field(r, c);
    // The message names the column, not the element: a missing DATE_Z_1 is reported as DATE_1.
    // SaveReeXml puts the case number in front.
    if (v.isNull()) throw std::runtime_error(fmt::format("Не заполнено поле {}", c.name));
    w.element(name, xml::formatDate(v));
  }
  void Date(xml::Writer& w, const ds::DataSet& r, Col c) { DateAs(w, c.name, r, c); }
  void DateIfNotNull(xml::Writer& w, const ds::DataSet& r, Col c) {
    var::Variant v = Field(r, c);
    if (!v.isNull()) w.element(c.name, xml::formatDate(v));
  }
  // A number always written: an empty numeric field reads as 0.
  void NumberAs(xml::Writer& w, std::string_view name, const var::Variant& v,
                std::string_view pattern) {
    w.element(name, xml::formatNumber(v.isNull() ? var::Variant{0} : v, pattern));
  }
  void Number(xml::Writer& w, const ds::DataSet& r, Col c, std::string_view pattern) {
    NumberAs(w, c.name, Field(r, c), pattern);
  }
  // Unlike Number, which turns Null into 0, this drops the element, so the reader can tell an
  // unknown value from a zero.
  void NumberIfNotNull(xml::Writer& w, const ds::DataSet& r, Col c, std::string_view pattern) {
    var::Variant v = Field(r, c);
    if (!v.isNull()) w.element(c.name, xml::formatNumber(v, pattern));
  }
  // One comma-separated column becomes repeated elements of the same name. DOST holding "1,,3"
  // gives two DOST elements, 1 and 3, with nothing written for the gap.
  void List(xml::Writer& w, const ds::DataSet& r, Col c) {
    std::string list = Field(r, c).text();
    if (list.empty()) return;
    for (const auto& item : reexml::SplitStr(list, ','))
      if (!item.empty()) w.element(c.name, item);
  }
  // Items are separated by commas and their parts by slashes, matched to `parts` by position.
  // DS2_N holding "I10/1/2,E11/3" gives two DS2_N elements: the first with DS2, DS2_PR and
  // PR_DS2_N, the second with only DS2 and DS2_PR. Pieces beyond the listed parts are ignored.
  void Composite(xml::Writer& w, const ds::DataSet& r, Col c, std::initializer_list<Part> parts) {
    std::string list = Field(r, c).text();
    if (list.empty()) return;
    for (const auto& item : reexml::SplitStr(list, ',')) {
      if (item.empty()) continue;
      w.startElement(c.name);
      std::vector<std::string> pieces = reexml::SplitStr(item, '/');
      std::size_t k = 0;
      for (const Part& part : parts) {
        if (k >= pieces.size()) break;
        // The position moves on even when the piece is empty, so a gap leaves out its own element
        // and does not shift later pieces into the wrong ones.
        const std::string& piece = pieces[k++];
        if (piece.empty()) continue;
        w.element(part.name, part.date ? xml::formatDate(var::Variant{piece}.asDate()) : piece);
      }
      w.endElement();
    }
  }

  std::string PersonKey() const;
  void WriteZap();
  void BuildPers(const std::string& idPac);
  void AddPacient(const std::string& idPac);
  void AddZSl();
  var::Decimal AddSl(const var::Variant& uslOk);
  void AddKsgKpg();
  void AddOnkSl();
  void AddOnkUsl();
  void AddOnkLekPr(const var::Variant& slId, const var::Variant& onkUslId);
  void AddNapr();
  void AddNaz(int number);
  void AddLekPr();
  void AddUsl(const var::Variant& slId);
  void AddMedDev();
  void AddSchet(const var::Decimal& total);
  std::string GetComentP() const;
  std::string GetComentSl() const;
  std::string GetComentU() const;

  // Supplies the file kind and holds the state that Run changes: the persons already written, the
  // progress counters and CodeMO.
  TDtMdXML& module_;
  BlockFields fields_;
  int kind_;
  std::string& currentCase_;
  // The builders read the current row of these clones directly, so moving or re-ranging one while
  // its row is still being written would mix data of different rows.
  ds::MemDataSet caseRows_, slRows_, drugRows_, serviceRows_, implantRows_, referralRows_,
      oncServiceRows_, oncDrugRows_, injectionRows_;
  // Both point to writers that are local to Run, so the builders may be called only while Run is
  // active.
  xml::Writer* hFile_ = nullptr;
  xml::Writer* lFile_ = nullptr;
  // Numbers the ZAP elements through the whole H file, starting from 1.
  int zap_ = 0;
};

// The first pass only collects and checks the case numbers; the second writes. A Null, repeated or
// absent case number thus stops the save before the output pair is created.
void ReeXmlRun::Run(const std::filesystem::path& hFile, const std::filesystem::path& lFile,
                    const var::Decimal& total, const var::Date& lDate) {
  const char* version = IsKind({0, 4, 5}) ? "6.0" : "5.0";
  const std::string hName = BaseName(hFile), lName = BaseName(lFile);

  // The cases in the order of their Z rows. One case number stands for one Z row: a number
  // that comes twice (cases of two calculation kinds) would merge two patients' episodes.
  std::vector<var::Variant> cases;
  std::unordered_set<std::int64_t> seen;
  Range(caseRows_, {"Z"});
  for (caseRows_.first(); !caseRows_.eof(); caseRows_.next()) {
    var::Variant id = Field(caseRows_, fields_.IDCASE);
    // Set before the checks below, so that an error about this number is reported with it.
    currentCase_ = id.text();
    if (id.isNull()) throw std::runtime_error("У случая не указан номер IDCASE");
    if (!seen.insert(id.asInt()).second)
      throw std::runtime_error(
          "Номер случая повторяется в наборе данных (в файл попали случаи разных видов расчета "
          "с одним номером)");
    cases.push_back(std::move(id));
  }
  if (cases.empty()) throw std::runtime_error("Пустой файл!");
  module_.Counters.TotalCount = static_cast<int>(cases.size());
  if (module_.ProcessMessages) module_.ProcessMessages();
  Range(slRows_, {"S"});
  // Counted while the range still covers all S rows. AddZSl later narrows slRows_ to one case, and
  // the count would then be wrong for SD_Z.
  const int slCount = slRows_.recordCount();

  // The pair is one commit: a new H never stands beside an old L, even after a kill.
  files::AtomicFileSet pair;
  files::AtomicFile& hOut = pair.add(hFile);
  files::AtomicFile& lOut = pair.add(lFile);
  // The writers go before the files: what they still buffer after a failure is dropped.
  xml::Writer hw{[&hOut](std::string_view bytes) { hOut.write(bytes); }};
  xml::Writer lw{[&lOut](std::string_view bytes) { lOut.write(bytes); }};
  hFile_ = &hw;
  lFile_ = &lw;

  lw.startDocument();
  lw.startElement("PERS_LIST");
  lw.startElement("ZGLV");
  Put(lw, "VERSION", version);
  // The L file carries the date given by the caller, while the H file below takes today's date.
  Put(lw, "DATA", xml::formatDate(lDate));
  Put(lw, "FILENAME", lName);
  // Ties the L file to its H file by name.
  Put(lw, "FILENAME1", hName);
  lw.endElement();

  hw.startDocument();
  hw.startElement("ZL_LIST");
  hw.startElement("ZGLV");
  Put(hw, "VERSION", version);
  Put(hw, "DATA", xml::formatDate(var::Date::today()));
  Put(hw, "FILENAME", hName);
  Put(hw, "SD_Z", std::to_string(slCount));
  hw.endElement();
  // The account header has no row of its own: its fields are read from the Z row of the first
  // case.
  Range(caseRows_, {"Z", cases.front()});
  // Must be set before the first ZAP, because AddZSl and AddUsl write this value as LPU for every
  // case and service instead of reading their own rows.
  module_.CodeMO = Field(caseRows_, fields_.CODE_MO).text();
  AddSchet(total);

  for (const auto& id : cases) {
    currentCase_ = id.text();
    Range(caseRows_, {"Z", id});
    // The case numbers are unique by now, so each pass normally writes a single ZAP.
    for (caseRows_.first(); !caseRows_.eof(); caseRows_.next()) WriteZap();
    ++module_.Counters.ProcessedCount;
    if (module_.ProcessMessages) module_.ProcessMessages();
  }
  // ZL_LIST and PERS_LIST are still open at this point; closing them is left to endDocument.
  hw.endDocument();
  lw.endDocument();
  // Both files are complete: only now do they replace the previous pair.
  pair.commit();
}

// Reads the current row of caseRows_, so Run must have selected a case before the call.
void ReeXmlRun::AddSchet(const var::Decimal& total) {
  xml::Writer& w = *hFile_;
  const ds::DataSet& r = caseRows_;
  w.startElement("SCHET");
  // The account number goes out twice, here as CODE and below under its own name.
  TextAs(w, "CODE", r, fields_.NSCHET);
  Text(w, r, fields_.CODE_MO);
  Text(w, r, fields_.YEAR);
  Text(w, r, fields_.MONTH);
  Text(w, r, fields_.NSCHET);
  Date(w, r, fields_.DSCHET);
  TextIfNotNull(w, r, fields_.PLAT);
  // The caller's total is written as given; it is not added up from the cases.
  NumberAs(w, "SUMMAV", var::Variant{total}, "#.00");
  if (IsKind({4})) TextIfNotNull(w, r, fields_.DISP);
  w.endElement();
}

// Decides when two cases belong to one person. Names are compared in upper case, so "Иванов" and
// "ИВАНОВ" match. NOVOR and the representative's data (the _P columns) are part of the key, so a
// difference there gives a separate person with an ID_PAC of its own.
std::string ReeXmlRun::PersonKey() const {
  auto up = [this](Col c) { return text::upper(Field(caseRows_, c).text()); };
  var::Variant wp = Field(caseRows_, fields_.W_P);
  // Null and 0 both mean that no sex is given, so they must yield the same key; otherwise one
  // person would be written twice.
  std::string wpText = wp.isNull() || IntIs(wp, 0) ? std::string{} : text::upper(wp.text());
  return fmt::format("{} {} {},{},{} / {} {} {},{},{} / {}", up(fields_.FAM), up(fields_.IM),
                     up(fields_.OT), up(fields_.W), up(fields_.DR), up(fields_.FAM_P),
                     up(fields_.IM_P), up(fields_.OT_P), wpText, up(fields_.DR_P),
                     Field(caseRows_, fields_.NOVOR).text());
}

// The first case of a person creates the ID and writes PERS to the L file from that case's row.
// Later cases with the same key only reuse the ID, which is what links PACIENT in H to PERS in L.
void ReeXmlRun::WriteZap() {
  ++zap_;
  std::string key = PersonKey();
  auto found = module_.Persons.find(key);
  if (found == module_.Persons.end()) {
    found = module_.Persons.emplace(std::move(key), TPersonXML{NewId()}).first;
    BuildPers(found->second.IdPac);
  }
  xml::Writer& w = *hFile_;
  w.startElement("ZAP");
  Put(w, "N_ZAP", std::to_string(zap_));
  Text(w, caseRows_, fields_.PR_NOV);
  AddPacient(found->second.IdPac);
  AddZSl();
  w.endElement();
}

void ReeXmlRun::BuildPers(const std::string& idPac) {
  xml::Writer& w = *lFile_;
  const ds::DataSet& r = caseRows_;
  w.startElement("PERS");
  Put(w, "ID_PAC", idPac);
  TextIfNotBlank(w, r, fields_.FAM);
  TextIfNotBlank(w, r, fields_.IM);
  TextIfNotBlank(w, r, fields_.OT);
  Text(w, r, fields_.W);
  // A missing birth date throws here and so fails the whole save, not just this person.
  Date(w, r, fields_.DR);
  List(w, r, fields_.DOST);
  TextIfNotNull(w, r, fields_.TEL);
  TextIfNotNull(w, r, fields_.FAM_P);
  TextIfNotNull(w, r, fields_.IM_P);
  TextIfNotNull(w, r, fields_.OT_P);
  TextIfNotNull(w, r, fields_.W_P);
  DateIfNotNull(w, r, fields_.DR_P);
  List(w, r, fields_.DOST_P);
  // The columns are split into two loops only because DOCDATE stands between them in element order
  // and needs date formatting.
  for (Col c : {fields_.MR, fields_.DOCTYPE, fields_.DOCSER, fields_.DOCNUM})
    TextIfNotNull(w, r, c);
  DateIfNotNull(w, r, fields_.DOCDATE);
  for (Col c : {fields_.DOCORG, fields_.SNILS, fields_.OKATOG, fields_.OKATOP})
    TextIfNotNull(w, r, c);
  std::string comment = GetComentP();
  if (!comment.empty()) Put(w, "COMENTP", comment);
  w.endElement();
}

void ReeXmlRun::AddPacient(const std::string& idPac) {
  xml::Writer& w = *hFile_;
  const ds::DataSet& r = caseRows_;
  w.startElement("PACIENT");
  Put(w, "ID_PAC", idPac);
  Text(w, r, fields_.VPOLIS);
  TextIfNotNull(w, r, fields_.SPOLIS);
  // Kinds 5 and 8 always write NPOLIS. In the others, policy type 3 changes the element: kinds 0
  // and 4 write the same number as ENP, and the remaining kinds write no number. With VPOLIS 1,
  // every kind writes NPOLIS.
  if (IsKind({5, 8}) || !IntIs(Field(r, fields_.VPOLIS), 3))
    Text(w, r, fields_.NPOLIS);
  else if (IsKind({0, 4}))
    TextAs(w, "ENP", r, fields_.NPOLIS);
  TextIfNotNull(w, r, fields_.SMO);
  if (IsKind({5, 8})) {
    TextIfNotNull(w, r, fields_.SMO_OGRN);
    TextIfNotNull(w, r, fields_.SMO_OK);
  }
  TextIfNotNull(w, r, fields_.SMO_NAM);
  if (IsKind({0, 5})) TextIfNotNull(w, r, fields_.INV);
  if (IsKind({0, 5, 8})) TextIfNotEmpty(w, r, fields_.MSE);
  Text(w, r, fields_.NOVOR);
  TextIfNotNull(w, r, fields_.VNOV_D);
  Text(w, r, fields_.SOC);
  if (IsKind({4})) TextIfNotNull(w, r, fields_.NEXT_D);
  TextIfNotNull(w, r, fields_.MO_PR);
  if (IsKind({0, 4, 5})) TextIfNotNull(w, r, fields_.VZ);
  w.endElement();
}

// Writes the completed case from the current Z row. The S rows are visited in the middle, since
// their elements must stand between the case's result fields and its sum.
void ReeXmlRun::AddZSl() {
  xml::Writer& w = *hFile_;
  const ds::DataSet& r = caseRows_;
  const var::Variant uslOk = Field(r, fields_.USL_OK);
  const bool k058 = IsKind({0, 5, 8});
  w.startElement("Z_SL");
  Text(w, r, fields_.IDCASE);
  if (k058) Text(w, r, fields_.USL_OK);
  Text(w, r, fields_.VIDPOM);
  if (k058) {
    Text(w, r, fields_.FOR_POM);
    TextIfNotNull(w, r, fields_.NPR_MO);
    DateIfNotNull(w, r, fields_.NPR_DATE);
    TextIfNotBlank(w, r, fields_.NPR_NUM);
  }
  Put(w, "LPU", module_.CodeMO);
  if (IsKind({4})) Text(w, r, fields_.VBR);
  // These dates come from the Z row and span the whole case; AddSl writes DATE_1 and DATE_2 from
  // its own S row.
  DateAs(w, "DATE_Z_1", r, fields_.DATE_1);
  DateAs(w, "DATE_Z_2", r, fields_.DATE_2);
  if (IsKind({4})) {
    Put(w, "P_OTK", "0");
    Text(w, r, fields_.RSLT_D);
  }
  if (k058) {
    if (IntIs(uslOk, 1) || IntIs(uslOk, 2)) TextAs(w, "KD_Z", r, fields_.KD);
    // A column that is blank or exactly "0" means no weight. The test is on the whole column, so
    // "0,900" would still go through List item by item.
    std::string vnov = text::trim(Field(r, fields_.VNOV_M).text());
    if (!vnov.empty() && vnov != "0") List(w, r, fields_.VNOV_M);
    Text(w, r, fields_.RSLT);
    Text(w, r, fields_.ISHOD);
  }
  List(w, r, fields_.OS_SLUCH);
  if (IsKind({0, 5})) TextIfNotEmpty(w, r, fields_.VB_P);
  var::Decimal sum{0, 2};
  Range(slRows_, {"S", Field(r, fields_.IDCASE)});
  // AddSl writes the SL element and returns its amount. Units are hundredths: 100.50 and 20.25 add
  // as 10050 + 2025 = 12075 and give SUMV 120.75, free of binary rounding. The Z row's own SUMV is
  // not used.
  for (slRows_.first(); !slRows_.eof(); slRows_.next()) sum.units += AddSl(uslOk).units;
  Text(w, r, fields_.IDSP);
  NumberAs(w, "SUMV", var::Variant{sum}, "#0.00");
  w.endElement();
}

// Writes one SL with its child blocks and returns its SUM_M, which AddZSl adds to the case. uslOk
// comes from the Z row and steers most of the conditions on the type of care.
var::Decimal ReeXmlRun::AddSl(const var::Variant& uslOk) {
  xml::Writer& w = *hFile_;
  const ds::DataSet& r = slRows_;
  const bool k05 = IsKind({0, 5}), k058 = IsKind({0, 5, 8}), k58 = IsKind({5, 8});
  const bool inpatient = IntIs(uslOk, 1) || IntIs(uslOk, 2);
  const bool outpatient = IntIs(uslOk, 3);
  const var::Variant slId = Field(r, fields_.SL_ID);
  w.startElement("SL");
  // The file gets a fresh GUID, so it differs on every save. The dataset's SL_ID, kept in slId,
  // serves only to find the child rows.
  Put(w, "SL_ID", NewId());
  if (IsKind({8})) {
    TextIfNotNull(w, r, fields_.VID_HMP);
    TextIfNotNull(w, r, fields_.METOD_HMP);
  }
  Text(w, r, fields_.LPU_1);
  if (k058) {
    TextIfNotBlank(w, r, fields_.PODR);
    Text(w, r, fields_.PROFIL);
  }
  // Kind 8 always writes the element. Kinds 0 and 5 write it only for USL_OK 1 or 2 and only when
  // it has a value.
  if ((k05 && inpatient && !IsEmptyValue(Field(r, fields_.PROFIL_K))) || IsKind({8}))
    Text(w, r, fields_.PROFIL_K);
  if (k058) Text(w, r, fields_.DET);
  if (k05 && outpatient) Text(w, r, fields_.P_CEL);
  if (IsKind({0, 4, 5}) && outpatient) TextIfNotNull(w, r, fields_.MOP);
  if (IsKind({8})) {
    DateIfNotNull(w, r, fields_.TAL_D);
    TextIfNotNull(w, r, fields_.TAL_NUM);
    DateIfNotNull(w, r, fields_.TAL_P);
  }
  Text(w, r, fields_.NHISTORY);
  if (k05 && inpatient) Text(w, r, fields_.P_PER);
  Date(w, r, fields_.DATE_1);
  Date(w, r, fields_.DATE_2);
  if (k05 && inpatient) Text(w, r, fields_.KD);
  if (IsKind({0}) && (inpatient || outpatient)) NumberIfNotNull(w, r, fields_.WEI, "#0.0");
  // This condition looks at the S row's own USL_OK and RSLT, not at the uslOk argument.
  if (IntIs(Field(r, fields_.USL_OK), 1) && IntIs(Field(r, fields_.RSLT), 105))
    TextIfNotNull(w, r, fields_.DS0);
  Text(w, r, fields_.DS1);
  if (k058) {
    List(w, r, fields_.DS2);
    List(w, r, fields_.DS3);
    TextIfNotEmpty(w, r, fields_.C_ZAB);
  }
  if (IsKind({4})) TextIfNotEmpty(w, r, fields_.DS1_PR);
  if (IsKind({4, 5, 8})) Text(w, r, fields_.DS_ONK);
  const var::Variant dsOnk = Field(r, fields_.DS_ONK);
  // Kind 0 needs P_CEL 1.3 or a diagnosis that IsOncoDiag accepts; kind 5 needs DS_ONK 0 or USL_OK
  // 1. For example, kind 5 with DS_ONK 1 and USL_OK 3 writes no DN.
  if ((IsKind({0}) &&
       (text::trim(Field(r, fields_.P_CEL).text()) == "1.3" ||
        reexml::IsOncoDiag(Field(r, fields_.DS1).text(), Field(r, fields_.DS2).text()))) ||
      (IsKind({5}) && (IntIs(dsOnk, 0) || IntIs(Field(r, fields_.USL_OK), 1))))
    Text(w, r, fields_.DN);
  if (IsKind({4})) {
    TextIfNotEmpty(w, r, fields_.PR_D_N);
    Composite(w, r, fields_.DS2_N, {{"DS2"}, {"DS2_PR"}, {"PR_DS2_N"}});
  }
  if (IsKind({4, 5, 8})) {
    // The same N rows serve two layouts: numbered NAZ elements for kind 4 and NAPR for kinds 5 and
    // 8. The numbering starts again at 1 in each SL.
    Range(referralRows_, {"N", slId});
    int number = 0;
    for (referralRows_.first(); !referralRows_.eof(); referralRows_.next())
      IsKind({4}) ? AddNaz(++number) : AddNapr();
  }
  if (k58) {
    if (!Field(r, fields_.CONS).isNull())
      Composite(w, r, fields_.CONS, {{"PR_CONS"}, {"DT_CONS", true}});
    // The Null test on DS1_T also protects AddOnkSl, which reads that column as an integer without
    // checking it again.
    if (!IntIs(uslOk, 4) && !Field(r, fields_.DS1_T).isNull() &&
        IntIs(Field(r, fields_.ONK_SL), 1) && !IntIs(dsOnk, 1))
      AddOnkSl();
  }
  if (k05 && inpatient && !Field(r, fields_.N_KSG).isNull()) AddKsgKpg();
  if (k05) TextIfNotEmpty(w, r, fields_.REAB);
  if (k058) {
    Text(w, r, fields_.PRVS);
    Put(w, "VERS_SPEC", "V021");
    Text(w, r, fields_.IDDOKT);
  }
  Number(w, r, fields_.ED_COL, "#0.00");
  const var::Variant tarif = Field(r, fields_.TARIF);
  // Null and amounts under one hundredth are left out, so a zero tariff produces no element. SUM_M
  // below is written even when it is zero.
  if (k058 && !tarif.isNull() && tarif.asDecimal(2).units >= 1)
    Number(w, r, fields_.TARIF, "#0.00");
  // One value is both written and returned, so the case's SUMV equals the sum of the SUM_M
  // elements printed in it.
  const var::Decimal sum = Money(Field(r, fields_.SUM_M));
  NumberAs(w, "SUM_M", var::Variant{sum}, "#0.00");
  if (IsKind({0})) {
    Range(drugRows_, {"D", slId});
    for (drugRows_.first(); !drugRows_.eof(); drugRows_.next()) AddLekPr();
  }
  Range(serviceRows_, {"U", slId});
  for (serviceRows_.first(); !serviceRows_.eof(); serviceRows_.next()) AddUsl(slId);
  std::string comment = GetComentSl();
  if (!comment.empty()) Put(w, "COMENTSL", comment);
  w.endElement();
  return sum;
}

void ReeXmlRun::AddKsgKpg() {
  xml::Writer& w = *hFile_;
  const ds::DataSet& r = slRows_;
  w.startElement("KSG_KPG");
  Text(w, r, fields_.N_KSG);
  Text(w, r, fields_.VER_KSG);
  // KSG_PG, like K_ZP below, is a constant of the format here and is not read from the dataset.
  Put(w, "KSG_PG", "0");
  Number(w, r, fields_.KOEF_Z, "#0.00");
  Number(w, r, fields_.KOEF_UP, "#0.00000");
  Number(w, r, fields_.BZTSZ, "#0.00");
  Number(w, r, fields_.KOEF_D, "#0.00000");
  Number(w, r, fields_.KOEF_U, "#0.00000");
  Put(w, "K_ZP", "1");
  if (!Field(r, fields_.CRIT).isNull()) List(w, r, fields_.CRIT);
  Text(w, r, fields_.SL_K);
  // The coefficient details need both a value in IT_SL and SL_K equal to 1. SL_KOEF holding
  // "1/0.5,2/0.3" then gives two SL_KOEF elements, each with IDSL and Z_SL.
  if (!Field(r, fields_.IT_SL).isNull() && IntIs(Field(r, fields_.SL_K), 1)) {
    Number(w, r, fields_.IT_SL, "#0.00000");
    Composite(w, r, fields_.SL_KOEF, {{"IDSL"}, {"Z_SL"}});
  }
  Text(w, r, fields_.PR_PR);
  Number(w, r, fields_.KOEF_PR, "#0.00000");
  w.endElement();
}

// DS1_T selects the fields that follow, and its caller guarantees it is not Null.
void ReeXmlRun::AddOnkSl() {
  xml::Writer& w = *hFile_;
  const ds::DataSet& r = slRows_;
  const var::Variant ds1t = Field(r, fields_.DS1_T);
  const std::int64_t t = ds1t.asInt();
  w.startElement("ONK_SL");
  Text(w, r, fields_.DS1_T);
  // The allowed range depends on the kind: DS1_T 3 writes STAD for kind 5 but not for kind 8.
  if ((IsKind({5}) && t >= 0 && t <= 4) || (IsKind({8}) && t >= 0 && t <= 2))
    TextIfNotEmpty(w, r, fields_.STAD);
  if (t == 0) {
    TextIfNotEmpty(w, r, fields_.ONK_T);
    TextIfNotEmpty(w, r, fields_.ONK_N);
    TextIfNotEmpty(w, r, fields_.ONK_M);
  }
  if (t == 1 || t == 2) TextIfNotEmpty(w, r, fields_.MTSTZ);
  NumberIfNotNull(w, r, fields_.SOD, "#0.00");
  TextIfNotNull(w, r, fields_.K_FR);
  NumberIfNotNull(w, r, fields_.WEI, "#0.0");
  TextIfNotNull(w, r, fields_.HEI);
  NumberIfNotNull(w, r, fields_.BSA, "0.00");
  if (!Field(r, fields_.B_DIAG).isNull())
    Composite(w, r, fields_.B_DIAG,
              {{"DIAG_DATE", true}, {"DIAG_TIP"}, {"DIAG_CODE"}, {"DIAG_RSLT"}, {"REC_RSLT"}});
  if (!Field(r, fields_.B_PROT).isNull())
    Composite(w, r, fields_.B_PROT, {{"PROT"}, {"D_PROT", true}});
  // The O rows are tied to the SL by the dataset's SL_ID, not by the GUID written to the file.
  Range(oncServiceRows_, {"O", Field(r, fields_.SL_ID)});
  for (oncServiceRows_.first(); !oncServiceRows_.eof(); oncServiceRows_.next()) AddOnkUsl();
  w.endElement();
}

void ReeXmlRun::AddOnkUsl() {
  xml::Writer& w = *hFile_;
  const ds::DataSet& r = oncServiceRows_;
  w.startElement("ONK_USL");
  Text(w, r, fields_.USL_TIP);
  for (Col c : {fields_.HIR_TIP, fields_.LEK_TIP_L, fields_.LEK_TIP_V, fields_.LUCH_TIP})
    TextIfNotNull(w, r, c);
  const var::Variant slId = Field(r, fields_.SL_ID), onkUslId = Field(r, fields_.ONKUSL_ID);
  // The key holds both the SL and the service, so drugs of another service in the same SL stay
  // out.
  Range(oncDrugRows_, {"L", slId, onkUslId});
  for (oncDrugRows_.first(); !oncDrugRows_.eof(); oncDrugRows_.next()) AddOnkLekPr(slId, onkUslId);
  TextIfNotNull(w, r, fields_.PPTR);
  w.endElement();
}

void ReeXmlRun::AddOnkLekPr(const var::Variant& slId, const var::Variant& onkUslId) {
  xml::Writer& w = *hFile_;
  const ds::DataSet& r = oncDrugRows_;
  w.startElement("LEK_PR");
  Text(w, r, fields_.REGNUM);
  TextIfNotBlank(w, r, fields_.REGNUM_DOP);
  Text(w, r, fields_.CODE_SH);
  // Injections hang on the drug by REGNUM within its SL and service, so the range is set anew for
  // each drug row.
  Range(injectionRows_, {"J", slId, onkUslId, Field(r, fields_.REGNUM)});
  for (injectionRows_.first(); !injectionRows_.eof(); injectionRows_.next()) {
    w.startElement("INJ");
    Date(w, injectionRows_, fields_.DATE_INJ);
    Number(w, injectionRows_, fields_.KV_INJ, "#0.000");
    Number(w, injectionRows_, fields_.KIZ_INJ, "#0.000");
    Number(w, injectionRows_, fields_.S_INJ, "#0.000000");
    Number(w, injectionRows_, fields_.SV_INJ, "#0.00");
    Number(w, injectionRows_, fields_.SIZ_INJ, "#0.00");
    Text(w, injectionRows_, fields_.RED_INJ);
    w.endElement();
  }
  w.endElement();
}

void ReeXmlRun::AddNapr() {
  xml::Writer& w = *hFile_;
  const ds::DataSet& r = referralRows_;
  w.startElement("NAPR");
  // A referral without a date fails the save here, while AddNaz simply leaves the date out.
  Date(w, r, fields_.NAPR_DATE);
  Text(w, r, fields_.NAPR_MO);
  Text(w, r, fields_.NAPR_V);
  // NAZ_V goes out under another name here; AddNaz writes it as NAZ_V.
  if (!IsEmptyValue(Field(r, fields_.NAZ_V))) TextAs(w, "MET_ISSL", r, fields_.NAZ_V);
  TextIfNotNull(w, r, fields_.NAPR_USL);
  w.endElement();
}

// Reads the same N rows as AddNapr but treats nearly every field as optional. The number comes
// from the caller's loop, not from the dataset.
void ReeXmlRun::AddNaz(int number) {
  xml::Writer& w = *hFile_;
  const ds::DataSet& r = referralRows_;
  w.startElement("NAZ");
  Put(w, "NAZ_N", std::to_string(number));
  TextIfNotEmpty(w, r, fields_.NAZ_R);
  TextIfNotNull(w, r, fields_.NAZ_IDDOKT);
  TextIfNotEmpty(w, r, fields_.NAZ_V);
  if (!Field(r, fields_.NAPR_USL).isNull()) TextAs(w, "NAZ_USL", r, fields_.NAPR_USL);
  DateIfNotNull(w, r, fields_.NAPR_DATE);
  TextIfNotNull(w, r, fields_.NAPR_NUM);
  TextIfNotNull(w, r, fields_.NAPR_MO);
  TextIfNotEmpty(w, r, fields_.NAZ_PMP);
  TextIfNotEmpty(w, r, fields_.NAZ_PK);
  w.endElement();
}

void ReeXmlRun::AddLekPr() {
  xml::Writer& w = *hFile_;
  const ds::DataSet& r = drugRows_;
  w.startElement("LEK_PR");
  Date(w, r, fields_.DATA_INJ);
  Text(w, r, fields_.CODE_SH);
  TextIfNotNull(w, r, fields_.REGNUM);
  TextIfNotNull(w, r, fields_.COD_MARK);
  // The dose belongs to a registered drug: without REGNUM the whole LEK_DOSE element is left out,
  // not written empty.
  if (!Field(r, fields_.REGNUM).isNull()) {
    w.startElement("LEK_DOSE");
    Text(w, r, fields_.ED_IZM);
    Number(w, r, fields_.DOSE_INJ, "#0.00");
    Text(w, r, fields_.METHOD_INJ);
    Text(w, r, fields_.COL_INJ);
    w.endElement();
  }
  w.endElement();
}

// slId is the dataset's key of the parent SL, needed again to find the implants of this service.
void ReeXmlRun::AddUsl(const var::Variant& slId) {
  xml::Writer& w = *hFile_;
  const ds::DataSet& r = serviceRows_;
  const bool k058 = IsKind({0, 5, 8});
  w.startElement("USL");
  // As with SL_ID, the file gets a new GUID, and the row's own IDSERV is used below only as the
  // key of the implant rows.
  Put(w, "IDSERV", NewId());
  Put(w, "LPU", module_.CodeMO);
  Text(w, r, fields_.LPU_1);
  if (k058) {
    TextIfNotBlank(w, r, fields_.PODR);
    Text(w, r, fields_.PROFIL);
    TextIfNotBlank(w, r, fields_.VID_VME);
    Text(w, r, fields_.DET);
  }
  Date(w, r, fields_.DATE_IN);
  Date(w, r, fields_.DATE_OUT);
  if (k058) TextAs(w, "DS", r, fields_.DS1);
  if (IsKind({4})) Text(w, r, fields_.P_OTK);
  TextIfNotBlank(w, r, fields_.CODE_USL);
  if (k058) Number(w, r, fields_.KOL_USL, "#0.00");
  if (!IsEmptyValue(Field(r, fields_.TARIF))) Number(w, r, fields_.TARIF, "#0.00");
  // Always written, Null as 0.00. It has no part in the SL amount, which comes from SUM_M of the S
  // row.
  NumberAs(w, "SUMV_USL", Field(r, fields_.SUMV), "#0.00");
  if (IsKind({0})) {
    Range(implantRows_, {"I", slId, Field(r, fields_.IDSERV)});
    for (implantRows_.first(); !implantRows_.eof(); implantRows_.next()) AddMedDev();
  }
  // Kinds 5 and 8 name one doctor directly in the service. Kinds 0 and 4 use a list: MR_USL_N
  // holding "1/76/123" gives MR_N 1, PRVS 76 and CODE_MD 123.
  if (IsKind({5, 8})) {
    Text(w, r, fields_.PRVS);
    TextAs(w, "CODE_MD", r, fields_.IDDOKT);
  } else if (IsKind({0, 4})) {
    Composite(w, r, fields_.MR_USL_N, {{"MR_N"}, {"PRVS"}, {"CODE_MD"}});
  }
  if (IsKind({0, 5})) TextIfNotEmpty(w, r, fields_.NPL);
  std::string comment = GetComentU();
  if (!comment.empty()) Put(w, "COMENTU", comment);
  w.endElement();
}

// DATE_MED is mandatory: a missing one throws and fails the save.
void ReeXmlRun::AddMedDev() {
  xml::Writer& w = *hFile_;
  const ds::DataSet& r = implantRows_;
  w.startElement("MED_DEV");
  Date(w, r, fields_.DATE_MED);
  TextAs(w, "CODE_MEDDEV", r, fields_.CODEMEDDEV);
  Text(w, r, fields_.NUMBER_SER);
  w.endElement();
}

// The comments are JSON objects; their strings stay characters of the document, which the
// writer encodes (or references) like any other text, so a reader gets the JSON back exactly.
std::string ReeXmlRun::GetComentP() const {
  std::string cn = text::trim(Field(caseRows_, fields_.CN).text());
  // An empty result tells BuildPers to write no COMENTP at all.
  if (cn.empty()) return {};
  nlohmann::ordered_json c;
  c["CN"] = cn;
  return xml::jsonText(c);
}

std::string ReeXmlRun::GetComentSl() const {
  // The ordered type keeps keys in the order they are added, so the text is stable between saves.
  // If no key is added, the result is empty and COMENTSL is left out.
  nlohmann::ordered_json c = nlohmann::ordered_json::object();
  std::string osT002 = text::trim(Field(slRows_, fields_.OS_T002).text());
  if (!osT002.empty()) c["os_sluch"] = reexml::IntegerItems(osT002, "OS_T002");
  if (IntIs(Field(slRows_, fields_.TELEMED), 1)) c["telemed"] = 1;
  return c.empty() ? std::string{} : xml::jsonText(c);
}

// Collects the service's extra values, with different rules per kind, and returns an empty string
// when none applies.
std::string ReeXmlRun::GetComentU() const {
  const ds::DataSet& r = serviceRows_;
  nlohmann::ordered_json c = nlohmann::ordered_json::object();
  auto rounded = [](const var::Variant& v, int digits) {
    return xml::jsonNumber(v.isNull() ? 0.0 : v.asDecimal(digits).toDouble());
  };
  // At two decimals one unit is 0.01, so this is false for Null, zero and negative values.
  auto atLeastCent = [](const var::Variant& v) { return !v.isNull() && v.asDecimal(2).units >= 1; };
  const var::Variant uet = Field(r, fields_.KOL_UET);
  // The tooth number is nested on purpose of order and meaning: it is added only beside a positive
  // "yet" value, never alone.
  if (IsKind({0}) && atLeastCent(uet)) {
    c["yet"] = rounded(uet, 2);
    const var::Variant tooth = Field(r, fields_.TOOTHNMB);
    if (!tooth.isNull()) c["toothNumberCode"] = tooth.asInt();
  }
  const var::Variant nplCf = Field(r, fields_.NPL_CF);
  if (IsKind({0, 5})) {
    // Either a filled NPL or a coefficient of at least 0.01 is enough. With NPL filled and NPL_CF
    // Null, the key is written as 0.
    if (!IsEmptyValue(Field(r, fields_.NPL)) || atLeastCent(nplCf))
      c["npl_koef"] = rounded(nplCf, 1);
  } else if (IsKind({4})) {
    // VBR comes from the Z row, which caseRows_ still holds while its services are written. Kind 4
    // also needs a tariff and a coefficient, and keeps two decimals instead of one.
    if (IntIs(Field(caseRows_, fields_.VBR), 1) && !IsEmptyValue(Field(r, fields_.TARIF)) &&
        !IsEmptyValue(nplCf))
      c["npl_koef"] = rounded(nplCf, 2);
  }
  const var::Variant operSet = Field(r, fields_.OPERCDSET);
  if (IsKind({4}) && !IsBlank(operSet)) {
    nlohmann::ordered_json codes = nlohmann::ordered_json::array();
    for (const auto& item : reexml::SplitStr(operSet.text(), ','))
      if (!item.empty()) codes.push_back(item);
    c["vid_vme"] = std::move(codes);
  }
  const var::Variant biopsy = Field(r, fields_.BIOPSY);
  // Not limited by kind, and 0 is written too; only Null leaves the key out.
  if (!biopsy.isNull()) c["biopsy"] = biopsy.asInt();
  return c.empty() ? std::string{} : xml::jsonText(c);
}

bool TDtMdXML::PrepareBlockDataSet(ds::MemDataSet& dataSet) {
  return DefineBlockFields(dataSet, LastError);
}

// Any standard exception becomes a false result with its text in LastError, so callers must test
// the return value.
bool TDtMdXML::SaveReeXml(ds::MemDataSet& blocks, const std::filesystem::path& hFile,
                          const std::filesystem::path& lFile, const var::Decimal& total,
                          const var::Date& lDate) {
  LastError.clear();
  Counters.ProcessedCount = 0;
  // Persons left from an earlier save would be found by WriteZap, and their PERS elements would
  // then be missing from the new L file.
  ClearPersons();
  // Declared outside the try block so that the handler can still read the case reached. It stays
  // empty if the failure comes before the first case.
  std::string currentCase;
  try {
    ReeXmlRun run{*this, blocks, currentCase};
    run.Run(hFile, lFile, total, lDate);
    return true;
  } catch (const std::exception& e) {
    LastError = fmt::format("IDCASE = {}, {}", currentCase, e.what());
    return false;
  }
}

// With file name "m77" and prefix "H" the pair is HM77.XML and LM77.XML; with a Null prefix the
// first is M77.XML. Only the file name is put in upper case, the prefix is used as given.
XmlPairPaths XmlFilePaths(const std::string& outDir, const std::string& fileName,
                          const var::Variant& fileNamePref) {
  if (fileName.empty()) throw std::runtime_error("Для счета не указано имя файла");
  const std::string name = text::upper(fileName);
  const std::string hName = (fileNamePref.isNull() ? std::string{} : fileNamePref.text()) + name;
  const std::string lName = "L" + name;
  for (const std::string& n : {hName, lName})
    if (!IsPlainFileName(n))
      throw std::runtime_error(fmt::format("Недопустимое имя файла счета: '{}'", n));
  // A prefix "L" would make both names one file, the second overwriting the first.
  if (hName == lName)
    throw std::runtime_error(fmt::format("Имена файлов H и L счета совпадают: '{}'", hName));
  const std::filesystem::path folder = PathFromText(outDir);
  // BaseName relies on this four-character ending when it derives the names written inside the
  // files.
  return {folder / (hName + ".XML"), folder / (lName + ".XML")};
}

// SaveReeXml does not call this, so a caller that wants the data checked must do it before saving.
// The check gets the same kind that the files are written by.
bool TDtMdXML::CheckBlockData(const ds::MemDataSet& blocks, StringList& messages,
                              bool checkDupPrs) {
  TBlockDataCheck check{Counters};
  check.SetReeKind(ReeKind);
  if (ProcessMessages) check.ProcessMessages = ProcessMessages;
  return check.CheckBlockData(blocks, messages, checkDupPrs);
}
