// The file pair written from block rows filled by hand and read back by libxml2: structure and
// order against the table of the exchange files, the header blocks, persons, sums, the value
// rules case by case, and failures that keep the previous pair.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "block_rows.h"
#include "output/xml/dm_xml.h"
#include "pair_reader.h"
#include "platform/text/encoding.h"

namespace {

namespace fs = std::filesystem;
using blockrows::AddBlock;
using blockrows::Money;
using blockrows::Values;
using pairtest::Elem;

var::Date D(int y, int m, int d) {
  return var::Date::fromYmd(y, m, d);
}

// The account has no block of its own here: these fields are joined to the Z row of each case, and
// SCHET is expected to come back from them. CODE_MO is also what the services show as LPU.
const Values kAccount{{"CODE_MO", "860001"},      {"YEAR", 2024},   {"MONTH", 3}, {"NSCHET", "12"},
                      {"DSCHET", D(2024, 3, 31)}, {"PLAT", "86001"}};
// ID_PAC is deliberately no GUID. A writer that copied it into the files, not making a new one,
// would fail the IsGuid check on PERS. FAM has to stay the first entry, since FillKindZeroAccount
// changes it by index.
const Values kPersonA{{"FAM", "Иванов"},     {"IM", "Иван"}, {"OT", "Иванович"},        {"W", 1},
                      {"DR", D(1980, 5, 1)}, {"CN", "Ёж1"},  {"ID_PAC", "row-own-id-a"}};
const Values kPersonB{
    {"FAM", "Петрова"},     {"IM", "Мария"},           {"W", 2},   {"DR", D(2024, 3, 1)},
    {"FAM_P", "Петров"},    {"IM_P", "Петр"},          {"W_P", 1}, {"DR_P", D(1990, 1, 2)},
    {"NOVOR", "220240301"}, {"ID_PAC", "row-own-id-b"}};

// The common Z row of a case. VPOLIS 3 makes kind 0 write NPOLIS as ENP, while kind 5 still writes
// it as NPOLIS. KD 4 belongs to the whole case and comes back as KD_Z.
Values Z(std::int64_t id, int uslOk) {
  return {{"IDCASE", id},
          {"PR_NOV", 0},
          {"VPOLIS", 3},
          {"NPOLIS", "8600000000000001"},
          {"SMO", "86001"},
          {"SMO_NAM", "Страховая"},
          {"NOVOR", "0"},
          {"SOC", "000"},
          {"USL_OK", uslOk},
          {"VIDPOM", 13},
          {"FOR_POM", 3},
          {"DATE_1", var::Timestamp{D(2024, 3, 1), {}}},
          {"DATE_2", var::Timestamp{D(2024, 3, 5), {}}},
          {"RSLT", 301},
          {"ISHOD", 304},
          {"IDSP", 29},
          {"KD", 4}};
}

// The common S row of an episode. SL_ID ties it to its U, D, I, N, O, L and J rows; in the files a
// new GUID stands in its place. Money takes hundredths, so ED_COL is 1.00 and a sumKopecks of
// 50000 is 500.00.
Values S(std::int64_t id, const char* slId, std::int64_t sumKopecks) {
  return {{"IDCASE", id},
          {"SL_ID", slId},
          {"LPU_1", "86000101"},
          {"PODR", "1"},
          {"PROFIL", 97},
          {"DET", 0},
          {"NHISTORY", "100"},
          {"DATE_1", var::Timestamp{D(2024, 3, 1), {}}},
          {"DATE_2", var::Timestamp{D(2024, 3, 5), {}}},
          {"DS1", "I10"},
          {"PRVS", 76},
          {"IDDOKT", "123-456-789 00"},
          {"ED_COL", Money(100)},
          {"TARIF", Money(sumKopecks)},
          {"SUM_M", Money(sumKopecks)}};
}

// The common U row of a service. MR_USL_N packs three parts with slashes, the third being the
// doctor's code that kind 0 writes as CODE_MD.
Values U(const char* slId, int recNmb, const char* idServ, std::int64_t sumKopecks) {
  return {{"SL_ID", slId},
          {"REC_NMB", recNmb},
          {"IDSERV", idServ},
          {"LPU_1", "86000101"},
          {"PROFIL", 97},
          {"DET", 0},
          {"DATE_IN", var::Timestamp{D(2024, 3, 1), {}}},
          {"DATE_OUT", var::Timestamp{D(2024, 3, 5), {}}},
          {"DS1", "I10"},
          {"CODE_USL", "B01.047.001"},
          {"KOL_USL", Money(100)},
          {"TARIF", Money(sumKopecks)},
          {"SUMV", Money(sumKopecks)},
          {"MR_USL_N", "1/76/123-456-789 00"}};
}

// Appends without merging: a field named in both stays twice, the value of b after the value of a,
// as with NOVOR of Z() and of kPersonB. The first argument is a copy, so the shared constants stay
// as they are.
Values Join(Values a, const Values& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class SaveReeXml : public ::testing::Test {
 protected:
  // Gives the test a folder named after itself, so pairs of different tests do not meet. The name
  // of a ValueRules test contains a slash, which makes a nested path, hence create_directories.
  // Clearing first removes what an aborted run left behind; the checks on Files() count on an
  // empty start.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("save_ree_xml_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the writer on blocks_ with the fixed pair of target names. The total is in
  // ten-thousandths, so the default is 10.00. It goes to SUMMAV as given and need not match the
  // rows. The date is the one that ZGLV of L shows as DATA.
  bool Save(int kind, const var::Decimal& total = var::Decimal{100000, 4}) {
    xml_.SetReeKind(static_cast<std::int16_t>(kind));
    return xml_.SaveReeXml(blocks_, H(), L(), total, D(2024, 3, 31));
  }
  fs::path H() const { return dir_ / "HM123.XML"; }
  fs::path L() const { return dir_ / "LM123.XML"; }
  // Lists every entry of the folder, subfolders included. Comparing this set with the two expected
  // names also proves that no temporary file stays behind after success or failure.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  fs::path dir_;
  ds::MemDataSet blocks_ = blockrows::BlockDataSet();
  TDtMdXML xml_;
};

// Accepts the bare form of 36 characters: hex digits in either case with dashes at 8, 13, 18 and
// 23, and no braces. The cast is needed because isxdigit is undefined for a negative char.
bool IsGuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// Kopecks of a "#0.00" text.
std::int64_t Kopecks(const std::string& text) {
  return var::Variant{text}.asDecimal(2).units;
}

// The sums of the rows themselves, apart from the writer: SUM_M of the S rows by case in order,
// SUMV of the U rows by SL_ID.
struct RowSums {
  // Position k in slByCase and in slIdsByCase is the same S row. That pairing leads from an SL in
  // the file, whose SL_ID is new, back to the SL_ID of its row and so to its U rows.
  std::map<std::int64_t, std::vector<std::int64_t>> slByCase;
  std::map<std::string, std::vector<std::int64_t>> uslBySl;
  std::map<std::int64_t, std::vector<std::string>> slIdsByCase;
};
// Takes the data set by value because the loop moves its cursor; the caller hands in a clone and
// keeps its own position. The vectors hold the rows in the order they were added, which the
// comparison by index relies on.
RowSums SumsOf(ds::MemDataSet blocks) {
  RowSums sums;
  for (blocks.first(); !blocks.eof(); blocks.next()) {
    const std::string block = blocks.value("BLOCK_CD").text();
    if (block == "S") {
      const std::int64_t id = blocks.value("IDCASE").asInt();
      sums.slByCase[id].push_back(blocks.value("SUM_M").asDecimal(2).units);
      sums.slIdsByCase[id].push_back(blocks.value("SL_ID").text());
    } else if (block == "U") {
      sums.uslBySl[blocks.value("SL_ID").text()].push_back(blocks.value("SUMV").asDecimal(2).units);
    }
  }
  return sums;
}

// Three cases of kind 0: person A twice (the second time with the name in other case), once
// with two episodes; person B, a newborn with a representative.
void FillKindZeroAccount(ds::MemDataSet& b) {
  // The blocks of this account: case 1 has episode S1 with two services, case 2 has S2a and S2b,
  // case 3 has S3. That makes three ZAP but four SL, so a count of cases and a count of episodes
  // cannot be confused.
  AddBlock(b, 'Z', Join(Join(Z(1, 3), kAccount), kPersonA));
  AddBlock(b, 'S',
           Join(S(1, "S1", 50000), {{"P_CEL", "1.3"}, {"OS_T002", "1, 2"}, {"TELEMED", 1}}));
  AddBlock(b, 'D',
           {{"SL_ID", "S1"},
            {"DATA_INJ", var::Timestamp{D(2024, 3, 2), {}}},
            {"CODE_SH", "SH1"},
            {"REGNUM", "000123"},
            {"ED_IZM", "mg"},
            {"DOSE_INJ", 2.5},
            {"METHOD_INJ", "1"},
            {"COL_INJ", 2}});
  AddBlock(b, 'U', U("S1", 1, "U1", 30000));
  // Tied by SL_ID and IDSERV together, so MED_DEV has to appear under service U1 and not under U2
  // of the same episode.
  AddBlock(b, 'I',
           {{"SL_ID", "S1"},
            {"IDSERV", "U1"},
            {"DATE_MED", var::Timestamp{D(2024, 3, 2), {}}},
            {"CODEMEDDEV", 12345},
            {"NUMBER_SER", "SN-1"}});
  // Fields chosen for COMENTU. KOL_UET 1.50 comes out as 1.5, and NPL_CF 1.05 as 1.1, which shows
  // rounding to one decimal with the half going up.
  AddBlock(b, 'U', U("S1", 2, "U2", 20000),
           {{"KOL_UET", Money(150)},
            {"TOOTHNMB", 11},
            {"NPL", 1},
            {"NPL_CF", Money(105)},
            {"BIOPSY", 1}});

  // The same person with the surname in small letters: the key must ignore case, or L would get
  // three PERS and not two.
  Values lowerA = kPersonA;
  lowerA[0].second = "иванов";
  AddBlock(b, 'Z', Join(Join(Z(2, 1), kAccount), lowerA));
  AddBlock(b, 'S',
           Join(S(2, "S2a", 10010), {{"PROFIL_K", 5},
                                     {"P_PER", 1},
                                     {"KD", 3},
                                     {"N_KSG", "st01.001"},
                                     {"VER_KSG", 2024},
                                     {"KOEF_Z", Money(120)},
                                     {"KOEF_UP", Money(100)},
                                     {"BZTSZ", Money(2500000)},
                                     {"KOEF_D", Money(100)},
                                     {"KOEF_U", Money(100)},
                                     {"CRIT", "it1, rb3"},
                                     {"SL_K", 1},
                                     {"IT_SL", Money(110)},
                                     {"SL_KOEF", "1/1.1"},
                                     {"PR_PR", "1"},
                                     {"KOEF_PR", Money(100)}}));
  AddBlock(b, 'U', U("S2a", 1, "U3", 10010));
  AddBlock(b, 'S', S(2, "S2b", 20020));
  AddBlock(b, 'U', U("S2b", 1, "U4", 20020));

  // VPOLIS 1 overrides the 3 from Z(), so this case is the one whose policy number must stay in
  // NPOLIS.
  AddBlock(b, 'Z', Join(Join(Z(3, 3), kAccount), kPersonB), {{"VPOLIS", 1}});
  AddBlock(b, 'S', S(3, "S3", 70000));
  AddBlock(b, 'U', U("S3", 1, "U5", 70000));
}

TEST_F(SaveReeXml, AnAccountReadsBackWholeInTheOrderOfTheFiles) {
  FillKindZeroAccount(blocks_);
  // 1500300 at scale 4 is 150.03, the SUMMAV expected below.
  ASSERT_TRUE(Save(0, var::Decimal{1500300, 4})) << xml_.LastError;
  EXPECT_EQ(Files(), (std::set<std::string>{"HM123.XML", "LM123.XML"}));
  const Elem h = pairtest::ReadFile(H());
  const Elem l = pairtest::ReadFile(L());
  ASSERT_EQ(h.name, "ZL_LIST");
  ASSERT_EQ(l.name, "PERS_LIST");

  const Elem* hz = h.one("ZGLV");
  ASSERT_TRUE(hz);
  EXPECT_EQ(hz->at("VERSION"), "6.0");
  // H carries the day it was written, while L carries the account date passed to Save.
  EXPECT_EQ(hz->at("DATA"), var::Date::today().isoText());
  EXPECT_EQ(hz->at("FILENAME"), "HM123");
  EXPECT_EQ(hz->at("SD_Z"), "4");  // episodes, not records
  const Elem* lz = l.one("ZGLV");
  ASSERT_TRUE(lz);
  EXPECT_EQ(lz->at("DATA"), "2024-03-31");
  EXPECT_EQ(lz->at("FILENAME"), "LM123");
  EXPECT_EQ(lz->at("FILENAME1"), "HM123");

  const Elem* schet = h.one("SCHET");
  ASSERT_TRUE(schet);
  EXPECT_EQ(schet->at("CODE"), "12");
  EXPECT_EQ(schet->at("CODE_MO"), "860001");
  EXPECT_EQ(schet->at("DSCHET"), "2024-03-31");
  EXPECT_EQ(schet->at("SUMMAV"), "150.03");
  EXPECT_FALSE(schet->has("DISP"));

  // Persons: A's two cases share one PERS and one new ID_PAC; every ID_PAC of H is in L.
  auto zaps = h.all("ZAP");
  ASSERT_EQ(zaps.size(), 3u);
  std::set<std::string> hIds, lIds;
  for (std::size_t i = 0; i < zaps.size(); ++i) {
    EXPECT_EQ(zaps[i]->at("N_ZAP"), std::to_string(i + 1));
    // Collected as sets: equality with the ids of L below means that no PACIENT points to a
    // missing person and no PERS is left without a case.
    hIds.insert(zaps[i]->one("PACIENT")->at("ID_PAC"));
  }
  auto persons = l.all("PERS");
  ASSERT_EQ(persons.size(), 2u);
  for (const Elem* p : persons) {
    EXPECT_TRUE(IsGuid(p->at("ID_PAC"))) << p->at("ID_PAC");
    lIds.insert(p->at("ID_PAC"));
  }
  EXPECT_EQ(hIds, lIds);
  EXPECT_EQ(zaps[0]->one("PACIENT")->at("ID_PAC"), zaps[1]->one("PACIENT")->at("ID_PAC"));
  EXPECT_EQ(persons[0]->at("FAM"), "Иванов");  // from the person's first case
  EXPECT_EQ(persons[0]->at("DR"), "1980-05-01");
  // CN of the row is not an element of its own; it goes into a JSON text, with its Cyrillic
  // letters kept and not escaped.
  EXPECT_EQ(persons[0]->at("COMENTP"), R"({"CN":"Ёж1"})");
  EXPECT_EQ(persons[1]->at("FAM_P"), "Петров");
  EXPECT_EQ(persons[1]->at("DR_P"), "1990-01-02");
  // The Cyrillic letters are single Windows-1251 bytes in the file.
  EXPECT_NE(pairtest::Bytes(L()).find(text::toCp1251("<FAM>Иванов</FAM>")), std::string::npos);

  // The policy: ENP for a single-number policy, NPOLIS otherwise.
  EXPECT_EQ(zaps[0]->one("PACIENT")->at("ENP"), "8600000000000001");
  EXPECT_FALSE(zaps[0]->one("PACIENT")->has("NPOLIS"));
  EXPECT_TRUE(zaps[2]->one("PACIENT")->has("NPOLIS"));

  // Sums against the rows: each SL its S row, each SUMV_USL its U row, SUMV the SLs.
  const RowSums rows = SumsOf(blocks_.clone());
  for (const Elem* zap : zaps) {
    const Elem* zsl = zap->one("Z_SL");
    ASSERT_TRUE(zsl);
    // IDCASE is the one id that the writer carries over unchanged, so it serves to find the rows
    // of this case.
    const std::int64_t id = std::stoll(zsl->at("IDCASE"));
    auto sls = zsl->all("SL");
    ASSERT_EQ(sls.size(), rows.slByCase.at(id).size()) << id;
    std::int64_t total = 0;
    for (std::size_t k = 0; k < sls.size(); ++k) {
      EXPECT_EQ(Kopecks(sls[k]->at("SUM_M")), rows.slByCase.at(id)[k]);
      total += Kopecks(sls[k]->at("SUM_M"));
      EXPECT_TRUE(IsGuid(sls[k]->at("SL_ID")));
      auto usls = sls[k]->all("USL");
      // Looked up by the SL_ID of the row, not of the file, since the file has a GUID there. The
      // size check above makes index k valid in both vectors.
      const auto& uRows = rows.uslBySl.at(rows.slIdsByCase.at(id)[k]);
      ASSERT_EQ(usls.size(), uRows.size());
      for (std::size_t u = 0; u < usls.size(); ++u) {
        EXPECT_EQ(Kopecks(usls[u]->at("SUMV_USL")), uRows[u]);
        EXPECT_TRUE(IsGuid(usls[u]->at("IDSERV")));
        // The U rows have only LPU_1, so LPU must come from the CODE_MO of the account.
        EXPECT_EQ(usls[u]->at("LPU"), "860001");
      }
    }
    EXPECT_EQ(Kopecks(zsl->at("SUMV")), total) << id;
  }

  // Case 1: the episode's children and comments.
  const Elem* sl1 = zaps[0]->one("Z_SL")->one("SL");
  EXPECT_EQ(sl1->at("DN"), "");  // P_CEL 1.3 writes DN even without a value
  // OS_T002 is the text "1, 2" in the row but an array of numbers here: the list is split at the
  // comma, trimmed and parsed as integers.
  EXPECT_EQ(sl1->at("COMENTSL"), R"({"os_sluch":[1,2],"telemed":1})");
  EXPECT_EQ(sl1->one("LEK_PR")->one("LEK_DOSE")->at("DOSE_INJ"), "2.50");
  auto usl1 = sl1->all("USL");
  EXPECT_EQ(usl1[0]->one("MED_DEV")->at("CODE_MEDDEV"), "12345");
  EXPECT_FALSE(usl1[1]->has("MED_DEV"));
  EXPECT_EQ(usl1[0]->one("MR_USL_N")->at("CODE_MD"), "123-456-789 00");
  EXPECT_EQ(usl1[1]->at("COMENTU"),
            R"({"yet":1.5,"toothNumberCode":11,"npl_koef":1.1,"biopsy":1})");
  // Case 2: inpatient, with its CSG.
  const Elem* zsl2 = zaps[1]->one("Z_SL");
  // The Z row has KD 4 and the first S row KD 3; KD_Z must be the value of the case, not of an
  // episode.
  EXPECT_EQ(zsl2->at("KD_Z"), "4");
  const Elem* ksg = zsl2->all("SL")[0]->one("KSG_KPG");
  ASSERT_TRUE(ksg);
  EXPECT_EQ(ksg->at("KOEF_Z"), "1.20");
  EXPECT_EQ(ksg->at("BZTSZ"), "25000.00");
  // CRIT "it1, rb3" gives one element per item of the list. SL_KOEF "1/1.1" is split at the slash
  // instead, and its second part becomes Z_SL.
  EXPECT_EQ(ksg->all("CRIT").size(), 2u);
  EXPECT_EQ(ksg->one("SL_KOEF")->at("Z_SL"), "1.1");
  // S2b has none of the CSG fields, so the whole KSG_KPG element has to be missing and not merely
  // empty.
  EXPECT_FALSE(zsl2->all("SL")[1]->has("KSG_KPG"));

  // Both counters are in cases: 3 here, although SD_Z says 4.
  EXPECT_EQ(xml_.TotalCount(), 3);
  EXPECT_EQ(xml_.ProcessedCount(), 3);
}

TEST_F(SaveReeXml, ProgressMovesAfterEveryCase) {
  FillKindZeroAccount(blocks_);
  std::vector<int> seen;
  // Packs both counters into one number: 23 means two cases done of three. The first call comes
  // with 3, so the total must be known before any case is written. The lambda refers to the local
  // vector, so no further Save may run once this body has ended.
  xml_.ProcessMessages = [&] { seen.push_back(xml_.ProcessedCount() * 10 + xml_.TotalCount()); };
  ASSERT_TRUE(Save(0)) << xml_.LastError;
  EXPECT_EQ(seen, (std::vector<int>{3, 13, 23, 33}));
}

// Kind 5 takes one episode through its nested blocks: the O rows hang on the episode by SL_ID, the
// L row on an O row by ONKUSL_ID, and the J rows on the L row by REGNUM as well. Each level of
// ONK_SL in the file is checked against that chain.
TEST_F(SaveReeXml, KindFiveWritesTheOncologyCase) {
  AddBlock(blocks_, 'Z', Join(Join(Z(1, 1), kAccount), kPersonA), {{"SMO_OGRN", "1028600000000"}});
  // The packed fields are comma lists whose items are split by slashes. In B_DIAG the date comes
  // first, in B_PROT and CONS second. The dates are written day first here and must come back in
  // ISO form, 01.02.2024 as 2024-02-01.
  AddBlock(blocks_, 'S', S(1, "S1", 90000),
           {{"DS1", "C34.1"},
            {"DS_ONK", 0},
            {"ONK_SL", 1},
            {"DS1_T", 0},
            {"STAD", 3},
            {"ONK_T", 2},
            {"ONK_N", 1},
            {"ONK_M", 0},
            {"MTSTZ", 1},
            {"SOD", Money(250)},
            {"WEI", var::Decimal{705, 1}},
            {"BSA", Money(181)},
            {"B_DIAG", "01.02.2024/1/5/1/1, 03.02.2024/2/7"},
            {"B_PROT", "1/01.02.2024"},
            {"CONS", "1/05.02.2024"},
            {"PROFIL_K", 60}});
  // In kind 5 an N row becomes NAPR, with NAZ_V written as MET_ISSL. Kind 4 turns the same kind of
  // row into NAZ.
  AddBlock(blocks_, 'N',
           {{"SL_ID", "S1"},
            {"NAPR_DATE", D(2024, 3, 3)},
            {"NAPR_MO", "860002"},
            {"NAPR_V", 3},
            {"NAZ_V", 1},
            {"NAPR_USL", "A06.09.005"}});
  AddBlock(blocks_, 'O',
           {{"SL_ID", "S1"}, {"ONKUSL_ID", 1}, {"USL_TIP", 2}, {"LEK_TIP_L", 1}, {"LEK_TIP_V", 1}});
  // REGNUM_DOP consists of blanks, which must count as no value, so the element is left out.
  AddBlock(blocks_, 'L',
           {{"SL_ID", "S1"},
            {"ONKUSL_ID", 1},
            {"REGNUM", "000001"},
            {"REGNUM_DOP", "  "},
            {"CODE_SH", "sh001"}});
  // Two injections of one drug: they must share a single LEK_PR and give two INJ in row order, the
  // second dated the 9th.
  for (int day : {2, 9})
    AddBlock(blocks_, 'J',
             {{"SL_ID", "S1"},
              {"ONKUSL_ID", 1},
              {"REGNUM", "000001"},
              {"DATE_INJ", D(2024, 3, day)},
              {"KV_INJ", 1.5},
              {"KIZ_INJ", 1.25},
              {"S_INJ", Money(181)},
              {"SV_INJ", Money(1000)},
              {"SIZ_INJ", Money(800)},
              {"RED_INJ", 0}});
  // This service has no L row under its ONKUSL_ID, so its ONK_USL must come without LEK_PR.
  AddBlock(blocks_, 'O', {{"SL_ID", "S1"}, {"ONKUSL_ID", 2}, {"USL_TIP", 1}, {"HIR_TIP", 1}});
  AddBlock(blocks_, 'U', U("S1", 1, "U1", 90000), {{"PRVS", 41}, {"IDDOKT", "111"}});
  ASSERT_TRUE(Save(5)) << xml_.LastError;
  const Elem h = pairtest::ReadFile(H());
  // The result is dropped on purpose: nothing in L is compared here, it is just read through.
  pairtest::ReadFile(L());
  const Elem* zap = h.one("ZAP");
  ASSERT_TRUE(zap);
  EXPECT_EQ(zap->one("PACIENT")->at("NPOLIS"), "8600000000000001");
  EXPECT_EQ(zap->one("PACIENT")->at("SMO_OGRN"), "1028600000000");
  const Elem* sl = zap->one("Z_SL")->one("SL");
  // The S row has no DN, yet the element must be there, empty.
  EXPECT_EQ(sl->at("DN"), "");
  EXPECT_EQ(sl->at("DS_ONK"), "0");
  const Elem* napr = sl->one("NAPR");
  ASSERT_TRUE(napr);
  EXPECT_EQ(napr->at("NAPR_DATE"), "2024-03-03");
  EXPECT_EQ(napr->at("MET_ISSL"), "1");
  EXPECT_EQ(sl->one("CONS")->at("DT_CONS"), "2024-02-05");
  const Elem* onk = sl->one("ONK_SL");
  ASSERT_TRUE(onk);
  EXPECT_EQ(onk->at("STAD"), "3");
  EXPECT_FALSE(onk->has("MTSTZ"));  // only for DS1_T 1 or 2
  EXPECT_EQ(onk->at("WEI"), "70.5");
  auto diag = onk->all("B_DIAG");
  ASSERT_EQ(diag.size(), 2u);
  EXPECT_EQ(diag[0]->at("DIAG_DATE"), "2024-02-01");
  EXPECT_EQ(diag[0]->at("DIAG_CODE"), "5");
  EXPECT_EQ(diag[0]->at("REC_RSLT"), "1");
  // The second item, "03.02.2024/2/7", stops after three parts, so the result elements that a
  // longer item gives are left out.
  EXPECT_FALSE(diag[1]->has("DIAG_RSLT"));
  EXPECT_EQ(onk->one("B_PROT")->at("D_PROT"), "2024-02-01");
  auto onkUsl = onk->all("ONK_USL");
  ASSERT_EQ(onkUsl.size(), 2u);
  const Elem* lek = onkUsl[0]->one("LEK_PR");
  ASSERT_TRUE(lek);
  EXPECT_FALSE(lek->has("REGNUM_DOP"));
  auto inj = lek->all("INJ");
  ASSERT_EQ(inj.size(), 2u);
  EXPECT_EQ(inj[1]->at("DATE_INJ"), "2024-03-09");
  // The number of decimals goes by element: KV_INJ 1.5 gets three places, S_INJ 1.81 six, and WEI
  // 70.5 above keeps one.
  EXPECT_EQ(inj[0]->at("KV_INJ"), "1.500");
  EXPECT_EQ(inj[0]->at("S_INJ"), "1.810000");
  EXPECT_FALSE(onkUsl[1]->has("LEK_PR"));
  const Elem* usl = sl->one("USL");
  // Kind 5 writes the doctor's IDDOKT straight into USL. The U row still has MR_USL_N from U(),
  // which must not appear in this kind.
  EXPECT_EQ(usl->at("CODE_MD"), "111");
  EXPECT_FALSE(usl->has("MR_USL_N"));
}

TEST_F(SaveReeXml, KindFourWritesTheExaminationCase) {
  // DISP is set on the case row but is expected in SCHET, the header of the account. USL_OK is in
  // the row too and must be dropped in this kind.
  AddBlock(blocks_, 'Z', Join(Join(Z(1, 3), kAccount), kPersonA),
           {{"VBR", 1}, {"RSLT_D", 1}, {"DISP", "ДВ1"}});
  AddBlock(blocks_, 'S', S(1, "S1", 150000),
           {{"DS1_PR", 1}, {"PR_D_N", 2}, {"DS2_N", "E11/1/2, I10"}, {"DS_ONK", 0}});
  AddBlock(blocks_, 'N',
           {{"SL_ID", "S1"},
            {"NAZ_R", 1},
            {"NAPR_USL", "A01"},
            {"NAPR_DATE", D(2024, 3, 6)},
            {"NAPR_MO", "860003"}});
  AddBlock(blocks_, 'N', {{"SL_ID", "S1"}, {"NAZ_R", 3}, {"NAZ_V", 4}});
  AddBlock(blocks_, 'U', U("S1", 1, "U1", 150000),
           {{"P_OTK", 0}, {"NPL_CF", Money(80)}, {"OPERCDSET", "A16.1, ,B01.2"}});
  ASSERT_TRUE(Save(4)) << xml_.LastError;
  const Elem h = pairtest::ReadFile(H());
  pairtest::ReadFile(L());
  EXPECT_EQ(h.one("SCHET")->at("DISP"), "ДВ1");
  const Elem* zsl = h.one("ZAP")->one("Z_SL");
  EXPECT_FALSE(zsl->has("USL_OK"));
  EXPECT_EQ(zsl->at("VBR"), "1");
  // The Z row has no P_OTK; just the U row does, and both Z_SL and USL must show a 0. Zero is a
  // value here, not an absent one.
  EXPECT_EQ(zsl->at("P_OTK"), "0");
  const Elem* sl = zsl->one("SL");
  auto naz = sl->all("NAZ");
  ASSERT_EQ(naz.size(), 2u);
  // NAZ_N is not in the rows: the writer numbers the N rows of the episode from 1. A field missing
  // from a row leaves its element out, as NAZ_V for the first and NAPR_MO for the second.
  EXPECT_EQ(naz[1]->at("NAZ_N"), "2");
  EXPECT_EQ(naz[1]->at("NAZ_R"), "3");
  EXPECT_FALSE(naz[0]->has("NAZ_V"));
  EXPECT_EQ(naz[0]->at("NAZ_USL"), "A01");
  EXPECT_EQ(naz[0]->at("NAPR_DATE"), "2024-03-06");
  EXPECT_EQ(naz[1]->at("NAZ_V"), "4");
  EXPECT_FALSE(naz[1]->has("NAPR_MO"));
  auto ds2n = sl->all("DS2_N");
  ASSERT_EQ(ds2n.size(), 2u);
  EXPECT_EQ(ds2n[0]->at("PR_DS2_N"), "2");
  EXPECT_FALSE(ds2n[1]->has("DS2_PR"));
  EXPECT_FALSE(sl->has("NAPR"));
  const Elem* usl = sl->one("USL");
  EXPECT_EQ(usl->at("P_OTK"), "0");
  EXPECT_FALSE(usl->has("DS"));
  // NPL_CF 0.80 loses its trailing zero as a JSON number, and the blank item in "A16.1, ,B01.2" is
  // skipped, leaving two codes.
  EXPECT_EQ(usl->at("COMENTU"), R"({"npl_koef":0.8,"vid_vme":["A16.1","B01.2"]})");
}

// Kind 8 differs from the others tested here in the VERSION of both headers, and it puts VID_HMP
// and the TAL fields into SL. The KD of the Z row must not turn up in the episode.
TEST_F(SaveReeXml, KindEightWritesVersionFiveAndHighTechnology) {
  AddBlock(blocks_, 'Z', Join(Join(Z(1, 1), kAccount), kPersonA));
  AddBlock(blocks_, 'S', S(1, "S1", 20000000),
           {{"VID_HMP", "09.00.1.001"},
            {"METOD_HMP", "123"},
            {"TAL_D", D(2024, 2, 20)},
            {"TAL_NUM", "86.0000.00001.001"},
            {"TAL_P", D(2024, 2, 21)}});
  AddBlock(blocks_, 'U', U("S1", 1, "U1", 20000000));
  ASSERT_TRUE(Save(8)) << xml_.LastError;
  const Elem h = pairtest::ReadFile(H());
  const Elem l = pairtest::ReadFile(L());
  EXPECT_EQ(h.one("ZGLV")->at("VERSION"), "5.0");
  EXPECT_EQ(l.one("ZGLV")->at("VERSION"), "5.0");
  const Elem* sl = h.one("ZAP")->one("Z_SL")->one("SL");
  EXPECT_EQ(sl->at("VID_HMP"), "09.00.1.001");
  EXPECT_EQ(sl->at("TAL_P"), "2024-02-21");
  EXPECT_EQ(sl->at("PROFIL_K"), "");  // always in kind 8
  EXPECT_FALSE(sl->has("KD"));
}

// The value rules, one small account each: a kind, changes to the common case rows and the
// account total, and what the files must then hold.
struct RuleCase {
  // Becomes the last part of the test name, so it has to be unique in the table and made of
  // letters and digits.
  const char* name;
  int kind;
  // Fields to add to or replace in the common Z, S and U rows; an empty list leaves that row as it
  // is.
  Values z, s, u;
  var::Decimal total;
  // Gets both files already parsed. It must return void because some of the lambdas use ASSERT_EQ,
  // which leaves just the lambda.
  std::function<void(const Elem& h, const Elem& l)> check;
};

// For accounts of one case with one episode: ZAP, Z_SL and SL have to be present in h.
const Elem& Sl(const Elem& h) {
  return *h.one("ZAP")->one("Z_SL")->one("SL");
}

const RuleCase kRules[] = {
    {"SummavBelowOneHasNoLeadingZero",
     0,
     {},
     {},
     {},
     var::Decimal{5000, 4},
     [](const Elem& h, const Elem&) { EXPECT_EQ(h.one("SCHET")->at("SUMMAV"), ".50"); }},
    {"SummavOfZero",
     0,
     {},
     {},
     {},
     var::Decimal{0, 4},
     [](const Elem& h, const Elem&) { EXPECT_EQ(h.one("SCHET")->at("SUMMAV"), ".00"); }},
    {"VnovMOfZeroWritesNone",
     0,
     {{"VNOV_M", "0"}},
     {},
     {},
     {},
     [](const Elem& h, const Elem&) { EXPECT_FALSE(h.one("ZAP")->one("Z_SL")->has("VNOV_M")); }},
    {"VnovMListWritesEach",
     0,
     {{"VNOV_M", "2500, 3100"}},
     {},
     {},
     {},
     [](const Elem& h, const Elem&) {
       // An item keeps its order and loses the blank after the comma; the text of the element is
       // compared, not a child.
       auto v = h.one("ZAP")->one("Z_SL")->all("VNOV_M");
       ASSERT_EQ(v.size(), 2u);
       EXPECT_EQ(v[1]->text, "3100");
     }},
    {"Ds2SkipsABlankItem",
     0,
     {},
     {{"DS2", "C10, ,D01"}},
     {},
     {},
     [](const Elem& h, const Elem&) {
       auto v = Sl(h).all("DS2");
       ASSERT_EQ(v.size(), 2u);
       EXPECT_EQ(v[0]->text, "C10");
       EXPECT_EQ(v[1]->text, "D01");
     }},
    {"DnThroughTheOncologyTest",
     0,
     {},
     {{"DS1", "D70.1"}, {"DS2", "C34.1"}, {"DN", 2}},
     {},
     {},
     [](const Elem& h, const Elem&) { EXPECT_EQ(Sl(h).at("DN"), "2"); }},
    {"NoDnWithoutTheRule",
     0,
     {},
     {{"DS1", "D70.1"}, {"DN", 2}},
     {},
     {},
     [](const Elem& h, const Elem&) { EXPECT_FALSE(Sl(h).has("DN")); }},
    {"NplWithoutCoefficientGivesZero",
     0,
     {},
     {},
     {{"NPL", 2}},
     {},
     [](const Elem& h, const Elem&) {
       EXPECT_EQ(Sl(h).one("USL")->at("NPL"), "2");
       EXPECT_EQ(Sl(h).one("USL")->at("COMENTU"), R"({"npl_koef":0})");
     }},
    {"ZeroTariffInUslButNotInSl",
     0,
     {},
     {{"TARIF", Money(0)}},
     {{"TARIF", Money(0)}},
     {},
     [](const Elem& h, const Elem&) {
       // The same zero is treated in two ways: SL leaves TARIF out, USL writes it as 0.00.
       EXPECT_FALSE(Sl(h).has("TARIF"));
       EXPECT_EQ(Sl(h).one("USL")->at("TARIF"), "0.00");
     }},
    {"Ds0FromTheEpisodesOwnValues",
     0,
     {},
     {{"USL_OK", 1}, {"RSLT", 105}, {"DS0", "J18"}},
     {},
     {},
     [](const Elem& h, const Elem&) { EXPECT_EQ(Sl(h).at("DS0"), "J18"); }},
    {"ControlCharactersAreDropped",
     0,
     {},
     {{"NHISTORY",
       "12\x01\x1f"
       "3\t4"}},
     {},
     {},
     [](const Elem& h, const Elem&) { EXPECT_EQ(Sl(h).at("NHISTORY"), "123\t4"); }},
    {"CharactersOutsideTheCodePageAreReferences",
     0,
     {{"FAM", "Тест中"}},
     {},
     {},
     {},
     [](const Elem&, const Elem& l) { EXPECT_EQ(l.one("PERS")->at("FAM"), "Тест中"); }},
    {"JsonTextKeepsItsCharacters",
     0,
     {{"CN", "€\"/"}},
     {},
     {},
     {},
     [](const Elem&, const Elem& l) {
       // In the JSON text the quote and the slash are escaped with a backslash, while the euro
       // sign stays as it is.
       EXPECT_EQ(l.one("PERS")->at("COMENTP"), R"({"CN":"€\"\/"})");
     }},
    {"BlankNamesAreLeftOut",
     0,
     {{"OT", "  "}},
     {},
     {},
     {},
     [](const Elem&, const Elem& l) { EXPECT_FALSE(l.one("PERS")->has("OT")); }},
};

// Takes its Test base from SaveReeXml and adds just the parameter. TestWithParam in place of
// WithParamInterface would bring in a second Test base.
class ValueRules : public SaveReeXml, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ValueRules, HoldInTheFiles) {
  const RuleCase& c = GetParam();
  AddBlock(blocks_, 'Z', Join(Join(Z(1, 3), kAccount), kPersonA), c.z);
  AddBlock(blocks_, 'S', S(1, "S1", 10000), c.s);
  AddBlock(blocks_, 'U', U("S1", 1, "U1", 10000), c.u);
  ASSERT_TRUE(Save(c.kind, c.total)) << xml_.LastError;
  const Elem h = pairtest::ReadFile(H());
  const Elem l = pairtest::ReadFile(L());
  c.check(h, l);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueRules, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

// An S row without a Z row is no case, so the account counts as empty. The message keeps its
// IDCASE prefix with nothing after the sign.
TEST_F(SaveReeXml, NoCaseWritesNoFile) {
  AddBlock(blocks_, 'S', S(1, "S1", 100));
  EXPECT_FALSE(Save(0));
  EXPECT_EQ(xml_.LastError, "IDCASE = , Пустой файл!");
  EXPECT_TRUE(Files().empty());
}

TEST_F(SaveReeXml, AFailureInTheMiddleKeepsThePreviousPair) {
  FillKindZeroAccount(blocks_);
  ASSERT_TRUE(Save(0)) << xml_.LastError;
  // Bytes, not parsed values: a new write would make new GUIDs, so equal bytes at the end mean
  // that the old files themselves survived.
  const std::string h = pairtest::Bytes(H()), l = pairtest::Bytes(L());

  // The same account again, its second case's episode now with a list that is no list of codes.
  ds::MemDataSet broken = blockrows::BlockDataSet();
  FillKindZeroAccount(broken);
  // findKey searches by the fields of the index, so the index is set first. Case 2 has two S rows;
  // either one will do, since both belong to the same case.
  broken.setIndexFields("BLOCK_CD;IDCASE");
  ASSERT_TRUE(broken.findKey({"S", 2}));
  broken.edit();
  // The first item parses and the second does not, so the error has to name 'x' and the field.
  // Case 1 has been handled by then, which makes this a failure halfway through.
  broken.setValue("OS_T002", "1,x");
  broken.post();
  // Save reads blocks_, so the broken account has to take its place.
  blocks_ = std::move(broken);
  EXPECT_FALSE(Save(0));
  EXPECT_EQ(xml_.LastError, "IDCASE = 2, Значение 'x' в поле OS_T002 не является целым числом");
  EXPECT_EQ(Files(), (std::set<std::string>{"HM123.XML", "LM123.XML"}));
  EXPECT_EQ(pairtest::Bytes(H()), h);
  EXPECT_EQ(pairtest::Bytes(L()), l);
}

TEST_F(SaveReeXml, AFailedOncologyBlockFailsTheFile) {
  AddBlock(blocks_, 'Z', Join(Join(Z(1, 1), kAccount), kPersonA));
  // Month 13 makes the B_DIAG date unreadable. A bad nested block must fail the whole save and not
  // just be left out of the case.
  AddBlock(blocks_, 'S', S(1, "S1", 100),
           {{"DS1", "C34.1"}, {"ONK_SL", 1}, {"DS1_T", 0}, {"B_DIAG", "32.13.2024/1"}});
  EXPECT_FALSE(Save(5));
  // rfind with position 0 tests for a prefix: the case number is fixed here, the rest of the
  // message is not.
  EXPECT_EQ(xml_.LastError.rfind("IDCASE = 1, ", 0), 0u) << xml_.LastError;
  EXPECT_TRUE(Files().empty());
}

// The two Z rows share number 7 but belong to different persons, so the number alone decides. Rows
// are tied to a case by IDCASE, and with a repeated number they could not be told apart.
TEST_F(SaveReeXml, ACaseNumberTwiceIsRefusedBeforeAnyFile) {
  AddBlock(blocks_, 'Z', Join(Join(Z(7, 3), kAccount), kPersonA));
  AddBlock(blocks_, 'S', S(7, "S1", 100));
  AddBlock(blocks_, 'Z', Join(Join(Z(7, 3), kAccount), kPersonB));
  AddBlock(blocks_, 'S', S(7, "S2", 100));
  EXPECT_FALSE(Save(0));
  EXPECT_EQ(xml_.LastError,
            "IDCASE = 7, Номер случая повторяется в наборе данных (в файл попали случаи разных "
            "видов расчета с одним номером)");
  EXPECT_TRUE(Files().empty());
}

// A target that cannot be replaced, H or L: the other keeps its previous file too.
TEST_F(SaveReeXml, ATargetThatCannotBeReplacedKeepsBothPreviousFiles) {
  FillKindZeroAccount(blocks_);
  for (bool hIsFolder : {true, false}) {
    SCOPED_TRACE(hIsFolder ? "H" : "L");
    // The second pass finds the folder made by the first one, so both names are cleared before the
    // roles are swapped.
    fs::remove_all(H());
    fs::remove_all(L());
    const fs::path folder = hIsFolder ? H() : L(), file = hIsFolder ? L() : H();
    fs::create_directory(folder);  // a folder where the file should go
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // Save runs.
    std::ofstream(file) << "previous";
    EXPECT_FALSE(Save(0));
    // The message carries case 3, the last of the account: the files are put in place after all
    // cases have been gone through.
    EXPECT_EQ(xml_.LastError, "IDCASE = 3, Невозможно удалить файл: '" + folder.string() + "' !");
    EXPECT_EQ(pairtest::Bytes(file), "previous");
    EXPECT_EQ(Files(), (std::set<std::string>{"HM123.XML", "LM123.XML"}));
  }
}

// The person key: names, sex, birth date, the representative's and the newborn mark; a
// representative's sex 0 is no sex.
TEST_F(SaveReeXml, OnePersonPerKey) {
  AddBlock(blocks_, 'Z', Join(Join(Z(1, 3), kAccount), kPersonB), {{"W_P", 0}});
  AddBlock(blocks_, 'S', S(1, "S1", 100));
  AddBlock(blocks_, 'Z', Join(Join(Z(2, 3), kAccount), kPersonB), {{"W_P", var::Variant{}}});
  AddBlock(blocks_, 'S', S(2, "S2", 100));
  AddBlock(blocks_, 'Z', Join(Join(Z(3, 3), kAccount), kPersonB), {{"NOVOR", "220240302"}});
  AddBlock(blocks_, 'S', S(3, "S3", 100));
  ASSERT_TRUE(Save(0)) << xml_.LastError;
  const Elem h = pairtest::ReadFile(H());
  const Elem l = pairtest::ReadFile(L());
  auto zaps = h.all("ZAP");
  ASSERT_EQ(zaps.size(), 3u);
  EXPECT_EQ(zaps[0]->one("PACIENT")->at("ID_PAC"), zaps[1]->one("PACIENT")->at("ID_PAC"));
  EXPECT_NE(zaps[0]->one("PACIENT")->at("ID_PAC"), zaps[2]->one("PACIENT")->at("ID_PAC"));
  auto persons = l.all("PERS");
  ASSERT_EQ(persons.size(), 2u);
  EXPECT_EQ(persons[0]->at("W_P"), "0");  // from the person's first row
}

struct NameCase {
  const char* name;
  const char* fileName;
  // Null and empty both mean no prefix. It applies to the H name; the L name starts with L
  // whatever is given.
  var::Variant prefix;
  const char* h;  // or the error's text
  // Null marks a row that expects an exception, whose text is then in h.
  const char* l;
};

// The file name is upper-cased, Cyrillic included, but the prefix is not: "h" and "m123" give
// hM123. The checks run on the joined name, so the messages quote prefix and name together. Prefix
// L is refused because H would become LM123, the very name of L.
const NameCase kNames[] = {
    {"PrefixKeepsItsCase", "m123", "h", "/out/hM123.XML", "/out/LM123.XML"},
    {"NullPrefix", "m123", {}, "/out/M123.XML", "/out/LM123.XML"},
    {"EmptyPrefix", "m123", "", "/out/M123.XML", "/out/LM123.XML"},
    {"CyrillicIsUpperCased", "счет1", "H", "/out/HСЧЕТ1.XML", "/out/LСЧЕТ1.XML"},

    {"EmptyFileName", "", "H", "Для счета не указано имя файла", nullptr},
    {"FolderInTheName", "../m123", "H", "Недопустимое имя файла счета: 'H../M123'", nullptr},
    {"FolderInThePrefix", "m123", "a/", "Недопустимое имя файла счета: 'a/M123'", nullptr},
    {"PrefixLMakesOneFileOfTwo", "m123", "L", "Имена файлов H и L счета совпадают: 'LM123'",
     nullptr},
};

class XmlNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(XmlNames, ComeFromTheAccount) {
  const NameCase& c = GetParam();
  if (!c.l) {
    try {
      XmlFilePaths("/out", c.fileName, c.prefix);
      // Reached when no exception came; without it a name that was wrongly accepted would pass.
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      // The whole text is compared, so a change of wording in the errors has to be made in the
      // table too.
      EXPECT_EQ(std::string(e.what()), c.h);
    }
    return;
  }
  XmlPairPaths paths = XmlFilePaths("/out", c.fileName, c.prefix);
  EXPECT_EQ(paths.h.string(), c.h);
  EXPECT_EQ(paths.l.string(), c.l);
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlNames, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
