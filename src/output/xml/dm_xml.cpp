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
  bool date = false;
};

std::string NewId() {
  std::string guid = NewGUIDString();  // "{...}"
  return guid.size() == 38 ? guid.substr(1, 36) : guid;
}

// A file name without its folder and its last four characters (".XML").
std::string BaseName(const std::filesystem::path& file) {
  std::string name = file.filename().string();
  return name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string{};
}

var::Decimal Money(const var::Variant& value) {
  return value.isNull() ? var::Decimal{0, 2} : value.asDecimal(2);
}

}  // namespace

// One SaveReeXml: the clones of the block dataset, the two writers and the element builders.
class ReeXmlRun {
 public:
  ReeXmlRun(TDtMdXML& module, ds::MemDataSet& blocks, std::string& currentCase)
      : m_(module),
        f_(blocks),
        kind_(module.ReeKind),
        currentCase_(currentCase),
        z_(Clone(blocks, 'Z')),
        s_(Clone(blocks, 'S')),
        d_(Clone(blocks, 'D')),
        u_(Clone(blocks, 'U')),
        i_(Clone(blocks, 'I')),
        n_(Clone(blocks, 'N')),
        o_(Clone(blocks, 'O')),
        l_(Clone(blocks, 'L')),
        j_(Clone(blocks, 'J')) {}

  void Run(const std::filesystem::path& hFile, const std::filesystem::path& lFile,
           const var::Decimal& total, const var::Date& lDate);

 private:
  static ds::MemDataSet Clone(const ds::MemDataSet& blocks, char block) {
    ds::MemDataSet clone = blocks.clone();
    clone.setIndexFields(BlockIndexFields(block));
    return clone;
  }
  static void Range(ds::MemDataSet& rows, const std::vector<var::Variant>& key) {
    rows.setRange(key, key);
  }

  bool K(std::initializer_list<int> kinds) const {
    for (int k : kinds)
      if (k == kind_) return true;
    return false;
  }

  // Values of the current row of `r`.
  var::Variant V(const ds::DataSet& r, Col c) const { return BlockFields::value(r, c); }

  // Element writers by the value rules of the files.
  void Put(xml::Writer& w, std::string_view name, std::string_view text) { w.element(name, text); }
  void Text(xml::Writer& w, const ds::DataSet& r, Col c) { TextAs(w, c.name, r, c); }
  void TextAs(xml::Writer& w, std::string_view name, const ds::DataSet& r, Col c) {
    w.element(name, V(r, c).text());
  }
  void TextIfNotNull(xml::Writer& w, const ds::DataSet& r, Col c) {
    var::Variant v = V(r, c);
    if (!v.isNull()) w.element(c.name, v.text());
  }
  void TextIfNotBlank(xml::Writer& w, const ds::DataSet& r, Col c) {
    var::Variant v = V(r, c);
    if (!IsBlank(v)) w.element(c.name, v.text());
  }
  void TextIfNotEmpty(xml::Writer& w, const ds::DataSet& r, Col c) {
    var::Variant v = V(r, c);
    if (!IsEmptyValue(v)) w.element(c.name, v.text());
  }
  // A date that must be there: a missing one fails the file rather than write no date.
  void DateAs(xml::Writer& w, std::string_view name, const ds::DataSet& r, Col c) {
    var::Variant v = V(r, c);
    if (v.isNull()) throw std::runtime_error(fmt::format("Не заполнено поле {}", c.name));
    w.element(name, xml::formatDate(v));
  }
  void Date(xml::Writer& w, const ds::DataSet& r, Col c) { DateAs(w, c.name, r, c); }
  void DateIfNotNull(xml::Writer& w, const ds::DataSet& r, Col c) {
    var::Variant v = V(r, c);
    if (!v.isNull()) w.element(c.name, xml::formatDate(v));
  }
  // A number always written: an empty numeric field reads as 0.
  void NumberAs(xml::Writer& w, std::string_view name, const var::Variant& v,
                std::string_view pattern) {
    w.element(name, xml::formatNumber(v.isNull() ? var::Variant{0} : v, pattern));
  }
  void Number(xml::Writer& w, const ds::DataSet& r, Col c, std::string_view pattern) {
    NumberAs(w, c.name, V(r, c), pattern);
  }
  void NumberIfNotNull(xml::Writer& w, const ds::DataSet& r, Col c, std::string_view pattern) {
    var::Variant v = V(r, c);
    if (!v.isNull()) w.element(c.name, xml::formatNumber(v, pattern));
  }
  void List(xml::Writer& w, const ds::DataSet& r, Col c) {
    std::string list = V(r, c).text();
    if (list.empty()) return;
    for (const auto& item : reexml::SplitStr(list, ','))
      if (!item.empty()) w.element(c.name, item);
  }
  void Composite(xml::Writer& w, const ds::DataSet& r, Col c, std::initializer_list<Part> parts) {
    std::string list = V(r, c).text();
    if (list.empty()) return;
    for (const auto& item : reexml::SplitStr(list, ',')) {
      if (item.empty()) continue;
      w.startElement(c.name);
      std::vector<std::string> pieces = reexml::SplitStr(item, '/');
      std::size_t k = 0;
      for (const Part& part : parts) {
        if (k >= pieces.size()) break;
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

  TDtMdXML& m_;
  BlockFields f_;
  int kind_;
  std::string& currentCase_;
  ds::MemDataSet z_, s_, d_, u_, i_, n_, o_, l_, j_;
  xml::Writer* h_ = nullptr;
  xml::Writer* lw_ = nullptr;
  int zap_ = 0;
};

void ReeXmlRun::Run(const std::filesystem::path& hFile, const std::filesystem::path& lFile,
                    const var::Decimal& total, const var::Date& lDate) {
  const char* version = K({0, 4, 5}) ? "6.0" : "5.0";
  const std::string hName = BaseName(hFile), lName = BaseName(lFile);

  // The cases in the order of their Z rows. One case number stands for one Z row: a number
  // that comes twice (cases of two calculation kinds) would merge two patients' episodes.
  std::vector<var::Variant> cases;
  std::unordered_set<std::int64_t> seen;
  Range(z_, {"Z"});
  for (z_.first(); !z_.eof(); z_.next()) {
    var::Variant id = V(z_, f_.IDCASE);
    currentCase_ = id.text();
    if (id.isNull()) throw std::runtime_error("У случая не указан номер IDCASE");
    if (!seen.insert(id.asInt()).second)
      throw std::runtime_error(
          "Номер случая повторяется в наборе данных (в файл попали случаи разных видов расчета "
          "с одним номером)");
    cases.push_back(std::move(id));
  }
  if (cases.empty()) throw std::runtime_error("Пустой файл!");
  m_.Counters.TotalCount = static_cast<int>(cases.size());
  if (m_.ProcessMessages) m_.ProcessMessages();
  Range(s_, {"S"});
  const int slCount = s_.recordCount();

  // The pair is one commit: a new H never stands beside an old L, even after a kill.
  files::AtomicFileSet pair;
  files::AtomicFile& hOut = pair.add(hFile);
  files::AtomicFile& lOut = pair.add(lFile);
  // The writers go before the files: what they still buffer after a failure is dropped.
  xml::Writer hw{[&hOut](std::string_view bytes) { hOut.write(bytes); }};
  xml::Writer lw{[&lOut](std::string_view bytes) { lOut.write(bytes); }};
  h_ = &hw;
  lw_ = &lw;

  lw.startDocument();
  lw.startElement("PERS_LIST");
  lw.startElement("ZGLV");
  Put(lw, "VERSION", version);
  Put(lw, "DATA", xml::formatDate(lDate));
  Put(lw, "FILENAME", lName);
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
  Range(z_, {"Z", cases.front()});
  m_.CodeMO = V(z_, f_.CODE_MO).text();
  AddSchet(total);

  for (const auto& id : cases) {
    currentCase_ = id.text();
    Range(z_, {"Z", id});
    for (z_.first(); !z_.eof(); z_.next()) WriteZap();
    ++m_.Counters.ProcessedCount;
    if (m_.ProcessMessages) m_.ProcessMessages();
  }
  hw.endDocument();
  lw.endDocument();
  // Both files are complete: only now do they replace the previous pair.
  pair.commit();
}

void ReeXmlRun::AddSchet(const var::Decimal& total) {
  xml::Writer& w = *h_;
  const ds::DataSet& r = z_;
  w.startElement("SCHET");
  TextAs(w, "CODE", r, f_.NSCHET);
  Text(w, r, f_.CODE_MO);
  Text(w, r, f_.YEAR);
  Text(w, r, f_.MONTH);
  Text(w, r, f_.NSCHET);
  Date(w, r, f_.DSCHET);
  TextIfNotNull(w, r, f_.PLAT);
  NumberAs(w, "SUMMAV", var::Variant{total}, "#.00");
  if (K({4})) TextIfNotNull(w, r, f_.DISP);
  w.endElement();
}

std::string ReeXmlRun::PersonKey() const {
  auto up = [this](Col c) { return text::upper(V(z_, c).text()); };
  var::Variant wp = V(z_, f_.W_P);
  std::string wpText = wp.isNull() || IntIs(wp, 0) ? std::string{} : text::upper(wp.text());
  return fmt::format("{} {} {},{},{} / {} {} {},{},{} / {}", up(f_.FAM), up(f_.IM), up(f_.OT),
                     up(f_.W), up(f_.DR), up(f_.FAM_P), up(f_.IM_P), up(f_.OT_P), wpText,
                     up(f_.DR_P), V(z_, f_.NOVOR).text());
}

void ReeXmlRun::WriteZap() {
  ++zap_;
  std::string key = PersonKey();
  auto found = m_.Persons.find(key);
  if (found == m_.Persons.end()) {
    found = m_.Persons.emplace(std::move(key), TPersonXML{NewId()}).first;
    BuildPers(found->second.IdPac);
  }
  xml::Writer& w = *h_;
  w.startElement("ZAP");
  Put(w, "N_ZAP", std::to_string(zap_));
  Text(w, z_, f_.PR_NOV);
  AddPacient(found->second.IdPac);
  AddZSl();
  w.endElement();
}

void ReeXmlRun::BuildPers(const std::string& idPac) {
  xml::Writer& w = *lw_;
  const ds::DataSet& r = z_;
  w.startElement("PERS");
  Put(w, "ID_PAC", idPac);
  TextIfNotBlank(w, r, f_.FAM);
  TextIfNotBlank(w, r, f_.IM);
  TextIfNotBlank(w, r, f_.OT);
  Text(w, r, f_.W);
  Date(w, r, f_.DR);
  List(w, r, f_.DOST);
  TextIfNotNull(w, r, f_.TEL);
  TextIfNotNull(w, r, f_.FAM_P);
  TextIfNotNull(w, r, f_.IM_P);
  TextIfNotNull(w, r, f_.OT_P);
  TextIfNotNull(w, r, f_.W_P);
  DateIfNotNull(w, r, f_.DR_P);
  List(w, r, f_.DOST_P);
  for (Col c : {f_.MR, f_.DOCTYPE, f_.DOCSER, f_.DOCNUM}) TextIfNotNull(w, r, c);
  DateIfNotNull(w, r, f_.DOCDATE);
  for (Col c : {f_.DOCORG, f_.SNILS, f_.OKATOG, f_.OKATOP}) TextIfNotNull(w, r, c);
  std::string comment = GetComentP();
  if (!comment.empty()) Put(w, "COMENTP", comment);
  w.endElement();
}

void ReeXmlRun::AddPacient(const std::string& idPac) {
  xml::Writer& w = *h_;
  const ds::DataSet& r = z_;
  w.startElement("PACIENT");
  Put(w, "ID_PAC", idPac);
  Text(w, r, f_.VPOLIS);
  TextIfNotNull(w, r, f_.SPOLIS);
  if (K({5, 8}) || !IntIs(V(r, f_.VPOLIS), 3))
    Text(w, r, f_.NPOLIS);
  else if (K({0, 4}))
    TextAs(w, "ENP", r, f_.NPOLIS);
  TextIfNotNull(w, r, f_.SMO);
  if (K({5, 8})) {
    TextIfNotNull(w, r, f_.SMO_OGRN);
    TextIfNotNull(w, r, f_.SMO_OK);
  }
  TextIfNotNull(w, r, f_.SMO_NAM);
  if (K({0, 5})) TextIfNotNull(w, r, f_.INV);
  if (K({0, 5, 8})) TextIfNotEmpty(w, r, f_.MSE);
  Text(w, r, f_.NOVOR);
  TextIfNotNull(w, r, f_.VNOV_D);
  Text(w, r, f_.SOC);
  if (K({4})) TextIfNotNull(w, r, f_.NEXT_D);
  TextIfNotNull(w, r, f_.MO_PR);
  if (K({0, 4, 5})) TextIfNotNull(w, r, f_.VZ);
  w.endElement();
}

void ReeXmlRun::AddZSl() {
  xml::Writer& w = *h_;
  const ds::DataSet& r = z_;
  const var::Variant uslOk = V(r, f_.USL_OK);
  const bool k058 = K({0, 5, 8});
  w.startElement("Z_SL");
  Text(w, r, f_.IDCASE);
  if (k058) Text(w, r, f_.USL_OK);
  Text(w, r, f_.VIDPOM);
  if (k058) {
    Text(w, r, f_.FOR_POM);
    TextIfNotNull(w, r, f_.NPR_MO);
    DateIfNotNull(w, r, f_.NPR_DATE);
    TextIfNotBlank(w, r, f_.NPR_NUM);
  }
  Put(w, "LPU", m_.CodeMO);
  if (K({4})) Text(w, r, f_.VBR);
  DateAs(w, "DATE_Z_1", r, f_.DATE_1);
  DateAs(w, "DATE_Z_2", r, f_.DATE_2);
  if (K({4})) {
    Put(w, "P_OTK", "0");
    Text(w, r, f_.RSLT_D);
  }
  if (k058) {
    if (IntIs(uslOk, 1) || IntIs(uslOk, 2)) TextAs(w, "KD_Z", r, f_.KD);
    std::string vnov = text::trim(V(r, f_.VNOV_M).text());
    if (!vnov.empty() && vnov != "0") List(w, r, f_.VNOV_M);
    Text(w, r, f_.RSLT);
    Text(w, r, f_.ISHOD);
  }
  List(w, r, f_.OS_SLUCH);
  if (K({0, 5})) TextIfNotEmpty(w, r, f_.VB_P);
  var::Decimal sum{0, 2};
  Range(s_, {"S", V(r, f_.IDCASE)});
  for (s_.first(); !s_.eof(); s_.next()) sum.units += AddSl(uslOk).units;
  Text(w, r, f_.IDSP);
  NumberAs(w, "SUMV", var::Variant{sum}, "#0.00");
  w.endElement();
}

var::Decimal ReeXmlRun::AddSl(const var::Variant& uslOk) {
  xml::Writer& w = *h_;
  const ds::DataSet& r = s_;
  const bool k05 = K({0, 5}), k058 = K({0, 5, 8}), k58 = K({5, 8});
  const bool inpatient = IntIs(uslOk, 1) || IntIs(uslOk, 2);
  const bool outpatient = IntIs(uslOk, 3);
  const var::Variant slId = V(r, f_.SL_ID);
  w.startElement("SL");
  Put(w, "SL_ID", NewId());
  if (K({8})) {
    TextIfNotNull(w, r, f_.VID_HMP);
    TextIfNotNull(w, r, f_.METOD_HMP);
  }
  Text(w, r, f_.LPU_1);
  if (k058) {
    TextIfNotBlank(w, r, f_.PODR);
    Text(w, r, f_.PROFIL);
  }
  if ((k05 && inpatient && !IsEmptyValue(V(r, f_.PROFIL_K))) || K({8})) Text(w, r, f_.PROFIL_K);
  if (k058) Text(w, r, f_.DET);
  if (k05 && outpatient) Text(w, r, f_.P_CEL);
  if (K({0, 4, 5}) && outpatient) TextIfNotNull(w, r, f_.MOP);
  if (K({8})) {
    DateIfNotNull(w, r, f_.TAL_D);
    TextIfNotNull(w, r, f_.TAL_NUM);
    DateIfNotNull(w, r, f_.TAL_P);
  }
  Text(w, r, f_.NHISTORY);
  if (k05 && inpatient) Text(w, r, f_.P_PER);
  Date(w, r, f_.DATE_1);
  Date(w, r, f_.DATE_2);
  if (k05 && inpatient) Text(w, r, f_.KD);
  if (K({0}) && (inpatient || outpatient)) NumberIfNotNull(w, r, f_.WEI, "#0.0");
  if (IntIs(V(r, f_.USL_OK), 1) && IntIs(V(r, f_.RSLT), 105)) TextIfNotNull(w, r, f_.DS0);
  Text(w, r, f_.DS1);
  if (k058) {
    List(w, r, f_.DS2);
    List(w, r, f_.DS3);
    TextIfNotEmpty(w, r, f_.C_ZAB);
  }
  if (K({4})) TextIfNotEmpty(w, r, f_.DS1_PR);
  if (K({4, 5, 8})) Text(w, r, f_.DS_ONK);
  const var::Variant dsOnk = V(r, f_.DS_ONK);
  if ((K({0}) && (text::trim(V(r, f_.P_CEL).text()) == "1.3" ||
                  reexml::IsOncoDiag(V(r, f_.DS1).text(), V(r, f_.DS2).text()))) ||
      (K({5}) && (IntIs(dsOnk, 0) || IntIs(V(r, f_.USL_OK), 1))))
    Text(w, r, f_.DN);
  if (K({4})) {
    TextIfNotEmpty(w, r, f_.PR_D_N);
    Composite(w, r, f_.DS2_N, {{"DS2"}, {"DS2_PR"}, {"PR_DS2_N"}});
  }
  if (K({4, 5, 8})) {
    Range(n_, {"N", slId});
    int number = 0;
    for (n_.first(); !n_.eof(); n_.next()) K({4}) ? AddNaz(++number) : AddNapr();
  }
  if (k58) {
    if (!V(r, f_.CONS).isNull()) Composite(w, r, f_.CONS, {{"PR_CONS"}, {"DT_CONS", true}});
    if (!IntIs(uslOk, 4) && !V(r, f_.DS1_T).isNull() && IntIs(V(r, f_.ONK_SL), 1) &&
        !IntIs(dsOnk, 1))
      AddOnkSl();
  }
  if (k05 && inpatient && !V(r, f_.N_KSG).isNull()) AddKsgKpg();
  if (k05) TextIfNotEmpty(w, r, f_.REAB);
  if (k058) {
    Text(w, r, f_.PRVS);
    Put(w, "VERS_SPEC", "V021");
    Text(w, r, f_.IDDOKT);
  }
  Number(w, r, f_.ED_COL, "#0.00");
  const var::Variant tarif = V(r, f_.TARIF);
  if (k058 && !tarif.isNull() && tarif.asDecimal(2).units >= 1) Number(w, r, f_.TARIF, "#0.00");
  const var::Decimal sum = Money(V(r, f_.SUM_M));
  NumberAs(w, "SUM_M", var::Variant{sum}, "#0.00");
  if (K({0})) {
    Range(d_, {"D", slId});
    for (d_.first(); !d_.eof(); d_.next()) AddLekPr();
  }
  Range(u_, {"U", slId});
  for (u_.first(); !u_.eof(); u_.next()) AddUsl(slId);
  std::string comment = GetComentSl();
  if (!comment.empty()) Put(w, "COMENTSL", comment);
  w.endElement();
  return sum;
}

void ReeXmlRun::AddKsgKpg() {
  xml::Writer& w = *h_;
  const ds::DataSet& r = s_;
  w.startElement("KSG_KPG");
  Text(w, r, f_.N_KSG);
  Text(w, r, f_.VER_KSG);
  Put(w, "KSG_PG", "0");
  Number(w, r, f_.KOEF_Z, "#0.00");
  Number(w, r, f_.KOEF_UP, "#0.00000");
  Number(w, r, f_.BZTSZ, "#0.00");
  Number(w, r, f_.KOEF_D, "#0.00000");
  Number(w, r, f_.KOEF_U, "#0.00000");
  Put(w, "K_ZP", "1");
  if (!V(r, f_.CRIT).isNull()) List(w, r, f_.CRIT);
  Text(w, r, f_.SL_K);
  if (!V(r, f_.IT_SL).isNull() && IntIs(V(r, f_.SL_K), 1)) {
    Number(w, r, f_.IT_SL, "#0.00000");
    Composite(w, r, f_.SL_KOEF, {{"IDSL"}, {"Z_SL"}});
  }
  Text(w, r, f_.PR_PR);
  Number(w, r, f_.KOEF_PR, "#0.00000");
  w.endElement();
}

void ReeXmlRun::AddOnkSl() {
  xml::Writer& w = *h_;
  const ds::DataSet& r = s_;
  const var::Variant ds1t = V(r, f_.DS1_T);
  const std::int64_t t = ds1t.asInt();
  w.startElement("ONK_SL");
  Text(w, r, f_.DS1_T);
  if ((K({5}) && t >= 0 && t <= 4) || (K({8}) && t >= 0 && t <= 2)) TextIfNotEmpty(w, r, f_.STAD);
  if (t == 0) {
    TextIfNotEmpty(w, r, f_.ONK_T);
    TextIfNotEmpty(w, r, f_.ONK_N);
    TextIfNotEmpty(w, r, f_.ONK_M);
  }
  if (t == 1 || t == 2) TextIfNotEmpty(w, r, f_.MTSTZ);
  NumberIfNotNull(w, r, f_.SOD, "#0.00");
  TextIfNotNull(w, r, f_.K_FR);
  NumberIfNotNull(w, r, f_.WEI, "#0.0");
  TextIfNotNull(w, r, f_.HEI);
  NumberIfNotNull(w, r, f_.BSA, "0.00");
  if (!V(r, f_.B_DIAG).isNull())
    Composite(w, r, f_.B_DIAG,
              {{"DIAG_DATE", true}, {"DIAG_TIP"}, {"DIAG_CODE"}, {"DIAG_RSLT"}, {"REC_RSLT"}});
  if (!V(r, f_.B_PROT).isNull()) Composite(w, r, f_.B_PROT, {{"PROT"}, {"D_PROT", true}});
  Range(o_, {"O", V(r, f_.SL_ID)});
  for (o_.first(); !o_.eof(); o_.next()) AddOnkUsl();
  w.endElement();
}

void ReeXmlRun::AddOnkUsl() {
  xml::Writer& w = *h_;
  const ds::DataSet& r = o_;
  w.startElement("ONK_USL");
  Text(w, r, f_.USL_TIP);
  for (Col c : {f_.HIR_TIP, f_.LEK_TIP_L, f_.LEK_TIP_V, f_.LUCH_TIP}) TextIfNotNull(w, r, c);
  const var::Variant slId = V(r, f_.SL_ID), onkUslId = V(r, f_.ONKUSL_ID);
  Range(l_, {"L", slId, onkUslId});
  for (l_.first(); !l_.eof(); l_.next()) AddOnkLekPr(slId, onkUslId);
  TextIfNotNull(w, r, f_.PPTR);
  w.endElement();
}

void ReeXmlRun::AddOnkLekPr(const var::Variant& slId, const var::Variant& onkUslId) {
  xml::Writer& w = *h_;
  const ds::DataSet& r = l_;
  w.startElement("LEK_PR");
  Text(w, r, f_.REGNUM);
  TextIfNotBlank(w, r, f_.REGNUM_DOP);
  Text(w, r, f_.CODE_SH);
  Range(j_, {"J", slId, onkUslId, V(r, f_.REGNUM)});
  for (j_.first(); !j_.eof(); j_.next()) {
    w.startElement("INJ");
    Date(w, j_, f_.DATE_INJ);
    Number(w, j_, f_.KV_INJ, "#0.000");
    Number(w, j_, f_.KIZ_INJ, "#0.000");
    Number(w, j_, f_.S_INJ, "#0.000000");
    Number(w, j_, f_.SV_INJ, "#0.00");
    Number(w, j_, f_.SIZ_INJ, "#0.00");
    Text(w, j_, f_.RED_INJ);
    w.endElement();
  }
  w.endElement();
}

void ReeXmlRun::AddNapr() {
  xml::Writer& w = *h_;
  const ds::DataSet& r = n_;
  w.startElement("NAPR");
  Date(w, r, f_.NAPR_DATE);
  Text(w, r, f_.NAPR_MO);
  Text(w, r, f_.NAPR_V);
  if (!IsEmptyValue(V(r, f_.NAZ_V))) TextAs(w, "MET_ISSL", r, f_.NAZ_V);
  TextIfNotNull(w, r, f_.NAPR_USL);
  w.endElement();
}

void ReeXmlRun::AddNaz(int number) {
  xml::Writer& w = *h_;
  const ds::DataSet& r = n_;
  w.startElement("NAZ");
  Put(w, "NAZ_N", std::to_string(number));
  TextIfNotEmpty(w, r, f_.NAZ_R);
  TextIfNotNull(w, r, f_.NAZ_IDDOKT);
  TextIfNotEmpty(w, r, f_.NAZ_V);
  if (!V(r, f_.NAPR_USL).isNull()) TextAs(w, "NAZ_USL", r, f_.NAPR_USL);
  DateIfNotNull(w, r, f_.NAPR_DATE);
  TextIfNotNull(w, r, f_.NAPR_NUM);
  TextIfNotNull(w, r, f_.NAPR_MO);
  TextIfNotEmpty(w, r, f_.NAZ_PMP);
  TextIfNotEmpty(w, r, f_.NAZ_PK);
  w.endElement();
}

void ReeXmlRun::AddLekPr() {
  xml::Writer& w = *h_;
  const ds::DataSet& r = d_;
  w.startElement("LEK_PR");
  Date(w, r, f_.DATA_INJ);
  Text(w, r, f_.CODE_SH);
  TextIfNotNull(w, r, f_.REGNUM);
  TextIfNotNull(w, r, f_.COD_MARK);
  if (!V(r, f_.REGNUM).isNull()) {
    w.startElement("LEK_DOSE");
    Text(w, r, f_.ED_IZM);
    Number(w, r, f_.DOSE_INJ, "#0.00");
    Text(w, r, f_.METHOD_INJ);
    Text(w, r, f_.COL_INJ);
    w.endElement();
  }
  w.endElement();
}

void ReeXmlRun::AddUsl(const var::Variant& slId) {
  xml::Writer& w = *h_;
  const ds::DataSet& r = u_;
  const bool k058 = K({0, 5, 8});
  w.startElement("USL");
  Put(w, "IDSERV", NewId());
  Put(w, "LPU", m_.CodeMO);
  Text(w, r, f_.LPU_1);
  if (k058) {
    TextIfNotBlank(w, r, f_.PODR);
    Text(w, r, f_.PROFIL);
    TextIfNotBlank(w, r, f_.VID_VME);
    Text(w, r, f_.DET);
  }
  Date(w, r, f_.DATE_IN);
  Date(w, r, f_.DATE_OUT);
  if (k058) TextAs(w, "DS", r, f_.DS1);
  if (K({4})) Text(w, r, f_.P_OTK);
  TextIfNotBlank(w, r, f_.CODE_USL);
  if (k058) Number(w, r, f_.KOL_USL, "#0.00");
  if (!IsEmptyValue(V(r, f_.TARIF))) Number(w, r, f_.TARIF, "#0.00");
  NumberAs(w, "SUMV_USL", V(r, f_.SUMV), "#0.00");
  if (K({0})) {
    Range(i_, {"I", slId, V(r, f_.IDSERV)});
    for (i_.first(); !i_.eof(); i_.next()) AddMedDev();
  }
  if (K({5, 8})) {
    Text(w, r, f_.PRVS);
    TextAs(w, "CODE_MD", r, f_.IDDOKT);
  } else if (K({0, 4})) {
    Composite(w, r, f_.MR_USL_N, {{"MR_N"}, {"PRVS"}, {"CODE_MD"}});
  }
  if (K({0, 5})) TextIfNotEmpty(w, r, f_.NPL);
  std::string comment = GetComentU();
  if (!comment.empty()) Put(w, "COMENTU", comment);
  w.endElement();
}

void ReeXmlRun::AddMedDev() {
  xml::Writer& w = *h_;
  const ds::DataSet& r = i_;
  w.startElement("MED_DEV");
  Date(w, r, f_.DATE_MED);
  TextAs(w, "CODE_MEDDEV", r, f_.CODEMEDDEV);
  Text(w, r, f_.NUMBER_SER);
  w.endElement();
}

// The comments are JSON objects; their strings stay characters of the document, which the
// writer encodes (or references) like any other text, so a reader gets the JSON back exactly.
std::string ReeXmlRun::GetComentP() const {
  std::string cn = text::trim(V(z_, f_.CN).text());
  if (cn.empty()) return {};
  nlohmann::ordered_json c;
  c["CN"] = cn;
  return xml::jsonText(c);
}

std::string ReeXmlRun::GetComentSl() const {
  nlohmann::ordered_json c = nlohmann::ordered_json::object();
  std::string osT002 = text::trim(V(s_, f_.OS_T002).text());
  if (!osT002.empty()) c["os_sluch"] = reexml::IntegerItems(osT002, "OS_T002");
  if (IntIs(V(s_, f_.TELEMED), 1)) c["telemed"] = 1;
  return c.empty() ? std::string{} : xml::jsonText(c);
}

std::string ReeXmlRun::GetComentU() const {
  const ds::DataSet& r = u_;
  nlohmann::ordered_json c = nlohmann::ordered_json::object();
  auto rounded = [](const var::Variant& v, int digits) {
    return xml::jsonNumber(v.isNull() ? 0.0 : v.asDecimal(digits).toDouble());
  };
  auto atLeastCent = [](const var::Variant& v) { return !v.isNull() && v.asDecimal(2).units >= 1; };
  const var::Variant uet = V(r, f_.KOL_UET);
  if (K({0}) && atLeastCent(uet)) {
    c["yet"] = rounded(uet, 2);
    const var::Variant tooth = V(r, f_.TOOTHNMB);
    if (!tooth.isNull()) c["toothNumberCode"] = tooth.asInt();
  }
  const var::Variant nplCf = V(r, f_.NPL_CF);
  if (K({0, 5})) {
    if (!IsEmptyValue(V(r, f_.NPL)) || atLeastCent(nplCf)) c["npl_koef"] = rounded(nplCf, 1);
  } else if (K({4})) {
    if (IntIs(V(z_, f_.VBR), 1) && !IsEmptyValue(V(r, f_.TARIF)) && !IsEmptyValue(nplCf))
      c["npl_koef"] = rounded(nplCf, 2);
  }
  const var::Variant operSet = V(r, f_.OPERCDSET);
  if (K({4}) && !IsBlank(operSet)) {
    nlohmann::ordered_json codes = nlohmann::ordered_json::array();
    for (const auto& item : reexml::SplitStr(operSet.text(), ','))
      if (!item.empty()) codes.push_back(item);
    c["vid_vme"] = std::move(codes);
  }
  const var::Variant biopsy = V(r, f_.BIOPSY);
  if (!biopsy.isNull()) c["biopsy"] = biopsy.asInt();
  return c.empty() ? std::string{} : xml::jsonText(c);
}

bool TDtMdXML::PrepareBlockDataSet(ds::MemDataSet& dataSet) {
  return DefineBlockFields(dataSet, LastError);
}

bool TDtMdXML::SaveReeXml(ds::MemDataSet& blocks, const std::filesystem::path& hFile,
                          const std::filesystem::path& lFile, const var::Decimal& total,
                          const var::Date& lDate) {
  LastError.clear();
  Counters.ProcessedCount = 0;
  ClearPersons();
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
  return {folder / (hName + ".XML"), folder / (lName + ".XML")};
}

bool TDtMdXML::CheckBlockData(const ds::MemDataSet& blocks, StringList& messages,
                              bool checkDupPrs) {
  TBlockDataCheck check{Counters};
  check.SetReeKind(ReeKind);
  if (ProcessMessages) check.ProcessMessages = ProcessMessages;
  return check.CheckBlockData(blocks, messages, checkDupPrs);
}
