// The record's small rules: prefixed staff codes, the social code, the birth order, the child
// rule, the special-occurrence codes, and statements prepared once for a whole build.
#include <gtest/gtest.h>

#include "output/record/rec_oms.h"
#include "record_fixture.h"

namespace recordtest {
namespace {

// The second part is padded with zeros to eight digits and never cut: nine digits pass whole. An
// empty prefix still leaves the separating space.
TEST(RecordRules, FormatPrefixedCode) {
  EXPECT_EQ(FormatPrefixedCode("1234", "56"), "1234 00000056");
  EXPECT_EQ(FormatPrefixedCode("1234", "12345678"), "1234 12345678");
  EXPECT_EQ(FormatPrefixedCode("1234", "123456789"), "1234 123456789");
  EXPECT_EQ(FormatPrefixedCode("", ""), " 00000000");
}

// Staff entries are numbered from 1 in list order and joined by a comma and a space; an empty list
// gives empty text.
TEST(RecordRules, StaffTextAndSchemeCode) {
  TUsl usl;
  EXPECT_EQ(GetStaffText(usl), "");
  usl.Staff = {{76, "470001 00000123"}, {27, "470001 00000045"}};
  EXPECT_EQ(GetStaffText(usl), "1/76/470001 00000123, 2/27/470001 00000045");
  TDrugCOVID drug;
  drug.SeverityCd = 2;
  drug.SchemeCd = 3;
  drug.DrugGrpCd = 14;
  EXPECT_EQ(GetDrugSchemeCode(drug), "2-3-14");
}

// Surrounding spaces are ignored, and a null, empty or unlisted code such as 999 falls back to
// "000".
TEST(RecordRules, SocialCode) {
  const std::pair<var::Variant, const char*> cases[] = {
      {" 508 ", "035"}, {"500", "035"}, {"511", "065"}, {"512", "065"},
      {"083", "083"},   {"999", "000"}, {{}, "000"},    {"", "000"},
  };
  for (const auto& [code, soc] : cases) EXPECT_EQ(GetSocCode(code), soc) << code.text();
}

// A name without a digit counts as the first child. "23" gives 2, so a run of digits is not read
// as one number.
TEST(RecordRules, BirthOrder) {
  EXPECT_EQ(GetBirthOrder("Ребенок"), 1);
  EXPECT_EQ(GetBirthOrder("Ребенок 2"), 2);
  EXPECT_EQ(GetBirthOrder("Ребенок 3"), 3);
  EXPECT_EQ(GetBirthOrder("23"), 2);
}

struct ChildCase {
  const char* name;
  var::Date birth;
  var::Variant profile;
  int det;
};

// Age is tested around the default start day, 4 March 2024: someone born on 5 March 2006 is still
// 17, someone born on 4 March is already 18. Under 18, profile 97 alone clears the flag here.
TEST_F(RecordTest, ChildCaseByAgeAndProfile) {
  const ChildCase cases[] = {
      {"17YearsProfile68", day(2006, 3, 5), 68, 1},
      {"17YearsProfile97", day(2006, 3, 5), 97, 0},
      {"17YearsNoProfile", day(2006, 3, 5), {}, 1},
      {"18YearsProfile68", day(2006, 3, 4), 68, 0},
  };
  int n = 0;
  for (const ChildCase& c : cases)
    addRow({{"REC_NMB", ++n}, {"PRS_DT_BITH", c.birth}, {"PRFMD_ID", c.profile}});
  RecOmsContext context{dtMdObj_};
  ds::MemDataSet rows = ree_.clone();
  // The tables are loaded for the whole set of rows before the first record is read from them.
  context.LoadTables(rows, params_);
  int i = 0;
  for (rows.first(); !rows.eof(); rows.next(), ++i) {
    TRecOMS rec{context};
    ASSERT_TRUE(rec.Read(rows, params_, i + 1)) << rec.ErrorText;
    EXPECT_EQ(rec.DET, cases[i].det) << cases[i].name;
  }
}

// Code 4 has no end date and is in force in March 2024; code 9 ended in 2020 and must not appear.
// Appending to an empty or null set leaves no leading comma.
TEST_F(RecordTest, SpecialOccurrenceCodesAreAppended) {
  exec(
      {"INSERT INTO SPCOCCURENCE (SPCOCCUR_CD, SPCOCCUR_PODUSH, SPCOCCUR_DT_BEG) VALUES ('4', "
       "1, '01.01.2024')",
       "INSERT INTO SPCOCCURENCE (SPCOCCUR_CD, SPCOCCUR_PODUSH, SPCOCCUR_DT_BEG, "
       "SPCOCCUR_DT_END) VALUES ('9', 1, '01.01.2020', '31.12.2020')"});
  const std::pair<var::Variant, const char*> cases[] = {{"", "4"}, {"2", "2,4"}, {{}, "4"}};
  int n = 0;
  for (const auto& [held, expected] : cases)
    addRow({{"REC_NMB", ++n}, {"USL_IS_PODUSH", 1}, {"SPCOCCUR_CD_SET", held}});
  ASSERT_TRUE(build()) << rslt_->LastError;
  const auto codes = column("S", "OS_T002");
  ASSERT_EQ(codes.size(), 3u);
  for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(codes[i].text(), cases[i].second);
}

}  // namespace
}  // namespace recordtest
