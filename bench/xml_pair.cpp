// The XML pair of one large account: TDtMdXML::SaveReeXml from a filled block dataset to the H
// and L files, against a baseline that writes the same elements and texts with libxml2's text
// writer straight from the same block dataset (the same clones and ranges find the child rows,
// the same number and date texts, no temporary files). The block dataset is generated as the
// record builder lays it out for the largest account of a 100,000-service month: mostly
// outpatient visits of one or a few services, inpatient stays with their CSG, some with two
// episodes, drugs and implants, persons with several cases. A warm-up pair builds the indexes;
// then pairs alternate which goes first, and the median of the pairs' ratios counts. The peak
// memory is printed before the files of the last pair are read back and compared: both must
// hold the same bytes once the new identifiers are set aside.
//
// Then the whole road of one account: a demo clinic with a month of 100,000 visit services,
// calculated by the engine, and MakeXML of its largest account with XML files (the registry
// dataset prepared, the record builders reading their tables once for the account, the pair
// written), with the time of each of those three parts, and the whole over the first of them.
//
//   bench_xml_pair [CASES [PAIRS [SERVICES]]]   // 32000 cases, 5 pairs, 100000 services
//                                               // (0 services: no MakeXML run)
//
// Last line: "xml_pair ratio X.XX target 1.30; make_xml ratio Y.YY target 2.50".
#include <fmt/format.h>
#include <libxml/xmlwriter.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "calc_bench.h"
#include "common/system.h"
#include "data/dm_addr.h"
#include "data/string_list.h"
#include "output/datasets/ree_datasets.h"
#include "output/result/dm_ree_rslt.h"
#include "output/xml/block_fields.h"
#include "output/xml/dm_xml.h"
#include "output/xml/xml_rules.h"
#include "platform/text/encoding.h"
#include "platform/xml/json.h"
#include "platform/xml/values.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using reexml::BlockFields;
using reexml::Col;

// The resident size of the process now (Linux).
double ResidentMemoryMb() {
  // The first two numbers of statm are the total and the resident size, both counted in pages, so
  // the second is multiplied by the page size and divided by 1048576 to give megabytes.
  std::ifstream statm{"/proc/self/statm"};
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// On Linux ru_maxrss is in kilobytes and is a high-water mark of the whole process that does not
// fall when memory is released. A reading therefore also covers whatever ran before it, which is
// why main and WholeMakeXml take earlier readings to print beside the last one.
double PeakMemoryMb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The amount is an integer count of hundredths with scale 2: Money(45000) is 450.00 and Money(100)
// is 1.00. Quantities such as ED_COL and KOL_USL are made the same way.
var::Decimal Money(std::int64_t kopecks) {
  return var::Decimal{kopecks, 2};
}

// The last group holds the whole of n, so different numbers give different texts. For n =
// 0x100000000 the result is 00010000-0000-4000-8000-000100000000. The text keeps its 36 characters
// while n fits in 48 bits.
std::string RowGuid(std::uint64_t n) {
  return fmt::format("{:08X}-0000-4000-8000-{:012X}", n >> 16, n);
}

// ---------------------------------------------------------------------------------------------
// The block dataset of the account.

const char* const kSurnames[] = {"Иванов",   "Петров",  "Сидоров",  "Кузнецов",
                                 "Смирнов",  "Попов",   "Васильев", "Соколов",
                                 "Михайлов", "Новиков", "Фёдоров",  "Морозов"};
const char* const kNames[] = {"Иван", "Пётр", "Алексей", "Сергей", "Андрей", "Дмитрий", "Олег"};
const char* const kPatronymics[] = {"Иванович", "Петрович", "Сергеевич", "Андреевич", "Олегович"};
const char* const kDiagnoses[] = {"I10", "J06.9", "K29.7", "M54.5", "E11.9", "Z00.0", "H52.1"};
const char* const kServices[] = {"B01.047.001", "B01.023.001", "B01.029.001", "A06.09.005",
                                 "B03.016.003", "A05.10.006",  "B01.057.001"};

// The personal data that Start copies into each row of the person's cases, whatever the block.
struct Person {
  std::string fam, im, ot, snils, docNum, idPac;
  int w;
  var::Date dr;
};

// Fills the block dataset through append, set and post. The rows of a case are tied together by
// values alone: IDCASE joins Z and S, SL_ID joins S with D, U and I, and IDSERV joins U with I.
// Baseline finds child rows through these same values, so they must agree between the blocks.
class AccountGenerator {
 public:
  explicit AccountGenerator(ds::MemDataSet& blocks) : b_(blocks), f_(blocks) {}

  void Fill(int cases) {
    std::vector<Person> persons;
    // There are three persons to five cases, 19200 for 32000 cases, and each case draws its person
    // at random, so some persons come back several times and others not at all.
    const int personCount = cases * 3 / 5;
    for (int p = 0; p < personCount; ++p) {
      Person person;
      // Odd numbers are women: the surname gets a final "а", and the patronymic is rebuilt below.
      const bool woman = p % 2 == 1;
      person.fam = std::string(kSurnames[p % 12]) + (woman ? "а" : "");
      person.im = woman ? "Мария" : kNames[p % 7];
      // For a woman this yields an empty string, which the next statement replaces. Cyrillic
      // letters take two bytes in UTF-8, so cutting the last four bytes removes the two letters
      // "ич": "Иванович" becomes "Ивановна".
      person.ot = std::string(kPatronymics[p % 5]).substr(0, woman ? 0 : std::string::npos);
      if (woman)
        person.ot = std::string(kPatronymics[p % 5])
                        .replace(std::string(kPatronymics[p % 5]).size() - 4, 4, "на");
      person.w = woman ? 2 : 1;
      // Year, month and day turn like a counter, so the birth dates stay distinct for the first 80
      // * 12 * 28 = 26880 persons. Number 1000 gives year 1980, month 1, day 2. The day stays
      // within 28, so the date is valid in any month.
      person.dr = var::Date::fromYmd(1940 + p % 80, 1 + (p / 80) % 12, 1 + (p / 960) % 28);
      person.snils =
          fmt::format("{:03}-{:03}-{:03} {:02}", p % 1000, (p / 7) % 1000, (p / 3) % 1000, p % 100);
      person.docNum = fmt::format("{:06}", 100000 + p);
      // Person identifiers start at 0x100000000 and service identifiers at 0x200000000, while
      // episodes use small numbers, which keeps the three kinds from meeting.
      person.idPac = RowGuid(0x100000000ULL + static_cast<std::uint64_t>(p));
      persons.push_back(std::move(person));
    }
    for (int c = 1; c <= cases; ++c) {
      const Person& person = persons[static_cast<std::size_t>(rnd_() % persons.size())];
      AddCase(c, person);
    }
  }

 private:
  // Writes into the row opened by the last append, so it belongs between Start and post.
  void Set(Col c, const var::Variant& v) { b_.setValue(c.index, v); }
  // Opens a row and leaves it open: the caller adds the columns of its own block and must post it.
  // The personal columns are filled in all blocks, not just in Z.
  void Start(const char* block, const Person& p) {
    b_.append();
    Set(f_.BLOCK_CD, block);
    Set(f_.FAM, p.fam);
    Set(f_.IM, p.im);
    Set(f_.OT, p.ot);
    Set(f_.W, p.w);
    Set(f_.DR, p.dr);
    Set(f_.MR, "г. Ханты-Мансийск");
    Set(f_.DOCTYPE, "14");
    Set(f_.DOCSER, "67 04");
    Set(f_.DOCNUM, p.docNum);
    Set(f_.DOCDATE, var::Date::fromYmd(2010, 5, 20));
    Set(f_.DOCORG, "Отделом УФМС России по ХМАО-Югре в г. Ханты-Мансийске");
    Set(f_.SNILS, p.snils);
    b_.setValue("ID_PAC", p.idPac);
    b_.setValue("ADRES", "628011, ХМАО-Югра, г. Ханты-Мансийск, ул. Мира, д. 1, кв. 2");
  }

  // One draw from 0 to 99 decides the shape of the case: below 65 an outpatient visit with one
  // service, 65 to 89 a visit with two to four, 90 to 96 a stay with one episode, 97 to 99 a stay
  // with two. The rows go in the order Z, then for each episode S, D, and U followed by its I.
  void AddCase(int id, const Person& p) {
    const int kind = static_cast<int>(rnd_() % 100);
    const bool inpatient = kind >= 90;
    const int episodes = inpatient && kind >= 97 ? 2 : 1;
    const int services = inpatient ? 1 : (kind < 65 ? 1 : 2 + static_cast<int>(rnd_() % 3));
    // Cases begin on 1 to 20 May and a stay lasts seven days, so the latest end is 27 May and the
    // whole case stays within the account's month.
    const var::Timestamp day1{var::Date::fromYmd(2024, 5, 1 + id % 20), {}};
    const var::Timestamp day2{var::Date::fromYmd(2024, 5, 1 + id % 20 + (inpatient ? 7 : 0)), {}};
    // In kopecks: a stay costs from 25000.00 to 25490.00 and a visit from 450.00 to 479.00,
    // depending on the case number.
    const std::int64_t price = inpatient ? 2500000 + (id % 50) * 1000 : 45000 + (id % 30) * 100;

    Start("Z", p);
    Set(f_.CODE_MO, "860001");
    Set(f_.TEL, "9220000000");
    Set(f_.PR_NOV, 0);
    Set(f_.VPOLIS, 3);
    // The prefix and fourteen digits make sixteen. As VPOLIS is 3 here, the number is written
    // under the element ENP.
    Set(f_.NPOLIS, fmt::format("86{:014}", 100000 + id));
    Set(f_.SMO, "86002");
    Set(f_.SMO_OGRN, "1028600000000");
    Set(f_.SMO_OK, "71100");
    Set(f_.SMO_NAM, "АО «Страховая компания»");
    Set(f_.NOVOR, "0");
    Set(f_.SOC, "000");
    Set(f_.IDCASE, id);
    Set(f_.USL_OK, inpatient ? 1 : 3);
    Set(f_.VIDPOM, inpatient ? 31 : 13);
    Set(f_.FOR_POM, 3);
    if (inpatient) {
      Set(f_.NPR_MO, "860002");
      Set(f_.NPR_DATE, var::Date::fromYmd(2024, 4, 28));
      // The case row carries the days of all its episodes, 14 for two, while each episode row
      // below carries its own 7.
      Set(f_.KD, 7 * episodes);
    }
    Set(f_.DATE_1, day1);
    Set(f_.DATE_2, day2);
    Set(f_.RSLT, inpatient ? 101 : 301);
    Set(f_.ISHOD, inpatient ? 101 : 304);
    Set(f_.IDSP, inpatient ? 33 : 29);
    if (id % 40 == 0) Set(f_.OS_SLUCH, "2");
    Set(f_.YEAR, 2024);
    Set(f_.MONTH, 5);
    Set(f_.NSCHET, "1205");
    Set(f_.DSCHET, var::Date::fromYmd(2024, 5, 31));
    Set(f_.PLAT, "86002");
    b_.post();

    for (int e = 0; e < episodes; ++e) {
      // Four numbers are set aside for each case and e is 0 or 1, so episodes of neighbouring
      // cases cannot share an identifier.
      const std::string slId =
          RowGuid(static_cast<std::uint64_t>(id) * 4 + static_cast<std::uint64_t>(e));
      const char* ds = kDiagnoses[(id + e) % 7];
      Start("S", p);
      Set(f_.IDCASE, id);
      Set(f_.SL_ID, slId);
      Set(f_.LPU_1, "86000101");
      Set(f_.PODR, fmt::format("{}", 100 + id % 12));
      Set(f_.PROFIL, inpatient ? 29 : 97);
      Set(f_.DET, 0);
      if (inpatient) {
        Set(f_.PROFIL_K, 12);
        Set(f_.P_PER, 1);
        Set(f_.KD, 7);
      } else {
        // The value 1.3, given to every fifth case number, leads the writer into the branch that
        // adds DN.
        Set(f_.P_CEL, id % 5 == 0 ? "1.3" : "1.0");
      }
      Set(f_.NHISTORY, fmt::format("{}", 500000 + id));
      Set(f_.DATE_1, day1);
      Set(f_.DATE_2, day2);
      Set(f_.DS1, ds);
      // Two diagnoses in one column, so that the writers have a comma-separated list to split into
      // repeated elements.
      if (id % 6 == 0) Set(f_.DS2, "E11.9, I25.1");
      Set(f_.C_ZAB, 2);
      Set(f_.PRVS, 76);
      Set(f_.IDDOKT, fmt::format("{:03}-{:03}-{:03} 00", id % 97, id % 89, id % 83));
      Set(f_.ED_COL, Money(100));
      Set(f_.TARIF, Money(price));
      Set(f_.SUM_M, Money(price));
      if (inpatient) {
        Set(f_.N_KSG, fmt::format("st{:02}.{:03}", id % 30, id % 100));
        Set(f_.VER_KSG, 2024);
        Set(f_.KOEF_Z, var::Decimal{123000, 5});
        Set(f_.KOEF_UP, var::Decimal{100000, 5});
        Set(f_.BZTSZ, Money(2500000));
        Set(f_.KOEF_D, var::Decimal{100000, 5});
        Set(f_.KOEF_U, var::Decimal{110000, 5});
        Set(f_.SL_K, 0);
        Set(f_.PR_PR, "0");
        Set(f_.KOEF_PR, var::Decimal{100000, 5});
      }
      if (id % 25 == 0) Set(f_.OS_T002, "1,4");
      b_.post();
      // A drug row hangs on the episode by SL_ID alone, without a service identifier.
      if (inpatient && id % 3 == 0) {
        Start("D", p);
        Set(f_.SL_ID, slId);
        Set(f_.DATA_INJ, day1);
        Set(f_.CODE_SH, "sh0123");
        Set(f_.REGNUM, "012345");
        Set(f_.ED_IZM, "mg");
        Set(f_.DOSE_INJ, 250.0);
        Set(f_.METHOD_INJ, "1");
        Set(f_.COL_INJ, 2);
        b_.post();
      }
      for (int u = 1; u <= services; ++u) {
        // Sixteen numbers are set aside for each case and eight for each episode, and u does not
        // pass 4. Case 5, second episode, first service gives an offset of 80 + 9 = 89, which no
        // other service has.
        const std::string idServ = RowGuid(0x200000000ULL + static_cast<std::uint64_t>(id) * 16 +
                                           static_cast<std::uint64_t>(e * 8 + u));
        // The first service carries the whole price and the others zero, so the services of an
        // episode add up to its SUM_M.
        const std::int64_t sum = u == 1 ? price : 0;
        Start("U", p);
        Set(f_.SL_ID, slId);
        b_.setValue("REC_NMB", u);
        Set(f_.IDSERV, idServ);
        Set(f_.LPU_1, "86000101");
        Set(f_.PODR, fmt::format("{}", 100 + id % 12));
        Set(f_.PROFIL, inpatient ? 29 : 97);
        if (u > 1) Set(f_.VID_VME, "A05.10.006");
        Set(f_.DET, 0);
        Set(f_.DATE_IN, day1);
        Set(f_.DATE_OUT, day2);
        Set(f_.DS1, ds);
        Set(f_.CODE_USL, kServices[(id + u) % 7]);
        Set(f_.KOL_USL, Money(100));
        Set(f_.TARIF, Money(sum));
        Set(f_.SUMV, Money(sum));
        Set(f_.MR_USL_N, fmt::format("1/76/{:03}-{:03}-{:03} 00", id % 97, id % 89, id % 83));
        // Every twentieth case number gets 1.50 units and a tooth number of 11, 21 or 31, which
        // makes the writers produce the COMENTU text.
        if (id % 20 == 0) {
          Set(f_.KOL_UET, Money(150));
          Set(f_.TOOTHNMB, 11 + id % 30);
        }
        b_.post();
        // An implant row needs both SL_ID and IDSERV, because the writer looks it up by the pair.
        if (inpatient && u == 1 && id % 7 == 0) {
          Start("I", p);
          Set(f_.SL_ID, slId);
          Set(f_.IDSERV, idServ);
          Set(f_.DATE_MED, day1);
          Set(f_.CODEMEDDEV, 200000 + id % 1000);
          Set(f_.NUMBER_SER, fmt::format("SN{:08}", id));
          b_.post();
        }
      }
    }
  }

  ds::MemDataSet& b_;
  BlockFields f_;
  // The seed is fixed and the draws are reduced by plain remainders, so the same number of cases
  // gives the same rows in each run and timings can be compared between runs.
  std::mt19937_64 rnd_{20240531};
};

// ---------------------------------------------------------------------------------------------
// The baseline: the files of kind 0 written straight with libxml2's text writer.

struct File {
  std::FILE* f = nullptr;
  std::string crlf;
  static int Write(void* context, const char* buffer, int len) {
    auto* self = static_cast<File*>(context);
    // Each line feed becomes a carriage return and a line feed. The result must still be len, the
    // number of bytes taken from libxml2, and not the larger number written, since the library
    // uses it to advance its buffer; a short write is reported as -1.
    self->crlf.clear();
    for (int i = 0; i < len; ++i) {
      if (buffer[i] == '\n') self->crlf.push_back('\r');
      self->crlf.push_back(buffer[i]);
    }
    return std::fwrite(self->crlf.data(), 1, self->crlf.size(), self->f) == self->crlf.size() ? len
                                                                                              : -1;
  }
  // The stream is closed by Baseline::Write after the writer is freed, so there is nothing to do
  // here.
  static int Close(void*) { return 0; }
};

// An object serves one Write: its person map would otherwise carry identifiers over into the next
// pair of files. The walk goes case by case through Zap, Sl and Usl, each narrowing a clone to the
// children of the current row.
class Baseline {
 public:
  explicit Baseline(ds::MemDataSet& blocks) : f_(blocks) {
    // Each block has its own clone with its own index, range and position. The loops are nested,
    // services inside episodes and implants inside services, so sharing one cursor would lose the
    // outer loop's place.
    for (char c : std::string("ZSDUI")) {
      clones_[c] = blocks.clone();
      clones_[c].setIndexFields(BlockIndexFields(c));
    }
  }

  // Writes both files in one walk over the cases. There must be at least one case, because the
  // SCHET element takes its values from the first.
  void Write(const fs::path& hPath, const fs::path& lPath, const var::Decimal& total,
             const var::Date& lDate) {
    // The libxml2 buffers keep pointers to these two objects, so they have to outlive the writers
    // made from them.
    File hf{std::fopen(hPath.c_str(), "wb"), {}}, lf{std::fopen(lPath.c_str(), "wb"), {}};
    h_ = Open(hf);
    l_ = Open(lf);
    ds::MemDataSet& z = clones_['Z'];
    ds::MemDataSet& s = clones_['S'];
    // The case numbers are collected beforehand because the same clone is later narrowed to one
    // case at a time, which would break a loop running over the full range.
    std::vector<var::Variant> cases;
    z.setRange({"Z"}, {"Z"});
    for (z.first(); !z.eof(); z.next()) cases.push_back(z.value(f_.IDCASE.index));
    s.setRange({"S"}, {"S"});
    // Counts episodes, not cases, and is taken now because the header precedes the cases in the
    // stream and Zap later narrows this clone.
    const int sd = s.recordCount();
    const std::string hName = hPath.stem().string(), lName = lPath.stem().string();

    // Both documents stay open together: a person goes to the L file at the moment the walk first
    // meets them, while the case goes to the H file.
    xmlTextWriterStartDocument(l_, "1.0", "windows-1251", "yes");
    Start(l_, "PERS_LIST");
    Start(l_, "ZGLV");
    E(l_, "VERSION", "6.0");
    // The L file is dated with the date passed in, the H file below with today's date.
    E(l_, "DATA", xml::formatDate(lDate));
    E(l_, "FILENAME", lName);
    E(l_, "FILENAME1", hName);
    xmlTextWriterEndElement(l_);
    xmlTextWriterStartDocument(h_, "1.0", "windows-1251", "yes");
    Start(h_, "ZL_LIST");
    Start(h_, "ZGLV");
    E(h_, "VERSION", "6.0");
    E(h_, "DATA", xml::formatDate(var::Date::today()));
    E(h_, "FILENAME", hName);
    E(h_, "SD_Z", std::to_string(sd));
    xmlTextWriterEndElement(h_);
    // The values common to the account are repeated in the case rows, so any one of them would do
    // and the first is read.
    z.setRange({"Z", cases[0]}, {"Z", cases[0]});
    // Kept for the LPU elements of Zap and Usl, since the service rows do not carry CODE_MO.
    codeMo_ = T(z, f_.CODE_MO);
    Start(h_, "SCHET");
    E(h_, "CODE", T(z, f_.NSCHET));
    for (Col c : {f_.CODE_MO, f_.YEAR, f_.MONTH, f_.NSCHET}) E(h_, c.name, T(z, c));
    E(h_, "DSCHET", xml::formatDate(z.value(f_.DSCHET.index)));
    Opt(h_, z, f_.PLAT);
    E(h_, "SUMMAV", xml::formatNumber(var::Variant{total}, "#.00"));
    xmlTextWriterEndElement(h_);
    int n = 0;
    for (const auto& id : cases) {
      z.setRange({"Z", id}, {"Z", id});
      Zap(z, ++n);
    }
    // Ending the document also closes the elements still open, which here are the roots ZL_LIST
    // and PERS_LIST.
    xmlTextWriterEndDocument(h_);
    xmlTextWriterEndDocument(l_);
    // Freeing a writer flushes what is left through File::Write, so the streams may be closed only
    // afterwards.
    xmlFreeTextWriter(h_);
    xmlFreeTextWriter(l_);
    std::fclose(hf.f);
    std::fclose(lf.f);
  }

 private:
  // The text handed to the writer is UTF-8 and the buffer's encoder turns it into windows-1251
  // before File::Write sees it. The two-space indent is part of the bytes compared at the end of
  // the run.
  static xmlTextWriterPtr Open(File& file) {
    xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(&File::Write, &File::Close, &file,
                                                        xmlFindCharEncodingHandler("windows-1251"));
    xmlTextWriterPtr w = xmlNewTextWriter(buffer);
    xmlTextWriterSetIndent(w, 1);
    xmlTextWriterSetIndentString(w, reinterpret_cast<const xmlChar*>("  "));
    return w;
  }
  static void Start(xmlTextWriterPtr w, const char* name) {
    xmlTextWriterStartElement(w, reinterpret_cast<const xmlChar*>(name));
  }
  // Writes the element even when the text is empty; leaving an element out is the business of the
  // Opt functions and List. The library escapes the markup characters.
  static void E(xmlTextWriterPtr w, const char* name, const std::string& text) {
    xmlTextWriterWriteElement(w, reinterpret_cast<const xmlChar*>(name),
                              reinterpret_cast<const xmlChar*>(text.c_str()));
  }
  static std::string T(const ds::DataSet& r, Col c) { return r.value(c.index).text(); }
  // The three optional forms differ in what they leave out: this one only a null, OptBlank what
  // IsBlank accepts, OptEmpty what IsEmptyValue accepts. Exchanging them can change which elements
  // appear and so upset the comparison with the module's files.
  static void Opt(xmlTextWriterPtr w, const ds::DataSet& r, Col c) {
    var::Variant v = r.value(c.index);
    if (!v.isNull()) E(w, c.name, v.text());
  }
  static void OptBlank(xmlTextWriterPtr w, const ds::DataSet& r, Col c) {
    var::Variant v = r.value(c.index);
    if (!reexml::IsBlank(v)) E(w, c.name, v.text());
  }
  static void OptEmpty(xmlTextWriterPtr w, const ds::DataSet& r, Col c) {
    var::Variant v = r.value(c.index);
    if (!reexml::IsEmptyValue(v)) E(w, c.name, v.text());
  }
  static void Date(xmlTextWriterPtr w, const char* name, const ds::DataSet& r, Col c) {
    E(w, name, xml::formatDate(r.value(c.index)));
  }
  static void OptDate(xmlTextWriterPtr w, const ds::DataSet& r, Col c) {
    var::Variant v = r.value(c.index);
    if (!v.isNull()) E(w, c.name, xml::formatDate(v));
  }
  // A null is written as zero in the given pattern, so the element is present in any case.
  static void Num(xmlTextWriterPtr w, const char* name, const var::Variant& v,
                  const char* pattern) {
    E(w, name, xml::formatNumber(v.isNull() ? var::Variant{0} : v, pattern));
  }
  // Gives one element for each non-empty item: "1,,4" yields two, and an empty list yields none.
  static void List(xmlTextWriterPtr w, const ds::DataSet& r, Col c) {
    std::string list = r.value(c.index).text();
    if (list.empty()) return;
    for (const auto& item : reexml::SplitStr(list, ','))
      if (!item.empty()) E(w, c.name, item);
  }
  // Skips the first character of the new identifier text and takes the 36 after it, the length
  // that WithoutIds looks for.
  static std::string Guid() { return NewGUIDString().substr(1, 36); }

  // Writes one case, with z standing on its row, and adds the person to the L file if this is
  // their first case.
  void Zap(ds::MemDataSet& z, int n) {
    // Two cases belong to one person when the names, compared without regard to letter case, the
    // sex, the birth date, the same data of the second person and NOVOR all agree. The ID_PAC
    // column of the dataset plays no part.
    const std::string key =
        fmt::format("{} {} {},{},{} / {} {} {},{},{} / {}", text::upper(T(z, f_.FAM)),
                    text::upper(T(z, f_.IM)), text::upper(T(z, f_.OT)), T(z, f_.W), T(z, f_.DR),
                    text::upper(T(z, f_.FAM_P)), text::upper(T(z, f_.IM_P)),
                    text::upper(T(z, f_.OT_P)), T(z, f_.W_P), T(z, f_.DR_P), T(z, f_.NOVOR));
    auto found = persons_.find(key);
    if (found == persons_.end()) {
      // The identifier is made once and stored, so later cases of the same person refer to the one
      // PERS element already written.
      found = persons_.emplace(key, Guid()).first;
      Start(l_, "PERS");
      E(l_, "ID_PAC", found->second);
      for (Col c : {f_.FAM, f_.IM, f_.OT}) OptBlank(l_, z, c);
      E(l_, "W", T(z, f_.W));
      Date(l_, "DR", z, f_.DR);
      List(l_, z, f_.DOST);
      for (Col c : {f_.TEL, f_.FAM_P, f_.IM_P, f_.OT_P, f_.W_P}) Opt(l_, z, c);
      OptDate(l_, z, f_.DR_P);
      List(l_, z, f_.DOST_P);
      for (Col c : {f_.MR, f_.DOCTYPE, f_.DOCSER, f_.DOCNUM}) Opt(l_, z, c);
      OptDate(l_, z, f_.DOCDATE);
      for (Col c : {f_.DOCORG, f_.SNILS, f_.OKATOG, f_.OKATOP}) Opt(l_, z, c);
      xmlTextWriterEndElement(l_);
    }
    Start(h_, "ZAP");
    E(h_, "N_ZAP", std::to_string(n));
    E(h_, "PR_NOV", T(z, f_.PR_NOV));
    Start(h_, "PACIENT");
    E(h_, "ID_PAC", found->second);
    E(h_, "VPOLIS", T(z, f_.VPOLIS));
    Opt(h_, z, f_.SPOLIS);
    // The name of the element depends on the policy type: 3 gives ENP, anything else NPOLIS.
    E(h_, reexml::IntIs(z.value(f_.VPOLIS.index), 3) ? "ENP" : "NPOLIS", T(z, f_.NPOLIS));
    Opt(h_, z, f_.SMO);
    Opt(h_, z, f_.SMO_NAM);
    Opt(h_, z, f_.INV);
    OptEmpty(h_, z, f_.MSE);
    E(h_, "NOVOR", T(z, f_.NOVOR));
    Opt(h_, z, f_.VNOV_D);
    E(h_, "SOC", T(z, f_.SOC));
    Opt(h_, z, f_.MO_PR);
    Opt(h_, z, f_.VZ);
    xmlTextWriterEndElement(h_);

    const var::Variant uslOk = z.value(f_.USL_OK.index);
    // Both 1 and 2 count as a stay here, although the generator makes only 1 and 3. The result
    // decides on KD_Z and is passed on to Sl.
    const bool inpatient = reexml::IntIs(uslOk, 1) || reexml::IntIs(uslOk, 2);
    Start(h_, "Z_SL");
    for (Col c : {f_.IDCASE, f_.USL_OK, f_.VIDPOM, f_.FOR_POM}) E(h_, c.name, T(z, c));
    Opt(h_, z, f_.NPR_MO);
    OptDate(h_, z, f_.NPR_DATE);
    OptBlank(h_, z, f_.NPR_NUM);
    E(h_, "LPU", codeMo_);
    Date(h_, "DATE_Z_1", z, f_.DATE_1);
    Date(h_, "DATE_Z_2", z, f_.DATE_2);
    if (inpatient) E(h_, "KD_Z", T(z, f_.KD));
    E(h_, "RSLT", T(z, f_.RSLT));
    E(h_, "ISHOD", T(z, f_.ISHOD));
    List(h_, z, f_.OS_SLUCH);
    OptEmpty(h_, z, f_.VB_P);
    ds::MemDataSet& s = clones_['S'];
    const var::Variant id = z.value(f_.IDCASE.index);
    s.setRange({"S", id}, {"S", id});
    // Counts in kopecks from the values returned by Sl, which is why SUMV can only be written
    // after the episodes. Case 50 with two episodes gives 2500000 + 2500000, written as 50000.00.
    var::Decimal sum{0, 2};
    for (s.first(); !s.eof(); s.next()) sum.units += Sl(s, uslOk, inpatient);
    E(h_, "IDSP", T(z, f_.IDSP));
    Num(h_, "SUMV", var::Variant{sum}, "#0.00");
    // The first call closes Z_SL, the second ZAP.
    xmlTextWriterEndElement(h_);
    xmlTextWriterEndElement(h_);
  }

  // Writes one episode with its drugs and services and returns its SUM_M in kopecks, zero for a
  // null, for Zap to add up.
  std::int64_t Sl(ds::MemDataSet& s, const var::Variant& uslOk, bool inpatient) {
    // The identifier from the dataset serves only to find the child rows; the SL_ID written to the
    // file is a new one.
    const var::Variant slId = s.value(f_.SL_ID.index);
    Start(h_, "SL");
    E(h_, "SL_ID", Guid());
    E(h_, "LPU_1", T(s, f_.LPU_1));
    OptBlank(h_, s, f_.PODR);
    E(h_, "PROFIL", T(s, f_.PROFIL));
    if (inpatient && !reexml::IsEmptyValue(s.value(f_.PROFIL_K.index)))
      E(h_, "PROFIL_K", T(s, f_.PROFIL_K));
    E(h_, "DET", T(s, f_.DET));
    const bool outpatient = reexml::IntIs(uslOk, 3);
    if (outpatient) E(h_, "P_CEL", T(s, f_.P_CEL));
    if (outpatient) Opt(h_, s, f_.MOP);
    E(h_, "NHISTORY", T(s, f_.NHISTORY));
    if (inpatient) E(h_, "P_PER", T(s, f_.P_PER));
    Date(h_, "DATE_1", s, f_.DATE_1);
    Date(h_, "DATE_2", s, f_.DATE_2);
    if (inpatient) E(h_, "KD", T(s, f_.KD));
    E(h_, "DS1", T(s, f_.DS1));
    List(h_, s, f_.DS2);
    List(h_, s, f_.DS3);
    OptEmpty(h_, s, f_.C_ZAB);
    // DN is needed for purpose 1.3 or when IsOncoDiag accepts the diagnoses, and is then written
    // even if its text is empty.
    if (text::trim(T(s, f_.P_CEL)) == "1.3" || reexml::IsOncoDiag(T(s, f_.DS1), T(s, f_.DS2)))
      E(h_, "DN", T(s, f_.DN));
    // The group is written for a stay that has a CSG number; a null number leaves the whole
    // element out rather than leaving it with empty parts.
    if (inpatient && !s.value(f_.N_KSG.index).isNull()) {
      Start(h_, "KSG_KPG");
      E(h_, "N_KSG", T(s, f_.N_KSG));
      E(h_, "VER_KSG", T(s, f_.VER_KSG));
      E(h_, "KSG_PG", "0");
      Num(h_, "KOEF_Z", s.value(f_.KOEF_Z.index), "#0.00");
      Num(h_, "KOEF_UP", s.value(f_.KOEF_UP.index), "#0.00000");
      Num(h_, "BZTSZ", s.value(f_.BZTSZ.index), "#0.00");
      Num(h_, "KOEF_D", s.value(f_.KOEF_D.index), "#0.00000");
      Num(h_, "KOEF_U", s.value(f_.KOEF_U.index), "#0.00000");
      E(h_, "K_ZP", "1");
      E(h_, "SL_K", T(s, f_.SL_K));
      E(h_, "PR_PR", T(s, f_.PR_PR));
      Num(h_, "KOEF_PR", s.value(f_.KOEF_PR.index), "#0.00000");
      xmlTextWriterEndElement(h_);
    }
    OptEmpty(h_, s, f_.REAB);
    E(h_, "PRVS", T(s, f_.PRVS));
    E(h_, "VERS_SPEC", "V021");
    E(h_, "IDDOKT", T(s, f_.IDDOKT));
    Num(h_, "ED_COL", s.value(f_.ED_COL.index), "#0.00");
    const var::Variant tarif = s.value(f_.TARIF.index);
    // A tariff below 0.01 is left out, while SUM_M is written even when it is zero.
    if (!tarif.isNull() && tarif.asDecimal(2).units >= 1) Num(h_, "TARIF", tarif, "#0.00");
    const var::Variant sumM = s.value(f_.SUM_M.index);
    Num(h_, "SUM_M", sumM, "#0.00");
    // Drugs come before services in the element order, so this loop has to stay ahead of the one
    // over U.
    ds::MemDataSet& d = clones_['D'];
    d.setRange({"D", slId}, {"D", slId});
    for (d.first(); !d.eof(); d.next()) {
      Start(h_, "LEK_PR");
      Date(h_, "DATA_INJ", d, f_.DATA_INJ);
      E(h_, "CODE_SH", T(d, f_.CODE_SH));
      Opt(h_, d, f_.REGNUM);
      Opt(h_, d, f_.COD_MARK);
      Start(h_, "LEK_DOSE");
      E(h_, "ED_IZM", T(d, f_.ED_IZM));
      Num(h_, "DOSE_INJ", d.value(f_.DOSE_INJ.index), "#0.00");
      E(h_, "METHOD_INJ", T(d, f_.METHOD_INJ));
      E(h_, "COL_INJ", T(d, f_.COL_INJ));
      xmlTextWriterEndElement(h_);
      xmlTextWriterEndElement(h_);
    }
    ds::MemDataSet& u = clones_['U'];
    u.setRange({"U", slId}, {"U", slId});
    for (u.first(); !u.eof(); u.next()) Usl(u, slId);
    // A list such as "1,4" goes into a JSON text under os_sluch; with a blank column there is no
    // COMENTSL at all.
    const std::string os = text::trim(T(s, f_.OS_T002));
    if (!os.empty()) {
      nlohmann::ordered_json c;
      c["os_sluch"] = reexml::IntegerItems(os, "OS_T002");
      E(h_, "COMENTSL", xml::jsonText(c));
    }
    xmlTextWriterEndElement(h_);
    return sumM.isNull() ? 0 : sumM.asDecimal(2).units;
  }

  // Writes one service with its implants. slId is the dataset's identifier of the episode, needed
  // for the implant lookup.
  void Usl(ds::MemDataSet& u, const var::Variant& slId) {
    Start(h_, "USL");
    E(h_, "IDSERV", Guid());
    E(h_, "LPU", codeMo_);
    E(h_, "LPU_1", T(u, f_.LPU_1));
    OptBlank(h_, u, f_.PODR);
    E(h_, "PROFIL", T(u, f_.PROFIL));
    OptBlank(h_, u, f_.VID_VME);
    E(h_, "DET", T(u, f_.DET));
    Date(h_, "DATE_IN", u, f_.DATE_IN);
    Date(h_, "DATE_OUT", u, f_.DATE_OUT);
    E(h_, "DS", T(u, f_.DS1));
    OptBlank(h_, u, f_.CODE_USL);
    Num(h_, "KOL_USL", u.value(f_.KOL_USL.index), "#0.00");
    const var::Variant tarif = u.value(f_.TARIF.index);
    // An empty tariff drops the element, but the sum that follows is written for the zero-priced
    // services too.
    if (!reexml::IsEmptyValue(tarif)) Num(h_, "TARIF", tarif, "#0.00");
    Num(h_, "SUMV_USL", u.value(f_.SUMV.index), "#0.00");
    ds::MemDataSet& i = clones_['I'];
    // The original service identifier is the search key for implants; the IDSERV written above is
    // new and would find nothing.
    const var::Variant idServ = u.value(f_.IDSERV.index);
    i.setRange({"I", slId, idServ}, {"I", slId, idServ});
    for (i.first(); !i.eof(); i.next()) {
      Start(h_, "MED_DEV");
      Date(h_, "DATE_MED", i, f_.DATE_MED);
      E(h_, "CODE_MEDDEV", T(i, f_.CODEMEDDEV));
      E(h_, "NUMBER_SER", T(i, f_.NUMBER_SER));
      xmlTextWriterEndElement(h_);
    }
    const std::string mr = T(u, f_.MR_USL_N);
    // Each item is split at the slashes by position: "1/76/005-005-005 00" gives MR_N 1, PRVS 76
    // and CODE_MD 005-005-005 00. An empty part drops its element without shifting the others, and
    // parts after the third are ignored.
    for (const auto& item : reexml::SplitStr(mr, ',')) {
      if (item.empty()) continue;
      Start(h_, "MR_USL_N");
      const char* names[] = {"MR_N", "PRVS", "CODE_MD"};
      auto parts = reexml::SplitStr(item, '/');
      for (std::size_t k = 0; k < parts.size() && k < 3; ++k)
        if (!parts[k].empty()) E(h_, names[k], parts[k]);
      xmlTextWriterEndElement(h_);
    }
    OptEmpty(h_, u, f_.NPL);
    // The ordered type keeps the keys in the order they are added, and that order shows in the
    // text, so the blocks below must not be rearranged.
    nlohmann::ordered_json c = nlohmann::ordered_json::object();
    const var::Variant uet = u.value(f_.KOL_UET.index);
    // The tooth number is looked at only when there are at least 0.01 units; on its own it does
    // not lead to a comment.
    if (!uet.isNull() && uet.asDecimal(2).units >= 1) {
      c["yet"] = xml::jsonNumber(uet.asDecimal(2).toDouble());
      const var::Variant tooth = u.value(f_.TOOTHNMB.index);
      if (!tooth.isNull()) c["toothNumberCode"] = tooth.asInt();
    }
    const var::Variant nplCf = u.value(f_.NPL_CF.index);
    // Either a filled NPL or a coefficient of at least 0.01 brings the key in. With NPL filled and
    // no coefficient the value is 0.
    if (!reexml::IsEmptyValue(u.value(f_.NPL.index)) ||
        (!nplCf.isNull() && nplCf.asDecimal(2).units >= 1))
      c["npl_koef"] = xml::jsonNumber(nplCf.isNull() ? 0.0 : nplCf.asDecimal(1).toDouble());
    const var::Variant biopsy = u.value(f_.BIOPSY.index);
    if (!biopsy.isNull()) c["biopsy"] = biopsy.asInt();
    // A service that set no key gets no COMENTU element.
    if (!c.empty()) E(h_, "COMENTU", xml::jsonText(c));
    xmlTextWriterEndElement(h_);
  }

  BlockFields f_;
  std::unordered_map<char, ds::MemDataSet> clones_;
  // Maps the person key built in Zap to the ID_PAC given out for it.
  std::unordered_map<std::string, std::string> persons_;
  // Both writers are opened and freed inside Write and are not to be used outside it.
  xmlTextWriterPtr h_ = nullptr;
  xmlTextWriterPtr l_ = nullptr;
  std::string codeMo_;
};

// ---------------------------------------------------------------------------------------------

std::string Bytes(const fs::path& file) {
  // Binary mode keeps the carriage returns, so the line ends are compared as well.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes with every new identifier (36 characters of hexadecimal digits and hyphens between
// tags) replaced by one mark, so that two runs compare equal.
std::string WithoutIds(std::string bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    // With the tag end at i, the identifier takes i + 1 to i + 36, its first two hyphens fall on i
    // + 9 and i + 14, and the next tag opens at i + 37. The length test comes first so that no
    // index runs past the end.
    if (bytes[i] == '>' && i + 37 < bytes.size() && bytes[i + 37] == '<' && bytes[i + 9] == '-' &&
        bytes[i + 14] == '-') {
      out += ">G";
      // Stops on the opening bracket, which the next turn copies like any other character.
      i += 37;
    } else {
      out.push_back(bytes[i++]);
    }
  }
  return out;
}

// With scale 4 this is 12345.6789. It is a fixed figure given to both writers and is not the sum
// of the generated cases.
const var::Decimal kTotal{123456789, 4};
const var::Date kAccountDate = var::Date::fromYmd(2024, 5, 31);

// Creating the object and setting its kind stay outside the measured time; a false result ends the
// benchmark with the module's own message.
double TimeModule(ds::MemDataSet& blocks, const fs::path& dir) {
  TDtMdXML xml;
  xml.SetReeKind(0);
  const auto t0 = Clock::now();
  if (!xml.SaveReeXml(blocks, dir / "HM1205.XML", dir / "LM1205.XML", kTotal, kAccountDate))
    throw std::runtime_error(xml.LastError);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The constructor is inside the measured time on purpose of the count: the clones and their index
// settings belong to the baseline's cost, and a new object starts with an empty person map.
double TimeBaseline(ds::MemDataSet& blocks, const fs::path& dir) {
  const auto t0 = Clock::now();
  Baseline baseline{blocks};
  baseline.Write(dir / "HM1205.XML", dir / "LM1205.XML", kTotal, kAccountDate);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// ---------------------------------------------------------------------------------------------
// The whole MakeXML of one account of a calculated month.

// The result module with its two heavy steps timed: the registry dataset and the record builders;
// the writer is the rest of the gate (the block layout and SaveReeXml).
class TimedRslt : public TDtMdReeRslt {
 public:
  using TDtMdReeRslt::TDtMdReeRslt;
  // Seconds of the latest call; a new call overwrites them rather than adding to them.
  double prepare = 0, builders = 0;

  bool PrepareReeDataSet(ds::MemDataSet& dataSet, var::Decimal& total) override {
    const auto t0 = Clock::now();
    const bool ok = TDtMdReeRslt::PrepareReeDataSet(dataSet, total);
    prepare = std::chrono::duration<double>(Clock::now() - t0).count();
    return ok;
  }

 protected:
  // MakeXML reaches the record builders through this override, so their time can be taken without
  // changing the result passed on.
  bool BuildRecOMSBlocks(ds::MemDataSet& ree, ds::MemDataSet& blocks,
                         const TReeAccSetParams& params) override {
    const auto t0 = Clock::now();
    const bool ok = TDtMdReeRslt::BuildRecOMSBlocks(ree, blocks, params);
    builders = std::chrono::duration<double>(Clock::now() - t0).count();
    return ok;
  }
};

// Copies all rows out before the statement and its read transaction end with the function, so the
// result does not depend on either.
std::vector<std::vector<var::Variant>> Rows(db::Attachment& attachment, const std::string& sql) {
  std::vector<std::vector<var::Variant>> out;
  db::Transaction tx{attachment, db::Tpb::read()};
  db::Statement st{tx, sql};
  st.execute(tx);
  while (st.fetch()) out.push_back(st.row());
  return out;
}

// The whole MakeXML over its registry dataset preparation.
double WholeMakeXml(int services, const fs::path& dir) {
  const calcbench::DemoMonth month{services, REESTR_SCHEMA_DIR, "xml-pair"};
  auto attachment = db::Attachment::open(month.file().string());
  TDtMdObj dtMdObj{attachment};
  const calcbench::ClinicSettings settings{dtMdObj};
  calcbench::CalculateMonth(attachment, dtMdObj);
  // Picks the account with the most closed registry rows among the listed output formats. The
  // first column is its identifier, the second the row count printed in the report.
  const auto largest = Rows(
      attachment,
      fmt::format("SELECT FIRST 1 A.REEACC_ID, COUNT(*) FROM REEACCOUNT A JOIN REEHDITM K ON "
                  "K.REEHDITM_ID = A.REEHDITM_ID JOIN REESTR R ON R.REEACC_ID = A.REEACC_ID AND "
                  "R.PRSSL_CLOSED = 1 WHERE K.REEHD_ID = {} AND A.REEACC_FMTOUT_ID IN (0, 4, 5, "
                  "8) GROUP BY 1 ORDER BY 2 DESC",
                  demo::visits::kPeriod));
  if (largest.empty()) throw std::runtime_error("the month has no account with XML files");
  const std::string account = largest[0][0].text();

  // The month's calculation runs in this process too: its peak is printed apart.
  const double calculatedMb = PeakMemoryMb(), residentMb = ResidentMemoryMb();
  TDtMdAddr addr{dtMdObj};
  TimedRslt rslt{dtMdObj};
  rslt.SetDtMdAddr(&addr);
  const auto t0 = Clock::now();
  // A failed load skips MakeXML, and LastError then explains whichever of the two steps failed.
  if (!rslt.LoadAccountParams(account, "-1") || !rslt.MakeXML(dir.string()))
    throw std::runtime_error("MakeXML: " + rslt.LastError);
  const double whole = std::chrono::duration<double>(Clock::now() - t0).count();
  // What remains after the two timed steps, which also includes loading the account parameters.
  const double writer = whole - rslt.prepare - rslt.builders;
  std::cout << fmt::format(
      "MakeXML of account {} ({} registry rows): {:.3f} s; registry dataset {:.3f} s ({:.0f}%), "
      "record builders {:.3f} s ({:.0f}%), writer {:.3f} s ({:.0f}%)\n",
      account, largest[0][1].text(), whole, rslt.prepare, 100 * rslt.prepare / whole, rslt.builders,
      100 * rslt.builders / whole, writer, 100 * writer / whole);
  for (const auto& entry : fs::directory_iterator(dir))
    std::cout << fmt::format("  {}: {:.1f} MB\n", entry.path().filename().string(),
                             static_cast<double>(fs::file_size(entry.path())) / 1e6);
  std::cout << fmt::format(
      "peak memory {:.1f} MB ({:.1f} MB once the month was calculated, {:.1f} MB resident when "
      "MakeXML began)\n",
      PeakMemoryMb(), calculatedMb, residentMb);
  // If preparing the dataset takes 1.0 s and the whole 2.5 s, the result is 2.5.
  return whole / rslt.prepare;
}

}  // namespace

int main(int argc, char** argv) {
  const int cases = argc > 1 ? std::stoi(argv[1]) : 32000;
  const int pairs = argc > 2 ? std::stoi(argv[2]) : 5;
  const int services = argc > 3 ? std::stoi(argv[3]) : 100000;
  // The process number in the name keeps runs going on at the same time out of each other's files.
  const fs::path root = fs::temp_directory_path() / fmt::format("bench_xml_pair_{}", ::getpid());
  fs::create_directories(root / "module");
  fs::create_directories(root / "baseline");
  fs::create_directories(root / "account");
  try {
    ds::MemDataSet blocks;
    std::string error;
    // The columns must exist before the generator is made, since its constructor takes the field
    // set from this dataset.
    if (!DefineBlockFields(blocks, error)) throw std::runtime_error(error);
    AccountGenerator{blocks}.Fill(cases);
    std::cout << fmt::format("block dataset: {} cases, {} rows, {:.1f} MB\n", cases,
                             blocks.recordCount(), static_cast<double>(blocks.memoryBytes()) / 1e6);

    // Taken before the first write, so that the later peak can be set against what the dataset
    // alone needed.
    const double datasetMb = PeakMemoryMb();
    // Warm-up: the indexes are built once for both.
    TimeModule(blocks, root / "module");
    TimeBaseline(blocks, root / "baseline");

    std::vector<double> ratios;
    for (int p = 0; p < pairs; ++p) {
      double module = 0, baseline = 0;
      // Even turns start with the module and odd ones with the baseline, so that neither always
      // profits from running second.
      if (p % 2 == 0) {
        module = TimeModule(blocks, root / "module");
        baseline = TimeBaseline(blocks, root / "baseline");
      } else {
        baseline = TimeBaseline(blocks, root / "baseline");
        module = TimeModule(blocks, root / "module");
      }
      // Above 1 the module is the slower one; 1.30 means it took 30 percent longer than the
      // baseline.
      ratios.push_back(module / baseline);
      std::cout << fmt::format("pair {}: SaveReeXml {:.3f} s, baseline {:.3f} s, ratio {:.2f}\n",
                               p + 1, module, baseline, module / baseline);
    }
    // Sorting puts the median at index size / 2: the third of five pairs, or the upper of the two
    // middle values when the count is even.
    std::sort(ratios.begin(), ratios.end());
    std::cout << fmt::format(
        "peak memory {:.1f} MB ({:.1f} MB once the block dataset was filled)\n", PeakMemoryMb(),
        datasetMb);
    // Both wrote the same files, the new identifiers set aside.
    for (const char* name : {"HM1205.XML", "LM1205.XML"}) {
      // Each run writes over the same names, so these are the files of the last pair.
      const std::string a = Bytes(root / "module" / name), b = Bytes(root / "baseline" / name);
      if (WithoutIds(a) != WithoutIds(b))
        throw std::runtime_error(
            fmt::format("{}: the module and the baseline write different files", name));
      std::cout << fmt::format("{}: {:.1f} MB, the same elements and texts in both\n", name,
                               static_cast<double>(a.size()) / 1e6);
    }
    // Zero services skip this part, and the last line then shows 0.00 for make_xml.
    const double makeXml = services > 0 ? WholeMakeXml(services, root / "account") : 0;
    fs::remove_all(root);
    std::cout << fmt::format(
        "xml_pair ratio {:.2f} target 1.30; make_xml ratio {:.2f} target 2.50\n",
        ratios[ratios.size() / 2], makeXml);
    return 0;
  } catch (const std::exception& e) {
    // The temporary files go away on failure too, before the message and the exit code 1.
    fs::remove_all(root);
    std::cerr << "xml_pair failed: " << e.what() << "\n";
    return 1;
  }
}
